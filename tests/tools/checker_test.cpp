// The test checker over small in-memory tests, one fixture for each problem it names: the
// problems found (kind, warning or failure, file and line) and nothing else; the exact report
// lines of failures; and the runs it plays through agree with the quiz's own runs.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/failure.h"
#include "storage/memory_file_system.h"
#include "storage/report.h"
#include "tests/quiz/quiz_fixture.h"
#include "tests/support/program_run.h"
#include "tools/check/checker.h"

namespace {

using namespace std::string_literals;
using tools::Finding;

// The good items of a test of 3 topics of 2 questions, one a line.
const std::string kItems = "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n";

// Gives a finding the short word that Summary prints and the fixtures spell out in their expected
// strings. The switch has no default, so compiler warnings can point at an enumerator without a
// case. A value that matches no case falls through to "?", which no fixture expects.
const char* Code(Finding f) {
  switch (f) {
    case Finding::kLoadFailure:
      return "load";
    case Finding::kRunFailure:
      return "run";
    case Finding::kLfLineEnd:
      return "lf";
    case Finding::kByteOrderMark:
      return "bom";
    case Finding::kNulByte:
      return "nul";
    case Finding::kCtrlZ:
      return "ctrlz";
    case Finding::kUtf8Text:
      return "utf8";
    case Finding::kCountField:
      return "count";
    case Finding::kFractionalCount:
      return "fraction";
    case Finding::kNegativeCount:
      return "negative";
    case Finding::kZeroCount:
      return "zero";
    case Finding::kFewTopics:
      return "topics";
    case Finding::kFewQuestions:
      return "questions";
    case Finding::kSizeIsItem:
      return "same";
    case Finding::kUnreadData:
      return "unread";
    case Finding::kFieldOverLines:
      return "over";
    case Finding::kOpenQuote:
      return "open";
    case Finding::kFieldsOnOneLine:
      return "crowded";
    case Finding::kEmptyText:
      return "empty";
    case Finding::kLongText:
      return "long";
    case Finding::kSharedText:
      return "shared";
  }
  return "?";
}

// "W:count@S1 E:load@S2": warning or error, the kind, the size or item file (N: neither), line.
std::string Summary(const tools::CheckReport& report) {
  std::string out;
  // Problems are joined in the order of the report, so an expected string fixes their order as
  // well as their number.
  for (const tools::Problem& p : report.problems) {
    if (!out.empty()) out += ' ';
    out += p.fails ? "E:" : "W:";
    out += Code(p.finding);
    out += p.file == tools::TestFile::kSize ? "@S" : p.file == tools::TestFile::kItem ? "@I" : "@N";
    if (p.line > 0) out += std::to_string(p.line);
  }
  return out;
}

// One test as it lies on the disk, the name typed for it, and what the checker should find. A
// file's name here may differ in case from the typed one, as with "T1" for the name "t".
struct Fixture {
  const char* label;
  const char* name;  // typed at the prompt
  // Files in the working directory /w; a null size or item leaves that file out.
  const char* size_file;
  // A std::string and not a C string, as is the item text below, so that the contents can hold a
  // NUL byte. It is ignored when the file name before it is null.
  std::string size;
  const char* item_file;
  std::string items;
  // The Summary of the report, empty for a test without problems. It may be null only where
  // Summary is not compared, as in the test of failure messages; the loop over the big table makes
  // a std::string of it.
  const char* expected;
};

// Builds a fresh in-memory file system for each call, so no fixture sees the files of another. The
// files go under the names given, and finding them from the typed name is left to CheckTest.
tools::CheckReport Check(const Fixture& f) {
  storage::MemoryFileSystem fs;
  fs.AddDirectory("/w");
  fs.SetCurrentDirectory("/w");
  if (f.size_file != nullptr) fs.AddFile("/w/"s + f.size_file, f.size);
  if (f.item_file != nullptr) fs.AddFile("/w/"s + f.item_file, f.items);
  return tools::CheckTest(fs, f.name);
}

TEST(Checker, FindsEachProblemAndNothingElse) {
  // One byte more than fits on a line behind its label; the neighbouring fixture with 77 bytes
  // marks the other side of the limit.
  const std::string long78(78, 'x');
  const Fixture fixtures[] = {
      {"clean", "test", "test1", "3,2\r\n", "test", kItems, ""},
      {"a test of 3 topics of 2 questions is the least", "t", "T1", "3 2", "T", kItems, ""},
      {"no size file", "test", nullptr, "", "test", kItems, "E:load@S"},
      {"no item file", "test", "test1", "3,2\r\n", nullptr, "", "E:load@I"},
      {"refused name", "a+b", nullptr, "", nullptr, "", "E:load@S"},
      {"LF-only size file", "test", "test1", "3\n2\n", "test", kItems,
       "W:lf@S1 W:count@S1 E:load@S2"},
      {"tab between the counts", "test", "test1", "3\t2\r\n", "test", kItems,
       "W:count@S1 E:load@S1"},
      {"semicolon between the counts", "test", "test1", "3;2\r\n", "test", kItems,
       "W:count@S1 E:load@S1"},
      {"empty line before the counts", "test", "test1", "\r\n3,2\r\n", "test", kItems,
       "W:count@S1 W:zero@S1 W:unread@S2 W:unread@I1"},
      {"size file goes on", "test", "test1", "3,2,9\r\n", "test", kItems, "W:unread@S1"},
      {"count beyond single precision", "test", "test1", "1E39,2", "test", kItems, "E:load@S1"},
      {"count with a type mark", "test", "test1", "2.5%,2", "test", kItems, "E:load@S1"},
      {"matrix too large", "test", "test1", "200,200", "test", kItems, "E:load@S1"},
      {"negative count", "test", "test1", "-1,2", "test", kItems, "E:load@S1"},
      {"negative count that rounds to 0", "test", "test1", "-0.4,2", "test", "",
       "W:negative@S1 E:run@N"},
      {"zero counts", "test", "test1", "0,0", "test", "", "W:zero@S1 W:zero@S1"},
      {"fractional topic count", "test", "test1", "3.4,2", "test", kItems, "W:fraction@S1 E:run@N"},
      {"two topics", "test", "test1", "2,2", "test", "a1\r\na2\r\nb1\r\nb2\r\n",
       "W:topics@S1 E:run@N"},
      {"one question per topic", "test", "test1", "3,1", "test", "a\r\nb\r\nc\r\n",
       "W:questions@S1 E:run@N"},
      {"fewer fields than cells", "test", "test1", "3,2", "test", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\n",
       "E:load@I5"},
      {"extra fields", "test", "test1", "3,2", "test", kItems + "d1\r\nd2\r\n", "W:unread@I7"},
      {"an empty line after the last text is no extra text", "test", "test1", "3,2", "test",
       kItems + "\r\n", ""},
      {"LF-only item file", "test", "test1", "3,2", "test", "a1\na2\nb1\nb2\nc1\nc2\n",
       "W:lf@I1 W:over@I1 E:load@I6"},
      {"comma splits a line", "test", "test1", "3,2", "test",
       "a1\r\na2, x\r\nb1\r\nb2\r\nc1\r\nc2\r\n", "W:crowded@I2 W:unread@I6"},
      {"quoted text over two lines", "test", "test1", "3,2", "test",
       "a1\r\n\"a2\r\nb1\"\r\nb2\r\nc1\r\nc2\r\n", "W:over@I2 E:load@I6"},
      {"cut off inside a double quote", "test", "test1", "3,2", "test",
       console::FromUtf8("a1\r\na2\r\nb1\r\nb2\r\nc1\r\n\"  Д"), "W:open@I6"},
      {"cut off inside a double quote, after its line end", "test", "test1", "3,2", "test",
       console::FromUtf8("a1\r\na2\r\nb1\r\nb2\r\nc1\r\n\"  Д\r\n"), "W:open@I6"},
      {"a double quote open over the last lines", "test", "test1", "3,2", "test",
       "a1\r\na2\r\nb1\r\nb2\r\nc1\r\n\"c2\r\nc3\r\n", "W:open@I6"},
      {"a double quote open up to a Ctrl+Z", "test", "test1", "3,2", "test",
       kItems.substr(0, 20) + "\"c2\x1A\"", "W:ctrlz@I6 W:open@I6"},
      {"a double quote closed by the file's last byte", "test", "test1", "3,2", "test",
       console::FromUtf8("a1\r\na2\r\nb1\r\nb2\r\nc1\r\n\"  Д\""), ""},
      {"a field too long to read after the texts", "test", "test1", "3,2", "test",
       kItems + "d1\r\n" + std::string(40000, 'x') + "\r\nd3\r\n", "W:unread@I7 W:unread@I8"},
      {"quoted comma is one text", "test", "test1", "3,2", "test",
       "a1\r\n\"a,2\"\r\nb1\r\nb2\r\nc1\r\nc2\r\n", ""},
      {"empty text", "test", "test1", "3,2", "test", "a1\r\na2\r\n\r\nb2\r\nc1\r\nc2\r\n",
       "W:empty@I3"},
      {"78 bytes wrap behind the label", "test", "test1", "3,2", "test",
       "a1\r\n" + long78 + "\r\nb1\r\nb2\r\nc1\r\nc2\r\n", "W:long@I2"},
      {"77 bytes fit", "test", "test1", "3,2", "test",
       "a1\r\n" + std::string(77, 'x') + "\r\nb1\r\nb2\r\nc1\r\nc2\r\n", ""},
      {"same text in two topics", "test", "test1", "3,2", "test",
       "a1\r\na2\r\nb1\r\nb2\r\na1\r\nc2\r\n", "W:shared@I5"},
      {"same text twice in one topic is no candidate clash", "test", "test1", "3,2", "test",
       "a1\r\na1\r\nb1\r\nb2\r\nc1\r\nc2\r\n", ""},
      {"size file is the item file", "quiz.txt", nullptr, "", "QUIZ.TXT", "3,2\r\n" + kItems,
       "W:same@S W:crowded@I1 W:unread@I6"},
      {"UTF-8 text", "test", "test1", "3,2", "test",
       "a1\r\n\xD0\xA0\xD0\xB8\xD0\xBC\r\nb1\r\nb2\r\nc1\r\nc2\r\n", "W:utf8@I2"},
      {"CP866 text", "test", "test1", "3,2", "test",
       console::FromUtf8("Москва\r\nсад\r\nб1\r\nб2\r\nв1\r\nв2\r\n"), ""},
      {"byte order mark", "test", "test1", "3,2", "test", "\xEF\xBB\xBF" + kItems, "W:bom@I1"},
      {"NUL byte", "test", "test1", "3,2", "test",
       "a1\r\na\0"
       "2\r\nb1\r\nb2\r\nc1\r\nc2\r\n"s,
       "W:nul@I2"},
      {"Ctrl+Z after the texts", "test", "test1", "3,2\x1A", "test", kItems + "\x1Amore",
       "W:ctrlz@S1 W:ctrlz@I7"},
      {"Ctrl+Z before the last texts", "test", "test1", "3,2", "test",
       "a1\r\na2\r\nb1\x1A\r\nb2\r\nc1\r\nc2\r\n", "W:ctrlz@I3 E:load@I3"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.label);
    const tools::CheckReport report = Check(f);
    EXPECT_EQ(Summary(report), f.expected);
    const std::string expected = f.expected;
    // The status is worked out from the expected string and not from the report, so ExitStatus is
    // checked on its own. Any "E:" gives 2, an empty string 0, and warnings alone 1:
    // "W:negative@S1 E:run@N" gives 2, "W:empty@I3" gives 1.
    const int status = expected.find("E:") != std::string::npos ? 2 : expected.empty() ? 0 : 1;
    EXPECT_EQ(report.ExitStatus(), status);
  }
}

// The quiz's failure report as the checker quotes it within a message: two bytes are dropped at
// each end and double quotes put around the rest. A report of 60 bytes leaves the 56 from offset 2
// on, so it must have at least 4.
std::string ReportText(int number, int line) {
  std::string report = storage::FailureReport(number, line);
  return "\"" + report.substr(2, report.size() - 4) + "\"";
}

TEST(Checker, FailuresCarryTheQuizsReportAndTheirPlace) {
  // Each case pairs a fixture with two things its message must hold: the checker's own explanation
  // and the quiz's report. The expected Summary stays null, since only the message is looked at.
  const struct {
    Fixture fixture;
    const char* reads;  // a part of the message
    int number;
    // The line of the quiz's program that its report names, not a line of the test's files: 60 for
    // the two loading failures, 110 for the one while asking.
    int line;
  } cases[] = {
      {{"missing size file", "test", nullptr, "", "test", kItems, nullptr},
       "the size file \"TEST1\" cannot be opened",
       console::kFileNotFound,
       60},
      {{"short item file", "test", "test1", "3,2", "test", "a1\r\na2\r\n", nullptr},
       "holds only 2 texts of the 6",
       console::kInputPastEndOfFile,
       60},
      {{"two topics", "test", "test1", "2,2", "test", "a1\r\na2\r\nb1\r\nb2\r\n", nullptr},
       "the first run after the quiz starts ends at question 1 of 4, since a question needs two "
       "other topics",
       console::kIllegalFunctionCall,
       110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture.label);
    const tools::CheckReport report = Check(c.fixture);
    ASSERT_FALSE(report.problems.empty());
    // The failure is taken from the end of the list, because warnings may stand before it: the
    // two-topic case also warns about its topic count. The assertion above guards this, as back()
    // on an empty vector is undefined.
    const std::string& message = report.problems.back().message;
    EXPECT_NE(message.find(c.reads), std::string::npos) << message;
    EXPECT_NE(message.find("the quiz ends with " + ReportText(c.number, c.line)), std::string::npos)
        << message;
  }
}

// Past the texts the quiz takes, only the end of the file ends the count of the unread ones: a
// read that fails on the way is told, with what failed.
TEST(Checker, AFailedReadAfterTheTextsIsNoEndOfTheFile) {
  // Adds 3 bytes at a time until at least 2000 are there, which makes 667 lines or 2001 bytes.
  // With the 24 bytes of kItems the file has 2025, so byte 1024 lies well inside the unread part.
  std::string extra;
  while (extra.size() < 2000) extra += "d\r\n";
  storage::MemoryFileSystem fs;
  fs.AddFile("/w/test1", "3,2\r\n");
  fs.AddFile("/w/test", kItems + extra);
  // The fault is set past the six texts, so the quiz would still load the test. That is why both
  // findings below are warnings and not failures.
  fs.FailRead("/w/test", 1024, storage::FsResult::kIoError);
  fs.SetCurrentDirectory("/w");
  const tools::CheckReport report = tools::CheckTest(fs, "test");
  // The line that holds byte 1024: 1000 bytes follow the 24 of kItems, 1000 / 3 gives 333 whole
  // lines, and the extra lines start at 7, so the result is 340.
  const std::size_t line_of_1024 = (1024 - kItems.size()) / 3 + 7;
  EXPECT_EQ(Summary(report), "W:unread@I7 W:unread@I" + std::to_string(line_of_1024));
  // An assertion and not an expectation, since the lines below index both problems.
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_NE(report.problems[0].message.find("more texts from here are never read"),
            std::string::npos);
  const std::string& message = report.problems[1].message;
  EXPECT_NE(message.find("cannot be read on from here (the drive failed: \"Device I/O error\")"),
            std::string::npos)
      << message;
}

TEST(Checker, ListsFilesCountsAndTextsInUtf8) {
  storage::MemoryFileSystem fs;
  // The two names are stored in mixed case while the quiz looks for TEST1 and TEST. The paths in
  // the report have to keep the stored spelling, and the listing shows both forms.
  fs.AddFile("/w/Test1", "3,2\r\n");
  fs.AddFile("/w/TEST",
             console::FromUtf8("Москва\r\n\"Толстой, Лев\"\r\nb1\r\nb2\r\nc1\r\nc2\r\n"));
  fs.SetCurrentDirectory("/w");
  // An empty name selects the default test, which the report then calls "test".
  const tools::CheckReport report = tools::CheckTest(fs, "");
  EXPECT_EQ(report.base_name, "test");
  EXPECT_EQ(report.size_path, "/w/Test1");
  EXPECT_EQ(report.item_path, "/w/TEST");
  ASSERT_EQ(report.texts.size(), 6u);
  EXPECT_EQ(report.texts[1].topic, 1);
  EXPECT_EQ(report.texts[1].question, 2);
  EXPECT_EQ(report.texts[4].topic, 3);
  EXPECT_EQ(report.texts[4].line, 5u);
  // The flag asks for the full listing with files, counts and texts; without it, a test without
  // problems gives the one verdict line checked at the end. The quoted name must come out without
  // its quotes, and the CP866 bytes as UTF-8.
  const std::string text = tools::FormatReport(report, true);
  for (const char* part : {"size file  Test1  [TEST1]", "item file  TEST  [TEST]",
                           "counts     3 topics, 2 questions per topic", "topic 1\n",
                           "      2  Толстой, Лев\n", "topic 3\n", "runs as meant"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  EXPECT_EQ(tools::FormatReport(report, false), "test \"test\": runs as meant\n");
}

TEST(Checker, ManyProblemsOfOneKindAreCounted) {
  std::string items;
  // Thirty empty lines fill the 3 by 10 cells exactly, so each text draws the same warning and
  // none is left over as unread.
  for (int i = 0; i < 30; ++i) items += "\r\n";
  storage::MemoryFileSystem fs;
  fs.AddFile("/w/test1", "3,10");
  fs.AddFile("/w/test", items);
  fs.SetCurrentDirectory("/w");
  const std::string text = tools::FormatReport(tools::CheckTest(fs, "test"), false);
  EXPECT_NE(text.find("test:10: warning: an empty text"), std::string::npos) << text;
  EXPECT_EQ(text.find("test:11: warning"), std::string::npos) << text;
  EXPECT_NE(text.find("... and 20 more problems of the same kind"), std::string::npos) << text;
  EXPECT_NE(text.find("30 warnings"), std::string::npos) << text;
}

// quiz-check whose report cannot be written (standard output on a full disk) says so on standard
// error and ends with status 2, whatever the test's own verdict would be.
TEST(CheckCommand, AReportThatCannotBeWrittenIsAFailure) {
  // Both forms are run, as the quiet one writes only a verdict and still has to notice that the
  // write failed.
  for (const char* quiet : {"", "--quiet"}) {
    SCOPED_TRACE(*quiet == '\0' ? "listing" : quiet);
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char err_name[] = "/tmp/quiz-check-err-XXXXXX";
    const int err_fd = mkstemp(err_name);
    ASSERT_GE(err_fd, 0);
    testing_support::Start start;
    start.argv = {QUIZ_CHECK_BINARY};
    if (*quiet != '\0') start.argv.push_back(quiet);
    // The default test in the examples has no problems and would end with 0, so a status of 2 can
    // only come from the failed write.
    start.directory = QUIZ_EXAMPLES;
    start.input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Opening /dev/full succeeds and writing to it fails with ENOSPC, whose text the expected
    // message takes from strerror.
    start.output = open("/dev/full", O_WRONLY | O_CLOEXEC);
    start.error = err_fd;
    ASSERT_GE(start.output, 0) << "no /dev/full";
    const int status = testing_support::WaitForProgram(testing_support::StartProgram(start),
                                                       std::chrono::steady_clock::now());
    // Read and removed before the checks, so the file is gone whichever of them fails.
    const std::string err = testing_support::ReadFile(err_name);
    unlink(err_name);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err,
              "quiz-check: cannot write the report: " + std::string(std::strerror(ENOSPC)) + "\n");
  }
}

// The runs the checker plays through end as the quiz's own runs do: the same report, the same
// run and question.
TEST(Checker, PlayedRunsAgreeWithTheQuiz) {
  const struct {
    const char* size;
    // The counts after rounding, which decide how many texts the item file needs: "3.4,3" takes 3
    // by 3, "1.5,3" takes 2 by 3, and "-0.4,2" takes none.
    int topics, questions;  // the cells filled
  } cases[] = {
      {"3.4,3", 3, 3}, {"2,3", 2, 3},    {"1,3", 1, 3},   {"1.5,3", 2, 3},
      {"3,1", 3, 1},   {"-0.4,2", 0, 0}, {"3.2,2", 3, 2}, {"4,1.4", 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    quiz_testing::QuizRun run;
    run.AddTest(c.size, quiz_testing::GridItems(c.topics, c.questions));
    // Two Enters and then a long supply of letters, enough keys for the quiz to go on through
    // several runs until it fails.
    run.host.SetInput("\r\r" + std::string(2000, 'z'));
    run.host.SetOutputIsConsole(false);
    run.Run();
    const std::string report = run.host.Output();
    // Every case is chosen to fail, so an empty output means that the quiz and the table disagree.
    // The lines below treat the whole output as the report.
    ASSERT_FALSE(report.empty()) << "the quiz ran through";

    // Uses the very file system the quiz ran on, so both read the same bytes.
    const tools::CheckReport checked = tools::CheckTest(run.file_system, "test");
    ASSERT_FALSE(checked.problems.empty());
    const tools::Problem& failure = checked.problems.back();
    ASSERT_EQ(failure.finding, Finding::kRunFailure);
    EXPECT_NE(failure.message.find("\"" + report.substr(2, report.size() - 4) + "\""),
              std::string::npos)
        << failure.message;
    // The results hold the finished runs, so the failing one comes next: none finished means "the
    // first run", two finished means "run 3". The message has to begin with these words, hence the
    // comparison with position 0.
    const std::size_t run_number = run.results.size() + 1;
    EXPECT_EQ(failure.message.find(run_number == 1 ? "the first run"
                                                   : "run " + std::to_string(run_number)),
              0u)
        << failure.message;
    if (run.asked.empty() && run.results.empty()) continue;  // it fails before a question
    // The product is formed in double, narrowed to float and then cut down to whole questions, so
    // a total of 10.2 would make 10 questions a run.
    const auto total =
        static_cast<float>(static_cast<double>(checked.size.topics) * checked.size.questions);
    const auto per_run = static_cast<std::size_t>(std::floor(total));
    // Questions asked in the failing run alone. With 9 a run, 12 asked and one run finished, 12 -
    // 9 leaves 3, so the message must name question 4.
    const std::size_t before = run.asked.size() - run.results.size() * per_run;
    EXPECT_NE(failure.message.find("at question " + std::to_string(before + 1) + " of"),
              std::string::npos)
        << failure.message;
  }
}

}  // namespace
