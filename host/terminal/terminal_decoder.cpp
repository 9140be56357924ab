// Terminal input decoding: UTF-8 to CP866 characters, escape sequences (the legacy forms and the
// keyboard protocol's CSI u forms) to the console's keys, replies to queries set aside.
#include "host/terminal/terminal_decoder.h"

#include <cstdint>

#include "console/cp866.h"
#include "host/common/key_codes.h"

namespace host {

namespace {

using console::KeyEvent;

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

// The extended code of the key with the modifiers of an xterm parameter (1 + shift + 2 alt +
// 4 ctrl); -1 where the console has none.
int CodeOf(const NamedKey& key, int modifier) {
  const int held = modifier > 1 ? modifier - 1 : 0;
  const bool shift = held & 1, alt = held & 2, ctrl = held & 4;
  switch (key.kind) {
    case NamedKey::Kind::kCursor:
      return CursorKeyCode(key.cursor, ctrl, alt);
    case NamedKey::Kind::kFunction:
      return FunctionKeyCode(key.function, shift, ctrl, alt);
    case NamedKey::Kind::kBackTab:
      return ctrl || alt ? -1 : 15;
    case NamedKey::Kind::kNone:
      break;
  }
  return -1;
}

KeyEvent ExtendedOrNothing(int code) {
  return code < 0 ? KeyEvent::NoText() : KeyEvent::Extended(static_cast<std::uint8_t>(code));
}

KeyEvent CharacterKey(std::uint8_t byte) {
  // Terminals send DEL for Backspace and BS for Ctrl+Backspace; the console has them the other
  // way round.
  if (byte == 0x7F) return KeyEvent::Character(8);
  if (byte == 0x08) return KeyEvent::Character(127);
  return KeyEvent::Character(byte);
}

// Keyboard protocol numbers of the keys that have no character.
constexpr int kCapsLock = 57358, kNumLock = 57360, kPrintScreen = 57361, kPause = 57362;
constexpr int kKeypad0 = 57399, kKeypadEnter = 57414, kKeypadLeft = 57417, kKeypadDelete = 57426;
constexpr int kLeftShift = 57441, kLastModifier = 57454;

// A key of the keyboard protocol's CSI u form: a key number (a Unicode character for the keys
// that type one) with the modifiers held.
KeyEvent ProtocolKey(long code, int modifier) {
  const int held = modifier > 1 ? modifier - 1 : 0;
  const bool shift = held & 1, alt = held & 2, ctrl = held & 4;
  if (code == kPause) {
    if (alt) return KeyEvent::NoText();
    return ctrl ? KeyEvent::Break() : KeyEvent::Pause();
  }
  if ((code >= kCapsLock && code <= kNumLock) || (code >= kLeftShift && code <= kLastModifier)) {
    return KeyEvent::Modifier();
  }
  if (code == kPrintScreen) {
    return ctrl && !alt && !shift ? KeyEvent::Extended(114) : KeyEvent::NoText();
  }
  if (code >= kKeypadLeft && code <= kKeypadDelete) {
    static constexpr CursorKey kKeypad[] = {
        CursorKey::kLeft,   CursorKey::kRight, CursorKey::kUp,   CursorKey::kDown,
        CursorKey::kPgUp,   CursorKey::kPgDn,  CursorKey::kHome, CursorKey::kEnd,
        CursorKey::kInsert, CursorKey::kDelete};
    return ExtendedOrNothing(CursorKeyCode(kKeypad[code - kKeypadLeft], ctrl, alt));
  }
  if (code >= kKeypad0 && code <= kKeypadEnter + 2) {
    static constexpr char kKeypadText[] = "0123456789./*-+\r=,";
    code = kKeypadText[code - kKeypad0];
  }
  if (code >= 0xE000 && code <= 0xF8FF) return KeyEvent::NoText();  // other keys of its own
  switch (code) {
    case 27:
      return alt || ctrl ? KeyEvent::NoText() : KeyEvent::Character(27);
    case 13:
      if (alt) return KeyEvent::NoText();
      return KeyEvent::Character(ctrl ? 10 : 13);
    case 9:
      if (alt || ctrl) return KeyEvent::NoText();
      return shift ? KeyEvent::Extended(15) : KeyEvent::Character(9);
    case 127:
      if (alt) return KeyEvent::NoText();
      return KeyEvent::Character(ctrl ? 127 : 8);
    default:
      break;
  }
  if (alt)
    return ctrl || code > 0x7F ? KeyEvent::NoText()
                               : ExtendedOrNothing(AltKeyCode(static_cast<char>(code)));
  if (ctrl) {
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
      return KeyEvent::Character(static_cast<std::uint8_t>(code & 31));
    }
    switch (code) {
      case '[':
        return KeyEvent::Character(27);
      case '\\':
        return KeyEvent::Character(28);
      case ']':
        return KeyEvent::Character(29);
      case '6':
      case '^':
        return KeyEvent::Character(30);
      case '-':
      case '_':
        return KeyEvent::Character(31);
      case '2':
      case '@':
        return KeyEvent::Extended(3);
      case ' ':
        return KeyEvent::Character(' ');
      default:
        return KeyEvent::NoText();
    }
  }
  if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  const int byte = console::FromCodePoint(static_cast<char32_t>(code));
  return byte > 0 ? KeyEvent::Character(static_cast<std::uint8_t>(byte)) : KeyEvent::NoText();
}

// Length of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte).
std::size_t Utf8Length(std::uint8_t b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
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
  std::size_t i = 0;
  const std::string& s = pending_;
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b == 0x1B) {
      if (i + 1 >= s.size()) {
        if (!final) break;  // perhaps the start of a sequence
        out.push_back(KeyEvent::Character(27));
        ++i;
        continue;
      }
      const char next = s[i + 1];
      if (next == '[' || next == 'O') {
        // CSI or SS3: parameters, then a final byte in 0x40-0x7E.
        std::size_t j = i + 2;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) < 0x40 ||
                                static_cast<unsigned char>(s[j]) > 0x7E)) {
          ++j;
        }
        if (j >= s.size()) {
          if (!final) break;
          out.push_back(KeyEvent::NoText());
          i = s.size();
          continue;
        }
        const std::string params = s.substr(i + 2, j - i - 2);
        const char fin = s[j];
        i = j + 1;
        if (next == '[' && !params.empty() && params[0] == '?') {
          // A reply to a query (the keyboard protocol's flags, the device attributes): no key.
          if (fin == 'u') protocol_reply_ = true;
          continue;
        }
        // The key number, then the modifiers; sub-parameters after ':' are not asked for.
        long first = 0;
        int modifier = 1;
        std::size_t k = 0;
        while (k < params.size() && params[k] >= '0' && params[k] <= '9' && first < 0x110000) {
          first = first * 10 + (params[k++] - '0');
        }
        while (k < params.size() && params[k] != ';') ++k;
        if (k < params.size()) {
          modifier = 0;
          for (++k; k < params.size() && params[k] >= '0' && params[k] <= '9' && modifier < 1000;
               ++k) {
            modifier = modifier * 10 + (params[k] - '0');
          }
        }
        if (fin == 'u') {
          out.push_back(ProtocolKey(first, modifier));
          continue;
        }
        const NamedKey named = fin == '~' ? TildeKey(static_cast<int>(first)) : LetterKey(fin);
        out.push_back(ExtendedOrNothing(CodeOf(named, modifier)));
        continue;
      }
      // Esc followed by a key: Alt with that key.
      if (next == 0x1B) {
        out.push_back(KeyEvent::Character(27));  // Esc pressed twice: the first one is a key
        i += 1;
        continue;
      }
      // Alt with punctuation, Backspace and the like yields nothing.
      out.push_back(ExtendedOrNothing(AltKeyCode(next)));
      i += 2;
      continue;
    }
    const std::size_t len = Utf8Length(b);
    if (len == 1) {
      out.push_back(CharacterKey(b));
      ++i;
      continue;
    }
    if (i + len > s.size()) {
      if (!final) break;
      out.push_back(KeyEvent::NoText());
      i = s.size();
      continue;
    }
    char32_t c = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    const int byte = console::FromCodePoint(c);
    if (byte > 0) {
      out.push_back(KeyEvent::Character(static_cast<std::uint8_t>(byte)));
    } else {
      out.push_back(KeyEvent::NoText());  // a character the code page lacks
    }
    i += len;
  }
  pending_.erase(0, i);
}

}  // namespace host
