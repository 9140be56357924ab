// The headless program takes an interrupt as Ctrl+Break: the break report, then status 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
