// The printer copy to a file or to the CUPS spooler: UTF-8 conversion, the file's lazy opening,
// pages for the spooler, and the spooler's programs run with fork and exec and an argument
// vector, never through a shell.
#include "host/posix/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "console/cp866.h"
#include "console/failure.h"
#include "host/native/event_source.h"
#include "host/native/fd_io.h"
#include "host/native/steady_clock.h"
#include "host/posix/errno_result.h"
#include "storage/names.h"

extern char** environ;

namespace host {

namespace {

// The printed text as UTF-8: every byte but the line end is a character, shown as its glyph.
std::string PaperText(std::string_view cp866) {
  std::string utf8;
  std::size_t from = 0;
  while (from <= cp866.size()) {
    const std::size_t end = std::min(cp866.find('\n', from), cp866.size());
    utf8 += console::ToUtf8(cp866.substr(from, end - from), true);
    if (end < cp866.size()) utf8 += '\n';
    from = end + 1;
  }
  return utf8;
}

bool IsSpoolerName(std::string_view name) {
  if (name.empty() || name.front() == '-' || name.size() > 127) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == 0x7F || c == '/' || c == '#') return false;
  }
  return true;
}

// --- Programs of the spooler ---------------------------------------------------------------------

// The program's path: a name with '/' as it is, otherwise the first executable file of that name
// in the directories of PATH. Empty when there is none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', from), dirs.size());
    std::string dir(dirs.substr(from, end - from));
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    from = end + 1;
  }
  return {};
}

constexpr int kCannotStart = -1;
constexpr int kGivenUp = -2;

constexpr int kPollMs = 50;

// When the host asked the program to stop; 0 until the printer first sees it.
console::Nanos g_stop_seen = 0;

// A spooler program is given up at its deadline, or once the host's stop is older than the grace
// it leaves: a transcript's last page goes out at a stop, and the stop stays prompt.
bool GiveUp(console::Nanos deadline) {
  const console::Nanos now = SteadyNow();
  if (StopSignalled()) {
    if (g_stop_seen == 0) g_stop_seen = now;
    if (now - g_stop_seen >= kStopGrace) return true;
  }
  return now >= deadline;
}

// Sends all of `input`; false when the program stopped taking it, or on giving up.
bool SendAll(int fd, std::string_view input, console::Nanos deadline) {
  while (!input.empty()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kPollMs) <= 0) {
      if (GiveUp(deadline)) return false;
      continue;
    }
    const ssize_t put = send(fd, input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return false;
    input.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Reads to the end; false on giving up.
bool ReadAll(int fd, std::string& output, console::Nanos deadline) {
  char buffer[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) {
      if (GiveUp(deadline)) return false;
      continue;
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return true;
    output.append(buffer, static_cast<std::size_t>(got));
  }
}

// The child's exit status (128 + the signal that ended it); on giving up it is killed first.
int Reap(pid_t pid, console::Nanos deadline, bool give_up) {
  if (give_up) kill(pid, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, give_up ? 0 : WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return kCannotStart;
    if (!give_up && GiveUp(deadline)) {
      give_up = true;
      kill(pid, SIGKILL);
      continue;
    }
    if (!give_up) poll(nullptr, 0, 2);
  }
  if (give_up) return kGivenUp;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  return code == 127 ? kCannotStart : code;  // 127: exec failed
}

// Runs the program with the arguments (argv[0] its name) and waits for it to end. `input` goes to
// its standard input (through a socket, so that a program that stops reading gives an error here
// rather than SIGPIPE); its standard output is kept in `output` when that is given, and goes to
// /dev/null otherwise, as does its standard error: nothing it says reaches the console's screen.
// With `c_locale` it runs with LC_ALL=C, so that its messages can be read. Returns its exit
// status, kCannotStart, or kGivenUp when it did not end within the time limit or the grace that
// a stop leaves; a program that did not take all its input has failed.
int RunSpoolerTool(const std::vector<std::string>& args, std::string_view input,
                   std::string* output, bool c_locale, console::Nanos time_limit) {
  const std::string path = FindProgram(args.front());
  if (path.empty()) return kCannotStart;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  static char kCLocale[] = "LC_ALL=C";
  if (c_locale) envp.push_back(kCLocale);
  for (char** e = environ; *e != nullptr; ++e) {
    if (!c_locale || std::string_view(*e).rfind("LC_ALL=", 0) != 0) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  bool ready = null_fd >= 0;
  if (ready && !input.empty()) ready = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0;
  if (ready && output != nullptr) ready = pipe2(out, O_CLOEXEC) == 0;
  const pid_t pid = ready ? fork() : -1;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int child_in = in[1] >= 0 ? in[1] : null_fd;
    const int child_out = out[1] >= 0 ? out[1] : null_fd;
    if (dup2(child_in, 0) < 0 || dup2(child_out, 1) < 0 || dup2(null_fd, 2) < 0) _exit(127);
    close_range(3, ~0U, 0);    // descriptors of the back end that were left without close-on-exec
    DefaultSignalsForChild();  // SIGPIPE is ignored by the program, not by the spooler
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  for (int fd : {in[1], out[1], null_fd}) {
    if (fd >= 0) close(fd);
  }
  const console::Nanos deadline = SteadyNow() + time_limit;
  bool complete = pid > 0;
  bool written = true;
  if (complete && in[0] >= 0) {
    written = SendAll(in[0], input, deadline);
    complete = written || !GiveUp(deadline);
  }
  if (in[0] >= 0) close(in[0]);
  if (complete && out[0] >= 0) complete = ReadAll(out[0], *output, deadline);
  if (out[0] >= 0) close(out[0]);
  if (pid <= 0) return kCannotStart;
  const int status = Reap(pid, deadline, !complete);
  return status == 0 && !written ? 1 : status;
}

// --- Destinations --------------------------------------------------------------------------------

class FilePrinter final : public console::Printer {
 public:
  // A relative name is taken from the current directory now, when the program starts.
  explicit FilePrinter(const std::string& path) : path_(Absolute(path)) {}
  ~FilePrinter() override {
    if (fd_ >= 0) close(fd_);
  }

  int Start() override { return 0; }

  int Print(std::string_view cp866) override {
    if (cp866.empty()) return 0;
    if (fd_ < 0) {
      // Non-blocking only while opening: a FIFO without a reader is no printer, not a hang.
      fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0666);
      if (fd_ < 0) return OpenFailure(errno);
      const int flags = fcntl(fd_, F_GETFL);
      if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    return WriteAll(fd_, PaperText(cp866)) ? 0 : console::kDeviceIoError;
  }

  int Flush() override { return 0; }

 private:
  static std::string Absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
  }

  // As a test file's open would be reported, but a device with nothing at its other end (a FIFO
  // without a reader, a device node without its device) is no printer.
  static int OpenFailure(int error) {
    if (error == ENXIO || error == ENODEV) return console::kDeviceUnavailable;
    return storage::FailureOf(
        ResultOfErrno(error, storage::FsResult::kPathNotFound, storage::FsResult::kAccessDenied));
  }

  std::string path_;
  int fd_ = -1;
};

class SpoolPrinter final : public console::Printer {
 public:
  SpoolPrinter(std::string name, console::Nanos time_limit)
      : name_(std::move(name)), time_limit_(time_limit) {}

  // The destination is looked up once, when the copy is first switched on.
  int Start() override {
    if (found_) return 0;
    std::string said;
    if (name_.empty()) {
      if (RunSpoolerTool({"lpstat", "-d"}, {}, &said, true, time_limit_) != 0)
        return console::kDeviceUnavailable;
      name_ = DefaultName(said);
      if (name_.empty()) return console::kDeviceUnavailable;
    } else if (RunSpoolerTool({"lpstat", "-a", name_}, {}, &said, true, time_limit_) != 0) {
      return console::kDeviceUnavailable;
    }
    if (FindProgram("lp").empty()) return console::kDeviceUnavailable;
    found_ = true;
    return 0;
  }

  int Print(std::string_view cp866) override {
    for (char c : cp866) {
      page_ += c;
      if (c == '\n' && ++lines_ == kPageLines) {
        if (const int failure = Submit()) return failure;
      }
    }
    return 0;
  }

  int Flush() override { return page_.empty() ? 0 : Submit(); }

 private:
  // "system default destination: NAME" (or NAME/INSTANCE); nothing when there is none.
  static std::string DefaultName(std::string_view said) {
    const std::string_view label = "destination: ";
    const std::size_t at = said.find(label);
    if (at == std::string_view::npos) return {};
    std::string_view name = said.substr(at + label.size());
    name = name.substr(0, name.find_first_of("\r\n"));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    name = name.substr(0, name.find('/'));
    return IsSpoolerName(name) ? std::string(name) : std::string();
  }

  // One job: the page as UTF-8 text on lp's standard input.
  int Submit() {
    const std::string text = PaperText(page_);
    page_.clear();
    lines_ = 0;
    const int status =
        RunSpoolerTool({"lp", "-d", name_, "-t", "quiz"}, text, nullptr, false, time_limit_);
    if (status == kCannotStart) return console::kDeviceUnavailable;
    return status == 0 ? 0 : console::kDeviceIoError;  // refused, or given up
  }

  std::string name_;
  const console::Nanos time_limit_;
  bool found_ = false;
  std::string page_;
  int lines_ = 0;
};

}  // namespace

std::optional<PrinterDestination> ParsePrinterDestination(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value == "lp") return PrinterDestination{PrinterDestination::Kind::kSpooler, {}};
  if (value.rfind("lp:", 0) == 0) {
    const std::string_view name = value.substr(3);
    if (!IsSpoolerName(name)) return std::nullopt;
    return PrinterDestination{PrinterDestination::Kind::kSpooler, std::string(name)};
  }
  return PrinterDestination{PrinterDestination::Kind::kFile, std::string(value)};
}

std::unique_ptr<console::Printer> MakePrinter(const PrinterDestination& destination,
                                              console::Nanos spooler_time_limit) {
  if (destination.kind == PrinterDestination::Kind::kFile) {
    return std::make_unique<FilePrinter>(destination.name);
  }
  return std::make_unique<SpoolPrinter>(destination.name, spooler_time_limit);
}

}  // namespace host
