// What the terminal named by TERM and COLORTERM can do: whether it can place the cursor at all
// (from its terminfo entry, read directly) and how it takes colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_render.h"

namespace host {

struct TerminalInfo {
  bool usable = false;  // the cursor can be placed: the picture can be drawn
  std::string reason;   // why not, for the message
  ColourMode colours = ColourMode::k16;
};

// From the values of TERM and COLORTERM (null when unset). An unset, empty or "dumb" TERM, or
// one whose terminfo entry lacks cursor addressing, is unusable; a TERM without an entry is
// taken as an ANSI terminal. 24-bit colour where COLORTERM says "truecolor" or "24bit", the 256
// colours where TERM ends in "256color", else the 16 ANSI colours.
TerminalInfo DescribeTerminal(const char* term, const char* colorterm);

// Whether a compiled terminfo entry has the cursor_address capability; nothing when the bytes
// are no terminfo entry.
std::optional<bool> TerminfoHasCursorAddress(std::string_view entry);

// The compiled terminfo entry of a terminal name from the usual places, or nothing.
std::optional<std::string> FindTerminfo(std::string_view name);

}  // namespace host
