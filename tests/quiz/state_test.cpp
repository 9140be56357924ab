// The pure steps of the quiz: the topic and question of a question number, the placement of the
// right candidate, which draws can finish, and the question pool with its sizing failures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "console/failure.h"
#include "quiz/state.h"
#include "tests/support/pool_scan.h"

namespace {

using console::ProgramEnd;
using quiz::Location;

TEST(LocateQuestion, TopicAndQuestionOfANumber) {
  struct Case {
    float x, per_topic, topic, question;
  } cases[] = {
      {1, 3, 1, 1},
      {3, 3, 1, 3},
      {4, 3, 2, 1},
      {6, 3, 2, 3},
      {7, 3, 3, 1},
      {1, 1, 1, 1},
      {5, 1, 5, 1},  // one question per topic: x equals Q x t
      {127 * 127, 127, 127, 127},
      {3, 1.5, 2, 1.5},
      {2, 1.5, 2, 0.5},
  };
  for (const Case& c : cases) {
    Location at;
    quiz::LocateQuestion(c.x, c.per_topic, at);
    EXPECT_EQ(at.topic, c.topic) << c.x << " of " << c.per_topic;
    EXPECT_EQ(at.question, c.question) << c.x << " of " << c.per_topic;
  }
}

TEST(PlaceCandidates, TheRuleComparesTopicWithQuestionNumber) {
  struct Case {
    float c, d1, d2, o;
    int right;
    float first, second, third;
  } cases[] = {
      {1, 3, 2, 2, 1, 1, 3, 2},  // c < d1
      {3, 1, 2, 2, 2, 1, 3, 2},  // c > d1
      {2, 1, 3, 2, 3, 1, 3, 2},  // c equals o, whatever d1 is
      {2, 3, 1, 2, 3, 3, 1, 2},
  };
  for (const Case& k : cases) {
    quiz::ChoiceSet choices{k.d1, k.d2, k.o, 0};
    const quiz::Placement placed = quiz::PlaceCandidates(choices, k.c);
    EXPECT_EQ(choices.right, k.right) << k.c << " " << k.d1 << " " << k.o;
    EXPECT_EQ(placed.first, k.first);
    EXPECT_EQ(placed.second, k.second);
    EXPECT_EQ(placed.third, k.third);
  }
}

TEST(CanDrawOther, WhetherAnyValueOfRandomGivesAnotherNumber) {
  struct Case {
    float count, excluded1, excluded2;
    bool can;
  } cases[] = {
      {1, 1, 1, false},    {2, 1, 1, true},          {2, 1, 2, false},
      {3, 1, 2, true},     {1.5, 1, 2, false},        // floor(r * 1.5 + 1) is 1 or 2
      {1.5, 1, 1, true},   {1.0000001f, 1, 1, true},  // just above 1, 2 can come out
      {2, 0.5, 0.5, true},                            // a fractional question number is never drawn
      {0, 1, 1, false},    {0, 2, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quiz::CanDrawOther(c.count, c.excluded1, c.excluded2), c.can)
        << c.count << " without " << c.excluded1 << ", " << c.excluded2;
  }
}

TEST(DrawChoices, TheOtherTopicsOfAThreeTopicTest) {
  console::RandomSource random;
  const storage::TestSize size{3, 2};
  for (int i = 0; i < 50; ++i) {
    quiz::ChoiceSet choices;
    const float c = static_cast<float>(i % 3 + 1), p = static_cast<float>(i % 2 + 1);
    quiz::DrawChoices(choices, c, p, size, random);
    EXPECT_EQ(std::set<float>({c, choices.first_other_topic, choices.second_other_topic}),
              std::set<float>({1, 2, 3}));
    EXPECT_EQ(choices.shared_question, 3 - p);  // the other question of the pair
  }
}

using testing_support::DrawByScan;

TEST(QuestionPool, EveryNumberOnceAndTheDrawsOfAScan) {
  for (float total : {1.0f, 7.0f, 7.5f, 100.0f}) {
    SCOPED_TRACE(total);
    console::RandomSource a, b;
    quiz::QuestionPool pool, scanned;
    quiz::ResetPool(pool, total);
    quiz::ResetPool(scanned, total);
    std::set<float> seen;
    // Past the last number of a whole total too: the empty pool gives the number drawn, as a
    // scan does. (With a fractional total a draw from the empty pool would not end.)
    const int draws = static_cast<int>(total) + (total == std::floor(total) ? 2 : 0);
    for (int k = 0; k < draws; ++k) {
      const float x = quiz::DrawQuestion(pool, total, a);
      EXPECT_EQ(DrawByScan(scanned, total, b), x);
      EXPECT_EQ(a.Count(), b.Count());
      if (k < static_cast<int>(total)) seen.insert(x);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), std::floor(total));
    EXPECT_EQ(pool.drawn, std::floor(total));
  }
}

// A fractional count leaves the numbers above floor(T) out of the pool; they are drawn again.
TEST(QuestionPool, FractionalTotal) {
  console::RandomSource random;
  quiz::QuestionPool pool;
  quiz::ResetPool(pool, 7.5f);
  EXPECT_EQ(pool.numbers.Elements(), 9u);  // 0..R(7.5) = 0..8
  std::set<float> seen;
  for (int k = 0; k < 7; ++k) seen.insert(quiz::DrawQuestion(pool, 7.5f, random));
  EXPECT_EQ(seen, std::set<float>({1, 2, 3, 4, 5, 6, 7}));
}

TEST(QuestionPool, SizingFailures) {
  struct Case {
    float total;
    int failure;  // 0: sized
  } cases[] = {{16383, 0},
               {16384, console::kSubscriptOutOfRange},
               {40000, console::kOverflow},
               {-2, console::kSubscriptOutOfRange}};
  for (const Case& c : cases) {
    quiz::QuestionPool pool;
    int failure = 0;
    try {
      quiz::ResetPool(pool, c.total);
    } catch (const ProgramEnd& end) {
      failure = end.number;
    }
    EXPECT_EQ(failure, c.failure) << c.total;
  }
}

}  // namespace
