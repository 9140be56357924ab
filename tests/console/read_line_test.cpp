// ReadLine: the line editor's keys, the field rules, the redo step, the screen layout of the
// edited line (wrapping, scrolling, the cursor mark) and redirected input.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/failure.h"
#include "console/line_editor.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_dump.h"

namespace {

using console::KeyEvent;
using console::ProgramEnd;
using console::PromptForm;
using testing_support::FakeHost;

// A fake host that lets a test look at the screen each time the program waits for a key.
class PeekingHost : public FakeHost {
 public:
  std::function<void()> on_wait;
  void WaitUntil(console::Nanos deadline) override {
    if (on_wait && deadline == std::numeric_limits<console::Nanos>::max()) on_wait();
    FakeHost::WaitUntil(deadline);
  }
};

std::string Blanks(int n) {
  return std::string(n, ' ');
}
KeyEvent Ch(unsigned char c) {
  return KeyEvent::Character(c);
}
KeyEvent Ext(std::uint8_t code) {
  return KeyEvent::Extended(code);
}
const KeyEvent kEnter = Ch(13);
const KeyEvent kBackspace = Ch(8);
const KeyEvent kHome = Ext(71);
const KeyEvent kLeft = Ext(75);
const KeyEvent kRight = Ext(77);
const KeyEvent kEnd = Ext(79);
const KeyEvent kInsert = Ext(82);
const KeyEvent kDelete = Ext(83);

// Keys for a UTF-8 text, one character key per CP866 byte.
std::vector<KeyEvent> Keys(const std::string& utf8) {
  std::vector<KeyEvent> keys;
  for (char c : console::FromUtf8(utf8)) keys.push_back(Ch(static_cast<unsigned char>(c)));
  return keys;
}
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, KeyEvent b) {
  a.push_back(b);
  return a;
}
std::vector<KeyEvent> operator+(KeyEvent a, const std::vector<KeyEvent>& b) {
  return std::vector<KeyEvent>{a} + b;
}

class ReadLineTest : public ::testing::Test {
 protected:
  PeekingHost host;
  console::Console console{host};
  console::Screen& screen = console.screen();
  console::Keyboard& keyboard = console.keyboard();

  void SetUp() override { screen.SetScreenMode(); }

  // Keys pressed one at a time, each while the editor waits.
  void Press(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& k : keys) host.PressWhenIdle(k);
  }
  // Keys already in the buffer when ReadLine starts (typed ahead or pasted).
  void TypeAhead(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& k : keys) host.Press(k);
  }
  std::string Read(const std::string& utf8_prompt = "", PromptForm form = PromptForm::kPlain) {
    return console::ToUtf8(keyboard.ReadLine(console::FromUtf8(utf8_prompt), form));
  }

  // Whether the row shows exactly the text (UTF-8) from column 1, blanks after it.
  ::testing::AssertionResult RowShows(int row, const std::string& utf8) const {
    std::string want = testing_support::ShownText(console::FromUtf8(utf8));
    want.erase(want.find_last_not_of(' ') + 1);
    const std::string got = testing_support::RowText(screen, row);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "row " << row << " shows [" << got << "]\n  wanted [" << want << "]\n"
           << testing_support::DumpText(screen).ToString();
  }
};

// The field rules, typed in full and ended with Enter. A line with a second field leads to the
// redo step; the line typed after it ("next") is then the one returned.
TEST_F(ReadLineTest, TakesTheOneFieldOfTheLine) {
  struct Case {
    std::string typed;
    std::optional<std::string> field;  // nullopt: a second field, so the line is typed again
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"q", "q"},
      {"  Q  ", "Q"},
      {"\"q\"", "q"},
      {"     ", ""},
      {"\"", ""},
      {"\"a, b\"", "a, b"},
      {"  \"open  ", "open  "},
      {"\"q\"   ", "q"},
      {"a\"b\"", "a\"b\""},
      {"Имя", "Имя"},
      {"q,q", std::nullopt},
      {"q ,", std::nullopt},
      {",", std::nullopt},
      {"\"q\"x", std::nullopt},
      {"\"a\" ,b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed [" + c.typed + "]");
    PeekingHost h;
    console::Console con(h);
    con.screen().SetScreenMode();
    for (const KeyEvent& k : Keys(c.typed) + kEnter + Keys("next") + kEnter) h.PressWhenIdle(k);
    const std::string got = console::ToUtf8(con.keyboard().ReadLine("", PromptForm::kPlain));
    EXPECT_EQ(got, c.field.value_or("next"));
    // The line after a one-field line is still waiting; after a redo it was used up.
    EXPECT_EQ(h.ScriptDone(), !c.field.has_value());
  }
}

TEST(TakeField, KeepsTheRedoCasesApart) {
  std::string field;
  EXPECT_TRUE(console::TakeField("  a b  ", field));
  EXPECT_EQ(field, "a b");
  EXPECT_FALSE(console::TakeField("\"a\"\"b\"", field));
  EXPECT_TRUE(console::TakeField("\"\"", field));
  EXPECT_EQ(field, "");
}

TEST_F(ReadLineTest, RedoStepAtTheTitlePrompt) {
  screen.SetCursor(12, 45);
  Press(Keys("q,q") + kEnter + Keys("Q") + kEnter);
  EXPECT_EQ(Read("", PromptForm::kQuestionMark), "Q");
  EXPECT_TRUE(RowShows(12, std::string(44, ' ') + "? q,q"));
  EXPECT_TRUE(RowShows(13, ""));
  EXPECT_TRUE(RowShows(14, "Redo from start"));
  EXPECT_TRUE(RowShows(15, "? Q"));
  EXPECT_EQ(screen.Row(), 16);
  EXPECT_EQ(screen.Column(), 1);
}

// A line that ends exactly in column 80: the cursor at its end stands in the pending wrap of its
// row, so the line end after Enter leaves no blank row of its own.
TEST_F(ReadLineTest, RedoAfterALineEndingInColumn80) {
  screen.SetCursor(12, 45);
  const std::string typed = "a," + std::string(32, 'b');  // columns 47 to 80
  Press(Keys(typed) + kEnter + Keys("c") + kEnter);
  EXPECT_EQ(Read("", PromptForm::kQuestionMark), "c");
  EXPECT_TRUE(RowShows(12, std::string(44, ' ') + "? " + typed));
  EXPECT_TRUE(RowShows(13, ""));
  EXPECT_TRUE(RowShows(14, "Redo from start"));
  EXPECT_TRUE(RowShows(15, "? c"));
  EXPECT_EQ(screen.Row(), 16);

  // The same on the last row of the view: every row end scrolls, the layout stays (the Enter
  // after "f" scrolls once more).
  screen.SetCursor(29, 1);
  Press(Keys(std::string(78, 'd') + ",e") + kEnter + Keys("f") + kEnter);
  EXPECT_EQ(Read(), "f");
  EXPECT_TRUE(RowShows(25, std::string(78, 'd') + ",e"));
  EXPECT_TRUE(RowShows(26, ""));
  EXPECT_TRUE(RowShows(27, "Redo from start"));
  EXPECT_TRUE(RowShows(28, "f"));
  EXPECT_EQ(screen.Row(), 29);
}

TEST_F(ReadLineTest, RedoStepAtTheTestPrompt) {
  const std::string prompt = "Имя файла по умолчанию >'test' либо введите новое>";
  ASSERT_EQ(console::FromUtf8(prompt).size(), 50u);
  screen.SetCursor(13, 15);
  Press(Keys("a,b") + kEnter + Keys("abc") + kEnter);
  EXPECT_EQ(Read(prompt), "abc");
  EXPECT_TRUE(RowShows(13, std::string(14, ' ') + prompt + "a,b"));
  EXPECT_TRUE(RowShows(14, ""));
  EXPECT_TRUE(RowShows(15, "Redo from start"));
  EXPECT_TRUE(RowShows(16, prompt + "abc"));
}

TEST_F(ReadLineTest, FailureOfTheStoreStandsAboveRedo) {
  screen.SetCursor(5, 1);
  Press(Keys("big") + kEnter + Keys("ok") + kEnter);
  int calls = 0;
  const std::string got = keyboard.ReadLine("", PromptForm::kQuestionMark, [&](const std::string&) {
    if (++calls == 1) console::RaiseFailure(console::kOutOfStringSpace);
  });
  EXPECT_EQ(got, "ok");
  EXPECT_TRUE(RowShows(5, "? big"));
  EXPECT_TRUE(RowShows(6, ""));
  EXPECT_TRUE(RowShows(7, "Out of string space"));
  EXPECT_TRUE(RowShows(8, "Redo from start"));
  EXPECT_TRUE(RowShows(9, "? ok"));
}

// Each case starts on an empty line in overwrite mode.
TEST_F(ReadLineTest, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    std::string result;
    int bells;
  };
  const std::vector<Case> cases = {
      {"backspace", Keys("abc") + kBackspace, "ab", 0},
      {"backspace at index 0 deletes under the cursor", Keys("abc") + kHome + kBackspace, "bc", 0},
      {"backspace on an empty line", kBackspace + Keys("x"), "x", 0},
      {"delete", Keys("abc") + kHome + kDelete, "bc", 0},
      {"delete at the end", Keys("abc") + kDelete, "abc", 0},
      {"overwrite", Keys("abcd") + kHome + Keys("XY"), "XYcd", 0},
      {"overwrite runs past the end", Keys("ab") + kLeft + Keys("XYZ"), "aXYZ", 0},
      {"insert", Keys("abcd") + kLeft + kLeft + kInsert + Keys("XY"), "abXYcd", 0},
      {"Ctrl+R toggles insert", Keys("ab") + kHome + Ch(18) + Keys("X"), "Xab", 0},
      {"insert toggled twice", Keys("ab") + kHome + kInsert + kInsert + Keys("X"), "Xb", 0},
      {"left ends insert", Keys("abcd") + kHome + kInsert + Keys("X") + kLeft + Keys("Y"), "Yabcd",
       0},
      {"right ends insert", Keys("abc") + kHome + kInsert + Keys("X") + kRight + Keys("Y"), "XaYc",
       0},
      {"backspace keeps insert", Keys("abc") + kLeft + kInsert + kBackspace + Keys("X"), "aXc", 0},
      {"Ctrl+J does nothing but end insert", Keys("abc") + kHome + kInsert + Ch(10) + Keys("X"),
       "Xbc", 0},
      {"F1 and F12 do nothing", Keys("abc") + kHome + kInsert + Ext(59) + Ext(134) + Keys("X"),
       "Xabc", 0},
      {"right at the end enters a blank", Keys("ab") + kRight + Keys("c"), "ab c", 0},
      {"Ctrl+] and Ctrl+\\ move", Keys("abc") + Ch(29) + Ch(29) + Ch(28) + Keys("X"), "abX", 0},
      {"left at index 0", Keys("ab") + kHome + kLeft + Keys("X"), "Xb", 0},
      {"home and end", Keys("abc") + kHome + Keys("X") + kEnd + Keys("Y"), "XbcY", 0},
      {"Ctrl+K and Ctrl+N", Keys("abc") + Ch(11) + Keys("X") + Ch(14) + Keys("Y"), "XbcY", 0},
      {"Ctrl+Left stops after Cyrillic", Keys("ab12 водx9") + Ext(115) + Keys("Z"), "ab12 водZ9",
       0},
      {"Ctrl+Left from inside a word", Keys("abc def") + kLeft + Ext(115) + Keys("Z"), "abc Zef",
       0},
      {"Ctrl+B over Cyrillic to the word before",
       Keys("ab12 вод x") + kLeft + Ch(2) + Ch(2) + Keys("Z"), "Zb12 вод x", 0},
      {"Ctrl+Right to the next word", Keys("ab12 водx9") + kHome + Ext(116) + Keys("Z"),
       "ab12 водZ9", 0},
      {"Ctrl+F with no word after", Keys("ab  ") + kHome + Ch(6) + Keys("c"), "ab  c", 0},
      {"Ctrl+End", Keys("abcdef") + kHome + kRight + kRight + Ext(117) + Keys("X"), "abX", 0},
      {"Ctrl+E", Keys("abcdef") + kHome + Ch(5), "", 0},
      {"Esc", Keys("abc") + Ch(27) + Keys("x"), "x", 0},
      {"Ctrl+U", Keys("abc") + kLeft + Ch(21) + Keys("x"), "x", 0},
      {"tab to the next stop", Keys("ab") + Ch(9) + Keys("c"), "ab" + Blanks(6) + "c", 0},
      {"tab at a stop", Keys("abcdefgh") + Ch(9) + Keys("c"), "abcdefgh" + Blanks(8) + "c", 0},
      {"tab overwrites", Keys("abcdefghij") + kHome + kRight + Ch(9), "a" + Blanks(7) + "ij", 0},
      {"tab inserts", Keys("abc") + kLeft + kInsert + Ch(9), "ab" + Blanks(6) + "c", 0},
      {"typed control codes are characters", Keys("a") + Ch(1) + Ch(127) + Ch(26), "a\x01\x7f\x1a",
       0},
      {"keys without a meaning beep",
       Keys("a") + Ext(72) + Ch(7) + Ch(12) + Ch(30) + Ch(31) + Ext(16) + Ext(3) + Ext(84) +
           Ext(140) + Keys("b"),
       "ab", 9},
      {"keys that yield nothing", Keys("a") + KeyEvent::NoText() + Ext(200) + Keys("b"), "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeekingHost h;
    console::Console con(h);
    con.screen().SetScreenMode();
    for (const KeyEvent& k : c.keys + kEnter) h.PressWhenIdle(k);
    std::string got = con.keyboard().ReadLine("", PromptForm::kPlain);
    // Control codes typed into the line are checked as bytes, the rest as the UTF-8 of the text.
    EXPECT_EQ(got, console::FromUtf8(c.result));
    EXPECT_EQ(h.Bells(), c.bells);
    EXPECT_TRUE(h.ScriptDone());
  }
}

TEST_F(ReadLineTest, LineHoldsAtMost255Characters) {
  const std::vector<KeyEvent> full = Keys(std::string(255, 'x'));
  Press(full + Keys("y") + Ch(9) + kRight + kHome + kInsert + Keys("z") + kEnter);
  EXPECT_EQ(Read(), std::string(255, 'x'));
  EXPECT_EQ(host.Bells(), 4);  // the 256th character, Tab, Right at the end, the insert
}

TEST_F(ReadLineTest, PastedBatchOverTheLimitIsRefusedWhole) {
  // Pasted keys enter in batches of 16: the 16th batch would make 256 characters and is refused.
  TypeAhead(Keys(std::string(256, 'x')) + kEnter);
  EXPECT_EQ(Read(), std::string(240, 'x'));
  EXPECT_EQ(host.Bells(), 1);
}

TEST_F(ReadLineTest, TypeAheadIsEnteredBeforeEditingKeys) {
  TypeAhead(Keys("abcdefghijklmnopqrstuvwxyz") + kBackspace + Keys("Z") + kHome + Keys("A") +
            kEnter + Keys("rest"));
  EXPECT_EQ(Read(), "AbcdefghijklmnopqrstuvwxyZ");
  EXPECT_EQ(keyboard.PollKey(), "r");  // keys after Enter stay in the buffer
}

TEST_F(ReadLineTest, TypingStartsAfterThePrompt) {
  struct Case {
    int row, column;
    std::string prompt;
    PromptForm form;
    int typing_row, typing_column;
  };
  const std::vector<Case> cases = {
      {12, 45, "", PromptForm::kQuestionMark, 12, 47},
      {3, 71, "0123456789", PromptForm::kPlain, 4, 1},  // the prompt ends exactly at column 80
      {3, 71, "01234567", PromptForm::kQuestionMark, 4, 1},
      {3, 75, "0123456789", PromptForm::kPlain, 4, 5},  // a prompt too long for the row wraps
      {29, 75, "012345", PromptForm::kPlain, 29, 1},    // ... and scrolls on the last row
      {3, 1, "", PromptForm::kPlain, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt + " at column " + std::to_string(c.column));
    PeekingHost h;
    console::Console con(h);
    con.screen().SetScreenMode();
    con.screen().SetCursor(c.row, c.column);
    int row = 0, column = 0;
    h.on_wait = [&] {
      if (row == 0) row = con.screen().Row(), column = con.screen().Column();
    };
    h.PressWhenIdle(kEnter);
    con.keyboard().ReadLine(c.prompt, c.form);
    EXPECT_EQ(row, c.typing_row);
    EXPECT_EQ(column, c.typing_column);
  }
}

TEST_F(ReadLineTest, CursorMarkShowsTheModeWhileWaiting) {
  screen.SetCursor(5, 10);
  std::vector<std::string> marks;
  host.on_wait = [&] {
    // The mark stands in the cell of the screen cursor: whole in overwrite, lower half in insert.
    const int x0 = (screen.Column() - 1) * 8, y0 = (screen.Row() - 1) * 16;
    std::string mark;
    for (int y = 0; y < 16; y += 15) mark += screen.Pixel(x0 + 3, y0 + y) == 15 ? '#' : '.';
    marks.push_back(mark);
  };
  Press(std::vector<KeyEvent>{kInsert, kInsert, kEnter});
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(marks, (std::vector<std::string>{"##", ".#", "##"}));
  EXPECT_TRUE(RowShows(5, ""));  // no mark is left behind
}

// 100 characters from row 5, column 70 run over rows 5, 6 and 7 (11 + 80 + 9 cells).
TEST_F(ReadLineTest, LongLineWrapsAndIsEditedAcrossRowEnds) {
  const std::string text = std::string(11, 'a') + std::string(80, 'b') + std::string(9, 'c');
  screen.SetCursor(5, 70);
  std::vector<std::pair<int, int>> cursor;
  host.on_wait = [&] { cursor.emplace_back(screen.Row(), screen.Column()); };
  // Delete at index 10 pulls the rest left over two row ends; then the cursor goes back over the
  // row end between rows 6 and 7 before Enter.
  Press(Keys(text) + kHome + std::vector<KeyEvent>(10, kRight) + kDelete + kEnd +
        std::vector<KeyEvent>(8, kLeft) + kLeft + kEnter);
  EXPECT_EQ(Read(), std::string(10, 'a') + std::string(80, 'b') + std::string(9, 'c'));
  EXPECT_TRUE(RowShows(5, std::string(69, ' ') + std::string(10, 'a') + "b"));
  EXPECT_TRUE(RowShows(6, std::string(79, 'b') + "c"));
  EXPECT_TRUE(RowShows(7, std::string(8, 'c')));  // the last cell of the longer line is blanked
  ASSERT_EQ(cursor.size(), 123u);                 // one wait before each key
  EXPECT_EQ(cursor[11], std::make_pair(5, 81));   // after 11 characters: the pending wrap
  EXPECT_EQ(cursor[100], std::make_pair(7, 10));  // after all 100
  EXPECT_EQ(cursor[cursor.size() - 2], std::make_pair(7, 1));  // 8 Lefts from the end
  EXPECT_EQ(cursor.back(), std::make_pair(6, 80));             // one more: over the row end
  // The line end goes below the row where the cursor stood, over the tail of the text.
  EXPECT_EQ(screen.Row(), 7);
  EXPECT_EQ(screen.Column(), 1);
}

TEST_F(ReadLineTest, LineOnTheLastRowScrollsTheView) {
  screen.SetCursor(27, 1);
  screen.WriteBytes("above");
  screen.SetCursor(29, 1);
  Press(Keys(std::string(80, 'a') + std::string(20, 'b')) + kHome + kDelete + kEnter);
  EXPECT_EQ(Read(), std::string(79, 'a') + std::string(20, 'b'));
  EXPECT_TRUE(RowShows(26, "above"));
  EXPECT_TRUE(RowShows(28, std::string(79, 'a') + "b"));
  EXPECT_TRUE(RowShows(29, std::string(19, 'b')));
  EXPECT_EQ(screen.Row(), 29);  // Enter at index 0 on row 28: the line end goes to row 29
}

TEST_F(ReadLineTest, LineStartingOnRow30ContinuesInTheView) {
  screen.SetCursor(30, 1);
  Press(Keys(std::string(80, 'a') + std::string(5, 'b')) + kEnter);
  EXPECT_EQ(Read(), std::string(80, 'a') + std::string(5, 'b'));
  EXPECT_TRUE(RowShows(30, std::string(80, 'a')));
  EXPECT_TRUE(RowShows(28, std::string(5, 'b')));  // Enter on row 29 scrolled once more
  EXPECT_EQ(screen.Row(), 29);
}

TEST_F(ReadLineTest, CtrlTShowsAndHidesTheKeyLine) {
  screen.SetCursor(10, 1);
  Press(Keys("a") + Ch(20) + Keys("b") + kEnter);
  EXPECT_EQ(Read(), "ab");
  EXPECT_TRUE(screen.KeyLineShown());
  std::string key_line;
  for (int key = 1; key <= 10; ++key) {
    key_line += std::to_string(key);
    key_line.resize(key * 8, ' ');
  }
  EXPECT_TRUE(RowShows(30, key_line));
  EXPECT_TRUE(RowShows(10, "ab"));
  Press(std::vector<KeyEvent>{Ch(20), kEnter});
  EXPECT_EQ(Read(), "");
  EXPECT_FALSE(screen.KeyLineShown());
  EXPECT_TRUE(RowShows(30, ""));
}

TEST_F(ReadLineTest, CtrlCIsABreakAtOnce) {
  screen.SetCursor(3, 1);
  TypeAhead(Keys("abc") + kHome + Ch(3) + Keys("zz"));
  try {
    Read();
    FAIL() << "ReadLine returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::kBreak);
  }
  EXPECT_EQ(screen.Row(), 3);
  EXPECT_EQ(screen.Column(), 4);  // the end of the line, where "*Break*" is written
  EXPECT_FALSE(host.Events().HasKey());
}

TEST_F(ReadLineTest, BreakWhileWaitingEmptiesTheBuffer) {
  Press(Keys("ab"));
  host.PressAt(5'000'000'000, KeyEvent::Break());
  try {
    Read();
    FAIL() << "ReadLine returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::kBreak);
  }
  EXPECT_FALSE(host.Events().HasKey());
  EXPECT_FALSE(host.Events().BreakPending());
}

TEST_F(ReadLineTest, PauseHoldsTheEditorUntilAKey) {
  host.PressAt(1'000'000, KeyEvent::Pause());
  host.PressAt(2'000'000, Ch('x'));  // ends the pause and is dropped
  host.PressAt(3'000'000, Ch('y'));
  host.PressAt(4'000'000, kEnter);
  EXPECT_EQ(Read(), "y");
}

TEST_F(ReadLineTest, RedirectedInputIsTypedKeys) {
  screen.SetCursor(4, 1);
  host.SetInput(
      "ab\x08"
      "c\r\nxy\x1d"
      "Z\r");
  EXPECT_EQ(Read("", PromptForm::kQuestionMark), "ac");
  EXPECT_EQ(Read("", PromptForm::kQuestionMark), "xZ");  // code 10 does nothing
  EXPECT_TRUE(RowShows(4, "? ac"));
  EXPECT_TRUE(RowShows(5, "? xZ"));
}

TEST_F(ReadLineTest, EndOfRedirectedInputFails) {
  screen.SetCursor(4, 1);
  host.SetInput("abc");
  try {
    Read();
    FAIL() << "ReadLine returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::kFailure);
    EXPECT_EQ(end.number, console::kInputPastEndOfFile);
  }
  EXPECT_TRUE(RowShows(4, "abc"));  // the echo of what came before the end
}

// The line model alone: cursor index and insert flag as the keys leave them.
TEST(LineEditor, CursorAndModeAfterKeys) {
  console::LineEditor editor;
  using A = console::EditAction;
  editor.TypeCharacters("one two");
  EXPECT_EQ(editor.Cursor(), 7u);
  editor.Apply(A::kWordLeft);
  EXPECT_EQ(editor.Cursor(), 4u);
  editor.Apply(A::kWordLeft);
  EXPECT_EQ(editor.Cursor(), 0u);
  editor.Apply(A::kWordLeft);
  EXPECT_EQ(editor.Cursor(), 0u);
  editor.Apply(A::kToggleInsert);
  const console::LineEdit typed = editor.TypeCharacters("ab");
  EXPECT_EQ(typed.first_changed, 0u);
  EXPECT_EQ(typed.old_length, 7u);
  EXPECT_EQ(editor.Text(), "abone two");
  EXPECT_TRUE(editor.InsertMode());
  const console::LineEdit cut = editor.Apply(A::kDeleteToEnd);
  EXPECT_EQ(cut.first_changed, 2u);
  EXPECT_EQ(cut.old_length, 9u);
  EXPECT_FALSE(editor.InsertMode());
  EXPECT_EQ(editor.Apply(A::kEnd).first_changed, console::LineEdit::kUnchanged);
}

}  // namespace
