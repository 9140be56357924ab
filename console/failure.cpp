// The thrown end of the program and the recorded line label.
#include "console/failure.h"

namespace console {

namespace {
// One program runs per thread; tests run several programs one after the other.
thread_local int current_label = 0;
}  // namespace

void SetLineLabel(int label) { current_label = label; }
int LineLabel() { return current_label; }

void RaiseFailure(int number) {
  throw ProgramEnd{ProgramEnd::Kind::kFailure, number, current_label};
}
void RaiseBreak() { throw ProgramEnd{ProgramEnd::Kind::kBreak, 0, current_label}; }
void RaiseNormalEnd() { throw ProgramEnd{ProgramEnd::Kind::kNormal, 0, current_label}; }

}  // namespace console
