// Terminal input decoding: UTF-8 to CP866 characters, escape sequences to extended keys.
#include "host/terminal_decoder.h"

#include <cstdint>

#include "console/cp866.h"
#include "host/key_codes.h"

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
        int first = 0, modifier = 1;
        std::size_t k = 0;
        while (k < params.size() && params[k] >= '0' && params[k] <= '9') {
          first = first * 10 + (params[k++] - '0');
        }
        if (k < params.size() && params[k] == ';') {
          modifier = 0;
          for (++k; k < params.size() && params[k] >= '0' && params[k] <= '9'; ++k) {
            modifier = modifier * 10 + (params[k] - '0');
          }
        }
        const NamedKey named = fin == '~' ? TildeKey(first) : LetterKey(fin);
        out.push_back(ExtendedOrNothing(CodeOf(named, modifier)));
        i = j + 1;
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
