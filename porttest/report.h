// The tests' results as text for people and as JSON for machines; the
// command-line program prints them, a window can show the same lines.
#pragma once

#include <string>

#include "data_test.h"
#include "wiring_test.h"

namespace porttest {

std::string DataReportText(const DataTestResult& result);
std::string DataReportJson(const DataTestResult& result);
std::string WiringReportText(const WiringTestResult& result, const std::string& port, const std::string& peer);
std::string WiringReportJson(const WiringTestResult& result, const std::string& port, const std::string& peer);

// JSON string literal of any bytes (port names come from the user).
std::string JsonString(const std::string& text);

}  // namespace porttest
