// The keyboard buffer: key events in typing order, filled by a host back end (from any thread or
// a signal-safe context through Push) and read only by the core. Break and pause requests never
// enter the buffer; they are recorded as flags.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace console {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    kCharacter,  // code: the CP866 byte the active layout gives
    kExtended,   // code: the extended key code (F1 = 59, Left = 75, Insert = 82, ...)
    kNoText,     // a key that yields nothing (Alt+Backspace, Ctrl+Up, ...); it still ends a pause
    kModifier,   // Shift, Ctrl, Alt or a lock key alone: yields nothing and does not end a pause
    kBreak,      // Ctrl+Break
    kPause,      // the Pause key
  };
  Kind kind = Kind::kCharacter;
  std::uint8_t code = 0;

  static KeyEvent Character(std::uint8_t code) { return {Kind::kCharacter, code}; }
  static KeyEvent Extended(std::uint8_t code) { return {Kind::kExtended, code}; }
  static KeyEvent NoText() { return {Kind::kNoText, 0}; }
  static KeyEvent Modifier() { return {Kind::kModifier, 0}; }
  static KeyEvent Break() { return {Kind::kBreak, 0}; }
  static KeyEvent Pause() { return {Kind::kPause, 0}; }
  bool operator==(const KeyEvent&) const = default;
};

class EventQueue {
 public:
  // Keys beyond the capacity are dropped, as a full keyboard buffer drops them.
  static constexpr std::size_t kCapacity = 4096;

  // Host side, any thread. A pause request swallows the next key that ends it; a break during a
  // pause only ends the pause.
  void Push(KeyEvent event);
  // Called after every Push, so that a back end can wake its wait. Set once, before keys flow.
  void SetWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }
  // True when something was pushed that the core has not yet looked at: hosts end a wait on it.
  bool Signalled() const { return signal_.load(std::memory_order_acquire); }

  // Core side.
  std::optional<KeyEvent> Pop();
  bool HasKey();
  void Discard();
  bool TakeBreak() { return break_.exchange(false, std::memory_order_acq_rel); }
  bool BreakPending() const { return break_.load(std::memory_order_acquire); }
  bool Paused() const { return pause_.load(std::memory_order_acquire); }

 private:
  void Collect();

  std::mutex mutex_;
  std::deque<KeyEvent> incoming_;     // guarded by mutex_
  std::deque<KeyEvent> keys_;         // the core's own side, touched only by the core
  std::atomic<std::size_t> held_{0};  // keys_.size(), readable from the host side
  std::atomic<bool> signal_{false};
  std::atomic<bool> break_{false};
  std::atomic<bool> pause_{false};
  std::function<void()> wakeup_;
};

}  // namespace console
