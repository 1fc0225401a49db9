/*
 * Turns finished test results into text or a single line of JSON. The four report functions only
 * read the result and build a string, sharing small helpers for offsets, decimals, seeds and
 * quoting. The text leaves out parts that don't apply, such as round trips that never happened,
 * while the data test's JSON keeps the same keys for every result. Strings from outside, such as
 * port names and error details, pass through JsonString before they enter the JSON.
 */
#include "report.h"

#include <cstdio>
#include <sstream>

namespace porttest {
namespace {

// An offset is set only once a fault of its kind was found, so a count of zero is printed without
// one.
std::string Offset(const std::optional<std::uint64_t>& offset) {
  return offset ? " (first at offset " + std::to_string(*offset) + ")" : "";
}

// Writes null when there was no such fault, which keeps it apart from a fault at offset 0.
std::string JsonOffset(const std::optional<std::uint64_t>& offset) {
  return offset ? std::to_string(*offset) : "null";
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Padded to 16 digits, so a seed of 255 reads 0x00000000000000ff.
std::string SeedHex(std::uint64_t seed) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(seed));
  return text;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, so that byte 0xE9 compares as 233 and not as a negative number below 0x20.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string DataReportText(const DataTestResult& r) {
  std::ostringstream out;
  // The detail follows the reason inside the brackets, as in "FAIL (port lost: COM3: ...)".
  out << "Data test: " << (r.Passed() ? "PASS" : "FAIL") << " (" << StopReasonName(r.stop)
      << (r.stopDetail.empty() ? "" : ": " + r.stopDetail) << ")\n";
  out << "Seed: " << SeedHex(r.seed) << "\n";
  for (const auto& d : r.directions) {
    out << d.from << " -> " << d.to << ": sent " << d.sent << ", received " << d.received << "\n";
    out << "  missing " << d.faults.missing << Offset(d.faults.firstMissing) << ", wrong " << d.faults.wrong
        << Offset(d.faults.firstWrong) << ", extra " << d.faults.extra << Offset(d.faults.firstExtra) << "\n";
    out << "  line errors: framing " << d.lineErrors.framing << ", parity " << d.lineErrors.parity << ", overrun "
        << d.lineErrors.overrun << ", break " << d.lineErrors.breaks << "\n";
    out << "  rate " << Fixed(d.bytesPerSecond, 0) << " B/s\n";
  }
  out << "Line rate " << Fixed(r.lineBytesPerSecond, 0) << " B/s; reached " << Fixed(r.rateRatio, 2) << "x\n";
  if (r.roundTrip.messages > 0)
    out << "Round trip (" << r.roundTrip.messages << " messages): median " << Fixed(r.roundTrip.medianMs, 3)
        << " ms, p99 " << Fixed(r.roundTrip.p99Ms, 3) << " ms\n";
  return out.str();
}

std::string DataReportJson(const DataTestResult& r) {
  std::ostringstream out;
  // The seed goes out as a string because many JSON readers hold numbers as doubles, which are
  // exact for integers only up to 2^53.
  out << "{\"test\":\"data\",\"passed\":" << (r.Passed() ? "true" : "false")
      << ",\"stop\":" << JsonString(StopReasonName(r.stop)) << ",\"stop_detail\":" << JsonString(r.stopDetail)
      << ",\"seed\":" << JsonString(SeedHex(r.seed)) << ",\"directions\":[";
  for (std::size_t i = 0; i < r.directions.size(); ++i) {
    const auto& d = r.directions[i];
    // The comma goes before each element but the first, so an empty list still gives valid JSON.
    out << (i ? "," : "") << "{\"from\":" << JsonString(d.from) << ",\"to\":" << JsonString(d.to)
        << ",\"sent\":" << d.sent << ",\"received\":" << d.received << ",\"missing\":" << d.faults.missing
        << ",\"first_missing\":" << JsonOffset(d.faults.firstMissing) << ",\"wrong\":" << d.faults.wrong
        << ",\"first_wrong\":" << JsonOffset(d.faults.firstWrong) << ",\"extra\":" << d.faults.extra
        << ",\"first_extra\":" << JsonOffset(d.faults.firstExtra) << ",\"line_errors\":{\"framing\":"
        << d.lineErrors.framing << ",\"parity\":" << d.lineErrors.parity << ",\"overrun\":" << d.lineErrors.overrun
        << ",\"break\":" << d.lineErrors.breaks << "},\"bytes_per_second\":" << Fixed(d.bytesPerSecond, 1) << "}";
  }
  out << "],\"line_bytes_per_second\":" << Fixed(r.lineBytesPerSecond, 1)
      << ",\"rate_ratio\":" << Fixed(r.rateRatio, 4) << ",\"round_trip\":{\"messages\":" << r.roundTrip.messages
      << ",\"median_ms\":" << Fixed(r.roundTrip.medianMs, 3) << ",\"p99_ms\":" << Fixed(r.roundTrip.p99Ms, 3)
      << "}}\n";
  return out.str();
}

std::string WiringReportText(const WiringTestResult& r, const std::string& port, const std::string& peer) {
  std::ostringstream out;
  out << "Wiring test: " << (r.Passed() ? "PASS" : "FAIL") << " (" << StopReasonName(r.stop)
      << (r.stopDetail.empty() ? "" : ": " + r.stopDetail) << ")\n";
  out << port << ": " << FormatSideMap(r.map.first, r.map.pair) << "\n";
  if (r.map.pair) out << peer << ": " << FormatSideMap(r.map.second, true) << "\n";
  // Matches are named only for a test that ran to its end; the JSON form lists them whatever the
  // stop reason.
  if (r.stop == StopReason::Finished) {
    if (r.matches.empty()) out << "Matches no common wiring\n";
    for (const auto& name : r.matches) out << "Matches: " << name << "\n";
  }
  return out.str();
}

std::string WiringReportJson(const WiringTestResult& r, const std::string& port, const std::string& peer) {
  std::ostringstream out;
  out << "{\"test\":\"wiring\",\"passed\":" << (r.Passed() ? "true" : "false")
      << ",\"stop\":" << JsonString(StopReasonName(r.stop)) << ",\"stop_detail\":" << JsonString(r.stopDetail)
      << ",\"map\":{" << JsonString(port) << ":" << JsonString(FormatSideMap(r.map.first, r.map.pair));
  // The map is keyed by port name, and the peer's entry appears only when two ports were tested.
  if (r.map.pair) out << "," << JsonString(peer) << ":" << JsonString(FormatSideMap(r.map.second, true));
  out << "},\"matches\":[";
  for (std::size_t i = 0; i < r.matches.size(); ++i) out << (i ? "," : "") << JsonString(r.matches[i]);
  out << "]}\n";
  return out.str();
}

}  // namespace porttest
