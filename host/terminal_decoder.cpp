// Terminal input decoding: UTF-8 to CP866 characters, escape sequences to extended keys.
#include "host/terminal_decoder.h"

#include <cstdint>

#include "console/cp866.h"

namespace host {

namespace {

using console::KeyEvent;

// Extended codes of Alt with a letter, a..z.
constexpr std::uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The final byte of an SS3 or CSI sequence without parameters, as an extended code.
int LetterKey(char c) {
  switch (c) {
    case 'A':
      return 72;  // Up
    case 'B':
      return 80;  // Down
    case 'C':
      return 77;  // Right
    case 'D':
      return 75;  // Left
    case 'H':
      return 71;  // Home
    case 'F':
      return 79;  // End
    case 'P':
      return 59;  // F1
    case 'Q':
      return 60;  // F2
    case 'R':
      return 61;  // F3
    case 'S':
      return 62;  // F4
    case 'Z':
      return 15;  // Shift+Tab
    default:
      return -1;
  }
}

// "ESC [ n ~" keys.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return 71;  // Home
    case 2:
      return 82;  // Insert
    case 3:
      return 83;  // Delete
    case 4:
    case 8:
      return 79;  // End
    case 5:
      return 73;  // PgUp
    case 6:
      return 81;  // PgDn
    case 11:
      return 59;
    case 12:
      return 60;
    case 13:
      return 61;
    case 14:
      return 62;
    case 15:
      return 63;
    case 17:
      return 64;
    case 18:
      return 65;
    case 19:
      return 66;
    case 20:
      return 67;
    case 21:
      return 68;
    case 23:
      return 133;  // F11
    case 24:
      return 134;  // F12
    default:
      return -1;
  }
}

// The extended code of a key with Ctrl, Shift or Alt held, as far as the console has one.
int ModifiedKey(int plain, int modifier) {
  const bool shift = (modifier - 1) & 1, alt = (modifier - 1) & 2, ctrl = (modifier - 1) & 4;
  if (plain >= 59 && plain <= 68) {  // F1-F10
    const int index = plain - 59;
    if (alt) return 104 + index;
    if (ctrl) return 94 + index;
    if (shift) return 84 + index;
    return plain;
  }
  if (plain == 133 || plain == 134) {  // F11, F12
    const int index = plain - 133;
    if (alt) return 139 + index;
    if (ctrl) return 137 + index;
    if (shift) return 135 + index;
    return plain;
  }
  if (ctrl && !alt) {
    switch (plain) {
      case 75:
        return 115;  // Ctrl+Left
      case 77:
        return 116;  // Ctrl+Right
      case 79:
        return 117;  // Ctrl+End
      case 81:
        return 118;  // Ctrl+PgDn
      case 71:
        return 119;  // Ctrl+Home
      case 73:
        return 132;  // Ctrl+PgUp
      default:
        return -1;  // Ctrl+Up and the like yield nothing
    }
  }
  if (alt) return -1;
  return plain;  // Shift with a cursor key is the key itself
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
        int plain = fin == '~' ? TildeKey(first) : LetterKey(fin);
        out.push_back(plain < 0
                          ? KeyEvent::NoText()
                          : ExtendedOrNothing(ModifiedKey(plain, modifier < 1 ? 1 : modifier)));
        i = j + 1;
        continue;
      }
      // Esc followed by a key: Alt with that key.
      const auto n = static_cast<std::uint8_t>(next);
      if (n >= 'a' && n <= 'z') {
        out.push_back(KeyEvent::Extended(kAltLetter[n - 'a']));
      } else if (n >= 'A' && n <= 'Z') {
        out.push_back(KeyEvent::Extended(kAltLetter[n - 'A']));
      } else if (n >= '1' && n <= '9') {
        out.push_back(KeyEvent::Extended(static_cast<std::uint8_t>(120 + (n - '1'))));
      } else if (n == '0') {
        out.push_back(KeyEvent::Extended(129));
      } else if (n == '-') {
        out.push_back(KeyEvent::Extended(130));
      } else if (n == '=') {
        out.push_back(KeyEvent::Extended(131));
      } else if (n == 0x1B) {
        out.push_back(KeyEvent::Character(27));  // Esc pressed twice: the first one is a key
        i += 1;
        continue;
      } else {
        out.push_back(KeyEvent::NoText());  // Alt with punctuation or Backspace yields nothing
      }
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
