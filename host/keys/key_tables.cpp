// Extended key codes of the PC keyboard, and the keys that give control characters.
#include "host/keys/key_tables.h"

#include "console/cp866.h"

namespace host {

using console::KeyEvent;

int CursorKeyCode(CursorKey key, bool ctrl, bool alt) {
  struct Codes {
    int plain, with_ctrl;
  };
  static constexpr Codes kCodes[] = {
      {71, 119},  // Home, Ctrl+Home
      {72, -1},   // Up
      {73, 132},  // PgUp, Ctrl+PgUp
      {75, 115},  // Left, Ctrl+Left
      {77, 116},  // Right, Ctrl+Right
      {79, 117},  // End, Ctrl+End
      {80, -1},   // Down
      {81, 118},  // PgDn, Ctrl+PgDn
      {82, -1},   // Insert
      {83, -1},   // Delete
  };
  if (alt) return -1;
  const Codes& codes = kCodes[static_cast<int>(key)];
  return ctrl ? codes.with_ctrl : codes.plain;
}

int FunctionKeyCode(int index, bool shift, bool ctrl, bool alt) {
  if (index < 0 || index > 11) return -1;
  if (index < 10) return (alt ? 104 : ctrl ? 94 : shift ? 84 : 59) + index;
  return (alt ? 139 : ctrl ? 137 : shift ? 135 : 133) + index - 10;
}

int AltKeyCode(char key) {
  static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (key >= 'a' && key <= 'z') return kLetters[key - 'a'];
  if (key >= 'A' && key <= 'Z') return kLetters[key - 'A'];
  if (key >= '1' && key <= '9') return 120 + (key - '1');
  if (key == '0') return 129;
  if (key == '-') return 130;
  if (key == '=') return 131;
  return -1;
}

KeyEvent ExtendedOrNothing(int code) {
  return code < 0 ? KeyEvent::NoText() : KeyEvent::Extended(static_cast<std::uint8_t>(code));
}

KeyEvent ControlKeyEvent(ControlKey key, const Held& held) {
  constexpr int kNothing = -1;
  constexpr int kExtended = 0x100;  // added to an extended code, to tell it from a character
  // By the modifiers held, Alt before Ctrl before Shift.
  struct Codes {
    int plain, shift, ctrl, alt;
  };
  static constexpr Codes kCodes[] = {
      {13, 13, 10, kNothing},                   // Enter; Ctrl+Enter is Ctrl+J
      {8, 8, 127, kNothing},                    // Backspace
      {9, kExtended + 15, kNothing, kNothing},  // Tab; Shift+Tab is an extended code
      {27, 27, 27, 27},                         // Esc
  };
  const Codes& codes = kCodes[static_cast<int>(key)];
  const int code = held.alt     ? codes.alt
                   : held.ctrl  ? codes.ctrl
                   : held.shift ? codes.shift
                                : codes.plain;
  if (code == kNothing) return KeyEvent::NoText();
  if (code >= kExtended) return KeyEvent::Extended(static_cast<std::uint8_t>(code - kExtended));
  return KeyEvent::Character(static_cast<std::uint8_t>(code));
}

KeyEvent TypedCharacterEvent(char32_t c) {
  const int byte = console::FromCodePoint(c);
  return byte < 0 ? KeyEvent::NoText() : KeyEvent::Character(static_cast<std::uint8_t>(byte));
}

KeyEvent CtrlKeyEvent(char key) {
  if (key >= 'a' && key <= 'z')
    return KeyEvent::Character(static_cast<std::uint8_t>(key - 'a' + 1));
  switch (key) {
    case '2':
      return KeyEvent::Extended(3);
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

KeyEvent PrintScreenKeyEvent(const Held& held) {
  return held.ctrl && !held.alt ? KeyEvent::Extended(console::kPrinterCopyKey) : KeyEvent::NoText();
}

}  // namespace host
