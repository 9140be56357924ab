// SDL key presses as the console's key events, by tables.
#include "host/window/window_keys.h"

#include "host/keys/key_tables.h"

namespace host {

namespace {

using console::KeyEvent;

// Keys that give a control character.
struct WindowControlKey {
  SDL_Keycode key;
  ControlKey control;
};
constexpr WindowControlKey kControlKeys[] = {
    {SDLK_RETURN, ControlKey::kEnter},        {SDLK_KP_ENTER, ControlKey::kEnter},
    {SDLK_BACKSPACE, ControlKey::kBackspace}, {SDLK_TAB, ControlKey::kTab},
    {SDLK_ESCAPE, ControlKey::kEscape},
};

// The cursor block, and the numeric keypad when Num Lock is off (or Ctrl or Alt is held).
struct CursorBlockKey {
  SDL_Keycode key;
  CursorKey cursor;
};
constexpr CursorBlockKey kCursorKeys[] = {
    {SDLK_HOME, CursorKey::kHome},     {SDLK_KP_7, CursorKey::kHome},
    {SDLK_UP, CursorKey::kUp},         {SDLK_KP_8, CursorKey::kUp},
    {SDLK_PAGEUP, CursorKey::kPgUp},   {SDLK_KP_9, CursorKey::kPgUp},
    {SDLK_LEFT, CursorKey::kLeft},     {SDLK_KP_4, CursorKey::kLeft},
    {SDLK_RIGHT, CursorKey::kRight},   {SDLK_KP_6, CursorKey::kRight},
    {SDLK_END, CursorKey::kEnd},       {SDLK_KP_1, CursorKey::kEnd},
    {SDLK_DOWN, CursorKey::kDown},     {SDLK_KP_2, CursorKey::kDown},
    {SDLK_PAGEDOWN, CursorKey::kPgDn}, {SDLK_KP_3, CursorKey::kPgDn},
    {SDLK_INSERT, CursorKey::kInsert}, {SDLK_KP_0, CursorKey::kInsert},
    {SDLK_DELETE, CursorKey::kDelete}, {SDLK_KP_PERIOD, CursorKey::kDelete},
};

constexpr SDL_Keycode kModifierKeys[] = {
    SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL,    SDLK_RCTRL,        SDLK_LALT,       SDLK_RALT,
    SDLK_LGUI,   SDLK_RGUI,   SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK, SDLK_MODE,
};

// Ctrl and Alt combinations go by key position, whatever the layout: the key a position stands
// for in the Ctrl and Alt tables of key_tables.h (the letters are counted from A).
struct PositionKey {
  SDL_Scancode scancode;
  char key;
};
constexpr PositionKey kPositionKeys[] = {
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_MINUS, '-'},
    {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LEFTBRACKET, '['},
    {SDL_SCANCODE_BACKSLASH, '\\'},
    {SDL_SCANCODE_RIGHTBRACKET, ']'},
    {SDL_SCANCODE_SPACE, ' '},
};

template <typename Table, typename Key, typename Field>
const auto* Find(const Table& table, Key key, Field field) {
  for (const auto& entry : table) {
    if (entry.*field == key) return &entry;
  }
  return static_cast<decltype(&table[0])>(nullptr);
}

// The key a position stands for, '\0' for none.
char PositionOf(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  }
  const auto* p = Find(kPositionKeys, scancode, &PositionKey::scancode);
  return p ? p->key : '\0';
}

}  // namespace

std::optional<KeyEvent> WindowKeyEvent(SDL_Keycode key, SDL_Scancode scancode, const Held& held) {
  if (key == SDLK_PAUSE) return PauseKeyEvent(held);
  for (SDL_Keycode k : kModifierKeys) {
    if (k == key) return KeyEvent::Modifier();
  }
  if (const auto* c = Find(kControlKeys, key, &WindowControlKey::key)) {
    return ControlKeyEvent(c->control, held);
  }
  const bool keypad = key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD;
  if (keypad && held.num_lock && !held.ctrl && !held.alt)
    return std::nullopt;  // the text brings the digit
  if (const auto* c = Find(kCursorKeys, key, &CursorBlockKey::key)) {
    return ExtendedOrNothing(CursorKeyCode(c->cursor, held));
  }
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return ExtendedOrNothing(FunctionKeyCode(static_cast<int>(key - SDLK_F1), held));
  }
  if (key == SDLK_PRINTSCREEN) return PrintScreenKeyEvent(held);
  if (held.alt) return ExtendedOrNothing(AltKeyCode(PositionOf(scancode)));
  if (held.ctrl) return CtrlKeyEvent(PositionOf(scancode));
  // Keys without a character yield nothing; the others arrive as text.
  if (key & SDLK_SCANCODE_MASK) return KeyEvent::NoText();
  return std::nullopt;
}

}  // namespace host
