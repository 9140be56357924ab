// What the command-line tools share: their command lines and usage errors, and a test name from
// an argument as the quiz's test prompt would take it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

inline constexpr int kUsageStatus = 64;
// What a tool ends with when its standard output cannot be written.
inline constexpr int kOutputFailedStatus = 2;

// Writes "TOOL: MESSAGE" and the usage line to standard error; returns kUsageStatus.
int UsageError(const char* tool, const std::string& message, const char* usage);

// A tool's command line: its texts, and what it does with its own options and its operands.
struct CommandLine {
  const char* tool = "";
  const char* version = "";
  const char* usage = "";
  const char* help = "";
  // Takes an option of the tool's own; false for one it does not know.
  std::function<bool(std::string_view)> take_option = [](std::string_view) { return false; };
  // Takes an operand; a message makes it a usage error at once.
  std::function<std::optional<std::string>(const char*)> take_operand;
};

// Reads the arguments in order: -h or --help writes the help and --version the version, each
// ending the tool with status 0 (kOutputFailedStatus when it cannot be written); "--" ends the
// options; an unknown option, or an operand refused, is a usage error. The status to end with at
// once, or none when the tool goes on.
std::optional<int> ReadCommandLine(const CommandLine& line, int argc, char** argv);

// Writes the text to standard output and flushes it, so that a full disk or a closed pipe is known
// here and not lost at the exit; on failure "TOOL: cannot write WHAT: REASON" goes to standard
// error and the result is false.
bool WriteToStandardOutput(const char* tool, const char* what, std::string_view text);

// Closes standard output at the tool's end, so that a failed last write is known; on failure
// "TOOL: cannot write to standard output: REASON" goes to standard error (unless a failed write
// was told already) and the result is false.
bool CloseStandardOutput(const char* tool);

// The CP866 field the test prompt would give for the UTF-8 argument: its one field, blanks
// around it removed. False, with the reason, for what the prompt cannot take (a character CP866
// lacks, a control character, more than 255 characters, a second field after a comma).
bool TestNameFromArgument(const std::string& argument, std::string& name, std::string& error);

}  // namespace tools
