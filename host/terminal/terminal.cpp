// The terminal back end: the console's cells drawn on the terminal's alternate screen, keys from
// the terminal's bytes, signals and redirected input from the event source, and the terminal
// given back on every way out.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/native/event_source.h"
#include "host/native/fd_io.h"
#include "host/native/steady_clock.h"
#include "host/native/terminal_takeover.h"
#include "host/native/tty_guard.h"
#include "host/terminal/terminal_decoder.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_render.h"

namespace host {

namespace {

using console::Nanos;

// The alternate screen with the cursor hidden; then the keyboard protocol's query, answered (by
// a terminal that has it) before the device attributes that every terminal answers.
constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kQueryProtocol = "\x1b[?u\x1b[c";
// Disambiguated keys: Pause, Ctrl+Pause and the modified keys arrive as CSI u forms.
constexpr std::string_view kPushProtocol = "\x1b[>1u";
constexpr std::string_view kPopProtocol = "\x1b[<u";
// CAN ends a sequence that a crash cut off, and a frame cut off ends its synchronized update;
// then the attributes, the cursor and the main screen come back.
constexpr std::string_view kCancel = "\x18\x1b[?2026l";
constexpr std::string_view kGiveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

class TerminalHost final : public console::Host {
 public:
  TerminalHost(int screen_fd, bool owns_screen_fd, const TerminalInfo& info)
      : screen_fd_(screen_fd),
        owns_screen_fd_(owns_screen_fd),
        colours_(info.colours),
        decoder_(info.keys) {
    keys_fd_ = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
    if (keys_fd_ >= 0) {
      keypad_on_ = info.keypad_on;
      keypad_off_ = info.keypad_off;
    }
    mode_fd_ = keys_fd_ >= 0 ? keys_fd_ : screen_fd_;
    output_is_console_ = isatty(STDOUT_FILENO) != 0;
  }

  ~TerminalHost() override {
    CloseScreen();
    if (owns_screen_fd_) close(screen_fd_);
  }

  Nanos Now() override { return SteadyNow(); }

  void WaitUntil(Nanos deadline) override {
    const std::uint64_t generation = Events().Generation();
    for (;;) {
      Present();
      Nanos until = deadline;
      if (decoder_.Deadline() != 0 && decoder_.Deadline() < until) until = decoder_.Deadline();
      Poll(until);
      for (const auto& e : decoder_.Expire(Now())) Events().Push(e);
      if (Events().Generation() != generation || Now() >= deadline) {
        Present();
        return;
      }
    }
  }

  bool OpenScreen(const console::Pixels& pixels, const console::Cells& cells) override {
    pixels_ = &pixels;
    cells_ = &cells;
    if (open_) return true;
    if (tcgetattr(mode_fd_, &saved_) != 0) return false;
    open_ = true;
    TakeTerminal(true);
    return true;
  }

  void CloseScreen() override {
    if (!open_) return;
    open_ = false;
    if (!suspended_) TtyGuard::Restore();
    suspended_ = false;
    ReleaseOutput();
  }

  void FrameChanged() override { dirty_ = true; }
  void ScheduleTone(double, Nanos, Nanos) override {}
  void SilenceTones(Nanos) override {}
  void Bell() override { WriteAll(screen_fd_, "\a"); }
  bool InputIsConsole() override { return keys_fd_ >= 0; }
  bool OutputIsConsole() override { return output_is_console_; }

  // Output written while the picture owns the terminal is held until the terminal is given back:
  // a reader of a pipe that writes to the same terminal (`quiz | cat`) would put it on the
  // alternate screen, which the leaving wipes.
  void WriteOutput(std::string_view bytes) override {
    if (open_ && !suspended_) {
      held_output_ += bytes;
      return;
    }
    WriteAll(STDOUT_FILENO, bytes);
  }
  void WriteError(std::string_view bytes) override { WriteAll(STDERR_FILENO, bytes); }

 private:
  // Raw mode and the alternate screen. With keys from the terminal, Ctrl+C and Ctrl+Z are keys
  // (no ISIG), and the keypad sends what the terminfo entry names (keypad-transmit mode); nothing
  // typed ahead is flushed (TCSANOW), and the Enter typed ahead, which the cooked terminal turned
  // into LF, still counts as Enter.
  void TakeTerminal(bool first) {
    host::TakeTerminal(mode_fd_, saved_, Keys(), screen_fd_, LeaveBytes(),
                       first && keys_fd_ >= 0 ? &source_ : nullptr);
    std::string bytes(kTakeScreen);
    bytes += keypad_on_;
    if (first && keys_fd_ >= 0) bytes += kQueryProtocol;
    if (!first && protocol_pushed_) bytes += kPushProtocol;
    WriteAll(screen_fd_, bytes);
    resized_ = true;
  }

  KeysMode Keys() const { return keys_fd_ >= 0 ? KeysMode::kRaw : KeysMode::kRawWithSignalKeys; }

  // After the leave bytes have been written.
  void ReleaseOutput() {
    if (held_output_.empty()) return;
    WriteAll(STDOUT_FILENO, held_output_);
    held_output_.clear();
  }

  std::string LeaveBytes() const {
    std::string bytes(kCancel);
    if (protocol_pushed_) bytes += kPopProtocol;
    bytes += keypad_off_;
    bytes += kGiveScreen;
    return bytes;
  }
  void SetLeaveBytes() { TtyGuard::SetLeaveBytes(LeaveBytes()); }

  // Brings the terminal in step with the cells: the changed cells, everything after a resize or
  // a return, or the notice while the terminal is too small.
  void Present() {
    if (!open_ || suspended_ || cells_ == nullptr) return;
    if (resized_) {
      resized_ = false;
      winsize ws{};
      size_ = ioctl(screen_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0
                  ? TerminalSize{ws.ws_row, ws.ws_col}
                  : TerminalSize{console::kRows, console::kColumns};
      shown_valid_ = false;
      notice_shown_ = false;
    }
    if (!Fits(size_)) {
      if (!notice_shown_) WriteAll(screen_fd_, RenderTooSmall(size_));
      notice_shown_ = true;
      shown_valid_ = false;
      return;
    }
    if (shown_valid_ && !dirty_) return;
    const Looks looks = LooksOf(*cells_, *pixels_);
    const std::string bytes = RenderFrame(looks, shown_valid_ ? &shown_ : nullptr, size_, colours_);
    shown_ = looks;
    shown_valid_ = true;
    dirty_ = false;
    WriteAll(screen_fd_, bytes);
  }

  // Sleeps until a key, input, a signal or the time `until`.
  void Poll(Nanos until) {
    const bool read_keys = keys_fd_ >= 0 && !hung_up_;
    SignalRequests requests;
    const bool keys =
        source_.Wait(Events(), until, keys_fd_ < 0, read_keys ? keys_fd_ : -1, requests);
    for (Signal signal : requests) {
      switch (signal) {
        case Signal::kResize:
          resized_ = true;
          break;
        case Signal::kSuspend:
          Suspend();
          break;
        case Signal::kContinue:
          Continued();
          break;
        default:
          break;
      }
    }
    if (keys) ReadKeys();
  }

  void ReadKeys() {
    std::string bytes;
    const InputRead got = ReadInput(keys_fd_, bytes);
    if (got == InputRead::kNothing) return;
    if (got == InputRead::kEnd) {
      HangUp();
      return;
    }
    source_.MendTypedAhead(bytes.data(), bytes.size());
    for (const auto& e : decoder_.Feed(bytes, Now())) Events().Push(e);
    if (decoder_.TakeProtocolReply() && !protocol_pushed_ && open_ && !suspended_) {
      protocol_pushed_ = true;
      SetLeaveBytes();
      WriteAll(screen_fd_, kPushProtocol);
    }
  }

  // The terminal is gone: nothing more is read from it, and nobody is left to answer a prompt.
  void HangUp() {
    hung_up_ = true;
    Events().RequestStop();
  }

  // Ctrl+Z from a shell's job control (SIGTSTP): the terminal is given back, then the process
  // stops; when it goes on, it takes the terminal again and draws everything.
  void Suspend() {
    if (open_ && !suspended_) {
      TtyGuard::Restore();
      suspended_ = true;
      ReleaseOutput();
    }
    source_.StopProcess();
    Resume();
  }

  void Resume() {
    if (open_ && suspended_) {
      suspended_ = false;
      TakeTerminal(false);
    }
    resized_ = true;
  }

  // SIGCONT, after our own stop (already taken again) or a SIGSTOP from outside, meanwhile the
  // shell may have set its own mode: raw mode and keypad-transmit mode again, and everything
  // drawn again.
  void Continued() {
    if (open_ && !suspended_) {
      const termios raw = KeysModeOf(saved_, Keys());
      tcsetattr(mode_fd_, TCSANOW, &raw);
      WriteAll(screen_fd_, keypad_on_);
    }
    resized_ = true;
  }

  const int screen_fd_;
  const bool owns_screen_fd_;
  const ColourMode colours_;
  TerminalDecoder decoder_;
  std::string keypad_on_;  // empty where the keys do not come from the terminal
  std::string keypad_off_;
  int keys_fd_ = -1;
  int mode_fd_ = -1;
  bool output_is_console_ = false;
  EventSource source_{{.printer_copy = false, .job_control = true}};

  const console::Pixels* pixels_ = nullptr;
  const console::Cells* cells_ = nullptr;
  Looks shown_{};
  bool shown_valid_ = false;
  bool notice_shown_ = false;
  bool dirty_ = false;
  bool resized_ = true;
  TerminalSize size_{};

  termios saved_{};
  bool open_ = false;
  bool suspended_ = false;
  std::string held_output_;  // standard output's bytes while the terminal is taken
  bool hung_up_ = false;
  bool protocol_pushed_ = false;
};

}  // namespace

std::unique_ptr<console::Host> MakeTerminalHost(std::string& problem) {
  const TerminalInfo info = DescribeTerminal(std::getenv("TERM"), std::getenv("COLORTERM"));
  if (!info.usable) {
    problem = info.reason;
    return nullptr;
  }
  if (isatty(STDOUT_FILENO)) return std::make_unique<TerminalHost>(STDOUT_FILENO, false, info);
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    problem = "there is no terminal to draw on";
    return nullptr;
  }
  return std::make_unique<TerminalHost>(tty, true, info);
}

}  // namespace host
