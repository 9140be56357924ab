// The printer copy in whole programs: switched on at the title and off at a question, printer
// failures ending the program with their report, and the reports on paper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/failure.h"
#include "storage/report.h"
#include "tests/quiz/quiz_fixture.h"

namespace {

using console::KeyEvent;
using quiz_testing::CellText;
using quiz_testing::Cp;
using quiz_testing::GridItems;
using quiz_testing::QuizRun;

const KeyEvent kCopyKey = KeyEvent::Extended(console::kPrinterCopyKey);

constexpr console::Nanos kMs = testing_support::FakeHost::kMillisecond;

// Keeps the host's time of each flush.
struct TimedPrinter : testing_support::FakePrinter {
  explicit TimedPrinter(testing_support::FakeHost& h) : host(h) {}
  int Flush() override {
    flushed_at.push_back(host.Now());
    return FakePrinter::Flush();
  }
  testing_support::FakeHost& host;
  std::vector<console::Nanos> flushed_at;
};

std::string QuestionText(const quiz::AskedQuestion& q) {
  return CellText(static_cast<int>(q.location.topic), static_cast<int>(q.location.question));
}

TEST(PrinterCopyRun, OnAtTheTitleAndOffAtTheSecondQuestion) {
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  run.host.PressWhenIdle(kCopyKey);
  run.host.TypeWhenIdle("\r\rzqQ\r");
  run.watch.on_question = [&](const quiz::AskedQuestion& q) {
    run.asked.push_back(q);
    if (run.asked.size() == 2) run.host.Press(kCopyKey);  // off, while it waits for its answer
  };
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.asked.size(), 2u);
  const std::string& printed = run.host.printer.printed;

  // The title's typed line (empty), the test prompt with its line, then the first question: its
  // text, the counters, the candidates and the answer's counters.
  const std::string first = "\n" + Cp("Имя файла по умолчанию >'test' либо введите новое>") +
                            "\n>" + QuestionText(run.asked[0]) + "\n" + Cp("всего вопросов>") +
                            " 6 \n" + Cp("осталось вопросов>") + " 6 \n";
  EXPECT_EQ(printed.substr(0, first.size()), first);
  EXPECT_NE(printed.find(Cp("неправильных ответов>") + " 0 \n" + Cp("правильных ответов>") +
                         " 1 \n" + Cp("ПРАВИЛЬНО МОЛОДЕЦ") + "\n"),
            std::string::npos);
  // The second question up to its wait, and nothing after the copy went off.
  const std::string second = ">" + QuestionText(run.asked[1]) + "\n" + Cp("всего вопросов>") +
                             " 6 \n" + Cp("осталось вопросов>") + " 5 \n";
  EXPECT_NE(printed.find(second), std::string::npos);
  const std::string awaiting = Cp("ожидается ответ!") + "\n";
  EXPECT_EQ(printed.substr(printed.size() - awaiting.size()), awaiting);
  EXPECT_EQ(run.host.printer.starts, 1);
  EXPECT_EQ(run.host.printer.flushes, 1);
}

// The copy goes on at the title, or while the first question waits; the printer fails at the
// first line printed after that, in the step that writes it, and the report names that step.
TEST(PrinterCopyRun, FailingPrinterEndsTheProgramWithItsReport) {
  struct Case {
    const char* name;
    bool has_printer;
    int print_failure;
    bool at_question;
    int number, line;
  };
  const Case cases[] = {
      {"no printer", false, 0, false, console::kDeviceUnavailable, 1},
      {"write fails", true, console::kDeviceIoError, false, console::kDeviceIoError, 1},
      {"write fails after an answer", true, console::kDeviceIoError, true, console::kDeviceIoError,
       65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuizRun run;
    run.AddTest("3,2\r\n", GridItems(3, 2));
    run.host.SetOutputIsConsole(false);
    if (!c.has_printer) run.host.SetPrinter(nullptr);
    run.host.printer.print_failure = c.print_failure;
    if (!c.at_question) run.host.PressWhenIdle(kCopyKey);
    run.host.TypeWhenIdle("\r\rz");
    run.watch.on_question = [&](const quiz::AskedQuestion&) {
      if (c.at_question) run.host.Press(kCopyKey);
    };
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.Output(), storage::FailureReport(c.number, c.line));
    EXPECT_EQ(run.host.printer.printed, "");
  }
}

// Switched off, the copy hands its text to the printer (a spooler's partial page goes out) in
// the wait that noticed the switch, long before the next key; the printer's failure then is
// reported in the step that waits.
TEST(PrinterCopyRun, SwitchedOffItsTextGoesOutAtOnce) {
  const std::string prompt = "\n" + Cp("Имя файла по умолчанию >'test' либо введите новое>");
  constexpr console::Nanos kNextKey = 5000 * kMs;
  {
    SCOPED_TRACE("while a question waits");
    QuizRun run;
    TimedPrinter printer(run.host);
    run.host.SetPrinter(&printer);
    run.AddTest("3,2\r\n", GridItems(3, 2));
    run.host.PressWhenIdle(kCopyKey);
    run.host.TypeWhenIdle("\r\r");
    run.watch.on_question = [&](const quiz::AskedQuestion& q) {
      run.asked.push_back(q);
      if (run.asked.size() > 1) return;
      run.host.PressAt(run.host.Now() + 10 * kMs, kCopyKey);
      run.host.PressAt(kNextKey, KeyEvent::Character('q'));
      run.host.TypeWhenIdle("Q\r");
    };
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(printer.flushed_at.size(), 1u);
    EXPECT_LT(printer.flushed_at[0], kNextKey);
    const std::string awaiting = Cp("ожидается ответ!") + "\n";
    ASSERT_GE(printer.printed.size(), awaiting.size());
    EXPECT_EQ(printer.printed.substr(printer.printed.size() - awaiting.size()), awaiting);
  }
  {
    SCOPED_TRACE("while a line is typed");
    QuizRun run;
    TimedPrinter printer(run.host);
    run.host.SetPrinter(&printer);
    run.AddTest("3,2\r\n", GridItems(3, 2));
    run.host.PressAt(1 * kMs, kCopyKey);
    run.host.PressAt(2 * kMs, KeyEvent::Character('\r'));  // the title's line
    run.host.PressAt(3 * kMs, KeyEvent::Character('x'));   // typed at the test prompt
    run.host.PressAt(4 * kMs, kCopyKey);
    run.host.PressAt(kNextKey, KeyEvent::Break());
    run.host.PressAt(kNextKey + 1000 * kMs, KeyEvent::Character(' '));  // the key prompt's key
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(printer.flushed_at.size(), 1u);
    EXPECT_LT(printer.flushed_at[0], kNextKey);
    EXPECT_EQ(printer.printed, prompt);  // the line under edit is not printed: the copy is off
  }
  {
    SCOPED_TRACE("the printer fails");
    QuizRun run;
    run.AddTest("3,2\r\n", GridItems(3, 2));
    run.host.SetOutputIsConsole(false);
    run.host.printer.flush_failure = console::kDeviceIoError;
    run.host.PressWhenIdle(kCopyKey);
    run.host.TypeWhenIdle("\r\r");
    run.watch.on_question = [&](const quiz::AskedQuestion&) {
      run.host.PressAt(run.host.Now() + 10 * kMs, kCopyKey);
    };
    // No key after the switch: the failure ends the wait.
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.Output(), storage::FailureReport(console::kDeviceIoError, 65));
  }
}

TEST(PrinterCopyRun, ReportsAndTheKeyPromptArePrinted) {
  {
    SCOPED_TRACE("a break while a line is typed");
    QuizRun run;
    run.host.PressAt(1 * kMs, kCopyKey);
    run.host.PressAt(2 * kMs, KeyEvent::Character('a'));
    run.host.PressAt(3 * kMs, KeyEvent::Character('b'));
    run.host.PressAt(4 * kMs, KeyEvent::Break());
    run.host.PressAt(1000 * kMs, KeyEvent::Character('x'));  // after the key prompt's pause
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.printer.printed, "ab*Break*\nHit any key to return to system\n");
    EXPECT_EQ(run.host.printer.flushes, 1);
  }
  {
    SCOPED_TRACE("a failure reported on redirected output");
    QuizRun run;
    run.AddTest("3,2\r\n", GridItems(3, 2));
    run.host.SetOutputIsConsole(false);
    run.host.PressWhenIdle(kCopyKey);
    run.host.TypeWhenIdle("\rnosuch\r");
    EXPECT_EQ(run.Run(), 0);
    const std::string report = storage::FailureReport(console::kFileNotFound, 60);
    EXPECT_EQ(run.host.Output(), report);
    const std::string tail = "nosuch\n\n" + report.substr(2, report.size() - 4) + "\n";
    const std::string& printed = run.host.printer.printed;
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);
  }
}

}  // namespace
