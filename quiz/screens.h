// The screens of the quiz. Each runs to its end and names the screen that comes next; the
// program's loop hands control on, so no screen calls another and none returns through a stack.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "console/console.h"
#include "quiz/program.h"
#include "quiz/state.h"
#include "quiz/texts.h"
#include "storage/test_files.h"

namespace quiz {

// A question's mark ">" stands at row 3 and the candidates' labels "1>" to "3>" from row 8 on,
// at column 2; each text follows its mark on the same row when it fits there
// (console::FitsOnRow), and a blank row parts a candidate from the next.
inline constexpr int kQuestionRow = 3;
inline constexpr int kFirstCandidateRow = 8;
inline constexpr int kMarkColumn = 2;
inline constexpr int kQuestionTextColumn =
    kMarkColumn + static_cast<int>(texts::kQuestionMark.size());
inline constexpr int kCandidateTextColumn = kMarkColumn + static_cast<int>(texts::kLabel1.size());

// Whether a text of `length` bytes stands on the row of its mark: behind the question's mark, or
// behind a candidate's label. One that does not starts at column 1 of the next row.
bool FitsBehindQuestionMark(std::size_t length);
bool FitsBehindLabel(std::size_t length);

// The rows (from 1) that the question screen's list gives each candidate, for the candidates'
// texts in the order of their numbers: from its label's row to the row before the next label's,
// the last one to the row past its text. Texts that take more rows than the view holds scroll it
// up: the rows are then those where the list stands at the question's wait, a row that scrolled
// away counts no more, and a candidate with no row left has 0 for both.
struct CandidateRows {
  std::array<int, 3> first{}, last{};
};
CandidateRows ListedRows(const std::array<std::string, 3>& candidates);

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
