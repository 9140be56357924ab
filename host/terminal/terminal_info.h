// What the terminal named by TERM and COLORTERM can do: whether it can place the cursor at all,
// how it is switched into keypad-transmit mode and back, which sequences its keys send there (all
// from its terminfo entry, read directly), and how it takes colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "host/terminal/terminal_decoder.h"
#include "host/terminal/terminal_render.h"

namespace host {

struct TerminalInfo {
  bool usable = false;  // the cursor can be placed: the picture can be drawn
  std::string reason;   // why not, for the message
  ColourMode colours = ColourMode::k16;
  // smkx and rmkx: many terminals send the editing keys as terminfo names them only in
  // keypad-transmit mode (st sends ESC [ P for Delete without it, ESC [ 3 ~ with it).
  std::string keypad_on;
  std::string keypad_off;
  // The sequences the entry names for the keys (kich1, kdch1, kf1, ...).
  std::vector<KeySequence> keys;
};

// The VT100's keypad-transmit pair (cursor keys and keypad in application mode), for a TERM
// without a terminfo entry.
inline constexpr std::string_view kVt100KeypadOn = "\x1b[?1h\x1b=";
inline constexpr std::string_view kVt100KeypadOff = "\x1b[?1l\x1b>";

// From the values of TERM and COLORTERM (null when unset). An unset, empty or "dumb" TERM, or
// one whose terminfo entry lacks cursor addressing, is unusable; a TERM without an entry is
// taken as an ANSI terminal (the VT100's keypad pair, the usual key sequences). 24-bit colour where
// COLORTERM says "truecolor" or "24bit", the 256 colours where TERM ends in "256color", else the 16
// ANSI colours.
TerminalInfo DescribeTerminal(const char* term, const char* colorterm);

// Whether a compiled terminfo entry has the cursor_address capability; nothing when the bytes
// are no terminfo entry.
std::optional<bool> TerminfoHasCursorAddress(std::string_view entry);

// A string capability of a compiled terminfo entry by its index in the standard order (10 cup,
// 59 kdch1, 77 kich1, 88 rmkx, 89 smkx, ...); nothing when absent or cancelled, or when the bytes
// are no terminfo entry.
std::optional<std::string> TerminfoString(std::string_view entry, int index);

// The entry's keypad pair and key sequences (only those that begin with Esc).
void ReadTerminfoKeys(std::string_view entry, TerminalInfo& info);

// The compiled terminfo entry of a terminal name from the usual places, or nothing.
std::optional<std::string> FindTerminfo(std::string_view name);

}  // namespace host
