// The program's main(): readies the standard streams, picks a back end, gives it the host's file
// system and the printer copy's destination, and runs the quiz.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "host/headless.h"
#include "host/posix_file_system.h"
#include "host/printer.h"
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
  std::fputs("] [--printer FILE|lp|lp:NAME]\n", stderr);
  return 2;
}

// Takes "--printer DEST" out of the arguments, wherever it stands. Without it the copy goes to
// the spooler's default destination; nothing for a missing or refused value.
std::optional<host::PrinterDestination> TakePrinterOption(int& argc, char** argv) {
  host::PrinterDestination destination;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--printer") {
      argv[kept++] = argv[i];
      continue;
    }
    const auto parsed = i + 1 < argc ? host::ParsePrinterDestination(argv[++i]) : std::nullopt;
    if (!parsed) return std::nullopt;
    destination = *parsed;
  }
  argc = kept;
  argv[argc] = nullptr;
  return destination;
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
  const std::optional<host::PrinterDestination> printer_to = TakePrinterOption(argc, argv);
  if (!printer_to) return Usage();
  const std::unique_ptr<console::Printer> printer = host::MakePrinter(*printer_to);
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
  host->SetPrinter(printer.get());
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
