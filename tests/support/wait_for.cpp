// The tests' waits for a state, told when they give up.
#include "tests/support/wait_for.h"

#include <cstdio>
#include <thread>

namespace testing_support {

bool WaitFor(std::string_view what, const std::function<bool()>& state,
             std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (state()) return true;
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "gave up waiting for %.*s after %lld ms\n", static_cast<int>(what.size()),
               what.data(), static_cast<long long>(limit.count()));
  return false;
}

}  // namespace testing_support
