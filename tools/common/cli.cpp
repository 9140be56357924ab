// Usage errors and test names from arguments.
#include "tools/common/cli.h"

#include <cstdio>

#include "console/cp866.h"
#include "console/line_editor.h"
#include "tools/common/utf8.h"

namespace tools {

int UsageError(const char* tool, const std::string& message, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, message.c_str(), usage);
  return kUsageStatus;
}

bool TestNameFromArgument(const std::string& argument, std::string& name, std::string& error) {
  std::string line;
  for (std::size_t at = 0; at < argument.size();) {
    const std::optional<Utf8Char> c = DecodeUtf8(argument, at);
    if (!c) {
      error = "the test name is no UTF-8";
      return false;
    }
    const int byte = console::FromCodePoint(c->code);
    if (byte < 0 || c->code < 0x20 || c->code == 0x7F) {
      error = "the test name holds " + CodePointName(c->code) +
              ", which cannot be typed at the quiz's test prompt";
      return false;
    }
    line += static_cast<char>(byte);
    at += c->length;
  }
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

}  // namespace tools
