// The runs of a test whose counts cannot serve every draw, played through the quiz's own run
// from the program's start, with the cells each reads watched.
#include "quiz/line_labels.h"
#include "quiz/run.h"
#include "tools/check/checks.h"

namespace tools::checks {

namespace {

// Runs played through before a test whose counts are odd is taken to run.
constexpr int kRunsPlayed = 10;

void AddRunFailure(CheckState& s, const console::ProgramEnd& end, int run, Number asked,
                   Number total, const quiz::Location* cell) {
  std::string why;
  if (end.number == console::kIllegalFunctionCall && end.line == quiz::line::kFirstOtherTopic) {
    why = "a question needs another topic for its candidates";
  } else if (end.number == console::kIllegalFunctionCall &&
             end.line == quiz::line::kSecondOtherTopic) {
    why = "a question needs two other topics for its candidates";
  } else if (end.number == console::kIllegalFunctionCall && end.line == quiz::line::kChoices) {
    why = "a question needs another question of its own topic";
  } else if (cell != nullptr) {
    why = "topic " + NumberText(cell->topic) + ", question " + NumberText(cell->question) +
          " lies outside the matrix of topics 0 to " + std::to_string(s.data.Upper(1)) +
          " and questions 0 to " + std::to_string(s.data.Upper(2));
  } else if (asked == 0) {
    why = "the " + NumberText(total) + " questions of a run cannot be counted out";
  }
  const std::string when = run == 1 ? "the first run after the quiz starts"
                                    : "run " + std::to_string(run) + " after the quiz starts";
  const std::string at =
      asked == 0 ? " ends before its first question"
                 : " ends at question " + NumberText(asked) + " of " + NumberText(total);
  s.Add(Finding::kRunFailure, true, TestFile::kNone, 0,
        when + at + (why.empty() ? "" : ", since " + why) + ": " + ReportLine(end));
}

}  // namespace

// The runs as the quiz makes them, from the program's start: each question's draw, its cell,
// the draws of the candidates and their cells, in the order of the quiz's steps.
void PlayRuns(CheckState& s) {
  if (quiz::EveryRunFinishes(s.r.size)) return;
  // The cells a run reads, in the places where the quiz's screens read them; `cell` is the
  // one being read, while one is.
  struct CellReads final : quiz::RunHooks {
    CellReads(storage::TestData& data, const quiz::QuizState& state) : data(data), state(state) {}
    void QuestionLocated() override { Read(state.current); }
    void CandidatesPlaced(const quiz::Placement& placed) override {
      for (const Number topic : {placed.first, placed.second, placed.third}) {
        Read({topic, state.choices.shared_question});
      }
    }
    void Read(const quiz::Location& at) {
      read = at;
      cell = &read;
      data.At(at.topic, at.question);
      cell = nullptr;
    }
    storage::TestData& data;
    const quiz::QuizState& state;
    quiz::Location read;
    const quiz::Location* cell = nullptr;
  };
  console::RandomSource random;
  quiz::QuizState state;
  state.size = s.r.size;
  CellReads reads(s.data, state);
  const int label = console::LineLabel();
  for (int run = 1; run <= kRunsPlayed; ++run) {
    state.asked = 0;
    try {
      quiz::PlayRun(state, random, reads);
    } catch (const console::ProgramEnd& end) {
      console::SetLineLabel(label);
      AddRunFailure(s, end, run, state.asked, quiz::QuestionsInRun(s.r.size), reads.cell);
      return;
    }
  }
  console::SetLineLabel(label);
}

}  // namespace tools::checks
