// A small terminal for tests: the sequences the terminal back end sends and tmux's captures.
#include "tests/support/terminal_screen.h"

#include <sstream>

#include "console/cp866.h"
#include "console/screen.h"

namespace testing_support {

namespace {

// Builds grids of terminal cells by two separate routes, so that a test can hold one against the
// other. Play reads a byte stream: Sgr turns attribute codes into a pen, and Put stamps that pen
// and a character at the cursor. ExpectedScreen starts from the console's cells and pixels instead
// and never touches an escape sequence, so a mistake in the sent bytes cannot hide in both grids.
// The cursor, the pen and an unfinished sequence stay in the object between calls to Play, so a
// stream may arrive in pieces. DescribeDifferences then compares two grids of the same size.
std::string Utf8(char32_t c) {
  std::string out;
  console::AppendUtf8(out, c);
  return out;
}

std::string Describe(const TermColour& c) {
  std::ostringstream out;
  switch (c.kind) {
    case TermColour::Kind::kDefault:
      return "default";
    case TermColour::Kind::kAnsi:
      out << "ansi " << c.value;
      break;
    case TermColour::Kind::kIndexed:
      out << "index " << c.value;
      break;
    case TermColour::Kind::kRgb:
      // The value is 0xRRGGBB, so 0xFF8000 prints as "rgb 255,128,0".
      out << "rgb " << (c.value >> 16) << "," << ((c.value >> 8) & 255) << "," << (c.value & 255);
      break;
  }
  return out.str();
}

std::string Describe(const TermCell& cell) {
  return "'" + Utf8(cell.character) + "' fg " + Describe(cell.foreground) + " bg " +
         Describe(cell.background) + (cell.underline ? " underline" : "") +
         (cell.reverse ? " reverse" : "");
}

bool ShowAlike(const TermCell& a, const TermCell& b) {
  if (a.character != b.character || a.background != b.background || a.underline != b.underline ||
      a.reverse != b.reverse) {
    return false;
  }
  // An underline is drawn in the foreground colour and reverse fills the cell with it, so a space
  // with either still has its foreground compared. Two plain spaces on the same background agree
  // whatever their foregrounds.
  const bool shows_foreground = a.character != U' ' || a.underline || a.reverse;
  return !shows_foreground || a.foreground == b.foreground;
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

// Cells lie row by row: with 80 columns, row 2, column 3 is index 82. The position is not checked
// here, so a caller must stay inside the grid, as Put does by testing the cursor first.
const TermCell& TerminalScreen::At(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

TermCell& TerminalScreen::At(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string TerminalScreen::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= columns_; ++c) text += Utf8(At(row, c).character);
  return text;
}

// There is no wrapping: past the right edge characters are dropped while the column goes on
// counting, until a carriage return, a line feed or a cursor position brings it back.
void TerminalScreen::Put(char32_t c) {
  if (row_ >= 1 && row_ <= rows_ && column_ >= 1 && column_ <= columns_) {
    TermCell& cell = At(row_, column_);
    // The pen brings its own character, a space, so the real one must be set after the copy.
    cell = pen_;
    cell.character = c;
  }
  ++column_;
}

void TerminalScreen::Sgr(const std::vector<int>& params) {
  // A sequence without parameters resets the pen, just as a single 0 does.
  if (params.empty()) {
    pen_ = TermCell{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    // Reads what follows a 38 or 48 and moves i past it, so that the operands are not taken for
    // attributes of their own. 38;5;196 sets index 196 and skips two; 48;2;255;128;0 sets 0xFF8000
    // and skips four. With too few parameters left, both the colour and i stay as they were.
    const auto extended = [&](TermColour& colour) {
      if (i + 2 < params.size() && params[i + 1] == 5) {
        colour = {TermColour::Kind::kIndexed, params[i + 2]};
        i += 2;
      } else if (i + 4 < params.size() && params[i + 1] == 2) {
        colour = {TermColour::Kind::kRgb, params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4]};
        i += 4;
      }
    };
    if (p == 0) {
      pen_ = TermCell{};
    } else if (p == 4) {
      pen_.underline = true;
    } else if (p == 24) {
      pen_.underline = false;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = {TermColour::Kind::kAnsi, p - 30};
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the eight plain ones: 91 gives 9.
      pen_.foreground = {TermColour::Kind::kAnsi, p - 90 + 8};
    } else if (p >= 40 && p <= 47) {
      pen_.background = {TermColour::Kind::kAnsi, p - 40};
    } else if (p >= 100 && p <= 107) {
      pen_.background = {TermColour::Kind::kAnsi, p - 100 + 8};
    } else if (p == 39) {
      // The terminal's own colour is a kind apart and compares unequal to ANSI 0.
      pen_.foreground = {};
    } else if (p == 49) {
      pen_.background = {};
    } else if (p == 38) {
      extended(pen_.foreground);
    } else if (p == 48) {
      extended(pen_.background);
    }
  }
}

void TerminalScreen::Play(std::string_view bytes) {
  // What the last call left unfinished goes in front of the new bytes and is parsed again from its
  // start.
  const std::string s = pending_ + std::string(bytes);
  pending_.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) {
      if (i + 1 >= s.size()) {
        pending_ = s.substr(i);
        return;
      }
      // An escape followed by anything but '[' is passed over as two bytes.
      if (s[i + 1] != '[') {
        i += 2;
        continue;
      }
      std::size_t j = i + 2;
      // Bytes 0x40 to 0x7E end a control sequence; parameters and intermediate bytes lie below
      // that range.
      while (j < s.size() &&
             (static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7E)) {
        ++j;
      }
      if (j >= s.size()) {
        pending_ = s.substr(i);
        return;
      }
      const std::string text = s.substr(i + 2, j - i - 2);
      const char final_byte = s[j];
      // Moved on before the sequence is looked at, so each way out below resumes after its final
      // byte.
      i = j + 1;
      // Private sequences reuse the final letters of the public ones; without this test ESC[>4m
      // would switch the underline on.
      if (!text.empty() && (text[0] == '?' || text[0] == '>' || text[0] == '<')) continue;
      std::vector<int> params;
      if (!text.empty()) {
        int value = 0;
        for (char c : text) {
          // Colons separate as semicolons do, so 38:5:196 reads like 38;5;196. An empty parameter
          // counts as 0: ";5" gives 0 and 5.
          if (c == ';' || c == ':') {
            params.push_back(value);
            value = 0;
          } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
          }
        }
        // No separator follows the last number, so it is added here.
        params.push_back(value);
      }
      // A missing parameter and a zero both take the fallback: ESC[H and ESC[0;0H each go to row
      // 1, column 1.
      const auto param = [&](std::size_t k, int fallback) {
        return k < params.size() && params[k] != 0 ? params[k] : fallback;
      };
      if (final_byte == 'H') {
        row_ = param(0, 1);
        column_ = param(1, 1);
      } else if (final_byte == 'J' && param(0, 0) == 2) {
        // Cells go back to the default cell, not to the pen's background, and the cursor stays
        // where it is.
        for (TermCell& cell : cells_) cell = TermCell{};
      } else if (final_byte == 'm') {
        Sgr(params);
      }
      continue;
    }
    if (b == '\r') {
      column_ = 1;
      ++i;
      continue;
    }
    if (b == '\n') {
      // Nothing scrolls: below the last row the cursor is outside the grid and Put drops the text.
      ++row_;
      column_ = 1;
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      ++i;
      continue;
    }
    const console::Utf8Step step = console::DecodeUtf8(s, i);
    if (step.kind == console::Utf8Step::Kind::kCut) {
      pending_ = s.substr(i);
      return;
    }
    // Bytes that do not decode show as the replacement character and take up a column too, which
    // keeps the text after them in view of the comparison.
    Put(step.kind == console::Utf8Step::Kind::kCharacter ? step.code : U'\uFFFD');
    i += step.length;
  }
}

TermColour ExpectedColour(int colour, host::ColourMode mode) {
  // Only the low four bits count, so 20 is taken as 4: ANSI 1, palette index 124 or the console
  // palette's entry 4, by mode.
  colour &= 15;
  // The 256-colour palette's entries nearest to the console's colours, and the ANSI colours in
  // console order (its blue 1 is ANSI's 4, its red 4 ANSI's 1), as a terminal user would look
  // them up.
  static constexpr int kNearest256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                          240, 63, 83, 87, 203, 207, 227, 231};
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  switch (mode) {
    case host::ColourMode::kTrueColour: {
      const console::Rgb& rgb = console::kPalette[static_cast<std::size_t>(colour)];
      return {TermColour::Kind::kRgb, rgb.r << 16 | rgb.g << 8 | rgb.b};
    }
    case host::ColourMode::k256:
      return {TermColour::Kind::kIndexed, kNearest256[colour]};
    case host::ColourMode::k16:
      return {TermColour::Kind::kAnsi, kAnsi[colour]};
  }
  return {};
}

namespace {

// The box-drawing character by the sides a line leaves a cell by: up 1, down 2, left 4, right 8.
constexpr char32_t kJoined[16] = {U' ', U'│', U'│', U'│', U'─', U'┘', U'┐', U'┤',
                                  U'─', U'└', U'┌', U'├', U'─', U'┴', U'┬', U'┼'};

// The first pixel row of the cell (row, column) that holds a pixel of the colour, the cursor
// mark's inversion taken back out of the rows it covers; -1 for none.
int FirstRowWith(const console::Pixels& pixels, const console::Cell& cell, int row, int column,
                 int colour) {
  for (int y = 0; y < 16; ++y) {
    // The whole-cell mark covers all 16 pixel rows, the lower-half mark rows 8 to 15.
    const bool marked = cell.mark == console::CursorMark::kWholeCell ||
                        (cell.mark == console::CursorMark::kLowerHalf && y >= 8);
    // Exclusive-or with the same value twice restores the pixel: 7 under a mark of 15 is stored as
    // 8, and 8 ^ 15 is 7 again.
    const int undo = marked ? cell.mark_colour : 0;
    for (int x = 0; x < 8; ++x) {
      // A cell is 8 pixels wide and 16 high, so row 2, column 3 begins at pixel row 16, pixel
      // column 16.
      const int at = ((row - 1) * 16 + y) * console::kScreenWidth + (column - 1) * 8 + x;
      if ((pixels[static_cast<std::size_t>(at)] ^ undo) == colour) return y;
    }
  }
  return -1;
}

TermCell ExpectedCell(const console::Cell& cell, const console::Pixels& pixels, bool text_row,
                      int row, int column, host::ColourMode mode) {
  char32_t character = U' ';
  int foreground = 0, background = 0;
  bool underline = false;
  // These bytes draw nothing themselves, so the cell's line arms decide what it shows.
  const bool blank = cell.byte == 0 || cell.byte == ' ' || cell.byte == 0xFF;
  if (!blank) {
    character = console::GlyphCodePoint(cell.byte);
    foreground = cell.colour;
  } else {
    int sides = 0;
    for (int arm = 0; arm < 4; ++arm) {
      // The arm's index is its bit number, which ties this loop to the order of kJoined: arms down
      // and right give 2 + 8 = 10, the corner '┌'.
      if (cell.arms[static_cast<std::size_t>(arm)] != console::kNoArm) sides |= 1 << arm;
    }
    character = kJoined[sides];
    // With neither a left nor a right arm this holds kNoArm, so it is used only behind a test of
    // sides & 12.
    const std::uint8_t across = cell.HasArm(console::kArmLeft) ? cell.arms[console::kArmLeft]
                                                               : cell.arms[console::kArmRight];
    // A terminal cell has one foreground, so where lines of two colours meet the horizontal one
    // wins, the left arm before the right.
    if (sides & 12) {
      foreground = across;
    } else if (sides != 0) {
      foreground =
          cell.HasArm(console::kArmUp) ? cell.arms[console::kArmUp] : cell.arms[console::kArmDown];
    }
    if (text_row && (sides & 3) == 0 && (sides & 12) != 0) {
      // The cell's character cannot tell how high the line runs, so the pixels are asked. Pixel
      // rows 4 to 11, or no pixel of that colour, leave the plain '─'.
      const int y = FirstRowWith(pixels, cell, row, column, across);
      if (y >= 0 && y < 4) character = U'▔';
      if (y >= 12) character = U'▁';
    }
  }
  if (cell.mark == console::CursorMark::kWholeCell) {
    // The background was 0, and 0 ^ mark is the mark itself. Colour 7 under a mark of 15 becomes 8
    // on 15.
    foreground ^= cell.mark_colour;
    background = cell.mark_colour;
  } else if (cell.mark == console::CursorMark::kLowerHalf) {
    underline = true;
    // The underline takes the foreground colour, and a cell without a character has none to keep,
    // so it takes the mark's.
    if (character == U' ') foreground = cell.mark_colour;
  }
  TermCell out;
  out.character = character;
  out.foreground = ExpectedColour(foreground, mode);
  out.background = ExpectedColour(background, mode);
  out.underline = underline;
  return out;
}

}  // namespace

TerminalScreen ExpectedScreen(const console::Cells& cells, const console::Pixels& pixels, int rows,
                              int columns, host::ColourMode mode) {
  TerminalScreen screen(rows, columns);
  // An odd spare row falls below the picture: three spare rows leave one above and two below. The
  // screen must be at least the console's size, or cells would land outside the grid.
  const int top = (rows - console::kRows) / 2;
  const int left = (columns - console::kColumns) / 2;
  for (int r = 1; r <= console::kRows; ++r) {
    // A row of text without a corner, tee or crossing shows its lines where their pixels lie.
    bool text_row = false, joint_row = false;
    // The choice holds for the whole row, so the row is read through once before its first cell is
    // worked out.
    for (int c = 1; c <= console::kColumns; ++c) {
      const console::Cell& cell = cells[console::CellIndex(r, c)];
      const bool blank = cell.byte == 0 || cell.byte == ' ' || cell.byte == 0xFF;
      text_row = text_row || !blank;
      const bool across = cell.HasArm(console::kArmLeft) || cell.HasArm(console::kArmRight);
      const bool upright = cell.HasArm(console::kArmUp) || cell.HasArm(console::kArmDown);
      joint_row = joint_row || (blank && across && upright);
    }
    text_row = text_row && !joint_row;
    for (int c = 1; c <= console::kColumns; ++c) {
      screen.At(top + r, left + c) =
          ExpectedCell(cells[console::CellIndex(r, c)], pixels, text_row, r, c, mode);
    }
  }
  return screen;
}

std::string DescribeDifferences(const TerminalScreen& expected, const TerminalScreen& actual) {
  if (expected.rows() != actual.rows() || expected.columns() != actual.columns()) {
    return "sizes differ";
  }
  std::string out;
  for (int r = 1; r <= expected.rows(); ++r) {
    for (int c = 1; c <= expected.columns(); ++c) {
      if (ShowAlike(expected.At(r, c), actual.At(r, c))) continue;
      out += "row " + std::to_string(r) + ", from column " + std::to_string(c) + ": expected " +
             Describe(expected.At(r, c)) + ", shown " + Describe(actual.At(r, c)) +
             "\n  expected |" + expected.RowText(r) + "|\n  shown    |" + actual.RowText(r) + "|\n";
      // One report a row is enough, since it prints both rows in full.
      break;
    }
  }
  return out;
}

}  // namespace testing_support
