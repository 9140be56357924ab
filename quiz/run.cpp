// One run's sequence: the steps of its start, then for each question its draw and location, the
// candidates' draws and placement, each step recording its line label before its hook.
#include "quiz/run.h"

#include "console/failure.h"
#include "quiz/line_labels.h"

namespace quiz {

bool PlayRun(QuizState& s, console::RandomSource& random, RunHooks& hooks) {
  const auto step = [&](int label) {
    console::SetLineLabel(label);
    hooks.CheckBreak();
  };

  step(line::kAsk);
  s.score.wrong = 0;
  s.run += 1;

  step(line::kAsk);
  hooks.RunBegins();

  step(line::kAsk);
  s.total = QuestionsInRun(s.size);
  ResetPool(s.pool, s.total);

  step(line::kAsk);
  s.score.right = 0;

  step(line::kAsk);
  // The counted loop over k, written out because a quit key leaves it early.
  const double limit = s.total;
  for (s.asked = 1; !(static_cast<double>(s.asked) > limit); s.asked = Plus(s.asked, 1)) {
    step(line::kAsk);
    const Number drawn = DrawQuestion(s.pool, s.total, random, [&] { hooks.CheckBreak(); });
    hooks.CheckBreak();
    LocateQuestion(drawn, s.size.questions, s.current);

    step(line::kAsk);
    hooks.QuestionLocated();

    step(line::kAsk);
    DrawChoices(s.choices, s.current.topic, s.current.question, s.size, random,
                [&](int) { hooks.CheckBreak(); });
    hooks.ChoicesDrawn();

    step(line::kChoices);
    const Placement placed = PlaceCandidates(s.choices, s.current.topic);

    step(line::kChoices);
    hooks.CandidatesPlaced(placed);

    if (!hooks.QuestionReady()) return false;
    console::SetLineLabel(line::kFeedback);
  }
  console::SetLineLabel(line::kFeedback);
  return true;
}

}  // namespace quiz
