// The line model of ReadLine: key meanings, the edits they make, and the field rules.
#include "console/line_editor.h"

#include <algorithm>

namespace console {

namespace {

// Turns key events into edits of one line held in memory, then cuts the finished line down to a
// field. ClassifyKey maps a key to an action; typed characters go to TypeCharacters and editing
// actions to Apply, both working on the same text, cursor and insert flag. Each edit returns a
// LineEdit, from which the caller learns what to redraw. TakeField stands apart from that state
// and needs only the finished text.
bool IsWordCharacter(char c) {
  // Only ASCII letters and digits make words; Cyrillic letters separate them like punctuation.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Apply asks this before it acts. Actions left to the default, such as Backspace, Delete and Tab,
// keep insert mode as it was.
bool SwitchesInsertOff(EditAction action) {
  switch (action) {
    case EditAction::kEnter:
    case EditAction::kLeft:
    case EditAction::kRight:
    case EditAction::kHome:
    case EditAction::kEnd:
    case EditAction::kWordLeft:
    case EditAction::kWordRight:
    case EditAction::kDeleteToEnd:
    case EditAction::kClearLine:
    case EditAction::kBreak:
    case EditAction::kNothingOff:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Codes in the gaps between these ranges are not keys of the table, so ClassifyKey drops them
// silently instead of beeping.
bool IsExtendedKeyCode(std::uint8_t code) {
  using namespace keys;
  return code == kCtrl2 || (code >= kShiftTab && code <= kAltP) ||
         (code >= kAltA && code <= kAltL) || (code >= kAltZ && code <= kAltM) ||
         (code >= kF1 && code <= kF10) || (code >= kHome && code <= kPgUp) || code == kLeft ||
         code == kRight || (code >= kEnd && code <= kAltF12);
}

EditAction ClassifyKey(const KeyEvent& key) {
  if (key.kind == KeyEvent::Kind::kExtended) {
    switch (key.code) {
      case keys::kHome:
        return EditAction::kHome;
      case keys::kLeft:
        return EditAction::kLeft;
      case keys::kRight:
        return EditAction::kRight;
      case keys::kEnd:
        return EditAction::kEnd;
      case keys::kInsert:
        return EditAction::kToggleInsert;
      case keys::kDelete:
        return EditAction::kDelete;
      case keys::kCtrlLeft:
        return EditAction::kWordLeft;
      case keys::kCtrlRight:
        return EditAction::kWordRight;
      case keys::kCtrlEnd:
        return EditAction::kDeleteToEnd;
      default:
        break;
    }
    // Tested before the table lookup, which would make F1 to F10 beep.
    if ((key.code >= keys::kF1 && key.code <= keys::kF10) || key.code == keys::kF11 ||
        key.code == keys::kF12) {
      return EditAction::kNothing;  // the function keys carry no texts
    }
    return IsExtendedKeyCode(key.code) ? EditAction::kBeep : EditAction::kIgnore;
  }
  if (key.kind != KeyEvent::Kind::kCharacter) return EditAction::kIgnore;
  switch (key.code) {
    case 2:
      return EditAction::kWordLeft;
    case 3:
      return EditAction::kBreak;
    case 5:
      return EditAction::kDeleteToEnd;
    case 6:
      return EditAction::kWordRight;
    case 8:
      return EditAction::kBackspace;
    case 9:
      return EditAction::kTab;
    case 10:
      return EditAction::kNothingOff;
    case 11:
      return EditAction::kHome;
    case 13:
      return EditAction::kEnter;
    case 14:
      return EditAction::kEnd;
    case 18:
      return EditAction::kToggleInsert;
    case 20:
      return EditAction::kToggleKeyLine;
    case 21:
    case 27:
      return EditAction::kClearLine;
    case 28:
      return EditAction::kRight;
    case 29:
      return EditAction::kLeft;
    case 7:
    case 12:
    case 30:
    case 31:
      return EditAction::kBeep;
    // Control codes not listed above, such as 1 or 4, are typed into the line like printable
    // characters.
    default:
      return EditAction::kType;
  }
}

LineEdit LineEditor::TypeCharacters(std::string_view characters) {
  LineEdit edit;
  edit.old_length = text_.size();
  if (characters.empty()) return edit;
  const std::size_t n = characters.size();
  // With 10 characters, the cursor at 8 and 4 typed, inserting gives 14, while overwriting gives
  // max(10, 12) = 12.
  const std::size_t new_length = insert_ ? text_.size() + n : std::max(text_.size(), cursor_ + n);
  if (new_length > kMaxLineLength) {
    edit.beep = true;
    return edit;
  }
  if (insert_) {
    text_.insert(cursor_, characters);
  } else {
    text_.resize(new_length);
    text_.replace(cursor_, n, characters);
  }
  // Recorded before the cursor advances, since redrawing starts at the first new character.
  edit.first_changed = cursor_;
  cursor_ += n;
  return edit;
}

// Leaves the cursor alone, so callers must place it. The old length is taken first so that the
// screen cells the shorter line no longer covers can be blanked.
LineEdit LineEditor::Erase(std::size_t from, std::size_t count) {
  LineEdit edit;
  edit.old_length = text_.size();
  if (count == 0) return edit;
  text_.erase(from, count);
  edit.first_changed = from;
  return edit;
}

LineEdit LineEditor::Apply(EditAction action) {
  if (SwitchesInsertOff(action)) insert_ = false;
  LineEdit none;
  none.old_length = text_.size();
  const std::size_t length = text_.size();
  switch (action) {
    case EditAction::kBackspace:
      // At the start of the line Backspace removes the first character, as Delete would; an empty
      // line stays unchanged.
      if (cursor_ == 0) return Erase(0, length > 0 ? 1 : 0);
      --cursor_;
      return Erase(cursor_, 1);
    case EditAction::kDelete:
      return Erase(cursor_, cursor_ < length ? 1 : 0);
    case EditAction::kLeft:
      if (cursor_ > 0) --cursor_;
      return none;
    case EditAction::kRight:
      if (cursor_ < length) {
        ++cursor_;
        return none;
      }
      // Right at the end of the line appends a blank, or beeps when the line already holds 255
      // characters.
      return TypeCharacters(" ");
    case EditAction::kHome:
      cursor_ = 0;
      return none;
    case EditAction::kEnd:
      cursor_ = length;
      return none;
    // In "AB, CD" with the cursor on C (index 4), the first loop skips the blank and comma, the
    // second skips AB, ending at 0.
    case EditAction::kWordLeft:
      while (cursor_ > 0 && !IsWordCharacter(text_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && IsWordCharacter(text_[cursor_ - 1])) --cursor_;
      return none;
    // From index 0 of "AB, CD" this passes AB, then the separators, and stops on C at 4.
    case EditAction::kWordRight:
      while (cursor_ < length && IsWordCharacter(text_[cursor_])) ++cursor_;
      while (cursor_ < length && !IsWordCharacter(text_[cursor_])) ++cursor_;
      return none;
    case EditAction::kDeleteToEnd:
      return Erase(cursor_, length - cursor_);
    case EditAction::kClearLine:
      cursor_ = 0;
      return Erase(0, length);
    // Cursor 3 enters 5 blanks, cursor 8 enters 8. When overwriting, they replace existing
    // characters. At cursor 250 the 6 blanks would reach 256, so the tab is refused.
    case EditAction::kTab:
      // Tab stops count from the start of the typed text, not from the screen column.
      return TypeCharacters(std::string(8 - cursor_ % 8, ' '));
    case EditAction::kToggleInsert:
      insert_ = !insert_;
      return none;
    case EditAction::kBeep:
      none.beep = true;
      return none;
    default:
      return none;
  }
}

// The field is filled in even when the result is false. A quote is special only as the first
// nonblank character: "A,B" in quotes yields A,B, while unquoted A,B yields A and false.
bool TakeField(std::string_view line, std::string& field) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) {
    field.clear();
    return true;
  }
  if (line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      field.assign(line.substr(i + 1));  // an unclosed quote takes the rest, blanks and all
      return true;
    }
    field.assign(line.substr(i + 1, close - i - 1));
    return line.find_first_not_of(' ', close + 1) == std::string_view::npos;
  }
  const std::size_t comma = line.find(',', i);
  std::string_view text =
      line.substr(i, comma == std::string_view::npos ? line.size() - i : comma - i);
  // For a line starting with a comma the search finds nothing, and npos + 1 wraps to 0, giving an
  // empty field.
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  field.assign(text);
  return comma == std::string_view::npos;
}

}  // namespace console
