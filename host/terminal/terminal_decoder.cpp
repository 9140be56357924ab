// Terminal input decoding: UTF-8 to CP866 characters, escape sequences (the terminfo entry's, the
// legacy forms and the keyboard protocol's CSI u forms) to the console's keys, replies to queries
// set aside.
#include "host/terminal/terminal_decoder.h"

#include <cstdint>

#include "console/cp866.h"
#include "host/keys/key_tables.h"

namespace host {

namespace {

using console::KeyEvent;

constexpr char kEsc = 0x1B;
// DecodeNamed: none of the terminal's own sequences starts here.
constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// What a CSI or SS3 sequence names.
struct NamedKey {
  enum class Kind { kNone, kCursor, kFunction, kBackTab } kind = Kind::kNone;
  CursorKey cursor = CursorKey::kHome;
  int function = 0;  // 0-11 for F1-F12
};

NamedKey Cursor(CursorKey key) {
  return {NamedKey::Kind::kCursor, key, 0};
}
NamedKey Function(int index) {
  return {NamedKey::Kind::kFunction, CursorKey::kHome, index};
}

// The final byte of an SS3 or CSI sequence without a number.
NamedKey LetterKey(char c) {
  switch (c) {
    case 'A':
      return Cursor(CursorKey::kUp);
    case 'B':
      return Cursor(CursorKey::kDown);
    case 'C':
      return Cursor(CursorKey::kRight);
    case 'D':
      return Cursor(CursorKey::kLeft);
    case 'H':
      return Cursor(CursorKey::kHome);
    case 'F':
      return Cursor(CursorKey::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Function(c - 'P');
    case 'Z':
      return {NamedKey::Kind::kBackTab, CursorKey::kHome, 0};
    default:
      return {};
  }
}

// "ESC [ n ~" keys.
NamedKey TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Cursor(CursorKey::kHome);
    case 2:
      return Cursor(CursorKey::kInsert);
    case 3:
      return Cursor(CursorKey::kDelete);
    case 4:
    case 8:
      return Cursor(CursorKey::kEnd);
    case 5:
      return Cursor(CursorKey::kPgUp);
    case 6:
      return Cursor(CursorKey::kPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Function(n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Function(n - 12);
    case 23:
    case 24:
      return Function(n - 13);
    default:
      return {};
  }
}

// The modifiers of an xterm parameter: 1 + shift + 2 alt + 4 ctrl (the lock bits above ignored).
Held HeldOf(int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

KeyEvent NamedKeyEvent(const NamedKey& key, const Held& held) {
  switch (key.kind) {
    case NamedKey::Kind::kCursor:
      return ExtendedOrNothing(CursorKeyCode(key.cursor, held));
    case NamedKey::Kind::kFunction:
      return ExtendedOrNothing(FunctionKeyCode(key.function, held));
    case NamedKey::Kind::kBackTab:
      return ControlKeyEvent(ControlKey::kTab, {true, held.ctrl, held.alt});
    case NamedKey::Kind::kNone:
      break;
  }
  return KeyEvent::NoText();
}

// The numeric keypad in application mode (keypad-transmit mode): SS3 with a letter for each key.
bool KeypadApplicationKey(char c, KeyEvent& key) {
  static constexpr std::string_view kFinals = "pqrstuvwxyjklmnoXM";
  static constexpr std::string_view kTyped = "0123456789*+,-./=\r";
  const std::size_t at = kFinals.find(c);
  if (at == std::string_view::npos) return false;
  key = KeyEvent::Character(static_cast<std::uint8_t>(kTyped[at]));
  return true;
}

// A character or a byte of the terminal's own: terminals send DEL for Backspace and BS for
// Ctrl+Backspace.
KeyEvent TypedKey(char32_t c) {
  if (c == 0x7F) return ControlKeyEvent(ControlKey::kBackspace, {});
  if (c == 0x08) return ControlKeyEvent(ControlKey::kBackspace, {false, true, false});
  return TypedCharacterEvent(c);
}

// Keyboard protocol numbers of the keys that have no character.
constexpr int kCapsLock = 57358, kNumLock = 57360, kPrintScreen = 57361, kPause = 57362;
constexpr int kKeypad0 = 57399, kKeypadEnter = 57414, kKeypadLeft = 57417, kKeypadDelete = 57426;
constexpr int kLeftShift = 57441, kLastModifier = 57454;

// The protocol's keys without a character of their own; the keypad's keys that type one become
// that character's number (in `code`), and nothing is returned for them.
std::optional<KeyEvent> ProtocolFunctionalKey(long& code, const Held& held) {
  if (code == kPause) return PauseKeyEvent(held);
  if ((code >= kCapsLock && code <= kNumLock) || (code >= kLeftShift && code <= kLastModifier)) {
    return KeyEvent::Modifier();
  }
  if (code == kPrintScreen) return PrintScreenKeyEvent(held);
  if (code >= kKeypadLeft && code <= kKeypadDelete) {
    static constexpr CursorKey kKeypad[] = {
        CursorKey::kLeft,   CursorKey::kRight, CursorKey::kUp,   CursorKey::kDown,
        CursorKey::kPgUp,   CursorKey::kPgDn,  CursorKey::kHome, CursorKey::kEnd,
        CursorKey::kInsert, CursorKey::kDelete};
    return ExtendedOrNothing(CursorKeyCode(kKeypad[code - kKeypadLeft], held));
  }
  if (code >= kKeypad0 && code <= kKeypadEnter + 2) {
    static constexpr char kKeypadText[] = "0123456789./*-+\r=,";
    code = kKeypadText[code - kKeypad0];
  }
  if (code >= 0xE000 && code <= 0xF8FF) return KeyEvent::NoText();  // other keys of its own
  return std::nullopt;
}

// Ctrl with a character as the protocol reports it: a letter in either case, or the shifted
// forms of the keys that have a Ctrl combination.
char UnshiftedKey(long code) {
  if (code >= 'A' && code <= 'Z') return static_cast<char>(code - 'A' + 'a');
  switch (code) {
    case '^':
      return '6';
    case '_':
      return '-';
    case '@':
      return '2';
    default:
      return static_cast<char>(code);
  }
}

// A key of the keyboard protocol's CSI u form: a key number (a Unicode character for the keys
// that type one) with the modifiers held.
KeyEvent ProtocolKey(long code, int modifier) {
  const Held held = HeldOf(modifier);
  if (const auto key = ProtocolFunctionalKey(code, held)) return *key;
  switch (code) {
    case 27:
      return ControlKeyEvent(ControlKey::kEscape, held);
    case 13:
      return ControlKeyEvent(ControlKey::kEnter, held);
    case 9:
      return ControlKeyEvent(ControlKey::kTab, held);
    case 127:
      return ControlKeyEvent(ControlKey::kBackspace, held);
    default:
      break;
  }
  if (held.alt)
    return code > 0x7F ? KeyEvent::NoText()
                       : ExtendedOrNothing(AltKeyCode(static_cast<char>(code)));
  if (held.ctrl) return code > 0x7F ? KeyEvent::NoText() : CtrlKeyEvent(UnshiftedKey(code));
  if (held.shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  return TypedKey(static_cast<char32_t>(code));
}

// The numbers of a CSI sequence: the first (the key) and the modifiers after ';' (1 when none).
// Sub-parameters after ':' are not asked for and are skipped.
struct Parameters {
  long first = 0;
  int modifier = 1;
};

Parameters ParametersOf(std::string_view params) {
  Parameters p;
  std::size_t k = 0;
  while (k < params.size() && params[k] >= '0' && params[k] <= '9' && p.first < 0x110000) {
    p.first = p.first * 10 + (params[k++] - '0');
  }
  while (k < params.size() && params[k] != ';') ++k;
  if (k < params.size()) {
    p.modifier = 0;
    for (++k; k < params.size() && params[k] >= '0' && params[k] <= '9' && p.modifier < 1000; ++k) {
      p.modifier = p.modifier * 10 + (params[k] - '0');
    }
  }
  return p;
}

}  // namespace

std::vector<KeyEvent> TerminalDecoder::Feed(std::string_view bytes, console::Nanos now) {
  if (pending_.empty()) since_ = now;
  pending_.append(bytes);
  std::vector<KeyEvent> out;
  DecodeAll(out, false);
  if (!pending_.empty()) since_ = now;
  return out;
}

std::vector<KeyEvent> TerminalDecoder::Expire(console::Nanos now) {
  std::vector<KeyEvent> out;
  if (!pending_.empty() && now >= since_ + kEscapeTimeout) DecodeAll(out, true);
  return out;
}

void TerminalDecoder::DecodeAll(std::vector<KeyEvent>& out, bool final) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t used =
        pending_[at] == kEsc ? DecodeEscape(at, final, out) : DecodeText(at, final, out);
    if (used == 0) break;  // perhaps the start of a sequence: wait for the rest
    at += used;
  }
  pending_.erase(0, at);
}

std::size_t TerminalDecoder::DecodeEscape(std::size_t at, bool final, std::vector<KeyEvent>& out) {
  const std::string& s = pending_;
  if (at + 1 >= s.size()) {
    if (!final) return 0;
    out.push_back(KeyEvent::Character(27));
    return 1;
  }
  if (const std::size_t used = DecodeNamed(at, final, out); used != kNoMatch) return used;
  const char next = s[at + 1];
  if (next == '[' || next == 'O') return DecodeSequence(at, final, out);
  // Esc followed by a key is Alt with that key where the console has such an Alt key; else it
  // was Esc and then the key, typed quickly (Esc Esc, Esc Enter).
  const int alt = AltKeyCode(next);
  if (alt < 0) {
    out.push_back(KeyEvent::Character(27));
    return 1;
  }
  out.push_back(KeyEvent::Extended(static_cast<std::uint8_t>(alt)));
  return 2;
}

std::size_t TerminalDecoder::DecodeNamed(std::size_t at, bool final,
                                         std::vector<KeyEvent>& out) const {
  const std::string_view rest = std::string_view(pending_).substr(at);
  bool waits = false;
  for (const KeySequence& named : named_) {
    if (rest.substr(0, named.bytes.size()) == named.bytes) {
      out.push_back(named.key);
      return named.bytes.size();
    }
    waits =
        waits || (rest.size() < named.bytes.size() && named.bytes.substr(0, rest.size()) == rest);
  }
  return waits && !final ? 0 : kNoMatch;
}

std::size_t TerminalDecoder::DecodeSequence(std::size_t at, bool final,
                                            std::vector<KeyEvent>& out) {
  // CSI or SS3: parameters, then a final byte in 0x40-0x7E.
  const std::string& s = pending_;
  std::size_t end = at + 2;
  while (end < s.size() &&
         (static_cast<unsigned char>(s[end]) < 0x40 || static_cast<unsigned char>(s[end]) > 0x7E)) {
    ++end;
  }
  if (end >= s.size()) {
    if (!final) return 0;
    out.push_back(KeyEvent::NoText());
    return s.size() - at;
  }
  const bool csi = s[at + 1] == '[';
  const std::string_view params = std::string_view(s).substr(at + 2, end - at - 2);
  const char fin = s[end];
  const std::size_t used = end + 1 - at;
  if (csi && !params.empty() && params[0] == '?') {
    // A reply to a query (the keyboard protocol's flags, the device attributes): no key.
    if (fin == 'u') protocol_reply_ = true;
    return used;
  }
  KeyEvent keypad;
  if (!csi && params.empty() && KeypadApplicationKey(fin, keypad)) {
    out.push_back(keypad);
    return used;
  }
  const Parameters p = ParametersOf(params);
  if (csi && fin == 'u') {
    out.push_back(ProtocolKey(p.first, p.modifier));
  } else {
    const NamedKey named = csi && fin == '~' ? TildeKey(static_cast<int>(p.first)) : LetterKey(fin);
    out.push_back(NamedKeyEvent(named, HeldOf(p.modifier)));
  }
  return used;
}

std::size_t TerminalDecoder::DecodeText(std::size_t at, bool final,
                                        std::vector<KeyEvent>& out) const {
  const console::Utf8Step step = console::DecodeUtf8(pending_, at);
  switch (step.kind) {
    case console::Utf8Step::Kind::kCharacter:
      out.push_back(TypedKey(step.code));  // NoText for a character the code page lacks
      return step.length;
    case console::Utf8Step::Kind::kCut:
      if (!final) return 0;
      break;
    case console::Utf8Step::Kind::kMalformed:
      break;
  }
  out.push_back(KeyEvent::NoText());
  return step.length;
}

}  // namespace host
