// Browser keydown events to console keys: characters from the key value, Ctrl and Alt
// combinations by the physical key (whatever the layout), the extended codes from the shared
// table.
#include "host/web/web_keys.h"

#include <cstdint>

#include "console/cp866.h"
#include "host/common/key_codes.h"

namespace host {

namespace {

using console::KeyEvent;

// The one code point of a key value that is a character; nothing for a key name ("Enter").
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(key[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || key.size() != length) return std::nullopt;
  if (length == 1) return lead;
  char32_t c = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(key[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

bool IsModifier(std::string_view key) {
  static constexpr std::string_view kModifiers[] = {
      "Shift", "Control", "Alt",    "AltGraph",   "Meta",     "OS",      "Super",     "Hyper",
      "Fn",    "FnLock",  "Symbol", "SymbolLock", "CapsLock", "NumLock", "ScrollLock"};
  for (std::string_view m : kModifiers) {
    if (key == m) return true;
  }
  return false;
}

// The letter, digit, minus or equals of a physical key ("KeyQ" -> 'q', "Digit2" -> '2'); 0 for
// any other key.
char KeyPosition(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  if (code == "Minus") return '-';
  if (code == "Equal") return '=';
  return 0;
}

struct NamedCursorKey {
  std::string_view name;
  CursorKey key;
};
constexpr NamedCursorKey kCursorKeys[] = {
    {"Home", CursorKey::kHome},        {"ArrowUp", CursorKey::kUp},
    {"PageUp", CursorKey::kPgUp},      {"ArrowLeft", CursorKey::kLeft},
    {"ArrowRight", CursorKey::kRight}, {"End", CursorKey::kEnd},
    {"ArrowDown", CursorKey::kDown},   {"PageDown", CursorKey::kPgDn},
    {"Insert", CursorKey::kInsert},    {"Delete", CursorKey::kDelete},
};

// The Ctrl combinations of the keys that give a character (by position), as the console gives
// them: letters 1-26, Ctrl+2 an extended code, the rest control characters; -1: nothing.
std::optional<KeyEvent> CtrlCombination(std::string_view code) {
  const char position = KeyPosition(code);
  if (position >= 'a' && position <= 'z') return KeyEvent::Character(1 + (position - 'a'));
  if (position == '2') return KeyEvent::Extended(3);
  if (position == '6') return KeyEvent::Character(30);
  if (position == '-') return KeyEvent::Character(31);
  if (code == "BracketLeft") return KeyEvent::Character(27);
  if (code == "Backslash") return KeyEvent::Character(28);
  if (code == "BracketRight") return KeyEvent::Character(29);
  return std::nullopt;
}

}  // namespace

BrowserKeyResult DecodeBrowserKey(const BrowserKey& k) {
  const auto take = [](KeyEvent e) { return BrowserKeyResult{e, true}; };
  // A key with no meaning here is still a key press (it ends a pause), but the browser keeps
  // its own use of it: Ctrl+Tab, Alt+Left, Ctrl+Shift+I and the like.
  const BrowserKeyResult leave{KeyEvent::NoText(), false};
  const auto extended = [&](int code) {
    return code < 0 ? leave : take(KeyEvent::Extended(static_cast<std::uint8_t>(code)));
  };
  const auto character = [&](int code) {
    return take(KeyEvent::Character(static_cast<std::uint8_t>(code)));
  };

  if (IsModifier(k.key)) return {};
  // Keys still being composed by a dead key or an input method bring their character later.
  if (k.key == "Dead" || k.key == "Process" || k.key == "Unidentified") return {};
  // The system's own shortcuts (the Windows or Command key).
  if (k.meta) return leave;

  // Ctrl+Break and Pause, with Ctrl+Alt+B and Ctrl+Alt+P for keyboards without a Pause key.
  if (k.code == "Pause" || k.key == "Pause" || k.key == "Cancel") {
    return take(k.ctrl ? KeyEvent::Break() : KeyEvent::Pause());
  }
  if (k.ctrl && k.alt && k.code == "KeyB") return take(KeyEvent::Break());
  if (k.ctrl && k.alt && k.code == "KeyP") return take(KeyEvent::Pause());

  const std::optional<char32_t> typed = SingleCharacter(k.key);
  if (typed && k.alt_graph) {
    const int byte = console::FromCodePoint(*typed);
    return byte < 0 ? take(KeyEvent::NoText()) : character(byte);
  }

  if (k.key == "Enter") {
    if (k.alt) return leave;
    return character(k.ctrl ? 10 : 13);
  }
  if (k.key == "Backspace") {
    if (k.alt) return leave;
    return character(k.ctrl ? 127 : 8);
  }
  if (k.key == "Tab") {
    if (k.ctrl || k.alt) return leave;
    return k.shift ? extended(15) : character(9);
  }
  if (k.key == "Escape") return character(27);
  if (k.key.size() >= 2 && k.key.size() <= 3 && k.key[0] == 'F' && !typed) {
    int index = 0;
    for (char c : k.key.substr(1)) {
      if (c < '0' || c > '9') return leave;
      index = index * 10 + (c - '0');
    }
    if (index < 1 || index > 12) return leave;
    return extended(FunctionKeyCode(index - 1, k.shift, k.ctrl, k.alt));
  }
  for (const NamedCursorKey& named : kCursorKeys) {
    if (k.key == named.name) return extended(CursorKeyCode(named.key, k.ctrl, k.alt));
  }
  if (k.key == "PrintScreen") return k.ctrl && !k.alt ? extended(114) : leave;
  if (!typed) return leave;  // media keys, the context-menu key and other keys of no console

  if (k.alt) return extended(AltKeyCode(KeyPosition(k.code)));
  if (k.ctrl) {
    // Ctrl+Shift with a letter stays the browser's (developer tools, reopening a tab).
    const char position = KeyPosition(k.code);
    if (k.shift && position >= 'a' && position <= 'z') return leave;
    const std::optional<KeyEvent> combination = CtrlCombination(k.code);
    return combination ? take(*combination) : leave;
  }
  const int byte = console::FromCodePoint(*typed);
  return byte < 0 ? take(KeyEvent::NoText()) : character(byte);
}

}  // namespace host
