// Signals through a self-pipe, standard input and the one poll of the native back ends. A handler
// touches only sig_atomic_t values and calls only write, so it is safe whatever it interrupts.
#include "host/native/event_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/native/steady_clock.h"

namespace host {

namespace {

// The self-pipe's write end, and whether a stop was asked for.
volatile sig_atomic_t g_write_fd = -1;
volatile sig_atomic_t g_stop_signalled = 0;

char ByteOf(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return static_cast<char>(Signal::kBreak);
    case SIGTERM:
    case SIGHUP:
      return static_cast<char>(Signal::kStop);
    case SIGUSR1:
      return static_cast<char>(Signal::kPrinterCopy);
    case SIGWINCH:
      return static_cast<char>(Signal::kResize);
    case SIGTSTP:
      return static_cast<char>(Signal::kSuspend);
    case SIGCONT:
      return static_cast<char>(Signal::kContinue);
    default:
      return 0;
  }
}

void OnSignal(int signal_number) {
  const int saved = errno;
  const char byte = ByteOf(signal_number);
  if (byte == static_cast<char>(Signal::kStop)) g_stop_signalled = 1;
  const int fd = g_write_fd;
  if (byte != 0 && fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);  // a full pipe has news enough
  }
  errno = saved;
}

void Catch(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void Release(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// The signals of a choice, the break and the stop first.
template <typename F>
void ForEachSignal(const SignalChoice& choice, F f) {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) f(s);
  if (choice.printer_copy) f(SIGUSR1);
  if (choice.job_control) {
    for (int s : {SIGWINCH, SIGTSTP, SIGCONT}) f(s);
  }
}

}  // namespace

EventSource::EventSource(SignalChoice choice) : choice_(choice) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  g_write_fd = pipe_[1];
  sigset_t caught;
  sigemptyset(&caught);
  ForEachSignal(choice_, [&](int s) {
    // Ignored by whoever started us (nohup, a background job): it stays ignored.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && (before.sa_flags & SA_SIGINFO) == 0 &&
        before.sa_handler == SIG_IGN) {
      return;
    }
    Catch(s);
    sigaddset(&caught, s);
    taken_ |= 1UL << s;
  });
  // A signal mask inherited from whoever started the program would hold them back for good.
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
}

EventSource::~EventSource() {
  ForEachSignal(choice_, [this](int s) {
    if (taken_ & (1UL << s)) Release(s);
  });
  g_write_fd = -1;
  if (pipe_[0] >= 0) close(pipe_[0]);
  if (pipe_[1] >= 0) close(pipe_[1]);
}

bool EventSource::Wait(console::EventQueue& queue, console::Nanos deadline, bool read_input,
                       int own_fd, SignalRequests& requests) {
  bool ready = false;
  Wait(queue, deadline, read_input, &own_fd, &ready, 1, requests);
  return ready;
}

void EventSource::Wait(console::EventQueue& queue, console::Nanos deadline, bool read_input,
                       const int* own_fds, bool* ready, std::size_t count,
                       SignalRequests& requests) {
  if (count > kMaxOwnFds) count = kMaxOwnFds;
  const int timeout_ms = PollMilliseconds(SteadyNow(), deadline);
  const bool want_input = read_input && queue.WantsInput();
  pollfd fds[2 + kMaxOwnFds] = {{pipe_[0], POLLIN, 0}, {want_input ? STDIN_FILENO : -1, POLLIN, 0}};
  for (std::size_t i = 0; i < count; ++i) fds[2 + i] = {own_fds[i], POLLIN, 0};
  const int polled = poll(fds, static_cast<nfds_t>(2 + count), timeout_ms);
  // The self-pipe is read even when poll did not report it: a handler that ran as poll returned
  // has written to it, and its request comes before the input that arrived after.
  Drain(queue, requests);
  for (std::size_t i = 0; i < count; ++i) ready[i] = polled > 0 && fds[2 + i].revents != 0;
  if (polled <= 0 || fds[1].revents == 0) return;
  std::string bytes;
  switch (ReadInput(STDIN_FILENO, bytes)) {
    case InputRead::kBytes:
      MendTypedAhead(bytes.data(), bytes.size());
      queue.PushInput(bytes);
      break;
    case InputRead::kEnd:
      queue.EndInput();
      break;
    case InputRead::kNothing:
      break;
  }
}

std::string EventSource::TakeSignals() {
  std::string bytes;
  char buffer[64];
  for (;;) {
    const ssize_t n = pipe_[0] >= 0 ? read(pipe_[0], buffer, sizeof buffer) : -1;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool EventSource::Deliver(Signal signal, console::EventQueue& queue) {
  switch (signal) {
    case Signal::kBreak:
      queue.Push(console::KeyEvent::Break());
      return true;
    case Signal::kStop:
      queue.RequestStop();
      return true;
    case Signal::kPrinterCopy:
      queue.Push(console::KeyEvent::Extended(console::kPrinterCopyKey));
      return true;
    default:
      return false;
  }
}

void EventSource::Drain(console::EventQueue& queue, SignalRequests& requests) {
  for (char byte : TakeSignals()) {
    if (!Deliver(static_cast<Signal>(byte), queue)) requests.push_back(static_cast<Signal>(byte));
  }
}

void EventSource::StopProcess() {
  Release(SIGTSTP);
  raise(SIGTSTP);  // stops here until SIGCONT
  if (choice_.job_control) Catch(SIGTSTP);
}

void EventSource::CountTypedAhead(int fd, const termios& cooked) {
  typed_ahead_ = 0;
  if (!(cooked.c_iflag & ICRNL) || (cooked.c_iflag & IGNCR)) return;
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) == 0 && pending > 0) typed_ahead_ = pending;
}

void EventSource::MendTypedAhead(char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && typed_ahead_ > 0; ++i, --typed_ahead_) {
    if (bytes[i] == '\n') bytes[i] = '\r';
  }
}

InputRead ReadInput(int fd, std::string& bytes) {
  bytes.resize(4096);
  const ssize_t got = read(fd, bytes.data(), bytes.size());
  if (got > 0) {
    bytes.resize(static_cast<std::size_t>(got));
    return InputRead::kBytes;
  }
  bytes.clear();
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return InputRead::kNothing;
  return InputRead::kEnd;
}

int PollMilliseconds(console::Nanos now, console::Nanos deadline) {
  if (deadline <= now) return 0;
  const console::Nanos ms = (deadline - now + 999'999) / 1'000'000;
  return ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
}

bool StopSignalled() {
  return g_stop_signalled != 0;
}

void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

void DefaultSignalsForChild() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  Release(SIGPIPE);
}

}  // namespace host
