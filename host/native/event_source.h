// The one source of outside events for the native back ends (headless, terminal, window):
//  - the signals, caught in one place and handed to the back end through a self-pipe: SIGINT is
//    the break, SIGTERM and SIGHUP the host's request to stop, and on request SIGUSR1 the printer
//    copy's switch (headless, which has no Ctrl+PrtSc), SIGWINCH a resize, SIGTSTP and SIGCONT
//    the suspend and the continue (terminal). A signal ignored by whoever started the program
//    (nohup, a background job) is not taken and stays ignored; the ones taken go back to their
//    default at the end. One that comes before the source exists takes its default course (the
//    break and the stop end the program at once, before it has changed anything);
//  - the one wait: a poll on the self-pipe, on standard input while the queue WantsInput() (one
//    read's worth at a time), and on descriptors of the back end's own (the terminal's keys; the
//    window's display connection and its sound's reports); the deadline rounded up to the poll's
//    whole milliseconds, so a wait never ends early;
//  - the Enter typed ahead: bytes that a cooked terminal held before the program switched it to
//    keys, where its LF stands for the CR that was typed;
//  - StopSignalled, for work that never waits (a read of a test file that does not end), which
//    the file system reports as a stopped read.
// Signal dispositions are changed here and nowhere else, but for the terminal guard's crash
// handlers (tty_guard.h), which take the ending signals still at their default and the faults
// even where a runtime (a sanitizer) holds them.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/events.h"
#include "console/host.h"

namespace host {

// What a caught signal asks of the back end (its value: the byte its handler writes to the
// self-pipe).
enum class Signal : char {
  kBreak = 'b',        // SIGINT
  kStop = 's',         // SIGTERM, SIGHUP
  kPrinterCopy = 'p',  // SIGUSR1
  kResize = 'w',       // SIGWINCH
  kSuspend = 'z',      // SIGTSTP
  kContinue = 'c',     // SIGCONT
};

// The signals a back end takes beyond the break and the stop.
struct SignalChoice {
  bool printer_copy = false;  // SIGUSR1
  bool job_control = false;   // SIGWINCH, SIGTSTP, SIGCONT
};

// The requests of the signals that Wait leaves to the back end (kResize, kSuspend, kContinue), in
// the order they came.
using SignalRequests = std::vector<Signal>;

// What one read of standard input gave.
enum class InputRead { kBytes, kNothing, kEnd };

class EventSource {
 public:
  // Catches the chosen signals; one source at a time in a process.
  explicit EventSource(SignalChoice choice);
  ~EventSource();
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // Sleeps until `deadline`, a signal, `own_fd` readable, or (when `read_input`, while
  // queue.WantsInput()) standard input readable, which is then read once into the queue. The break,
  // the stop and the printer copy's switch go into the queue; the other signals' requests into
  // `requests`. True when `own_fd` is readable (or at its end).
  bool Wait(console::EventQueue& queue, console::Nanos deadline, bool read_input, int own_fd,
            SignalRequests& requests);
  // The same with up to kMaxOwnFds descriptors of the back end's own (the window's display
  // connection and its sound's reports; -1 for none): `ready[i]` tells whether `own_fds[i]` is
  // readable (or at its end).
  static constexpr std::size_t kMaxOwnFds = 4;
  void Wait(console::EventQueue& queue, console::Nanos deadline, bool read_input,
            const int* own_fds, bool* ready, std::size_t count, SignalRequests& requests);

  // SIGTSTP's own action: the process stops here until SIGCONT, and then SIGTSTP is caught again.
  void StopProcess();

  // The bytes that a cooked terminal on `fd` holds already, typed before it was switched to keys:
  // when it turns CR into LF (ICRNL without IGNCR), an LF among them was an Enter.
  void CountTypedAhead(int fd, const termios& cooked);
  // Turns those LF back into CR in the bytes read next from that terminal.
  void MendTypedAhead(char* bytes, std::size_t count);

 private:
  // What the handlers have written to the self-pipe since the last look, as Signal bytes.
  std::string TakeSignals();
  // Pushes the break, the stop or the printer copy's switch; false for the others.
  static bool Deliver(Signal signal, console::EventQueue& queue);
  void Drain(console::EventQueue& queue, SignalRequests& requests);

  int pipe_[2] = {-1, -1};
  SignalChoice choice_;
  long typed_ahead_ = 0;
  unsigned long taken_ = 0;  // the signals caught here, by number: the others are left as found
};

// One read of `fd` (at most 4,096 bytes) into `bytes`: kNothing when interrupted or nothing is
// there yet; kEnd at its end or on a read error.
InputRead ReadInput(int fd, std::string& bytes);

// The poll timeout for `deadline` seen at `now`: whole milliseconds rounded up, 0 when it has
// come, and at most 1,000,000 (a later wait just loops).
int PollMilliseconds(console::Nanos now, console::Nanos deadline);

// Whether SIGTERM or SIGHUP has come since the program started.
bool StopSignalled();

// Writes into a pipe whose reader has gone fail (EPIPE) and do not end the program.
void IgnoreBrokenPipes();
// In a child between fork and exec (async-signal-safe): every signal unblocked and SIGPIPE back
// to its default, which an exec does not undo.
void DefaultSignalsForChild();

}  // namespace host
