// quiz-make: writes the two files of a test from a source a person writes in UTF-8.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/failure.h"
#include "console/text.h"
#include "host/posix/posix_file_system.h"
#include "storage/memory_file_system.h"
#include "storage/names.h"
#include "tools/check/checker.h"
#include "tools/common/cli.h"
#include "tools/make/source.h"
#include "tools/make/write_files.h"

namespace {

constexpr const char* kUsage = "usage: quiz-make SOURCE NAME\n";

constexpr const char* kHelp =
    "usage: quiz-make SOURCE NAME\n"
    "\n"
    "Writes the test NAME (the size file NAME1 and the item file NAME, in CP866 with CR LF)\n"
    "from SOURCE, a UTF-8 text (\"-\": standard input):\n"
    "\n"
    "  # a comment              a line that begins with # is a comment\n"
    "  = Capitals               a heading begins a topic; its name is for you only\n"
    "  Moscow                   every other line is one text of the current topic\n"
    "  Tolstoy, Leo             commas are fine\n"
    "  \"  indented\"             between double quotes, blanks at the ends are kept\n"
    "\n"
    "Blank lines are ignored, and so are blanks and tabs at the ends of a line. Every topic\n"
    "holds as many texts as the others: at least 3 topics of at least 2 texts. A text holds\n"
    "at most 77 characters, all of code page 866, and no double quote; no text stands in\n"
    "two topics. A source that breaks a rule is refused with its lines and reasons, and\n"
    "nothing is written. The files are written whole or not at all.\n"
    "\n"
    "Exit status: 0 written, 1 the source or the name refused, 2 the files could not be\n"
    "written, 64 a usage error.\n";

constexpr int kRefused = 1;
constexpr int kNotWritten = 2;

bool ReadSourceFile(const std::string& path, std::string& bytes) {
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  const bool ok = std::ferror(file) == 0;
  if (file != stdin) std::fclose(file);
  return ok;
}

std::string PathText(const storage::HostPath& path) {
  std::string text;
  for (const std::string& part : path) text += "/" + part;
  return text.empty() ? "/" : text;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "quiz-make: %s\n", message.c_str());
  return kRefused;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  tools::CommandLine line;
  line.tool = "quiz-make";
  line.version = QUIZ_VERSION;
  line.usage = kUsage;
  line.help = kHelp;
  line.take_operand = [&](const char* arg) -> std::optional<std::string> {
    args.emplace_back(arg);
    return std::nullopt;
  };
  if (const std::optional<int> status = tools::ReadCommandLine(line, argc, argv)) return *status;
  if (args.size() != 2) {
    return tools::UsageError(
        "quiz-make", args.size() < 2 ? "a source and a test name are needed" : "too many arguments",
        kUsage);
  }
  const std::string& source_path = args[0];
  std::string name;
  std::string error;
  if (!tools::TestNameFromArgument(args[1], name, error)) {
    return tools::UsageError("quiz-make", error, kUsage);
  }
  if (name.empty()) return tools::UsageError("quiz-make", "the test name is empty", kUsage);

  std::string utf8;
  if (!ReadSourceFile(source_path, utf8)) {
    std::fprintf(stderr, "quiz-make: cannot read %s\n", source_path.c_str());
    return kNotWritten;
  }
  const tools::Source source = tools::ReadSource(utf8);
  if (!source.errors.empty()) {
    for (const tools::SourceError& e : source.errors) {
      std::fprintf(stderr, "%s:%s error: %s\n", source_path.c_str(),
                   e.line > 0 ? (std::to_string(e.line) + ":").c_str() : "", e.reason.c_str());
    }
    std::fprintf(stderr, "quiz-make: %s refused, nothing written\n", source_path.c_str());
    return kRefused;
  }

  // Where the quiz will find the two files, by its own naming rules and search.
  host::PosixFileSystem files;
  const std::string size_name = console::JoinTexts(name, "1");
  const std::string shown = console::ToUtf8(name);
  storage::HostPath size_path, item_path;
  std::string size_resolved, item_resolved;
  try {
    const std::size_t depth = files.CurrentDirectory().size();
    size_resolved = storage::ResolveName(size_name, depth).Text();
    item_resolved = storage::ResolveName(name, depth).Text();
    size_path = storage::PlaceFile(files, size_name);
    item_path = storage::PlaceFile(files, name);
  } catch (const console::ProgramEnd& end) {
    return Refuse("the quiz cannot take the test name " + shown + ": " +
                  console::FailureMessage(end.number));
  }
  if (size_resolved == item_resolved) {
    return Refuse("the quiz would read " + shown + "1 and " + shown +
                  " from one file, since the appended 1 falls beyond the name's extension: "
                  "choose a shorter name or extension");
  }

  const tools::TestBytes bytes = tools::MakeTestBytes(source);
  // What the quiz will read: the same files in memory, checked before anything is written.
  storage::MemoryFileSystem made;
  made.AddDirectory(PathText(files.CurrentDirectory()));
  made.SetCurrentDirectory(PathText(files.CurrentDirectory()));
  made.AddFile(PathText(size_path), bytes.size);
  made.AddFile(PathText(item_path), bytes.items);
  const tools::CheckReport check = tools::CheckTest(made, name);
  if (check.ExitStatus() != 0) {
    std::fprintf(stderr, "quiz-make: the test made from %s would not check clean:\n%s",
                 source_path.c_str(), tools::FormatReport(check, false).c_str());
    return kNotWritten;
  }

  if (!tools::WriteFilePair({PathText(size_path), bytes.size}, {PathText(item_path), bytes.items},
                            error)) {
    std::fprintf(stderr, "quiz-make: %s; nothing written\n", error.c_str());
    return kNotWritten;
  }
  std::printf("quiz-make: wrote test %s: %zu topics of %zu questions in %s and %s\n", shown.c_str(),
              source.topics.size(), source.topics[0].texts.size(), PathText(size_path).c_str(),
              PathText(item_path).c_str());
  return 0;
}
