// Whole runs of the program on the fake host: the question order and candidates drawn from the
// random source, the answers and their scoring, quit keys, runs that follow each other, and the
// tests whose choices cannot be drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "console/failure.h"
#include "storage/report.h"
#include "tests/quiz/quiz_fixture.h"

namespace {

using quiz_testing::CellText;
using quiz_testing::Cp;
using quiz_testing::GridItems;
using quiz_testing::QuizRun;
using testing_support::CellsShow;

using Question = std::pair<int, int>;  // topic, question

std::vector<Question> Locations(const std::vector<quiz::AskedQuestion>& asked, std::size_t from,
                                std::size_t count) {
  std::vector<Question> out;
  for (std::size_t i = from; i < from + count && i < asked.size(); ++i) {
    out.emplace_back(static_cast<int>(asked[i].location.topic),
                     static_cast<int>(asked[i].location.question));
  }
  return out;
}

// The topics whose candidate stands at positions 1, 2 and 3 of the question screen, read from the
// screen: "1>" at row 8, "2>" at row 10 and "3>" at row 12, each followed by its text.
std::array<int, 3> ListedTopics(const console::Screen& screen, int topics, int o) {
  std::array<int, 3> listed{0, 0, 0};
  const char* labels[] = {"1>", "2>", "3>"};
  for (int i = 0; i < 3; ++i) {
    const int row = 8 + 2 * i;
    if (!CellsShow(screen, row, 2, labels[i], 10)) continue;
    for (int t = 1; t <= topics; ++t) {
      if (CellsShow(screen, row, 4, CellText(t, o), 10)) listed[i] = t;
    }
  }
  return listed;
}

TEST(WorkedRun, FourTopicsOfThreeQuestions) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  // Enter at the title and at the name prompt, z for the 12 questions, a key on the results, three
  // questions of the next run; the end of the input at the fourth ends the program.
  run.host.SetInput("\r\r" + std::string(12, 'z') + "x" + "zzz");
  struct Shown {
    std::array<int, 3> listed;
  };
  std::vector<Shown> shown;
  run.watch.on_question = [&](const quiz::AskedQuestion& q) {
    run.asked.push_back(q);
    shown.push_back(
        {ListedTopics(run.console->screen(), 4, static_cast<int>(q.choices.shared_question))});
  };

  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.host.Output(), "");

  const std::vector<Question> first_run = {{3, 3}, {4, 1}, {4, 2}, {2, 2}, {3, 2}, {4, 3},
                                           {3, 1}, {1, 1}, {2, 1}, {1, 3}, {2, 3}, {1, 2}};
  EXPECT_EQ(Locations(run.asked, 0, 12), first_run);

  struct Choices {
    std::array<int, 3> listed;
    int o, right;
  };
  const Choices expected[] = {{{2, 3, 4}, 1, 2},
                              {{3, 4, 1}, 2, 2},
                              {{2, 4, 1}, 3, 2},
                              {{2, 3, 4}, 1, 1},
                              {{2, 4, 3}, 3, 3}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("question " + std::to_string(i + 1));
    EXPECT_EQ(shown[i].listed, expected[i].listed);
    EXPECT_EQ(run.asked[i].choices.shared_question, expected[i].o);
    EXPECT_EQ(run.asked[i].choices.right, expected[i].right);
  }

  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].randoms, 108u);
  EXPECT_EQ(run.results[0].score.right, 12);
  EXPECT_EQ(run.results[0].score.wrong, 0);

  ASSERT_EQ(run.asked.size(), 16u);
  EXPECT_EQ(Locations(run.asked, 12, 3), (std::vector<Question>{{4, 3}, {4, 1}, {1, 1}}));
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(run.asked[i].asked, static_cast<float>(i < 12 ? i + 1 : i - 11));
  }
}

TEST(WorkedRun, EveryQuestionOnceAndTheCandidatesFollowTheirRules) {
  QuizRun run;
  run.AddTest("5,4\r\n", GridItems(5, 4));
  run.host.SetInput("\r\r" + std::string(20, 'z'));
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.asked.size(), 20u);
  std::vector<Question> seen = Locations(run.asked, 0, 20);
  std::sort(seen.begin(), seen.end());
  for (int x = 0; x < 20; ++x) EXPECT_EQ(seen[x], Question(x / 4 + 1, x % 4 + 1));
  for (const quiz::AskedQuestion& q : run.asked) {
    const quiz::ChoiceSet& c = q.choices;
    EXPECT_NE(c.first_other_topic, q.location.topic);
    EXPECT_NE(c.second_other_topic, q.location.topic);
    EXPECT_NE(c.second_other_topic, c.first_other_topic);
    EXPECT_NE(c.shared_question, q.location.question);
    EXPECT_GE(c.shared_question, 1);
    EXPECT_LE(c.shared_question, 4);
  }
}

// Keys come one at a time whenever the program waits for one.
TEST(Answers, ScoreIgnoredKeysAndQuit) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  // The right positions of the first run are 2, 2, 2, 1, ... (the worked run).
  // Question 1: "4", "0", "a", Left and Ctrl+C change nothing, then "2" is right.
  // Question 2: "1" is wrong; "q" on the notice only continues.
  // Question 3: "я" counts as right. Question 4: "й" leads back to the title, where "Q" ends.
  run.host.TypeWhenIdle("\r\r40a");
  run.host.PressWhenIdle(console::KeyEvent::Extended(75));
  run.host.TypeWhenIdle(std::string("\x03", 1) + "21q" + Cp("я") + Cp("й") + "Q\r");

  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(run.host.ScriptDone());
  EXPECT_EQ(run.host.Output(), "");
  EXPECT_EQ(run.results.size(), 0u);
  ASSERT_EQ(run.asked.size(), 4u);
  const float wrong[] = {0, 0, 1, 1};
  const float right[] = {0, 1, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(run.asked[i].score.wrong, wrong[i]) << i;
    EXPECT_EQ(run.asked[i].score.right, right[i]) << i;
  }
  // One wrong answer: a right tone, the sweep and the closing tone, a right tone.
  EXPECT_EQ(run.host.Tones().size(), 1u + 19u + 1u + 1u);
}

TEST(Answers, TonesOfRightAndWrongAnswers) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  // Question 1 right ("2"), question 2 wrong ("3"; the right one is 2), a key on the notice,
  // then a quit key and the quit word.
  run.host.TypeWhenIdle("\r\r23xqQ\r");
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.asked.size(), 3u);

  std::vector<double> pitches;
  for (const auto& t : run.host.Tones()) pitches.push_back(t.pitch_hz);
  ASSERT_EQ(pitches.size(), 21u);
  EXPECT_NEAR(pitches[0], 1000, 1);
  for (int i = 0; i < 19; ++i) EXPECT_NEAR(pitches[1 + i], 440 + 20 * i, 1) << i;
  EXPECT_NEAR(pitches[20], 1000, 1);
  // The sweep plays back to back, and the closing tone follows it without a gap.
  for (std::size_t i = 2; i < 21; ++i) {
    EXPECT_EQ(run.host.Tones()[i].start, run.host.Tones()[i - 1].end) << i;
  }
}

// Ctrl+Break is acted on within one pass of each wait: the answer wait, the notice, the results.
TEST(Answers, BreakEndsEveryWait) {
  const std::string keys[] = {"\r\r", "\r\r1", "\r\r" + std::string(12, 'z')};
  for (const std::string& before : keys) {
    SCOPED_TRACE(before.size());
    QuizRun run;
    run.AddTest("4,3\r\n", GridItems(4, 3));
    run.host.TypeWhenIdle(before);
    run.host.PressWhenIdle(console::KeyEvent::Break());
    run.host.SetOutputIsConsole(false);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.Output(), "*Break*");
    EXPECT_TRUE(run.host.ScriptDone());
  }
}

// Keys typed 9 and 14 ms after a break at the title fall within the key prompt's pause: they are
// discarded with the rest, and only the key pressed later ends the program.
TEST(Answers, KeysTypedDuringTheKeyPromptPauseAreDiscarded) {
  constexpr console::Nanos kMs = testing_support::FakeHost::kMillisecond;
  QuizRun run;
  run.host.PressAt(100 * kMs, console::KeyEvent::Break());
  run.host.PressAt(109 * kMs, console::KeyEvent::Character('a'));
  run.host.PressAt(114 * kMs, console::KeyEvent::Character('b'));
  run.host.PressAt(2000 * kMs, console::KeyEvent::Character('c'));
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(run.host.ScriptDone());
  EXPECT_EQ(run.host.Now(), 2000 * kMs);
  EXPECT_FALSE(run.host.ScreenOpen());
}

// A quit key drops the test: the next Enter asks for a name again and loads it anew.
TEST(Answers, QuitKeyReturnsToTheTitleAndDropsTheTest) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  run.host.SetInput("\r\rzQ\r\rz");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.host.Output(), "");
  ASSERT_EQ(run.asked.size(), 4u);
  EXPECT_EQ(run.file_system.Opens(), 4);  // both files, twice
  // The second load starts a fresh run that goes on with the random sequence.
  EXPECT_EQ(run.asked[2].asked, 1);
  EXPECT_EQ(run.asked[2].score.right, 0);
  EXPECT_GT(run.asked[2].randoms, run.asked[1].randoms);
}

TEST(Runs, SizeZeroShowsTheResultsAtOnceEveryRun) {
  QuizRun run;
  run.AddTest("0,0\r\n", "");
  run.host.SetInput("\r\rxy");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.asked.size(), 0u);
  ASSERT_EQ(run.results.size(), 3u);
  for (const quiz::FinishedRun& r : run.results) {
    EXPECT_EQ(r.score.right, 0);
    EXPECT_EQ(r.score.wrong, 0);
    EXPECT_EQ(r.randoms, 0u);
  }
}

// Tests whose candidates could never all be drawn end with "Illegal function call" in the line of
// the draw that cannot finish, instead of drawing for ever.
TEST(Runs, ChoicesThatCannotBeDrawnFailInTheirLine) {
  struct Case {
    const char* size;
    int topics, questions;  // the cells the item file fills
    int line;
  } cases[] = {
      {"1,3", 1, 3, 100},    // no topic but the question's own
      {"2,3", 2, 3, 110},    // one other topic only
      {"1.5,3", 2, 3, 110},  // a fractional count draws 1 or 2 only
      {"3,1", 3, 1, 120},    // no other question number
      {"4,1", 4, 1, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    QuizRun run;
    run.AddTest(std::string(c.size) + "\r\n", GridItems(c.topics, c.questions));
    run.host.SetInput("\r\r");
    run.host.SetOutputIsConsole(false);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.Output(), storage::FailureReport(console::kIllegalFunctionCall, c.line));
  }
}

// Counts where a draw can still succeed keep the plain retries.
TEST(Runs, FractionalCountsThatCanDrawRunOn) {
  QuizRun run;
  // 3 topics of 1.5 questions: o can be 1 or 2, and p = 1 or 0.5 always leaves one.
  run.AddTest("3,1.5\r\n", GridItems(3, 1));
  run.host.SetInput("\r\r" + std::string(4, 'z'));
  run.host.SetOutputIsConsole(false);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.host.Output(), "");
  EXPECT_EQ(run.results.size(), 1u);
}

// A topic count of 3.4 gives rows 0 to 3, while questions and candidates come from topic 4 too:
// the first access to such a cell ends the run, here a candidate of the third question.
TEST(Runs, FractionalTopicCountReachesBeyondTheMatrix) {
  QuizRun run;
  run.AddTest("3.4,3\r\n", GridItems(3, 3));
  run.host.SetInput("\r\r" + std::string(20, 'z'));
  run.host.SetOutputIsConsole(false);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.asked.size(), 2u);
  EXPECT_EQ(run.host.Output(), storage::FailureReport(console::kSubscriptOutOfRange, 120));
}

}  // namespace
