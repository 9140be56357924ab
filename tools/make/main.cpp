// quiz-make: writes the two files of a test from a source a person writes (a text of its own
// form, or a spreadsheet's CSV or TSV), and writes an existing test back as such a source.
#include <cstdio>
#include <filesystem>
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
#include "tools/make/formats.h"
#include "tools/make/page.h"
#include "tools/make/source.h"
#include "tools/make/write_files.h"

namespace {

// Turns the command line into one Options value and runs one of three flows: making a test's two
// files from a source, exporting a test as a source, or building the browser page around a test.
// Each flow builds its whole result in memory and writes it last, so a refusal comes before any
// output exists. Helpers that may stop a run return an optional exit status, where an empty one
// means go on. Problems go to standard error, and a flow's return value becomes the exit status.
constexpr const char* kUsage =
    "usage: quiz-make SOURCE NAME\n"
    "       quiz-make --export NAME OUTPUT\n"
    "       quiz-make --page SOURCE|NAME OUTPUT.html\n"
    "options: --encoding ENC, --format FMT, --separator SEP (quiz-make --help tells them)\n";

// The limits, the option values and the exit statuses are repeated here as plain text, so a change
// to any of them in code must be carried over by hand.
constexpr const char* kHelp =
    "usage: quiz-make [--encoding ENC] [--format FMT] [--separator SEP] SOURCE NAME\n"
    "       quiz-make --export [--format FMT] NAME OUTPUT\n"
    "       quiz-make --page [--encoding ENC] [--format FMT] SOURCE|NAME OUTPUT.html\n"
    "\n"
    "Writes the test NAME (the size file NAME1 and the item file NAME, in CP866 with CR LF)\n"
    "from SOURCE (\"-\": standard input): a spreadsheet's CSV or TSV export, or a text\n"
    "source. A spreadsheet holds one column per topic, the topics' names in its first row\n"
    "and one question in every further row:\n"
    "\n"
    "  Capitals,Rivers,Writers  the separator of a CSV is a comma or a semicolon, whichever\n"
    "  Москва,Волга,Пушкин      its first row uses\n"
    "  Париж,Нил,\"Толстой, Лев\" a cell between double quotes may hold the separator\n"
    "\n"
    "A text source:\n"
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
    "two topics. A source that breaks a rule is refused with its lines (and cells) and\n"
    "reasons, and nothing is written. The files are written whole or not at all.\n"
    "\n"
    "  --encoding ENC   the source's code page: utf-8 (the default, a byte order mark or\n"
    "                   not), cp1251 (a Russian spreadsheet's plain \"CSV\") or cp866\n"
    "  --format FMT     text, csv or tsv; by default from the extension (.csv, .tsv),\n"
    "                   otherwise text\n"
    "  --separator SEP  a CSV's separator, ',' or ';', in place of the header row's\n"
    "  --export         writes the test NAME, found as the quiz finds it, as OUTPUT in\n"
    "                   UTF-8: a text source (.txt, .quiz, or \"-\" for standard output),\n"
    "                   a CSV (.csv) or a TSV (.tsv); it says what a test made from it\n"
    "                   again would not give back byte for byte\n"
    "  --page           writes the browser page as the one file OUTPUT.html, holding the\n"
    "                   program and the test NAME (as the quiz finds it) or the test made\n"
    "                   from SOURCE: it opens from the disk, offline\n"
    "\n"
    "Exit status: 0 written, 1 the source or the name refused, 2 the files could not be\n"
    "written, 64 a usage error.\n";

constexpr const char* kTool = "quiz-make";
constexpr int kRefused = 1;
// Also the status of MakeTest when its source cannot be read or the made test does not check
// clean, not just of a failed write.
constexpr int kNotWritten = 2;

struct Options {
  bool export_test = false;
  bool page = false;  // --page
  tools::ReadOptions read;
  // Kept apart from read.kind, which starts as kText and so cannot tell "--format text" from no
  // --format at all. KindOfSource, OutputKind and MakePage depend on that difference.
  std::optional<tools::SourceKind> kind;  // given by --format
  // Exactly two once TakeCommandLine succeeds; their meaning depends on the mode: source and name,
  // name and output, or source-or-name and output.
  std::vector<std::string> operands;
};

// The command line into `options`; a status to end with at once, or none.
std::optional<int> TakeCommandLine(int argc, char** argv, Options& options) {
  // Carries an option from take_option to the take_operand call that brings its value. The lambdas
  // below hold references to these locals, so they may be used only while this function runs.
  std::string pending;  // an option whose value is the next argument
  std::optional<std::string> refused;
  // Returns true even for a bad value, because the option itself was recognised; the complaint
  // travels in `refused` and is reported with its own message.
  const auto take_value = [&](std::string_view option, std::string_view value) -> bool {
    if (option == "--encoding") {
      const std::optional<tools::Encoding> encoding = tools::EncodingNamed(value);
      if (!encoding) refused = "--encoding takes utf-8, cp1251 or cp866, not " + std::string(value);
      if (encoding) options.read.encoding = *encoding;
    } else if (option == "--format") {
      options.kind = tools::KindNamed(value);
      if (!options.kind) refused = "--format takes text, csv or tsv, not " + std::string(value);
    } else {
      if (value == "," || value == ";") {
        options.read.separator = value[0];
      } else {
        refused = "--separator takes ',' or ';'";
      }
    }
    return true;
  };
  tools::CommandLine line;
  line.tool = kTool;
  line.version = QUIZ_VERSION;
  line.usage = kUsage;
  line.help = kHelp;
  line.take_option = [&](std::string_view arg) {
    // While an option waits for its value, no further option is accepted, so "--format --export"
    // does not set export_test.
    if (!pending.empty()) return false;
    // The assignment is also the return value: it sets the flag and answers true, that the
    // argument was taken.
    if (arg == "--export") return options.export_test = true;
    if (arg == "--page") return options.page = true;
    for (const std::string_view option : {"--encoding", "--format", "--separator"}) {
      if (arg == option) {
        pending = std::string(option);
        return true;
      }
      // The joined form: for "--format=csv" the first 9 characters equal "--format=" and the rest,
      // "csv", is the value. An argument shorter than that just compares unequal, since substr
      // stops at its end.
      if (arg.substr(0, option.size() + 1) == std::string(option) + "=") {
        return take_value(option, arg.substr(option.size() + 1));
      }
    }
    return false;
  };
  // An argument that follows a waiting option is that option's value and never reaches the
  // operands. Handing back `refused` reports a bad value at once; the joined form can only answer
  // true or false, so its complaint waits until after the reading.
  line.take_operand = [&](const char* arg) -> std::optional<std::string> {
    if (!pending.empty()) {
      take_value(pending, arg);
      pending.clear();
      return refused;
    }
    options.operands.emplace_back(arg);
    return std::nullopt;
  };
  if (const std::optional<int> status = tools::ReadCommandLine(line, argc, argv)) return *status;
  if (refused) return tools::UsageError(kTool, *refused, kUsage);
  // Reached when the line ends right after an option, as in "quiz-make a.csv TEST --format".
  if (!pending.empty()) return tools::UsageError(kTool, pending + " needs a value", kUsage);
  // The message follows the mode, with --page tested before --export, the same precedence main
  // uses when both are given.
  if (options.operands.size() != 2) {
    return tools::UsageError(kTool,
                             options.operands.size() > 2 ? "too many arguments"
                             : options.page ? "a source or test name and an output are needed"
                             : options.export_test ? "a test name and an output are needed"
                                                   : "a source and a test name are needed",
                             kUsage);
  }
  // Only an encoding other than the default is refused: "--encoding utf-8" with --export asks for
  // what is written anyway.
  if (options.export_test && options.read.encoding != tools::Encoding::kUtf8) {
    return tools::UsageError(kTool, "--export writes UTF-8 only", kUsage);
  }
  return std::nullopt;
}

// Appends the whole of a file, or of standard input for "-", to `bytes`. On false, `bytes` may
// already hold the part read before the failure, so callers must not use it as a source.
bool ReadInput(const std::string& path, std::string& bytes) {
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  // fread gives 0 both at the end and on an error; ferror tells them apart, and it must be asked
  // before the file is closed.
  const bool ok = std::ferror(file) == 0;
  if (file != stdin) std::fclose(file);
  return ok;
}

// Joins the parts into an absolute path: {"home", "tests"} gives "/home/tests", and no parts at
// all give the root, "/".
std::string PathText(const storage::HostPath& path) {
  std::string text;
  for (const std::string& part : path) text += "/" + part;
  return text.empty() ? "/" : text;
}

// Returns the status so that a caller can report and leave in one statement.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
  return kRefused;
}

// "capitals.csv:B7 (line 7)", "capitals.txt:5:12", "capitals.txt".
std::string Where(const std::string& path, const tools::SourceError& e) {
  // A cell, when known, leads and the line follows in brackets; a text source has no cells and
  // gets the plain line and column. A column of 0 means unknown and is left out, and a line of 0
  // means the problem concerns the whole source.
  if (!e.cell.empty()) {
    return path + ":" + e.cell + " (line " + std::to_string(e.line) +
           (e.column > 0 ? ", column " + std::to_string(e.column) : "") + ")";
  }
  if (e.line == 0) return path;
  return path + ":" + std::to_string(e.line) + (e.column > 0 ? ":" + std::to_string(e.column) : "");
}

void PrintProblems(const std::string& path, const tools::Source& source) {
  // Notes do not refuse a source, so they are printed for an accepted one too; only `errors`
  // decides whether the callers go on.
  for (const tools::SourceError& e : source.notes) {
    std::fprintf(stderr, "%s: note: %s\n", Where(path, e).c_str(), e.reason.c_str());
  }
  for (const tools::SourceError& e : source.errors) {
    std::fprintf(stderr, "%s: error: %s\n", Where(path, e).c_str(), e.reason.c_str());
  }
}

// The test name from its argument, as the quiz's prompt takes it; a status when refused.
std::optional<int> TakeTestName(const std::string& argument, std::string& name) {
  // On success `name` is in the quiz's own encoding, not UTF-8, which is why messages pass it
  // through ToUtf8 first.
  std::string error;
  if (!tools::TestNameFromArgument(argument, name, error)) {
    return tools::UsageError(kTool, error, kUsage);
  }
  if (name.empty()) return tools::UsageError(kTool, "the test name is empty", kUsage);
  return std::nullopt;
}

// Where the quiz will find the two files of the test, by its own naming rules and search.
struct Placed {
  // `size` belongs to the name with "1" appended, `item` to the name as given. Both are lists of
  // path parts from the root, turned into text by PathText.
  storage::HostPath size, item;
};
std::optional<int> PlaceTest(host::PosixFileSystem& files, const std::string& name,
                             Placed& placed) {
  const std::string size_name = console::JoinTexts(name, "1");
  const std::string shown = console::ToUtf8(name);
  // Naming failures arrive as a ProgramEnd exception; here they become an ordinary refusal with
  // the message of that number. `placed` is complete only when no status is returned.
  try {
    const std::size_t depth = files.CurrentDirectory().size();
    const std::string size_resolved = storage::ResolveName(size_name, depth).Text();
    const std::string item_resolved = storage::ResolveName(name, depth).Text();
    // The resolved names are compared, not the typed ones, which always differ by the "1". Were
    // both to resolve to one file, the size file and the item file would need the same place, so
    // this is settled before either is placed.
    if (size_resolved == item_resolved) {
      return Refuse("the quiz would read " + shown + "1 and " + shown +
                    " from one file, since the appended 1 falls beyond the name's extension: "
                    "choose a shorter name or extension");
    }
    placed.size = storage::PlaceFile(files, size_name);
    placed.item = storage::PlaceFile(files, name);
  } catch (const console::ProgramEnd& end) {
    return Refuse("the quiz cannot take the test name " + shown + ": " +
                  console::FailureMessage(end.number));
  }
  return std::nullopt;
}

// The made files as the quiz will read them, checked in memory before anything is written.
bool ChecksClean(host::PosixFileSystem& files, const std::string& name, const Placed& placed,
                 const tools::TestBytes& bytes, const std::string& source_path) {
  // Holds only the current directory and the two made files at their future places. CheckTest
  // therefore searches for the name from the same directory as on the disk, but sees the new bytes
  // and not those of an older test.
  storage::MemoryFileSystem made;
  made.AddDirectory(PathText(files.CurrentDirectory()));
  made.SetCurrentDirectory(PathText(files.CurrentDirectory()));
  made.AddFile(PathText(placed.size), bytes.size);
  made.AddFile(PathText(placed.item), bytes.items);
  const tools::CheckReport check = tools::CheckTest(made, name);
  if (check.ExitStatus() == 0) return true;
  std::fprintf(stderr, "%s: the test made from %s would not check clean:\n%s", kTool,
               source_path.c_str(), tools::FormatReport(check, false).c_str());
  return false;
}

// An explicit --format wins over the extension, so "--format tsv list.csv" is read as TSV. With
// neither, as for "-", the source is a text source.
tools::SourceKind KindOfSource(const Options& options, const std::string& path) {
  if (options.kind) return *options.kind;
  return tools::KindOfPath(path).value_or(tools::SourceKind::kText);
}

int MakeTest(const Options& options) {
  const std::string& source_path = options.operands[0];
  std::string name;
  // The name is taken before the source is read, so a bad name is reported without first waiting
  // for standard input.
  if (const std::optional<int> status = TakeTestName(options.operands[1], name)) return *status;
  std::string bytes;
  if (!ReadInput(source_path, bytes)) {
    std::fprintf(stderr, "%s: cannot read %s\n", kTool, source_path.c_str());
    return kNotWritten;
  }
  // A copy, since the kind is settled only here and `options` is const.
  tools::ReadOptions read = options.read;
  read.kind = KindOfSource(options, source_path);
  const tools::Source source = tools::ReadAnySource(bytes, read);
  PrintProblems(source_path, source);
  if (!source.errors.empty()) {
    std::fprintf(stderr, "%s: %s refused, nothing written\n", kTool, source_path.c_str());
    return kRefused;
  }

  host::PosixFileSystem files;
  Placed placed;
  // Placing needs only the name, but comes after the source is accepted: MakeTestBytes and
  // everything below rely on a source without errors.
  if (const std::optional<int> status = PlaceTest(files, name, placed)) return *status;
  const tools::TestBytes made = tools::MakeTestBytes(source);
  if (!ChecksClean(files, name, placed, made, source_path)) return kNotWritten;

  // Both files are handed over in one call, since a size file and an item file from different runs
  // would not describe the same test.
  const tools::WriteResult wrote =
      tools::WriteFilePair({PathText(placed.size), made.size}, {PathText(placed.item), made.items});
  // The "nothing written" ending is added only when `untouched` says so; otherwise the error text
  // stands alone and makes no such promise.
  if (!wrote.written) {
    std::fprintf(stderr, "%s: %s%s\n", kTool, wrote.error.c_str(),
                 wrote.untouched ? "; nothing written" : "");
    return kNotWritten;
  }
  // Taking topics[0] relies on the source having been accepted: a source with too few topics has
  // errors and returned above. Its count stands for all, as topics must be of equal length.
  std::printf("%s: wrote test %s: %zu topics of %zu questions in %s and %s\n", kTool,
              console::ToUtf8(name).c_str(), source.topics.size(), source.topics[0].texts.size(),
              PathText(placed.size).c_str(), PathText(placed.item).c_str());
  return 0;
}

// Where the bytes first differ, for a note: "line 3 (byte 17)".
std::string FirstDifference(const std::string& made, const std::string& old) {
  // Stops at the first unequal byte, or at the shorter length when one text is the beginning of
  // the other.
  std::size_t at = 0;
  while (at < made.size() && at < old.size() && made[at] == old[at]) ++at;
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i) line += old[i] == '\n';
  return "line " + std::to_string(line) + " (byte " + std::to_string(at) + ")";
}

// What a test made again from the written source gives other than the test's own files.
std::vector<std::string> RoundTripDifferences(const tools::CheckReport& report,
                                              const std::string& written,
                                              const tools::ReadOptions& read,
                                              const std::string& output) {
  std::vector<std::string> differences;
  // Reads the text just produced with the same kind it was written in, which tests the export by
  // the path a later MakeTest takes.
  const tools::Source again = tools::ReadAnySource(written, read);
  for (const tools::SourceError& e : again.errors) {
    differences.push_back("quiz-make will refuse it: " + Where(output, e) + ": " + e.reason);
  }
  // A refused source makes no test, so there are no bytes to compare.
  if (!again.errors.empty()) return differences;
  const tools::TestBytes made = tools::MakeTestBytes(again);
  // A file that cannot be read again compares as empty.
  std::string old_size, old_items;
  ReadInput(report.size_path, old_size);
  ReadInput(report.item_path, old_items);
  if (made.size != old_size) {
    differences.push_back("the size file will differ from " + report.size_path + " from its " +
                          FirstDifference(made.size, old_size) + " on");
  }
  if (made.items != old_items) {
    differences.push_back("the item file will differ from " + report.item_path + " from its " +
                          FirstDifference(made.items, old_items) + " on");
  }
  // The checker's problems are offered only as reasons for a difference; a test that has problems
  // but comes back byte for byte gives an empty list.
  if (!differences.empty()) {
    for (const tools::Problem& p : report.problems) {
      differences.push_back("since " + p.message);
    }
  }
  return differences;
}

// The kind of source --export writes: told, or from the output's extension ("-": a text source).
std::optional<tools::SourceKind> OutputKind(const Options& options, const std::string& output) {
  // Unlike KindOfSource there is no final fallback to text: an empty result is passed on, and
  // ExportTest ends with a usage error.
  if (options.kind) return options.kind;
  if (output == "-") return tools::SourceKind::kText;
  return tools::KindOfPath(output);
}

// Whether the output would overwrite one of the test's own files.
bool IsFileOf(const std::string& output, const tools::CheckReport& report) {
  std::error_code error;
  for (const std::string& file : {report.size_path, report.item_path}) {
    // Compares the files themselves, so another spelling of the path or a link to the file is
    // caught too. The error_code form keeps an output that does not exist yet from throwing; it
    // just counts as not equivalent.
    if (output != "-" && std::filesystem::equivalent(output, file, error)) return true;
  }
  return false;
}

// The test's texts, topic by topic, as the quiz reads them.
tools::TopicTexts TextsOf(const tools::CheckReport& report) {
  tools::TopicTexts topics;
  for (const tools::CheckedText& text : report.texts) {
    // Topics are numbered from 1 and the list grows on demand: a text of topic 3 met while one
    // topic is held makes the size 3 and lands at index 2. Texts keep the report's order within
    // their topic.
    if (topics.size() < static_cast<std::size_t>(text.topic)) topics.resize(text.topic);
    topics[text.topic - 1].push_back(text.text);
  }
  return topics;
}

// Reports a failed file write itself, so the caller only has to turn false into a status.
bool WriteOutput(const std::string& output, const std::string& written) {
  if (output == "-") return tools::WriteToStandardOutput(kTool, "the source", written);
  const tools::WriteResult wrote = tools::WriteFileWhole({output, written});
  if (!wrote.written) std::fprintf(stderr, "%s: %s; nothing written\n", kTool, wrote.error.c_str());
  return wrote.written;
}

int ExportTest(const Options& options) {
  std::string name;
  if (const std::optional<int> status = TakeTestName(options.operands[0], name)) return *status;
  const std::string& output = options.operands[1];
  const std::string shown = console::ToUtf8(name);
  // Starts from the defaults, not from options.read: the export is UTF-8, and its CSV is read back
  // with the separator chosen from its header row.
  tools::ReadOptions read;
  if (const std::optional<tools::SourceKind> kind = OutputKind(options, output)) {
    read.kind = *kind;
  } else {
    return tools::UsageError(kTool,
                             "the output's kind comes from its extension (.txt, .quiz, .csv, "
                             ".tsv) or from --format",
                             kUsage);
  }

  host::PosixFileSystem files;
  const tools::CheckReport report = tools::CheckTest(files, name);
  // A report may list problems without failing. Such a test is still exported, and its problems
  // serve RoundTripDifferences later.
  if (report.Fails()) {
    std::fprintf(stderr, "%s", tools::FormatReport(report, false).c_str());
    return Refuse("the quiz cannot load the test " + shown + ", nothing written");
  }
  // Must come before WriteOutput, which would otherwise replace a file of the very test being
  // exported.
  if (IsFileOf(output, report)) {
    return Refuse(output + " is a file of the test " + shown + " itself, nothing written");
  }
  const tools::TopicTexts topics = TextsOf(report);
  const std::string shown_output = output == "-" ? "the source" : output;
  const std::string written = tools::WriteSource(
      topics, read.kind,
      "The test " + shown + " (" + report.size_path + " and " + report.item_path +
          "), written back by quiz-make.\nMade into its two files again with:  quiz-make " +
          (output == "-" ? std::string("SOURCE") : output) + " " + shown);
  // Worked out from memory before the write, but printed only after it succeeds, since the
  // differences describe an output that exists.
  const std::vector<std::string> differences =
      RoundTripDifferences(report, written, read, shown_output);
  if (!WriteOutput(output, written)) return kNotWritten;

  // With "-" standard output carries the source itself, so the summary moves to standard error to
  // keep it out of the data.
  std::fprintf(output == "-" ? stderr : stdout,
               "%s: wrote test %s as %s: %zu topics of %zu questions\n", kTool, shown.c_str(),
               shown_output.c_str(), topics.size(),
               topics.empty() ? std::size_t{0} : topics[0].size());
  // Differences are a warning only: the source was written, and the status stays 0.
  if (!differences.empty()) {
    std::fprintf(stderr, "%s: a test made from %s again will not be %s byte for byte:\n", kTool,
                 shown_output.c_str(), shown.c_str());
    for (const std::string& d : differences) std::fprintf(stderr, "  %s\n", d.c_str());
  }
  return 0;
}

// The browser page as one file, with the test NAME when the quiz finds it, else the test made
// from the source SOURCE.
int MakePage(const Options& options, const char* program) {
  const std::string& from = options.operands[0];
  const std::string& output = options.operands[1];
  tools::TestBytes test;
  std::string shown = from;
  host::PosixFileSystem files;
  std::string name;
  std::string error;
  // A source by its extension or --format; otherwise a test the quiz finds, else a text source.
  const bool source_named = options.kind || tools::KindOfPath(from);
  // An argument that is no valid test name is not an error here, as it may still be a source's
  // path; `error` is dropped and an empty report stands for "no test found".
  const tools::CheckReport report =
      !source_named && tools::TestNameFromArgument(from, name, error) && !name.empty()
          ? tools::CheckTest(files, name)
          : tools::CheckReport{};
  // Empty paths mark the empty report. Equal paths mean size and items would come from one file,
  // the case PlaceTest refuses; here it falls through to reading a source.
  if (!report.size_path.empty() && report.size_path != report.item_path && !report.Fails()) {
    ReadInput(report.size_path, test.size);
    ReadInput(report.item_path, test.items);
  } else {
    std::string bytes;
    if (!ReadInput(from, bytes)) {
      return Refuse(from + " is neither a test the quiz finds nor a source that can be read");
    }
    tools::ReadOptions read = options.read;
    read.kind = KindOfSource(options, from);
    const tools::Source source = tools::ReadAnySource(bytes, read);
    PrintProblems(from, source);
    if (!source.errors.empty()) return Refuse(from + " refused, nothing written");
    test = tools::MakeTestBytes(source);
    // The page shows the source's file name without folder and extension: "lists/capitals.csv"
    // becomes "capitals". For a test found by name, the argument is shown as typed.
    shown = std::filesystem::path(from).stem().string();
  }
  std::error_code error_code;
  // On Linux this link names the running program's real file, even when it was started through
  // PATH or a symbolic link. Elsewhere argv[0], taken from the current directory, has to do.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error_code);
  if (error_code) self = std::filesystem::absolute(program);
  std::filesystem::path found;
  const std::optional<tools::PageFiles> page = tools::ReadPage(tools::PageFolders(self), found);
  if (!page) {
    std::fprintf(stderr,
                 "%s: the built page was not found (in $QUIZ_PAGE_DIR, share/quiz/page beside the "
                 "program's folder, or web/site of the build), nothing written\n",
                 kTool);
    return kNotWritten;
  }
  const tools::WriteResult wrote =
      tools::WriteFileWhole({output, tools::OnePage(*page, test, shown)});
  if (!wrote.written) {
    std::fprintf(stderr, "%s: %s; nothing written\n", kTool, wrote.error.c_str());
    return kNotWritten;
  }
  std::printf("%s: wrote the page %s with the test %s (the page from %s)\n", kTool, output.c_str(),
              shown.c_str(), found.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = TakeCommandLine(argc, argv, options)) return *status;
  // Tested first, so --page wins when --export is given as well. Only this flow needs argv[0], to
  // find the built page near the program.
  if (options.page) return MakePage(options, argv[0]);
  return options.export_test ? ExportTest(options) : MakeTest(options);
}
