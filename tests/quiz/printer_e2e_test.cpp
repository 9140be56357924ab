// The built program's printer copy, run headless in a directory of its own: SIGUSR1 (its
// Ctrl+PrtSc) switches the copy on at the title, then the keys arrive on standard input. The copy
// goes to a file, or to lp and lpstat replaced by scripts of the test's own on the PATH.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/failure.h"
#include "host/posix/printer.h"
#include "storage/report.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Ended;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Whether the process has a handler for the signal (the SigCgt mask of /proc/PID/status).
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal_number - 1)) & 1;
    }
  }
  return false;
}

// Five questions of the sample test, back to the title with q, and the quit word.
const std::string kKeys = "\r\rzzzzzqQ\r";

class PrinterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quiz-printer-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "bin");
    fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test", dir_ / "test");
    fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test1", dir_ / "test1");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void AddProgram(const std::string& name, const std::string& body) {
    WriteFile(dir_ / "bin" / name, "#!/bin/sh\n" + body);
    fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
  }
  // lp appends each job to "jobs" (a line with its arguments, then its input); lpstat names
  // "office" as the default destination.
  void AddSpooler(const std::string& default_line = "system default destination: office") {
    AddProgram("lp", "{ echo \"lp $*\"; /bin/cat; } >> '" + (dir_ / "jobs").string() + "'\n");
    AddProgram("lpstat", "[ \"$1\" = -d ] && echo '" + default_line + "'\n");
  }

  // Runs the program headless with the arguments; with `copy`, SIGUSR1 goes to it once it can
  // take it, before the keys are written to its standard input. Its PATH is the test's bin.
  Ended Run(const std::vector<std::string>& args, bool copy) {
    const fs::path out = dir_ / ".out", err = dir_ / ".err";
    testing_support::Start start;
    start.argv = {QUIZ_BINARY, "--headless"};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    start.environment = {"PATH=" + (dir_ / "bin").string()};
    start.directory = dir_;
    int keys[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, keys) != 0) return {};
    start.input = keys[1];
    start.output = testing_support::OpenOutput(out);
    start.error = testing_support::OpenOutput(err);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = testing_support::StartProgram(start);
    if (pid < 0) {
      close(keys[0]);
      return {};
    }
    if (copy) {
      for (int i = 0; i < 5000 && !Catches(pid, SIGUSR1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      kill(pid, SIGUSR1);
    }
    [[maybe_unused]] const ssize_t sent = send(keys[0], kKeys.data(), kKeys.size(), MSG_NOSIGNAL);
    close(keys[0]);
    Ended ended;
    ended.status = testing_support::WaitForProgram(pid, started);
    ended.out = ReadFile(out);
    return ended;
  }

  fs::path dir_;
};

TEST_F(PrinterEndToEnd, CopyToAFileAndToTheSpoolerAlike) {
  // No copy switched on: no file.
  EXPECT_EQ(Run({"--printer", "copy.txt"}, false).status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "copy.txt"));

  WriteFile(dir_ / "copy.txt", "earlier\n");
  const Ended to_file = Run({"--printer", "copy.txt"}, true);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  const std::string file = ReadFile(dir_ / "copy.txt");
  const std::string start = "earlier\n\nИмя файла по умолчанию >'test' либо введите новое>\n>";
  ASSERT_EQ(file.substr(0, start.size()), start);
  EXPECT_NE(file.find("\nвсего вопросов> 30 \nосталось вопросов> 26 \n"), std::string::npos);
  EXPECT_NE(file.find("\nправильных ответов> 5 \n"), std::string::npos);
  const std::string paper = file.substr(std::string("earlier\n").size());

  // The same keys with the spooler's default destination: pages of 66 lines, then the rest at
  // the end of the program.
  AddSpooler();
  const Ended to_spooler = Run({}, true);
  EXPECT_EQ(to_spooler.status, 0);
  EXPECT_EQ(to_spooler.out, "");
  std::istringstream jobs(ReadFile(dir_ / "jobs"));
  std::string line, printed;
  std::vector<int> pages;
  while (std::getline(jobs, line)) {
    if (line == "lp -d office -t quiz") {
      pages.push_back(0);
      continue;
    }
    ASSERT_FALSE(pages.empty()) << line;
    ++pages.back();
    printed += line + "\n";
  }
  EXPECT_EQ(printed, paper);
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_EQ(pages[i], host::kPageLines);
}

// The folder argument moves the program before its first printed byte; the file stays where the
// program was started.
TEST_F(PrinterEndToEnd, RelativeFileIsTheStartingDirectorys) {
  fs::create_directory(dir_ / "tests");
  fs::rename(dir_ / "test", dir_ / "tests" / "test");
  fs::rename(dir_ / "test1", dir_ / "tests" / "test1");
  EXPECT_EQ(Run({"--printer", "copy.txt", "tests"}, true).out, "");
  EXPECT_NE(ReadFile(dir_ / "copy.txt").find("всего вопросов> 30 \n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "tests" / "copy.txt"));
}

TEST_F(PrinterEndToEnd, DestinationThatFailsEndsTheProgramWithItsReport) {
  EXPECT_EQ(Run({"--printer", "/dev/full"}, true).out,
            storage::FailureReport(console::kDeviceIoError, 1));
  AddSpooler("no system default destination");
  EXPECT_EQ(Run({}, true).out, storage::FailureReport(console::kDeviceUnavailable, 1));
}

TEST_F(PrinterEndToEnd, RefusedDestinationIsAUsageError) {
  for (const char* value : {"lp:-o", ""}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Run({"--printer", value}, false).status, 2);
  }
}

}  // namespace
