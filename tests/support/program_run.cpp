// Built programs run as processes of their own, and the files around them.
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/wait_for.h"

// Starts a built program with fork and exec, watches it through /proc and collects its exit status
// and output. StartProgram gives the child its directory, standard streams and signal state, then
// closes the caller's stream descriptors, so the descriptors in a Start serve one start only.
// WaitForProgram polls for the end and may send one signal, once Catches sees a handler in the
// child. RunToEnd joins the two with a pair of scratch files, read back after the wait. The /proc
// queries show a single moment, so a caller waiting for a state has to ask again.
extern char** environ;

namespace testing_support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // An empty or unopened file inserts nothing and only sets the failbit of `bytes`, so both give
  // an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int OpenOutput(const std::filesystem::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

namespace {

// Makes `from` the descriptor `to` of the program (only async-signal-safe calls).
bool Place(int from, int to) {
  // The descriptor may already be closed in this process, so EBADF counts as success.
  if (from < 0) return close(to) == 0 || errno == EBADF;
  // dup2 onto itself keeps close-on-exec, which would close it at the exec.
  if (from == to) return fcntl(to, F_SETFD, 0) == 0;
  // The copy made by dup2 does not inherit close-on-exec, so it outlives the exec while `from` is
  // closed by it.
  return dup2(from, to) == to;
}

}  // namespace

pid_t StartProgram(const Start& start) {
  // Both arrays are built before the fork, because allocating memory is not async-signal-safe.
  // They point into `start.argv` and `env_store`, which must stay unchanged until execve.
  std::vector<const char*> argv;
  for (const std::string& a : start.argv) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  if (start.environment) {
    env_store = *start.environment;
  } else {
    for (char** e = environ; *e != nullptr; ++e) env_store.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  // With an empty argv, argv[0] is the terminator: nothing is forked, and -1 is returned after the
  // descriptors are closed below.
  const pid_t pid = argv[0] != nullptr ? fork() : -1;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const bool moved = start.directory_fd >= 0 ? fchdir(start.directory_fd) == 0
                                               : chdir(start.directory.c_str()) == 0;
    if (!moved || !Place(start.input, 0) || !Place(start.output, 1) || !Place(start.error, 2)) {
      // Status 126 tells a failed setup from a failed execve (127). _exit leaves the stdio buffers
      // copied from the parent unflushed.
      _exit(126);
    }
    // An exec resets handled signals but keeps ignored ones and the blocked mask, so both are put
    // back by hand.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A pending alarm is kept across execve, so it counts on in the new program.
    alarm(60);  // a program that hangs is ended rather than stalling the suite
    execve(argv[0], const_cast<char* const*>(argv.data()), envp.data());
    _exit(127);
  }
  for (const int fd : {start.input, start.output, start.error}) {
    if (fd >= 0) close(fd);
  }
  return pid;
}

namespace {

// The signal's bit in one of the masks of /proc/PID/status (SigCgt, SigIgn); `absent` where the
// mask cannot be read.
bool InMask(pid_t pid, const std::string& mask_name, int signal, bool absent) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string key = mask_name + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(key.size()), nullptr, 16);
    // Signal n has bit n - 1: SIGTERM is 15, so a mask of 4000 (hex) shifted right by 14 gives 1.
    return (mask >> (signal - 1)) & 1U;
  }
  return absent;
}

}  // namespace

bool Catches(pid_t pid, int signal) {
  return InMask(pid, "SigCgt", signal, true);
}

bool Ignores(pid_t pid, int signal) {
  return InMask(pid, "SigIgn", signal, false);
}

bool AwaitsInput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  unsigned long long args[3] = {};
  // The call number is decimal and its arguments are hex. A process that is not blocked shows the
  // word "running", which fails the extraction and gives false.
  if (!(in >> number >> std::hex >> args[0] >> args[1] >> args[2])) return false;
#ifdef SYS_poll
  if (number == SYS_poll) {
    // Cutting to 32 bits first turns a timeout of -1 back into -1, whether or not the upper half
    // of the register is set.
    const int timeout_ms = static_cast<int>(static_cast<unsigned>(args[2]));
    return timeout_ms < 0 || timeout_ms > 60'000;
  }
#endif
  return number == SYS_ppoll;
}

bool HasOpen(pid_t pid, const std::string& name) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // A descriptor closed since the listing leaves `error` set and is passed over.
    if (!error && target.size() >= name.size() &&
        target.compare(target.size() - name.size(), name.size(), name) == 0) {
      return true;
    }
  }
  return false;
}

int WaitForProgram(pid_t pid, std::chrono::steady_clock::time_point started,
                   const std::function<bool()>& signal_when, int signal,
                   std::chrono::steady_clock::time_point* signalled_at) {
  if (pid < 0) return -1;
  // With no condition given, the signal counts as already sent, so the poll below only looks for
  // the end.
  bool signalled = !signal_when;
  int wstatus = 0;
  // Ten seconds from the program's start, however late this wait begins.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      started + std::chrono::seconds(10) - std::chrono::steady_clock::now());
  const bool ended = WaitFor(
      "the program's end",
      [&] {
        if (waitpid(pid, &wstatus, WNOHANG) == pid) return true;
        // The handler is checked first, since a signal sent before it is installed would take its
        // default action.
        if (!signalled && Catches(pid, signal) && signal_when()) {
          kill(pid, signal);
          signalled = true;
          if (signalled_at != nullptr) *signalled_at = std::chrono::steady_clock::now();
        }
        return false;
      },
      std::max(left, std::chrono::milliseconds(0)));
  if (!ended) {
    std::fprintf(stderr, "killed the program%s\n", signalled ? "" : " (the signal was never sent)");
    kill(pid, SIGKILL);
    // This wait blocks until the killed child is reaped. Death by the signal then gives -1 below.
    waitpid(pid, &wstatus, 0);
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

Ended RunToEnd(Start start, const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / ".out", err = scratch / ".err";
  start.input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  start.output = OpenOutput(out);
  start.error = OpenOutput(err);
  Ended ran;
  // If one open fails, the others are closed here, as StartProgram, which otherwise closes them,
  // is not reached.
  if (start.input < 0 || start.output < 0 || start.error < 0) {
    for (const int fd : {start.input, start.output, start.error}) {
      if (fd >= 0) close(fd);
    }
    return ran;
  }
  ran.status = WaitForProgram(StartProgram(start), std::chrono::steady_clock::now());
  ran.out = ReadFile(out);
  ran.err = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return ran;
}

std::set<std::string> EntriesOf(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

}  // namespace testing_support
