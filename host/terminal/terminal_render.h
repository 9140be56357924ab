// The terminal's picture, computed from the console's cells alone: what each cell looks like as a
// terminal character (its CP866 byte's character, a box-drawing character for the lines in it,
// the cursor marks as reverse video and underline), and the bytes that bring a terminal from one
// picture to the next. Pure functions: no I/O, so they are tested on their own.
#pragma once

#include <cstdint>
#include <string>

#include <array>

#include "console/cells.h"
#include "console/host.h"

namespace host {

// How the terminal is told colours: 24-bit, the 256-colour palette, or the 16 ANSI colours.
enum class ColourMode { kTrueColour, k256, k16 };

// One terminal cell: a character and its colours, as console colour numbers.
struct CellLook {
  char32_t character = U' ';
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
  bool underline = false;
  bool operator==(const CellLook&) const = default;
};

// A character wins over the lines in its cell; a cell of lines alone shows them joined, in the
// colour of its horizontal arms (else its vertical ones). The whole-cell mark inverts the cell
// with its colour; the lower-half mark underlines it.
CellLook LookOf(const console::Cell& cell);

// What the terminal shows of a whole picture, cell by cell, row by row as console::Cells.
using Looks = std::array<CellLook, console::Cells().size()>;

// Each cell's look, as LookOf gives it, except in a row of text where a line runs along a blank
// cell and crosses no other: there the cell's pixels say where the line lies. Through its top
// quarter it is the upper one-eighth block, through its bottom quarter the lower one-eighth
// block, so that a frame line drawn through a row of words stands above (or below) them as in
// the window, rather than striking through the blanks between them; else the horizontal
// box-drawing line. Rows without text keep their lines joined to the corners.
Looks LooksOf(const console::Cells& cells, const console::Pixels& pixels);

// The box-drawing character for the sides a line leaves a cell by; a line leaving by one side
// only still crosses the cell, as its pixels do.
char32_t BoxCharacter(bool up, bool down, bool left, bool right);

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

inline bool Fits(TerminalSize size) {
  return size.rows >= console::kRows && size.columns >= console::kColumns;
}

// The bytes that bring a terminal of `size` from showing `shown` to showing `looks`, centred.
// Without `shown` (a new, resized or unknown terminal) the whole terminal is drawn again.
// Nothing changed gives the empty string; anything else comes as one synchronized update.
std::string RenderFrame(const Looks& looks, const Looks* shown, TerminalSize size, ColourMode mode);

// The one-line notice shown in place of the picture while the terminal is smaller than 80 x 30.
std::string RenderTooSmall(TerminalSize size);

// The SGR parameters for a console colour as foreground or background.
std::string ColourParameters(int colour, bool background, ColourMode mode);

// The entry of the 256-colour palette's cube and grey ramp (16-255) nearest to a console colour.
int Nearest256(int colour);

// The SGR colour number base for a console colour among the 16 ANSI colours: 30-37 or 90-97
// (add 10 for the background).
int Ansi16(int colour);

}  // namespace host
