// STUB: replaced by the quiz.
#include "quiz/program.h"
namespace quiz {
int RunProgram(console::Host&, storage::FileSystem&) { return 0; }
}  // namespace quiz
