// SDL key presses as the console's key events, by tables.
#include "host/window/window_keys.h"

#include "host/common/key_codes.h"

namespace host {

namespace {

using console::KeyEvent;

constexpr int kNothing = -1;      // the combination yields nothing (it still ends a pause)
constexpr int kExtended = 0x100;  // added to an extended code, to tell it from a character

// Keys that give a control character, by the modifiers held (Alt before Ctrl before Shift).
struct ControlKey {
  SDL_Keycode key;
  int plain, shift, ctrl, alt;
};
constexpr ControlKey kControlKeys[] = {
    {SDLK_RETURN, 13, 13, 10, kNothing},   {SDLK_KP_ENTER, 13, 13, 10, kNothing},
    {SDLK_BACKSPACE, 8, 8, 127, kNothing}, {SDLK_TAB, 9, kExtended + 15, kNothing, kNothing},
    {SDLK_ESCAPE, 27, 27, 27, 27},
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

// Ctrl and Alt combinations go by key position, whatever the layout.
struct PositionKey {
  SDL_Scancode scancode;
  int code;
};
constexpr PositionKey kCtrlKeys[] = {
    {SDL_SCANCODE_2, kExtended + 3}, {SDL_SCANCODE_6, 30},         {SDL_SCANCODE_MINUS, 31},
    {SDL_SCANCODE_LEFTBRACKET, 27},  {SDL_SCANCODE_BACKSLASH, 28}, {SDL_SCANCODE_RIGHTBRACKET, 29},
};
// The key a position stands for in the Alt table of key_codes.h.
constexpr PositionKey kAltKeys[] = {
    {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'},     {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'}, {SDL_SCANCODE_5, '5'},     {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'}, {SDL_SCANCODE_8, '8'},     {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_MINUS, '-'}, {SDL_SCANCODE_EQUALS, '='},
};

template <typename Table, typename Key, typename Field>
const auto* Find(const Table& table, Key key, Field field) {
  for (const auto& entry : table) {
    if (entry.*field == key) return &entry;
  }
  return static_cast<decltype(&table[0])>(nullptr);
}

}  // namespace

std::optional<KeyEvent> WindowKeyEvent(SDL_Keycode key, SDL_Scancode scancode,
                                       const KeyModifiers& m) {
  auto code = [](int c) -> std::optional<KeyEvent> {
    if (c == kNothing) return KeyEvent::NoText();
    if (c >= kExtended) return KeyEvent::Extended(static_cast<std::uint8_t>(c - kExtended));
    return KeyEvent::Character(static_cast<std::uint8_t>(c));
  };
  // The tables of key_codes.h give -1 for a combination that yields nothing.
  auto extended = [&](int c) { return code(c < 0 ? kNothing : kExtended + c); };
  if (key == SDLK_PAUSE) return m.ctrl ? KeyEvent::Break() : KeyEvent::Pause();
  for (SDL_Keycode k : kModifierKeys) {
    if (k == key) return KeyEvent::Modifier();
  }
  if (const auto* c = Find(kControlKeys, key, &ControlKey::key)) {
    return code(m.alt ? c->alt : m.ctrl ? c->ctrl : m.shift ? c->shift : c->plain);
  }
  const bool keypad = key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD;
  if (keypad && m.numlock && !m.ctrl && !m.alt) return std::nullopt;  // the text brings the digit
  if (const auto* c = Find(kCursorKeys, key, &CursorBlockKey::key)) {
    return extended(CursorKeyCode(c->cursor, m.ctrl, m.alt));
  }
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return extended(FunctionKeyCode(static_cast<int>(key - SDLK_F1), m.shift, m.ctrl, m.alt));
  }
  if (key == SDLK_PRINTSCREEN) return code(m.ctrl && !m.alt ? kExtended + 114 : kNothing);
  const bool letter = scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
  if (m.alt) {
    const auto* p = Find(kAltKeys, scancode, &PositionKey::scancode);
    const char position = letter ? static_cast<char>('a' + (scancode - SDL_SCANCODE_A))
                          : p    ? static_cast<char>(p->code)
                                 : '\0';
    return extended(AltKeyCode(position));
  }
  if (m.ctrl) {
    if (letter) return code(1 + (scancode - SDL_SCANCODE_A));
    const auto* p = Find(kCtrlKeys, scancode, &PositionKey::scancode);
    return code(p ? p->code : kNothing);
  }
  // Keys without a character yield nothing; the others arrive as text.
  if (key & SDLK_SCANCODE_MASK) return code(kNothing);
  return std::nullopt;
}

}  // namespace host
