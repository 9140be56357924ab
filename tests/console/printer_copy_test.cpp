// The printer copy: Ctrl+PrtSc in the keyboard handler, what of the text output is printed, the
// line editor's line printed once, the switch noticed at the next text, and printer failures.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/failure.h"
#include "tests/support/fake_host.h"

namespace {

using console::KeyEvent;
using console::ProgramEnd;
using console::PromptForm;
using testing_support::FakeHost;

const KeyEvent kCopyKey = KeyEvent::Extended(console::kPrinterCopyKey);

class PrinterCopyTest : public ::testing::Test {
 protected:
  FakeHost host;
  console::Console console{host};
  console::Screen& screen = console.screen();
  console::Keyboard& keyboard = console.keyboard();
  const std::string& printed = host.printer.printed;

  void SetUp() override { screen.SetScreenMode(); }
};

TEST_F(PrinterCopyTest, KeyboardHandlerSwitchesTheCopyAndKeepsTheKey) {
  console::EventQueue& events = host.Events();
  host.Type("a");
  host.Press(kCopyKey);
  host.Type("b");
  EXPECT_TRUE(events.PrinterCopyOn());
  EXPECT_EQ(keyboard.PollKey(), "a");
  EXPECT_EQ(keyboard.PollKey(), std::string("\0r", 2));  // still its key, once
  EXPECT_EQ(keyboard.PollKey(), "b");

  // The key that ends a pause is dropped, but it switches all the same; so it does when the
  // buffer is full.
  host.Press(KeyEvent::Pause());
  host.Press(kCopyKey);
  EXPECT_FALSE(events.Paused());
  EXPECT_FALSE(events.HasKey());
  EXPECT_FALSE(events.PrinterCopyOn());
  for (std::size_t i = 0; i < console::EventQueue::kCapacity; ++i) host.Type("x");
  host.Press(kCopyKey);
  EXPECT_TRUE(events.PrinterCopyOn());
}

TEST_F(PrinterCopyTest, PrintsCharactersAndLineEndsButNoPositionsColoursOrLines) {
  screen.PrintText("before", true);
  host.Press(kCopyKey);
  screen.SetCursor(3, 70);
  screen.PrintText("ab", false);
  screen.SetColor(4);
  screen.SetCursor(10, 5);
  screen.PrintText("cd", true);
  screen.DrawBox(0, 0, 100, 100, 14);
  screen.PrintNumber(12, true);
  screen.SetCursor(5, 75);
  screen.PrintText("0123456789", false);  // the fit rule's line end
  screen.PrintTab(2);                     // a line end and a blank
  screen.WriteBytes("x\ty\x07\x1c\x1ez\r");
  screen.SetCursor(20, 1);
  screen.PrintText(std::string(80, 'a') + "b", true);  // the wrap at the row's end
  screen.ClearScreen();
  screen.WriteBytes("\x0b\x0c");
  EXPECT_EQ(printed, "abcd\n 12 \n\n0123456789\n x      yz\n" + std::string(80, 'a') + "\nb\n");
  EXPECT_EQ(host.printer.starts, 1);
}

TEST_F(PrinterCopyTest, SwitchingOffHandsOverTheRestAtTheNextText) {
  host.Press(kCopyKey);
  screen.PrintText("one", true);
  screen.PrintText("tw", false);
  host.Press(kCopyKey);
  EXPECT_EQ(printed, "one\n");  // nothing is written between the switch and here
  screen.PrintText("o", true);
  EXPECT_EQ(printed, "one\ntw");
  EXPECT_EQ(host.printer.flushes, 1);
  host.Press(kCopyKey);
  screen.PrintText("three", false);
  EXPECT_EQ(host.printer.starts, 2);
  EXPECT_EQ(console.printer_copy().Finish(), 0);  // the program's end: the rest goes out
  EXPECT_EQ(printed, "one\ntwthree");
  EXPECT_EQ(host.printer.flushes, 2);
}

// The editor rewrites its line from each change on; the paper gets the line once, as it stands at
// Enter. Keys typed around Ctrl+PrtSc keep their order, and the editor beeps for it.
TEST_F(PrinterCopyTest, ReadLinePrintsTheFinishedLineOnce) {
  host.Type("ab");
  host.Press(kCopyKey);
  host.Type("cd\r");
  EXPECT_EQ(keyboard.ReadLine("", PromptForm::kQuestionMark), "abcd");
  EXPECT_EQ(host.Bells(), 1);
  EXPECT_EQ(printed, "? abcd\n");

  for (KeyEvent k : {KeyEvent::Character('a'), KeyEvent::Character('b'), KeyEvent::Character('c'),
                     KeyEvent::Character(8), KeyEvent::Character('d'), KeyEvent::Extended(75),
                     KeyEvent::Extended(75), KeyEvent::Extended(82), KeyEvent::Character('X'),
                     KeyEvent::Character(13)}) {
    host.PressWhenIdle(k);
  }
  EXPECT_EQ(keyboard.ReadLine("Name>", PromptForm::kPlain), "aXbd");
  EXPECT_EQ(printed, "? abcd\nName>aXbd\n");

  host.TypeWhenIdle("q,q\rx\r");
  EXPECT_EQ(keyboard.ReadLine("", PromptForm::kQuestionMark), "x");
  EXPECT_EQ(printed, "? abcd\nName>aXbd\n? q,q\n\nRedo from start\n? x\n");
}

TEST_F(PrinterCopyTest, LineWhoseEditEndsTheProgramIsPrintedBeforeTheReport) {
  host.Press(kCopyKey);
  host.Type("ab");
  host.Press(KeyEvent::Break());
  EXPECT_THROW(keyboard.ReadLine("", PromptForm::kPlain), ProgramEnd);
  screen.WriteBytes("*Break*\r");
  EXPECT_EQ(printed, "ab*Break*\n");
}

// A printer failure ends the program in the step that was writing; the copy is over then, so
// the report is not printed. In the closing steps a failure only ends the copy.
TEST_F(PrinterCopyTest, PrinterFailuresEndTheProgram) {
  struct Case {
    const char* name;
    bool has_printer;
    int start_failure, print_failure;
    int number;
  };
  const Case cases[] = {
      {"no printer", false, 0, 0, console::kDeviceUnavailable},
      {"printer not found", true, console::kDeviceUnavailable, 0, console::kDeviceUnavailable},
      {"write fails", true, 0, console::kDeviceIoError, console::kDeviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost h;
    console::Console con{h};
    con.screen().SetScreenMode();
    if (!c.has_printer) h.SetPrinter(nullptr);
    h.printer.start_failure = c.start_failure;
    h.printer.print_failure = c.print_failure;
    h.Press(kCopyKey);
    console::SetLineLabel(42);
    try {
      con.screen().PrintText("ab", true);
      FAIL() << "no failure";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::kFailure);
      EXPECT_EQ(end.number, c.number);
      EXPECT_EQ(end.line, 42);
    }
    con.screen().PrintText("report", true);
    EXPECT_EQ(h.printer.printed, "");
    EXPECT_EQ(con.printer_copy().Finish(), 0);
  }

  // While the program ends.
  host.printer.print_failure = console::kDeviceIoError;
  host.Press(kCopyKey);
  console.printer_copy().BeginClosing();
  screen.PrintText("report", true);
  EXPECT_EQ(console.printer_copy().Finish(), console::kDeviceIoError);
}

}  // namespace
