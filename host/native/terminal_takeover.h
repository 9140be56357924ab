// How a native back end takes a terminal over for its keys: the mode it sets, and the one order
// of the steps (the guard with the mode to restore and the leave bytes first, then the mode, then
// the count of the Enter typed ahead), so that every way out finds the terminal's own mode kept.
#pragma once

#include <termios.h>

#include <string_view>

#include "host/native/event_source.h"

namespace host {

enum class KeysMode {
  // Keys as they are typed, unechoed, one byte at a time, Enter as CR; Ctrl+C stays the
  // interrupt (the headless back end, which draws nothing).
  kTyped,
  // Every byte as it comes as well: 8 bits, no break, no flow control, no extended input, and
  // Ctrl+C, Ctrl+Z and Ctrl+\ as keys (the terminal back end reading its keys).
  kRaw,
  // kRaw, but the keys that send signals still send them (the terminal back end drawing on a
  // terminal whose keys it does not read).
  kRawWithSignalKeys,
};

// `cooked` changed to `mode`.
termios KeysModeOf(termios cooked, KeysMode mode);

// Takes the terminal on `mode_fd` over: TtyGuard keeps `cooked` and `leave_bytes` (written to
// `screen_fd` on the way out; -1 for none), then the mode is set at once (TCSANOW: nothing typed
// ahead is flushed), then `typed_ahead` (when given) counts the Enter typed before.
void TakeTerminal(int mode_fd, const termios& cooked, KeysMode mode, int screen_fd,
                  std::string_view leave_bytes, EventSource* typed_ahead);

}  // namespace host
