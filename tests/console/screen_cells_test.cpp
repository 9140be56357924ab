// What the screen model keeps for each cell beside its pixels: the text, the cursor mark and the
// arms of lines, in step with the pixels through text, scrolling, clearing, the key line, marks,
// lines and boxes; and the change signal for a change only the cells show.
#include <gtest/gtest.h>

#include <string>

#include "console/cp866.h"
#include "console/font.h"
#include "console/screen.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_dump.h"

namespace {

using console::Cell;
using console::CursorMark;
using console::kArmDown;
using console::kArmLeft;
using console::kArmRight;
using console::kArmUp;
using console::kNoArm;

class ScreenCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetScreenMode(); }

  const Cell& At(int row, int column) const { return screen.CellAt(row, column); }

  // The arms of a cell as "UDLR" letters, each followed by its colour in hex.
  std::string Arms(int row, int column) const {
    static constexpr char kNames[] = "UDLR";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int arm = 0; arm < 4; ++arm) {
      const std::uint8_t colour = At(row, column).arms[static_cast<std::size_t>(arm)];
      if (colour == kNoArm) continue;
      out += kNames[arm];
      out += kHex[colour & 15];
    }
    return out;
  }

  // Every cell without lines has exactly the pixels its record says: the glyph of its byte in
  // its colour on colour 0, inverted by its mark.
  std::string PixelsDisagreeWithCells() const {
    for (int row = 1; row <= console::kRows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        const Cell& cell = At(row, column);
        if (cell.HasLines()) continue;
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 8; ++x) {
            int expected = (console::kFont[cell.byte][y] >> (7 - x)) & 1 ? cell.colour : 0;
            const bool marked = cell.mark == CursorMark::kWholeCell ||
                                (cell.mark == CursorMark::kLowerHalf && y >= 8);
            if (marked) expected ^= cell.mark_colour;
            if (screen.Pixel((column - 1) * 8 + x, (row - 1) * 16 + y) != expected) {
              return "row " + std::to_string(row) + ", column " + std::to_string(column);
            }
          }
        }
      }
    }
    return "";
  }

  testing_support::FakeHost host;
  console::Screen screen{host};
};

TEST_F(ScreenCellsTest, CellsStayInStepWithThePixels) {
  screen.SetColor(11);
  screen.PrintText(console::FromUtf8("просто ENTER"), true);
  EXPECT_EQ(At(1, 1).byte, 0xAF);
  EXPECT_EQ(At(1, 1).colour, 11);
  EXPECT_EQ(At(1, 8).byte, 'E');
  EXPECT_EQ(PixelsDisagreeWithCells(), "");

  // The key line on row 30, lines of text scrolling the view over it, a mark, a form feed.
  screen.ShowKeyLine(true);
  EXPECT_EQ(At(30, 1).byte, '1');
  EXPECT_EQ(At(30, 9).byte, '2');
  EXPECT_EQ(At(30, 73).byte, '1');
  EXPECT_EQ(At(30, 74).byte, '0');
  for (int i = 0; i < 40; ++i) {
    screen.SetColor(8 + i % 8);
    screen.PrintText("line " + std::to_string(i), true);
  }
  EXPECT_EQ(At(28, 1).byte, 'l');
  EXPECT_EQ(At(28, 6).byte, '3');
  EXPECT_EQ(At(28, 7).byte, '9');
  EXPECT_EQ(At(29, 1), Cell{});
  EXPECT_EQ(At(30, 1).byte, '1');
  screen.SetColor(15);
  screen.InvertCell(5, 3, false);
  screen.InvertCell(6, 3, true);
  EXPECT_EQ(PixelsDisagreeWithCells(), "");

  screen.WriteBytes("\x0c");  // clears the view, not row 30
  EXPECT_EQ(At(5, 3), Cell{});
  EXPECT_EQ(At(30, 9).byte, '2');
  screen.ShowKeyLine(false);
  EXPECT_EQ(At(30, 9), Cell{});
  EXPECT_EQ(PixelsDisagreeWithCells(), "");
}

TEST_F(ScreenCellsTest, LinesLeaveTheirArmsInTheCellsTheyCross) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2, colour;
    struct Expect {
      int row, column;
      const char* arms;
    };
    std::vector<Expect> cells;
  };
  const std::vector<Case> cases = {
      {"horizontal, from the first pixel of one cell to the last of another",
       0,
       20,
       31,
       20,
       13,
       {{2, 1, "Rd"}, {2, 2, "LdRd"}, {2, 4, "Ld"}, {2, 5, ""}, {1, 1, ""}}},
      {"vertical across three rows",
       630,
       0,
       630,
       40,
       14,
       {{1, 79, "De"}, {2, 79, "UeDe"}, {3, 79, "Ue"}, {1, 80, ""}}},
      {"either end first", 31, 20, 0, 20, 13, {{2, 1, "Rd"}, {2, 4, "Ld"}}},
      {"within one cell, across it", 2, 5, 5, 5, 10, {{1, 1, "LaRa"}}},
      {"within one cell, upright", 3, 2, 3, 9, 10, {{1, 1, "UaDa"}}},
      {"cut at the screen's edge", -10, 8, 12, 8, 12, {{1, 1, "Rc"}, {1, 2, "Lc"}}},
      {"colour numbers above 15 draw in 15", 0, 8, 8, 8, 200, {{1, 1, "Rf"}, {1, 2, "Lf"}}},
      {"slanted at 45 degrees: a staircase, going by the cell beside a corner",
       0,
       0,
       47,
       47,
       14,
       {{1, 1, "Re"},
        {1, 2, "LeRe"},
        {1, 3, "DeLe"},
        {2, 3, "UeRe"},
        {2, 4, "LeRe"},
        {2, 5, "DeLe"},
        {3, 5, "UeRe"},
        {3, 6, "Le"},
        {2, 1, ""},
        {2, 2, ""}}},
      {"slanted but within one row",
       0,
       0,
       31,
       10,
       14,
       {{1, 1, "Re"}, {1, 2, "LeRe"}, {1, 4, "Le"}}},
      {"slanted steeply upwards",
       4,
       40,
       12,
       0,
       14,
       {{3, 1, "Ue"}, {2, 1, "DeRe"}, {2, 2, "UeLe"}, {1, 2, "De"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.ClearScreen();
    screen.DrawLine(c.x1, c.y1, c.x2, c.y2, c.colour);
    for (const auto& e : c.cells) {
      EXPECT_EQ(Arms(e.row, e.column), e.arms) << "row " << e.row << ", column " << e.column;
    }
  }

  screen.ClearScreen();
  screen.DrawBox(120, 130, 490, 200, 14);
  EXPECT_EQ(Arms(9, 16), "DeRe");
  EXPECT_EQ(Arms(9, 62), "DeLe");
  EXPECT_EQ(Arms(13, 16), "UeRe");
  EXPECT_EQ(Arms(13, 62), "UeLe");
  EXPECT_EQ(Arms(11, 16), "UeDe");
  EXPECT_EQ(Arms(9, 40), "LeRe");
  EXPECT_EQ(Arms(11, 40), "");

  // A line in colour 0 erases the arms it covers, as it erases their pixels.
  screen.DrawLine(120, 130, 490, 130, 0);
  EXPECT_EQ(Arms(9, 16), "De");
  EXPECT_EQ(Arms(9, 40), "");
}

TEST_F(ScreenCellsTest, TextKeepsItsBytesUnderALineAndCoversALineWrittenBefore) {
  screen.SetCursor(1, 2);
  screen.SetColor(14);
  screen.PrintText("ab c", false);
  screen.DrawLine(0, 0, 630, 0, 13);
  EXPECT_EQ(At(1, 2).byte, 'a');
  EXPECT_EQ(At(1, 2).colour, 14);
  EXPECT_EQ(Arms(1, 2), "LdRd");
  EXPECT_EQ(Arms(1, 4), "LdRd");
  screen.SetCursor(1, 3);
  screen.PrintText(" ", false);  // opaque: the line is gone from this cell
  EXPECT_EQ(Arms(1, 3), "");
  EXPECT_EQ(At(1, 3).byte, ' ');
  EXPECT_EQ(Arms(1, 4), "LdRd");

  // Scrolling carries lines up with the text; row 30 keeps its own.
  screen.DrawLine(0, 5 * 16 + 4, 100, 5 * 16 + 4, 13);    // row 6
  screen.DrawLine(0, 29 * 16 + 3, 100, 29 * 16 + 3, 12);  // row 30
  screen.SetCursor(29, 1);
  screen.NewLine();
  EXPECT_EQ(Arms(5, 1), "Rd");
  EXPECT_EQ(Arms(6, 1), "");
  EXPECT_EQ(Arms(30, 1), "Rc");
}

TEST_F(ScreenCellsTest, TheCursorMarkIsKeptWithItsShapeAndColour) {
  screen.PrintText("abc", false);
  screen.InvertCell(1, 2, false);
  EXPECT_EQ(At(1, 2).mark, CursorMark::kWholeCell);
  EXPECT_EQ(At(1, 2).mark_colour, 15);
  screen.InvertCell(1, 2, false);
  EXPECT_EQ(At(1, 2).mark, CursorMark::kNone);
  screen.InvertCell(1, 3, true);
  EXPECT_EQ(At(1, 3).mark, CursorMark::kLowerHalf);
  // Inverting again in another colour leaves what both colours make together.
  screen.SetColor(7);
  screen.InvertCell(1, 3, true);
  EXPECT_EQ(At(1, 3).mark_colour, 8);
  screen.SetColor(8);
  screen.InvertCell(1, 3, true);
  EXPECT_EQ(At(1, 3).mark, CursorMark::kNone);
  // Colour 0 inverts nothing; text written over a mark removes it.
  screen.SetColor(0);
  screen.InvertCell(1, 1, false);
  EXPECT_EQ(At(1, 1).mark, CursorMark::kNone);
  screen.SetColor(15);
  screen.InvertCell(1, 1, false);
  screen.SetCursor(1, 1);
  screen.PrintText("x", false);
  EXPECT_EQ(At(1, 1).mark, CursorMark::kNone);
  EXPECT_EQ(PixelsDisagreeWithCells(), "");
}

TEST_F(ScreenCellsTest, AChangeOnlyTheCellsShowIsSignalled) {
  screen.PrintText("A", false);
  const console::Pixels latin = screen.pixels();
  int frames = host.FrameChanges();
  screen.SetCursor(1, 1);
  screen.PrintText("\x80", false);  // Cyrillic А: the same picture as Latin A
  ASSERT_EQ(screen.pixels(), latin);
  EXPECT_EQ(At(1, 1).byte, 0x80);
  EXPECT_EQ(host.FrameChanges(), frames + 1);
  // A blank looks the same in every colour: no change to show.
  screen.SetCursor(1, 5);
  screen.SetColor(12);
  frames = host.FrameChanges();
  screen.PrintText(" ", false);
  EXPECT_EQ(host.FrameChanges(), frames);
  EXPECT_EQ(At(1, 5).colour, 12);
  // The cells reach the back end with the pixels.
  ASSERT_NE(host.Cells(), nullptr);
  EXPECT_EQ(host.Cells(), &screen.cells());
}

}  // namespace
