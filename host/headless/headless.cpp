// The headless back end:
// - a steady clock and the one wait, a poll on standard input (while the core wants bytes) and on
//   a self-pipe that the signal handlers write to;
// - standard input and output as plain byte streams, never the console; keys typed at a terminal
//   come as they are typed, Enter as CR;
// - SIGINT as Ctrl+Break; SIGTERM and SIGHUP as the host's request to stop; SIGUSR1 as Ctrl+PrtSc.
#include "host/headless/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "host/common/fd_io.h"
#include "host/common/steady_clock.h"
#include "host/common/tty_guard.h"

namespace host {

namespace {

// The write end of the self-pipe, for the signal handler.
volatile sig_atomic_t g_wake_fd = -1;

constexpr char kBreakByte = 'b';
constexpr char kStopByte = 's';
constexpr char kPrinterCopyByte = 'p';

void OnSignal(int signal_number) {
  const int saved = errno;
  const char byte = signal_number == SIGINT    ? kBreakByte
                    : signal_number == SIGUSR1 ? kPrinterCopyByte
                                               : kStopByte;
  if (g_wake_fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_wake_fd, &byte, 1);
  }
  errno = saved;
}

class HeadlessHost final : public console::Host {
 public:
  HeadlessHost() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_wake_fd = wake_[1];
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGINT, &sa, nullptr);
      sigaction(SIGTERM, &sa, nullptr);
      sigaction(SIGHUP, &sa, nullptr);
      sigaction(SIGUSR1, &sa, nullptr);
      // A request made before the program could take it is kept pending until now.
      sigset_t requests;
      sigemptyset(&requests);
      sigaddset(&requests, SIGINT);
      sigaddset(&requests, SIGTERM);
      sigaddset(&requests, SIGHUP);
      sigaddset(&requests, SIGUSR1);
      sigprocmask(SIG_UNBLOCK, &requests, nullptr);
    }
    TakeTerminalInput();
  }
  ~HeadlessHost() override {
    if (tty_input_) TtyGuard::Restore();
    g_wake_fd = -1;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGUSR1, SIG_DFL);
    close(wake_[0]);
    close(wake_[1]);
  }

  console::Nanos Now() override { return SteadyNow(); }

  void WaitUntil(console::Nanos deadline) override {
    const std::uint64_t generation = Events().Generation();
    for (;;) {
      const console::Nanos now = Now();
      int timeout_ms = 0;
      if (deadline > now) {
        const console::Nanos ms = (deadline - now + 999'999) / 1'000'000;
        timeout_ms = ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
      }
      const bool want_input = Events().WantsInput();
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {want_input ? 0 : -1, POLLIN, 0}};
      const int ready = poll(fds, 2, timeout_ms);
      if (ready < 0 && errno != EINTR) return;
      // The self-pipe is read even when poll did not report it: a handler that ran as poll
      // returned has written to it, and its request comes before the input that arrived after.
      DrainWake();
      if (ready > 0 && fds[1].revents != 0) ReadInput();
      if (Events().Generation() != generation || Now() >= deadline) return;
    }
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
    termios keys = saved;
    keys.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL);
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    TtyGuard::Guard(0, saved, -1);
    TtyGuard::SetLeaveBytes("");
    tcsetattr(0, TCSANOW, &keys);
    tty_input_ = true;
    int pending = 0;
    if ((saved.c_iflag & ICRNL) && ioctl(0, FIONREAD, &pending) == 0) typed_ahead_ = pending;
  }

  // Empties the self-pipe and turns what the signal handlers wrote into requests.
  void DrainWake() {
    char buffer[64];
    for (;;) {
      const ssize_t n = read(wake_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == kBreakByte) Events().Push(console::KeyEvent::Break());
        if (buffer[i] == kStopByte) Events().RequestStop();
        if (buffer[i] == kPrinterCopyByte) {
          Events().Push(console::KeyEvent::Extended(console::kPrinterCopyKey));
        }
      }
    }
  }

  // One read's worth of standard input; its end, or a read error, ends the input.
  void ReadInput() {
    char buffer[4096];
    const ssize_t got = read(0, buffer, sizeof buffer);
    for (ssize_t i = 0; i < got && typed_ahead_ > 0; ++i, --typed_ahead_) {
      if (buffer[i] == '\n') buffer[i] = '\r';
    }
    if (got > 0) {
      Events().PushInput(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      Events().EndInput();
    }
  }

  int wake_[2] = {-1, -1};
  bool tty_input_ = false;
  long typed_ahead_ = 0;
};

}  // namespace

std::unique_ptr<console::Host> MakeHeadlessHost() {
  return std::make_unique<HeadlessHost>();
}

}  // namespace host
