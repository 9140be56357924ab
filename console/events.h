// The keyboard buffer and everything else that reaches the core from outside: key events in
// typing order, the break, pause and stop requests, and the bytes of redirected standard input.
// A back end pushes only from the core's own thread, inside Host::WaitUntil (a signal handler
// hands its request to the back end, for example through a self-pipe, and never calls in here),
// so the queue needs no locks. Every push moves Generation(), which is how a wait knows that
// something arrived while it slept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_codes.h"

namespace console {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    kCharacter,  // code: the CP866 byte the active layout gives
    kExtended,   // code: the extended key code (console/key_codes.h)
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

// The extended code of Ctrl+PrtSc, the key that switches the printer copy.
inline constexpr std::uint8_t kPrinterCopyKey = keys::kCtrlPrtSc;

class EventQueue {
 public:
  // Keys beyond the capacity are dropped, as a full keyboard buffer drops them.
  static constexpr std::size_t kCapacity = 4096;

  // Back end side.
  // Keys, breaks and pauses. A pause request swallows the next key that ends it; a break during a
  // pause only ends the pause. Ctrl+PrtSc switches the printer copy on or off, wherever the
  // program is, and is then a key like any other.
  void Push(KeyEvent event);
  // Bytes of redirected standard input, and its end.
  void PushInput(std::string_view bytes);
  void EndInput();
  // True while no unread input byte is held and the input has not ended: a back end reads
  // standard input only then, so that the queue never holds more than one read's worth.
  bool WantsInput() const { return input_pos_ == input_.size() && !input_ended_; }
  // The host asks the program to end now (SIGTERM, SIGHUP): no key prompt follows.
  void RequestStop();
  // Moves with every push of any kind.
  std::uint64_t Generation() const { return generation_; }

  // Core side.
  std::optional<KeyEvent> Pop();
  bool HasKey() const { return !keys_.empty(); }
  void Discard() { keys_.clear(); }
  bool TakeBreak();
  bool BreakPending() const { return break_; }
  bool Paused() const { return pause_; }
  bool StopRequested() const { return stop_; }
  bool PrinterCopyOn() const { return printer_copy_; }
  std::optional<std::uint8_t> PopInput();
  // True once every input byte has been taken and the input has ended.
  bool InputEnded() const { return input_ended_ && input_pos_ == input_.size(); }

 private:
  std::deque<KeyEvent> keys_;
  std::string input_;
  std::size_t input_pos_ = 0;
  bool input_ended_ = false;
  bool break_ = false;
  bool pause_ = false;
  bool stop_ = false;
  bool printer_copy_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace console
