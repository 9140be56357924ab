// The built program's printer copy, run headless in a directory of its own: SIGUSR1 (its
// Ctrl+PrtSc) switches the copy on at the title, then the keys arrive on standard input. The copy
// goes to a file, or to lp and lpstat replaced by scripts of the test's own on the PATH.
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/failure.h"
#include "host/posix/printer.h"
#include "storage/report.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Ended;
using testing_support::ReadFile;
using testing_support::WaitFor;
using testing_support::WriteFile;

// Five questions of the sample test, back to the title with q, and the quit word.
const std::string kKeys = "\r\rzzzzzqQ\r";
const std::string kOffice = "system default destination: office";
const std::string kJob = "lp -d office -t quiz\n";
const std::string kAwaiting = "ожидается ответ!\n";  // the last line of a question

class PrinterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    fs::create_directory(dir_ / "bin");
    fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test", dir_ / "test");
    fs::copy_file(fs::path(QUIZ_EXAMPLES) / "test1", dir_ / "test1");
  }

  void AddProgram(const std::string& name, const std::string& body) {
    WriteFile(dir_ / "bin" / name, "#!/bin/sh\n" + body);
    fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
  }
  // lp appends each job to "jobs" (a line with its arguments, then its input), after running
  // `lp_first`, and exits with `lp_status`; lpstat names the default destination.
  void AddSpooler(const std::string& default_line = "system default destination: office",
                  const std::string& lp_first = "", int lp_status = 0) {
    AddProgram("lp", lp_first + "\n{ echo \"lp $*\"; /bin/cat; } >> '" + (dir_ / "jobs").string() +
                         "'\nexit " + std::to_string(lp_status) + "\n");
    AddProgram("lpstat", "[ \"$1\" = -d ] && echo '" + default_line + "'\n");
  }

  // The program running headless with the arguments, its PATH the test's bin; its keys are
  // written to `keys`.
  struct Running {
    pid_t pid = -1;
    int keys = -1;
    std::chrono::steady_clock::time_point started;
  };
  Running Launch(const std::vector<std::string>& args) {
    testing_support::Start start;
    start.argv = {QUIZ_BINARY, "--headless"};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    start.environment = {"PATH=" + (dir_ / "bin").string()};
    start.directory = dir_;
    int keys[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, keys) != 0) return {};
    start.input = keys[1];
    start.output = testing_support::OpenOutput(dir_ / ".out");
    start.error = testing_support::OpenOutput(dir_ / ".err");
    Running running;
    running.started = std::chrono::steady_clock::now();
    running.pid = testing_support::StartProgram(start);
    running.keys = keys[0];
    return running;
  }
  // Ctrl+PrtSc: SIGUSR1, once the program can take it.
  static void SwitchCopy(const Running& running) {
    ASSERT_TRUE(WaitFor("the program to catch SIGUSR1",
                        [&] { return testing_support::Catches(running.pid, SIGUSR1); }));
    kill(running.pid, SIGUSR1);
  }
  static void Send(const Running& running, const std::string& keys) {
    [[maybe_unused]] const ssize_t sent =
        send(running.keys, keys.data(), keys.size(), MSG_NOSIGNAL);
  }
  // Waits until the program has read every key sent and waits for the next: nothing of them is
  // left in the socket, and it sleeps in its wait with no deadline near and no spooler running.
  static void AwaitKeyWait(const Running& running) {
    const std::string children = "/proc/" + std::to_string(running.pid) + "/task/" +
                                 std::to_string(running.pid) + "/children";
    ASSERT_TRUE(WaitFor("the program to read its keys and wait for the next", [&] {
      int unread = -1;
      return ioctl(running.keys, SIOCOUTQ, &unread) == 0 && unread == 0 &&
             testing_support::AwaitsInput(running.pid) && ReadFile(children).empty();
    }));
  }
  // Whether the program is still running.
  static bool Runs(const Running& running) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // The end of its input, then of the program.
  Ended Finish(Running& running, bool close_input = true) {
    if (close_input && running.keys >= 0) close(running.keys);
    Ended ended;
    ended.status = testing_support::WaitForProgram(running.pid, running.started);
    ended.took = std::chrono::steady_clock::now() - running.started;
    if (!close_input && running.keys >= 0) close(running.keys);
    running.keys = -1;
    ended.out = ReadFile(dir_ / ".out");
    ended.err = ReadFile(dir_ / ".err");
    return ended;
  }
  // With `copy`, the copy is switched on before the keys are written.
  Ended Run(const std::vector<std::string>& args, bool copy) {
    Running running = Launch(args);
    if (running.pid < 0) {
      close(running.keys);
      return {};
    }
    if (copy) SwitchCopy(running);
    Send(running, kKeys);
    return Finish(running);
  }
  // Waits for the spooler's jobs to hold the text; the jobs then.
  std::string AwaitJobs(const std::string& text) {
    std::string jobs;
    EXPECT_TRUE(WaitFor("the spooler's jobs to hold \"" + text + "\"", [&] {
      jobs = ReadFile(dir_ / "jobs");
      return jobs.find(text) != std::string::npos;
    }));
    return jobs;
  }

  testing_support::TempDir temp_{"printer-e2e"};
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

// Switched off while a question waits, the partial page is a job at once, not at the next key;
// a spooler that refuses it ends the program then, in the step that waits.
TEST_F(PrinterEndToEnd, SwitchedOffThePageGoesOutAtOnce) {
  {
    SCOPED_TRACE("the spooler takes the page");
    AddSpooler();
    Running running = Launch({});
    SwitchCopy(running);
    Send(running, "\r\r");
    AwaitKeyWait(running);
    SwitchCopy(running);
    const std::string jobs = AwaitJobs(kAwaiting);
    EXPECT_TRUE(Runs(running));
    EXPECT_EQ(jobs.substr(0, kJob.size()), kJob);
    EXPECT_EQ(jobs.find(kJob, 1), std::string::npos);
    ASSERT_GE(jobs.size(), kAwaiting.size());
    EXPECT_EQ(jobs.substr(jobs.size() - kAwaiting.size()), kAwaiting);
    Send(running, "zzzzzqQ\r");
    const Ended ended = Finish(running);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ReadFile(dir_ / "jobs"), jobs);  // the copy is off: nothing more
  }
  {
    SCOPED_TRACE("the spooler refuses the page");
    AddSpooler(kOffice, "", 1);
    Running running = Launch({});
    SwitchCopy(running);
    Send(running, "\r\r");
    AwaitKeyWait(running);
    SwitchCopy(running);
    const Ended ended = Finish(running, false);  // no key comes
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, storage::FailureReport(console::kDeviceIoError, 65));
  }
}

// SIGTERM with the copy on: the partial page still goes to the spooler, which is given a short
// grace and no more.
TEST_F(PrinterEndToEnd, StopKeepsTheLastPage) {
  // The copy on, SIGTERM at the first question.
  const auto stop_at_a_question = [this] {
    Running running = Launch({});
    SwitchCopy(running);
    Send(running, "\r\r");
    AwaitKeyWait(running);
    kill(running.pid, SIGTERM);
    return Finish(running, false);
  };
  {
    SCOPED_TRACE("a spooler that takes a moment");
    AddSpooler(kOffice, "/bin/sleep 0.3");
    const Ended ended = stop_at_a_question();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "*Break*");
    const std::string jobs = ReadFile(dir_ / "jobs");
    EXPECT_EQ(jobs.substr(0, kJob.size()), kJob);
    const std::string end = kAwaiting + "*Break*";
    ASSERT_GE(jobs.size(), end.size());
    EXPECT_EQ(jobs.substr(jobs.size() - end.size()), end);
  }
  {
    SCOPED_TRACE("a spooler that hangs");
    fs::remove(dir_ / "jobs");
    AddSpooler(kOffice, "exec /bin/sleep 30");
    const Ended ended = stop_at_a_question();
    EXPECT_EQ(ended.status, 0);  // by itself, within the grace
    EXPECT_EQ(ended.out, "*Break*" + storage::FailureReport(console::kDeviceIoError, 65));
    EXPECT_FALSE(fs::exists(dir_ / "jobs"));
  }
}

// The spooler refuses the last page at the quit word: the report is on standard output, as
// every report of a program whose output is redirected.
TEST_F(PrinterEndToEnd, FailureAtTheEndIsReportedOnTheOutput) {
  AddSpooler(kOffice, "", 1);
  Running running = Launch({});
  SwitchCopy(running);
  Send(running, "Q\r");
  const Ended ended = Finish(running);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, storage::FailureReport(console::kDeviceIoError, 1));
  EXPECT_EQ(ended.err, "");
}

TEST_F(PrinterEndToEnd, RefusedDestinationIsAUsageError) {
  for (const char* value : {"lp:-o", ""}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Run({"--printer", value}, false).status, 64);
  }
}

}  // namespace
