// The console's extended key codes for the keys a back end sees, with the modifiers held: one
// table for every back end, so that the window and the terminal give the same codes.
#pragma once

#include <cstdint>

namespace host {

// The keys of the cursor block (and of the numeric keypad with Num Lock off).
enum class CursorKey { kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kInsert, kDelete };

// -1 where the combination yields nothing (Ctrl+Up, Alt with a cursor key and the like).
int CursorKeyCode(CursorKey key, bool ctrl, bool alt);
// Function keys F1 to F12 as index 0 to 11; Alt before Ctrl before Shift.
int FunctionKeyCode(int index, bool shift, bool ctrl, bool alt);
// Alt with the letter key a..z (by key position), 1..9 and 0, minus or equals; -1 otherwise.
int AltKeyCode(char key);

}  // namespace host
