// A grid of terminal cells for tests: filled by playing the bytes a terminal receives (cursor
// positions, SGR attributes, UTF-8 text), or from tmux's `capture-pane -e -p` lines, or from the
// console's cells as the terminal back end should show them; and the differences between two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/cells.h"
#include "console/host.h"
#include "host/terminal/terminal_render.h"

namespace testing_support {

// A colour as a terminal was told it.
struct TermColour {
  enum class Kind { kDefault, kAnsi, kIndexed, kRgb } kind = Kind::kDefault;
  int value = 0;  // ANSI 0-15, palette index, or 0xRRGGBB
  bool operator==(const TermColour&) const = default;
};

struct TermCell {
  char32_t character = U' ';
  TermColour foreground, background;
  bool underline = false;
  bool reverse = false;
  bool operator==(const TermCell&) const = default;
};

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);

  // Plays bytes as a terminal would: CUP, ED 2, SGR, CR, LF (column 1 of the next row), UTF-8.
  // Other sequences are read and ignored.
  void Play(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Row and column from 1.
  const TermCell& At(int row, int column) const;
  TermCell& At(int row, int column);
  // A row's characters as UTF-8.
  std::string RowText(int row) const;

 private:
  void Sgr(const std::vector<int>& params);
  void Put(char32_t c);

  int rows_, columns_;
  std::vector<TermCell> cells_;
  int row_ = 1, column_ = 1;
  TermCell pen_;
  std::string pending_;  // an unfinished sequence or UTF-8 character
};

// The colour a back end in `mode` sends for a console colour.
TermColour ExpectedColour(int colour, host::ColourMode mode);

// The screen the terminal back end should show for the console's cells and pixels, worked out
// here on its own: the picture centred, the margins blank in the terminal's own colours; each
// byte as its CP866 character in its colour, the lines of a blank cell joined by the sides they
// leave it by, and in a row of text with no corner, tee or crossing a line along a blank cell
// above or below the row where it runs through the cell's top or bottom four pixel rows; the
// whole-cell mark as the cell's colours
// exclusive-or the mark's, the lower-half mark as an underline.
TerminalScreen ExpectedScreen(const console::Cells& cells, const console::Pixels& pixels, int rows,
                              int columns, host::ColourMode mode);

// The rows where two screens differ, both versions shown; empty when they agree. A blank's
// foreground is not compared: it shows nothing.
std::string DescribeDifferences(const TerminalScreen& expected, const TerminalScreen& actual);

}  // namespace testing_support
