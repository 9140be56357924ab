// A terminal taken over for keys: its mode, and the guard set before the mode changes.
#include "host/native/terminal_takeover.h"

#include "host/native/tty_guard.h"

namespace host {

// Derives the mode for reading keys from a by-value copy of the terminal's own, leaving its output
// flags alone, so the caller's `cooked` stays intact for the guard to restore.
termios KeysModeOf(termios mode, KeysMode keys) {
  mode.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  if (keys != KeysMode::kTyped) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | IXON);
    mode.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    // CSIZE masks the whole size field, so it is cleared before CS8 goes in.
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;
  }
  if (keys == KeysMode::kRaw) mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // With ICANON off, a blocking read waits, without a timeout, for at least one byte.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

void TakeTerminal(int mode_fd, const termios& cooked, KeysMode mode, int screen_fd,
                  std::string_view leave_bytes, EventSource* typed_ahead) {
  const termios keys = KeysModeOf(cooked, mode);
  // From here a handled fatal signal sets `cooked` again, harmless if the mode has not changed
  // yet.
  TtyGuard::Guard(mode_fd, cooked, screen_fd);
  TtyGuard::SetLeaveBytes(leave_bytes);
  tcsetattr(mode_fd, TCSANOW, &keys);
  if (typed_ahead != nullptr) typed_ahead->CountTypedAhead(mode_fd, cooked);
}

}  // namespace host
