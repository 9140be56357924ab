// The quiz's program-wide state and the pure steps over it: the question pool and its draw, the
// topic and question of a question number, and the draws and placement of the three candidates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/numbers.h"
#include "storage/test_files.h"

namespace quiz {

using console::Number;

struct QuestionPool {
  // Element q holds q until question q is drawn, then 0; element 0 is never used.
  console::BoundedArray<Number> numbers;
  Number drawn = 0;  // numbers drawn in this run
};

struct ChoiceSet {
  Number first_other_topic = 0;
  Number second_other_topic = 0;
  Number shared_question = 0;  // the question number of all three candidates
  Number right = 0;            // position 1-3 of the candidate from the question's own topic
};

struct Score {
  Number wrong = 0;
  Number right = 0;
};

struct Location {
  Number topic = 0;
  Number question = 0;
};

struct QuizState {
  storage::TestSize size;
  storage::TestData data;
  QuestionPool pool;
  int run = 0;       // runs of the loaded test begun so far
  Number total = 0;  // T: questions in a run
  Number asked = 0;  // k: the number of the question being asked
  Location current;  // the topic c and question p of the question being asked
  ChoiceSet choices;
  Score score;
  std::string key;  // the last key polled
  Number answer = 0;
  std::string title_line;
  std::string base_name;
};

// a + b formed in double and stored as a Number, as the quiz's counters are.
Number Plus(Number a, double b);

// T, the questions in a run: the topic count times the questions per topic.
Number QuestionsInRun(const storage::TestSize& size);

// Whether every draw of every run finishes and reads only cells of the matrix: whole counts, at
// least three topics for the candidates and two questions in each topic.
bool EveryRunFinishes(const storage::TestSize& size);

// Resizes the pool to 0..R(total), puts q into element q for q = 1..total, zeroes the count.
void ResetPool(QuestionPool& pool, Number total);
// Draws a number still in the pool and removes it: floor(Random() * total) + 1, drawn again while
// the number was taken before. `check_break` runs before every draw. Whether a number is still in
// the pool is read from its own element, which gives what a scan of the pool would.
Number DrawQuestion(QuestionPool& pool, Number total, console::RandomSource& random,
                    const std::function<void()>& check_break = {});

// Sets `current` to the topic and question of the question `number` (of the run's 1..total) with
// `per_topic` questions per topic. For counts that are no whole numbers a case can match no rule;
// `current` then stays.
void LocateQuestion(Number number, Number per_topic, Location& current);

// floor(Random() * count + 1), formed exactly in double.
Number PickTopic(console::RandomSource& random, Number topics);
Number PickQuestion(console::RandomSource& random, Number questions);

// Draws the two other topics and the shared question for the question (topic, question), each draw
// a step of its own line; `step` runs at the start of each with the line label. A draw that no
// value of Random could finish raises "Illegal function call" in the line of its step.
void DrawChoices(ChoiceSet& choices, Number topic, Number question, const storage::TestSize& size,
                 console::RandomSource& random, const std::function<void(int)>& step = {});

// Whether floor(Random() * count + 1) can give a value other than the excluded ones.
bool CanDrawOther(Number count, Number excluded1, Number excluded2);

// The topics listed at positions 1, 2 and 3; also sets choices.right.
struct Placement {
  Number first = 0, second = 0, third = 0;
};
Placement PlaceCandidates(ChoiceSet& choices, Number topic);

}  // namespace quiz
