// The 256 glyphs of code page 866, 8 x 16 pixels each: row r of glyph b is kFont[b][r], the most
// significant bit the leftmost pixel. Generated at build time (generators/fontgen).
#pragma once

#include <cstdint>

namespace console {

extern const std::uint8_t kFont[256][16];

}  // namespace console
