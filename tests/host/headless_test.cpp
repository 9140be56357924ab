// The headless program takes an interrupt as Ctrl+Break: the break report, then status 0. With
// its keys from a terminal, SIGUSR1 switches the printer copy and leaves the terminal as the
// program set it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace {

// quiz --headless with its keys from a pipe and its output in a file; `before_exec` runs in the
// child first.
struct Headless {
  pid_t pid = -1;
  int keys = -1;  // the pipe's writing end
  int out = -1;
  std::string out_path;

  explicit Headless(void (*before_exec)() = nullptr) {
    char path[] = "/tmp/quiz-headless-XXXXXX";
    out = mkstemp(path);
    out_path = path;
    int input[2];
    if (out < 0 || pipe(input) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (before_exec != nullptr) before_exec();
      dup2(input[0], 0);
      dup2(out, 1);
      close(input[1]);
      alarm(20);
      execl(QUIZ_BINARY, QUIZ_BINARY, "--headless", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    keys = input[1];
  }
  ~Headless() {
    if (keys >= 0) close(keys);
    if (out >= 0) close(out);
    unlink(out_path.c_str());
  }
  std::string Written() const {
    std::string written(64, '\0');
    written.resize(static_cast<std::size_t>(pread(out, written.data(), written.size(), 0)));
    return written;
  }
};

TEST(HeadlessProgram, InterruptWhileWaitingForInputIsABreak) {
  // The signal is blocked from before the program starts, so it waits until the back end is
  // ready for it; the test needs no timing.
  sigset_t interrupt, saved;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &interrupt, &saved), 0);
  Headless run;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  ASSERT_GT(run.pid, 0);
  ASSERT_EQ(kill(run.pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(run.pid, &status, 0), run.pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.Written(), "*Break*");
}

// Started under nohup (SIGHUP ignored), a hangup leaves the program running: the quit word still
// reaches it afterwards, and it ends as it ends by that word, with no break report. The hangup is
// sent once the event source is set up (the program catches SIGTERM) and, as it then still
// ignores SIGHUP, is dropped when sent; a caught one would have ended it with the break report.
TEST(HeadlessProgram, AHangupIgnoredByWhoStartedItStaysIgnored) {
  Headless run([] { signal(SIGHUP, SIG_IGN); });
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(testing_support::WaitFor("the program to catch SIGTERM",
                                       [&] { return testing_support::Catches(run.pid, SIGTERM); }));
  ASSERT_TRUE(testing_support::Ignores(run.pid, SIGHUP)) << "the event source took SIGHUP";
  ASSERT_EQ(kill(run.pid, SIGHUP), 0);
  int status = 0;
  ASSERT_EQ(write(run.keys, "q\r", 2), 2);
  close(run.keys);
  run.keys = -1;
  ASSERT_EQ(waitpid(run.pid, &status, 0), run.pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.Written(), "");
}

bool Cooked(int tty) {
  termios mode{};
  return tcgetattr(tty, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) != 0;
}

TEST(HeadlessProgram, PrinterSwitchKeepsTheTerminalsKeyMode) {
  int master = -1, tty = -1;
  ASSERT_EQ(openpty(&master, &tty, nullptr, nullptr, nullptr), 0);
  const testing_support::TempDir temp("usr1");
  const std::string dir = temp.path();
  const std::string printed = dir + "/printed.txt", out = dir + "/out.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(tty, 0);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    close(master);
    alarm(20);
    execl(QUIZ_BINARY, QUIZ_BINARY, "--headless", "--printer", printed.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testing_support::WaitFor("the program to catch SIGUSR1",
                                       [&] { return testing_support::Catches(pid, SIGUSR1); }));
  EXPECT_TRUE(
      testing_support::WaitFor("the keys to leave the cooked mode", [&] { return !Cooked(tty); }));
  ASSERT_EQ(kill(pid, SIGUSR1), 0);
  // Enter at the title: the test prompt is printed once the switch was taken.
  ASSERT_EQ(write(master, "\r", 1), 1);
  EXPECT_TRUE(testing_support::WaitFor("the printer copy of the test prompt", [&] {
    return std::filesystem::exists(printed) && std::filesystem::file_size(printed) > 0;
  }));
  EXPECT_FALSE(Cooked(tty)) << "SIGUSR1 gave the terminal back while the program runs";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "SIGUSR1 ended the program";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Cooked(tty)) << "the terminal was not given back at the end";
  close(master);
  close(tty);
}

}  // namespace
