// The three keyboards agree: Enter, Backspace, Tab, Esc, the Ctrl combinations, Pause and PrtSc
// give the same keys with every set of modifiers in the window, the terminal (the keyboard
// protocol's CSI u forms) and the page, since all three take them from the one table.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/terminal_decoder.h"
#include "host/web/web_keys.h"
#ifdef QUIZ_HAVE_WINDOW
#include "host/window/window_keys.h"
#endif

namespace {

using console::KeyEvent;

struct Key {
  const char* name;
  int protocol;  // the keyboard protocol's key number
  std::string browser_key, browser_code;
#ifdef QUIZ_HAVE_WINDOW
  SDL_Keycode sdl;
  SDL_Scancode scancode;
#endif
};

#ifdef QUIZ_HAVE_WINDOW
#define SDL_KEY(key, scancode) , key, scancode
#else
#define SDL_KEY(key, scancode)
#endif

const Key kKeys[] = {
    {"Enter", 13, "Enter", "Enter" SDL_KEY(SDLK_RETURN, SDL_SCANCODE_RETURN)},
    {"Backspace", 127, "Backspace", "Backspace" SDL_KEY(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)},
    {"Tab", 9, "Tab", "Tab" SDL_KEY(SDLK_TAB, SDL_SCANCODE_TAB)},
    {"Esc", 27, "Escape", "Escape" SDL_KEY(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)},
    {"Pause", 57362, "Pause", "Pause" SDL_KEY(SDLK_PAUSE, SDL_SCANCODE_PAUSE)},
    {"PrtSc", 57361, "PrintScreen",
     "PrintScreen" SDL_KEY(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN)},
};

// Ctrl with the keys of the Ctrl table, as characters (the protocol's numbers are the keys'
// unshifted characters).
const Key kCtrlKeys[] = {
    {"A", 'a', "a", "KeyA" SDL_KEY(SDLK_a, SDL_SCANCODE_A)},
    {"2", '2', "2", "Digit2" SDL_KEY(SDLK_2, SDL_SCANCODE_2)},
    {"6", '6', "6", "Digit6" SDL_KEY(SDLK_6, SDL_SCANCODE_6)},
    {"minus", '-', "-", "Minus" SDL_KEY(SDLK_MINUS, SDL_SCANCODE_MINUS)},
    {"left bracket", '[', "[", "BracketLeft" SDL_KEY(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET)},
    {"backslash", '\\', "\\", "Backslash" SDL_KEY(SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH)},
    {"space", ' ', " ", "Space" SDL_KEY(SDLK_SPACE, SDL_SCANCODE_SPACE)},
    {"equals", '=', "=", "Equal" SDL_KEY(SDLK_EQUALS, SDL_SCANCODE_EQUALS)},
};

KeyEvent FromTerminal(const Key& key, bool shift, bool ctrl, bool alt) {
  const int modifier = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
  host::TerminalDecoder decoder;
  const std::string bytes =
      "\x1b[" + std::to_string(key.protocol) + ";" + std::to_string(modifier) + "u";
  const std::vector<KeyEvent> out = decoder.Feed(bytes, 0);
  return out.size() == 1 ? out[0] : KeyEvent::Modifier();  // no single key: cannot agree
}

// The page gives nothing for a key it leaves to the browser.
KeyEvent FromBrowser(const Key& key, bool shift, bool ctrl, bool alt) {
  host::BrowserKey k;
  k.key = key.browser_key;
  k.code = key.browser_code;
  k.held = {shift, ctrl, alt};
  const host::BrowserKeyResult result = host::DecodeBrowserKey(k);
  return result.event.value_or(KeyEvent::NoText());
}

void ExpectAgreement(const Key& key, bool shift, bool ctrl, bool alt) {
  const std::string held =
      std::string(shift ? "Shift+" : "") + (ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "") + key.name;
  const KeyEvent terminal = FromTerminal(key, shift, ctrl, alt);
  // Ctrl+Shift with a letter stays the browser's own (developer tools, reopening a tab).
  const bool browser_shortcut = ctrl && shift && !alt && key.protocol == 'a';
  if (!browser_shortcut) {
    EXPECT_EQ(FromBrowser(key, shift, ctrl, alt), terminal) << held;
  }
#ifdef QUIZ_HAVE_WINDOW
  const std::optional<KeyEvent> window =
      host::WindowKeyEvent(key.sdl, key.scancode, {shift, ctrl, alt, false});
  // Plain typing keys come with the layout's text in the window.
  if (window) {
    EXPECT_EQ(*window, terminal) << held;
  } else {
    EXPECT_FALSE(ctrl || alt) << held;
  }
#endif
}

TEST(SharedKeys, EveryBackEndGivesTheSameKeyForEveryModifier) {
  for (int held = 0; held < 8; ++held) {
    const bool shift = held & 1, ctrl = held & 2, alt = held & 4;
    for (const Key& key : kKeys) ExpectAgreement(key, shift, ctrl, alt);
    for (const Key& key : kCtrlKeys) {
      if (ctrl || alt) ExpectAgreement(key, shift, ctrl, alt);
    }
  }
}

}  // namespace
