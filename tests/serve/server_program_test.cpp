// quiz-serve's command line: its usage errors and failures to start with their exit statuses,
// and what it prints at its start (the learners' address, the QR code, the teacher's address).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/serve/server_process.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace serve_test {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() { fs::create_directory(path / "class"); }
  testing_support::TempDir dir{"serve-program"};
  fs::path path = dir.path();
};

TEST(ServeProgram, CommandLineStatuses) {
  Scratch scratch;
  const std::string folder = (scratch.path / "class").string();
  struct Row {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard error, or standard output for status 0
  };
  const Row rows[] = {
      {{"--help"}, 0, "usage: quiz-serve"},
      {{"--version"}, 0, "quiz-serve 1.0"},
      {{}, 64, "FOLDER"},
      {{folder, folder}, 64, "one FOLDER"},
      {{"--bogus", folder}, 64, "unknown option"},
      {{"--listen", "127.0.0.1:99999", folder}, 64, "--listen"},
      {{"--cert", "c.pem", folder}, 64, "--cert and --key"},
      {{"--database", "mysql://x", folder}, 64, "usage"},
      {{"--rate", "fast", folder}, 64, "--rate"},
      {{(scratch.path / "missing").string()}, 1, "is no folder"},
      {{"--page", (scratch.path / "missing").string(), folder}, 1, "page folder"},
      {{"--listen", "203.0.113.7:8080", folder}, 1, "cannot start"},
      {{"--listen", "127.0.0.1:0", "--cert", "/nonexistent.pem", "--key", "/nonexistent.pem",
        folder},
       1,
       "cannot start"},
  };
  for (const Row& row : rows) {
    testing_support::Start start;
    start.argv = {QUIZ_SERVE_BINARY};
    start.directory = scratch.path.string();
    start.argv.insert(start.argv.end(), row.args.begin(), row.args.end());
    const testing_support::Ended ended = testing_support::RunToEnd(start, scratch.path);
    const std::string said = row.status == 0 ? ended.out : ended.err;
    std::string line;
    for (const std::string& arg : row.args) line += " " + arg;
    EXPECT_EQ(ended.status, row.status) << line << "\n" << ended.err;
    EXPECT_NE(said.find(row.says), std::string::npos) << line << " said:\n" << said;
  }
}

// The QR code, drawn with colour sequences, goes to a terminal only: a pipe or a log gets the
// addresses without a single escape byte.
TEST(ServeProgram, PrintsTheAddressesAndAQrCodeAndEndsCleanlyOnSigint) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "to a terminal" : "into a pipe");
    Scratch scratch;
    ServeProcess server({(scratch.path / "class").string()}, 0, {}, terminal);
    const std::string& out = server.output();
    EXPECT_NE(out.find("http://127.0.0.1:" + std::to_string(server.port()) + "/"),
              std::string::npos)
        << out;
    if (terminal) {
      EXPECT_NE(out.find("\u2580"), std::string::npos) << "no QR code drawn with half blocks:\n"
                                                       << out;
    } else {
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << "colour sequences in a pipe:\n" << out;
    }
    EXPECT_TRUE(std::regex_search(out, std::regex("/teacher\\?token=[0-9a-f]{64}\r?\n"))) << out;
    EXPECT_TRUE(fs::exists(scratch.path / "class" / ".quiz" / "answers.sqlite"))
        << "the default database";
    server.Signal(SIGINT);
    EXPECT_EQ(server.Wait(), 0) << server.output();
  }
}

// A stop that comes before the server has taken over its signals waits for it, and ends it
// cleanly: here it is pending from the start, held back by whoever started the program (as a
// stop sent the moment the address is printed is held back by the program itself).
TEST(ServeProgram, AStopSentAtOnceEndsItCleanly) {
  Scratch scratch;
  const std::string folder = (scratch.path / "class").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    ::signal(SIGTERM, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    kill(getpid(), SIGTERM);  // pending before the program runs
    execl(QUIZ_SERVE_BINARY, QUIZ_SERVE_BINARY, "--listen", "127.0.0.1:0", folder.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  const bool ended =
      testing_support::WaitFor("quiz-serve to end on the stop pending at its start",
                               [&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace serve_test
