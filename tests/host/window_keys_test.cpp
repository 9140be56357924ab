// The window's keys against the console's key table: which presses give a character, which an
// extended code, which nothing, and which are left to the text of the layout.
#include <gtest/gtest.h>

#ifdef QUIZ_HAVE_WINDOW

#include "host/window/window_keys.h"

namespace {

using console::KeyEvent;
using host::Held;

// The values stand in the order shift, ctrl, alt, Num Lock; a swapped position would still compile
// and test another modifier.
constexpr Held kPlain{false, false, false, false};
constexpr Held kShift{true, false, false, false};
constexpr Held kCtrl{false, true, false, false};
constexpr Held kAlt{false, false, true, false};
// Num Lock has to be passed in, because SDL gives the keypad 8 the same keycode whether it is on
// or off.
constexpr Held kNumLock{false, false, false, true};

// Returns an optional, so that these results and the empty kText fit the same column of the table.
std::optional<KeyEvent> Char(int c) {
  return KeyEvent::Character(static_cast<std::uint8_t>(c));
}
std::optional<KeyEvent> Ext(int c) {
  return KeyEvent::Extended(static_cast<std::uint8_t>(c));
}
// An event that carries no text: the press is settled here and no character is expected from it.
const std::optional<KeyEvent> kNoText = KeyEvent::NoText();
// Mixing this up with kNoText matters: an empty result leaves the character to come later, so
// returning an event here as well could enter a key twice.
const std::optional<KeyEvent> kText = std::nullopt;  // the text event brings it

// Modifiers are weighed before the layout's text. Ctrl+keypad 4 gives 115, the code of Ctrl+Left,
// even with Num Lock on, while a plain keypad 8 with Num Lock on is left to the text event. Alt
// removes the character of Enter and Backspace but not that of Esc, which stays 27. Shift+F10 is
// nine after Shift+F1: 84 + 9 = 93.
TEST(WindowKeys, PressesGiveTheConsolesCodes) {
  // SDL keycodes of printing keys are Unicode values, so this one matches no Latin letter.
  const SDL_Keycode kCyrillicShortI = 0x439;  // й, on the Q key of the Russian layout
  const struct {
    const char* name;
    SDL_Keycode key;
    // The physical position, which decides Ctrl and Alt combinations: keycode 0x44F with the
    // scancode of Z still gives Ctrl+Z, 26.
    SDL_Scancode scancode;
    Held held;
    std::optional<KeyEvent> event;
  } cases[] = {
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kPlain, Char(13)},
      {"Shift+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kShift, Char(13)},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kCtrl, Char(10)},
      {"Alt+keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kAlt, kNoText},
      {"Ctrl+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kCtrl, Char(127)},
      {"Alt+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kAlt, kNoText},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, kPlain, Char(9)},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, kShift, Ext(15)},
      {"Ctrl+Tab", SDLK_TAB, SDL_SCANCODE_TAB, kCtrl, kNoText},
      {"Alt+Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kAlt, Char(27)},
      {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, kPlain, KeyEvent::Pause()},
      {"Ctrl+Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, kCtrl, KeyEvent::Break()},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, kShift, KeyEvent::Modifier()},
      {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, kPlain, KeyEvent::Modifier()},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, kPlain, Ext(72)},
      {"Ctrl+Up", SDLK_UP, SDL_SCANCODE_UP, kCtrl, kNoText},
      {"Ctrl+PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kCtrl, Ext(132)},
      {"Alt+Home", SDLK_HOME, SDL_SCANCODE_HOME, kAlt, kNoText},
      {"keypad 8, Num Lock off", SDLK_KP_8, SDL_SCANCODE_KP_8, kPlain, Ext(72)},
      {"keypad point, Num Lock off", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, kPlain, Ext(83)},
      {"keypad 8, Num Lock on", SDLK_KP_8, SDL_SCANCODE_KP_8, kNumLock, kText},
      {"Ctrl+keypad 4, Num Lock on",
       SDLK_KP_4,
       SDL_SCANCODE_KP_4,
       {false, true, false, true},
       Ext(115)},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, kPlain, Ext(59)},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, kPlain, Ext(133)},
      {"Shift+F10", SDLK_F10, SDL_SCANCODE_F10, kShift, Ext(93)},
      {"Alt+F12", SDLK_F12, SDL_SCANCODE_F12, kAlt, Ext(140)},
      {"PrtSc", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, kPlain, kNoText},
      {"Ctrl+PrtSc", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, kCtrl, Ext(114)},
      {"Alt+Q on the Russian layout", kCyrillicShortI, SDL_SCANCODE_Q, kAlt, Ext(16)},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, kAlt, Ext(120)},
      {"Alt+equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, kAlt, Ext(131)},
      {"Alt+comma", SDLK_COMMA, SDL_SCANCODE_COMMA, kAlt, kNoText},
      {"Ctrl+Z on the Russian layout", 0x44F, SDL_SCANCODE_Z, kCtrl, Char(26)},
      {"Ctrl+2", SDLK_2, SDL_SCANCODE_2, kCtrl, Ext(3)},
      {"Ctrl+6", SDLK_6, SDL_SCANCODE_6, kCtrl, Char(30)},
      {"Ctrl+right bracket", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, kCtrl, Char(29)},
      {"Ctrl+point", SDLK_PERIOD, SDL_SCANCODE_PERIOD, kCtrl, kNoText},
      {"q", SDLK_q, SDL_SCANCODE_Q, kPlain, kText},
      {"й", kCyrillicShortI, SDL_SCANCODE_Q, kShift, kText},
      {"the menu key", SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, kPlain, kNoText},
  };
  // The optionals are compared whole, so a row expecting kText fails if any event comes back, even
  // one without text. The row's name is printed because the codes alone would not show which press
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(host::WindowKeyEvent(c.key, c.scancode, c.held), c.event) << c.name;
  }
}

}  // namespace

#endif
