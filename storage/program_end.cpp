// The closing steps of every program end: the report on the screen or the output, the closed
// files and tones, the key prompt, the display given back and the printer's last page.
#include "storage/program_end.h"

#include <string>

#include "console/cp866.h"
#include "storage/report.h"

namespace storage {

namespace {

using console::ProgramEnd;

constexpr console::Nanos kPromptPause = 50'000'000;  // 50 ms, the brief pause before the wait

// Console text as the report writes it: CR to column 1 of the same row, LF one row down (the text
// view scrolls from its bottom row), and a character in the last column wraps at once.
void WriteConsoleText(console::Screen& screen, std::string_view text) {
  for (char c : text) {
    if (c == '\r') {
      screen.SetCursor(screen.Row(), 1);
    } else if (c == '\n') {
      const int column = screen.Column();
      screen.NewLine();
      if (column > 1 && column <= console::kColumns) screen.SetCursor(screen.Row(), column);
    } else {
      screen.WriteBytes(std::string_view(&c, 1));
      if (screen.Column() == console::kPendingWrap) screen.NewLine();
    }
  }
}

// The report as one line for the terminal the program was started from.
std::string TerminalLine(std::string_view report) {
  while (!report.empty() && (report.front() == '\r' || report.front() == '\n')) {
    report.remove_prefix(1);
  }
  while (!report.empty() && (report.back() == '\r' || report.back() == '\n')) {
    report.remove_suffix(1);
  }
  return console::ToUtf8(report) + "\n";
}

}  // namespace

int EndProgram(const ProgramEnd& end, console::Console& console, Files& files) {
  console::Host& host = console.host();
  console::Screen& screen = console.screen();
  const bool output_is_console = host.OutputIsConsole();
  console::PrinterCopy& printer_copy = console.printer_copy();
  printer_copy.BeginClosing();

  std::string report;
  if (end.kind == ProgramEnd::Kind::kFailure) {
    report = FailureReport(end.number, end.line);
  } else if (end.kind == ProgramEnd::Kind::kBreak || end.kind == ProgramEnd::Kind::kStop) {
    console.keyboard().DiscardKeys();
    report = "*Break*";
  }
  // Console output goes on the screen when it is shown; otherwise only the terminal copy below
  // can show it.
  const bool on_screen = !report.empty() && output_is_console && screen.Shown();
  if (on_screen) {
    WriteConsoleText(screen, report);
  } else if (!report.empty() && !output_is_console) {
    host.WriteOutput(report);
    printer_copy.Text(report);
  }

  files.CloseAllFiles();
  console.tones().Silence();
  // A stop is the host's request to end now: nobody is asked for a key.
  if (on_screen && host.InputIsConsole() && end.kind != ProgramEnd::Kind::kStop) {
    try {
      WriteConsoleText(screen, "\r\nHit any key to return to system");
      // The pause lasts its whole time whatever arrives, so that every key typed before the
      // prompt is among those discarded.
      const console::Nanos pause_end = host.Now() + kPromptPause;
      while (host.Now() < pause_end) host.WaitUntil(pause_end);
      console.keyboard().DiscardKeys();
      console.keyboard().AwaitKeyPress();
      WriteConsoleText(screen, "\r\n");
    } catch (const ProgramEnd& during) {
      // A break, a stop or the end of the keys during the wait ends the wait, and the closing
      // steps go on. A failure here is a fault of the closing steps themselves, which have none
      // of their own: it is not hidden.
      if (during.kind == ProgramEnd::Kind::kFailure) throw;
    }
  }
  if (screen.Shown()) screen.Close();
  if (!report.empty() && output_is_console) host.WriteError(TerminalLine(report));
  // A printer that failed while the program was ending (the spooler refused the last page, say)
  // is reported where every report goes: redirected output takes the report's bytes; with the
  // console's output the screen is gone, so the terminal takes its line, as after every report.
  if (const int failure = printer_copy.Finish()) {
    const std::string late = FailureReport(failure, end.line);
    if (output_is_console) {
      host.WriteError(TerminalLine(late));
    } else {
      host.WriteOutput(late);
    }
  }
  return 0;
}

}  // namespace storage
