// One run's sequence as the quiz draws it: the pool reset, the counted loop over the questions,
// each question's draw and location, the candidates' draws and their placement. The quiz's
// screens play it with the screen's steps at its hooks, and quiz-check plays it to replay the
// quiz's runs; both take the same draws in the same order under the same line labels.
#pragma once

#include "console/numbers.h"
#include "quiz/state.h"

namespace quiz {

// What a player adds to the run at each of its places. Every hook runs with the line label of
// its step recorded; a hook may end the program by a throw.
class RunHooks {
 public:
  virtual ~RunHooks() = default;
  // At the start of every step and before every draw of a question number.
  virtual void CheckBreak() {}
  // The run has begun (state.run counts it): the quiz clears the screen.
  virtual void RunBegins() {}
  // state.current holds the question's topic and number: the quiz writes it with the counters.
  virtual void QuestionLocated() {}
  // state.choices holds the candidates' draws: the quiz draws the frame and the footers.
  virtual void ChoicesDrawn() {}
  // The topics of the candidates 1, 2 and 3 (state.choices.right names the right one): the quiz
  // lists their texts.
  virtual void CandidatesPlaced(const Placement& /*placed*/) {}
  // The question is complete; false leaves the run before its end.
  virtual bool QuestionReady() { return true; }
};

// Plays one run over `state`: its size gives the run's length; the pool, the counters (run,
// total, asked, score) and the draws (current, choices) are the run's. Returns false when
// QuestionReady left the run.
bool PlayRun(QuizState& state, console::RandomSource& random, RunHooks& hooks);

}  // namespace quiz
