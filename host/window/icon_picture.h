// The program's icon as colour numbers of the console's palette, drawn from its own glyphs: a
// question mark in the quiz's yellow inside its magenta frame, over the answer keys 1 2 3 in its
// green. The window shows it as its icon; the icon tool writes it as the desktop entry's PNG.
#pragma once

#include <array>
#include <cstdint>

#include "console/font.h"

namespace host {

inline constexpr int kIconSide = 64;
using IconPicture = std::array<std::array<std::uint8_t, kIconSide>, kIconSide>;

inline IconPicture DrawIcon() {
  IconPicture picture{};  // colour 0, the console's black
  const auto glyph = [&](unsigned char byte, int x, int y, int scale, std::uint8_t colour) {
    for (int row = 0; row < 16 * scale; ++row) {
      const std::uint8_t bits = console::kFont[byte][row / scale];
      for (int column = 0; column < 8 * scale; ++column) {
        if (bits & (0x80 >> (column / scale))) picture[y + row][x + column] = colour;
      }
    }
  };
  const auto frame = [&](int inset, std::uint8_t colour) {
    for (int i = inset; i < kIconSide - inset; ++i) {
      picture[inset][i] = picture[kIconSide - 1 - inset][i] = colour;
      picture[i][inset] = picture[i][kIconSide - 1 - inset] = colour;
    }
  };
  frame(1, 13);
  frame(3, 13);
  glyph('?', 24, 7, 2, 14);
  glyph('1', 12, 41, 1, 10);
  glyph('2', 28, 41, 1, 10);
  glyph('3', 44, 41, 1, 10);
  return picture;
}

}  // namespace host
