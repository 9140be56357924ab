// quiz-check: tells whether a test runs as meant, reading it as the quiz does.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/posix/posix_file_system.h"
#include "tools/check/checker.h"
#include "tools/common/cli.h"

namespace {

// Checks one test from the command line and writes the report to standard output. The command line
// is read first, through callbacks that fill in the options and the name; the name is then turned
// into the bytes typed at the quiz's prompt, CheckTest runs on the host's files, and FormatReport
// makes the text. The exit status is the report's own unless the command line or a failed write
// settles it first.
constexpr const char* kUsage = "usage: quiz-check [--quiet] [NAME]\n";

constexpr const char* kHelp =
    "usage: quiz-check [--quiet] [NAME]\n"
    "\n"
    "Checks the test NAME as the quiz would read it when NAME is typed at its test prompt\n"
    "in the current directory: the size file NAME1 and the item file NAME, found by the\n"
    "quiz's naming rules and read by its field reader. Without NAME it checks the default\n"
    "test, \"test\" (what Enter at the prompt loads).\n"
    "\n"
    "It lists the two files, the counts and every topic's texts, then every problem with\n"
    "its file and line and what the quiz would do.\n"
    "\n"
    "  -q, --quiet   only the problems and the verdict\n"
    "  -h, --help    this text\n"
    "      --version the version\n"
    "\n"
    "Exit status: 0 the test runs as meant, 1 it runs but with warnings, 2 the quiz would\n"
    "fail on it or the report cannot be written, 64 a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  const char* name = nullptr;
  tools::CommandLine line;
  line.tool = "quiz-check";
  line.version = QUIZ_VERSION;
  line.usage = kUsage;
  line.help = kHelp;
  line.take_option = [&](std::string_view arg) {
    if (arg != "-q" && arg != "--quiet") return false;
    quiet = true;
    return true;
  };
  line.take_operand = [&](const char* arg) -> std::optional<std::string> {
    // A returned text is the complaint about the operand, and an empty optional accepts it. The
    // pointer doubles as the mark that a name was already given.
    if (name != nullptr) return "one test name at most";
    name = arg;
    return std::nullopt;
  };
  // A status here means the run is over before any check. Output is still closed first, so that a
  // failed write replaces the status.
  if (const std::optional<int> status = tools::ReadCommandLine(line, argc, argv)) {
    return tools::CloseStandardOutput("quiz-check") ? *status : tools::kOutputFailedStatus;
  }
  // Without an operand this stays empty, which WatchLoad turns into the name "test".
  std::string typed;
  if (name != nullptr) {
    std::string error;
    if (!tools::TestNameFromArgument(name, typed, error)) {
      return tools::UsageError("quiz-check", error, kUsage);
    }
  }
  host::PosixFileSystem files;
  const tools::CheckReport report = tools::CheckTest(files, typed);
  // Closing is tried only after the write succeeded, and either failure outranks the result of the
  // check.
  if (!tools::WriteToStandardOutput("quiz-check", "the report",
                                    tools::FormatReport(report, !quiet)) ||
      !tools::CloseStandardOutput("quiz-check")) {
    return tools::kOutputFailedStatus;
  }
  return report.ExitStatus();
}
