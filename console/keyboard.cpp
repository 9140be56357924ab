// Key polling, the break and pause checks, and ReadLine: the line editor of line_editor.h kept in
// step with the screen, fed from the keyboard buffer or from redirected standard input.
#include "console/keyboard.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "console/failure.h"
#include "console/line_editor.h"
#include "console/printer_copy.h"

namespace console {

namespace {

constexpr Nanos kFarFuture = std::numeric_limits<Nanos>::max();
constexpr char kRedoMessage[] = "Redo from start";

// Where the line under edit stands on the screen. The line starts at a cell of the grid and runs
// over row ends; a row past the text view scrolls the view, moving the rows already written up.
// The line starts on row 30 only when the cursor was left there: its first row then stays put
// (row 30 never scrolls) and the rest runs inside the view.
class LineView {
 public:
  explicit LineView(Screen& screen) : screen_(screen) {
    if (screen_.Column() == kPendingWrap) {
      // A blank written and taken back: typing starts at column 1 of the next row.
      screen_.WriteBytes(" ");
      screen_.SetCursor(screen_.Row(), 1);
    }
    first_row_ = screen_.Row();
    first_column_ = screen_.Column();
    next_row_ = first_row_ > kViewRows ? first_row_ : first_row_ + 1;
  }

  struct Cell {
    int row, column;
  };

  // The cell of a line index; makes its row exist first.
  Cell CellOf(std::size_t index) {
    const std::size_t offset = static_cast<std::size_t>(first_column_ - 1) + index;
    return {RowOf(static_cast<int>(offset / kColumns)), static_cast<int>(offset % kColumns) + 1};
  }

  // The cursor at the end of a line that fills its last row up to column 80 stands in that row's
  // pending wrap, as after writing the text: on the line's last row, while typing goes on at
  // column 1 of the next one.
  bool InPendingWrap(const std::string& text, std::size_t index) const {
    return index > 0 && index == text.size() &&
           (static_cast<std::size_t>(first_column_ - 1) + index) % kColumns == 0;
  }

  // The row the cursor stands in.
  int CursorRow(const std::string& text, std::size_t index) {
    return CellOf(InPendingWrap(text, index) ? index - 1 : index).row;
  }

  void PlaceCursor(const std::string& text, std::size_t index) {
    if (InPendingWrap(text, index)) {
      // Writing the last character again leaves the screen's cursor in the pending wrap.
      const Cell last = CellOf(index - 1);
      screen_.SetCursor(last.row, last.column);
      screen_.WriteBytes(std::string_view(&text[index - 1], 1));
      return;
    }
    const Cell cell = CellOf(index);
    screen_.SetCursor(cell.row, cell.column);
  }

  // Writes the line again from `from` on, and blanks up to `old_length` where it got shorter.
  // Row by row, so that writing never wraps or scrolls on its own.
  void Rewrite(const std::string& text, std::size_t from, std::size_t old_length) {
    const std::size_t end = std::max(text.size(), old_length);
    while (from < end) {
      const Cell cell = CellOf(from);
      const std::size_t count =
          std::min(end - from, static_cast<std::size_t>(kColumns - cell.column + 1));
      chunk_.clear();
      for (std::size_t i = from; i < from + count; ++i) chunk_ += i < text.size() ? text[i] : ' ';
      screen_.SetCursor(cell.row, cell.column);
      screen_.WriteBytes(chunk_);
      from += count;
    }
  }

 private:
  int RowOf(int segment) {
    if (segment == 0) return first_row_;
    while (segment > segments_made_) {
      if (next_row_ + segments_made_ > kViewRows) {
        // The next row lies past the view: scroll it, as a line end on its last row does.
        screen_.SetCursor(kViewRows, 1);
        screen_.NewLine();
        if (first_row_ <= kViewRows) --first_row_;
        --next_row_;
      }
      ++segments_made_;
    }
    return next_row_ + segment - 1;
  }

  Screen& screen_;
  int first_row_ = 1;      // row of the line's first segment
  int first_column_ = 1;   // column of index 0
  int next_row_ = 2;       // row of the second segment (rows of later ones follow on)
  int segments_made_ = 0;  // segments after the first whose rows exist
  std::string chunk_;
};

}  // namespace

Keyboard::Keyboard(Host& host, Screen& screen) : host_(host), screen_(screen) {}

int Keyboard::NextInputByte() {
  EventQueue& events = host_.Events();
  for (;;) {
    if (std::optional<std::uint8_t> byte = events.PopInput()) return *byte;
    if (events.InputEnded()) return -1;
    // A break or stop while the input is slow acts at once, as it would at the next step.
    CheckBreak();
    host_.WaitUntil(kFarFuture);
  }
}

std::string Keyboard::PollKey() {
  if (!host_.InputIsConsole()) {
    const int byte = NextInputByte();
    if (byte < 0) RaiseNormalEnd();
    return std::string(1, static_cast<char>(byte));
  }
  host_.WaitUntil(host_.Now());  // a pump only: keys pressed since the last look come in
  EventQueue& events = host_.Events();
  while (std::optional<KeyEvent> key = events.Pop()) {
    if (key->kind == KeyEvent::Kind::kCharacter)
      return std::string(1, static_cast<char>(key->code));
    if (key->kind == KeyEvent::Kind::kExtended && IsExtendedKeyCode(key->code)) {
      return std::string{'\0', static_cast<char>(key->code)};
    }
  }
  return {};
}

void Keyboard::CheckBreak() {
  EventQueue& events = host_.Events();
  PrinterCopy* const copy = screen_.GetPrinterCopy();
  if (events.StopRequested()) RaiseStop();
  if (events.TakeBreak()) {
    events.Discard();
    RaiseBreak();
  }
  while (events.Paused()) {
    host_.WaitUntil(kFarFuture);
    if (events.StopRequested()) RaiseStop();
  }
  // The queue turns a break during the pause into the pause's end, but one may come right after.
  if (events.TakeBreak()) {
    events.Discard();
    RaiseBreak();
  }
  // The printer copy switched off gives its text to the printer now, not at the next text.
  if (copy != nullptr) copy->NoticeSwitch();
}

void Keyboard::DiscardKeys() {
  host_.Events().Discard();
}

void Keyboard::AwaitKeyPress() {
  EventQueue& events = host_.Events();
  const bool from_console = host_.InputIsConsole();
  for (;;) {
    if (from_console) {
      if (events.Pop()) return;
    } else if (events.PopInput() || events.InputEnded()) {
      return;  // the end of the input ends the wait as well
    }
    // Ctrl+Break is a key press too, though it never enters the buffer; a stop ends every wait.
    if (events.TakeBreak() || events.StopRequested()) return;
    host_.WaitUntil(kFarFuture);
  }
}

// One line typed at a prompt: the line under edit, its place on the screen and the type-ahead
// batch, and the keys that drive them. ReadLine makes one for each try; a redo starts anew.
class Keyboard::LineInput {
 public:
  // The prompt has been written: typing starts at the cursor.
  explicit LineInput(Keyboard& keyboard)
      : keyboard_(keyboard),
        screen_(keyboard.screen_),
        events_(keyboard.host_.Events()),
        from_console_(keyboard.host_.InputIsConsole()),
        printed_line_(screen_.GetPrinterCopy(), editor_.Text()),
        view_(screen_) {
    batch_.reserve(kMaxBatch);
  }

  // Edits until Enter and returns the line; the cursor then stands at column 1 of the row below
  // the one in which Enter was pressed.
  const std::string& Edit() {
    view_.PlaceCursor(editor_.Text(), 0);
    for (;;) {
      const std::optional<KeyEvent> key = NextKey();
      if (!key) {
        // No further key waiting: the batch goes into the line before the editor waits.
        if (batch_.empty()) {
          WaitForKey();
        } else {
          EnterBatch();
        }
        continue;
      }
      const EditAction action = ClassifyKey(*key);
      if (action == EditAction::kIgnore) continue;
      if (action == EditAction::kType) {
        if (batch_.size() == kMaxBatch) EnterBatch();
        batch_ += static_cast<char>(key->code);
        continue;
      }
      EnterBatch();
      if (action == EditAction::kEnter) break;
      CarryOut(action);
    }
    editor_.Apply(EditAction::kEnter);
    printed_line_.End();
    // The cells already hold the text, so only the row matters for the line end.
    screen_.SetCursor(view_.CursorRow(editor_.Text(), editor_.Cursor()), 1);
    screen_.NewLine();
    return editor_.Text();
  }

 private:
  // The next key, or nothing when none is waiting. Redirected input always has one: its end
  // fails the line.
  std::optional<KeyEvent> NextKey() {
    if (from_console_) return events_.Pop();
    keyboard_.CheckBreak();
    const int byte = keyboard_.NextInputByte();
    if (byte < 0) {
      EnterBatch();  // what was typed before the end is still echoed
      RaiseFailure(kInputPastEndOfFile);
    }
    return KeyEvent::Character(static_cast<std::uint8_t>(byte));
  }

  // Shows the cursor mark until a key is waiting, checking for a break on every empty look.
  void WaitForKey() {
    // In the pending wrap the mark stands where typing goes on, at column 1 of the next row.
    const LineView::Cell cell = view_.CellOf(editor_.Cursor());
    view_.PlaceCursor(editor_.Text(), editor_.Cursor());  // making the mark's row may have moved it
    const bool half = editor_.InsertMode();
    screen_.InvertCell(cell.row, cell.column, half);
    for (;;) {
      keyboard_.CheckBreak();
      if (events_.HasKey()) break;
      keyboard_.host_.WaitUntil(kFarFuture);
    }
    screen_.InvertCell(cell.row, cell.column, half);
  }

  void EnterBatch() {
    if (batch_.empty()) return;
    Show(editor_.TypeCharacters(batch_));
    batch_.clear();
  }

  // Every editing key but Enter.
  void CarryOut(EditAction action) {
    if (action == EditAction::kBreak) {
      editor_.Apply(action);
      view_.PlaceCursor(editor_.Text(), editor_.Text().size());
      events_.Discard();
      RaiseBreak();
    }
    if (action == EditAction::kToggleKeyLine) {
      screen_.ShowKeyLine(!screen_.KeyLineShown());
      view_.PlaceCursor(editor_.Text(), editor_.Cursor());
      return;
    }
    Show(editor_.Apply(action));
  }

  // Brings the screen in step with the line after an edit.
  void Show(const LineEdit& edit) {
    if (edit.beep) screen_.WriteBytes("\x07");
    if (edit.first_changed != LineEdit::kUnchanged) {
      view_.Rewrite(editor_.Text(), edit.first_changed, edit.old_length);
    }
    view_.PlaceCursor(editor_.Text(), editor_.Cursor());
  }

  Keyboard& keyboard_;
  Screen& screen_;
  EventQueue& events_;
  const bool from_console_;
  LineEditor editor_;
  // The printer copy gets the line once, as it stands when editing ends, not the rewrites.
  PrinterCopy::LineHold printed_line_;
  LineView view_;
  std::string batch_;
};

std::string Keyboard::ReadLine(std::string_view prompt, PromptForm form,
                               const std::function<void(const std::string&)>& store) {
  std::string field;
  for (;;) {
    screen_.WriteBytes(prompt);
    if (form == PromptForm::kQuestionMark) screen_.WriteBytes("? ");
    LineInput line(*this);
    if (TakeField(line.Edit(), field) && StoreField(field, store)) return field;
    screen_.NewLine();
    screen_.WriteBytes(kRedoMessage);
    screen_.NewLine();
  }
}

bool Keyboard::StoreField(const std::string& field,
                          const std::function<void(const std::string&)>& store) {
  if (!store) return true;
  try {
    store(field);
    return true;
  } catch (const ProgramEnd& end) {
    if (end.kind != ProgramEnd::Kind::kFailure) throw;
    // The failure's message stands directly above "Redo from start".
    screen_.NewLine();
    screen_.WriteBytes(FailureMessage(end.number));
    return false;
  }
}

}  // namespace console
