// The program's main(): picks a back end, gives it the host's file system and the printer copy's
// destination, and runs the quiz.
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "console/host.h"
#include "host/headless.h"
#include "host/posix_file_system.h"
#include "host/printer.h"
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

}  // namespace

int main(int argc, char** argv) {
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
      }
    }
    if (!host) return Usage();
  } else {
    return Usage();
  }
  host->SetPrinter(printer.get());
  host::PosixFileSystem files;
  return quiz::RunProgram(*host, files);
}
