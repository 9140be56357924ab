// Code page 866 and Unicode: used only at the edges (terminal, window text input, tests, tools).
#pragma once

#include <array>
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
// UTF-8 as CP866; characters the code page lacks become the replacement byte.
std::string FromUtf8(std::string_view utf8, char replacement = '?');

}  // namespace console
