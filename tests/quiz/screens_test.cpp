// The screens as the user sees them: the title, the name prompt, a question with its frame, the
// wrong-answer notice, what a right answer leaves, the results; compared cell by cell (text and
// colour) and, for lines and boxes, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp866.h"
#include "console/failure.h"
#include "console/font.h"
#include "quiz/texts.h"
#include "storage/report.h"
#include "tests/quiz/quiz_fixture.h"

namespace {

using quiz_testing::CellText;
using quiz_testing::Cp;
using quiz_testing::GridItems;
using quiz_testing::QuizRun;
using testing_support::CellsShow;
using testing_support::ScreenText;
using testing_support::ShownText;

// One UTF-8 character per cell.
std::vector<std::string> SplitCells(const std::string& row) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < row.size();) {
    const std::size_t n = console::DecodeUtf8(row, i).length;
    cells.push_back(row.substr(i, n));
    i += n;
  }
  return cells;
}

// The screen a test expects: every cell blank unless something is put there; cells that a line
// crosses (or the cursor mark covers) are not compared.
class ExpectedScreen {
 public:
  ExpectedScreen() {
    for (auto& row : cells_) row.assign(80, Cell{" ", '.', false});
  }
  void Put(int row, int column, std::string_view cp866, int colour) {
    for (char byte : cp866) {
      const std::string shown = ShownText({&byte, 1});
      cells_[row - 1][column - 1] = {shown, shown == " " ? '.' : "0123456789ABCDEF"[colour], false};
      ++column;
    }
  }
  void Skip(int row, int column) { cells_[row - 1][column - 1].skip = true; }
  // A horizontal or vertical line between two pixels: the cells it crosses are not compared.
  void Line(int x1, int y1, int x2, int y2) {
    for (int row = std::min(y1, y2) / 16 + 1; row <= std::max(y1, y2) / 16 + 1; ++row) {
      for (int column = std::min(x1, x2) / 8 + 1; column <= std::max(x1, x2) / 8 + 1; ++column) {
        Skip(row, column);
      }
    }
  }
  void Box(int x1, int y1, int x2, int y2) {
    Line(x1, y1, x2, y1);
    Line(x1, y2, x2, y2);
    Line(x1, y1, x1, y2);
    Line(x2, y1, x2, y2);
  }
  // The cells that differ, listed; empty when the dump shows what is expected.
  std::string Differences(const ScreenText& dump) const {
    std::string out;
    int listed = 0;
    for (int r = 0; r < 30; ++r) {
      const std::vector<std::string> text = SplitCells(dump.rows[r]);
      for (int c = 0; c < 80; ++c) {
        const Cell& want = cells_[r][c];
        if (want.skip) continue;
        const std::string got = c < static_cast<int>(text.size()) ? text[c] : "?";
        const char got_colour = dump.colours[r][c];
        if (got == want.text && got_colour == want.colour) continue;
        if (++listed > 20) return out + "...\n";
        out += "(" + std::to_string(r + 1) + "," + std::to_string(c + 1) + ") want '" + want.text +
               "'/" + want.colour + " got '" + got + "'/" + got_colour + "\n";
      }
    }
    return out;
  }

 private:
  struct Cell {
    std::string text;
    char colour;
    bool skip;
  };
  std::vector<Cell> cells_[30];
};

#define EXPECT_SCREEN(expected, dump) \
  EXPECT_EQ((expected).Differences(dump), "") << (dump).ToString()

// Whether the cells show the text's glyphs below their top pixel row, which a line crosses.
bool ShowsUnderTopLine(const console::Screen& screen, int row, int column, std::string_view cp866,
                       int colour) {
  for (char c : cp866) {
    const std::uint8_t* glyph = console::kFont[static_cast<std::uint8_t>(c)];
    for (int r = 1; r < 16; ++r) {
      for (int x = 0; x < 8; ++x) {
        const int want = (glyph[r] & (0x80 >> x)) ? colour : 0;
        if (screen.Pixel((column - 1) * 8 + x, (row - 1) * 16 + r) != want) return false;
      }
    }
    ++column;
  }
  return true;
}

// Every pixel of the line has the colour.
bool LineIs(const console::Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
      if (screen.Pixel(x, y) != colour) return false;
    }
  }
  return true;
}

int CountPixels(const console::Screen& screen, int colour) {
  int n = 0;
  for (std::uint8_t p : screen.pixels()) n += p == colour;
  return n;
}

const ScreenText* FindDump(const std::vector<ScreenText>& dumps, int row,
                           const std::string& cp866) {
  for (const ScreenText& d : dumps) {
    if (d.rows[row - 1].find(ShownText(cp866)) != std::string::npos) return &d;
  }
  return nullptr;
}

const int kFrame[][4] = {{0, 400, 630, 400}, {0, 0, 630, 0},     {630, 0, 630, 400},
                         {0, 20, 630, 20},   {0, 70, 630, 70},   {0, 320, 630, 320},
                         {0, 300, 630, 300}, {0, 360, 630, 360}, {0, 0, 0, 400}};

// The first question of the worked 4 x 3 run: (3, 3), candidates of topics 2, 3, 4 with o = 1.
ExpectedScreen FirstQuestion() {
  ExpectedScreen e;
  for (const auto& l : kFrame) e.Line(l[0], l[1], l[2], l[3]);
  e.Put(3, 2, ">" + CellText(3, 3), 15);
  e.Put(8, 2, "1>" + CellText(2, 1), 10);
  e.Put(10, 2, "2>" + CellText(3, 1), 10);
  e.Put(12, 2, "3>" + CellText(4, 1), 10);
  e.Put(22, 18, quiz::texts::kInstruction, 10);
  e.Put(24, 29, quiz::texts::kContact, 13);
  e.Put(24, 60, quiz::texts::kAwaiting, 15);
  e.Put(25, 35, quiz::texts::kQuitFooter, 13);
  return e;
}

struct Watched {
  QuizRun run;
  Watched(const std::string& keys) {
    run.AddTest("4,3\r\n", GridItems(4, 3));
    run.host.keep_dumps = true;
    run.host.TypeWhenIdle(keys);
  }
};

TEST(TitleScreen, TextsBoxAndPrompt) {
  Watched w("Q\r");
  EXPECT_EQ(w.run.Run(), 0);
  ASSERT_FALSE(w.run.host.dumps.empty());
  ExpectedScreen e;
  e.Put(10, 29, quiz::texts::kContact, 12);
  e.Put(11, 22, quiz::texts::kStartPrompt, 11);
  e.Put(12, 30, quiz::texts::kQuitHint, 8);
  e.Put(12, 45, "?", 15);
  e.Skip(12, 47);  // the cursor mark of the line editor
  e.Box(120, 130, 490, 200);
  EXPECT_SCREEN(e, w.run.host.dumps[0]);
}

TEST(TitleScreen, BoxPixels) {
  Watched w("Q\r");
  int looked = 0;
  w.run.host.on_change = [&](const console::Screen& s) {
    if (!CellsShow(s, 12, 30, quiz::texts::kQuitHint.substr(0, 13), 8)) return;
    ++looked;
    EXPECT_TRUE(LineIs(s, 120, 130, 490, 130, 14));
    EXPECT_TRUE(LineIs(s, 120, 200, 490, 200, 14));
    EXPECT_TRUE(LineIs(s, 120, 130, 120, 200, 14));
    EXPECT_TRUE(LineIs(s, 490, 130, 490, 200, 14));
    EXPECT_EQ(CountPixels(s, 14), 2 * 371 + 2 * 69);  // nothing else in yellow
  };
  EXPECT_EQ(w.run.Run(), 0);
  EXPECT_GT(looked, 0);
}

// A quit word ends the program; any other line, the empty one included, asks for a test, whose
// prompt then meets the end of the input.
TEST(TitleScreen, QuitWords) {
  struct Case {
    std::string line;
    bool quits;
  } cases[] = {{"q", true},     {"Q", true},   {Cp("й"), true}, {Cp("Й"), true}, {"  Q  ", true},
               {"quit", false}, {"QQ", false}, {"", false},     {Cp("я"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QuizRun run;
    run.host.SetInput(c.line + "\r");
    run.host.SetOutputIsConsole(false);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.Output(),
              c.quits ? "" : storage::FailureReport(console::kInputPastEndOfFile, 60));
  }
}

TEST(TestPrompt, ClearedScreenBoxAndPrompt) {
  Watched w("\r");
  EXPECT_THROW(w.run.Run(), testing_support::FakeHost::Exhausted);
  const ScreenText* dump =
      FindDump(w.run.host.dumps, 13, std::string(quiz::texts::kTestNamePrompt));
  ASSERT_NE(dump, nullptr);
  ExpectedScreen e;
  e.Box(100, 150, 630, 250);
  e.Put(13, 15, quiz::texts::kTestNamePrompt, 15);  // the colour the title left
  e.Skip(13, 65);
  EXPECT_SCREEN(e, *dump);
}

TEST(QuestionScreen, TextsFrameAndCounters) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  run.host.SetInput("\r\r" + std::string(12, 'z'));
  int checked = 0;
  run.watch.on_question = [&](const quiz::AskedQuestion& q) {
    const console::Screen& s = run.console->screen();
    const std::string left = console::FormatNumber(static_cast<float>(13 - q.asked)) + " ";
    EXPECT_TRUE(ShowsUnderTopLine(s, 1, 2, Cp("всего вопросов> 12 "), 14)) << q.asked;
    EXPECT_TRUE(ShowsUnderTopLine(s, 1, 55, Cp("осталось вопросов>") + left, 14)) << q.asked;
    for (const auto& l : kFrame) EXPECT_TRUE(LineIs(s, l[0], l[1], l[2], l[3], 13)) << q.asked;
    if (q.asked == 1) {
      EXPECT_SCREEN(FirstQuestion(), testing_support::DumpText(s));
      // Nothing of the right-answer counter before the first answer.
      EXPECT_TRUE(ShowsUnderTopLine(s, 1, 25, "   ", 0));
    }
    ++checked;
  };
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(checked, 12);
}

TEST(QuestionScreen, WrongAnswerNotice) {
  Watched w("\r\r1xqQ\r");  // the right candidate of the first question is 2
  EXPECT_EQ(w.run.Run(), 0);
  const ScreenText* dump = FindDump(w.run.host.dumps, 24, Cp("НЕПРАВИЛЬНО"));
  ASSERT_NE(dump, nullptr);
  ExpectedScreen e = FirstQuestion();
  e.Put(20, 27, Cp("неправильных ответов> 1 "), 11);
  e.Put(25, 5, quiz::texts::kPressAnyKey, 12);
  e.Put(24, 55, Cp(" правильный ответ >  2 "), 12);
  e.Put(24, 10, quiz::texts::kWrong, 12);
  EXPECT_SCREEN(e, *dump);
}

TEST(QuestionScreen, WhatARightAnswerLeaves) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  run.host.SetInput("\r\r2");  // right; the end of the input at the second question
  run.dump_questions = true;
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.question_dumps.size(), 2u);
  // The second question, (4, 1), lists topics 3, 4, 1 with o = 2, drawn over what the feedback
  // of the first left: the counters and the praise.
  ExpectedScreen e;
  for (const auto& l : kFrame) e.Line(l[0], l[1], l[2], l[3]);
  e.Put(3, 2, ">" + CellText(4, 1), 15);
  e.Put(8, 2, "1>" + CellText(3, 2), 10);
  e.Put(10, 2, "2>" + CellText(4, 2), 10);
  e.Put(12, 2, "3>" + CellText(1, 2), 10);
  e.Put(20, 27, Cp("неправильных ответов> 0 "), 11);
  e.Put(22, 18, quiz::texts::kInstruction, 10);
  e.Put(24, 10, quiz::texts::kPraise, 13);
  e.Put(24, 29, quiz::texts::kContact, 13);
  e.Put(24, 60, quiz::texts::kAwaiting, 15);
  e.Put(25, 35, quiz::texts::kQuitFooter, 13);
  EXPECT_SCREEN(e, run.question_dumps[1]);
}

TEST(QuestionScreen, RightCounterOnTheSecondQuestion) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  run.host.SetInput("\r\r2");
  bool seen = false;
  run.watch.on_question = [&](const quiz::AskedQuestion& q) {
    if (q.asked != 2) return;
    seen = true;
    EXPECT_TRUE(ShowsUnderTopLine(run.console->screen(), 1, 25, Cp("правильных ответов> 1 "), 14));
  };
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(seen);
}

// A candidate of 78 bytes does not fit behind its label: it starts on the next row and pushes
// the rest of the list down.
TEST(QuestionScreen, LongCandidatesPushTheListDown) {
  std::string items;
  for (int t = 1; t <= 4; ++t) {
    for (int q = 1; q <= 3; ++q) {
      std::string text = CellText(t, q);
      items += text + std::string(78 - text.size(), '.') + "\r\n";
    }
  }
  QuizRun run;
  run.AddTest("4,3\r\n", items);
  run.host.SetInput("\r\r");
  bool seen = false;
  run.watch.on_question = [&](const quiz::AskedQuestion&) {
    seen = true;
    const console::Screen& s = run.console->screen();
    const auto text = [](int t) { return CellText(t, 1) + std::string(74, '.'); };
    EXPECT_TRUE(CellsShow(s, 8, 2, "1>" + std::string(75, ' '), 10));
    EXPECT_TRUE(CellsShow(s, 9, 2, text(2).substr(1), 10));  // column 1 lies under the left edge
    EXPECT_TRUE(CellsShow(s, 11, 2, "2>" + std::string(75, ' '), 10));
    EXPECT_TRUE(CellsShow(s, 12, 2, text(3).substr(1), 10));
    EXPECT_TRUE(CellsShow(s, 14, 2, "3>", 10));
    EXPECT_TRUE(CellsShow(s, 15, 2, text(4).substr(1), 10));
    EXPECT_TRUE(LineIs(s, 0, 0, 0, 400, 13));
  };
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(seen);
}

TEST(ResultsScreen, TotalsInTheBox) {
  Watched w("\r\r" + std::string(11, 'z') + "1xyqQ\r");  // the last right candidate is not 1
  EXPECT_EQ(w.run.Run(), 0);
  const ScreenText* dump = FindDump(w.run.host.dumps, 10, std::string(quiz::texts::kTestOver));
  ASSERT_NE(dump, nullptr);
  ExpectedScreen e;
  e.Box(120, 130, 490, 200);
  e.Put(10, 21, quiz::texts::kTestOver, 15);
  e.Put(11, 27, Cp("неправильных ответов> 1 "), 12);
  e.Put(12, 28, Cp("правильных ответов> 11 "), 10);
  EXPECT_SCREEN(e, *dump);
  // The key on the results starts the next run at its first question.
  ASSERT_EQ(w.run.asked.size(), 13u);
  EXPECT_EQ(w.run.asked[12].asked, 1);
  EXPECT_EQ(w.run.asked[12].score.wrong, 0);
}

// After a quit key the title is drawn again on a cleared screen.
TEST(TitleScreen, AgainAfterAQuitKey) {
  Watched w("\r\rqQ\r");
  EXPECT_EQ(w.run.Run(), 0);
  ASSERT_GE(w.run.host.dumps.size(), 2u);
  ExpectedScreen e;
  e.Put(10, 29, quiz::texts::kContact, 12);
  e.Put(11, 22, quiz::texts::kStartPrompt, 11);
  e.Put(12, 30, quiz::texts::kQuitHint, 8);
  e.Put(12, 45, "? Q", 15);  // the quit word being typed
  e.Skip(12, 48);
  e.Box(120, 130, 490, 200);
  EXPECT_SCREEN(e, w.run.host.dumps.back());
}

// The test in use, as a back end may show it: none at the title, the name as typed once loaded.
TEST(TestInUse, NamedOnceLoadedAndNoneAgainAtTheTitle) {
  struct NamingHost : testing_support::FakeHost {
    void TestChanged(std::string_view name) override { names.emplace_back(name); }
    std::vector<std::string> names;
  } host;
  storage::MemoryFileSystem files;
  files.SetCurrentDirectory("/work");
  files.AddFile("/work/quiz1", "3,2\r\n");
  files.AddFile("/work/quiz", GridItems(3, 2));
  host.Type(
      "\rQuiz\rq"
      "q\r");  // the test, a quit key at its first question, the quit word
  EXPECT_EQ(quiz::RunProgram(host, files), 0);
  EXPECT_EQ(host.names, (std::vector<std::string>{"", "Quiz", ""}));
}

}  // namespace
