// Cells to terminal bytes: the look of each cell, and frames diffed against what the terminal
// shows, positioned, coloured and wrapped in synchronized output (mode 2026).
#include "host/terminal/terminal_render.h"

#include <array>

#include "console/cp866.h"
#include "console/screen.h"

namespace host {

namespace {

using console::AppendUtf8;
using console::Cell;
using console::CursorMark;

// Bytes whose glyph sets no pixel: a cell holding one shows its lines.
bool IsBlank(std::uint8_t byte) {
  return byte == 0x00 || byte == 0x20 || byte == 0xFF;
}

std::uint8_t ArmColour(const Cell& cell) {
  for (console::Arm arm :
       {console::kArmLeft, console::kArmRight, console::kArmUp, console::kArmDown}) {
    if (cell.HasArm(arm)) return cell.arms[arm];
  }
  return 0;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// Writes the picture's cells into a frame, keeping track of the terminal's cursor and attributes
// so that only what differs is sent.
class FrameWriter {
 public:
  FrameWriter(std::string& out, ColourMode mode) : out_(out), mode_(mode) {}

  // Puts the look at the terminal position (1-based).
  void Put(int row, int column, const CellLook& look) {
    if (row != row_ || column != column_) {
      out_ += "\x1b[";
      AppendNumber(out_, row);
      out_ += ';';
      AppendNumber(out_, column);
      out_ += 'H';
    }
    SetAttributes(look);
    AppendUtf8(out_, look.character);
    row_ = row;
    column_ = column + 1;
  }

 private:
  void SetAttributes(const CellLook& look) {
    std::string params;
    const auto add = [&params](const std::string& p) {
      if (!params.empty()) params += ';';
      params += p;
    };
    if (!known_) add("0");
    // A plain blank shows no foreground: the one set stays for the text that follows.
    const bool plain_blank = look.character == U' ' && !look.underline;
    std::uint8_t foreground = look.foreground;
    if (plain_blank && known_) foreground = state_.foreground;
    if (!known_ || foreground != state_.foreground) {
      add(ColourParameters(foreground, false, mode_));
    }
    if (!known_ || look.background != state_.background) {
      add(ColourParameters(look.background, true, mode_));
    }
    if (look.underline && (!known_ || !state_.underline)) add("4");
    if (!look.underline && known_ && state_.underline) add("24");
    if (!params.empty()) out_ += "\x1b[" + params + "m";
    state_ = look;
    state_.foreground = foreground;
    known_ = true;
  }

  std::string& out_;
  const ColourMode mode_;
  int row_ = 0;  // where the next character lands; 0: not known
  int column_ = 0;
  bool known_ = false;
  CellLook state_;
};

constexpr std::size_t kScreenWidth = console::kScreenWidth;
constexpr int kCellWidth = console::kScreenWidth / console::kColumns;
constexpr int kCellHeight = console::kScreenHeight / console::kRows;

// The pixel row of a cell (0 to 15) that holds most pixels of its line's colour; -1 for none. The
// cursor mark is taken back out of each pixel row it inverts, so a line shows where it runs under
// the cursor too.
int LineRow(const console::Pixels& pixels, std::size_t i, const Cell& cell) {
  constexpr auto kColumns = static_cast<std::size_t>(console::kColumns);
  const std::size_t x0 = i % kColumns * static_cast<std::size_t>(kCellWidth);
  const std::size_t y0 = i / kColumns * static_cast<std::size_t>(kCellHeight);
  const std::uint8_t colour = ArmColour(cell);
  int best = -1, best_count = 0;
  for (int y = 0; y < kCellHeight; ++y) {
    const bool marked = cell.mark == CursorMark::kWholeCell ||
                        (cell.mark == CursorMark::kLowerHalf && y >= kCellHeight / 2);
    const std::uint8_t undo = marked ? cell.mark_colour : 0;
    int count = 0;
    for (int x = 0; x < kCellWidth; ++x) {
      const std::size_t at =
          (y0 + static_cast<std::size_t>(y)) * kScreenWidth + x0 + static_cast<std::size_t>(x);
      if ((pixels[at] ^ undo) == colour) ++count;
    }
    if (count > best_count) {
      best = y;
      best_count = count;
    }
  }
  return best;
}

constexpr char kBeginUpdate[] = "\x1b[?2026h";
constexpr char kEndUpdate[] = "\x1b[?2026l";

}  // namespace

char32_t BoxCharacter(bool up, bool down, bool left, bool right) {
  const bool across = left || right, upright = up || down;
  if (!across && !upright) return U' ';
  if (!upright) return U'─';
  if (!across) return U'│';
  if (up && down) return left && right ? U'┼' : left ? U'┤' : U'├';
  if (left && right) return up ? U'┴' : U'┬';
  if (down) return left ? U'┐' : U'┌';
  return left ? U'┘' : U'└';
}

CellLook LookOf(const Cell& cell) {
  CellLook look;
  const bool blank = IsBlank(cell.byte);
  if (!blank) {
    look.character = console::GlyphCodePoint(cell.byte);
    look.foreground = cell.colour;
  } else if (cell.HasLines()) {
    look.character = BoxCharacter(cell.HasArm(console::kArmUp), cell.HasArm(console::kArmDown),
                                  cell.HasArm(console::kArmLeft), cell.HasArm(console::kArmRight));
    look.foreground = ArmColour(cell);
  }
  switch (cell.mark) {
    case CursorMark::kNone:
      break;
    case CursorMark::kWholeCell:
      // The cell's pixels exclusive-or the mark's colour: black turns into it, and a glyph in
      // the same colour turns black.
      look.foreground = static_cast<std::uint8_t>(look.foreground ^ cell.mark_colour);
      look.background = cell.mark_colour;
      break;
    case CursorMark::kLowerHalf:
      look.underline = true;
      if (look.character == U' ') look.foreground = cell.mark_colour;
      break;
  }
  return look;
}

// Whether a row of the picture holds a character that sets pixels.
bool RowHasText(const console::Cells& cells, int row) {
  for (int column = 1; column <= console::kColumns; ++column) {
    if (!IsBlank(cells[console::CellIndex(row, column)].byte)) return true;
  }
  return false;
}

// Whether a row of the picture holds a joint of lines, drawn as a box-drawing character at the
// cell's middle height: a corner, a tee or a crossing.
bool RowHasJoint(const console::Cells& cells, int row) {
  for (int column = 1; column <= console::kColumns; ++column) {
    const Cell& cell = cells[console::CellIndex(row, column)];
    const bool across = cell.HasArm(console::kArmLeft) || cell.HasArm(console::kArmRight);
    const bool upright = cell.HasArm(console::kArmUp) || cell.HasArm(console::kArmDown);
    if (IsBlank(cell.byte) && across && upright) return true;
  }
  return false;
}

Looks LooksOf(const console::Cells& cells, const console::Pixels& pixels) {
  // The top and bottom quarter of a cell: a line there reads as the edge of the cell's row.
  constexpr int kTopRows = kCellHeight / 4;
  constexpr int kBottomRow = kCellHeight - kTopRows;
  Looks looks;
  for (std::size_t i = 0; i < cells.size(); ++i) looks[i] = LookOf(cells[i]);
  for (int row = 1; row <= console::kRows; ++row) {
    // A line that meets a joint keeps the joint's height, so that the two meet: no corner or tee
    // has its arm at a cell's edge.
    if (!RowHasText(cells, row) || RowHasJoint(cells, row)) continue;
    for (int column = 1; column <= console::kColumns; ++column) {
      const std::size_t i = console::CellIndex(row, column);
      if (looks[i].character != U'─' || !IsBlank(cells[i].byte)) continue;
      const int line = LineRow(pixels, i, cells[i]);
      if (line < 0) continue;
      if (line < kTopRows) looks[i].character = U'▔';
      if (line >= kBottomRow) looks[i].character = U'▁';
    }
  }
  return looks;
}

std::string ColourParameters(int colour, bool background, ColourMode mode) {
  colour &= 15;
  switch (mode) {
    case ColourMode::kTrueColour: {
      const console::Rgb& rgb = console::kPalette[static_cast<std::size_t>(colour)];
      return std::string(background ? "48" : "38") + ";2;" + std::to_string(rgb.r) + ";" +
             std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
    }
    case ColourMode::k256:
      return std::string(background ? "48" : "38") + ";5;" + std::to_string(Nearest256(colour));
    case ColourMode::k16:
      return std::to_string(Ansi16(colour) + (background ? 10 : 0));
  }
  return {};
}

int Nearest256(int colour) {
  // Entries 0-15 are left out: terminals let users change them.
  static const std::array<int, 16> table = [] {
    std::array<int, 16> t{};
    const auto component = [](int index, int entry) {
      if (entry >= 232) return 8 + 10 * (entry - 232);
      static constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
      const int cube = entry - 16;
      const int digit = index == 0 ? cube / 36 : index == 1 ? cube / 6 % 6 : cube % 6;
      return kLevels[digit];
    };
    for (int c = 0; c < 16; ++c) {
      const console::Rgb& rgb = console::kPalette[static_cast<std::size_t>(c)];
      long best = -1;
      for (int entry = 16; entry < 256; ++entry) {
        const long dr = component(0, entry) - rgb.r;
        const long dg = component(1, entry) - rgb.g;
        const long db = component(2, entry) - rgb.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) {
          best = distance;
          t[static_cast<std::size_t>(c)] = entry;
        }
      }
    }
    return t;
  }();
  return table[static_cast<std::size_t>(colour & 15)];
}

int Ansi16(int colour) {
  // The console numbers blue 1 and red 4; the ANSI colours number red 1 and blue 4.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  colour &= 15;
  return (colour < 8 ? 30 : 90) + kAnsi[colour & 7];
}

std::string RenderFrame(const Looks& looks, const Looks* shown, TerminalSize size,
                        ColourMode mode) {
  const int top = (size.rows - console::kRows) / 2;
  const int left = (size.columns - console::kColumns) / 2;
  std::string body;
  if (shown == nullptr) body = "\x1b[0m\x1b[2J";  // the margins in the terminal's own colours
  FrameWriter writer(body, mode);
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const std::size_t i = console::CellIndex(row, column);
      if (shown != nullptr && looks[i] == (*shown)[i]) continue;
      writer.Put(top + row, left + column, looks[i]);
    }
  }
  if (body.empty()) return body;
  return kBeginUpdate + body + kEndUpdate;
}

std::string RenderTooSmall(TerminalSize size) {
  std::string notice = "quiz: enlarge the terminal to 80 x 30 (now " +
                       std::to_string(size.columns) + " x " + std::to_string(size.rows) + ")";
  if (size.columns > 0 && notice.size() > static_cast<std::size_t>(size.columns)) {
    notice.resize(static_cast<std::size_t>(size.columns));
  }
  const int row = size.rows > 0 ? (size.rows + 1) / 2 : 1;
  return std::string(kBeginUpdate) + "\x1b[0m\x1b[2J\x1b[" + std::to_string(row) + ";1H" + notice +
         kEndUpdate;
}

}  // namespace host
