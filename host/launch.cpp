// Back-end choice and the guarded run of the quiz.
//
// Without arguments: the window in a desktop session; else the terminal when the keys come from
// one (standard input is a terminal), drawn on standard output or, when that is redirected, on
// /dev/tty; else headless. A terminal that cannot show the picture (TERM unset or dumb, no cursor
// addressing) is refused with a message before anything is drawn, unless standard output is
// redirected too: then the program runs headless, its keys read from the terminal.
// `--printer DEST`, anywhere among the arguments, names the printer copy's destination.
#include "host/launch.h"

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

#include "host/headless.h"
#include "host/printer.h"
#include "host/stop_signal.h"
#include "host/terminal.h"
#ifdef QUIZ_HAVE_WINDOW
#include "host/window.h"
#endif
#include "quiz/program.h"

namespace host {

namespace {

// Every end of the quiz exits with 0; these are the host's own.
constexpr int kCannotStart = 1;
constexpr int kUsage = 2;
constexpr int kInternalFault = 70;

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

int Usage() {
  std::fputs("usage: quiz [", stderr);
#ifdef QUIZ_HAVE_WINDOW
  std::fputs("--window | ", stderr);
#endif
  std::fputs("--terminal | --headless] [--printer FILE|lp|lp:NAME]\n", stderr);
  return kUsage;
}

// Takes "--printer DEST" out of the arguments, wherever it stands. Without it the copy goes to
// the spooler's default destination; nothing for a missing or refused value.
std::optional<PrinterDestination> TakePrinterOption(int& argc, char** argv) {
  PrinterDestination destination;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--printer") {
      argv[kept++] = argv[i];
      continue;
    }
    const auto parsed = i + 1 < argc ? ParsePrinterDestination(argv[++i]) : std::nullopt;
    if (!parsed) return std::nullopt;
    destination = *parsed;
  }
  argc = kept;
  argv[argc] = nullptr;
  return destination;
}

int CannotStart(std::string_view back_end, const std::string& problem) {
  std::fprintf(stderr, "quiz: the %.*s back end cannot start here: %s\n",
               static_cast<int>(back_end.size()), back_end.data(), problem.c_str());
  return kCannotStart;
}

// The back end for no arguments; nothing (with the status to end with) when none fits.
std::unique_ptr<console::Host> ChooseHost(int& status) {
#ifdef QUIZ_HAVE_WINDOW
  if (auto window = MakeWindowHost()) return window;
#endif
  if (!isatty(STDIN_FILENO)) return MakeHeadlessHost();
  std::string problem;
  if (auto terminal = MakeTerminalHost(problem)) return terminal;
  if (!isatty(STDOUT_FILENO)) return MakeHeadlessHost();
  std::fprintf(stderr,
               "quiz: this terminal cannot show the quiz (%s); run it in a terminal that can "
               "place the cursor, or with input or output redirected to run without a screen\n",
               problem.c_str());
  status = kCannotStart;
  return nullptr;
}

}  // namespace

int Launch(int argc, char** argv, storage::FileSystem& files) {
  OpenStandardStreams();
  // A reader that went away: the writes fail with EPIPE and are dropped, the program goes on.
  signal(SIGPIPE, SIG_IGN);
  const std::optional<PrinterDestination> printer_to = TakePrinterOption(argc, argv);
  if (!printer_to) return Usage();
  const std::unique_ptr<console::Printer> printer = MakePrinter(*printer_to);
  std::unique_ptr<console::Host> host;
  int status = 0;
  if (argc == 1) {
    host = ChooseHost(status);
    if (!host) return status;
  } else if (argc == 2) {
    const std::string_view flag = argv[1];
    std::string problem;
    if (flag == "--terminal") {
      host = MakeTerminalHost(problem);
      if (!host) return CannotStart("terminal", problem);
    } else if (flag == "--headless") {
      host = MakeHeadlessHost();
#ifdef QUIZ_HAVE_WINDOW
    } else if (flag == "--window") {
      host = MakeWindowHost();
      if (!host) return CannotStart("window", "no display opens");
#endif
    } else {
      return Usage();
    }
  } else {
    return Usage();
  }
  host->SetPrinter(printer.get());
  WatchStopSignals();
  // Anything but the program's own end is a fault of the program: the back end gives its
  // display back first, then the fault is told on standard error.
  std::string fault = "unknown exception";
  try {
    return quiz::RunProgram(*host, files);
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
  }
  host.reset();
  std::fprintf(stderr, "quiz: internal fault: %s\n", fault.c_str());
  return kInternalFault;
}

}  // namespace host
