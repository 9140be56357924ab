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

void FakeHost::RequestStopAt(Nanos at) {
  auto it = std::upper_bound(timed_script_.begin(), timed_script_.end(), at,
                             [](Nanos t, const Timed& e) { return t < e.at; });
  timed_script_.insert(it, Timed{at, KeyEvent{}, true});
}

void FakeHost::SetInput(std::string bytes) {
  SetSlowInput({{0, std::move(bytes)}}, 0);
}

void FakeHost::SetSlowInput(std::vector<InputChunk> chunks, Nanos end) {
  input_.assign(chunks.begin(), chunks.end());
  input_end_ = end;
  input_pending_end_ = true;
  input_is_console_ = false;
}

bool FakeHost::OpenScreen(const console::Pixels& pixels, const console::Cells& cells) {
  if (!can_open_screen_) return false;
  cells_ = &cells;
  screen_open_ = true;
  pixels_ = &pixels;
  ++screen_opens_;
  return true;
}

// Delivers the first timed key or input chunk due by `until`, moving the clock to its time.
bool FakeHost::DeliverDue(Nanos until) {
  const bool input_due =
      Events().WantsInput() &&
      (!input_.empty() ? input_.front().at <= until : input_pending_end_ && input_end_ <= until);
  const bool key_due = !timed_script_.empty() && timed_script_.front().at <= until;
  if (key_due && (!input_due || input_.empty() || timed_script_.front().at <= input_.front().at)) {
    now_ = std::max(now_, timed_script_.front().at);
    const Timed e = timed_script_.front();
    timed_script_.pop_front();
    if (e.stop) {
      Events().RequestStop();
    } else {
      Events().Push(e.event);
    }
    return true;
  }
  if (!input_due) return false;
  if (!input_.empty()) {
    now_ = std::max(now_, input_.front().at);
    if (before_input) before_input();
    Events().PushInput(input_.front().bytes);
    input_.pop_front();
    // Input given all at once ends with its last chunk.
    if (!input_.empty() || input_end_ > now_) return true;
  }
  now_ = std::max(now_, input_end_);
  input_pending_end_ = false;
  Events().EndInput();
  return true;
}

void FakeHost::WaitUntil(Nanos deadline) {
  ++waits_;
  if (pixels_ != nullptr && screen_open_ && presented_changes_ != frame_changes_) {
    presented_ = *pixels_;
    presented_changes_ = frame_changes_;
  }
  const std::uint64_t generation = Events().Generation();
  for (;;) {
    if (DeliverDue(std::max(deadline, now_))) {
      idle_waits_without_script_ = 0;
      if (Events().Generation() != generation) return;
      continue;
    }
    if (deadline <= now_) return;  // a pump only, or the deadline has come
    if (!idle_script_.empty() && !Events().HasKey()) {
      const KeyEvent e = idle_script_.front();
      idle_script_.pop_front();
      idle_waits_without_script_ = 0;
      now_ += kMillisecond;  // a person takes a moment to press the next key
      Events().Push(e);
      return;
    }
    // The next thing that will ever arrive, if any.
    Nanos next = std::numeric_limits<Nanos>::max();
    if (!timed_script_.empty()) next = timed_script_.front().at;
    if (Events().WantsInput()) {
      if (!input_.empty()) {
        next = std::min(next, input_.front().at);
      } else if (input_pending_end_) {
        next = std::min(next, input_end_);
      }
    }
    if (deadline == std::numeric_limits<Nanos>::max()) {
      if (next == std::numeric_limits<Nanos>::max()) throw Exhausted();
      now_ = std::max(now_, next);
      continue;
    }
    if (next == std::numeric_limits<Nanos>::max() && ++idle_waits_without_script_ > kStuckWaits) {
      throw Exhausted();
    }
    if (next < deadline) {
      now_ = std::max(now_, next);
      continue;
    }
    now_ = deadline;
    return;
  }
}

}  // namespace testing_support
