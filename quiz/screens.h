// The screens of the quiz. Each runs to its end and names the screen that comes next; the
// program's loop hands control on, so no screen calls another and none returns through a stack.
#pragma once

#include "console/console.h"
#include "quiz/program.h"
#include "quiz/state.h"
#include "quiz/texts.h"
#include "storage/test_files.h"

namespace quiz {

// A question's mark ">" and the candidates' labels "1>" to "3>" stand at column 2; each text
// follows its mark on the same row when it fits there (console::FitsOnRow).
inline constexpr int kMarkColumn = 2;
inline constexpr int kQuestionTextColumn =
    kMarkColumn + static_cast<int>(texts::kQuestionMark.size());
inline constexpr int kCandidateTextColumn = kMarkColumn + static_cast<int>(texts::kLabel1.size());

enum class NextScreen { kTitle, kChooseTest, kRunTest };

// What every screen works on: the console, the open files and the program-wide state.
struct Program {
  console::Console& console;
  storage::Files& files;
  QuizState& state;
  const ProgramOptions& options;
  QuizObserver& observer;  // options.observer, or one that listens to nothing
};

// Resets the state, shows the title and reads one line: a quit word ends the program.
NextScreen ShowTitle(Program& program);
// Asks for the test's name and loads it.
NextScreen ChooseTest(Program& program);
// One run over every question of the test and its results; a quit key leads to the title.
NextScreen RunTest(Program& program);

}  // namespace quiz
