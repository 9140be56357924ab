// The line under edit behind ReadLine, without any screen: the typed characters (at most 255),
// the cursor index, the insert flag, and what each editing key does to them. Also the field rules
// that turn a finished line into the one field ReadLine returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/events.h"

namespace console {

inline constexpr std::size_t kMaxLineLength = 255;
inline constexpr std::size_t kMaxBatch = 16;  // typed characters entered into the line at once

// What a key means to the line editor.
enum class EditAction : std::uint8_t {
  kIgnore,         // a key that yields nothing: dropped
  kType,           // a typed character
  kEnter,          // Enter, Ctrl+M
  kBackspace,      // Backspace, Ctrl+H
  kDelete,         // Delete
  kLeft,           // Left, Ctrl+]
  kRight,          // Right, Ctrl+backslash
  kHome,           // Home, Ctrl+K
  kEnd,            // End, Ctrl+N
  kWordLeft,       // Ctrl+Left, Ctrl+B
  kWordRight,      // Ctrl+Right, Ctrl+F
  kDeleteToEnd,    // Ctrl+End, Ctrl+E
  kClearLine,      // Esc, Ctrl+U
  kTab,            // Tab, Ctrl+I
  kToggleInsert,   // Insert, Ctrl+R
  kToggleKeyLine,  // Ctrl+T
  kBreak,          // Ctrl+C
  kNothingOff,     // Ctrl+J: switches insert mode off, nothing else
  kNothing,        // F1-F12: nothing at all
  kBeep,           // keys without a meaning here: the warning beep
};

// True for the codes of the extended-key table (F keys, cursor block, Alt and Ctrl combinations).
bool IsExtendedKeyCode(std::uint8_t code);
EditAction ClassifyKey(const KeyEvent& key);

// A change of the line: the screen must be rewritten from `first_changed` on, over the longer of
// the old and the new line. first_changed == kUnchanged: only the cursor may have moved.
struct LineEdit {
  static constexpr std::size_t kUnchanged = static_cast<std::size_t>(-1);
  std::size_t first_changed = kUnchanged;
  std::size_t old_length = 0;
  bool beep = false;
};

class LineEditor {
 public:
  const std::string& Text() const { return text_; }
  std::size_t Cursor() const { return cursor_; }
  bool InsertMode() const { return insert_; }

  // Enters typed characters at the cursor (inserting or overwriting). A batch that would make the
  // line longer than 255 characters is refused whole, with a beep.
  LineEdit TypeCharacters(std::string_view characters);
  // Carries out an editing key (kType and kIgnore change nothing). Enter, Ctrl+C and Ctrl+T only
  // switch insert mode as their keys do; the caller acts on them.
  LineEdit Apply(EditAction action);

 private:
  LineEdit Erase(std::size_t from, std::size_t count);

  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

// The field rules: the one field of a finished line. Returns false when a second field follows
// (a comma outside double-quotes, or anything but blanks after the closing double-quote).
bool TakeField(std::string_view line, std::string& field);

}  // namespace console
