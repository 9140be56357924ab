// The program's main(): picks a back end, gives it the host's file system and runs the quiz.
#include <cstdio>
#include <memory>
#include <string_view>

#include "console/host.h"
#include "host/headless.h"
#include "host/posix_file_system.h"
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

}  // namespace

int main(int argc, char** argv) {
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
  host::PosixFileSystem files;
  return quiz::RunProgram(*host, files);
}
