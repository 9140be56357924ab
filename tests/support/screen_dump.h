// Readable views of the screen for tests: the text grid recognised from the pixels (UTF-8, with
// a parallel map of glyph colours) and a PNG picture of the pixels.
#pragma once

#include <array>
#include <string>

#include "console/screen.h"

namespace testing_support {

// What one cell shows, recognised by matching its pixels against the font.
struct CellContent {
  int byte = -1;   // the CP866 byte whose glyph it shows; -1 when it matches no glyph
  int colour = 0;  // the glyph's colour (0 for a blank cell); -1 when it matches no glyph
};
CellContent ReadCell(const console::Screen& screen, int row, int column);

struct ScreenText {
  // 30 rows of 80 cells as UTF-8; a cell that matches no glyph (a line crosses it, say) is '#'.
  std::array<std::string, console::kRows> rows;
  // One character per cell: the glyph colour as a hex digit, '.' for a blank cell, '?' for '#'.
  std::array<std::string, console::kRows> colours;
  // Both maps side by side, one numbered line per row, for failure messages.
  std::string ToString() const;
};
ScreenText DumpText(const console::Screen& screen);

// The text of one row (1-30) as UTF-8, trailing blanks removed.
std::string RowText(const console::Screen& screen, int row);
// The glyph colour of one cell (0 blank, -1 no glyph).
int CellColour(const console::Screen& screen, int row, int column);

// Some characters share one picture (Latin A and Cyrillic А, the digit 3 and З, the blanks 0x00,
// 0x20 and 0xFF), so a dump cannot tell them apart and shows the first of them. ShownText gives
// the UTF-8 that a dump shows for a CP866 text, to compare with RowText.
std::string ShownText(std::string_view cp866);
// Whether the cells from (row, column) on show exactly the glyphs of the CP866 text in the colour.
bool CellsShow(const console::Screen& screen, int row, int column, std::string_view cp866,
               int colour);

// Writes the pixels as an 8-bit indexed PNG with the console's palette; false if the file cannot
// be written.
bool WritePng(const console::Pixels& pixels, const std::string& path);
bool WritePng(const console::Screen& screen, const std::string& path);

}  // namespace testing_support
