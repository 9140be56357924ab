// Starts quiz-serve with a pipe or a pseudo-terminal for its standard output and waits for the
// lines it prints.
#include "tests/serve/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

namespace serve_test {

// Runs quiz-serve as a child process and learns about it from its standard output. The constructor
// forks, starts the program and reads until the teacher's address has given the port and token; if
// that fails, it throws. ReadOutput gathers all text in output_, and Wait goes on reading so that
// a full pipe does not block the child. A pid_ above 0 means a child not yet reaped; Signal, Wait
// and the destructor check it first, so a reused process id is not signalled.
ServeProcess::ServeProcess(const std::vector<std::string>& arguments, std::uint64_t file_size_limit,
                           const std::vector<int>& cpus, bool terminal) {
  std::vector<std::string> argv = {QUIZ_SERVE_BINARY, "--listen", "127.0.0.1:0", "--rate", "0"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int pipe_fds[2];  // the end read, the program's end
  if (terminal) {
    if (openpty(&pipe_fds[0], &pipe_fds[1], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
    fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    // Ignored signals and the blocked mask pass through exec, so the child resets both, or a stop
    // signal might not reach it.
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (const int cpu : cpus) CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    if (file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{file_size_limit, file_size_limit};
      // The limit and the ignored SIGXFSZ outlast exec, so a write past the limit fails with an
      // error instead of killing the program.
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    // These pointers lead into argv's strings, which must stay unchanged until execv.
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and buffers copied from the test process.
    _exit(127);
  }
  close(pipe_fds[1]);
  out_ = pipe_fds[0];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::regex teacher(R"(http://127\.0\.0\.1:(\d+)/teacher\?token=([0-9a-f]+))");
  std::smatch match;
  while (!std::regex_search(output_, match, teacher)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(
          "quiz-serve printed no teacher's address within 20 s; it printed:\n" + output_);
    }
    ReadOutput(200);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("quiz-serve ended at its start; it printed:\n" + output_);
    }
  }
  port_ = static_cast<unsigned short>(std::stoi(match[1]));
  token_ = match[2];
}

void ServeProcess::ReadOutput(int timeout_ms) {
  pollfd fd{out_, POLLIN, 0};
  // A timeout and an interrupted poll both add nothing; the callers loop and try again.
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char chunk[4096];
  const ssize_t n = read(out_, chunk, sizeof chunk);
  if (n > 0) output_.append(chunk, static_cast<std::size_t>(n));
}

void ServeProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int ServeProcess::Wait() {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    ReadOutput(50);
  }
  // Takes what was printed between the last read and the end, up to one chunk.
  ReadOutput(0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) close(out_);
}

}  // namespace serve_test
