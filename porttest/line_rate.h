// The line's own rate: what a port's settings allow at most, in characters
// (bytes) per second.
#pragma once

#include "serial/com_port.h"

namespace porttest {

// Start bit, data bits, parity bit, stop bits (1.5 counts as 1.5).
double BitsPerCharacter(const serial::TCustomComPort& port);
std::int32_t LineBaud(const serial::TCustomComPort& port);
double LineBytesPerSecond(const serial::TCustomComPort& port);

}  // namespace porttest
