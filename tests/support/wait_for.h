// The one way a test waits for a state: it looks again and again until the state holds, up to a
// generous deadline that only a fault reaches, and when it gives up it says what it waited for.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace testing_support {

// Looks at `state` every 10 ms until it holds or `limit` has passed; whether it held. On giving
// up it writes "gave up waiting for WHAT after N ms" to standard error, where a failing test's
// output shows it.
bool WaitFor(std::string_view what, const std::function<bool()>& state,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing_support
