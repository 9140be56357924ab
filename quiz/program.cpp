// The program's top: the console, the files and the quiz state, the loop that hands control from
// screen to screen, and the one place where the end of the program is caught.
#include "quiz/program.h"

#include "console/console.h"
#include "console/failure.h"
#include "quiz/line_labels.h"
#include "quiz/screens.h"
#include "storage/program_end.h"
#include "storage/test_files.h"

namespace quiz {

int RunProgram(console::Host& host, storage::FileSystem& file_system) {
  return RunProgram(host, file_system, ProgramOptions{});
}

int RunProgram(console::Host& host, storage::FileSystem& file_system,
               const ProgramOptions& options) {
  console::Console console(host);
  storage::Files files(file_system);
  QuizState state;
  QuizObserver nobody;
  Program program{console, files, state, options,
                  options.observer != nullptr ? *options.observer : nobody};
  if (options.on_start) options.on_start(console);
  try {
    console::SetLineLabel(line::kTitle);
    NextScreen next = NextScreen::kTitle;
    for (;;) {
      switch (next) {
        case NextScreen::kTitle:
          next = ShowTitle(program);
          break;
        case NextScreen::kChooseTest:
          next = ChooseTest(program);
          break;
        case NextScreen::kRunTest:
          next = RunTest(program);
          break;
      }
    }
  } catch (const console::ProgramEnd& end) {
    return storage::EndProgram(end, console, files);
  }
}

}  // namespace quiz
