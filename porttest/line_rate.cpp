/*
 * Works out a port's top rate by dividing its baud rate by the bits each character takes on the
 * line.
 */
#include "line_rate.h"

namespace porttest {

double BitsPerCharacter(const serial::TCustomComPort& port) {
  const double data = 5.0 + static_cast<double>(port.DataBits());
  const double parity = port.Parity().Bits() == serial::prNone ? 0.0 : 1.0;
  const double stop = port.StopBits() == serial::sbOneStopBit    ? 1.0
                      : port.StopBits() == serial::sbOne5StopBits ? 1.5
                                                                  : 2.0;
  // Eight data bits, no parity and one stop bit make 10, so 115200 baud carries 11520 bytes per
  // second.
  return 1.0 + data + parity + stop;
}

std::int32_t LineBaud(const serial::TCustomComPort& port) {
  return port.BaudRate() == serial::brCustom ? port.CustomBaudRate() : serial::BaudRateValue(port.BaudRate());
}

double LineBytesPerSecond(const serial::TCustomComPort& port) { return LineBaud(port) / BitsPerCharacter(port); }

}  // namespace porttest
