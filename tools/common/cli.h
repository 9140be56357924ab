// What the command-line tools share: usage errors, and a test name from an argument as the quiz's
// test prompt would take it.
#pragma once

#include <string>

namespace tools {

inline constexpr int kUsageStatus = 64;

// Writes "TOOL: MESSAGE" and the usage line to standard error; returns kUsageStatus.
int UsageError(const char* tool, const std::string& message, const char* usage);

// The CP866 field the test prompt would give for the UTF-8 argument: its one field, blanks
// around it removed. False, with the reason, for what the prompt cannot take (a character CP866
// lacks, a control character, more than 255 characters, a second field after a comma).
bool TestNameFromArgument(const std::string& argument, std::string& name, std::string& error);

}  // namespace tools
