// The browser page's keyboard: a keydown event (its key, its physical code and the modifiers
// held) turned into the console's key events, and the choice of which keys the page takes from
// the browser. Plain C++, so that the table is tested natively as well.
#pragma once

#include <optional>
#include <string_view>

#include "console/events.h"
#include "host/keys/key_tables.h"

namespace host {

// What a keydown event says: `key` is the event's key value (a character as UTF-8, or a key name
// such as "Enter", "F1", "ArrowLeft"), `code` the physical key ("KeyQ", "Digit2", "Numpad1").
struct BrowserKey {
  std::string_view key;
  std::string_view code;
  Held held;
  bool meta = false;
  bool alt_graph = false;  // AltGr: the layout's third level, which types a character
};

struct BrowserKeyResult {
  // The event for the keyboard buffer; nothing for keys the page ignores or leaves alone.
  std::optional<console::KeyEvent> event;
  // The page takes the key from the browser (its default action is prevented). False for
  // modifier keys alone and for the shortcuts left to the browser.
  bool taken = false;
};

BrowserKeyResult DecodeBrowserKey(const BrowserKey& key);

}  // namespace host
