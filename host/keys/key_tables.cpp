// Extended key codes of the PC keyboard, and the keys that give control characters.
#include "host/keys/key_tables.h"

#include "console/cp866.h"

namespace host {

using console::KeyEvent;
namespace keys = console::keys;

int CursorKeyCode(CursorKey key, const Held& held) {
  struct Codes {
    int plain, with_ctrl;
  };
  // Indexed by the value of key, so the rows must stand in the order of the CursorKey enumerators.
  static constexpr Codes kCodes[] = {
      {keys::kHome, keys::kCtrlHome},
      {keys::kUp, -1},
      {keys::kPgUp, keys::kCtrlPgUp},
      {keys::kLeft, keys::kCtrlLeft},
      {keys::kRight, keys::kCtrlRight},
      {keys::kEnd, keys::kCtrlEnd},
      {keys::kDown, -1},
      {keys::kPgDn, keys::kCtrlPgDn},
      {keys::kInsert, -1},
      {keys::kDelete, -1},
  };
  if (held.alt) return -1;
  const Codes& codes = kCodes[static_cast<int>(key)];
  return held.ctrl ? codes.with_ctrl : codes.plain;
}

int FunctionKeyCode(int index, const Held& held) {
  if (index < 0 || index > 11) return -1;
  if (index < 10) {
    // Adding the index relies on the ten codes after each base being consecutive.
    return (held.alt     ? keys::kAltF1
            : held.ctrl  ? keys::kCtrlF1
            : held.shift ? keys::kShiftF1
                         : keys::kF1) +
           index;
  }
  // F11 and F12 have bases of their own; index 11 adds 1 to the base.
  return (held.alt     ? keys::kAltF11
          : held.ctrl  ? keys::kCtrlF11
          : held.shift ? keys::kShiftF11
                       : keys::kF11) +
         index - 10;
}

int AltKeyCode(char key) {
  if (key >= 'a' && key <= 'z') return keys::AltLetter(key);
  // Folded to lower case first, so Alt+Q gives the same code with Shift or Caps Lock as without.
  if (key >= 'A' && key <= 'Z') return keys::AltLetter(static_cast<char>(key - 'A' + 'a'));
  if (key >= '1' && key <= '9') return keys::kAlt1 + (key - '1');
  if (key == '0') return keys::kAlt0;
  if (key == '-') return keys::kAltMinus;
  if (key == '=') return keys::kAltEquals;
  return -1;
}

// Turns the result of the code functions above into an event: their -1 becomes an event without
// text. Other codes must fit in a byte, since the cast keeps only the low eight bits.
KeyEvent ExtendedOrNothing(int code) {
  return code < 0 ? KeyEvent::NoText() : KeyEvent::Extended(static_cast<std::uint8_t>(code));
}

KeyEvent ControlKeyEvent(ControlKey key, const Held& held) {
  constexpr int kNothing = -1;
  // Above every byte value, so one int can carry a character, a marked extended code or kNothing.
  constexpr int kExtended = 0x100;  // added to an extended code, to tell it from a character
  // By the modifiers held, Alt before Ctrl before Shift.
  struct Codes {
    int plain, shift, ctrl, alt;
  };
  // One row per ControlKey, in the order of its enumerators.
  static constexpr Codes kCodes[] = {
      {13, 13, 10, kNothing},                                // Enter; Ctrl+Enter is Ctrl+J
      {8, 8, 127, kNothing},                                 // Backspace
      {9, kExtended + keys::kShiftTab, kNothing, kNothing},  // Tab; Shift+Tab is an extended code
      {27, 27, 27, 27},                                      // Esc
  };
  const Codes& codes = kCodes[static_cast<int>(key)];
  // Only the strongest modifier counts: Ctrl+Shift+Enter gives 10, and Alt+Shift+Tab gives
  // nothing.
  const int code = held.alt     ? codes.alt
                   : held.ctrl  ? codes.ctrl
                   : held.shift ? codes.shift
                                : codes.plain;
  // Tested before the casts, which would turn -1 into character 255.
  if (code == kNothing) return KeyEvent::NoText();
  if (code >= kExtended) return KeyEvent::Extended(static_cast<std::uint8_t>(code - kExtended));
  return KeyEvent::Character(static_cast<std::uint8_t>(code));
}

// A character that has no byte in the console's code page yields no text.
KeyEvent TypedCharacterEvent(char32_t c) {
  const int byte = console::FromCodePoint(c);
  return byte < 0 ? KeyEvent::NoText() : KeyEvent::Character(static_cast<std::uint8_t>(byte));
}

// A letter gives its place in the alphabet: 'c' is 3, 'z' is 26. Upper-case letters fall through
// to the default and give nothing, so the caller passes the lower-case one.
KeyEvent CtrlKeyEvent(char key) {
  if (key >= 'a' && key <= 'z')
    return KeyEvent::Character(static_cast<std::uint8_t>(key - 'a' + 1));
  switch (key) {
    // The one combination here that is an extended code, not a control character.
    case '2':
      return KeyEvent::Extended(keys::kCtrl2);
    case '6':
      return KeyEvent::Character(30);
    case '-':
      return KeyEvent::Character(31);
    case '[':
      return KeyEvent::Character(27);
    case '\\':
      return KeyEvent::Character(28);
    case ']':
      return KeyEvent::Character(29);
    case ' ':
      return KeyEvent::Character(' ');
    default:
      return KeyEvent::NoText();
  }
}

KeyEvent PauseKeyEvent(const Held& held) {
  return held.ctrl ? KeyEvent::Break() : KeyEvent::Pause();
}

// Ctrl is required and Alt cancels it; Shift makes no difference.
KeyEvent PrintScreenKeyEvent(const Held& held) {
  return held.ctrl && !held.alt ? KeyEvent::Extended(console::kPrinterCopyKey) : KeyEvent::NoText();
}

}  // namespace host
