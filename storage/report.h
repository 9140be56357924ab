// Failure reports and the program end: the message table, the report line, the break report and
// the closing steps shared with the normal end.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/failure.h"
#include "storage/test_files.h"

namespace storage {

// The module name of the reports: eight characters, blank-padded.
inline constexpr std::string_view kModuleName = "QUIZ    ";

// The whole report line: CR LF, message, " in line ", label, " of module ", name, " at address ",
// XXXX:XXXX, CR LF.
std::string FailureReport(int number, int line);

// Writes the report of `end` (none for a normal end) and runs the closing steps: close files,
// silence the tones, the key prompt when both standard streams are the console, give the display
// back. Returns the exit status, 0 in every case.
int EndProgram(const console::ProgramEnd& end, console::Console& console, Files& files);

}  // namespace storage
