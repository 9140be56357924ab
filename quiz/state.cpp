// The question pool and its draw, the location of a question number, and the draws and placement
// of the candidates. Every value is formed in double and stored as a single-precision Number.
#include "quiz/state.h"

#include "console/failure.h"
#include "quiz/line_labels.h"

namespace quiz {

namespace {

// The largest value Random gives: 1 - 2^-24.
constexpr double kLargestRandom = (16777216.0 - 1.0) / 16777216.0;

Number Pick(console::RandomSource& random, Number count) {
  return static_cast<Number>(
      console::Floor(static_cast<double>(random.Next()) * static_cast<double>(count) + 1.0));
}

// Element q only ever holds q or 0, so a number is in the pool exactly when it is a whole number
// within the range a scan over 1..total covers and its own element still holds it.
bool InPool(console::BoundedArray<Number>& numbers, Number number, double limit) {
  const double v = number;
  return v >= 1 && v <= limit && v == console::Floor(v) && numbers.At(v) == number;
}

}  // namespace

Number Plus(Number a, double b) {
  return static_cast<Number>(static_cast<double>(a) + b);
}

Number QuestionsInRun(const storage::TestSize& size) {
  return static_cast<Number>(static_cast<double>(size.topics) * size.questions);
}

bool EveryRunFinishes(const storage::TestSize& size) {
  const double topics = size.topics;
  const double questions = size.questions;
  return topics == console::Floor(topics) && questions == console::Floor(questions) &&
         topics >= 3 && questions >= 2;
}

void ResetPool(QuestionPool& pool, Number total) {
  pool.numbers.Resize(total);
  Number q = 0;
  console::CountedLoop(q, 1, total, [&] { pool.numbers.At(q) = q; });
  pool.drawn = 0;
}

Number DrawQuestion(QuestionPool& pool, Number total, console::RandomSource& random,
                    const std::function<void()>& check_break) {
  console::SetLineLabel(line::kDrawQuestion);
  const double limit = total;
  for (;;) {
    if (check_break) check_break();
    const Number drawn =
        static_cast<Number>(console::Floor(static_cast<double>(random.Next()) * limit) + 1.0);
    if (drawn == 0) continue;
    if (InPool(pool.numbers, drawn, limit)) {
      pool.numbers.At(drawn) = 0;
      pool.drawn = static_cast<Number>(static_cast<double>(pool.drawn) + 1);
      return drawn;
    }
    if (!(static_cast<double>(pool.drawn) < limit)) return drawn;
  }
}

void LocateQuestion(Number number, Number per_topic, Location& current) {
  console::SetLineLabel(line::kLocate);
  const double v = number;
  const double q = per_topic;
  const double t = console::Floor(v / q);
  if (v <= q) {
    current.topic = 1;
    current.question = number;
  }
  if (v > q) {
    console::SetLineLabel(line::kLocateBeyondFirstTopic);
    if (v > q * t) {
      current.topic = static_cast<Number>(t + 1);
      current.question = static_cast<Number>(v - q * t);
    }
    if (v == q * t) {
      current.topic = static_cast<Number>(t);
      current.question = per_topic;
    }
  }
}

Number PickTopic(console::RandomSource& random, Number topics) {
  console::SetLineLabel(line::kPickTopic);
  return Pick(random, topics);
}

Number PickQuestion(console::RandomSource& random, Number questions) {
  console::SetLineLabel(line::kPickQuestion);
  return Pick(random, questions);
}

bool CanDrawOther(Number count, Number excluded1, Number excluded2) {
  // Random gives k / 2^24 for every k below 2^24. For counts below 2^24 the products step by
  // less than 1, so every whole number between the values for 0 and for the largest Random
  // comes out of some value.
  const double edge = console::Floor(kLargestRandom * static_cast<double>(count) + 1.0);
  const double low = edge < 1 ? edge : 1;
  const double high = edge > 1 ? edge : 1;
  double values = high - low + 1;
  auto takes_one = [&](double e) { return e == console::Floor(e) && e >= low && e <= high; };
  if (takes_one(excluded1)) values -= 1;
  if (excluded2 != excluded1 && takes_one(excluded2)) values -= 1;
  return values > 0;
}

void DrawChoices(ChoiceSet& choices, Number topic, Number question, const storage::TestSize& size,
                 console::RandomSource& random, const std::function<void(int)>& step) {
  auto begin = [&](int label) {
    console::SetLineLabel(label);
    if (step) step(label);
  };
  // A draw that cannot finish would retry for ever; it ends the program in its own line instead.
  begin(line::kFirstOtherTopic);
  if (!CanDrawOther(size.topics, topic, topic))
    console::RaiseFailure(console::kIllegalFunctionCall);
  do {
    choices.first_other_topic = PickTopic(random, size.topics);
    console::SetLineLabel(line::kFirstOtherTopic);
  } while (choices.first_other_topic == topic);

  begin(line::kSecondOtherTopic);
  if (!CanDrawOther(size.topics, topic, choices.first_other_topic)) {
    console::RaiseFailure(console::kIllegalFunctionCall);
  }
  do {
    choices.second_other_topic = PickTopic(random, size.topics);
    console::SetLineLabel(line::kSecondOtherTopic);
  } while (choices.second_other_topic == topic ||
           choices.second_other_topic == choices.first_other_topic);

  begin(line::kChoices);
  if (!CanDrawOther(size.questions, question, question)) {
    console::RaiseFailure(console::kIllegalFunctionCall);
  }
  do {
    choices.shared_question = PickQuestion(random, size.questions);
    console::SetLineLabel(line::kChoices);
  } while (choices.shared_question == question);
}

Placement PlaceCandidates(ChoiceSet& choices, Number topic) {
  Placement placed;
  const Number c = topic;
  if (c < choices.first_other_topic && c != choices.shared_question) {
    choices.right = 1;
    placed = {c, choices.first_other_topic, choices.second_other_topic};
  }
  if (c > choices.first_other_topic && c != choices.shared_question) {
    choices.right = 2;
    placed = {choices.first_other_topic, c, choices.second_other_topic};
  }
  if (c == choices.shared_question) {
    choices.right = 3;
    placed = {choices.first_other_topic, choices.second_other_topic, c};
  }
  return placed;
}

}  // namespace quiz
