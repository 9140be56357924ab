// PNG pictures of 8-bit samples, compressed with zlib: the build's icon and the tests' screen
// pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

enum class PngColour : std::uint8_t { kRgb = 2, kPalette = 3 };

// The PNG file of a `width` x `height` picture. `samples` holds its rows in turn, with no filter
// byte: three bytes a pixel for kRgb, one palette index for kPalette. `palette` holds the RGB
// triples of kPalette's colours.
std::string EncodePng(int width, int height, PngColour colour, std::string_view samples,
                      std::string_view palette = {});

}  // namespace tools
