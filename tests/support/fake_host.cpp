// The test host's virtual clock and key script.
#include "tests/support/fake_host.h"

#include <algorithm>

namespace testing_support {

namespace {
// A program that waits this often in a row with no script left is stuck (or spinning).
constexpr long kStuckWaits = 2'000'000;
}  // namespace

void FakeHost::Type(const std::string& cp866) {
  for (char c : cp866) Events().Push(KeyEvent::Character(static_cast<std::uint8_t>(c)));
}

void FakeHost::TypeWhenIdle(const std::string& cp866) {
  for (char c : cp866) idle_script_.push_back(KeyEvent::Character(static_cast<std::uint8_t>(c)));
}

void FakeHost::PressAt(Nanos at, KeyEvent event) {
  auto it = std::upper_bound(timed_script_.begin(), timed_script_.end(), at,
                             [](Nanos t, const Timed& e) { return t < e.at; });
  timed_script_.insert(it, Timed{at, event});
}

void FakeHost::SetInput(std::string bytes) {
  input_ = std::move(bytes);
  input_pos_ = 0;
  input_is_console_ = false;
}

int FakeHost::ReadInputByte() {
  if (input_pos_ >= input_.size()) return -1;
  return static_cast<std::uint8_t>(input_[input_pos_++]);
}

bool FakeHost::OpenScreen(const console::Pixels&, const console::Cells& cells) {
  if (!can_open_screen_) return false;
  cells_ = &cells;
  screen_open_ = true;
  ++screen_opens_;
  return true;
}

void FakeHost::WaitUntil(Nanos deadline) {
  ++waits_;
  if (Events().Signalled()) return;
  // Timed keys due by the deadline arrive first, moving the clock to their time.
  if (!timed_script_.empty() && timed_script_.front().at <= std::max(deadline, now_)) {
    now_ = std::max(now_, timed_script_.front().at);
    KeyEvent e = timed_script_.front().event;
    timed_script_.pop_front();
    idle_waits_without_script_ = 0;
    Events().Push(e);
    return;
  }
  if (deadline <= now_) return;  // a pump only
  if (!idle_script_.empty() && !Events().HasKey()) {
    KeyEvent e = idle_script_.front();
    idle_script_.pop_front();
    idle_waits_without_script_ = 0;
    now_ += kMillisecond;  // a person takes a moment to press the next key
    Events().Push(e);
    return;
  }
  if (deadline == std::numeric_limits<Nanos>::max() ||
      (timed_script_.empty() && ++idle_waits_without_script_ > kStuckWaits)) {
    if (timed_script_.empty()) throw Exhausted();
  }
  if (!timed_script_.empty() && deadline == std::numeric_limits<Nanos>::max()) {
    now_ = timed_script_.front().at;
    return;
  }
  now_ = deadline;
}

}  // namespace testing_support
