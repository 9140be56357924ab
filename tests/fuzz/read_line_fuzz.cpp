// Random key sequences typed into ReadLine on a fake host, the same bytes as the line model's
// actions, and random texts given to NumberValue. Nothing may crash; the line never exceeds 255
// characters and the screen cursor never leaves the grid.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/console.h"
#include "console/failure.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "tests/support/fake_host.h"

namespace {

using console::KeyEvent;
using testing_support::FakeHost;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireCursorOnGrid(const console::Screen& screen) {
  Require(screen.Row() >= 1 && screen.Row() <= console::kRows);
  Require(screen.Column() >= 1 && screen.Column() <= console::kPendingWrap);
}

// Checks the cursor every time the program waits for a key.
class CheckingHost : public FakeHost {
 public:
  const console::Screen* screen = nullptr;
  void WaitUntil(console::Nanos deadline) override {
    if (screen) RequireCursorOnGrid(*screen);
    FakeHost::WaitUntil(deadline);
  }
};

// Input layout: a header of 4 bytes (start row, start column, prompt length and flags), then keys.
// A key byte below 0xF8 is a character; 0xF8 + code is an extended key; 0xF9 a key without text;
// 0xFA a pause; 0xFB a break; 0xFC switches between keys typed ahead and keys pressed one by one.
void TypeIntoReadLine(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  CheckingHost host;
  console::Console con(host);
  console::Screen& screen = con.screen();
  host.screen = &screen;
  // No SetScreenMode: the pixels start blank anyway, and clearing them costs more than a run.
  screen.SetCursor(1 + data[0] % console::kRows, 1 + data[1] % console::kColumns);
  const std::string prompt(data[2] % 100, 'p');
  const std::uint8_t flags = data[3];
  const console::PromptForm form =
      flags & 1 ? console::PromptForm::kQuestionMark : console::PromptForm::kPlain;
  const bool redirected = flags & 2;
  const bool failing_store = flags & 4;
  if (flags & 8) screen.ShowKeyLine(true);

  std::string bytes;
  bool ahead = false;
  for (std::size_t i = 4; i < size; ++i) {
    const std::uint8_t b = data[i];
    KeyEvent key = KeyEvent::Character(b);
    if (redirected) {
      bytes += static_cast<char>(b);
      continue;
    }
    if (b == 0xF8 && i + 1 < size) {
      key = KeyEvent::Extended(data[++i]);
    } else if (b == 0xF9) {
      key = KeyEvent::NoText();
    } else if (b == 0xFA) {
      key = KeyEvent::Pause();
    } else if (b == 0xFB) {
      key = KeyEvent::Break();
    } else if (b == 0xFC) {
      ahead = !ahead;
      continue;
    }
    if (ahead) {
      host.Press(key);
    } else {
      host.PressWhenIdle(key);
    }
  }
  // Enter, and once more for a line typed again after a redo.
  if (redirected) {
    host.SetInput(bytes + "\r\r");
  } else {
    host.PressWhenIdle(KeyEvent::Character(13));
    host.PressWhenIdle(KeyEvent::Character(13));
  }

  int stores = 0;
  try {
    const std::string line = con.keyboard().ReadLine(prompt, form, [&](const std::string& field) {
      Require(field.size() <= console::kMaxLineLength);
      if (failing_store && ++stores == 1) console::RaiseFailure(console::kOutOfStringSpace);
    });
    Require(line.size() <= console::kMaxLineLength);
  } catch (const console::ProgramEnd&) {
    // A break, Ctrl+C, or the end of redirected input.
  } catch (const FakeHost::Exhausted&) {
    // Waiting for more keys than the input gives (a pause left open, a second redo).
  }
  RequireCursorOnGrid(screen);
}

// The same bytes as actions of the line model alone.
void EditLine(const std::uint8_t* data, std::size_t size) {
  console::LineEditor editor;
  for (std::size_t i = 0; i < size; ++i) {
    const auto action = static_cast<console::EditAction>(data[i] % 20);
    if (action == console::EditAction::kType) {
      const std::size_t n = 1 + (i + 1 < size ? data[++i] % console::kMaxBatch : 0);
      editor.TypeCharacters(std::string(n, 'x'));
    } else {
      const console::LineEdit edit = editor.Apply(action);
      Require(edit.first_changed == console::LineEdit::kUnchanged ||
              edit.first_changed <= std::max(edit.old_length, editor.Text().size()));
    }
    Require(editor.Text().size() <= console::kMaxLineLength);
    Require(editor.Cursor() <= editor.Text().size());
  }
}

void TakeNumberValue(const std::uint8_t* data, std::size_t size) {
  try {
    console::NumberValue(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const console::ProgramEnd& end) {
    Require(end.kind == console::ProgramEnd::Kind::kFailure);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TypeIntoReadLine(data, size);
  EditLine(data, size);
  TakeNumberValue(data, size);
  return 0;
}
