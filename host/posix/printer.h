// The printer copy's destinations on a POSIX host, for every native back end. Implements
// console::Printer as:
//  - a file: the printed text appended as UTF-8, the file created at the first printed byte and
//    never truncated; a relative name is the current directory's when the printer is made;
//  - the print spooler (CUPS `lp`, run without a shell): one job for each page of 66 lines, and
//    one for the partial page when the copy is switched off or the program ends (a stop
//    included). Without a
//    destination name the spooler's default destination is used, looked up (`lpstat -d`) when
//    the copy is first switched on; a named one is checked then (`lpstat -a NAME`).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"

namespace host {

inline constexpr int kPageLines = 66;

struct PrinterDestination {
  enum class Kind { kSpooler, kFile };
  Kind kind = Kind::kSpooler;
  // The spooler's destination (empty: its default), or the file's path.
  std::string name;
};

// The destination a `--printer` value names: "lp" the spooler's default destination, "lp:NAME"
// the spooler's destination NAME, anything else a file ("./lp" for a file named lp). Nothing for
// an empty value, or a destination name that could be taken for an option (a leading '-') or
// holds a blank, a control character, '/' or '#'.
std::optional<PrinterDestination> ParsePrinterDestination(std::string_view value);

// The spooler's programs end within moments; one that hangs (a spooler that does not answer) is
// given up after the time limit. Once the host asks the program to stop, they have the grace
// left, counted from the stop, and no more: the last page goes out at a stop, and a spooler that
// does not answer keeps the program at most that long.
inline constexpr console::Nanos kSpoolerTimeLimit = 20'000'000'000;
inline constexpr console::Nanos kStopGrace = 3'000'000'000;

std::unique_ptr<console::Printer> MakePrinter(
    const PrinterDestination& destination, console::Nanos spooler_time_limit = kSpoolerTimeLimit);

}  // namespace host
