// Back-end choice and the guarded run of the quiz.
//
// Without arguments: the window in a desktop session; else the terminal when the keys come from
// one (standard input is a terminal), drawn on standard output or, when that is redirected, on
// /dev/tty; else headless. A terminal that cannot show the picture (TERM unset or dumb, no cursor
// addressing) is refused with a message before anything is drawn, unless standard output is
// redirected too: then the program runs headless, its keys read from the terminal.
// `--printer DEST`, anywhere among the arguments, names the printer copy's destination;
// `--results TARGET` (with `--learner NAME`) where every answer is recorded.
#include "host/launch/launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/headless/headless.h"
#include "host/native/event_source.h"
#include "host/posix/printer.h"
#include "host/results/results_output.h"
#include "host/terminal/terminal.h"
#ifdef QUIZ_HAVE_WINDOW
#include "host/window/window.h"
#endif
#include "quiz/program.h"

namespace host {

namespace {

// Every end of the quiz exits with 0; these are the host's own.
constexpr int kCannotStart = 1;
constexpr int kUsage = 64;  // EX_USAGE, as in quiz-check and quiz-make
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

// The back ends a command line can name, in the order of the usage line.
constexpr std::string_view kBackEndFlags[] = {
#ifdef QUIZ_HAVE_WINDOW
    "--window",
#endif
    "--terminal",
    "--headless",
};

void PrintUsage(std::FILE* to) {
  std::fputs("usage: quiz [", to);
  bool first = true;
  for (const std::string_view flag : kBackEndFlags) {
    std::fprintf(to, "%s%.*s", first ? "" : " | ", static_cast<int>(flag.size()), flag.data());
    first = false;
  }
  std::fputs(
      "] [--printer FILE|lp|lp:NAME]\n            [--results URL|FILE.csv [--learner NAME]] "
      "[FOLDER]\n",
      to);
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "quiz: %s\n", problem.c_str());
  PrintUsage(stderr);
  return kUsage;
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
#ifdef QUIZ_HAVE_WINDOW
      "  --window    a window with sound (the first choice in a desktop session)\n"
#endif
      "  --terminal  the terminal, when standard input and output are one\n"
      "  --headless  no screen: keys are the bytes of standard input\n"
      "  --printer FILE|lp|lp:NAME\n"
      "              where Ctrl+PrtSc copies the console's text: appended to FILE, or handed\n"
      "              to the print spooler (lp; its default destination without the option)\n"
      "  --results http://HOST:PORT/|https://HOST:PORT/|FILE.csv\n"
      "              every answer sent to a class server (kept in a queue until it has\n"
      "              them) or appended to a CSV file\n"
      "  --learner NAME\n"
      "              the learner named in the answers (the login name without it)\n"
      "  --help      this text\n"
      "  --version   the version\n"
      "\n"
      "Without a back end named, the first of these that can start is taken.\n",
      stdout);
}

struct Arguments {
  std::string_view back_end;  // empty: the first that can start
  const char* folder = nullptr;
  PrinterDestination printer;  // the spooler's default destination unless named
  std::string results;         // no answers recorded when empty
  std::optional<std::string> learner;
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
    if (arg == "--printer") {
      if (i + 1 == argc) return Usage("--printer needs a destination");
      const std::optional<PrinterDestination> printer = ParsePrinterDestination(argv[++i]);
      if (!printer) return Usage("no printer destination: '" + std::string(argv[i]) + "'");
      args.printer = *printer;
      continue;
    }
    if (arg == "--results" || arg == "--learner") {
      if (i + 1 == argc || argv[i + 1][0] == '\0') {
        return Usage(std::string(arg) +
                     (arg == "--results" ? " needs a server address or a file" : " needs a name"));
      }
      (arg == "--results" ? args.results : args.learner.emplace()) = argv[++i];
      continue;
    }
    bool named = false;
    for (const std::string_view flag : kBackEndFlags) named = named || flag == arg;
    if (named) {
      if (!args.back_end.empty()) return Usage("one back end at most");
      args.back_end = arg;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + std::string(arg));
    } else if (args.folder != nullptr) {
      return Usage("one folder at most");
    } else {
      args.folder = argv[i];
    }
  }
  return -1;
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
  IgnoreBrokenPipes();
  Arguments args;
  if (const int status = ParseArguments(argc, argv, args); status >= 0) return status;
  // Made before the folder is entered: a printer file's relative name is the starting directory's.
  const std::unique_ptr<console::Printer> printer = MakePrinter(args.printer);
  if (args.learner && args.results.empty()) return Usage("--learner goes with --results");
  // Made before the folder is entered, as the printer is: a CSV file's name is the starting
  // directory's.
  std::unique_ptr<results::ResultsOutput> results;
  quiz::ProgramOptions options;
  if (!args.results.empty()) {
    results::ResultsSettings settings;
    settings.target = args.results;
    settings.learner = args.learner ? *args.learner : results::LoginName();
    try {
      results = std::make_unique<results::ResultsOutput>(settings, files);
    } catch (const results::ResultsError& e) {
      std::fprintf(stderr, "quiz: --results %s: %s\n", args.results.c_str(), e.what());
      return kCannotStart;
    }
    options.observer = &results->Observer();
  }
  // The quiz's current directory, where its test prompt finds tests.
  if (args.folder != nullptr && chdir(args.folder) != 0) {
    std::fprintf(stderr, "quiz: cannot start in %s: %s\n", args.folder, std::strerror(errno));
    return kCannotStart;
  }
  std::unique_ptr<console::Host> host;
  std::string problem;
  if (args.back_end.empty()) {
    int status = 0;
    host = ChooseHost(status);
    if (!host) return status;
  } else if (args.back_end == "--terminal") {
    host = MakeTerminalHost(problem);
    if (!host) return CannotStart("terminal", problem);
  } else if (args.back_end == "--headless") {
    host = MakeHeadlessHost();
#ifdef QUIZ_HAVE_WINDOW
  } else {
    host = MakeWindowHost();
    if (!host) return CannotStart("window", "no display opens");
#endif
  }
  host->SetPrinter(printer.get());
  // Anything but the program's own end is a fault of the program: the back end gives its
  // display back first, then the fault is told on standard error.
  std::string fault = "unknown exception";
  try {
    const int status = quiz::RunProgram(*host, files, options);
    if (results) {
      host.reset();
      if (const std::string unsent = results->Finish(); !unsent.empty()) {
        std::fprintf(stderr, "quiz: %s\n", unsent.c_str());
      }
    }
    return status;
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
  }
  host.reset();
  std::fprintf(stderr, "quiz: internal fault: %s\n", fault.c_str());
  return kInternalFault;
}

}  // namespace host
