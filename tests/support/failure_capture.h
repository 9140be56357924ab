// Runs a piece of the program and tells which failure ended it (0: it ran through).
#pragma once

#include <utility>

#include "console/failure.h"

namespace testing_support {

template <typename Body>
int FailureIn(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const console::ProgramEnd& end) {
    return end.kind == console::ProgramEnd::Kind::kFailure ? end.number : -1;
  }
  return 0;
}

}  // namespace testing_support
