// The window's keyboard: an SDL key press as the console's key event, by tables of the keys that
// give control characters, of the cursor block and keypad, and of the Ctrl and Alt combinations
// (which go by key position, whatever the layout).
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "console/events.h"
#include "host/keys/key_tables.h"

namespace host {

// The event of a key press, or nothing when the text event that follows the press brings the
// key's character (letters, digits and punctuation of the active layout, the keypad's digits with
// Num Lock on).
std::optional<console::KeyEvent> WindowKeyEvent(SDL_Keycode key, SDL_Scancode scancode,
                                                const Held& held);

}  // namespace host
