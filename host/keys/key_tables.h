// The console's keys for the keys a back end sees, with the modifiers held: one table per key
// family for every back end, so that the window, the terminal and the page give the same keys.
// The back ends only say which key was pressed (by its SDL name, its terminal sequence, its
// browser key value) and which modifiers were held.
#pragma once

#include <cstdint>

#include "console/events.h"

namespace host {

// The modifiers held with a key, the one type for them in every back end.
struct Held {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // Num Lock on: the keypad types digits. Only the window asks; a terminal and a browser tell
  // the digit from the cursor key by what they send.
  bool num_lock = false;
};

// The keys of the cursor block (and of the numeric keypad with Num Lock off).
enum class CursorKey { kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kInsert, kDelete };

// -1 where the combination yields nothing (Ctrl+Up, Alt with a cursor key and the like).
int CursorKeyCode(CursorKey key, const Held& held);
// Function keys F1 to F12 as index 0 to 11; Alt before Ctrl before Shift.
int FunctionKeyCode(int index, const Held& held);
// Alt with the letter key a..z (by key position), 1..9 and 0, minus or equals; -1 otherwise.
int AltKeyCode(char key);

// The extended key of a code from the tables above; NoText for -1.
console::KeyEvent ExtendedOrNothing(int code);

// The keys that give a control character of their own.
enum class ControlKey { kEnter, kBackspace, kTab, kEscape };
console::KeyEvent ControlKeyEvent(ControlKey key, const Held& held);

// A typed character as the console's key: its CP866 code, or a key with no text where the code
// page lacks it.
console::KeyEvent TypedCharacterEvent(char32_t c);

// Ctrl with the key that types `key` on the US layout unshifted (by key position, whatever the
// layout): a..z give 1 to 26, 2 an extended code, 6 and minus, the brackets and backslash control
// characters, the space bar a blank. Nothing for any other key.
console::KeyEvent CtrlKeyEvent(char key);

// Pause and Ctrl+Pause (the break); PrtSc, which gives a key only with Ctrl (the printer copy's
// switch).
console::KeyEvent PauseKeyEvent(const Held& held);
console::KeyEvent PrintScreenKeyEvent(const Held& held);

}  // namespace host
