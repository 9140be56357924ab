// The failure report line: the message, the line label, the module and the call site's address.
#include "storage/report.h"

#include <cstdint>

#include "console/failure.h"

namespace storage {

namespace {

// The one code segment of the module.
constexpr std::uint16_t kCodeSegment = 0x1F4C;

std::string Hex4(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

}  // namespace

std::string FailureReport(int number, int line) {
  // The call site: the module's code segment, and an offset made of the line and the failure, so
  // that each failing call of a line has its own.
  const unsigned offset =
      (static_cast<unsigned>(line) * 0x100u + static_cast<unsigned>(number) * 4u) & 0xFFFFu;
  std::string report = "\r\n";
  report += console::FailureMessage(number);
  report += " in ";
  report += "line ";
  report += std::to_string(line);
  report += " of ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += Hex4(kCodeSegment) + ":" + Hex4(offset);
  report += "\r\n";
  return report;
}

}  // namespace storage
