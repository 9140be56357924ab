// Gives a terminal back on every way out of the program: the terminal's own mode (termios) as it
// was before the program changed it, and the bytes that undo what the program asked of the
// screen (alternate screen, hidden cursor, keyboard protocol), kept ready so that a crash signal's
// handler can restore them with async-signal-safe calls only and then die by the same signal.
#pragma once

#include <termios.h>

#include <string_view>

namespace host {

class TtyGuard {
 public:
  // Keeps `saved` as the mode to restore on `mode_fd`, and installs the crash handlers (once per
  // process): for the signals that end the process and are still at their default, and for the
  // program's own faults (SIGSEGV, SIGABRT, ...) even where a runtime (a sanitizer) has a handler,
  // which then runs after the terminal is given back. A signal ignored, or claimed by the program
  // itself (SIGUSR1 in the headless back end), is left alone. The leave bytes go to `screen_fd`
  // (-1: none). One terminal is guarded at a time.
  static void Guard(int mode_fd, const termios& saved, int screen_fd);
  // The bytes written before the mode is restored (at most 255). Safe to replace while a signal
  // may arrive.
  static void SetLeaveBytes(std::string_view bytes);
  // Writes the leave bytes and restores the mode, once; later calls do nothing until the next
  // Guard.
  static void Restore();
};

}  // namespace host
