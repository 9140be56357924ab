// The tools' view of UTF-8, over the console's one decoder.
#include "tools/common/utf8.h"

#include <cstdio>

#include "console/cp866.h"

namespace tools {

// Reduces the console decoder's answer to a character or nothing, and builds the checks and the
// terminal form on that. The loops step by the length DecodeUtf8 returns and so stay on character
// boundaries; IsUtf8 and LooksLikeUtf8 give up at the first bad byte, while Visible escapes it and
// goes on.
std::optional<Utf8Char> DecodeUtf8(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const console::Utf8Step step = console::DecodeUtf8(text, at);
  if (step.kind != console::Utf8Step::Kind::kCharacter) return std::nullopt;
  return Utf8Char{step.code, step.length};
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<Utf8Char> c = DecodeUtf8(text, at);
    if (!c) return false;
    at += c->length;
  }
  return true;
}

bool LooksLikeUtf8(std::string_view bytes) {
  bool two_byte = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::optional<Utf8Char> c = DecodeUtf8(bytes, at);
    if (!c) return false;
    two_byte = two_byte || c->length == 2;
    at += c->length;
  }
  // Plain ASCII and empty input end here with false, although IsUtf8 accepts them.
  return two_byte;
}

std::string Visible(std::string_view utf8) {
  std::string out;
  const auto escape = [&](unsigned code) {
    // Enough for four characters and the terminator, as the codes passed are below 0x100.
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", code);
    out += text;
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<Utf8Char> c = DecodeUtf8(utf8, at);
    if (!c) {
      // Passes over one byte only, so that decoding resumes at the very next: 0xFF before "A"
      // gives "\xff" and then "A".
      escape(static_cast<unsigned char>(utf8[at++]));
      continue;
    }
    if (c->code == '\r') {
      out += "\\r";
    } else if (c->code == '\n') {
      out += "\\n";
    } else if (c->code == '\t') {
      out += "\\t";
    } else if (c->code < 0x20 || (c->code >= 0x7F && c->code < 0xA0)) {
      // Escapes the code, not the bytes: U+0085, stored as C2 85, shows as the single "\x85".
      escape(c->code);
    } else {
      out.append(utf8.substr(at, c->length));
    }
    at += c->length;
  }
  return out;
}

std::string CodePointName(char32_t code) {
  char name[16];
  // Four digits are the least, not the most: 0x41 gives U+0041 and 0x1F600 gives U+1F600.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

}  // namespace tools
