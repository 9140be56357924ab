// The built program, run headless in a directory of its own: standard input from a file,
// standard output and error into files; the bytes it writes and its exit status. Also the faults
// of the host around it: closed standard streams, a broken pipe, a working directory deeper than
// one path can name.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "storage/report.h"
#include "tests/support/deep_tree.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Ended;
using testing_support::ReadFile;
using testing_support::WriteFile;

// How the program is started, beyond its standard input's bytes.
struct Launch {
  std::vector<std::string> args;
  bool close_input = false;    // standard input closed (`<&-`)
  bool close_output = false;   // standard output closed (`>&-`)
  bool broken_output = false;  // standard output a pipe whose reader has gone
  int working_directory = -1;  // a descriptor to start in, in place of the test's directory
  // Sent once this holds of the program's process (and it catches the signal), when given.
  std::function<bool(pid_t)> signal_when;
  int signal = SIGTERM;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }

  void AddFile(const std::string& name, const std::string& bytes) { WriteFile(dir_ / name, bytes); }
  void AddSample() {
    fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test", dir_ / "test");
    fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test1", dir_ / "test1");
  }

  Ended Run(const std::string& input, const std::vector<std::string>& args = {}) {
    Launch launch;
    launch.args = args;
    return Run(input, launch);
  }

  // Runs the program and waits for its end, at most 10 s (then it is killed).
  Ended Run(const std::string& input, const Launch& launch) {
    WriteFile(dir_ / ".in", input);
    const fs::path in = dir_ / ".in", out = dir_ / ".out", err = dir_ / ".err";
    testing_support::Start start;
    start.argv = {QUIZ_BINARY};
    start.argv.insert(start.argv.end(), launch.args.begin(), launch.args.end());
    // Without a display the program picks its headless back end, as on a machine without one.
    start.environment.emplace();
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
        start.environment->emplace_back(entry);
      }
    }
    start.directory = dir_;
    start.directory_fd = launch.working_directory;
    int broken[2] = {-1, -1};
    if (launch.broken_output && pipe2(broken, O_CLOEXEC) != 0) return {};
    if (broken[0] >= 0) close(broken[0]);  // the reader goes before anything is written
    start.input = open(in.c_str(), O_RDONLY | O_CLOEXEC);
    start.output = testing_support::OpenOutput(out);
    start.error = testing_support::OpenOutput(err);
    if (start.input < 0 || start.output < 0 || start.error < 0) return {};
    if (launch.close_input) {
      close(start.input);
      start.input = -1;
    }
    if (broken[1] >= 0) {
      close(start.output);
      start.output = broken[1];
    }
    if (launch.close_output) {
      close(start.output);
      start.output = -1;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = testing_support::StartProgram(start);
    Ended ended;
    if (pid < 0) return ended;
    // With a signal, the time it takes is counted from the signal.
    auto from = started;
    std::function<bool()> signal_when;
    if (launch.signal_when) signal_when = [&] { return launch.signal_when(pid); };
    ended.status = testing_support::WaitForProgram(pid, started, signal_when, launch.signal, &from);
    ended.took = std::chrono::steady_clock::now() - from;
    ended.out = ReadFile(out);
    ended.err = ReadFile(err);
    return ended;
  }

  testing_support::TempDir temp_{"e2e"};
  fs::path dir_;
};

std::string Report(int number, int line) {
  return storage::FailureReport(number, line);
}

TEST_F(EndToEnd, QuitWordEndsSilently) {
  const Ended e = Run("Q\r");
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
}

TEST_F(EndToEnd, MissingTestIsReported) {
  const Ended e = Run("\r\r");
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, Report(console::kFileNotFound, 60));
  EXPECT_EQ(e.out.substr(0, 33), "\r\nFile not found in line 60 of mo");
}

TEST_F(EndToEnd, BrokenTestFilesAreReported) {
  const struct {
    const char* name;
    std::string size_file, item_file;
    int number;
  } cases[] = {
      {"an item file one field short", "2,2\r\n", "a\r\nb\r\nc\r\n", console::kInputPastEndOfFile},
      {"a count with an unsuitable type mark", "2.5%\r\n", "", console::kTypeMismatch},
      {"a count beyond single precision", "1E39\r\n", "", console::kOverflow},
      {"a matrix over the array limit", "200,100\r\n", "", console::kSubscriptOutOfRange},
  };
  for (const auto& c : cases) {
    AddFile("test1", c.size_file);
    AddFile("test", c.item_file);
    const Ended e = Run("\r\r");
    EXPECT_EQ(e.status, 0) << c.name;
    EXPECT_EQ(e.out, Report(c.number, 60)) << c.name;
  }
}

TEST_F(EndToEnd, EndOfInputWhileALineIsRead) {
  EXPECT_EQ(Run("").out, Report(console::kInputPastEndOfFile, 1));     // at the title
  EXPECT_EQ(Run("\r").out, Report(console::kInputPastEndOfFile, 60));  // at the name prompt
}

TEST_F(EndToEnd, TwoTopicsCannotDrawTheSecondOtherTopic) {
  AddFile("test1", "2,3\r\n");
  AddFile("test", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
  const Ended e = Run("\r\r");
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, Report(console::kIllegalFunctionCall, 110));
}

// The end of the input at a key poll is a normal end: no output.
TEST_F(EndToEnd, WholeRunOfTheSampleTest) {
  AddSample();
  const Ended e = Run("\r\r" + std::string(30, 'z'));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
}

TEST_F(EndToEnd, QuitKeyThenQuitWord) {
  AddSample();
  // A name typed in upper case finds the files whatever their case.
  const Ended e = Run("\rTEST\rzzqQ\r", {"--headless"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
}

TEST_F(EndToEnd, Arguments) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  } cases[] = {
      {{"--window-please"}, 64, "", "quiz: unknown option --window-please\nusage: quiz ["},
      {{"--headless", "--terminal"}, 64, "", "one back end at most"},
      {{"a", "b"}, 64, "", "one folder at most"},
      {{"--help"}, 0, "] [FOLDER]\n", ""},
      {{"--version"}, 0, "quiz 1.", ""},
      {{"--headless", "no-such-folder"}, 1, "", "quiz: cannot start in no-such-folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Ended e = Run("Q\r", c.args);
    EXPECT_EQ(e.status, c.status);
    EXPECT_NE(e.out.find(c.out), std::string::npos) << e.out;
    EXPECT_NE(e.err.find(c.err), std::string::npos) << e.err;
    if (c.status != 0) {
      EXPECT_EQ(e.out, "");
    }
  }
}

// The test prompt finds its tests in the folder the quiz starts in.
TEST_F(EndToEnd, StartsInTheFolderGiven) {
  fs::create_directory(dir_ / "tests");
  fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test", dir_ / "tests" / "test");
  fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test1", dir_ / "tests" / "test1");
  EXPECT_EQ(Run("\r\r", {"--headless"}).out, Report(console::kFileNotFound, 60));
  const Ended e = Run("\r\r" + std::string(30, 'z'), {"tests", "--headless"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
}

// A closed standard input reads as its end; a closed standard output takes nothing.
TEST_F(EndToEnd, ClosedStandardStreams) {
  Launch closed_input;
  closed_input.close_input = true;
  const Ended e = Run("Q\r", closed_input);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, Report(console::kInputPastEndOfFile, 1));

  Launch closed_both = closed_input;
  closed_both.close_output = true;
  const Ended both = Run("Q\r", closed_both);
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err, "");
}

// `... | quiz | true`: the report finds no reader and is dropped; the program ends as usual.
TEST_F(EndToEnd, BrokenOutputPipe) {
  Launch launch;
  launch.broken_output = true;
  const Ended e = Run("\r\r", launch);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
}

// 45 levels of 100-character names, over 4,500 characters: the default test there loads.
TEST_F(EndToEnd, WorkingDirectoryDeeperThanAPath) {
  const int deep = testing_support::MakeDeepDirectory(dir_, 45, std::string(100, 'L'));
  ASSERT_GE(deep, 0);
  for (const char* name : {"test", "test1"}) {
    const std::string bytes = ReadFile(fs::path(QUIZ_EXAMPLES) / name);
    const int fd = openat(deep, name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  Launch launch;
  launch.working_directory = deep;
  // A test of 5 topics can draw its candidates: a Q at the first question goes back to the title,
  // which the end of the input then ends at its line prompt.
  const Ended e = Run("\r\rq", launch);
  close(deep);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, Report(console::kInputPastEndOfFile, 1));
}

// A size file that links to a regular file without a practical end: the load reads on and on
// until SIGTERM or SIGHUP, which end it with the break report and status 0. The signal goes once
// the program has the endless file open, so it comes during the load; without the signal the
// load would never end.
TEST_F(EndToEnd, StopSignalDuringAnEndlessLoad) {
  const char* endless = "/proc/self/pagemap";
  const int probe = open(endless, O_RDONLY);
  char block[512];
  const bool readable = probe >= 0 && read(probe, block, sizeof block) == sizeof block;
  if (probe >= 0) close(probe);
  if (!readable) GTEST_SKIP() << endless << " cannot be read here";
  fs::create_symlink(endless, dir_ / "test1");
  AddFile("test", "a\r\n");
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Launch launch;
    launch.signal = signal_number;
    launch.signal_when = [](pid_t pid) { return testing_support::HasOpen(pid, "/pagemap"); };
    const Ended e = Run("\r\r", launch);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "*Break*");
  }
}

}  // namespace
