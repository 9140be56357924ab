// Failure reports: the module's name and the report line a failure is told by.
#pragma once

#include <string>
#include <string_view>

namespace storage {

// The module name of the reports: eight characters, blank-padded.
inline constexpr std::string_view kModuleName = "QUIZ    ";

// The whole report line: CR LF, message, " in line ", label, " of module ", name, " at address ",
// XXXX:XXXX, CR LF.
std::string FailureReport(int number, int line);

}  // namespace storage
