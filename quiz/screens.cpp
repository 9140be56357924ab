// The title screen, the test choice, the test run with its answers and feedback, and the results.
// Every numbered step records its line label and checks for a break before it runs.
#include "quiz/screens.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "console/text.h"
#include "quiz/line_labels.h"
#include "quiz/run.h"
#include "quiz/texts.h"

namespace quiz {

namespace {

// After an empty poll nothing on the screen or in the state can change until something arrives,
// so the loop sleeps until the host has news: a key, a break, a pause or a stop.
constexpr console::Nanos kUntilNews = std::numeric_limits<console::Nanos>::max();

void Step(Program& program, int label) {
  console::SetLineLabel(label);
  program.console.keyboard().CheckBreak();
}

void PauseForKey(Program& program) {
  console::Host& host = program.console.host();
  host.WaitUntil(kUntilNews);
}

bool IsQuitKey(std::string_view key) {
  return key == "q" || key == "Q" || key == texts::kQuitLowerRu || key == texts::kQuitUpperRu;
}

bool IsAutoAnswerKey(std::string_view key) {
  return key == "z" || key == texts::kAutoAnswerRu;
}

// Everything but the screen, the cursor, the colour and the random source goes back to its
// state at program start; the test and the pool lose their storage.
void ResetState(Program& program) {
  QuizState& s = program.state;
  program.files.CloseAllFiles();
  program.console.tones().Silence();
  s.data.Release();
  program.console.host().TestChanged("");
  s.pool.numbers.Release();
  s.size = {};
  s.pool.drawn = 0;
  s.run = 0;
  s.total = 0;
  s.asked = 0;
  s.current = {};
  s.choices = {};
  s.score = {};
  s.answer = 0;
  s.key.clear();
  s.title_line.clear();
  s.base_name.clear();
}

std::string& Cell(Program& program, Number topic, Number question) {
  return program.state.data.At(topic, question);
}

// The frame, the footers and the instruction, once the candidates are drawn.
void DrawFrame(Program& program) {
  console::Screen& screen = program.console.screen();
  Step(program, line::kChoices);
  screen.DrawLine(0, 400, 630, 400, 13);
  screen.DrawLine(0, 0, 630, 0, 13);
  screen.DrawLine(630, 0, 630, 400, 13);
  screen.DrawLine(0, 20, 630, 20, 13);
  screen.DrawLine(0, 70, 630, 70, 13);
  screen.DrawLine(0, 320, 630, 320, 13);
  screen.DrawLine(0, 300, 630, 300, 13);
  screen.DrawLine(0, 360, 630, 360, 13);

  Step(program, line::kChoices);
  screen.SetCursor(24, 29);
  screen.SetColor(13);
  screen.PrintText(texts::kContact, true);

  Step(program, line::kChoices);
  screen.SetCursor(25, 35);
  screen.PrintText(texts::kQuitFooter, true);

  Step(program, line::kChoices);
  screen.SetCursor(22, 18);
  screen.SetColor(10);
  screen.PrintText(texts::kInstruction, true);
}

// The candidates' list, the frame's left edge and the waiting notice.
void ListCandidates(Program& program, const Placement& placed) {
  console::Screen& screen = program.console.screen();
  const Number shared = program.state.choices.shared_question;
  screen.SetCursor(kFirstCandidateRow, kMarkColumn);
  screen.PrintText(texts::kLabel1, false);
  screen.PrintText(Cell(program, placed.first, shared), true);
  screen.PrintText("", true);
  screen.PrintTab(kMarkColumn);
  screen.PrintText("", false);
  screen.PrintText(texts::kLabel2, false);
  screen.PrintText(Cell(program, placed.second, shared), true);
  screen.PrintText("", true);
  screen.PrintTab(kMarkColumn);
  screen.PrintText("", false);
  screen.PrintText(texts::kLabel3, false);
  screen.PrintText(Cell(program, placed.third, shared), true);

  // The left edge comes last: the blanks of PrintTab have painted over column 1 of rows 10, 12.
  Step(program, line::kChoices);
  screen.DrawLine(0, 0, 0, 400, 13);

  Step(program, line::kAsk);
  screen.SetColor(15);
  screen.SetCursor(24, 60);
  screen.PrintText(texts::kAwaiting, true);
}

// Polls until an answer 1-3 comes. Returns false for a quit key. The pause between two polls is
// the host's wait for news, which takes the place of a counted busy loop.
bool AwaitAnswer(Program& program) {
  QuizState& s = program.state;
  console::Keyboard& keyboard = program.console.keyboard();
  for (;;) {
    keyboard.CheckBreak();
    s.key = keyboard.PollKey();
    if (s.key.empty()) {
      PauseForKey(program);
      continue;
    }
    s.answer = static_cast<Number>(console::NumberValue(s.key));
    if (IsQuitKey(s.key)) return false;
    if (IsAutoAnswerKey(s.key)) s.answer = s.choices.right;
    if (s.answer == 1 || s.answer == 2 || s.answer == 3) return true;
  }
}

void PrintWrongCount(Program& program) {
  console::Screen& screen = program.console.screen();
  screen.SetCursor(20, 27);
  screen.SetColor(11);
  screen.PrintText(texts::kWrongLabel, false);
  screen.PrintNumber(program.state.score.wrong, true);
}

void PrintRightCount(Program& program) {
  console::Screen& screen = program.console.screen();
  screen.SetCursor(1, 25);
  screen.SetColor(14);
  screen.PrintText(texts::kRightLabel, false);
  screen.PrintNumber(program.state.score.right, true);
}

// Writes the located question with the run's counters.
void WriteQuestion(Program& program) {
  QuizState& s = program.state;
  console::Screen& screen = program.console.screen();
  screen.SetCursor(kQuestionRow, kMarkColumn);
  screen.SetColor(15);
  screen.PrintText(texts::kQuestionMark, false);
  screen.PrintText(Cell(program, s.current.topic, s.current.question), true);

  Step(program, line::kAsk);
  screen.SetCursor(1, 2);
  screen.SetColor(14);
  screen.PrintText(texts::kTotalLabel, false);
  screen.PrintNumber(s.total, true);

  Step(program, line::kAsk);
  screen.SetCursor(1, 55);
  screen.PrintText(texts::kLeftLabel, false);
  screen.PrintNumber(static_cast<Number>(1.0 - s.asked + s.total), true);
}

// Counts a wrong answer, writes the wrong count and sounds the rising sweep.
void ScoreAnswer(Program& program, bool wrong) {
  QuizState& s = program.state;

  Step(program, line::kAnswer);
  if (wrong) s.score.wrong = Plus(s.score.wrong, 1);

  Step(program, line::kAnswer);
  PrintWrongCount(program);

  Step(program, line::kAnswer);
  if (wrong) {
    for (std::int16_t sweep = 440; sweep <= 800; sweep = static_cast<std::int16_t>(sweep + 20)) {
      program.console.tones().PlayTone(sweep, static_cast<Number>(sweep / 1000.0));
    }
  }
}

// The notice of a wrong answer with the right number, drawn until any key.
void ShowWrongNotice(Program& program) {
  console::Console& console = program.console;
  console::Screen& screen = console.screen();
  for (;;) {
    console.keyboard().CheckBreak();
    screen.SetColor(12);
    screen.SetCursor(25, 5);
    screen.PrintText(texts::kPressAnyKey, true);
    screen.SetCursor(24, 55);
    screen.PrintText(texts::kRightAnswerIs, false);
    screen.PrintNumber(program.state.choices.right, true);
    screen.SetCursor(24, 10);
    screen.SetColor(12);
    screen.PrintText(texts::kWrong, true);
    if (!console.keyboard().PollKey().empty()) return;
    // The notice is drawn again after the pause; it paints the same pixels, so nothing moves.
    PauseForKey(program);
  }
}

// The closing tone of a wrong answer, the cleared screen with the counters, and the praise and
// its tone for a right one.
void FinishQuestion(Program& program, bool wrong) {
  QuizState& s = program.state;
  console::Console& console = program.console;
  console::Screen& screen = console.screen();

  Step(program, line::kFeedback);
  if (wrong) console.tones().PlayTone(1000, 1);

  Step(program, line::kFeedback);
  screen.ClearScreen();

  Step(program, line::kFeedback);
  PrintWrongCount(program);

  Step(program, line::kFeedback);
  if (!wrong) {
    s.score.right = Plus(s.score.right, 1);
    PrintRightCount(program);
    screen.SetCursor(24, 10);
    screen.SetColor(13);
    screen.PrintText(texts::kPraise, true);
    console.tones().PlayTone(1000, 1);
  }

  Step(program, line::kFeedback);
  PrintRightCount(program);
}

// Tells the observer of the question that now waits, with its texts as the screen lists them.
void TellQuestion(Program& program, const Placement& topics) {
  QuizState& s = program.state;
  AskedQuestion asked;
  asked.asked = s.asked;
  asked.total = s.total;
  asked.location = s.current;
  asked.choices = s.choices;
  asked.score = s.score;
  asked.randoms = program.console.random().Count();
  asked.run = s.run;
  asked.question = s.data.At(s.current.topic, s.current.question);
  asked.candidates = {s.data.At(topics.first, s.choices.shared_question),
                      s.data.At(topics.second, s.choices.shared_question),
                      s.data.At(topics.third, s.choices.shared_question)};
  const CandidateRows rows = ListedRows(asked.candidates);
  asked.first_row = rows.first;
  asked.last_row = rows.last;
  asked.shown_at = program.console.host().Now();
  program.observer.QuestionAsked(asked);
}

void TellAnswer(Program& program, AnswerResult result) {
  const QuizState& s = program.state;
  GivenAnswer given;
  given.run = s.run;
  given.asked = s.asked;
  given.pressed = result == AnswerResult::kQuit ? 0 : static_cast<int>(s.answer);
  given.result = result;
  given.key = s.key;
  given.answered_at = program.console.host().Now();
  program.observer.QuestionAnswered(given);
}

// The question's wait for its answer, the answer's judging and its feedback. Returns false when
// a quit key leaves the run.
bool AnswerQuestion(Program& program, const Placement& placed) {
  QuizState& s = program.state;
  TellQuestion(program, placed);

  console::SetLineLabel(line::kAnswer);
  if (!AwaitAnswer(program)) {
    TellAnswer(program, AnswerResult::kQuit);
    return false;
  }
  const bool wrong = s.answer != s.choices.right;
  TellAnswer(program, wrong ? AnswerResult::kWrong : AnswerResult::kRight);
  ScoreAnswer(program, wrong);

  console::SetLineLabel(line::kFeedback);
  if (wrong) ShowWrongNotice(program);
  FinishQuestion(program, wrong);
  return true;
}

// The run's screens at the places of its sequence.
class RunScreens final : public RunHooks {
 public:
  explicit RunScreens(Program& program) : program_(program) {}

  void CheckBreak() override { program_.console.keyboard().CheckBreak(); }
  void RunBegins() override { program_.console.screen().ClearScreen(); }
  void QuestionLocated() override { WriteQuestion(program_); }
  void ChoicesDrawn() override { DrawFrame(program_); }
  void CandidatesPlaced(const Placement& placed) override {
    placed_ = placed;
    ListCandidates(program_, placed);
  }
  bool QuestionReady() override { return AnswerQuestion(program_, placed_); }

 private:
  Program& program_;
  Placement placed_;
};

void ShowResults(Program& program) {
  QuizState& s = program.state;
  console::Console& console = program.console;
  console::Screen& screen = console.screen();

  Step(program, line::kResults);
  screen.ClearScreen();

  Step(program, line::kResults);
  screen.DrawBox(120, 130, 490, 200, 14);

  Step(program, line::kResults);
  screen.SetCursor(10, 21);
  screen.SetColor(15);
  screen.PrintText(texts::kTestOver, true);

  Step(program, line::kResults);
  screen.SetCursor(11, 27);
  screen.SetColor(12);
  screen.PrintText(texts::kWrongLabel, false);
  screen.PrintNumber(s.score.wrong, true);

  Step(program, line::kResults);
  screen.SetCursor(12, 28);
  screen.SetColor(10);
  screen.PrintText(texts::kRightLabel, false);
  screen.PrintNumber(s.score.right, true);

  program.observer.RunFinished({s.run, s.score, console.random().Count()});

  console::SetLineLabel(line::kResultsWait);
  for (;;) {
    console.keyboard().CheckBreak();
    if (!console.keyboard().PollKey().empty()) break;
    PauseForKey(program);
  }

  Step(program, line::kResultsWait);
  console.tones().PlayTone(1000, 1);
}

}  // namespace

bool FitsBehindQuestionMark(std::size_t length) {
  return console::FitsOnRow(kQuestionTextColumn, length);
}

bool FitsBehindLabel(std::size_t length) {
  return console::FitsOnRow(kCandidateTextColumn, length);
}

CandidateRows ListedRows(const std::array<std::string, 3>& candidates) {
  // The rows as the list is written, before the view scrolls.
  CandidateRows rows;
  int row = kFirstCandidateRow;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t length = candidates[i].size();
    const bool fits = FitsBehindLabel(length);
    const int start = fits ? row : row + 1;
    const long start_column = fits ? kCandidateTextColumn : 1;
    const long end = length == 0 ? start
                                 : start + (start_column - 1 + static_cast<long>(length) - 1) /
                                               console::kColumns;
    rows.first[i] = row;
    rows.last[i] = static_cast<int>(end) + 1;
    row = rows.last[i] + 1;  // the blank row, then the next label
  }
  // Every line end below the view's last row scrolls the view up by one: the third text's
  // line end leaves the cursor at the row past it.
  const int scrolled = rows.last[2] > console::kViewRows ? rows.last[2] - console::kViewRows : 0;
  for (std::size_t i = 0; i < 3; ++i) {
    rows.first[i] -= scrolled;
    rows.last[i] -= scrolled;
    if (rows.last[i] < 1) {
      rows.first[i] = rows.last[i] = 0;
    } else if (rows.first[i] < 1) {
      rows.first[i] = 1;
    }
  }
  return rows;
}

NextScreen ShowTitle(Program& program) {
  QuizState& s = program.state;
  console::Screen& screen = program.console.screen();

  Step(program, line::kTitle);
  screen.SetScreenMode();

  Step(program, line::kTitle);
  ResetState(program);
  program.observer.TitleShown();

  Step(program, line::kTitle);
  screen.ClearScreen();

  Step(program, line::kTitle);
  screen.SetCursor(10, 29);
  screen.SetColor(12);
  screen.PrintText(texts::kContact, true);

  Step(program, line::kTitle);
  screen.SetCursor(11, 22);
  screen.SetColor(11);
  screen.PrintText(texts::kStartPrompt, true);

  Step(program, line::kTitle);
  screen.SetCursor(12, 30);
  screen.SetColor(8);
  screen.PrintText(texts::kQuitHint, true);

  Step(program, line::kTitle);
  screen.DrawBox(120, 130, 490, 200, 14);

  Step(program, line::kTitle);
  screen.SetColor(15);
  screen.SetCursor(12, 45);
  s.title_line = program.console.keyboard().ReadLine("", console::PromptForm::kQuestionMark);

  Step(program, line::kTitle);
  if (IsQuitKey(s.title_line)) console::RaiseNormalEnd();
  return NextScreen::kChooseTest;
}

NextScreen ChooseTest(Program& program) {
  QuizState& s = program.state;
  console::Screen& screen = program.console.screen();

  Step(program, line::kChooseTest);
  screen.ClearScreen();

  Step(program, line::kChooseTest);
  screen.DrawBox(100, 150, 630, 250, 13);

  Step(program, line::kChooseTest);
  screen.SetCursor(13, 15);
  s.base_name =
      program.console.keyboard().ReadLine(texts::kTestNamePrompt, console::PromptForm::kPlain);

  Step(program, line::kChooseTest);
  if (s.base_name.empty()) s.base_name = texts::kDefaultTest;

  Step(program, line::kChooseTest);
  storage::LoadTest(program.files, s.base_name, s.size, s.data);
  program.console.host().TestChanged(s.base_name);
  program.observer.TestLoaded(s.base_name, s.size);
  return NextScreen::kRunTest;
}

NextScreen RunTest(Program& program) {
  RunScreens screens(program);
  if (!PlayRun(program.state, program.console.random(), screens)) return NextScreen::kTitle;
  ShowResults(program);
  return NextScreen::kRunTest;
}

}  // namespace quiz
