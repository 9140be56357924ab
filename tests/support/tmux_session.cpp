// tmux driven through its command line: one server per session, run with fork and exec.
#include "tests/support/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testing_support {

// Runs tmux as a child process for each request and reads the answer through a pipe. The
// constructor picks a socket name and writes a configuration file; Start launches the server with
// them, and must succeed before there is a pane to type into or capture. Later requests go through
// Tmux, which names the same socket, so they reach that server and no other. CaptureOutput drains
// the pipe before it waits for the child, because a child with more output than a pipe holds would
// otherwise block for ever.
bool CaptureOutput(const std::vector<std::string>& argv, std::string& out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execvp(args[0], args.data());
    // Reached only when the program could not be run. _exit leaves the parent's exit handlers and
    // copied output buffers alone.
    _exit(127);
  }
  // While the parent held a write end open, the read loop would never see the end of the output.
  close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool TmuxSession::Available() {
  std::string out;
  return CaptureOutput({"tmux", "-V"}, out);
}

TmuxSession::TmuxSession(int columns, int rows) : columns_(columns), rows_(rows) {
  // The process id tells test processes apart, the counter the sessions within one.
  static std::atomic<int> count{0};
  socket_ = "quiz-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  config_ = "/tmp/" + socket_ + ".conf";
  // The unnamed stream closes at the end of the statement, so the file is complete before tmux
  // reads it.
  std::ofstream(config_) << "set -g status off\nset -g escape-time 0\n";
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  std::remove(config_.c_str());
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", config_};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  CaptureOutput(argv, out);
  return out;
}

bool TmuxSession::Start(const std::string& command) {
  std::vector<std::string> argv = {"tmux",
                                   "-L",
                                   socket_,
                                   "-f",
                                   config_,
                                   "new-session",
                                   "-d",
                                   "-x",
                                   std::to_string(columns_),
                                   "-y",
                                   std::to_string(rows_),
                                   command};
  std::string out;
  return CaptureOutput(argv, out);
}

void TmuxSession::Type(const std::string& bytes) {
  if (bytes.empty()) return;
  std::vector<std::string> args = {"send-keys", "-H"};
  static constexpr char kHex[] = "0123456789abcdef";
  // Each byte becomes two hex digits, so control bytes and UTF-8 pass unchanged: an escape is sent
  // as "1b".
  for (unsigned char b : bytes) args.push_back({kHex[b >> 4], kHex[b & 15]});
  Tmux(args);
}

void TmuxSession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::Query(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TerminalScreen TmuxSession::Capture() {
  TerminalScreen screen(rows_, columns_);
  // -e keeps the colours and -N the trailing spaces, which may carry a background.
  screen.Play(Tmux({"capture-pane", "-p", "-e", "-N"}));
  return screen;
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace testing_support
