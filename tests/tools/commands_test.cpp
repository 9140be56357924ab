// quiz-check and quiz-make as commands in a directory of their own: exit statuses, help and
// usage errors, and the round trip from a source to a test that checks clean, with nothing left
// behind by a refused source.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "storage/report.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using testing_support::ReadFile;
using testing_support::WriteFile;
using Ran = testing_support::Ended;

// Runs the two tools as child processes and judges them by exit status, by what they print and by
// the files they leave. Each test gets a fixture with a temporary folder of its own, where it
// writes its input files and where Run starts the tool unless told otherwise. Entries lists that
// folder, so comparing it with an exact set catches a stray file as well as a missing one. The
// round trip feeds what quiz-make wrote straight to quiz-check.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }

  Ran Run(const char* binary, const std::vector<std::string>& args, const fs::path& cwd = {}) {
    testing_support::Start start;
    start.argv = {binary};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    // An empty cwd stands for the test's own folder, so most calls can leave it out.
    start.directory = cwd.empty() ? dir_.string() : cwd.string();
    return testing_support::RunToEnd(start, dir_);
  }

  std::set<std::string> Entries() const { return testing_support::EntriesOf(dir_); }

  testing_support::TempDir temp_{"tools"};
  fs::path dir_;
};

TEST_F(Commands, CheckTellsByItsStatus) {
  WriteFile(dir_ / "warn1", "3,2\r\n");
  // The "3,2" beside it asks for 3 topics of 2 questions, six texts; the seventh line is the one
  // the warning names.
  WriteFile(dir_ / "warn", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\nd1\r\n");
  WriteFile(dir_ / "тест1", "3,2\r\n");
  WriteFile(dir_ / "тест", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n");
  const std::string not_found = storage::FailureReport(53, 60);
  // The statuses expected: 0 for a test without complaints, 1 for a warning, 2 for a test that
  // cannot be found, 64 for a usage error. The padded Cyrillic name must find its file with the
  // spaces taken off.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // in standard output, or standard error for a usage error
  } cases[] = {
      {{}, 0, "test \"test\": runs as meant"},  // in examples/, below
      {{"warn"}, 1, "warn:7: warning: 1 more text from here is never read"},
      {{"--quiet", "  тест  "}, 0, "test \"тест\": runs as meant"},
      {{"missing"}, 2, "File not found in line 60 of module QUIZ     at address 1F4C:3CD4"},
      {{"--help"}, 0, "usage: quiz-check [--quiet] [NAME]"},
      {{"a", "b"}, 64, "quiz-check: one test name at most"},
      {{"--fast"}, 64, "quiz-check: unknown option --fast"},
      {{"a,b"}, 64, "the test prompt takes one field"},
      {{"café"}, 64, "U+00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    // The case without arguments gives no name, so it runs in the examples folder, where the
    // default name "test" is to be found.
    const Ran ran = Run(QUIZ_CHECK_BINARY, c.args, c.args.empty() ? QUIZ_EXAMPLES : dir_);
    EXPECT_EQ(ran.status, c.status);
    const std::string& text = c.status == 64 ? ran.err : ran.out;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

TEST_F(Commands, MakeWritesATestThatChecksClean) {
  // The quoted text holds a comma and outer spaces, and both must come through to the listing
  // checked below.
  WriteFile(dir_ / "cities.txt",
            "# Cities and rivers\n= Cities\nМосква\n\"  Рим, Италия \"\n\n= Rivers\nВолга\nНил\n"
            "= Mountains\nЭльбрус\nКазбек\n");
  const Ran made = Run(QUIZ_MAKE_BINARY, {"cities.txt", "cities"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("wrote test cities: 3 topics of 2 questions"), std::string::npos);
  EXPECT_EQ(Entries(), (std::set<std::string>{"cities.txt", "cities1", "cities"}));
  EXPECT_EQ(ReadFile(dir_ / "cities1"), "3,2\r\n");
  // Eight bytes are the six letters of the first text at one byte each, then CR LF; left in UTF-8
  // the letters alone would take twelve.
  EXPECT_EQ(ReadFile(dir_ / "cities").substr(0, 8), "\x8C\xAE\xE1\xAA\xA2\xA0\r\n");
  const Ran checked = Run(QUIZ_CHECK_BINARY, {"cities"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("      2    Рим, Италия \n"), std::string::npos) << checked.out;

  // Made again from another source: both files are replaced, and nothing else is left.
  WriteFile(dir_ / "cities.txt", "= A\na1\na2\na3\n= B\nb1\nb2\nb3\n= C\nc1\nc2\nc3\n");
  // The name is given in capitals, yet the lower-case files must be the ones replaced: a second
  // pair beside them would fail the next check.
  EXPECT_EQ(Run(QUIZ_MAKE_BINARY, {"cities.txt", "CITIES"}).status, 0);
  EXPECT_EQ(Entries(), (std::set<std::string>{"cities.txt", "cities1", "cities"}));
  EXPECT_EQ(ReadFile(dir_ / "cities1"), "3,3\r\n");
}

TEST_F(Commands, MakeRefusesAndLeavesEverythingAsItWas) {
  // A complete test that is already there, so that a refused source aimed at its name has
  // something to spoil.
  WriteFile(dir_ / "old1", "3,2\r\n");
  WriteFile(dir_ / "old", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n");
  WriteFile(dir_ / "bad.txt", "= A\na1\na\"2\n= B\nb1\nb2\n= C\nc1\n");
  WriteFile(dir_ / "good.txt", "= A\na1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"bad.txt", "old"}, 1, "bad.txt:3: error: a text cannot hold a double quote"},
      {{"bad.txt", "new"}, 1, "bad.txt:7: error: topic 3 (C) has 1 text"},
      {{"good.txt", "quiz.txt"}, 1, "from one file"},
      {{"good.txt", "no\\such"}, 1, "Path not found"},
      {{"missing.txt", "new"}, 2, "cannot read missing.txt"},
      {{"good.txt"}, 64, "usage: quiz-make SOURCE NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Ran ran = Run(QUIZ_MAKE_BINARY, c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    // Checked after each case, so a leftover is pinned to the command that made it.
    EXPECT_EQ(Entries(), (std::set<std::string>{"old1", "old", "bad.txt", "good.txt"}));
    EXPECT_EQ(ReadFile(dir_ / "old1"), "3,2\r\n");
  }
  // Help that was asked for goes to standard output with status 0, unlike the usage error above,
  // which goes to standard error with 64.
  const Ran help = Run(QUIZ_MAKE_BINARY, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("= Capitals"), std::string::npos);
}

}  // namespace
