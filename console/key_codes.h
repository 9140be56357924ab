// The extended key codes of the PC keyboard: the code of a KeyEvent::Extended, one name each,
// for the console's line editor and for the key tables of every back end.
#pragma once

#include <cstdint>
#include <string_view>

namespace console::keys {

inline constexpr std::uint8_t kCtrl2 = 3;  // Ctrl+2, the NUL key
inline constexpr std::uint8_t kShiftTab = 15;

// Alt with a letter gives the code of the letter's key position: its row's first code plus its
// place in the row.
inline constexpr std::uint8_t kAltQ = 16;  // Q W E R T Y U I O P
inline constexpr std::uint8_t kAltP = 25;
inline constexpr std::uint8_t kAltA = 30;  // A S D F G H J K L
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltZ = 44;  // Z X C V B N M
inline constexpr std::uint8_t kAltM = 50;
// -1 for a character that is no letter a..z.
constexpr int AltLetter(char lower) {
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t kFirst[] = {kAltQ, kAltA, kAltZ};
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = kRows[row].find(lower);
    if (at != std::string_view::npos) return kFirst[row] + static_cast<int>(at);
  }
  return -1;
}

// F1 to F10 each run on from these; F11 and F12 follow one another.
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;  // the highest extended code

// The cursor block (and the keypad with Num Lock off).
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kCtrlPrtSc = 114;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;

// Alt with the digits 1 to 9 runs on from kAlt1; then 0, minus and equals.
inline constexpr std::uint8_t kAlt1 = 120;
inline constexpr std::uint8_t kAlt0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;

}  // namespace console::keys
