// The program's entry point: the screens over program-wide state, handing control to each other
// in a loop (title, test choice, test runs, results), until a quit word or a failure ends it.
#pragma once

#include <cstdint>
#include <functional>

#include "console/console.h"
#include "console/host.h"
#include "quiz/state.h"
#include "storage/file_system.h"

namespace quiz {

// A question as it waits for its answer.
struct AskedQuestion {
  Number asked = 0;  // k
  Number total = 0;  // T
  Location location;
  ChoiceSet choices;
  Score score;                // before this question's answer
  std::uint64_t randoms = 0;  // values of Random drawn since program start
};

// A run as its results are shown.
struct FinishedRun {
  Score score;
  std::uint64_t randoms = 0;
};

// What tests and benchmarks change or watch; the program itself runs with the defaults.
struct ProgramOptions {
  // Called once the console exists, before the first screen.
  std::function<void(console::Console&)> on_start;
  // Called when a question waits for its answer, and when the results of a run are shown.
  std::function<void(const AskedQuestion&)> on_question;
  std::function<void(const FinishedRun&)> on_results;
};

// Runs the whole program on the host and returns its exit status (always 0).
int RunProgram(console::Host& host, storage::FileSystem& file_system);
int RunProgram(console::Host& host, storage::FileSystem& file_system,
               const ProgramOptions& options);

}  // namespace quiz
