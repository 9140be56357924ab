// The keyboard protocol end to end, with this test as the terminal (on a pseudo-terminal): the
// program asks whether the protocol is there, switches it on when the answer says so, takes
// Pause and Ctrl+Pause through it, and switches it off before it leaves the alternate screen.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class ProgramOnAPty {
 public:
  ProgramOnAPty() {
    dir_ = temp_.path();
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("COLORTERM");
      setenv("TERM", "xterm-256color", 1);
      execl(QUIZ_BINARY, QUIZ_BINARY, "--terminal", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProgramOnAPty() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads what the program writes until `text` has come (after what was seen before), or the
  // time is up.
  bool ReadUntil(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (;;) {
      const std::size_t found = output_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // Reads what has come, waiting up to `ms` for the first of it.
  void Drain(int ms) {
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, ms) > 0) {
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(got));
      ms = 0;
    }
  }

  void Type(const std::string& bytes) {
    [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
  }

  // Waits for the end, answering a key prompt (keys typed during its brief pause are dropped,
  // so again until the end), and gives the exit status (-1: it did not end by itself).
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      Type(" ");
      Drain(100);
    }
    ended_ = true;
    Drain(0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }

 private:
  testing_support::TempDir temp_{"pty"};
  std::filesystem::path dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
  std::size_t seen_ = 0;
};

TEST(TerminalKeyboardProtocol, CtrlPauseIsABreakOnceTheProtocolIsOn) {
  ProgramOnAPty program;
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil("\x1b[?u"));  // the query
  ASSERT_TRUE(program.ReadUntil("quiz@example.org"));
  program.Type("\x1b[?0u\x1b[?62;22c");  // the protocol's flags, then the attributes
  ASSERT_TRUE(program.ReadUntil("\x1b[>1u"));
  program.Type("\x1b[57362;5u");  // Ctrl+Pause
  EXPECT_TRUE(program.ReadUntil("*Break*"));
  EXPECT_TRUE(program.ReadUntil("system"));  // the key prompt (its blanks are not sent)
  EXPECT_EQ(program.Wait(), 0);
  // Off again, and before the main screen comes back.
  const std::size_t pop = program.output().rfind("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(pop, program.output().rfind("\x1b[?1049l"));
}

TEST(TerminalKeyboardProtocol, PauseHoldsTheProgramUntilTheNextKey) {
  ProgramOnAPty program;
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil("\x1b[?u"));
  ASSERT_TRUE(program.ReadUntil("quiz@example.org"));
  program.Type("\x1b[?0u\x1b[?62c");
  ASSERT_TRUE(program.ReadUntil("\x1b[>1u"));
  // The q that ends the pause is dropped: the line is one q, a quit word.
  program.Type("\x1b[57362u");
  program.Type("q");
  program.Type("q\r");
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_NE(program.output().find("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(program.output().find("'test'"), std::string::npos);  // no test prompt came
}

TEST(TerminalKeyboardProtocol, StaysOffWhereTheTerminalDoesNotAnswer) {
  ProgramOnAPty program;
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil("\x1b[?u"));
  ASSERT_TRUE(program.ReadUntil("quiz@example.org"));
  program.Type("\x1b[?62;22c");  // the attributes alone: no protocol
  program.Type("q\r");
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(program.output().find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(program.output().find("\x1b[<u"), std::string::npos);
}

}  // namespace
