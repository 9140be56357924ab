// The program's main(): readies the standard streams, picks a back end, gives it the host's file
// system and runs the quiz.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "console/host.h"
#include "host/headless.h"
#include "host/posix_file_system.h"
#include "host/stop_signal.h"
#include "host/terminal.h"
#ifdef QUIZ_HAVE_WINDOW
#include "host/window.h"
#endif
#include "quiz/program.h"

namespace {

using HostFactory = std::unique_ptr<console::Host> (*)();

struct BackEnd {
  std::string_view flag;
  HostFactory make;
};

// In the order they are tried without arguments; a factory gives nothing when its device is not
// there (no display, no terminal).
constexpr BackEnd kBackEnds[] = {
#ifdef QUIZ_HAVE_WINDOW
    {"--window", host::MakeWindowHost},
#endif
    {"--terminal", host::MakeTerminalHost},
    {"--headless", host::MakeHeadlessHost},
};

int Usage() {
  std::fputs("usage: quiz [", stderr);
  bool first = true;
  for (const BackEnd& b : kBackEnds) {
    std::fprintf(stderr, "%s%.*s", first ? "" : " | ", static_cast<int>(b.flag.size()),
                 b.flag.data());
    first = false;
  }
  std::fputs("]\n", stderr);
  return 2;
}

// A closed standard stream would be taken by the next descriptor opened (a back end's wake pipe, a
// test file) and read or written as that stream: each closed one is opened on /dev/null first.
void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null > fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// The exit status of a fault of the program itself, apart from the status of every end (0) and
// those of a bad command line (1, 2).
constexpr int kInternalFault = 70;

}  // namespace

int main(int argc, char** argv) {
  OpenStandardStreams();
  // A reader that went away: the writes fail with EPIPE and are dropped, the program goes on.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<console::Host> host;
  if (argc == 1) {
    for (const BackEnd& b : kBackEnds) {
      if ((host = b.make())) break;
    }
  } else if (argc == 2) {
    for (const BackEnd& b : kBackEnds) {
      if (b.flag == argv[1]) {
        host = b.make();
        if (!host) {
          std::fprintf(stderr, "quiz: the %s back end cannot start here\n", argv[1] + 2);
          return 1;
        }
        break;
      }
    }
    if (!host) return Usage();
  } else {
    return Usage();
  }
  host::WatchStopSignals();
  host::PosixFileSystem file_system;
  std::string fault = "unknown exception";
  try {
    return quiz::RunProgram(*host, file_system);
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
  }
  host.reset();  // the back end gives the display back before the message
  std::fprintf(stderr, "quiz: internal fault: %s\n", fault.c_str());
  return kInternalFault;
}
