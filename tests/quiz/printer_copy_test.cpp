// The printer copy in whole programs: switched on at the title and off at a question, printer
// failures ending the program with their report, and the reports on paper.
#include <gtest/gtest.h>

#include <string>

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

std::string QuestionText(const quiz::AskedQuestion& q) {
  return CellText(static_cast<int>(q.location.topic), static_cast<int>(q.location.question));
}

TEST(PrinterCopyRun, OnAtTheTitleAndOffAtTheSecondQuestion) {
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  run.host.PressWhenIdle(kCopyKey);
  run.host.TypeWhenIdle("\r\rzqQ\r");
  run.options.on_question = [&](const quiz::AskedQuestion& q) {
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
    run.options.on_question = [&](const quiz::AskedQuestion&) {
      if (c.at_question) run.host.Press(kCopyKey);
    };
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.host.Output(), storage::FailureReport(c.number, c.line));
    EXPECT_EQ(run.host.printer.printed, "");
  }
}

TEST(PrinterCopyRun, ReportsAndTheKeyPromptArePrinted) {
  {
    SCOPED_TRACE("a break while a line is typed");
    QuizRun run;
    constexpr console::Nanos kMs = testing_support::FakeHost::kMillisecond;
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
