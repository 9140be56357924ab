// Usage errors and test names from arguments.
#include "tools/common/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/cp866.h"
#include "console/line_editor.h"
#include "tools/common/utf8.h"

namespace tools {

// Turns argv into calls on a tool's own callbacks and gives back the status to end with, if there
// is one. ReadCommandLine writes the help and version through WriteToStandardOutput and reports
// refusals through UsageError, whose result is the status itself, so that a caller can return it
// directly. TestNameFromArgument puts an argument through the console's own conversion and field
// splitting. The two output functions share stdout's error flag: a failed write leaves it set, and
// CloseStandardOutput, called last, reads it to keep from reporting twice.
int UsageError(const char* tool, const std::string& message, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, message.c_str(), usage);
  return kUsageStatus;
}

std::optional<int> ReadCommandLine(const CommandLine& line, int argc, char** argv) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && (arg == "-h" || arg == "--help")) {
      return WriteToStandardOutput(line.tool, "the help", line.help) ? 0 : kOutputFailedStatus;
    }
    if (!options_done && arg == "--version") {
      const std::string version = std::string(line.tool) + " " + line.version + "\n";
      return WriteToStandardOutput(line.tool, "the version", version) ? 0 : kOutputFailedStatus;
    }
    // The tool is asked before "--" and unknown options are looked at, so a callback that accepted
    // "--" would keep it from ending the options.
    if (!options_done && line.take_option(arg)) continue;
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and goes to take_operand instead; after "--" so does "-x".
      return UsageError(line.tool, "unknown option " + std::string(arg), line.usage);
    } else if (const std::optional<std::string> refused = line.take_operand(argv[i])) {
      return UsageError(line.tool, *refused, line.usage);
    }
  }
  return std::nullopt;
}

bool TestNameFromArgument(const std::string& argument, std::string& name, std::string& error) {
  std::string line;
  for (std::size_t at = 0; at < argument.size();) {
    const std::optional<Utf8Char> c = DecodeUtf8(argument, at);
    if (!c) {
      error = "the test name is no UTF-8";
      return false;
    }
    // Kept as an int until it is checked: as a char, a high CP866 byte could be negative too and
    // pass for a failure.
    const int byte = console::FromCodePoint(c->code);
    if (byte < 0 || c->code < 0x20 || c->code == 0x7F) {
      error = "the test name holds " + CodePointName(c->code) +
              ", which cannot be typed at the quiz's test prompt";
      return false;
    }
    line += static_cast<char>(byte);
    at += c->length;
  }
  // Counted in CP866 bytes, one to a character: 200 Cyrillic letters fit, though they are 400
  // bytes of UTF-8.
  if (line.size() > console::kMaxLineLength) {
    error = "the test prompt takes at most 255 characters";
    return false;
  }
  if (!console::TakeField(line, name)) {
    error =
        "the test prompt takes one field: a comma, or text after a closing double quote, "
        "starts another";
    return false;
  }
  return true;
}

bool WriteToStandardOutput(const char* tool, const char* what, std::string_view text) {
  // Cleared because stdio need not set errno on failure, and a stale value would be printed as the
  // reason.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fflush stands first so that it runs even after a short fwrite; a buffered text may meet the
  // full disk only here.
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return true;
  // Saved before fprintf, which may change errno itself.
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, what,
               error != 0 ? std::strerror(error) : "write error");
  return false;
}

bool CloseStandardOutput(const char* tool) {
  // A write that failed before was told by WriteToStandardOutput, the tools' one writer to it.
  const bool told = std::ferror(stdout) != 0;
  errno = 0;
  // fclose stands first so that the stream is closed even when told is true; told is read earlier
  // because a closed stream must not be touched.
  if (std::fclose(stdout) == 0 && !told) return true;
  if (told) return false;
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool,
               error != 0 ? std::strerror(error) : "write error");
  return false;
}

}  // namespace tools
