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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(HeadlessProgram, InterruptWhileWaitingForInputIsABreak) {
  char out_path[] = "/tmp/quiz-headless-XXXXXX";
  const int out = mkstemp(out_path);
  ASSERT_GE(out, 0);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  // The signal is blocked from before the program starts, so it waits until the back end is
  // ready for it; the test needs no timing.
  sigset_t interrupt, saved;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &interrupt, &saved), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    dup2(out, 1);
    close(input[1]);
    alarm(20);
    execl(QUIZ_BINARY, QUIZ_BINARY, "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  ASSERT_GT(pid, 0);
  close(input[0]);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(input[1]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string written(64, '\0');
  written.resize(static_cast<std::size_t>(pread(out, written.data(), written.size(), 0)));
  EXPECT_EQ(written, "*Break*");
  close(out);
  unlink(out_path);
}

// Whether the process catches the signal, from its mask of caught signals.
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1U;
    }
  }
  return false;
}

// Started under nohup (SIGHUP ignored), a hangup leaves the program running: the quit word still
// reaches it afterwards, and it ends as it ends by that word, with no break report.
TEST(HeadlessProgram, AHangupIgnoredByWhoStartedItStaysIgnored) {
  char out_path[] = "/tmp/quiz-headless-XXXXXX";
  const int out = mkstemp(out_path);
  ASSERT_GE(out, 0);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    dup2(input[0], 0);
    dup2(out, 1);
    close(input[1]);
    alarm(20);
    execl(QUIZ_BINARY, QUIZ_BINARY, "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(input[0]);
  // Once it catches SIGTERM its event source is set up.
  for (int i = 0; i < 500 && !Catches(pid, SIGTERM); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the hangup ended the program";
  ASSERT_EQ(write(input[1], "q\r", 2), 2);
  close(input[1]);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string written(64, '\0');
  written.resize(static_cast<std::size_t>(pread(out, written.data(), written.size(), 0)));
  EXPECT_EQ(written, "");
  close(out);
  unlink(out_path);
}

bool Cooked(int tty) {
  termios mode{};
  return tcgetattr(tty, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) != 0;
}

// Polls `done` every 10 ms for up to 5 s.
template <typename F>
bool Within5s(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(HeadlessProgram, PrinterSwitchKeepsTheTerminalsKeyMode) {
  int master = -1, tty = -1;
  ASSERT_EQ(openpty(&master, &tty, nullptr, nullptr, nullptr), 0);
  const std::string dir = testing::TempDir() + "quiz-usr1-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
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
  EXPECT_TRUE(Within5s([&] { return !Cooked(tty); })) << "the keys never left the cooked mode";
  ASSERT_EQ(kill(pid, SIGUSR1), 0);
  // Enter at the title: the test prompt is printed once the switch was taken.
  ASSERT_EQ(write(master, "\r", 1), 1);
  EXPECT_TRUE(Within5s([&] {
    return std::filesystem::exists(printed) && std::filesystem::file_size(printed) > 0;
  })) << "nothing printed";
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
  std::filesystem::remove_all(dir);
}

}  // namespace
