// The keyboard buffer shared by a back end and the core.
#include "console/events.h"

namespace console {

namespace {
bool EndsPause(const KeyEvent& e) {
  // Insert and the shift and lock keys alone never end a pause.
  if (e.kind == KeyEvent::Kind::kModifier) return false;
  if (e.kind == KeyEvent::Kind::kExtended && e.code == 82) return false;
  return true;
}
}  // namespace

void EventQueue::Push(KeyEvent event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (event.kind) {
      case KeyEvent::Kind::kBreak:
        if (pause_.load()) {
          pause_.store(false);
        } else {
          break_.store(true);
        }
        break;
      case KeyEvent::Kind::kPause:
        pause_.store(true);
        break;
      default:
        if (pause_.load() && EndsPause(event)) {
          pause_.store(false);  // the key that ends a pause is dropped
        } else if (event.kind != KeyEvent::Kind::kModifier &&
                   incoming_.size() + held_.load() < kCapacity) {
          incoming_.push_back(event);
        }
        break;
    }
  }
  signal_.store(true, std::memory_order_release);
  if (wakeup_) wakeup_();
}

void EventQueue::Collect() {
  if (!signal_.exchange(false, std::memory_order_acq_rel)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const KeyEvent& e : incoming_) keys_.push_back(e);
  incoming_.clear();
  held_.store(keys_.size());
}

std::optional<KeyEvent> EventQueue::Pop() {
  Collect();
  if (keys_.empty()) return std::nullopt;
  KeyEvent e = keys_.front();
  keys_.pop_front();
  held_.store(keys_.size());
  return e;
}

bool EventQueue::HasKey() {
  Collect();
  return !keys_.empty();
}

void EventQueue::Discard() {
  Collect();
  keys_.clear();
  held_.store(0);
}

}  // namespace console
