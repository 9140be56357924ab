// Browser keydown events to console keys: characters by the key value, Ctrl and Alt by the
// physical key, the extended codes, the break and pause keys, and what the browser keeps.
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using console::KeyEvent;

// One bit per modifier, so a row can hold several at once: Ctrl, Alt and AltGr together are 2 + 4
// + 16 = 22, and that sum is what a failing row prints.
enum Mod { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8, kAltGr = 16 };

struct Case {
  const char* key;
  const char* code;
  int mods;
  // An empty optional means the press gives no event at all, as for Shift alone; kNothing is an
  // event that carries no text. A row must pick the right one, since the comparison tells them
  // apart.
  std::optional<KeyEvent> event;
  // Whether the console claims the press or leaves it to the browser. It does not follow from the
  // event: kNothing comes with true for the euro sign and with false for Ctrl+1.
  bool taken;
};

// Shift, Ctrl and Alt go into the held set, while Meta and AltGr are fields of the key itself.
// There is no Num Lock bit: its state shows only in the key value, "3" or "Home" from the keypad.
host::BrowserKeyResult Decode(const Case& c) {
  host::BrowserKey k;
  k.key = c.key;
  k.code = c.code;
  k.held.shift = (c.mods & kShift) != 0;
  k.held.ctrl = (c.mods & kCtrl) != 0;
  k.held.alt = (c.mods & kAlt) != 0;
  k.meta = (c.mods & kMeta) != 0;
  k.alt_graph = (c.mods & kAltGr) != 0;
  return host::DecodeBrowserKey(k);
}

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const host::BrowserKeyResult r = Decode(c);
    // The label needs key, code and modifiers together, because rows share values: "Enter" comes
    // from both Enter and NumpadEnter.
    const std::string what =
        std::string(c.key) + " / " + c.code + " mods " + std::to_string(c.mods);
    // These are expectations, not assertions, so one wrong row does not hide those after it.
    EXPECT_EQ(r.event, c.event) << what;
    EXPECT_EQ(r.taken, c.taken) << what;
  }
}

const KeyEvent kNothing = KeyEvent::NoText();
KeyEvent Char(int code) {
  return KeyEvent::Character(static_cast<std::uint8_t>(code));
}
// Characters and extended codes are separate number spaces: Ctrl+C is Char(3) and Ctrl+2 is
// Ext(3), so swapping the helpers changes the key.
KeyEvent Ext(int code) {
  return KeyEvent::Extended(static_cast<std::uint8_t>(code));
}

// KeyQ gives 'q' or 0xA9 by the key value alone. The AltGr rows also have Ctrl and Alt set, so
// AltGr has to win over the Ctrl and Alt rules or '@' would be lost. The last row has an empty
// code, so a character must not depend on one.
TEST(WebKeys, CharactersComeFromTheKeyValueInEitherLayout) {
  ExpectAll({
      {"q", "KeyQ", kNone, Char('q'), true},
      {"Q", "KeyQ", kShift, Char('Q'), true},
      {"й", "KeyQ", kNone, Char(0xA9), true},
      {"Й", "KeyQ", kShift, Char(0x89), true},
      {"я", "KeyZ", kNone, Char(0xEF), true},
      {"ё", "Backquote", kNone, Char(0xF1), true},
      {"1", "Digit1", kNone, Char('1'), true},
      {"3", "Numpad3", kNone, Char('3'), true},  // keypad with Num Lock on
      {" ", "Space", kNone, Char(' '), true},
      {"@", "KeyQ", kCtrl | kAlt | kAltGr, Char('@'), true},  // AltGr types a character
      {"€", "KeyE", kCtrl | kAlt | kAltGr, kNothing, true},   // one the code page lacks
      {"😀", "", kNone, kNothing, true},
  });
}

// The function key codes run in steps with a break after F10: F1 is 59 and F10 is 59 + 9 = 68, but
// F11 is 133. With two modifiers one wins: Ctrl over Shift (F1 gives 94, not 84) and Alt over Ctrl
// (F12 gives 140).
TEST(WebKeys, NamedKeysGiveControlCharactersAndExtendedCodes) {
  ExpectAll({
      {"Enter", "Enter", kNone, Char(13), true},
      {"Enter", "NumpadEnter", kCtrl, Char(10), true},
      {"Backspace", "Backspace", kNone, Char(8), true},
      {"Backspace", "Backspace", kCtrl, Char(127), true},
      {"Tab", "Tab", kNone, Char(9), true},
      {"Tab", "Tab", kShift, Ext(15), true},
      {"Escape", "Escape", kNone, Char(27), true},
      {"F1", "F1", kNone, Ext(59), true},
      {"F10", "F10", kNone, Ext(68), true},
      {"F11", "F11", kNone, Ext(133), true},
      {"F12", "F12", kShift, Ext(136), true},
      {"F1", "F1", kShift, Ext(84), true},
      {"F1", "F1", kCtrl | kShift, Ext(94), true},
      {"F12", "F12", kAlt | kCtrl, Ext(140), true},
      {"ArrowLeft", "ArrowLeft", kNone, Ext(75), true},
      {"ArrowLeft", "ArrowLeft", kCtrl, Ext(115), true},
      {"Home", "Numpad7", kNone, Ext(71), true},  // keypad with Num Lock off
      {"PageUp", "PageUp", kCtrl, Ext(132), true},
      {"Insert", "Insert", kNone, Ext(82), true},
      {"Delete", "NumpadDecimal", kNone, Ext(83), true},
      {"PrintScreen", "PrintScreen", kCtrl, Ext(114), true},
  });
}

// A Ctrl letter gives its place in the alphabet, A 1 to Z 26. Alt with a digit counts from 120 at
// 1, with 0 after 9, so Alt+0 is 120 + 9 = 129.
TEST(WebKeys, CtrlAndAltGoByThePhysicalKey) {
  ExpectAll({
      {"c", "KeyC", kCtrl, Char(3), true},
      {"с", "KeyC", kCtrl, Char(3), true},  // Russian layout: the same key
      {"a", "KeyA", kCtrl, Char(1), true},
      {"z", "KeyZ", kCtrl, Char(26), true},
      {"2", "Digit2", kCtrl, Ext(3), true},
      {"6", "Digit6", kCtrl, Char(30), true},
      {"-", "Minus", kCtrl, Char(31), true},
      {"[", "BracketLeft", kCtrl, Char(27), true},
      {"\\", "Backslash", kCtrl, Char(28), true},
      {"]", "BracketRight", kCtrl, Char(29), true},
      {"q", "KeyQ", kAlt, Ext(16), true},
      {"й", "KeyQ", kAlt, Ext(16), true},
      {"M", "KeyM", kAlt | kShift, Ext(50), true},
      {"1", "Digit1", kAlt, Ext(120), true},
      {"0", "Digit0", kAlt, Ext(129), true},
      {"=", "Equal", kAlt, Ext(131), true},
  });
}

// Ctrl+Alt+B and Ctrl+Alt+P have no AltGr bit, which is what separates them from the typed '@'
// above.
TEST(WebKeys, BreakAndPauseNeverEnterAsKeys) {
  ExpectAll({
      {"Pause", "Pause", kNone, KeyEvent::Pause(), true},
      {"Pause", "Pause", kCtrl, KeyEvent::Break(), true},
      {"Cancel", "Pause", kCtrl, KeyEvent::Break(), true},
      {"b", "KeyB", kCtrl | kAlt, KeyEvent::Break(), true},
      {"p", "KeyP", kCtrl | kAlt, KeyEvent::Pause(), true},
  });
}

TEST(WebKeys, ModifiersAloneAreIgnoredAndTheBrowsersShortcutsStayItsOwn) {
  ExpectAll({
      {"Shift", "ShiftLeft", kShift, std::nullopt, false},
      {"Control", "ControlRight", kCtrl, std::nullopt, false},
      {"Alt", "AltLeft", kAlt, std::nullopt, false},
      {"CapsLock", "CapsLock", kNone, std::nullopt, false},
      {"NumLock", "NumLock", kNone, std::nullopt, false},
      {"Dead", "BracketLeft", kNone, std::nullopt, false},
      // Keys without a console meaning are still key presses (they end a pause).
      {"Tab", "Tab", kCtrl, kNothing, false},
      {"ArrowLeft", "ArrowLeft", kAlt, kNothing, false},
      {"ArrowUp", "ArrowUp", kCtrl, kNothing, false},
      {"Enter", "Enter", kAlt, kNothing, false},
      {"I", "KeyI", kCtrl | kShift, kNothing, false},
      {"1", "Digit1", kCtrl, kNothing, false},
      {",", "Comma", kAlt, kNothing, false},
      {"r", "KeyR", kMeta, kNothing, false},
      {"F13", "F13", kNone, kNothing, false},
      {"PrintScreen", "PrintScreen", kNone, kNothing, false},
      {"AudioVolumeUp", "AudioVolumeUp", kNone, kNothing, false},
  });
}

}  // namespace
