// Browser keydown events to console keys: characters from the key value, Ctrl and Alt
// combinations by the physical key (whatever the layout), the extended codes from the shared
// table.
#include "host/web/web_keys.h"

#include <cstdint>

#include "console/cp866.h"
#include "host/keys/key_tables.h"

namespace host {

namespace {

using console::KeyEvent;

// The one code point of a key value that is a character; nothing for a key name ("Enter").
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const console::Utf8Step step = console::DecodeUtf8(key, 0);
  if (step.kind != console::Utf8Step::Kind::kCharacter || step.length != key.size()) {
    return std::nullopt;
  }
  return step.code;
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

// The key a physical key stands for in the Ctrl and Alt tables ("KeyQ" -> 'q', "Digit2" -> '2',
// "BracketLeft" -> '['); 0 for any other key.
char KeyPosition(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  struct Named {
    std::string_view code;
    char key;
  };
  static constexpr Named kNamed[] = {{"Minus", '-'},       {"Equal", '='},
                                     {"BracketLeft", '['}, {"BracketRight", ']'},
                                     {"Backslash", '\\'},  {"Space", ' '}};
  for (const Named& named : kNamed) {
    if (code == named.code) return named.key;
  }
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

// What a keydown event gives, or whether it is left to the browser.
BrowserKeyResult Take(KeyEvent event) {
  return {event, true};
}
// A key with no meaning here is still a key press (it ends a pause), but the browser keeps its
// own use of it: Ctrl+Tab, Alt+Left, Ctrl+Shift+I and the like.
BrowserKeyResult Leave() {
  return {KeyEvent::NoText(), false};
}
// A combination that yields nothing is left to the browser.
BrowserKeyResult TakeOrLeave(KeyEvent event) {
  return event == KeyEvent::NoText() ? Leave() : Take(event);
}

// Pause and Ctrl+Break, with Ctrl+Alt+P and Ctrl+Alt+B for keyboards without a Pause key.
std::optional<BrowserKeyResult> PauseOrBreak(const BrowserKey& k, const Held& held) {
  if (k.code == "Pause" || k.key == "Pause" || k.key == "Cancel") return Take(PauseKeyEvent(held));
  if (k.held.ctrl && k.held.alt && k.code == "KeyB") return Take(KeyEvent::Break());
  if (k.held.ctrl && k.held.alt && k.code == "KeyP") return Take(KeyEvent::Pause());
  return std::nullopt;
}

// F1 to F12 by their key names.
std::optional<BrowserKeyResult> FunctionKey(const BrowserKey& k, const Held& held) {
  if (k.key.size() < 2 || k.key.size() > 3 || k.key[0] != 'F') return std::nullopt;
  int index = 0;
  for (char c : k.key.substr(1)) {
    if (c < '0' || c > '9') return Leave();
    index = index * 10 + (c - '0');
  }
  if (index < 1 || index > 12) return Leave();
  return TakeOrLeave(ExtendedOrNothing(FunctionKeyCode(index - 1, held)));
}

// The keys with names and no character: control keys, function keys, the cursor block, PrtSc.
std::optional<BrowserKeyResult> NamedKey(const BrowserKey& k, const Held& held) {
  struct NamedControlKey {
    std::string_view name;
    ControlKey key;
  };
  static constexpr NamedControlKey kControlKeys[] = {{"Enter", ControlKey::kEnter},
                                                     {"Backspace", ControlKey::kBackspace},
                                                     {"Tab", ControlKey::kTab},
                                                     {"Escape", ControlKey::kEscape}};
  for (const NamedControlKey& named : kControlKeys) {
    if (k.key == named.name) return TakeOrLeave(ControlKeyEvent(named.key, held));
  }
  for (const NamedCursorKey& named : kCursorKeys) {
    if (k.key == named.name) return TakeOrLeave(ExtendedOrNothing(CursorKeyCode(named.key, held)));
  }
  if (k.key == "PrintScreen") return TakeOrLeave(PrintScreenKeyEvent(held));
  return FunctionKey(k, held);
}

// A key that types a character, with Ctrl or Alt by its position, else the character itself.
BrowserKeyResult CharacterKey(const BrowserKey& k, char32_t typed) {
  const char position = KeyPosition(k.code);
  if (k.held.alt) return TakeOrLeave(ExtendedOrNothing(AltKeyCode(position)));
  if (k.held.ctrl) {
    // Ctrl+Shift with a letter stays the browser's (developer tools, reopening a tab).
    if (k.held.shift && position >= 'a' && position <= 'z') return Leave();
    return TakeOrLeave(CtrlKeyEvent(position));
  }
  return Take(TypedCharacterEvent(typed));
}

}  // namespace

BrowserKeyResult DecodeBrowserKey(const BrowserKey& k) {
  if (IsModifier(k.key)) return {};
  // Keys still being composed by a dead key or an input method bring their character later.
  if (k.key == "Dead" || k.key == "Process" || k.key == "Unidentified") return {};
  // The system's own shortcuts (the Windows or Command key).
  if (k.meta) return Leave();
  const Held& held = k.held;
  if (const auto pause = PauseOrBreak(k, held)) return *pause;
  const std::optional<char32_t> typed = SingleCharacter(k.key);
  if (typed && k.alt_graph) return Take(TypedCharacterEvent(*typed));
  if (!typed) {
    // Media keys, the context-menu key and other keys of no console are left to the browser.
    const auto named = NamedKey(k, held);
    return named ? *named : Leave();
  }
  return CharacterKey(k, *typed);
}

}  // namespace host
