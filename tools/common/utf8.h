// Strict UTF-8 for the tools' edges: the sources a person writes and the guess whether a file's
// bytes were meant as UTF-8 rather than CP866.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // bytes
};

// The character that starts at `at`, or nothing when the bytes there are no well-formed UTF-8
// (a stray continuation byte, a short sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::optional<Utf8Char> DecodeUtf8(std::string_view text, std::size_t at);

bool IsUtf8(std::string_view text);

// Whether CP866 bytes read more plausibly as UTF-8: they are well-formed UTF-8 and hold a
// two-byte sequence. Such a sequence begins with a CP866 box-drawing or block character (0xC2 to
// 0xDF) followed by a letter, which real CP866 text hardly ever holds; the three-byte leads are
// CP866's own lower-case letters and prove nothing.
bool LooksLikeUtf8(std::string_view bytes);

// UTF-8 for a terminal: control characters (C0, DEL, C1) as visible escapes ("\r", "\t",
// "\x1b"), and a byte that is no UTF-8 as "\xNN".
std::string Visible(std::string_view utf8);

// U+XXXX, for messages about a character.
std::string CodePointName(char32_t code);

}  // namespace tools
