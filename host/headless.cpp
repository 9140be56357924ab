// The headless back end: a steady clock, waits on a self-pipe that signals and the event queue
// wake, and standard input and output as plain byte streams. SIGINT and SIGTERM are Ctrl+Break.
// Keys read from a terminal come byte by byte, Enter as CR.
#include "host/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "console/failure.h"
#include "host/tty_guard.h"

namespace host {

namespace {

// The write end of the self-pipe, for the signal handler.
volatile sig_atomic_t g_wake_fd = -1;

constexpr char kBreakByte = 'b';
constexpr char kWakeByte = 'w';

void OnBreakSignal(int) {
  const int saved = errno;
  const char byte = kBreakByte;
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
      sa.sa_handler = OnBreakSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGINT, &sa, nullptr);
      sigaction(SIGTERM, &sa, nullptr);
      // A break requested before the program could take it is kept pending until now.
      sigset_t breaks;
      sigemptyset(&breaks);
      sigaddset(&breaks, SIGINT);
      sigaddset(&breaks, SIGTERM);
      sigprocmask(SIG_UNBLOCK, &breaks, nullptr);
    }
    TakeTerminalInput();
    Events().SetWakeup([this] {
      const char byte = kWakeByte;
      [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
    });
  }
  ~HeadlessHost() override {
    if (tty_input_) TtyGuard::Restore();
    Events().SetWakeup({});
    g_wake_fd = -1;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(wake_[0]);
    close(wake_[1]);
  }

  console::Nanos Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void WaitUntil(console::Nanos deadline) override {
    for (;;) {
      if (Events().Signalled()) return;
      const console::Nanos now = Now();
      int timeout_ms = 0;
      if (deadline > now) {
        const console::Nanos ms = (deadline - now + 999'999) / 1'000'000;
        timeout_ms = ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
      }
      pollfd wake{wake_[0], POLLIN, 0};
      if (poll(&wake, 1, timeout_ms) > 0) {
        if (DrainWake()) Events().Push(console::KeyEvent::Break());
        return;
      }
      if (Now() >= deadline) return;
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

  // The next byte of standard input; a break while it waits ends the program at once.
  int ReadInputByte() override {
    for (;;) {
      pollfd fds[2] = {{0, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if ((fds[1].revents & POLLIN) && DrainWake()) console::RaiseBreak();
      if (fds[0].revents == 0) continue;
      unsigned char byte = 0;
      const ssize_t got = read(0, &byte, 1);
      if (got == 1 && typed_ahead_ > 0) {
        --typed_ahead_;
        if (byte == '\n') byte = '\r';  // an Enter typed before the program started
      }
      if (got == 1) return byte;
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return -1;
    }
  }

  void WriteOutput(std::string_view bytes) override { WriteAll(1, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(2, bytes); }

 private:
  // Keys typed at a terminal come as they are typed, unechoed (nothing shows the screen), with
  // Enter as CR; Ctrl+C stays the interrupt. Nothing typed ahead is flushed.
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

  // Empties the self-pipe; true when a break signal was among what it held.
  bool DrainWake() {
    bool brk = false;
    char buffer[64];
    for (;;) {
      const ssize_t n = read(wake_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) brk |= buffer[i] == kBreakByte;
    }
    return brk;
  }

  static void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t put = write(fd, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;  // nowhere to write: the bytes are dropped
      bytes.remove_prefix(static_cast<std::size_t>(put));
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
