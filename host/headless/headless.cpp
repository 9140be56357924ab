// The headless back end:
// - a steady clock and the one wait, the event source's poll on standard input (while the core
//   wants bytes) and on the signals;
// - standard input and output as plain byte streams, never the console; keys typed at a terminal
//   come as they are typed, Enter as CR;
// - SIGINT as Ctrl+Break; SIGTERM and SIGHUP as the host's request to stop; SIGUSR1 as Ctrl+PrtSc.
#include "host/headless/headless.h"

#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "host/native/event_source.h"
#include "host/native/fd_io.h"
#include "host/native/steady_clock.h"
#include "host/native/terminal_takeover.h"
#include "host/native/tty_guard.h"

namespace host {

namespace {

class HeadlessHost final : public console::Host {
 public:
  HeadlessHost() : source_({.printer_copy = true}) { TakeTerminalInput(); }
  ~HeadlessHost() override {
    if (tty_input_) TtyGuard::Restore();
  }

  console::Nanos Now() override { return SteadyNow(); }

  void WaitUntil(console::Nanos deadline) override {
    const std::uint64_t generation = Events().Generation();
    SignalRequests none;  // no signal of the headless back end's choice lands here
    do {
      source_.Wait(Events(), deadline, true, -1, none);
    } while (Events().Generation() == generation && Now() < deadline);
  }

  bool OpenScreen(const console::Pixels&, const console::Cells&) override { return true; }
  void CloseScreen() override {}
  void FrameChanged() override {}

  void ScheduleTone(double, console::Nanos, console::Nanos) override {}
  void SilenceTones(console::Nanos) override {}
  void Bell() override {}

  bool InputIsConsole() override { return false; }
  bool OutputIsConsole() override { return false; }

  void WriteOutput(std::string_view bytes) override { WriteAll(1, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(2, bytes); }

 private:
  // Keys typed at a terminal come as they are typed, unechoed (nothing shows the screen), with
  // Enter as CR; Ctrl+C stays the interrupt. Nothing typed ahead is flushed, and an Enter typed
  // before the program started, which the cooked terminal turned into LF, is still Enter.
  void TakeTerminalInput() {
    termios saved{};
    if (!isatty(0) || tcgetattr(0, &saved) != 0) return;
    // The handlers are in place first, so that the guard leaves SIGUSR1 to them.
    TakeTerminal(0, saved, KeysMode::kTyped, -1, "", &source_);
    tty_input_ = true;
  }

  EventSource source_;
  bool tty_input_ = false;
};

}  // namespace

std::unique_ptr<console::Host> MakeHeadlessHost() {
  return std::make_unique<HeadlessHost>();
}

}  // namespace host
