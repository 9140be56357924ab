// The program's entry point: the screens over program-wide state, handing control to each other
// in a loop (title, test choice, test runs, results), until a quit word or a failure ends it.
#pragma once

#include <cstdint>
#include <functional>

#include "console/console.h"
#include "console/host.h"
#include "quiz/observer.h"
#include "quiz/state.h"
#include "storage/file_system.h"

namespace quiz {

// What a back end, a test or a benchmark adds around the program; none of it changes what the
// quiz shows or when.
struct ProgramOptions {
  // Called once the console exists, before the first screen.
  std::function<void(console::Console&)> on_start;
  // Told what the quiz asks and how it is answered (quiz/observer.h); none when null.
  QuizObserver* observer = nullptr;
};

// Runs the whole program on the host and returns its exit status (always 0).
int RunProgram(console::Host& host, storage::FileSystem& file_system);
int RunProgram(console::Host& host, storage::FileSystem& file_system,
               const ProgramOptions& options);

}  // namespace quiz
