// The program's waits on the fake host: slow redirected input arrives through the one wait with
// the screen presented, waits sleep until something arrives, and a stop request ends every wait
// without a key prompt.
#include <gtest/gtest.h>

#include <string>

#include "console/failure.h"
#include "tests/quiz/quiz_fixture.h"

namespace {

using console::KeyEvent;
using console::Nanos;
using quiz_testing::GridItems;
using quiz_testing::QuizRun;

constexpr Nanos kSecond = 1'000'000'000;

TEST(Waits, SlowRedirectedInputFindsTheScreenPresented) {
  QuizRun run;
  run.AddTest("4,3\r\n", GridItems(4, 3));
  // Enter at the title, Enter for the default test, then one answer: a second apart each.
  run.host.SetSlowInput({{1 * kSecond, "\r"}, {2 * kSecond, "\r"}, {3 * kSecond, "z"}},
                        10 * kSecond);
  int arrivals = 0;
  run.host.before_input = [&] {
    ++arrivals;
    // What the person sees while the input is slow is the screen as the program left it.
    EXPECT_EQ(run.host.Presented(), run.console->screen().pixels()) << "chunk " << arrivals;
  };
  EXPECT_EQ(run.Run(), 0);  // the end of the input at a key poll is a normal end
  EXPECT_EQ(arrivals, 3);
  ASSERT_EQ(run.asked.size(), 2u);  // the answer was taken and the next question shown
  EXPECT_EQ(run.host.Now(), 10 * kSecond);
  // Ten seconds of slow input take a handful of waits, not one every few milliseconds.
  EXPECT_LE(run.host.Waits(), 40);
}

TEST(Waits, QuestionAndResultsSleepUntilAKey) {
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  run.host.PressAt(1, KeyEvent::Character('\r'));
  run.host.PressAt(2, KeyEvent::Character('\r'));
  // Each key comes a minute after the one before: 6 answers, then a key at the results.
  for (int i = 1; i <= 7; ++i) run.host.PressAt(60 * i * kSecond, KeyEvent::Character('z'));
  run.host.PressAt(8 * 60 * kSecond, KeyEvent::Break());
  run.host.SetOutputIsConsole(false);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.host.Output(), "*Break*");
  ASSERT_EQ(run.results.size(), 1u);
  // Eight minutes of waiting: a few waits per key (pumps, tones), none while nothing arrives.
  EXPECT_LE(run.host.Waits(), 8 * 12);
}

TEST(Waits, KeysDuringTheWrongAnswerSweepDoNotMakeItSpin) {
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  run.host.TypeWhenIdle("\r\r");
  int waits_at_question = -1;
  run.watch.on_question = [&](const quiz::AskedQuestion& q) {
    if (waits_at_question >= 0) return;
    waits_at_question = run.host.Waits();
    // A wrong answer, then keys typed while the sweep sounds.
    const char wrong = q.choices.right == 1 ? '2' : '1';
    run.host.Type(std::string(1, wrong));
    for (int i = 1; i <= 5; ++i) {
      run.host.PressAt(run.host.Now() + i * 50'000'000, KeyEvent::Character('x'));
    }
    run.host.PressAt(run.host.Now() + 10 * kSecond, KeyEvent::Break());
  };
  run.host.SetOutputIsConsole(false);
  EXPECT_EQ(run.Run(), 0);
  // 19 tones of the sweep plus the five keys, each ending one wait; no wait repeats at once.
  EXPECT_LE(run.host.Waits() - waits_at_question, 19 + 5 + 10);
}

// A stop at the title prompt, at a question and during the wrong answer's sweep: each is asked
// for once the program stands there, and the counts of questions and tones show where it ended.
TEST(Waits, StopEndsTheProgramWithoutTheKeyPrompt) {
  constexpr std::size_t kSweepTones = 19;
  enum class At { kTitle, kQuestion, kSweep };
  const struct {
    const char* name;
    At at;
    std::size_t asked;
  } cases[] = {
      {"title", At::kTitle, 0},
      {"question", At::kQuestion, 1},
      {"sweep", At::kSweep, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuizRun run;
    run.AddTest("3,2\r\n", GridItems(3, 2));
    if (c.at == At::kTitle) {
      run.host.RequestStopAt(kSecond);
    } else {
      run.host.TypeWhenIdle("\r\r");
    }
    const auto keep = run.watch.on_question;
    run.watch.on_question = [&](const quiz::AskedQuestion& q) {
      keep(q);
      if (c.at == At::kSweep) {
        run.host.Type(q.choices.right == 1 ? "2" : "1");
        // The first sweep tone lasts 0.44 s: the stop comes while the sweep is still queued.
        run.host.RequestStopAt(run.host.Now() + kSecond / 2);
      } else {
        run.host.RequestStopAt(run.host.Now() + 1);
      }
    };
    // With the script empty, a key prompt would wait for ever and the fake host would throw.
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.host.ScreenOpen());
    EXPECT_EQ(run.host.Error(), "*Break*\n");
    EXPECT_EQ(run.asked.size(), c.asked);
    if (c.at == At::kSweep) {
      EXPECT_GE(run.host.Tones().size(), 1u);
      EXPECT_LT(run.host.Tones().size(), kSweepTones);
    } else {
      EXPECT_TRUE(run.host.Tones().empty());
    }
  }
}

}  // namespace
