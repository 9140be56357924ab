// Extended key codes of the PC keyboard.
#include "host/common/key_codes.h"

namespace host {

int CursorKeyCode(CursorKey key, bool ctrl, bool alt) {
  struct Codes {
    int plain, with_ctrl;
  };
  // The key's enumerator value is the row index, so the rows must keep the order of CursorKey; a
  // key inserted in one place only would shift every code after it.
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
  // Alt is tested before the table is read, so Ctrl+Alt+Home gives -1 and not 119.
  if (alt) return -1;
  const Codes& codes = kCodes[static_cast<int>(key)];
  return ctrl ? codes.with_ctrl : codes.plain;
}

int FunctionKeyCode(int index, bool shift, bool ctrl, bool alt) {
  if (index < 0 || index > 11) return -1;
  // Each modifier has a run of ten consecutive codes: Ctrl+F3 is index 2, 94 + 2 = 96.
  if (index < 10) return (alt ? 104 : ctrl ? 94 : shift ? 84 : 59) + index;
  return (alt ? 139 : ctrl ? 137 : shift ? 135 : 133) + index - 10;
}

int AltKeyCode(char key) {
  // In alphabetical order, not keyboard order; both cases of a letter share an entry.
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

}  // namespace host
