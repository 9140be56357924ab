// The terminal's mode and leave bytes kept for every way out, with the crash handlers that use
// them. Everything a handler touches is a sig_atomic_t, a fixed buffer or the saved termios, and
// it calls only write, tcsetattr, sigaction and raise.
#include "host/native/tty_guard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/native/fd_io.h"

namespace host {

namespace {

constexpr std::size_t kMaxLeaveBytes = 255;

volatile sig_atomic_t g_mode_fd = -1;
volatile sig_atomic_t g_screen_fd = -1;
volatile sig_atomic_t g_active = 0;
termios g_saved{};
// Two buffers, so that new bytes are written into the one a handler does not read.
char g_bytes[2][kMaxLeaveBytes];
volatile sig_atomic_t g_length[2] = {0, 0};
volatile sig_atomic_t g_current = 0;

// Signals whose default action ends the process. Those still at their default are taken, and the
// faults below; a signal that a back end has claimed (SIGUSR1 as the headless printer switch,
// say) is its own.
// SIGKILL and SIGSTOP cannot be caught.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,
                                 SIGQUIT, SIGTRAP, SIGSYS,  SIGALRM,   SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
// The faults of the program itself. Nobody asks for these, so a handler found there belongs to a
// runtime (a sanitizer's report): the terminal is given back first, then it runs.
constexpr int kFaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

bool IsFault(int signal_number) {
  for (int s : kFaultSignals) {
    if (s == signal_number) return true;
  }
  return false;
}
struct sigaction g_previous[NSIG];
bool g_installed = false;

void RestoreNow() {
  if (!g_active) return;
  g_active = 0;
  const int which = g_current;
  // WriteAll calls only write: safe in a signal handler.
  if (g_screen_fd >= 0) {
    WriteAll(g_screen_fd,
             std::string_view(g_bytes[which], static_cast<std::size_t>(g_length[which])));
  }
  tcsetattr(g_mode_fd, TCSANOW, &g_saved);
}

// Gives the terminal back, then lets the signal take its earlier course (by default, the end of
// the process by this signal).
void OnFatalSignal(int signal_number) {
  const int saved_errno = errno;
  RestoreNow();
  sigaction(signal_number, &g_previous[signal_number], nullptr);
  errno = saved_errno;
  raise(signal_number);
}

void InstallFatalHandlers() {
  if (g_installed) return;
  g_installed = true;
  // A stack of its own, so that a stack overflow's SIGSEGV can still be handled.
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  for (int s : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER | SA_ONSTACK;
    if (sigaction(s, nullptr, &g_previous[s]) != 0) continue;
    // Ignored by whoever started us, or handled by the program: kept so.
    const bool simple = (g_previous[s].sa_flags & SA_SIGINFO) == 0;
    const bool unclaimed = simple && g_previous[s].sa_handler == SIG_DFL;
    const bool ignored = simple && g_previous[s].sa_handler == SIG_IGN;
    if (unclaimed || (IsFault(s) && !ignored)) sigaction(s, &action, nullptr);
  }
}

}  // namespace

void TtyGuard::Guard(int mode_fd, const termios& saved, int screen_fd) {
  g_active = 0;
  g_mode_fd = mode_fd;
  g_screen_fd = screen_fd;
  g_saved = saved;
  InstallFatalHandlers();
  g_active = 1;
}

void TtyGuard::SetLeaveBytes(std::string_view bytes) {
  const int next = 1 - g_current;
  const std::size_t n = bytes.size() < kMaxLeaveBytes ? bytes.size() : kMaxLeaveBytes;
  std::memcpy(g_bytes[next], bytes.data(), n);
  g_length[next] = static_cast<sig_atomic_t>(n);
  g_current = next;
}

void TtyGuard::Restore() {
  RestoreNow();
}

}  // namespace host
