// The keyboard buffer shared by a back end and the core.
#include "console/events.h"

namespace console {

namespace {
bool EndsPause(const KeyEvent& e) {
  // Insert and the shift and lock keys alone never end a pause.
  if (e.kind == KeyEvent::Kind::kModifier) return false;
  if (e.kind == KeyEvent::Kind::kExtended && e.code == keys::kInsert) return false;
  return true;
}
}  // namespace

void EventQueue::Push(KeyEvent event) {
  ++generation_;
  switch (event.kind) {
    case KeyEvent::Kind::kBreak:
      if (pause_) {
        pause_ = false;
      } else {
        break_ = true;
      }
      break;
    case KeyEvent::Kind::kPause:
      pause_ = true;
      break;
    default:
      if (event.kind == KeyEvent::Kind::kExtended && event.code == kPrinterCopyKey) {
        printer_copy_ = !printer_copy_;
      }
      if (pause_ && EndsPause(event)) {
        pause_ = false;  // the key that ends a pause is dropped
      } else if (event.kind != KeyEvent::Kind::kModifier && keys_.size() < kCapacity) {
        keys_.push_back(event);
      }
      break;
  }
}

void EventQueue::PushInput(std::string_view bytes) {
  if (bytes.empty()) return;
  ++generation_;
  if (input_pos_ == input_.size()) {
    input_.clear();
    input_pos_ = 0;
  }
  input_.append(bytes);
}

void EventQueue::EndInput() {
  ++generation_;
  input_ended_ = true;
}

void EventQueue::RequestStop() {
  ++generation_;
  stop_ = true;
}

std::optional<KeyEvent> EventQueue::Pop() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent e = keys_.front();
  keys_.pop_front();
  return e;
}

bool EventQueue::TakeBreak() {
  const bool was = break_;
  break_ = false;
  return was;
}

std::optional<std::uint8_t> EventQueue::PopInput() {
  if (input_pos_ == input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[input_pos_++]);
}

}  // namespace console
