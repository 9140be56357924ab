// The host's monotonic clock in the core's nanoseconds, shared by the back ends and the window's
// audio callback.
#pragma once

#include <chrono>

#include "console/host.h"

namespace host {

inline console::Nanos SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace host
