// Code page 866 and Unicode: used only at the edges (terminal, window text input, tests, tools).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The Unicode character whose picture the byte shows (for 0-31 and 127 the PC symbols).
char32_t GlyphCodePoint(std::uint8_t byte);
// The CP866 byte for a Unicode character, or -1 when the code page has none. Characters below
// 0x80 map to themselves.
int FromCodePoint(char32_t c);
// Appends a character up to U+FFFF as UTF-8 (all the code page's characters lie there).
void AppendUtf8(std::string& out, char32_t c);
// CP866 bytes as UTF-8; with control_glyphs the bytes 0-31 and 127 become their symbols.
std::string ToUtf8(std::string_view cp866, bool control_glyphs = false);
// UTF-8 as CP866; characters the code page lacks, and malformed bytes, become the replacement
// byte.
std::string FromUtf8(std::string_view utf8, char replacement = '?');

// One step of strict UTF-8 decoding: the character that starts at a position, or bytes that are
// no well-formed UTF-8 (a stray continuation byte, a bad lead, an overlong form, a surrogate,
// beyond U+10FFFF), or the start of a character cut off by the end of the bytes.
struct Utf8Step {
  enum class Kind { kCharacter, kMalformed, kCut } kind = Kind::kMalformed;
  char32_t code = 0;       // the character (kCharacter only)
  std::size_t length = 0;  // the bytes it takes; for kMalformed at least 1, for kCut all left
};
// `at` must lie within the bytes.
Utf8Step DecodeUtf8(std::string_view bytes, std::size_t at);

}  // namespace console
