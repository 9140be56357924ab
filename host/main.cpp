// The program's main(): readies the standard streams, takes its arguments (a back end, the folder
// to start in), picks a back end, gives it the host's file system and runs the quiz.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

void PrintUsage(std::FILE* to) {
  std::fputs("usage: quiz [", to);
  bool first = true;
  for (const BackEnd& b : kBackEnds) {
    std::fprintf(to, "%s%.*s", first ? "" : " | ", static_cast<int>(b.flag.size()), b.flag.data());
    first = false;
  }
  std::fputs("] [FOLDER]\n", to);
}

int Usage(const char* problem) {
  std::fprintf(stderr, "quiz: %s\n", problem);
  PrintUsage(stderr);
  return 2;
}

void PrintHelp() {
  PrintUsage(stdout);
  std::fputs(
      "\n"
      "A quiz at a PC-style console: each question shows three candidates, and you press\n"
      "1, 2 or 3 for the one from the question's own topic.\n"
      "\n"
      "FOLDER is where the quiz starts (the current directory without it): its test prompt\n"
      "finds tests there, and Enter at the prompt takes the test \"test\" (the files test1\n"
      "and test).\n"
      "\n"
      "  --window    a window with sound (the first choice in a desktop session)\n"
      "  --terminal  the terminal, when standard input and output are one\n"
      "  --headless  no screen: keys are the bytes of standard input\n"
      "  --help      this text\n"
      "  --version   the version\n"
      "\n"
      "Without a back end named, the first of these that can start is taken.\n",
      stdout);
}

struct Arguments {
  const BackEnd* back_end = nullptr;  // none: the first that can start
  const char* folder = nullptr;
};

// Returns -1 to go on, or the exit status.
int ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("quiz %s\n", QUIZ_VERSION);
      return 0;
    }
    const BackEnd* named = nullptr;
    for (const BackEnd& b : kBackEnds) {
      if (b.flag == arg) named = &b;
    }
    if (named != nullptr) {
      if (args.back_end != nullptr) return Usage("one back end at most");
      args.back_end = named;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else if (args.folder != nullptr) {
      return Usage("one folder at most");
    } else {
      args.folder = argv[i];
    }
  }
  return -1;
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
  Arguments args;
  if (const int status = ParseArguments(argc, argv, args); status >= 0) return status;
  // The quiz's current directory, where its test prompt finds tests.
  if (args.folder != nullptr && chdir(args.folder) != 0) {
    std::fprintf(stderr, "quiz: cannot start in %s: %s\n", args.folder, std::strerror(errno));
    return 1;
  }
  std::unique_ptr<console::Host> host;
  if (args.back_end == nullptr) {
    for (const BackEnd& b : kBackEnds) {
      if ((host = b.make())) break;
    }
  } else if (!(host = args.back_end->make())) {
    std::fprintf(stderr, "quiz: the %s back end cannot start here\n",
                 args.back_end->flag.data() + 2);
    return 1;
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
