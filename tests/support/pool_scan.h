// The draw of a question as plainly written: a number from Random, looked for by a scan of the
// pool 1..T, drawn again while it is no longer there and numbers are left. The tests hold the
// quiz's own draw against it, and the benchmark measures both.
#pragma once

#include <cmath>

#include "console/numbers.h"
#include "quiz/state.h"

namespace testing_support {

inline float DrawByScan(quiz::QuestionPool& pool, float total, console::RandomSource& random) {
  for (;;) {
    const float x = static_cast<float>(std::floor(double(random.Next()) * total) + 1.0);
    if (x == 0) continue;
    for (float q = 1; !(q > total); q = q + 1) {
      if (pool.numbers.At(q) == x) {
        pool.numbers.At(x) = 0;
        pool.drawn = pool.drawn + 1;
        return x;
      }
    }
    if (!(pool.drawn < total)) return x;
  }
}

}  // namespace testing_support
