// The stop flag and the handlers that set it before the back end's own.
#include "host/posix/stop_signal.h"

#include <signal.h>

namespace host {

namespace {

constexpr int kStopSignals[2] = {SIGTERM, SIGHUP};

volatile sig_atomic_t g_stop_signalled = 0;
struct sigaction g_previous[2];  // the back end's handling of each stop signal

bool Handles(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void OnStopSignal(int signal_number, siginfo_t* info, void* context) {
  g_stop_signalled = 1;
  int index = signal_number == kStopSignals[0] ? 0 : 1;
  // A stop signal that the back end leaves alone wakes it as the other one does.
  if (!Handles(g_previous[index])) index = 1 - index;
  const struct sigaction& previous = g_previous[index];
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(kStopSignals[index], info, context);
  } else if (Handles(previous)) {
    previous.sa_handler(kStopSignals[index]);
  }
}

}  // namespace

void WatchStopSignals() {
  for (int i = 0; i < 2; ++i) {
    if (sigaction(kStopSignals[i], nullptr, &g_previous[i]) != 0) return;
    if (g_previous[i].sa_sigaction == OnStopSignal) return;  // watched already
  }
  for (int i = 0; i < 2; ++i) {
    const struct sigaction& previous = g_previous[i];
    // Ignored stays ignored (nohup); left to the default with no handler for the other one
    // either, the system ends the program as before.
    if (!Handles(previous) && (previous.sa_handler == SIG_IGN || !Handles(g_previous[1 - i]))) {
      continue;
    }
    struct sigaction watch = Handles(previous) ? previous : g_previous[1 - i];
    watch.sa_flags = (watch.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
    watch.sa_sigaction = OnStopSignal;
    sigaction(kStopSignals[i], &watch, nullptr);
  }
}

bool StopSignalled() {
  return g_stop_signalled != 0;
}

}  // namespace host
