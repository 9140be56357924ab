// Failure reports and the program end: the report bytes, where the report stands on the screen,
// the key prompt, the closing steps in their order, redirected output and the terminal copy.
#include "storage/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "storage/memory_file_system.h"
#include "storage/program_end.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_dump.h"

namespace {

using console::ProgramEnd;
using testing_support::FakeHost;
using testing_support::RowText;

TEST(FailureReport, Bytes) {
  const struct {
    int number, line;
    const char* report;
  } cases[] = {
      {53, 60, "\r\nFile not found in line 60 of module QUIZ     at address 1F4C:3CD4\r\n"},
      {62, 60, "\r\nInput past end of file in line 60 of module QUIZ     at address 1F4C:3CF8\r\n"},
      {9, 120,
       "\r\nSubscript out of range in line 120 of module QUIZ     at address 1F4C:7824\r\n"},
      {6, 1, "\r\nOverflow in line 1 of module QUIZ     at address 1F4C:0118\r\n"},
      {250, 1, "\r\nUnprintable error in line 1 of module QUIZ     at address 1F4C:04E8\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::FailureReport(c.number, c.line), c.report);
  // The name is padded to eight characters, so "QUIZ" is followed by four blanks and then the
  // blank before "at".
  EXPECT_EQ(storage::kModuleName.size(), 8u);
}

// Logs the closing steps as the host sees them.
class RecordingHost : public FakeHost {
 public:
  // Keeps a reference, so the file system must outlive the host.
  explicit RecordingHost(const storage::MemoryFileSystem& fs) : fs_(fs) {}
  // The count of open files is taken at this moment, so the log shows whether the files were
  // closed before the tones were silenced. Like the other overrides, it passes the call on so that
  // FakeHost's own state stays right.
  void SilenceTones(console::Nanos at) override {
    log.push_back("silence, open files: " + std::to_string(fs_.OpenCount()));
    FakeHost::SilenceTones(at);
  }
  void CloseScreen() override {
    log.push_back("close screen");
    FakeHost::CloseScreen();
  }
  void WriteError(std::string_view bytes) override {
    log.push_back("stderr");
    FakeHost::WriteError(bytes);
  }
  std::vector<std::string> log;

 private:
  const storage::MemoryFileSystem& fs_;
};

class EndProgramTest : public ::testing::Test {
 protected:
  // Opens a file on purpose: without it, "open files: 0" in the log would hold even if EndProgram
  // closed nothing.
  EndProgramTest() : host_(fs_), console_(host_), files_(fs_) {
    fs_.AddFile("/F", "x");
    files_.OpenInputFile("\\f", 1);
  }
  int End(ProgramEnd::Kind kind, int number = 0, int line = 0) {
    return storage::EndProgram(ProgramEnd{kind, number, line}, console_, files_);
  }
  console::Screen& screen() { return console_.screen(); }
  // The key comes one second after the host's present time, so it can only be met by waiting and
  // not be mistaken for a key typed ahead.
  void PressKeyLater() {
    host_.PressAt(host_.Now() + 1'000'000'000, console::KeyEvent::Character('k'));
  }

  // The order matters: the host refers to the file system, the console to the host and the files
  // to the file system, and members are built in the order declared.
  storage::MemoryFileSystem fs_;
  RecordingHost host_;
  console::Console console_;
  storage::Files files_;
};

// The cursor is on row 14 when the program ends. The report's leading line end moves it to row 15,
// its trailing one to row 16, and the prompt's own line end to row 17, which leaves rows 14 and 16
// blank.
TEST_F(EndProgramTest, ReportOnTheScreenBelowTheFilePrompt) {
  screen().SetScreenMode();
  screen().SetCursor(13, 15);
  screen().PrintText("name>test1", true);  // Enter leaves the cursor on row 14
  screen().SetColor(14);
  host_.Type("typed ahead");
  PressKeyLater();
  EXPECT_EQ(End(ProgramEnd::Kind::kFailure, 53, 60), 0);

  const std::string line = "File not found in line 60 of module QUIZ     at address 1F4C:3CD4";
  EXPECT_EQ(RowText(screen(), 13), std::string(14, ' ') + "name>test1");
  EXPECT_EQ(RowText(screen(), 14), "");
  EXPECT_EQ(RowText(screen(), 15), line);
  EXPECT_EQ(RowText(screen(), 16), "");
  EXPECT_EQ(RowText(screen(), 17), "Hit any key to return to system");
  EXPECT_TRUE(testing_support::CellsShow(screen(), 15, 1, line, 14));  // the colour left as it was
  // The keys typed before the prompt were dropped; the key pressed after it ended the wait.
  EXPECT_TRUE(host_.ScriptDone());
  EXPECT_FALSE(host_.Events().HasKey());

  // The files are closed before the first logged step, and the terminal copy is written only after
  // the screen is closed.
  const std::vector<std::string> steps = {"silence, open files: 0", "close screen", "stderr"};
  EXPECT_EQ(host_.log, steps);
  EXPECT_FALSE(host_.ScreenOpen());
  EXPECT_EQ(host_.Output(), "");
  // The terminal copy drops the report's leading line end and ends in a plain newline.
  EXPECT_EQ(host_.Error(), line + "\n");
}

TEST_F(EndProgramTest, BreakWhereTheCursorStands) {
  // "*Break*" is 7 characters. From column 74 it fills the row to column 80 and the cursor wraps
  // to row 11, so the prompt's line end leaves that row empty and the prompt stands on row 12.
  // From column 77 it splits after four characters, and the prompt is again on row 12.
  const struct {
    int row, column;
    std::vector<std::string> rows;  // rows from `row` on
  } cases[] = {
      {5, 10, {std::string(9, ' ') + "*Break*", "Hit any key to return to system", ""}},
      // A character in the last column wraps at once.
      {10, 74, {std::string(73, ' ') + "*Break*", "", "Hit any key to return to system"}},
      {10, 77, {std::string(76, ' ') + "*Bre", "ak*", "Hit any key to return to system"}},
      // From the bottom row of the text view every line end scrolls.
      {29, 10, {"Hit any key to return to system", "", "row thirty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    storage::MemoryFileSystem fs;
    RecordingHost host(fs);
    console::Console console(host);
    storage::Files files(fs);
    console.screen().SetScreenMode();
    console.screen().SetCursor(30, 1);
    // Row 30 lies below the part that scrolls, so this text must still be there after the case
    // that starts on row 29.
    console.screen().PrintText("row thirty", false);
    console.screen().SetCursor(c.row, c.column);
    host.PressAt(1'000'000'000, console::KeyEvent::Character(' '));
    EXPECT_EQ(storage::EndProgram(ProgramEnd{ProgramEnd::Kind::kBreak, 0, 65}, console, files), 0);
    // From row 29 the view scrolls twice, at the line end before the prompt and at the one after
    // it. "*Break*" ends on row 27 and the prompt on row 28, so the expected rows start there and
    // row 27 is checked separately.
    const int first = c.row == 29 ? 28 : c.row;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(RowText(console.screen(), first + static_cast<int>(i)), c.rows[i]) << i;
    }
    if (c.row == 29) {
      EXPECT_EQ(RowText(console.screen(), 27), std::string(9, ' ') + "*Break*");
    }
    EXPECT_EQ(host.Error(), "*Break*\n");
    EXPECT_EQ(host.Output(), "");
  }
}

// A break at the prompt ends the wait as a key does. The last log entry shows that the closing
// steps still ran to their end.
TEST_F(EndProgramTest, BreakDuringTheKeyPromptStillCloses) {
  screen().SetScreenMode();
  host_.PressAt(1'000'000'000, console::KeyEvent::Break());
  EXPECT_EQ(End(ProgramEnd::Kind::kFailure, 62, 60), 0);
  EXPECT_FALSE(host_.ScreenOpen());
  EXPECT_EQ(host_.log.back(), "stderr");
}

// Only the ends of the wait itself end the key prompt quietly: a failure there is a fault of the
// closing steps, and reaches the caller.
TEST(EndProgramKeyPrompt, OnlyTheEndsOfTheWaitAreTaken) {
  // Ends the program in its first wait, as a key would end the prompt's wait.
  struct EndingHost : FakeHost {
    // Throws what the test put into end, read at the time of the wait, so end must be set before
    // EndProgram is called.
    void WaitUntil(console::Nanos) override { throw end; }
    ProgramEnd end;
  };
  const struct {
    const char* name;
    ProgramEnd::Kind kind;
    // True where the exception has to leave EndProgram, false where it is taken as the end of the
    // wait.
    bool goes_on;
  } cases[] = {
      {"a break", ProgramEnd::Kind::kBreak, false},
      {"a stop", ProgramEnd::Kind::kStop, false},
      {"the end of the keys", ProgramEnd::Kind::kNormal, false},
      {"a failure", ProgramEnd::Kind::kFailure, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage::MemoryFileSystem fs;
    EndingHost host;
    // Only a failure carries a number. It is 5, unlike the 62 that the program is ending with, so
    // the two cannot be confused.
    host.end = ProgramEnd{c.kind, c.kind == ProgramEnd::Kind::kFailure ? 5 : 0, 1};
    console::Console console(host);
    storage::Files files(fs);
    console.screen().SetScreenMode();
    const ProgramEnd failure{ProgramEnd::Kind::kFailure, 62, 60};
    if (c.goes_on) {
      EXPECT_THROW(storage::EndProgram(failure, console, files), ProgramEnd);
      continue;
    }
    EXPECT_EQ(storage::EndProgram(failure, console, files), 0);
    EXPECT_FALSE(host.ScreenOpen());
    EXPECT_EQ(host.Error(),
              "Input past end of file in line 60 of module QUIZ     at address "
              "1F4C:3CF8\n");
  }
}

// The spooler refuses the last page as the program ends: its report goes where the reports go.
TEST(EndProgramPrinter, FailureAtTheEndIsReported) {
  for (const bool output_is_console : {false, true}) {
    SCOPED_TRACE(output_is_console ? "output is the console" : "output redirected");
    storage::MemoryFileSystem fs;
    FakeHost host;
    console::Console console(host);
    storage::Files files(fs);
    host.SetOutputIsConsole(output_is_console);
    host.SetInputIsConsole(false);  // no key prompt
    // Makes the fake printer fail when it is flushed, which here happens inside EndProgram.
    host.printer.flush_failure = console::kDeviceIoError;
    console.screen().SetScreenMode();
    // Pressed before the text is printed, so that both the text and "*Break*" are copied to the
    // printer.
    host.Press(console::KeyEvent::Extended(console::kPrinterCopyKey));
    console.screen().PrintText("printed", false);
    EXPECT_EQ(storage::EndProgram(ProgramEnd{ProgramEnd::Kind::kBreak, 0, 65}, console, files), 0);
    const std::string late = storage::FailureReport(console::kDeviceIoError, 65);
    if (output_is_console) {
      EXPECT_EQ(host.Output(), "");
      EXPECT_EQ(host.Error(),
                "*Break*\nDevice I/O error in line 65 of module QUIZ     at address 1F4C:41E4\n");
    } else {
      // Redirected output gets the late report byte for byte, with its line ends on both sides,
      // while the terminal copy above has single newlines.
      EXPECT_EQ(host.Output(), "*Break*" + late);
      EXPECT_EQ(host.Error(), "");
    }
    // The late report itself is not sent to the printer that has just failed.
    EXPECT_EQ(host.printer.printed, "printed*Break*");
  }
}

// Each case builds its own host and console, so no output is left over from the case before.
TEST_F(EndProgramTest, RedirectedOutputGetsTheBytesAndNoPrompt) {
  const struct {
    ProgramEnd::Kind kind;
    int number;
    std::string output;
  } cases[] = {
      {ProgramEnd::Kind::kFailure, 53, storage::FailureReport(53, 60)},
      {ProgramEnd::Kind::kBreak, 0, "*Break*"},
      {ProgramEnd::Kind::kNormal, 0, ""},
  };
  for (const auto& c : cases) {
    storage::MemoryFileSystem fs;
    RecordingHost host(fs);
    console::Console console(host);
    storage::Files files(fs);
    host.SetOutputIsConsole(false);
    console.screen().SetScreenMode();
    // No key is scripted: a key prompt would wait for ever.
    EXPECT_EQ(storage::EndProgram(ProgramEnd{c.kind, c.number, 60}, console, files), 0);
    EXPECT_EQ(host.Output(), c.output);
    EXPECT_EQ(host.Error(), "");
    EXPECT_FALSE(host.ScreenOpen());
    // Row 2 is where a report would stand after its leading line end from row 1, so a blank there
    // shows that the screen got none.
    EXPECT_EQ(RowText(console.screen(), 2), "");
  }
}

// With the input redirected there is nobody to press a key, but the output is still the console,
// so the report goes to the screen and to the terminal. Its line ends leave the cursor on row 3,
// and a prompt would have stood on row 4.
TEST_F(EndProgramTest, RedirectedInputShowsTheReportWithoutPrompt) {
  host_.SetInput("");
  screen().SetScreenMode();
  EXPECT_EQ(End(ProgramEnd::Kind::kFailure, 62, 1), 0);
  EXPECT_EQ(RowText(screen(), 2),
            "Input past end of file in line 1 of module QUIZ     at address 1F4C:01F8");
  EXPECT_EQ(RowText(screen(), 4), "");
  EXPECT_EQ(host_.Error(), RowText(screen(), 2) + "\n");
}

// No key is scripted, so a normal end must not wait for one, and the log stops at closing the
// screen because there is nothing to report.
TEST_F(EndProgramTest, NormalEndWritesNothing) {
  screen().SetScreenMode();
  EXPECT_EQ(End(ProgramEnd::Kind::kNormal), 0);
  const std::vector<std::string> steps = {"silence, open files: 0", "close screen"};
  EXPECT_EQ(host_.log, steps);
  EXPECT_EQ(host_.Output(), "");
  EXPECT_EQ(host_.Error(), "");
}

// SetScreenMode is never called, so there is no screen to show the report or a prompt on, and the
// terminal is the only place left for it.
TEST_F(EndProgramTest, NoScreenYetReportsOnTheTerminal) {
  EXPECT_EQ(End(ProgramEnd::Kind::kFailure, 5, 1), 0);  // the screen mode itself failed
  EXPECT_EQ(host_.Error(),
            "Illegal function call in line 1 of module QUIZ     at address 1F4C:0114\n");
  EXPECT_EQ(host_.Output(), "");
}

}  // namespace
