// The terminal's picture from the console's cells: the look of single cells, box-drawing joins,
// the bytes of frames and their diffs, centring, the colour modes and the size notice.
#include "host/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include "console/cp866.h"
#include "console/screen.h"
#include "tests/support/fake_host.h"
#include "tests/support/terminal_screen.h"

namespace {

using console::Cell;
using console::CursorMark;
using host::CellLook;
using host::ColourMode;
using testing_support::TerminalScreen;

// PrintText takes console bytes, while the literals here are UTF-8, where a Cyrillic letter takes
// two bytes. Converting first gives one byte for each cell.
std::string Cp(const std::string& utf8) {
  return console::FromUtf8(utf8);
}

// The arms and the mark keep the defaults of a fresh Cell, so a case built from this alone tests
// only the byte and its colour.
Cell Text(std::uint8_t byte, std::uint8_t colour) {
  Cell cell;
  cell.byte = byte;
  cell.colour = colour;
  return cell;
}

// The cell is taken and returned by value, so calls can be nested to give different arms different
// colours. The junction case below does this: up and down in 14, then right in 13.
Cell WithArms(Cell cell, std::initializer_list<console::Arm> arms, std::uint8_t colour) {
  for (console::Arm arm : arms) cell.arms[arm] = colour;
  return cell;
}

Cell WithMark(Cell cell, CursorMark mark, std::uint8_t colour) {
  cell.mark = mark;
  cell.mark_colour = colour;
  return cell;
}

// A CellLook in the table reads character, foreground, background, underline. LookOf sees one cell
// alone, with no neighbours and no pixels, so every line here comes out as a plain box-drawing
// character; the height of a line within its cell matters only to the tests that go through
// LooksOf.
TEST(TerminalRender, EachCellLooksAsItsRecordSays) {
  using console::kArmDown;
  using console::kArmLeft;
  using console::kArmRight;
  using console::kArmUp;
  struct Case {
    const char* name;
    Cell cell;
    CellLook look;
  };
  // The whole-cell mark combines colours by exclusive-or, as inverting pixels would: a letter of
  // colour 12 under mark 15 becomes 12 ^ 15 = 3, and one of colour 15 becomes 0, both on
  // background 15. The lower-half mark leaves the letter's colour alone and asks for an underline;
  // over a blank, the foreground is the mark's own colour, since nothing else would give the
  // underline one.
  const Case cases[] = {
      {"a Latin letter", Text('u', 15), {U'u', 15, 0, false}},
      {"the Cyrillic letter drawn alike", Text(0xA8, 15), {U'и', 15, 0, false}},
      {"a Cyrillic capital", Text(0x92, 8), {U'Т', 8, 0, false}},
      {"a control byte's symbol", Text(1, 12), {U'☺', 12, 0, false}},
      {"a cleared cell", Cell{}, {U' ', 0, 0, false}},
      {"byte 0 is blank", Text(0, 15), {U' ', 0, 0, false}},
      {"a line across a blank",
       WithArms(Text(' ', 15), {kArmLeft, kArmRight}, 13),
       {U'─', 13, 0, false}},
      {"a line through byte 255's empty glyph",
       WithArms(Text(0xFF, 15), {kArmUp, kArmDown}, 14),
       {U'│', 14, 0, false}},
      {"a corner", WithArms(Cell{}, {kArmRight, kArmDown}, 14), {U'┌', 14, 0, false}},
      {"the character wins over a line, in its colour",
       WithArms(Text(0xA2, 14), {kArmLeft, kArmRight}, 13),
       {U'в', 14, 0, false}},
      {"a junction takes its horizontal arms' colour",
       WithArms(WithArms(Cell{}, {kArmUp, kArmDown}, 14), {kArmRight}, 13),
       {U'├', 13, 0, false}},
      {"the whole-cell mark over a letter of its colour",
       WithMark(Text('b', 15), CursorMark::kWholeCell, 15),
       {U'b', 0, 15, false}},
      {"the whole-cell mark over a letter of another colour",
       WithMark(Text('b', 12), CursorMark::kWholeCell, 15),
       {U'b', 3, 15, false}},
      {"the whole-cell mark over a blank",
       WithMark(Cell{}, CursorMark::kWholeCell, 15),
       {U' ', 15, 15, false}},
      {"the lower-half mark over a letter",
       WithMark(Text('c', 15), CursorMark::kLowerHalf, 15),
       {U'c', 15, 0, true}},
      {"the lower-half mark over a blank",
       WithMark(Cell{}, CursorMark::kLowerHalf, 11),
       {U' ', 11, 0, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::LookOf(c.cell), c.look) << c.name;
}

// The table holds all sixteen combinations of the four arms. A single arm gives the full straight
// line, so the end of a line looks like its middle: left alone is the same character as left and
// right together.
TEST(TerminalRender, ArmsJoinIntoBoxDrawingCharacters) {
  struct Case {
    bool up, down, left, right;
    char32_t expected;
  };
  const Case cases[] = {
      {false, false, false, false, U' '}, {false, false, true, false, U'─'},
      {false, false, false, true, U'─'},  {false, false, true, true, U'─'},
      {true, false, false, false, U'│'},  {false, true, false, false, U'│'},
      {true, true, false, false, U'│'},   {false, true, false, true, U'┌'},
      {false, true, true, false, U'┐'},   {true, false, false, true, U'└'},
      {true, false, true, false, U'┘'},   {true, true, false, true, U'├'},
      {true, true, true, false, U'┤'},    {false, true, true, true, U'┬'},
      {true, false, true, true, U'┴'},    {true, true, true, true, U'┼'},
  };
  for (const Case& c : cases) {
    // A failure prints the arms as four digits in the order up, down, left, right: 0101 is down
    // and right, the upper left corner.
    EXPECT_EQ(host::BoxCharacter(c.up, c.down, c.left, c.right), c.expected)
        << c.up << c.down << c.left << c.right;
  }
}

// A screen model on the fake host, and the terminal that shows its cells.
class RenderedScreen : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so every test starts from a screen just put into this
  // mode and sees nothing of the others' drawing.
  void SetUp() override { screen.SetScreenMode(); }

  // The null previous picture asks for a whole frame, so the result doesn't depend on what was
  // shown before. Tests of the diffs call RenderFrame themselves with an earlier Looks. The bytes
  // are played into a terminal model, which lets a test ask about cells instead of escape
  // sequences.
  TerminalScreen Show(ColourMode mode = ColourMode::kTrueColour, int rows = 30, int columns = 80) {
    TerminalScreen terminal(rows, columns);
    terminal.Play(host::RenderFrame(Looks(), nullptr, {rows, columns}, mode));
    return terminal;
  }
  // The pixels go in beside the cells because a cell's arms don't tell at what height a line
  // crosses it. The result is a snapshot: a test keeps one from before a change to have something
  // to compare with.
  host::Looks Looks() const { return host::LooksOf(screen.cells(), screen.pixels()); }
  // The expected picture is worked out by the test support from the same cells and pixels, without
  // RenderFrame. It is in true colour, so compare it only with a Show in that mode.
  TerminalScreen Expected(int rows = 30, int columns = 80) const {
    return testing_support::ExpectedScreen(screen.cells(), screen.pixels(), rows, columns,
                                           ColourMode::kTrueColour);
  }

  // The host must stay declared before the screen: members are initialised in this order, and the
  // screen is constructed with a reference to the host.
  testing_support::FakeHost host;
  console::Screen screen{host};
};

TEST_F(RenderedScreen, ARowOfTextIsItsCharactersInTheirColour) {
  const host::Looks blank = Looks();
  screen.PrintText("Hi", false);
  // The 2026 pair brackets the frame as one synchronised update. Between its ends come one cursor
  // position and one set of colours for both letters, because they are neighbours of the same
  // colour.
  EXPECT_EQ(host::RenderFrame(Looks(), &blank, {30, 80}, ColourMode::kTrueColour),
            "\x1b[?2026h\x1b[1;1H\x1b[0;38;2;255;255;255;48;2;0;0;0mHi\x1b[?2026l");
  const host::Looks now = Looks();
  // With nothing changed the result is empty: not even the synchronised update's brackets are
  // sent.
  EXPECT_EQ(host::RenderFrame(now, &now, {30, 80}, ColourMode::kTrueColour), "");
}

TEST_F(RenderedScreen, LatinAndCyrillicLettersAreTheBytesOwnCharacters) {
  screen.SetColor(14);
  // The last two bytes are console codes already, so they are added after the conversion and not
  // passed through it.
  screen.PrintText(Cp("TECT ТЕСТ uи Ёё ") + "\xB3\xDB", false);  // two pseudographics at the end
  const TerminalScreen shown = Show();
  // The length is counted in UTF-8 bytes, not in columns, and RowText gives UTF-8 as well, so the
  // prefix is cut at the right place.
  EXPECT_EQ(shown.RowText(1).substr(0, std::string("TECT ТЕСТ uи Ёё │█").size()),
            "TECT ТЕСТ uи Ёё │█");
  // Column 6 is the first Cyrillic letter, after four Latin ones and a blank.
  EXPECT_EQ(shown.At(1, 6).foreground,
            testing_support::ExpectedColour(14, ColourMode::kTrueColour));
}

TEST_F(RenderedScreen, CursorMarksShowAsReverseVideoAndUnderline) {
  screen.PrintText("abc", false);
  // InvertCell toggles: the same call again takes the mark away, which the second half of this
  // test relies on.
  screen.InvertCell(1, 2, false);
  TerminalScreen shown = Show();
  EXPECT_EQ(shown.At(1, 2).character, U'b');
  EXPECT_EQ(shown.At(1, 2).foreground, testing_support::ExpectedColour(0, ColourMode::kTrueColour));
  EXPECT_EQ(shown.At(1, 2).background,
            testing_support::ExpectedColour(15, ColourMode::kTrueColour));
  EXPECT_FALSE(shown.At(1, 3).underline);

  screen.InvertCell(1, 2, false);  // taken away again
  screen.InvertCell(1, 4, true);   // insert mode, past the end of the text
  shown = Show();
  EXPECT_EQ(shown.At(1, 2).background, testing_support::ExpectedColour(0, ColourMode::kTrueColour));
  EXPECT_TRUE(shown.At(1, 4).underline);
  EXPECT_EQ(shown.At(1, 4).foreground,
            testing_support::ExpectedColour(15, ColourMode::kTrueColour));
}

TEST_F(RenderedScreen, BoxesAndFramesJoinAtTheirCornersAndJunctions) {
  // The question frame: its edges, the rules across it, and the title's box.
  for (int y : {400, 0, 20, 70, 320, 300, 360}) screen.DrawLine(0, y, 630, y, 13);
  // Lines are given in pixels and a cell is 8 wide and 16 high, so x 630 falls in column 630 / 8 +
  // 1 = 79 and y 400 in row 400 / 16 + 1 = 26. That is why the frame's right side is in column 79
  // and column 80 stays blank.
  screen.DrawLine(630, 0, 630, 400, 13);
  screen.DrawLine(0, 0, 0, 400, 13);
  // The corners fall in columns 16 and 62 and rows 9 and 13. The line at x 240 is in column 31 and
  // runs from row 7 to row 15, past both sides of the box, so it meets each in a full cross.
  screen.DrawBox(120, 130, 490, 200, 14);
  screen.DrawLine(240, 100, 240, 230, 14);  // a line crossing the box's sides
  const TerminalScreen shown = Show();
  struct Case {
    int row, column;
    char32_t expected;
  };
  const Case cases[] = {
      {1, 1, U'┌'},   {1, 40, U'─'},  {1, 79, U'┐'},  {2, 1, U'├'},   {2, 79, U'┤'},  {3, 1, U'│'},
      {3, 79, U'│'},  {26, 1, U'└'},  {26, 40, U'─'}, {26, 79, U'┘'}, {9, 16, U'┌'},  {9, 62, U'┐'},
      {13, 16, U'└'}, {13, 62, U'┘'}, {11, 16, U'│'}, {9, 31, U'┼'},  {13, 31, U'┼'}, {7, 31, U'│'},
      {15, 31, U'│'}, {1, 80, U' '},  {27, 1, U' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown.At(c.row, c.column).character, c.expected)
        << "row " << c.row << ", column " << c.column << "\n"
        << shown.RowText(c.row);
  }
  EXPECT_EQ(shown.At(9, 16).foreground,
            testing_support::ExpectedColour(14, ColourMode::kTrueColour));
  EXPECT_EQ(shown.At(2, 1).foreground,
            testing_support::ExpectedColour(13, ColourMode::kTrueColour));
}

TEST_F(RenderedScreen, ALineCrossingTextLeavesTheLettersInTheirColour) {
  screen.SetCursor(1, 2);
  screen.SetColor(14);
  screen.PrintText(Cp("всего вопросов>"), false);
  // The line must come after the words and before the blank at column 40: a blank printed earlier
  // lets the line show, a blank printed later hides it.
  screen.DrawLine(0, 0, 630, 0, 13);
  // Text written after a line covers it.
  screen.SetCursor(1, 40);
  screen.PrintText(" ", false);
  const TerminalScreen shown = Show();
  // The line runs through the cells' top pixels: above the words, as in the window, not through
  // the blanks between them.
  EXPECT_EQ(shown.RowText(1).substr(0, std::string("▔всего▔вопросов>▔▔").size()),
            "▔всего▔вопросов>▔▔");
  EXPECT_EQ(shown.At(1, 2).foreground,
            testing_support::ExpectedColour(14, ColourMode::kTrueColour));
  // Column 7 is the blank between the two words. It was printed in colour 14, but it shows the
  // line and so has the line's colour.
  EXPECT_EQ(shown.At(1, 7).foreground,
            testing_support::ExpectedColour(13, ColourMode::kTrueColour));
  EXPECT_EQ(shown.At(1, 40).character, U' ');
  EXPECT_EQ(shown.At(1, 41).character, U'▔');
}

TEST_F(RenderedScreen, ALineAlongARowOfTextShowsWhereInTheCellsItRuns) {
  // A line through the top, the middle and the bottom pixels of a row with a word in it; along a
  // row without text, or one where the line meets a crossing (drawn at the cell's middle height),
  // it stays a box-drawing line so that it meets its joints.
  struct Case {
    const char* name;
    int y;  // the line's pixel row; every case's row is 5, its pixels 64 to 79
    char32_t shown;
  };
  const Case cases[] = {
      {"the top pixel", 64, U'▔'},     {"the fourth pixel", 67, U'▔'},
      {"the fifth pixel", 68, U'─'},   {"the middle", 72, U'─'},
      {"the twelfth pixel", 75, U'─'}, {"the thirteenth pixel", 76, U'▁'},
      {"the bottom pixel", 79, U'▁'},
  };
  for (const Case& c : cases) {
    for (const bool text : {true, false}) {
      for (const bool crossed : {false, true}) {
        screen.ClearScreen();
        if (text) {
          screen.SetCursor(5, 60);
          screen.PrintText("word", false);
        }
        screen.DrawLine(100, c.y, 500, c.y, 13);
        if (crossed) screen.DrawLine(200, 0, 200, 200, 13);
        const std::string name = std::string(c.name) + (text ? ", with text" : ", no text") +
                                 (crossed ? ", crossed" : "");
        const TerminalScreen shown = Show();
        const char32_t along = text && !crossed ? c.shown : U'─';
        EXPECT_EQ(shown.At(5, 20).character, along) << name;
        EXPECT_EQ(shown.At(5, 13).character, along) << name;  // where the line starts
        if (crossed) {
          EXPECT_EQ(shown.At(5, 26).character, U'┼') << name;  // x 200 is in column 26
        }
        EXPECT_EQ(testing_support::DescribeDifferences(Expected(), shown), "") << name;
        // Under the line editor's cursor mark, either kind, the line shows where it runs too.
        for (const bool lower_half : {false, true}) {
          screen.InvertCell(5, 20, lower_half);
          const TerminalScreen marked = Show();
          EXPECT_EQ(marked.At(5, 20).character, along) << name << (lower_half ? ", insert" : "");
          EXPECT_EQ(testing_support::DescribeDifferences(Expected(), marked), "")
              << name << (lower_half ? ", insert" : "");
          screen.InvertCell(5, 20, lower_half);
        }
      }
    }
  }
}

TEST_F(RenderedScreen, AFramesTopAlongARowOfTextMeetsItsCorners) {
  // The counters' row of a question: the frame's top line runs through the top pixels of a row
  // that holds words. Its corners are box-drawing characters at the cell's middle height, so the
  // line between them and the words is drawn at that height too: the row's ends meet its line.
  screen.SetCursor(1, 2);
  screen.SetColor(14);
  screen.PrintText(Cp("всего вопросов> 30"), false);
  screen.DrawBox(0, 0, 639, 200, 13);
  const TerminalScreen shown = Show();
  EXPECT_EQ(shown.RowText(1).substr(0, std::string("┌всего─вопросов>─30──").size()),
            "┌всего─вопросов>─30──");
  EXPECT_EQ(shown.At(1, 80).character, U'┐');
  EXPECT_EQ(shown.At(1, 79).character, U'─');
  EXPECT_EQ(testing_support::DescribeDifferences(Expected(), shown), "");
}

TEST_F(RenderedScreen, EachColourModeNamesTheConsoleColours) {
  struct Case {
    ColourMode mode;
    std::string yellow, blue_background;
  };
  const Case cases[] = {
      {ColourMode::kTrueColour, "38;2;255;255;85", "48;2;0;0;170"},
      {ColourMode::k256, "38;5;227", "48;5;19"},
      {ColourMode::k16, "93", "44"},
  };
  screen.SetColor(14);
  screen.PrintText("yellow", false);
  // One screen is rendered in all three modes: its cells hold console colour numbers, and the mode
  // matters only when the bytes are made.
  for (const Case& c : cases) {
    EXPECT_EQ(host::ColourParameters(14, false, c.mode), c.yellow);
    EXPECT_EQ(host::ColourParameters(1, true, c.mode), c.blue_background);
    const TerminalScreen shown = Show(c.mode);
    EXPECT_EQ(shown.At(1, 1).foreground, testing_support::ExpectedColour(14, c.mode));
    EXPECT_EQ(shown.At(1, 1).background, testing_support::ExpectedColour(0, c.mode));
  }
  // The nearest entries of the 256-colour cube and grey ramp, and the ANSI colours in console
  // order (blue and red, cyan and brown swap places).
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  // The console's lowest bit is blue and its third is red, the reverse of ANSI, so 1 gives 34 and
  // 4 gives 31. The bright half starts from 90: colour 14 is 8 + 6, and 6 with its bits swapped is
  // 3, hence 93.
  const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(host::Nearest256(colour), nearest[colour]) << colour;
    EXPECT_EQ(host::Ansi16(colour), ansi[colour]) << colour;
  }
}

TEST_F(RenderedScreen, FramesSendOnlyWhatChangedAndAreCentred) {
  screen.SetCursor(10, 29);
  screen.SetColor(12);
  screen.PrintText("quiz@example.org", true);
  screen.DrawBox(120, 130, 490, 200, 14);
  // A larger terminal: cleared, then the picture in its middle.
  const std::string full = host::RenderFrame(Looks(), nullptr, {40, 100}, ColourMode::kTrueColour);
  // The picture's first cell lands at row (40 - 30) / 2 + 1 = 6 and column (100 - 80) / 2 + 1 =
  // 11. Searching backwards from position 0 makes this a test of how the frame begins.
  EXPECT_EQ(full.rfind("\x1b[?2026h\x1b[0m\x1b[2J\x1b[6;11H", 0), 0u);
  TerminalScreen shown(40, 100);
  shown.Play(full);
  EXPECT_EQ(testing_support::DescribeDifferences(Expected(40, 100), shown), "");

  // One cell changed, then two apart on one row: one position each, and only those cells.
  const host::Looks before = Looks();
  screen.SetCursor(11, 30);
  screen.PrintText("x", false);
  // The same offsets apply to a diff: cell 11, 30 is sent to 16, 40.
  EXPECT_EQ(host::RenderFrame(Looks(), &before, {40, 100}, ColourMode::kTrueColour),
            "\x1b[?2026h\x1b[16;40H\x1b[0;38;2;255;85;85;48;2;0;0;0mx\x1b[?2026l");
  const host::Looks after_one = Looks();
  screen.SetCursor(11, 35);
  screen.PrintText("yz", false);
  screen.SetCursor(11, 50);
  screen.PrintText("w", false);
  const std::string two =
      host::RenderFrame(Looks(), &after_one, {40, 100}, ColourMode::kTrueColour);
  // The neighbours y and z share one position. The w needs its own, but its colours are those
  // already set, so they are not sent again.
  EXPECT_EQ(two,
            "\x1b[?2026h\x1b[16;45H\x1b[0;38;2;255;85;85;48;2;0;0;0myz\x1b[16;60Hw\x1b[?2026l");
  // The model still shows the picture of `before`, as the two small diffs were never played into
  // it. One diff from there must bring in all the changes since.
  shown.Play(host::RenderFrame(Looks(), &before, {40, 100}, ColourMode::kTrueColour));
  EXPECT_EQ(testing_support::DescribeDifferences(Expected(40, 100), shown), "");
}

TEST(TerminalRender, ATooSmallTerminalGetsOneLineSayingSo) {
  // Sizes are rows, then columns. The second is one row short and the third one column short, so
  // being large enough in one direction doesn't help.
  for (const host::TerminalSize size : {host::TerminalSize{20, 60}, host::TerminalSize{29, 80},
                                        host::TerminalSize{40, 79}, host::TerminalSize{5, 30}}) {
    EXPECT_FALSE(host::Fits(size));
    TerminalScreen shown(size.rows, size.columns);
    shown.Play(host::RenderTooSmall(size));
    int rows_with_text = 0;
    for (int r = 1; r <= size.rows; ++r) {
      if (shown.RowText(r).find_first_not_of(' ') != std::string::npos) {
        ++rows_with_text;
        // The notice must start in the first column and keep to one row, even at 30 columns, where
        // its full wording of some 50 characters has no room.
        EXPECT_EQ(shown.RowText(r).rfind("quiz: ", 0), 0u) << shown.RowText(r);
      }
    }
    EXPECT_EQ(rows_with_text, 1);
  }
  TerminalScreen shown(20, 60);
  shown.Play(host::RenderTooSmall({20, 60}));
  // The notice stands halfway down the 20 rows and names columns before rows, the other way round
  // from TerminalSize. Its 51 characters are followed by nine blanks because RowText gives the
  // whole row of 60.
  EXPECT_EQ(shown.RowText(10), "quiz: enlarge the terminal to 80 x 30 (now 60 x 20)         ");
  EXPECT_TRUE(host::Fits({30, 80}));
}

}  // namespace
