// The screen model and its text output: glyph cells, the cursor with its pending wrap, line ends
// with scrolling of rows 1-29, the number form, lines and boxes, the record of what each cell
// holds, and the change signal.
#include "console/screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/failure.h"
#include "console/font.h"
#include "console/printer_copy.h"

namespace console {

const std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kViewBottom = kViewRows * kCellHeight - 1;  // y = 463, the last line of the view

// --- FormatNumber --------------------------------------------------------------------------------

// The exact decimal digits of a finite, non-zero float's magnitude: |value| = digits x 10^exponent.
// A float is m x 2^e with a 24-bit m; for e < 0 that is (m x 5^-e) x 10^e, so one big integer
// product gives every digit of the exact value (at most 112 of them).
void ExactDigits(float value, std::string& digits, int& exponent) {
  int e2 = 0;
  const float mantissa = std::frexp(std::fabs(value), &e2);  // in [0.5, 1)
  auto m = static_cast<std::uint32_t>(std::ldexp(mantissa, 24));
  e2 -= 24;
  while (m % 2 == 0) {  // fewer factors to multiply
    m /= 2;
    ++e2;
  }
  // Little-endian limbs of base 10^9.
  constexpr std::uint32_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs{m % kBase};
  if (m >= kBase) limbs.push_back(m / kBase);
  auto multiply = [&limbs](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(v % kBase);
      carry = v / kBase;
    }
    while (carry) {
      limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  };
  exponent = 0;
  if (e2 >= 0) {
    for (int i = 0; i < e2; ++i) multiply(2);
  } else {
    for (int i = 0; i < -e2; ++i) multiply(5);
    exponent = e2;
  }
  digits = std::to_string(limbs.back());
  for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
    std::string part = std::to_string(*it);
    digits.append(9 - part.size(), '0');
    digits += part;
  }
}

}  // namespace

std::string FormatNumber(float value) {
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";
  std::string out(1, value < 0 ? '-' : ' ');
  if (value == 0) return out + "0";

  std::string digits;
  int exponent = 0;  // of the last digit
  ExactDigits(value, digits, exponent);
  // Seven significant digits; the dropped part rounds up from its first digit 5.
  if (digits.size() > 7) {
    const bool up = digits[7] >= '5';
    exponent += static_cast<int>(digits.size()) - 7;
    digits.resize(7);
    if (up) {
      int i = 6;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');  // 9999999 became 10000000
        digits.pop_back();
        ++exponent;
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  const int n = static_cast<int>(digits.size());
  const int point = exponent + n;  // digits before the decimal point
  if (exponent >= -7 && point <= 7) {
    if (exponent >= 0) {
      out += digits;
      out.append(exponent, '0');
    } else if (point > 0) {
      out += digits.substr(0, point);
      out += '.';
      out += digits.substr(point);
    } else {
      out += '.';
      out.append(-point, '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  const int power = point - 1;
  out += power < 0 ? "E-" : "E+";
  const std::string magnitude = std::to_string(std::abs(power));
  if (magnitude.size() < 2) out += '0';
  out += magnitude;
  return out;
}

// --- Screen --------------------------------------------------------------------------------------

namespace {

// Entry b of this table holds the eight pixels of font byte b as 0s and 1s, leftmost pixel first
// in memory; multiplied by a colour (at most 15, so no byte carries) it is the painted pixel row.
struct GlyphRows {
  std::uint64_t bits[256] = {};
  constexpr GlyphRows() {
    for (int b = 0; b < 256; ++b) {
      for (int i = 0; i < 8; ++i) {
        const int byte_index = std::endian::native == std::endian::little ? i : 7 - i;
        bits[b] |= static_cast<std::uint64_t>((b >> (7 - i)) & 1) << (8 * byte_index);
      }
    }
  }
};
constexpr GlyphRows kGlyphRows;

int LineColour(int colour) {
  return colour >= 0 && colour <= 15 ? colour : 15;
}

// Whether two records of a cell show alike wherever cells are shown. A blank looks the same in
// every colour; any other byte in another colour has other pixels, which signal the change.
bool SameLook(const Cell& a, const Cell& b) {
  return a.byte == b.byte && a.mark == b.mark && a.mark_colour == b.mark_colour && a.arms == b.arms;
}

// Follows a line's pixels across the cells and leaves its arms there: a step from one cell into
// the next joins the two by their facing sides. A step across a cell corner (a slanted line) goes
// by the cell beside the first, so a slanted line becomes a staircase of joined arms. A line that
// stays within one cell runs across it along its longer axis. A line in colour 0 erases the arms
// it covers, as it erases their pixels.
class ArmTracer {
 public:
  ArmTracer(Cells& cells, std::uint8_t colour, bool horizontal)
      : cells_(cells), value_(colour == 0 ? kNoArm : colour), horizontal_(horizontal) {}

  // An on-screen pixel of the line, in the order they are drawn.
  void Visit(int x, int y) {
    const int row = y / kCellHeight + 1;
    const int column = x / kCellWidth + 1;
    if (row_ == 0) {
      row_ = row;
      column_ = column;
      return;
    }
    if (row == row_ && column == column_) return;
    if (column != column_) {
      Join(row_, column_, column > column_ ? kArmRight : kArmLeft);
      Join(row_, column, column > column_ ? kArmLeft : kArmRight);
    }
    if (row != row_) {
      Join(row_, column, row > row_ ? kArmDown : kArmUp);
      Join(row, column, row > row_ ? kArmUp : kArmDown);
    }
    row_ = row;
    column_ = column;
    joined_ = true;
  }

  // True when a cell's arms changed.
  bool Finish() {
    if (row_ != 0 && !joined_) {
      Join(row_, column_, horizontal_ ? kArmLeft : kArmUp);
      Join(row_, column_, horizontal_ ? kArmRight : kArmDown);
    }
    return changed_;
  }

 private:
  void Join(int row, int column, Arm arm) {
    std::uint8_t& slot = cells_[CellIndex(row, column)].arms[arm];
    if (slot != value_) {
      slot = value_;
      changed_ = true;
    }
  }

  Cells& cells_;
  const std::uint8_t value_;
  const bool horizontal_;
  int row_ = 0;  // the cell of the last pixel; 0 before the first
  int column_ = 0;
  bool joined_ = false;
  bool changed_ = false;
};

// Bresenham: the error term keeps the minor coordinate within half a pixel of the true line.
template <typename Plot>
void TraceSlanted(int x1, int y1, int x2, int y2, const Plot& plot) {
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  long x = x1;
  long y = y1;
  if (dx >= dy) {
    long error = dx / 2;
    for (long i = 0; i <= dx; ++i) {
      plot(x, y);
      x += sx;
      error -= dy;
      if (error < 0) {
        y += sy;
        error += dx;
      }
    }
  } else {
    long error = dy / 2;
    for (long i = 0; i <= dy; ++i) {
      plot(x, y);
      y += sy;
      error -= dx;
      if (error < 0) {
        x += sx;
        error += dy;
      }
    }
  }
}

}  // namespace

Screen::Screen(Host& host) : host_(host) {}

void Screen::Flush() {
  if (changed_ && shown_) host_.FrameChanged();
  changed_ = false;
}

void Screen::SetScreenMode() {
  if (shown_) return;
  if (!host_.OpenScreen(pixels_, cells_)) RaiseFailure(kIllegalFunctionCall);
  shown_ = true;
  FillRows(0, kScreenHeight - 1, 0);
  colour_ = 15;
  row_ = 1;
  column_ = 1;
  if (key_line_shown_) DrawKeyLine();
  Flush();
}

void Screen::ClearScreen() {
  FillRows(0, kScreenHeight - 1, 0);
  row_ = 1;
  column_ = 1;
  if (key_line_shown_) DrawKeyLine();
  Flush();
}

void Screen::SetCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    RaiseFailure(kIllegalFunctionCall);
  }
  row_ = row;
  column_ = column;
}

void Screen::SetColor(int colour) {
  if (colour < 0 || colour > 15) RaiseFailure(kIllegalFunctionCall);
  colour_ = colour;
}

bool FitsOnRow(int column, std::size_t length) {
  // A text that would not end by column 80 starts on the next row, unless it starts a row.
  return length == 0 || column <= 1 || static_cast<long>(length) <= kPendingWrap - column;
}

void Screen::PrintText(std::string_view text, bool end_line) {
  if (!FitsOnRow(column_, text.size())) LineEnd();
  for (char c : text) WriteByte(static_cast<std::uint8_t>(c));
  if (end_line) LineEnd();
  Flush();
}

void Screen::PrintNumber(float value, bool end_line) {
  PrintText(FormatNumber(value) + " ", end_line);
}

void Screen::PrintTab(int column) {
  const int target = column < 1 ? 1 : (column - 1) % kColumns + 1;
  if (target < column_) LineEnd();
  while (column_ < target) PutGlyph(' ');
  Flush();
}

void Screen::DrawLine(int x1, int y1, int x2, int y2, int colour) {
  DrawSegment(x1, y1, x2, y2, static_cast<std::uint8_t>(LineColour(colour)));
  Flush();
}

void Screen::DrawBox(int x1, int y1, int x2, int y2, int colour) {
  const auto c = static_cast<std::uint8_t>(LineColour(colour));
  DrawSegment(x1, y2, x2, y2, c);
  DrawSegment(x1, y1, x2, y1, c);
  DrawSegment(x2, y1, x2, y2, c);
  DrawSegment(x1, y1, x1, y2, c);
  Flush();
}

void Screen::WriteBytes(std::string_view bytes) {
  for (char c : bytes) WriteByte(static_cast<std::uint8_t>(c));
  Flush();
}

void Screen::NewLine() {
  LineEnd();
  Flush();
}

void Screen::InvertCell(int row, int column, bool lower_half) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns || colour_ == 0) return;
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight + (lower_half ? kCellHeight / 2 : 0);
  for (int y = y0; y < (row - 1) * kCellHeight + kCellHeight; ++y) {
    std::uint8_t* p = &pixels_[y * kScreenWidth + x0];
    for (int x = 0; x < kCellWidth; ++x) p[x] ^= static_cast<std::uint8_t>(colour_);
  }
  // The mark's colour is what the cell's pixels are inverted with: the same shape applied again
  // inverts them further, and back to nothing once the colours cancel.
  Cell& cell = cells_[CellIndex(row, column)];
  const CursorMark mark = lower_half ? CursorMark::kLowerHalf : CursorMark::kWholeCell;
  if (cell.mark == mark) {
    cell.mark_colour ^= static_cast<std::uint8_t>(colour_);
    if (cell.mark_colour == 0) cell.mark = CursorMark::kNone;
  } else {
    cell.mark = mark;
    cell.mark_colour = static_cast<std::uint8_t>(colour_);
  }
  changed_ = true;
  Flush();
}

void Screen::ShowKeyLine(bool shown) {
  key_line_shown_ = shown;
  if (shown) {
    DrawKeyLine();
  } else {
    FillRows((kRows - 1) * kCellHeight, kScreenHeight - 1, 0);
  }
  Flush();
}

void Screen::Close() {
  if (shown_) host_.CloseScreen();
  shown_ = false;
  changed_ = false;
}

// --- Internals -----------------------------------------------------------------------------------

void Screen::WriteByte(std::uint8_t byte) {
  switch (byte) {
    case 7:
      if (bell_) {
        Flush();  // what came before the bell is on screen while the tones end
        bell_();
      }
      return;
    case 9:
      do {
        PutGlyph(' ');
      } while ((column_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      LineEnd();
      return;
    case 11:
      row_ = 1;
      column_ = 1;
      return;
    case 12:
      FillRows(0, kViewBottom, 0);
      row_ = 1;
      column_ = 1;
      return;
    case 28:
      if (column_ < kColumns) {
        ++column_;
      } else if (row_ <= kViewRows - 1) {
        ++row_;
        column_ = 1;
      }
      return;
    case 29:
      if (column_ > 1) {
        column_ = std::min(column_ - 1, kColumns);
      } else if (row_ >= 2 && row_ <= kViewRows) {
        --row_;
        column_ = kColumns;
      }
      return;
    case 30:
      if (row_ >= 2 && row_ <= kViewRows) --row_;
      return;
    case 31:
      if (row_ <= kViewRows - 1) ++row_;
      return;
    default:
      PutGlyph(byte);
      return;
  }
}

void Screen::PutGlyph(std::uint8_t byte) {
  if (column_ >= kPendingWrap) LineEnd();
  PaintCell(row_, column_, byte);
  ++column_;
  if (printer_copy_) printer_copy_->Character(byte);
}

// Paints one cell opaquely: glyph pixels in the current colour, the others in colour 0. A row of
// eight pixels is compared and written as one 64-bit word.
void Screen::PaintCell(int row, int column, std::uint8_t byte) {
  const std::uint8_t* glyph = kFont[byte];
  std::uint8_t* p = &pixels_[(row - 1) * kCellHeight * kScreenWidth + (column - 1) * kCellWidth];
  const auto colour = static_cast<std::uint64_t>(colour_);
  for (int r = 0; r < kCellHeight; ++r, p += kScreenWidth) {
    const std::uint64_t painted = kGlyphRows.bits[glyph[r]] * colour;
    std::uint64_t old;
    std::memcpy(&old, p, 8);
    if (old != painted) {
      std::memcpy(p, &painted, 8);
      changed_ = true;
    }
  }
  // The cell is opaque: no mark or line survives in it.
  Cell& cell = cells_[CellIndex(row, column)];
  Cell written;
  written.byte = byte;
  written.colour = static_cast<std::uint8_t>(colour_);
  if (!SameLook(cell, written)) changed_ = true;
  cell = written;
}

void Screen::LineEnd() {
  if (row_ >= kViewRows) {
    ScrollView();
    row_ = kViewRows;
  } else {
    ++row_;
  }
  column_ = 1;
  if (printer_copy_) printer_copy_->LineEnd();
}

// Moves y = 16..463 up by 16 pixels and blanks y = 448..463; row 30 stays.
void Screen::ScrollView() {
  std::uint8_t* view = pixels_.data();
  const std::size_t moved = static_cast<std::size_t>(kViewBottom + 1 - kCellHeight) * kScreenWidth;
  const std::size_t row_bytes = static_cast<std::size_t>(kCellHeight) * kScreenWidth;
  // Comparing first usually stops at the first pixel row that differs, so it is cheap; it keeps
  // the scroll of an unchanged (blank) view from counting as a change.
  if (std::memcmp(view, view + row_bytes, moved) != 0) {
    // Row by row: a row and the one below it never overlap, so each is a plain copy. (One
    // overlapping move of the whole view is copied byte by byte in a sanitizer build.)
    for (std::size_t at = 0; at < moved; at += row_bytes) {
      std::memcpy(view + at, view + at + row_bytes, row_bytes);
    }
    changed_ = true;
  }
  const auto row_two = cells_.begin() + kColumns;
  const auto view_end = cells_.begin() + static_cast<std::ptrdiff_t>(CellIndex(kViewRows + 1, 1));
  if (!std::equal(row_two, view_end, cells_.begin(), SameLook)) changed_ = true;
  std::copy(row_two, view_end, cells_.begin());
  FillRows(kViewBottom + 1 - kCellHeight, kViewBottom, 0);
}

// Sets every pixel of the lines first_y..last_y to the colour. Lines already right are skipped
// (compared a whole pixel line at a time); only a line that differs counts as a change. Callers
// fill whole rows of cells in colour 0, so the cells of those rows are cleared with them.
void Screen::FillRows(int first_y, int last_y, std::uint8_t colour) {
  ClearCells(first_y / kCellHeight + 1, (last_y + 1) / kCellHeight);
  std::uint8_t filled[kScreenWidth];
  std::memset(filled, colour, sizeof filled);
  for (int y = first_y; y <= last_y; ++y) {
    std::uint8_t* line = pixels_.data() + y * kScreenWidth;
    if (std::memcmp(line, filled, sizeof filled) != 0) {
      std::memset(line, colour, static_cast<std::size_t>(last_y + 1 - y) * kScreenWidth);
      changed_ = true;
      return;
    }
  }
}

void Screen::ClearCells(int first_row, int last_row) {
  const Cell blank;
  const auto end = cells_.begin() + static_cast<std::ptrdiff_t>(CellIndex(last_row + 1, 1));
  for (auto it = cells_.begin() + static_cast<std::ptrdiff_t>(CellIndex(first_row, 1)); it != end;
       ++it) {
    if (!SameLook(*it, blank)) changed_ = true;
    *it = blank;
  }
}

void Screen::SetPixel(int x, int y, std::uint8_t colour) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  std::uint8_t& p = pixels_[y * kScreenWidth + x];
  if (p != colour) {
    p = colour;
    changed_ = true;
  }
}

// A straight line, both ends included, cut at the screen's edges. Slanted lines take one pixel
// for each step along the longer axis, the other coordinate rounded to the nearest pixel. The
// cells it crosses get its arms.
void Screen::DrawSegment(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  ArmTracer arms(cells_, colour, dx >= dy);
  const auto plot = [&](long x, long y) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    SetPixel(static_cast<int>(x), static_cast<int>(y), colour);
    arms.Visit(static_cast<int>(x), static_cast<int>(y));
  };
  if (y1 == y2) {
    const int from = std::max(std::min(x1, x2), 0);
    const int to = std::min(std::max(x1, x2), kScreenWidth - 1);
    if (y1 >= 0 && y1 < kScreenHeight) {
      for (int x = from; x <= to; ++x) plot(x, y1);
    }
  } else if (x1 == x2) {
    const int from = std::max(std::min(y1, y2), 0);
    const int to = std::min(std::max(y1, y2), kScreenHeight - 1);
    if (x1 >= 0 && x1 < kScreenWidth) {
      for (int y = from; y <= to; ++y) plot(x1, y);
    }
  } else {
    TraceSlanted(x1, y1, x2, y2, plot);
  }
  if (arms.Finish()) changed_ = true;
}

// "1" and seven blanks, "2" and seven blanks ... "10" and six blanks across row 30, in the
// current colour; the cursor does not move.
void Screen::DrawKeyLine() {
  std::string line;
  for (int key = 1; key <= 10; ++key) {
    std::string label = std::to_string(key);
    label.resize(8, ' ');
    line += label;
  }
  for (int c = 0; c < kColumns; ++c) {
    PaintCell(kRows, c + 1, static_cast<std::uint8_t>(line[c]));
  }
}

}  // namespace console
