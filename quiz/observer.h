// What the quiz asks and how it is answered, told to whoever listens beyond the screen: the page's
// text for screen readers, the results a class server or a file collects, the tests. The program
// calls its observer at each of the moments below and goes on at once; nothing an observer does
// changes what the quiz shows or when, and no listener reads the screen back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "quiz/state.h"

namespace quiz {

// A question as it waits for its answer.
struct AskedQuestion {
  Number asked = 0;   // its place in the run, from 1
  Number total = 0;   // the questions in the run
  Location location;  // its topic and question number
  ChoiceSet choices;
  Score score;                // before this question's answer
  std::uint64_t randoms = 0;  // values of Random drawn since program start
  int run = 0;                // the run of the loaded test, from 1
  std::string question;       // the question's text (CP866)
  // The candidates' texts in the order of their numbers 1, 2, 3; choices.right names the right one.
  std::array<std::string, 3> candidates;
  // The screen rows (from 1) each candidate's entry in the list covers, in the same order: from
  // its label's row to the row before the next label's, the last one to the row past its text
  // (0 for both when the entry has scrolled out of the view).
  std::array<int, 3> first_row{}, last_row{};
  console::Nanos shown_at = 0;  // the host's clock as the question began to wait
};

enum class AnswerResult { kRight, kWrong, kQuit };

// The key that ended a question's wait.
struct GivenAnswer {
  int run = 0;
  Number asked = 0;
  int pressed = 0;  // 1 to 3 (the auto-answer key counts as the right number); 0 for the quit key
  AnswerResult result = AnswerResult::kQuit;
  std::string key;                 // the key text as polled (CP866)
  console::Nanos answered_at = 0;  // the host's clock as the key was taken
};

// A run as its results are shown.
struct FinishedRun {
  int run = 0;
  Score score;
  std::uint64_t randoms = 0;
};

class QuizObserver {
 public:
  virtual ~QuizObserver() = default;
  // A test was loaded: its name as typed (CP866) and its size. Its runs follow.
  virtual void TestLoaded(std::string_view /*name*/, const storage::TestSize& /*size*/) {}
  virtual void QuestionAsked(const AskedQuestion& /*question*/) {}
  virtual void QuestionAnswered(const GivenAnswer& /*answer*/) {}
  virtual void RunFinished(const FinishedRun& /*run*/) {}
  // The title screen is shown again: the test in use, if any, is discarded.
  virtual void TitleShown() {}
};

// An observer made of functions, for a listener that wants only a moment or two.
struct ObserverCalls : QuizObserver {
  std::function<void(std::string_view, const storage::TestSize&)> on_test;
  std::function<void(const AskedQuestion&)> on_question;
  std::function<void(const GivenAnswer&)> on_answer;
  std::function<void(const FinishedRun&)> on_results;
  std::function<void()> on_title;

  void TestLoaded(std::string_view name, const storage::TestSize& size) override {
    if (on_test) on_test(name, size);
  }
  void QuestionAsked(const AskedQuestion& question) override {
    if (on_question) on_question(question);
  }
  void QuestionAnswered(const GivenAnswer& answer) override {
    if (on_answer) on_answer(answer);
  }
  void RunFinished(const FinishedRun& run) override {
    if (on_results) on_results(run);
  }
  void TitleShown() override {
    if (on_title) on_title();
  }
};

}  // namespace quiz
