// The terminal back end: the console's cells drawn on the terminal's alternate screen, keys from
// the terminal's bytes, signals through a self-pipe, and the terminal given back on every way out.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/common/fd_io.h"
#include "host/common/steady_clock.h"
#include "host/terminal/terminal_decoder.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_render.h"
#include "host/common/tty_guard.h"

namespace host {

namespace {

using console::Nanos;

// What the signal handlers tell the wait, one byte each through the self-pipe.
constexpr char kInterruptByte = 'i';
constexpr char kTerminateByte = 't';
constexpr char kHangUpByte = 'h';
constexpr char kResizeByte = 'w';
constexpr char kStopByte = 'z';
constexpr char kContinueByte = 'c';

volatile sig_atomic_t g_notify_fd = -1;

void OnNotifySignal(int signal_number) {
  const int saved = errno;
  char byte = 0;
  switch (signal_number) {
    case SIGINT:
      byte = kInterruptByte;
      break;
    case SIGTERM:
      byte = kTerminateByte;
      break;
    case SIGHUP:
      byte = kHangUpByte;
      break;
    case SIGWINCH:
      byte = kResizeByte;
      break;
    case SIGTSTP:
      byte = kStopByte;
      break;
    case SIGCONT:
      byte = kContinueByte;
      break;
    default:
      break;
  }
  if (byte != 0 && g_notify_fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_notify_fd, &byte, 1);
  }
  errno = saved;
}

constexpr int kNotifySignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

void CatchSignal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnNotifySignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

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
    if (pipe2(notify_, O_CLOEXEC | O_NONBLOCK) == 0) g_notify_fd = notify_[1];
    for (int s : kNotifySignals) CatchSignal(s);
  }

  ~TerminalHost() override {
    CloseScreen();
    for (int s : kNotifySignals) signal(s, SIG_DFL);
    g_notify_fd = -1;
    close(notify_[0]);
    close(notify_[1]);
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
  }

  void FrameChanged() override { dirty_ = true; }
  void ScheduleTone(double, Nanos, Nanos) override {}
  void SilenceTones(Nanos) override {}
  void Bell() override { WriteAll(screen_fd_, "\a"); }
  bool InputIsConsole() override { return keys_fd_ >= 0; }
  bool OutputIsConsole() override { return output_is_console_; }

  void WriteOutput(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(STDERR_FILENO, bytes); }

 private:
  // Raw mode and the alternate screen. With keys from the terminal, Ctrl+C and Ctrl+Z are keys
  // (no ISIG), and the keypad sends what the terminfo entry names (keypad-transmit mode); nothing
  // typed ahead is flushed (TCSANOW), and the Enter typed ahead, which the cooked terminal turned
  // into LF, still counts as Enter.
  void TakeTerminal(bool first) {
    const termios raw = RawMode(saved_);
    TtyGuard::Guard(mode_fd_, saved_, screen_fd_);
    SetLeaveBytes();
    tcsetattr(mode_fd_, TCSANOW, &raw);
    if (first && keys_fd_ >= 0 && (saved_.c_iflag & ICRNL) && !(saved_.c_iflag & IGNCR)) {
      int pending = 0;
      if (ioctl(keys_fd_, FIONREAD, &pending) == 0 && pending > 0) typed_ahead_ = pending;
    }
    std::string bytes(kTakeScreen);
    bytes += keypad_on_;
    if (first && keys_fd_ >= 0) bytes += kQueryProtocol;
    if (!first && protocol_pushed_) bytes += kPushProtocol;
    WriteAll(screen_fd_, bytes);
    resized_ = true;
  }

  termios RawMode(termios mode) const {
    mode.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (keys_fd_ >= 0) mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
  }

  void SetLeaveBytes() {
    std::string bytes(kCancel);
    if (protocol_pushed_) bytes += kPopProtocol;
    bytes += keypad_off_;
    bytes += kGiveScreen;
    TtyGuard::SetLeaveBytes(bytes);
  }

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
    const Nanos now = Now();
    int timeout_ms = 0;
    if (until > now) {
      const Nanos ms = (until - now + 999'999) / 1'000'000;
      timeout_ms = ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
    }
    const bool read_keys = keys_fd_ >= 0 && !hung_up_;
    const bool read_input = keys_fd_ < 0 && Events().WantsInput();
    pollfd fds[3] = {{notify_[0], POLLIN, 0},
                     {read_keys ? keys_fd_ : -1, POLLIN, 0},
                     {read_input ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 3, timeout_ms) <= 0) return;
    if (fds[0].revents & POLLIN) DrainSignals();
    if (fds[1].revents != 0) ReadKeys();
    if (fds[2].revents != 0) ReadInput();
  }

  // One read's worth of redirected standard input; its end, or a read error, ends the input.
  void ReadInput() {
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      Events().PushInput(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      Events().EndInput();
    }
  }

  void ReadKeys() {
    char buffer[4096];
    const ssize_t got = read(keys_fd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      HangUp();
      return;
    }
    for (ssize_t i = 0; i < got && typed_ahead_ > 0; ++i, --typed_ahead_) {
      if (buffer[i] == '\n') buffer[i] = '\r';
    }
    for (const auto& e :
         decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), Now())) {
      Events().Push(e);
    }
    if (decoder_.TakeProtocolReply() && !protocol_pushed_ && open_ && !suspended_) {
      protocol_pushed_ = true;
      SetLeaveBytes();
      WriteAll(screen_fd_, kPushProtocol);
    }
  }

  void DrainSignals() {
    char bytes[64];
    for (;;) {
      const ssize_t got = read(notify_[0], bytes, sizeof bytes);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) {
        switch (bytes[i]) {
          case kInterruptByte:
            Events().Push(console::KeyEvent::Break());
            break;
          case kTerminateByte:
            Events().RequestStop();
            break;
          case kHangUpByte:
            HangUp();
            break;
          case kResizeByte:
            resized_ = true;
            break;
          case kStopByte:
            Suspend();
            break;
          case kContinueByte:
            Continued();
            break;
          default:
            break;
        }
      }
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
    }
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
    CatchSignal(SIGTSTP);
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
      const termios raw = RawMode(saved_);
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
  int notify_[2] = {-1, -1};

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
  bool hung_up_ = false;
  bool protocol_pushed_ = false;
  long typed_ahead_ = 0;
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
