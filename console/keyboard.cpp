// Key polling, the break and pause checks, and ReadLine: the line editor of line_editor.h kept in
// step with the screen, fed from the keyboard buffer or from redirected standard input.
#include "console/keyboard.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "console/failure.h"
#include "console/line_editor.h"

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

  void PlaceCursor(std::size_t index) {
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

std::string Keyboard::ReadLine(std::string_view prompt, PromptForm form,
                               const std::function<void(const std::string&)>& store) {
  const bool from_console = host_.InputIsConsole();
  EventQueue& events = host_.Events();
  std::string field;
  std::string batch;
  batch.reserve(kMaxBatch);
  for (;;) {
    screen_.WriteBytes(prompt);
    if (form == PromptForm::kQuestionMark) screen_.WriteBytes("? ");

    LineEditor editor;
    LineView view(screen_);
    const auto show = [&](const LineEdit& edit) {
      if (edit.beep) screen_.WriteBytes("\x07");
      if (edit.first_changed != LineEdit::kUnchanged) {
        view.Rewrite(editor.Text(), edit.first_changed, edit.old_length);
      }
      view.PlaceCursor(editor.Cursor());
    };
    const auto enter_batch = [&] {
      if (batch.empty()) return;
      show(editor.TypeCharacters(batch));
      batch.clear();
    };
    const auto next_key = [&]() -> std::optional<KeyEvent> {
      if (!from_console) {
        CheckBreak();
        const int byte = NextInputByte();
        if (byte < 0) {
          enter_batch();  // what was typed before the end is still echoed
          RaiseFailure(kInputPastEndOfFile);
        }
        return KeyEvent::Character(static_cast<std::uint8_t>(byte));
      }
      return events.Pop();
    };
    const auto wait_for_key = [&] {
      const LineView::Cell cell = view.CellOf(editor.Cursor());
      const bool half = editor.InsertMode();
      screen_.InvertCell(cell.row, cell.column, half);
      for (;;) {
        CheckBreak();
        if (events.HasKey()) break;
        host_.WaitUntil(kFarFuture);
      }
      screen_.InvertCell(cell.row, cell.column, half);
    };

    view.PlaceCursor(0);
    int enter_row = 0;
    for (;;) {
      std::optional<KeyEvent> key = next_key();
      if (!key) {
        // No further key waiting: the batch goes into the line before the editor waits.
        if (!batch.empty()) {
          enter_batch();
          continue;
        }
        wait_for_key();
        continue;
      }
      const EditAction action = ClassifyKey(*key);
      if (action == EditAction::kIgnore) continue;
      if (action == EditAction::kType) {
        if (batch.size() == kMaxBatch) enter_batch();
        batch += static_cast<char>(key->code);
        continue;
      }
      enter_batch();
      if (action == EditAction::kEnter) {
        editor.Apply(action);
        // The cells already hold the text, so only the row matters for the line end below.
        enter_row = view.CellOf(editor.Cursor()).row;
        break;
      }
      if (action == EditAction::kBreak) {
        editor.Apply(action);
        view.PlaceCursor(editor.Text().size());
        events.Discard();
        RaiseBreak();
      }
      if (action == EditAction::kToggleKeyLine) {
        screen_.ShowKeyLine(!screen_.KeyLineShown());
        view.PlaceCursor(editor.Cursor());
        continue;
      }
      show(editor.Apply(action));
    }

    screen_.SetCursor(enter_row, 1);
    screen_.NewLine();
    if (TakeField(editor.Text(), field)) {
      if (!store) return field;
      try {
        store(field);
        return field;
      } catch (const ProgramEnd& end) {
        if (end.kind != ProgramEnd::Kind::kFailure) throw;
        screen_.NewLine();
        screen_.WriteBytes(FailureMessage(end.number));
      }
    }
    screen_.NewLine();
    screen_.WriteBytes(kRedoMessage);
    screen_.NewLine();
  }
}

}  // namespace console
