// What the observer is told over whole runs: the loaded test, each question with the texts the
// screen lists, each answer with its result and the clock, the end of every run, the title again.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "quiz/screens.h"
#include "tests/quiz/quiz_fixture.h"

namespace {

using quiz_testing::CellText;
using quiz_testing::GridItems;
using quiz_testing::QuizRun;

// The right number of the first question of the second run: the sequence is fixed, so a first
// program finds it and a second one answers it wrongly.
int RightOfTheSecondRunsFirst() {
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  run.host.SetInput("\r\r" + std::string(6, 'z') + "x" + "q" + "q\r");
  run.Run();
  return run.asked.size() == 7 ? int(run.asked[6].choices.right) : 0;
}

TEST(Observer, TellsEveryQuestionAnswerAndRun) {
  const int right = RightOfTheSecondRunsFirst();
  ASSERT_NE(right, 0);
  const char wrong_key = static_cast<char>('0' + right % 3 + 1);
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  // A full run answered with z (the right one), a key on the results; in the second run a wrong
  // key, any key for its notice, z, then a quit key; the quit word at the title ends the program.
  run.host.SetInput("\r\r" + std::string(6, 'z') + "x" + wrong_key + "xzq" + "q\r");
  std::vector<std::string> events;
  std::vector<quiz::GivenAnswer> answers;
  run.watch.on_test = [&](std::string_view name, const storage::TestSize& size) {
    events.push_back("test " + std::string(name) + " " + std::to_string(int(size.topics)));
  };
  run.watch.on_answer = [&](const quiz::GivenAnswer& a) { answers.push_back(a); };
  run.watch.on_title = [&] { events.push_back("title"); };
  const auto collect = run.watch.on_question;
  run.watch.on_question = [&](const quiz::AskedQuestion& q) {
    collect(q);
    events.push_back("q" + std::to_string(q.run));
  };
  run.watch.on_results = [&](const quiz::FinishedRun& r) {
    events.push_back("results " + std::to_string(r.run) + " " + std::to_string(int(r.score.right)));
  };
  run.Run();

  const std::vector<std::string> expected = {"title", "test test 3", "q1", "q1", "q1", "q1",   "q1",
                                             "q1",    "results 1 6", "q2", "q2", "q2", "title"};
  EXPECT_EQ(events, expected);
  ASSERT_EQ(run.asked.size(), 9u);
  ASSERT_EQ(answers.size(), 9u);
  for (std::size_t i = 0; i < run.asked.size(); ++i) {
    const quiz::AskedQuestion& q = run.asked[i];
    SCOPED_TRACE("question " + std::to_string(i));
    const int topic = int(q.location.topic), o = int(q.choices.shared_question);
    EXPECT_EQ(q.question, CellText(topic, int(q.location.question)));
    // The right number names the candidate from the question's own topic; the others come from
    // the two other topics, all at the shared question number.
    EXPECT_EQ(q.candidates[int(q.choices.right) - 1], CellText(topic, o));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(q.candidates[c].substr(2), "Q" + std::to_string(o));
    EXPECT_EQ(answers[i].asked, q.asked);
    EXPECT_EQ(answers[i].run, q.run);
    EXPECT_GE(answers[i].answered_at, q.shown_at);
  }
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(answers[i].result, quiz::AnswerResult::kRight);
    EXPECT_EQ(answers[i].key, "z");
  }
  EXPECT_EQ(answers[6].pressed, wrong_key - '0');
  EXPECT_EQ(answers[6].result, quiz::AnswerResult::kWrong);
  EXPECT_EQ(answers[7].pressed, int(run.asked[7].choices.right));
  EXPECT_EQ(answers[7].result, quiz::AnswerResult::kRight);
  EXPECT_EQ(answers[8].result, quiz::AnswerResult::kQuit);
  EXPECT_EQ(answers[8].pressed, 0);
}

// The rows told for each candidate are those its entry takes in the list on the screen as the
// question waits: texts behind their label, texts that start on the next row, texts over several
// rows, and texts long enough to scroll the list up out of the view.
TEST(Observer, TellsTheRowsEachCandidateTakesOnTheScreen) {
  const struct {
    std::size_t length;
    std::array<int, 3> first, last;
  } cases[] = {
      {5, {8, 10, 12}, {9, 11, 13}},    {77, {8, 10, 12}, {9, 11, 13}},
      {78, {8, 11, 14}, {10, 13, 16}},  {160, {8, 12, 16}, {11, 15, 19}},
      {240, {8, 13, 18}, {12, 17, 22}}, {480, {6, 14, 22}, {13, 21, 29}},
      {600, {1, 10, 20}, {9, 19, 29}},  {2000, {0, 1, 3}, {0, 2, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("texts of " + std::to_string(c.length) + " bytes");
    // Each cell's text is one letter of its own, so that each candidate's rows show on screen.
    std::string items;
    for (char letter = 'A'; letter < 'A' + 6; ++letter)
      items += std::string(c.length, letter) + "\r\n";
    QuizRun run;
    run.AddTest("3,2\r\n", items);
    run.host.SetInput("\r\rqq\r");
    int checked = 0;
    run.watch.on_question = [&](const quiz::AskedQuestion& q) {
      ++checked;
      EXPECT_EQ(q.first_row, c.first);
      EXPECT_EQ(q.last_row, c.last);
      const console::Screen& screen = *run.host.screen;
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("candidate " + std::to_string(i + 1));
        // The rows that hold this candidate's letter.
        int top = 0, bottom = 0;
        for (int row = 1; row <= console::kRows; ++row) {
          for (int column = 1; column <= console::kColumns; ++column) {
            if (screen.CellAt(row, column).byte == std::uint8_t(q.candidates[i][0])) {
              if (top == 0) top = row;
              bottom = row;
              break;
            }
          }
        }
        if (q.last_row[i] == 0) {
          EXPECT_EQ(bottom, 0);
          continue;
        }
        EXPECT_EQ(bottom, q.last_row[i] - 1);
        const bool label_shown =
            top == 0 || top > q.first_row[i] || quiz::FitsBehindLabel(c.length);
        if (!label_shown) continue;
        EXPECT_EQ(screen.CellAt(q.first_row[i], quiz::kMarkColumn).byte, '1' + i);
        EXPECT_EQ(top, quiz::FitsBehindLabel(c.length) ? q.first_row[i] : q.first_row[i] + 1);
      }
    };
    run.Run();
    EXPECT_EQ(checked, 1);
  }
}

}  // namespace
