// The screen as the user sees it: number forms, the fit rule, wrapping and scrolling, tabs,
// control codes, opaque cells against lines, boxes, failing calls, the key line, the cursor mark,
// the change signal and the box-drawing glyphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/font.h"
#include "console/screen.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_dump.h"

namespace {

using console::ProgramEnd;
using console::Screen;
using testing_support::CellColour;
using testing_support::CellsShow;
using testing_support::DumpText;
using testing_support::RowText;
using testing_support::ShownText;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetScreenMode(); }
  // A failing test leaves a picture of the screen in QUIZ_TEST_PNG_DIR (or the working folder).
  void TearDown() override {
    if (!HasFailure()) return;
    const char* dir = std::getenv("QUIZ_TEST_PNG_DIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    testing_support::WritePng(screen, (dir ? std::string(dir) + "/" : std::string()) + name);
  }

  std::string Dump() const { return DumpText(screen).ToString(); }
  static std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
  // A text of n bytes "abcd..." so that wrapped parts can be told apart.
  static std::string Letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }
  int Count(int colour, int x1 = 0, int y1 = 0, int x2 = 639, int y2 = 479) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += screen.Pixel(x, y) == colour;
    return n;
  }
  void ExpectCursor(int row, int column) const {
    EXPECT_EQ(screen.Row(), row) << Dump();
    EXPECT_EQ(screen.Column(), column) << Dump();
  }

  testing_support::FakeHost host;
  Screen screen{host};
};

// Runs a call that must fail with "Illegal function call".
template <typename F>
void ExpectIllegalFunctionCall(F call) {
  try {
    call();
    ADD_FAILURE() << "the call did not fail";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::kFailure);
    EXPECT_EQ(end.number, 5);
  }
}

// --- Screen mode ---------------------------------------------------------------------------------

TEST_F(ScreenTest, ScreenModeStartsBlankWhiteAtHome) {
  EXPECT_TRUE(host.ScreenOpen());
  EXPECT_TRUE(screen.Shown());
  EXPECT_EQ(Count(0), 640 * 480);
  ExpectCursor(1, 1);
  screen.PrintText("Hi", false);
  EXPECT_TRUE(CellsShow(screen, 1, 1, "Hi", 15)) << Dump();
}

TEST_F(ScreenTest, ScreenModeAgainChangesNothing) {
  screen.SetColor(12);
  screen.SetCursor(5, 5);
  screen.PrintText("kept", false);
  const console::Pixels before = screen.pixels();
  const int frames = host.FrameChanges();
  screen.SetScreenMode();
  EXPECT_EQ(screen.pixels(), before);
  ExpectCursor(5, 9);
  EXPECT_EQ(screen.Colour(), 12);
  EXPECT_EQ(host.ScreenOpens(), 1);
  EXPECT_EQ(host.FrameChanges(), frames);
}

TEST(ScreenModeTest, FailsWhenTheHostCannotShowTheScreen) {
  testing_support::FakeHost host;
  host.SetCanOpenScreen(false);
  Screen screen(host);
  screen.SetColor(4);
  ExpectIllegalFunctionCall([&] { screen.SetScreenMode(); });
  EXPECT_FALSE(screen.Shown());
  EXPECT_EQ(screen.Colour(), 4);
  EXPECT_FALSE(host.ScreenOpen());
}

TEST_F(ScreenTest, CloseGivesTheDisplayBack) {
  screen.Close();
  EXPECT_FALSE(host.ScreenOpen());
  EXPECT_FALSE(screen.Shown());
}

// --- Number form ---------------------------------------------------------------------------------

struct NumberCase {
  float value;
  const char* written;  // FormatNumber and the blank behind it
};

TEST_F(ScreenTest, PrintNumberWritesTheNumberForm) {
  const NumberCase cases[] = {
      // The documented forms.
      {0.0f, " 0 "},
      {12.0f, " 12 "},
      {1234567.0f, " 1234567 "},
      {12345678.0f, " 1.234568E+07 "},
      {10000000.0f, " 1E+07 "},
      {2.5f, " 2.5 "},
      {0.5f, " .5 "},
      {-3.0f, "-3 "},
      {0.0000001f, " .0000001 "},
      {0.00000015f, " 1.5E-07 "},
      // Whole numbers at the edge of seven digits and of the float's precision.
      {9999999.0f, " 9999999 "},
      {16777215.0f, " 1.677722E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {99999999.0f, " 1E+08 "},
      {1e20f, " 1E+20 "},
      // Halves round up, even where the seventh digit is even.
      {8388606.5f, " 8388607 "},
      {8388607.5f, " 8388608 "},
      {1234566.5f, " 1234567 "},
      // The float's exact value decides, not its shortest decimal: 1.0000005f is
      // 1.000000476..., 0.12345675f is 0.123456746..., 1.2345675f is 1.234567523...
      {1.0000005f, " 1 "},
      {0.12345675f, " .1234567 "},
      {123.45675f, " 123.4567 "},
      {1.2345675f, " 1.234568 "},
      {999999.95f, " 999999.9 "},
      {0.99999995f, " .9999999 "},
      // Rounding that carries through every digit: 1.99999988f, 1e-6f (0.000000999999997...)
      // and 1e12f (999999995904).
      {1.99999988f, " 2 "},
      {1e-6f, " .000001 "},
      {1e12f, " 1E+12 "},
      // Small, large and negative values.
      {0.001f, " .001 "},
      {0.1f, " .1 "},
      {-0.5f, "-.5 "},
      {-0.0000001f, "-.0000001 "},
      {-12345678.0f, "-1.234568E+07 "},
      {-0.0f, " 0 "},
      {3.4028235e38f, " 3.402823E+38 "},
      {1e-38f, " 9.999999E-39 "},  // a subnormal float: 9.99999935...E-39
      {1.4e-45f, " 1.401298E-45 "},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.written);
    screen.ClearScreen();
    screen.SetCursor(3, 1);
    screen.PrintNumber(c.value, false);
    const std::string written = c.written;
    EXPECT_EQ(console::FormatNumber(c.value) + " ", written);
    EXPECT_TRUE(CellsShow(screen, 3, 1, written, 15)) << Dump();
    ExpectCursor(3, 1 + static_cast<int>(written.size()));
  }
}

TEST_F(ScreenTest, PrintNumberKeepsTheNumberAndItsBlankTogether) {
  screen.SetCursor(1, 17);
  screen.PrintNumber(12, false);
  EXPECT_TRUE(CellsShow(screen, 1, 17, " 12 ", 15));
  ExpectCursor(1, 21);

  screen.SetCursor(4, 79);  // " 5 " needs 3 columns, 2 are left
  screen.PrintNumber(5, true);
  EXPECT_EQ(RowText(screen, 4), "");
  EXPECT_EQ(RowText(screen, 5), " 5");
  ExpectCursor(6, 1);
}

// --- Fit rule, wrapping, line ends ---------------------------------------------------------------

struct FitCase {
  const char* name;
  int row, column;    // cursor before
  int prefill;        // bytes written first from there (80: to the pending wrap)
  const char* label;  // written first, without line end
  int length;         // bytes of the text then written
  bool end_line;
  int first_row, first_column;  // where the text's first byte lands
  int end_row, end_column;      // cursor after
};

TEST_F(ScreenTest, PrintTextFitsWrapsAndEndsLines) {
  const FitCase cases[] = {
      {"does not fit behind column 70", 5, 70, 0, "", 20, false, 6, 1, 6, 21},
      {"fills a row, one line end", 3, 1, 0, "", 80, true, 3, 1, 4, 1},
      {"fills a row, pending wrap", 3, 1, 0, "", 80, false, 3, 1, 3, 81},
      {"longer than a row after a label", 3, 2, 0, "x", 100, true, 4, 1, 6, 1},
      {"77 bytes fit behind a label", 8, 2, 0, "1>", 77, false, 8, 4, 8, 81},
      {"78 bytes do not", 8, 2, 0, "1>", 78, false, 9, 1, 9, 79},
      {"at column 1 a long text is never moved", 2, 1, 0, "", 81, false, 2, 1, 3, 2},
      {"the empty text with a line end", 7, 10, 0, "", 0, true, 8, 1, 8, 1},
      {"the empty text at the pending wrap", 3, 1, 80, "", 0, false, 0, 0, 3, 81},
      {"one byte at the pending wrap", 3, 1, 80, "", 1, false, 4, 1, 4, 2},
      {"a line end at the pending wrap", 3, 1, 80, "", 0, true, 0, 0, 4, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen.ClearScreen();
    screen.SetCursor(c.row, c.column);
    screen.PrintText(Repeat('-', c.prefill), false);
    screen.PrintText(c.label, false);
    const std::string text = Letters(c.length);
    screen.PrintText(text, c.end_line);
    ExpectCursor(c.end_row, c.end_column);
    if (c.length > 0) {
      const int first = std::min(c.length, 81 - c.first_column);
      EXPECT_TRUE(CellsShow(screen, c.first_row, c.first_column, text.substr(0, first), 15))
          << Dump();
      if (c.first_row != c.row && *c.label) {
        // The label stays alone on its row, the rest of which stays blank.
        EXPECT_EQ(RowText(screen, c.row).size(),
                  static_cast<std::size_t>(c.column - 1 + std::string(c.label).size()))
            << Dump();
      }
    }
  }
  // The empty text draws nothing.
  screen.ClearScreen();
  const int frames = host.FrameChanges();
  screen.PrintText("", true);
  EXPECT_EQ(Count(0), 640 * 480);
  EXPECT_EQ(host.FrameChanges(), frames);
}

TEST_F(ScreenTest, LongTextContinuesOnTheNextRows) {
  screen.SetCursor(3, 2);
  screen.PrintText("x", false);
  screen.PrintText(Letters(100), true);
  EXPECT_EQ(RowText(screen, 3), " x");
  EXPECT_EQ(RowText(screen, 4), Letters(80));
  EXPECT_EQ(RowText(screen, 5), Letters(100).substr(80));
  ExpectCursor(6, 1);
}

TEST_F(ScreenTest, PendingWrapPutsTheNextCharacterOnTheNextRow) {
  screen.SetCursor(3, 1);
  screen.WriteBytes(Repeat('a', 80));
  ExpectCursor(3, 81);
  EXPECT_EQ(RowText(screen, 4), "");  // nothing moved yet
  screen.WriteBytes("b");
  EXPECT_EQ(RowText(screen, 4), "b");
  ExpectCursor(4, 2);
  // SetCursor ends the pending wrap.
  screen.SetCursor(6, 1);
  screen.WriteBytes(Repeat('c', 80));
  screen.SetCursor(6, 80);
  screen.WriteBytes("d");
  EXPECT_EQ(RowText(screen, 6), Repeat('c', 79) + "d");
}

// --- Scrolling -----------------------------------------------------------------------------------

TEST_F(ScreenTest, LineEndOnTheLastRowsScrollsTheViewAndKeepsRow30) {
  for (int start_row : {29, 30}) {
    SCOPED_TRACE(start_row);
    screen.ClearScreen();
    screen.SetCursor(1, 1);
    screen.PrintText("first", false);
    screen.SetCursor(2, 1);
    screen.PrintText("second", false);
    screen.SetCursor(29, 3);
    screen.PrintText("last", false);
    screen.SetCursor(30, 1);
    screen.PrintText("bottom", false);
    screen.DrawLine(0, 460, 639, 460, 13);  // across row 29
    screen.DrawLine(0, 470, 639, 470, 14);  // across row 30
    screen.DrawLine(635, 0, 635, 479, 12);  // down every row
    const console::Pixels before = screen.pixels();
    screen.SetCursor(start_row, 7);
    screen.NewLine();
    ExpectCursor(29, 1);
    // y = 16..463 moved up by 16, y = 448..463 blank, row 30 as it was.
    int moved_wrong = 0, kept_wrong = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) moved_wrong += screen.Pixel(x, y) != before[(y + 16) * 640 + x];
    for (int y = 464; y < 480; ++y)
      for (int x = 0; x < 640; ++x) kept_wrong += screen.Pixel(x, y) != before[y * 640 + x];
    EXPECT_EQ(moved_wrong, 0);
    EXPECT_EQ(kept_wrong, 0);
    EXPECT_EQ(Count(0, 0, 448, 639, 463), 640 * 16);
    EXPECT_EQ(RowText(screen, 1).substr(0, 6), "second") << Dump();
    EXPECT_EQ(Count(13, 0, 444, 639, 444), 639);  // the row-29 line, 16 pixels higher, crossed
  }
}

TEST_F(ScreenTest, TextRunningPastRow29ScrollsAndRow30StaysPut) {
  screen.SetCursor(30, 1);
  screen.PrintText("F-keys", false);
  screen.SetCursor(29, 1);
  screen.PrintText(Letters(100), false);
  EXPECT_EQ(RowText(screen, 28), Letters(80));
  EXPECT_EQ(RowText(screen, 29), Letters(100).substr(80));
  EXPECT_EQ(RowText(screen, 30), "F-keys");
  ExpectCursor(29, 21);
  // Text written on row 30 wraps into a scroll too, and lands on row 29.
  screen.SetCursor(30, 75);
  screen.PrintText("abcdef", false);  // fits: columns 75-80
  screen.PrintText("g", false);
  EXPECT_EQ(RowText(screen, 29), "g");
  EXPECT_EQ(RowText(screen, 30), "F-keys" + Repeat(' ', 68) + "abcdef");
}

// --- Tabs ----------------------------------------------------------------------------------------

struct TabCase {
  int from_column;
  int tab;
  int end_row, end_column;
  int blanks_row;  // the row where blanks are painted (0: none)
};

TEST_F(ScreenTest, PrintTabMovesByWritingBlanks) {
  const TabCase cases[] = {
      {1, 2, 5, 2, 5},                       // one blank in column 1
      {2, 2, 5, 2, 0},                       // nothing at all
      {3, 2, 6, 2, 6},                       // line end, then one blank
      {1, 82, 5, 2, 5},                      // columns count modulo 80
      {1, 0, 5, 1, 0},                       // below 1 counts as 1
      {1, -7, 5, 1, 0}, {10, 20, 5, 20, 5},  // ten blanks
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.from_column << " tab " << c.tab);
    screen.ClearScreen();
    for (int y = 64; y < 112; ++y) screen.DrawLine(0, y, 639, y, 13);  // rows 5-7 filled
    screen.SetCursor(5, c.from_column);
    const int frames = host.FrameChanges();
    screen.PrintTab(c.tab);
    ExpectCursor(c.end_row, c.end_column);
    if (c.blanks_row == 0) {
      EXPECT_EQ(Count(13, 0, 64, 639, 111), 640 * 48);
      EXPECT_EQ(host.FrameChanges(), frames);
    } else {
      const int first = c.blanks_row == 5 ? c.from_column : 1;
      for (int col = first; col < c.end_column; ++col) {
        EXPECT_EQ(CellColour(screen, c.blanks_row, col), 0) << "column " << col;
      }
      EXPECT_EQ(Count(13, 0, 64, 639, 111), 640 * 48 - 128 * (c.end_column - first));
      EXPECT_EQ(host.FrameChanges(), frames + 1);
    }
  }
}

TEST_F(ScreenTest, PrintTabFromThePendingWrapEndsTheLine) {
  screen.SetCursor(4, 1);
  screen.PrintText(Repeat('a', 80), false);
  screen.PrintTab(2);
  ExpectCursor(5, 2);
}

// --- Control codes -------------------------------------------------------------------------------

struct ControlCase {
  unsigned char byte;
  int row, column;          // cursor before
  int end_row, end_column;  // cursor after
};

TEST_F(ScreenTest, ControlCodesMoveTheCursorWithoutDrawing) {
  const ControlCase cases[] = {
      {10, 5, 9, 6, 1},     {13, 5, 9, 6, 1},   {10, 30, 4, 29, 1},  {11, 17, 40, 1, 1},
      {28, 5, 9, 5, 10},    {28, 5, 80, 6, 1},  {28, 28, 80, 29, 1}, {28, 29, 80, 29, 80},
      {28, 30, 80, 30, 80}, {29, 5, 9, 5, 8},   {29, 5, 1, 4, 80},   {29, 2, 1, 1, 80},
      {29, 1, 1, 1, 1},     {29, 30, 1, 30, 1}, {30, 5, 9, 4, 9},    {30, 2, 9, 1, 9},
      {30, 1, 9, 1, 9},     {30, 30, 9, 30, 9}, {31, 5, 9, 6, 9},    {31, 28, 9, 29, 9},
      {31, 29, 9, 29, 9},   {31, 30, 9, 30, 9}, {7, 5, 9, 5, 9},
  };
  int bells = 0;
  screen.SetBell([&] { ++bells; });
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "byte " << int{c.byte} << " at " << c.row << "," << c.column);
    screen.ClearScreen();
    screen.SetCursor(c.row, c.column);
    const int frames = host.FrameChanges();
    screen.WriteBytes(std::string(1, static_cast<char>(c.byte)));
    ExpectCursor(c.end_row, c.end_column);
    EXPECT_EQ(Count(0), 640 * 480);
    EXPECT_EQ(host.FrameChanges(), frames);
  }
  EXPECT_EQ(bells, 1);
}

TEST_F(ScreenTest, TabCodeWritesBlanksToTheNextTabStop) {
  const struct { int from, to; } cases[] = {{1, 9}, {9, 17}, {10, 17}, {73, 81}, {80, 81}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    screen.ClearScreen();
    screen.DrawLine(0, 40, 639, 40, 14);  // row 3
    screen.SetCursor(3, c.from);
    screen.WriteBytes("\t");
    ExpectCursor(3, c.to);
    EXPECT_EQ(Count(14, 0, 40, 639, 40), 640 - 8 * (c.to - c.from));
  }
  // From the pending wrap: a whole tab width on the next row.
  screen.SetCursor(3, 1);
  screen.WriteBytes(Repeat('a', 80) + "\t");
  ExpectCursor(4, 9);
}

TEST_F(ScreenTest, FormFeedClearsTheViewButNotRow30) {
  screen.SetCursor(10, 10);
  screen.PrintText("view", false);
  screen.SetCursor(30, 1);
  screen.PrintText("bottom", false);
  screen.DrawLine(0, 100, 639, 100, 13);
  screen.WriteBytes("\x0c");
  ExpectCursor(1, 1);
  EXPECT_EQ(Count(0, 0, 0, 639, 463), 640 * 464);
  EXPECT_EQ(RowText(screen, 30), "bottom");
}

TEST_F(ScreenTest, EveryOtherByteIsACharacter) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b == 7 || b == 9 || b == 10 || b == 11 || b == 12 || b == 13 || (b >= 28 && b <= 31)) {
      continue;
    }
    bytes += static_cast<char>(b);
  }
  ASSERT_EQ(bytes.size(), 246u);
  screen.SetCursor(2, 1);
  screen.WriteBytes(bytes);
  ExpectCursor(5, 1 + 246 - 240);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_TRUE(CellsShow(screen, 2 + static_cast<int>(i) / 80, 1 + static_cast<int>(i) % 80,
                          bytes.substr(i, 1), 15))
        << "byte " << int{static_cast<unsigned char>(bytes[i])};
  }
}

TEST_F(ScreenTest, BellWaitsWhereItStandsInTheText) {
  std::vector<std::string> seen;
  screen.SetBell([&] { seen.push_back(RowText(screen, 1)); });
  screen.PrintText(
      "ab\x07"
      "cd",
      false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "ab");  // the text before the bell is on the screen while it sounds
  EXPECT_EQ(RowText(screen, 1), "abcd");
  ExpectCursor(1, 5);
  // The control byte counts for the fit rule: 5 bytes do not fit in columns 77-80.
  screen.SetCursor(3, 77);
  screen.PrintText(
      "ab\x07"
      "cd",
      false);
  EXPECT_EQ(RowText(screen, 4), "abcd");
}

// --- Text and lines share one picture ------------------------------------------------------------

TEST_F(ScreenTest, TextCellsAreOpaqueAndLinesDrawOverText) {
  screen.DrawLine(0, 0, 0, 479, 13);  // down the left edge
  screen.SetColor(10);
  screen.SetCursor(5, 1);
  screen.PrintText(" A", false);
  // The blank's cell lost the line; above and below it the line is whole.
  EXPECT_EQ(Count(13, 0, 64, 0, 79), 0);
  EXPECT_EQ(Count(13, 0, 0, 0, 63), 64);
  EXPECT_EQ(Count(13, 0, 80, 0, 479), 400);
  EXPECT_TRUE(CellsShow(screen, 5, 2, "A", 10));

  // A line drawn later crosses the text and replaces the pixels it passes.
  screen.DrawLine(0, 71, 639, 71, 14);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(screen.Pixel(x, 71), 14) << x;
  // The blank cell now shows only the line, which looks like "─"; the letter's cell no glyph.
  EXPECT_EQ(testing_support::ReadCell(screen, 5, 1).byte, 0xC4);
  EXPECT_EQ(testing_support::ReadCell(screen, 5, 2).byte, -1);
  EXPECT_EQ(screen.Pixel(9, 72),
            console::kFont[static_cast<unsigned char>('A')][8] & 0x40 ? 10 : 0);
  // Writing the cell again repaints it whole.
  screen.SetCursor(5, 2);
  screen.PrintText("A", false);
  EXPECT_TRUE(CellsShow(screen, 5, 2, "A", 10));
}

TEST_F(ScreenTest, DrawBoxSetsExactlyItsFourSides) {
  screen.SetCursor(10, 20);
  screen.PrintText("inside ten", false);
  screen.SetCursor(11, 20);
  screen.PrintText("eleven", false);
  screen.SetCursor(12, 20);
  screen.PrintText("twelve", false);
  screen.DrawBox(120, 130, 490, 200, 14);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool side = ((y == 130 || y == 200) && x >= 120 && x <= 490) ||
                        ((x == 120 || x == 490) && y >= 130 && y <= 200);
      if (side != (screen.Pixel(x, y) == 14)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << Dump();
  EXPECT_EQ(Count(14), 2 * 371 + 2 * 69);
  EXPECT_TRUE(CellsShow(screen, 10, 20, "inside ten", 15));
  EXPECT_TRUE(CellsShow(screen, 11, 20, "eleven", 15));
  EXPECT_TRUE(CellsShow(screen, 12, 20, "twelve", 15));
  ExpectCursor(12, 26);
  // The corners given the other way round draw the same box.
  const console::Pixels first = screen.pixels();
  screen.DrawBox(490, 200, 120, 130, 14);
  EXPECT_EQ(screen.pixels(), first);
}

TEST_F(ScreenTest, LinesTakeTheirColourAndAreCutAtTheEdge) {
  screen.DrawLine(10, 5, 2, 5, 20);  // 16-255 draw in 15; either end first
  EXPECT_EQ(Count(15, 0, 5, 639, 5), 9);
  EXPECT_EQ(screen.Pixel(2, 5), 15);
  EXPECT_EQ(screen.Pixel(10, 5), 15);
  screen.DrawLine(-100, 7, 9000, 7, 255);
  EXPECT_EQ(Count(15, 0, 7, 639, 7), 640);
  screen.DrawLine(639, -5, 639, 500, 3);
  EXPECT_EQ(Count(3), 480);
  screen.DrawLine(640, 0, 640, 479, 4);  // wholly off the screen
  screen.DrawLine(0, -1, 639, -1, 4);
  EXPECT_EQ(Count(4), 0);
  // A slanted line: one pixel for each step along the longer axis, both ends included.
  screen.ClearScreen();
  screen.DrawLine(100, 100, 109, 103, 6);
  EXPECT_EQ(Count(6), 10);
  EXPECT_EQ(screen.Pixel(100, 100), 6);
  EXPECT_EQ(screen.Pixel(109, 103), 6);
  for (int x = 100; x <= 109; ++x) EXPECT_EQ(Count(6, x, 0, x, 479), 1) << x;
  screen.DrawLine(300, 310, 302, 300, 7);
  EXPECT_EQ(Count(7), 11);
  EXPECT_EQ(screen.Pixel(300, 310), 7);
  EXPECT_EQ(screen.Pixel(302, 300), 7);
}

// --- Failing calls -------------------------------------------------------------------------------

TEST_F(ScreenTest, SetCursorAndSetColorFailOnBadValuesAndChangeNothing) {
  screen.SetCursor(30, 1);  // row 30 is legal
  screen.PrintText("ok", false);
  EXPECT_EQ(RowText(screen, 30), "ok");
  screen.SetColor(11);
  screen.SetCursor(7, 1);
  screen.PrintText(Repeat('x', 80), false);  // pending wrap at row 7
  const console::Pixels before = screen.pixels();
  const int frames = host.FrameChanges();
  const std::pair<int, int> bad_cursors[] = {{31, 1}, {0, 5}, {5, 81}, {5, 0}, {-1, 1}, {1, -3}};
  for (const auto& bad : bad_cursors) {
    const int row = bad.first, column = bad.second;
    SCOPED_TRACE(testing::Message() << row << "," << column);
    ExpectIllegalFunctionCall([&] { screen.SetCursor(row, column); });
    ExpectCursor(7, 81);
  }
  for (int colour : {16, -1, 255}) {
    SCOPED_TRACE(colour);
    ExpectIllegalFunctionCall([&] { screen.SetColor(colour); });
    EXPECT_EQ(screen.Colour(), 11);
  }
  EXPECT_EQ(screen.pixels(), before);
  EXPECT_EQ(host.FrameChanges(), frames);
  // The pending wrap survived: the next character goes to row 8.
  screen.PrintText("y", false);
  EXPECT_TRUE(CellsShow(screen, 8, 1, "y", 11));
}

// --- Key line, ClearScreen -----------------------------------------------------------------------

TEST_F(ScreenTest, KeyLineOnRow30AndClearScreenRedrawsIt) {
  std::string keys;
  for (int k = 1; k <= 10; ++k) {
    std::string label = std::to_string(k);
    label.resize(8, ' ');
    keys += label;
  }
  ASSERT_EQ(keys.size(), 80u);
  screen.SetColor(14);
  screen.SetCursor(12, 34);
  screen.ShowKeyLine(true);
  EXPECT_TRUE(screen.KeyLineShown());
  EXPECT_TRUE(CellsShow(screen, 30, 1, keys, 14)) << Dump();
  ExpectCursor(12, 34);

  // A line end at the bottom of the view leaves it alone; ClearScreen draws it again.
  screen.SetCursor(29, 1);
  screen.NewLine();
  EXPECT_TRUE(CellsShow(screen, 30, 1, keys, 14));
  screen.DrawLine(0, 470, 639, 470, 13);
  screen.SetColor(15);
  screen.ClearScreen();
  ExpectCursor(1, 1);
  EXPECT_EQ(screen.Colour(), 15);
  EXPECT_EQ(Count(0, 0, 0, 639, 463), 640 * 464);
  EXPECT_TRUE(CellsShow(screen, 30, 1, keys, 15)) << Dump();

  screen.ShowKeyLine(false);
  EXPECT_FALSE(screen.KeyLineShown());
  EXPECT_EQ(Count(0), 640 * 480);
  screen.SetCursor(30, 1);
  screen.PrintText("x", false);
  screen.ClearScreen();
  EXPECT_EQ(Count(0), 640 * 480);
}

// --- Cursor mark ---------------------------------------------------------------------------------

TEST_F(ScreenTest, InvertCellMarksWholeOrLowerHalfAndTwiceRestores) {
  screen.SetColor(14);
  screen.SetCursor(3, 5);
  screen.PrintText("M", false);
  const console::Pixels before = screen.pixels();
  screen.SetColor(9);
  screen.InvertCell(3, 6, false);  // a blank cell: all 128 pixels become colour 9
  EXPECT_EQ(Count(9, 40, 32, 47, 47), 128);
  screen.InvertCell(3, 6, false);
  EXPECT_EQ(screen.pixels(), before);

  screen.InvertCell(3, 5, true);  // the glyph's lower half only
  for (int y = 32; y < 48; ++y) {
    for (int x = 32; x < 40; ++x) {
      const int old = before[y * 640 + x];
      EXPECT_EQ(screen.Pixel(x, y), y >= 40 ? (old ^ 9) : old) << x << "," << y;
    }
  }
  screen.InvertCell(3, 5, true);
  EXPECT_EQ(screen.pixels(), before);
  ExpectCursor(3, 6);
}

// --- Change signal -------------------------------------------------------------------------------

TEST_F(ScreenTest, FrameChangedOncePerChangingCallAndNotForIdenticalRepaints) {
  int frames = host.FrameChanges();
  auto changes = [&] {
    const int n = host.FrameChanges() - frames;
    frames = host.FrameChanges();
    return n;
  };
  screen.SetCursor(28, 1);
  screen.PrintText(Letters(200), true);  // many glyphs, two scrolls: one signal
  EXPECT_EQ(changes(), 1);
  screen.SetCursor(5, 5);
  screen.SetColor(12);
  EXPECT_EQ(changes(), 0);
  screen.PrintText("notice", false);
  EXPECT_EQ(changes(), 1);
  for (int i = 0; i < 3; ++i) {  // the same notice again and again
    screen.SetCursor(5, 5);
    screen.PrintText("notice", false);
    EXPECT_EQ(changes(), 0);
  }
  screen.SetColor(13);
  screen.SetCursor(5, 5);
  screen.PrintText("notice", false);  // another colour is a change
  EXPECT_EQ(changes(), 1);
  screen.DrawBox(10, 10, 100, 100, 14);
  EXPECT_EQ(changes(), 1);
  screen.DrawBox(10, 10, 100, 100, 14);
  EXPECT_EQ(changes(), 0);
  screen.InvertCell(1, 1, false);
  EXPECT_EQ(changes(), 1);
  screen.ClearScreen();
  EXPECT_EQ(changes(), 1);
  screen.ClearScreen();
  EXPECT_EQ(changes(), 0);
  screen.SetCursor(29, 1);
  screen.NewLine();  // scrolling a blank view changes nothing
  EXPECT_EQ(changes(), 0);
  screen.PrintTab(2);  // a blank over a blank
  EXPECT_EQ(changes(), 0);
  screen.ShowKeyLine(false);
  EXPECT_EQ(changes(), 0);
  screen.ShowKeyLine(true);
  EXPECT_EQ(changes(), 1);
  screen.ShowKeyLine(true);
  EXPECT_EQ(changes(), 0);
}

// --- Glyphs --------------------------------------------------------------------------------------

TEST(FontTest, EveryByteButTheBlanksHasAPicture) {
  for (int b = 0; b < 256; ++b) {
    int set = 0;
    for (int r = 0; r < 16; ++r) set += console::kFont[b][r] != 0;
    const bool blank = b == 0x00 || b == 0x20 || b == 0xFF;
    EXPECT_EQ(set == 0, blank) << "byte " << b;
  }
  // A dump shows a Cyrillic letter drawn like a Latin one as the Latin one (А, В); letters with
  // a picture of their own keep it (Б, й, Й, я).
  EXPECT_EQ(ShownText("\x80\x81\x82"), "AБB");
  EXPECT_EQ(ShownText("\xA9\x89\xEF"), "йЙя");
}

// The line pattern a box-drawing glyph shows at one edge of its cell.
enum class Edge { kNone, kSingle, kDouble, kOther };

Edge Classify(std::uint16_t bits, std::uint16_t single, std::uint16_t pair) {
  if (bits == 0) return Edge::kNone;
  if (bits == single) return Edge::kSingle;
  if (bits == pair) return Edge::kDouble;
  return Edge::kOther;
}
// Bits of the top or bottom pixel row (x 0-7) or of the left or right column (y 0-15).
std::uint16_t RowBits(int b, int y) {
  return console::kFont[b][y];
}
std::uint16_t ColumnBits(int b, int x) {
  std::uint16_t bits = 0;
  for (int y = 0; y < 16; ++y) bits |= ((console::kFont[b][y] >> (7 - x)) & 1) << y;
  return bits;
}
constexpr std::uint16_t kVerticalSingle = 0x80 >> 3;                  // x = 3
constexpr std::uint16_t kVerticalDouble = (0x80 >> 2) | (0x80 >> 4);  // x = 2 and 4
constexpr std::uint16_t kHorizontalSingle = 1 << 7;                   // y = 7
constexpr std::uint16_t kHorizontalDouble = (1 << 6) | (1 << 8);      // y = 6 and 8

struct Edges {
  Edge up, down, left, right;
};
Edges EdgesOf(int b) {
  return {Classify(RowBits(b, 0), kVerticalSingle, kVerticalDouble),
          Classify(RowBits(b, 15), kVerticalSingle, kVerticalDouble),
          Classify(ColumnBits(b, 0), kHorizontalSingle, kHorizontalDouble),
          Classify(ColumnBits(b, 7), kHorizontalSingle, kHorizontalDouble)};
}

TEST(FontTest, BoxDrawingLinesMeetAtFixedPositions) {
  // Every line glyph leaves its cell only as a single line (x 3, y 7) or a double line (x 2 and
  // 4, y 6 and 8), so any two glyphs with arms towards each other join without a step.
  for (int b = 0xB3; b <= 0xDA; ++b) {
    const Edges e = EdgesOf(b);
    EXPECT_NE(e.up, Edge::kOther) << std::hex << b;
    EXPECT_NE(e.down, Edge::kOther) << std::hex << b;
    EXPECT_NE(e.left, Edge::kOther) << std::hex << b;
    EXPECT_NE(e.right, Edge::kOther) << std::hex << b;
  }
  using E = Edge;
  const struct {
    unsigned char byte;
    Edges edges;
  } cases[] = {
      {0xC4, {E::kNone, E::kNone, E::kSingle, E::kSingle}},      // ─
      {0xB3, {E::kSingle, E::kSingle, E::kNone, E::kNone}},      // │
      {0xC5, {E::kSingle, E::kSingle, E::kSingle, E::kSingle}},  // ┼
      {0xDA, {E::kNone, E::kSingle, E::kNone, E::kSingle}},      // ┌
      {0xD9, {E::kSingle, E::kNone, E::kSingle, E::kNone}},      // ┘
      {0xCE, {E::kDouble, E::kDouble, E::kDouble, E::kDouble}},  // ╬
      {0xC9, {E::kNone, E::kDouble, E::kNone, E::kDouble}},      // ╔
      {0xBC, {E::kDouble, E::kNone, E::kDouble, E::kNone}},      // ╝
      {0xD8, {E::kSingle, E::kSingle, E::kDouble, E::kDouble}},  // ╪
      {0xD7, {E::kDouble, E::kDouble, E::kSingle, E::kSingle}},  // ╫
      {0xD5, {E::kNone, E::kSingle, E::kNone, E::kDouble}},      // ╒
      {0xD6, {E::kNone, E::kDouble, E::kNone, E::kSingle}},      // ╓
      {0xB5, {E::kSingle, E::kSingle, E::kDouble, E::kNone}},    // ╡
      {0xB6, {E::kDouble, E::kDouble, E::kSingle, E::kNone}},    // ╢
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.byte});
    const Edges e = EdgesOf(c.byte);
    EXPECT_EQ(e.up, c.edges.up);
    EXPECT_EQ(e.down, c.edges.down);
    EXPECT_EQ(e.left, c.edges.left);
    EXPECT_EQ(e.right, c.edges.right);
  }
  // Blocks and shades tile: full block, halves, and dithers that repeat every 2 rows.
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(console::kFont[0xDB][r], 0xFF);
    EXPECT_EQ(console::kFont[0xDC][r], r >= 8 ? 0xFF : 0x00);
    EXPECT_EQ(console::kFont[0xDF][r], r < 8 ? 0xFF : 0x00);
    EXPECT_EQ(console::kFont[0xDD][r], 0xF0);
    EXPECT_EQ(console::kFont[0xDE][r], 0x0F);
    for (int shade = 0xB0; shade <= 0xB2; ++shade) {
      EXPECT_EQ(console::kFont[shade][r], console::kFont[shade][r % 2]);
    }
  }
}

TEST_F(ScreenTest, FramesOfLineGlyphsAreContinuous) {
  // ┌─┬─┐ / ├─┼─┤ / └─┴─┘: the lines run unbroken across the cells.
  screen.SetCursor(2, 2);
  screen.PrintText("\xDA\xC4\xC2\xC4\xBF", false);
  screen.SetCursor(3, 2);
  screen.PrintText("\xC3\xC4\xC5\xC4\xB4", false);
  screen.SetCursor(4, 2);
  screen.PrintText("\xC0\xC4\xC1\xC4\xD9", false);
  const int left = 8 + 3, middle = 24 + 3, right = 40 + 3;   // x of the vertical lines
  const int top = 16 + 7, centre = 32 + 7, bottom = 48 + 7;  // y of the horizontal lines
  for (int x = left; x <= right; ++x) {
    EXPECT_EQ(screen.Pixel(x, top), 15) << x;
    EXPECT_EQ(screen.Pixel(x, centre), 15) << x;
    EXPECT_EQ(screen.Pixel(x, bottom), 15) << x;
  }
  for (int y = top; y <= bottom; ++y) {
    EXPECT_EQ(screen.Pixel(left, y), 15) << y;
    EXPECT_EQ(screen.Pixel(middle, y), 15) << y;
    EXPECT_EQ(screen.Pixel(right, y), 15) << y;
  }
  // Nothing outside the lines.
  EXPECT_EQ(Count(15, 8, 16, 47, 63), 3 * (right - left + 1) + 3 * (bottom - top + 1) - 9)
      << Dump();
  // Double lines: ═ next to ═ keeps both lines; ║ above ║ both columns.
  screen.SetCursor(6, 1);
  screen.PrintText("\xCD\xCD\xCE\xCD", false);
  for (int x = 0; x < 32; ++x) {
    // ╬ opens both lines for its vertical arms.
    EXPECT_EQ(screen.Pixel(x, 80 + 6), x == 19 ? 0 : 15) << x;
    EXPECT_EQ(screen.Pixel(x, 80 + 8), x == 19 ? 0 : 15) << x;
  }
  screen.SetCursor(7, 3);
  screen.PrintText("\xBA", false);
  for (int y = 80 + 9; y < 112; ++y) {
    EXPECT_EQ(screen.Pixel(16 + 2, y), 15) << y;
    EXPECT_EQ(screen.Pixel(16 + 4, y), 15) << y;
  }
}

}  // namespace
