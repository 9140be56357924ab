// The checks of a test: the load watched field by field, the bytes of both files, the counts,
// the texts, and the runs played through the quiz's drawing steps.
#include "tools/check/checker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "console/cp866.h"
#include "console/failure.h"
#include "console/numbers.h"
#include "console/screen.h"
#include "console/text.h"
#include "quiz/line_labels.h"
#include "quiz/run.h"
#include "quiz/screens.h"
#include "quiz/state.h"
#include "storage/input_file.h"
#include "storage/names.h"
#include "storage/report.h"
#include "tools/common/utf8.h"

namespace tools {

namespace {

using console::Number;
using storage::FieldSpan;
using storage::HostPath;

// Runs played through before a test whose counts are odd is taken to run.
constexpr int kRunsPlayed = 10;

std::string PathText(const HostPath& path) {
  if (path.empty()) return "/";
  std::string text;
  for (const std::string& part : path) text += "/" + part;
  return text;
}

// CP866 bytes for a message: control bytes as names, the rest as the screen shows it.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    switch (c) {
      case '\t':
        out += "<TAB>";
        break;
      case '\n':
        out += "<LF>";
        break;
      case '\r':
        out += "<CR>";
        break;
      default:
        out += console::ToUtf8(std::string_view(&c, 1), true);
    }
  }
  return out;
}

std::string Quoted(std::string_view cp866) {
  return "\"" + Shown(cp866) + "\"";
}

std::string NumberText(Number value) {
  std::string text = console::FormatNumber(value);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The report line the quiz would write, without its line ends.
std::string ReportLine(const console::ProgramEnd& end) {
  std::string line = storage::FailureReport(end.number, end.line);
  while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.erase(0, 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return "the quiz ends with \"" + console::ToUtf8(line) + "\"";
}

// What the observer saw of one opened file.
struct WatchedFile {
  HostPath path;
  struct Field {
    std::string collected;
    FieldSpan span;
  };
  std::vector<Field> fields;
  bool failed = false;  // a read failed while collecting
  std::uint64_t failed_begin = 0;
  std::uint64_t failed_reached = 0;
};

class Recorder : public storage::FieldObserver {
 public:
  void Opened(const HostPath& path) override { files.push_back({path, {}, false, 0, 0}); }
  void Collected(const std::string& collected, const FieldSpan& span) override {
    files.back().fields.push_back({collected, span});
  }
  void CollectFailed(std::uint64_t begin, std::uint64_t reached) override {
    files.back().failed = true;
    files.back().failed_begin = begin;
    files.back().failed_reached = reached;
  }
  std::vector<WatchedFile> files;
};

// A file's bytes with its lines: a line ends after LF, or after a CR that no LF follows.
struct FileBytes {
  std::string bytes;
  std::uint64_t data_end = 0;  // the first Ctrl-Z, or the size
  std::vector<std::uint64_t> starts{0};

  void Index() {
    const std::size_t z = bytes.find('\x1A');
    data_end = z == std::string::npos ? bytes.size() : z;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' ||
          (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
        starts.push_back(i + 1);
      }
    }
  }
  std::size_t LineOf(std::uint64_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                    starts.begin());
  }
  // The line on which a field's content ends: its stopping byte, or at the end of the data the
  // last byte before it that is no line end.
  std::size_t LastLineOf(const FieldSpan& span) const {
    std::uint64_t at = span.stop;
    if (at >= data_end) {
      at = data_end;
      while (at > span.begin && (bytes[at - 1] == '\r' || bytes[at - 1] == '\n')) --at;
      if (at > span.begin) --at;
    }
    return LineOf(at);
  }
  // The line of a place where the reader met the end: the last line with data on it.
  std::size_t EndLineOf(std::uint64_t offset) const {
    if (offset < data_end) return LineOf(offset);
    std::uint64_t at = data_end;
    while (at > 0 && (bytes[at - 1] == '\r' || bytes[at - 1] == '\n')) --at;
    return LineOf(at > 0 ? at - 1 : 0);
  }
  char At(std::uint64_t offset) const { return offset < bytes.size() ? bytes[offset] : '\0'; }
};

bool ReadAll(storage::FileSystem& fs, const HostPath& path, FileBytes& file) {
  int handle = -1;
  if (fs.Open(path, handle) != storage::FsResult::kOk) return false;
  char block[4096];
  std::size_t got = 0;
  bool ok = true;
  for (;;) {
    if (fs.Read(handle, block, sizeof block, got) != storage::FsResult::kOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    file.bytes.append(block, got);
  }
  fs.Close(handle);
  file.Index();
  return ok;
}

// A count field written as a plain decimal number: sign, digits, at most one point.
bool IsPlainNumber(std::string_view field) {
  std::size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < field.size(); ++i) {
    if (field[i] >= '0' && field[i] <= '9') {
      ++digits;
    } else if (field[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0;
}

// Why a number fails in the quiz's own words, by failure number.
std::string FailureCause(int number) {
  switch (number) {
    case console::kFileNotFound:
      return "no file there has this name, in any letter case";
    case console::kPathNotFound:
      return "a directory on the way does not exist";
    case console::kBadFileName:
      return "the name breaks the naming rules (a refused character, a second dot, a name part "
             "longer than eight characters before a dot, or more than 129 characters)";
    case console::kBadFileNameOrNumber:
      return "the name is empty";
    case console::kDeviceUnavailable:
      return "the name names a device or a drive this host does not have (only C: exists)";
    case console::kPathFileAccessError:
      return "the name is a directory or no regular file, or the file may not be read";
    case console::kPermissionDenied:
      return "the file is locked";
    case console::kDeviceIoError:
    case console::kDiskNotReady:
    case console::kDiskMediaError:
      return "the drive failed";
    default:
      return {};
  }
}

class Checker {
 public:
  Checker(storage::FileSystem& fs, CheckReport& report) : fs_(fs), r_(report) {}

  void Run(std::string_view typed) {
    r_.base_name = typed.empty() ? std::string("test") : std::string(typed);
    const std::string size_typed = console::JoinTexts(r_.base_name, "1");
    const HostPath cwd = fs_.CurrentDirectory();
    r_.working_directory = PathText(cwd);
    const std::optional<storage::ResolvedName> size_name = Resolve(size_typed, cwd.size());
    const std::optional<storage::ResolvedName> item_name = Resolve(r_.base_name, cwd.size());
    if (size_name && !size_name->components.empty()) r_.size_name = size_name->components.back();
    if (item_name && !item_name->components.empty()) r_.item_name = item_name->components.back();
    same_file_ = size_name && item_name && size_name->Text() == item_name->Text();

    Load();
    if (watched_.size() >= 1) {
      r_.size_path = PathText(watched_[0].path);
      ReadAll(fs_, watched_[0].path, size_);
    }
    if (watched_.size() >= 2) {
      r_.item_path = PathText(watched_[1].path);
      if (watched_[1].path == watched_[0].path) {
        item_ = size_;
      } else {
        ReadAll(fs_, watched_[1].path, item_);
      }
    }
    if (same_file_) {
      Add(Finding::kSizeIsItem, false, TestFile::kSize, 0,
          "the size file is the item file itself: the appended \"1\" falls beyond the name's "
          "extension, so the counts are the first fields of the item file, which the quiz then "
          "reads again from its start as texts");
    }
    if (!watched_.empty()) ScanBytes(TestFile::kSize, size_);
    if (watched_.size() >= 2 && watched_[1].path != watched_[0].path) {
      ScanBytes(TestFile::kItem, item_);
    }
    CheckSizeFile();
    ReportLoadFailure();
    if (r_.counts_read) CheckCounts();
    if (watched_.size() >= 2) CheckItemFile();
    if (!failure_ && r_.counts_read) PlayRuns();
    std::stable_sort(r_.problems.begin(), r_.problems.end(),
                     [](const Problem& a, const Problem& b) {
                       // The size file, the item file, then what lies in neither (the runs).
                       const auto rank = [](TestFile f) {
                         return f == TestFile::kNone ? 3 : static_cast<int>(f);
                       };
                       if (a.file != b.file) return rank(a.file) < rank(b.file);
                       return a.line < b.line;
                     });
  }

 private:
  static std::optional<storage::ResolvedName> Resolve(const std::string& typed, std::size_t depth) {
    try {
      return storage::ResolveName(typed, depth);
    } catch (const console::ProgramEnd&) {
      return std::nullopt;
    }
  }

  void Add(Finding finding, bool fails, TestFile file, std::size_t line, std::string message,
           std::int64_t offset = -1) {
    r_.problems.push_back({finding, fails, file, line, offset, std::move(message)});
  }

  void Load() {
    storage::Files files(fs_);
    Recorder recorder;
    files.SetObserver(&recorder);
    const int label = console::LineLabel();
    console::SetLineLabel(quiz::line::kChooseTest);
    try {
      storage::LoadTest(files, r_.base_name, r_.size, data_);
    } catch (const console::ProgramEnd& end) {
      failure_ = end;
    }
    console::SetLineLabel(label);
    files.CloseAllFiles();
    watched_ = std::move(recorder.files);
    // The values of the count fields, formed by the reader's own conversion: both counts were
    // read when both could be formed.
    for (std::size_t i = 0; !watched_.empty() && i < watched_[0].fields.size() && i < 2; ++i) {
      try {
        counts_[i] = storage::NumberOf(watched_[0].fields[i].collected);
      } catch (const console::ProgramEnd&) {
      }
    }
    r_.counts_read = counts_[0] && counts_[1];
  }

  void ScanBytes(TestFile file, const FileBytes& f) {
    const std::string& b = f.bytes;
    if (b.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      Add(Finding::kByteOrderMark, false, file, 1,
          "the file begins with a UTF-8 byte order mark (EF BB BF): the quiz takes it for the "
          "characters \"" +
              Shown(b.substr(0, 3)) + "\" at the start of the first field",
          0);
    }
    std::size_t lf_alone = 0;
    std::size_t first_lf_line = 0;
    for (std::uint64_t i = 0; i < f.data_end; ++i) {
      if (b[i] == '\0') {
        Add(Finding::kNulByte, false, file, f.LineOf(i), "a NUL byte: the reader drops it",
            static_cast<std::int64_t>(i));
      } else if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) {
        if (lf_alone++ == 0) first_lf_line = f.LineOf(i);
      }
    }
    if (lf_alone > 0) {
      Add(Finding::kLfLineEnd, false, file, first_lf_line,
          Plural(lf_alone, "line ends", "lines end") +
              " in LF alone (the first is this one): the quiz takes only CR LF or CR for a line "
              "end, so a field runs on over such lines");
    }
    if (f.data_end < b.size()) {
      const std::size_t after = b.size() - f.data_end - 1;
      Add(Finding::kCtrlZ, false, file, f.LineOf(f.data_end),
          "a Ctrl+Z byte: the file ends here for the quiz" +
              (after > 0 ? "; the " + Plural(after, "byte", "bytes") + " after it are never read"
                         : std::string()),
          static_cast<std::int64_t>(f.data_end));
    }
  }

  void CheckSizeFile() {
    if (watched_.empty()) return;
    const WatchedFile& w = watched_[0];
    const char* names[] = {"topic count", "questions per topic"};
    for (std::size_t i = 0; i < w.fields.size() && i < 2; ++i) {
      const WatchedFile::Field& field = w.fields[i];
      // A field whose value cannot be formed is told by the failure.
      if (IsPlainNumber(field.collected) || !counts_[i]) continue;
      const std::size_t line = size_.LineOf(field.span.begin);
      std::string message = "the " + std::string(names[i]) + " field " + Quoted(field.collected) +
                            " reads as " + NumberText(*counts_[i]);
      if (field.collected.empty()) {
        message += ": an empty field counts as 0";
      } else if (field.collected.find('\t') != std::string::npos) {
        message += ": a tab separates nothing; write the counts with a blank or a comma between";
      } else if (field.collected.find('\n') != std::string::npos) {
        message += ": a line end of LF alone separates nothing";
      } else {
        message += ": the counts are whole decimal numbers separated by blanks or a comma";
      }
      Add(Finding::kCountField, false, TestFile::kSize, line, message);
    }
    if (w.fields.size() >= 2 && !same_file_ && !(failure_ && watched_.size() == 1)) {
      const std::uint64_t from = w.fields[1].span.end;
      const std::string_view rest =
          std::string_view(size_.bytes)
              .substr(from, size_.data_end - std::min(from, size_.data_end));
      const std::size_t text = rest.find_first_not_of(std::string_view(" \t\r\n\0", 5));
      if (text != std::string_view::npos) {
        Add(Finding::kUnreadData, false, TestFile::kSize, size_.LineOf(from + text),
            "the size file goes on after the two counts: the quiz never reads this");
      }
    }
  }

  // The failure of the load, told at the place of the file where the quiz met it: the size file
  // not opened, its counts not read, the matrix not made or the item file not opened, or the
  // item file not read to its last text.
  void ReportLoadFailure() {
    if (!failure_) return;
    const std::string report = ReportLine(*failure_);
    const std::string cause = FailureCause(failure_->number);
    if (watched_.empty()) {
      Add(Finding::kLoadFailure, true, TestFile::kSize, 0,
          "the size file " + Name(r_.size_name, console::JoinTexts(r_.base_name, "1")) +
              " cannot be opened: " + report + (cause.empty() ? "" : " (" + cause + ")"));
    } else if (watched_.size() == 1 && !r_.counts_read) {
      ReportCountFailure(report, cause);
    } else if (watched_.size() == 1) {
      ReportMatrixFailure(report, cause);
    } else {
      ReportTextFailure(report, cause);
    }
  }

  // Where a failing read of the file stopped: in the field being collected, or at the last one
  // collected, whose value could not be formed.
  static std::uint64_t FailedAt(const WatchedFile& w) {
    return w.failed || w.fields.empty() ? w.failed_begin : w.fields.back().span.begin;
  }

  void ReportCountFailure(const std::string& report, const std::string& cause) {
    const WatchedFile& w = watched_[0];
    const std::size_t index = w.failed || w.fields.empty() ? w.fields.size() : w.fields.size() - 1;
    const std::string which = index == 0 ? "topic count" : "questions per topic";
    std::string why;
    switch (failure_->number) {
      case console::kInputPastEndOfFile:
        why = "the size file ends before the " + which;
        break;
      case console::kOverflow:
        why = "the " + which + " lies beyond the single-precision range";
        break;
      case console::kTypeMismatch:
        why = "the " + which + " has a % or & ending that does not suit it";
        break;
      case console::kIllegalFunctionCall:
        why = "a field longer than 32,766 bytes";
        break;
      default:
        why = "the size file cannot be read (" + cause + ")";
    }
    Add(Finding::kLoadFailure, true, TestFile::kSize, size_.EndLineOf(FailedAt(w)),
        why + ": " + report);
  }

  // The counts were read: the matrix could not be made, or the item file not opened.
  void ReportMatrixFailure(const std::string& report, const std::string& cause) {
    const double topics = std::nearbyint(double(r_.size.topics));
    const double questions = std::nearbyint(double(r_.size.questions));
    std::string why;
    switch (failure_->number) {
      case console::kSubscriptOutOfRange:
        why = topics < 0 || questions < 0
                  ? "a count rounds to a negative number"
                  : "the counts make a matrix of " +
                        NumberText(static_cast<Number>((topics + 1) * (questions + 1))) +
                        " cells, counting topic 0 and question 0 (at most 16,384)";
        break;
      case console::kOverflow:
        why = "a count rounds outside -32768..32767";
        break;
      case console::kOutOfMemory:
        why = "the matrix's cell table does not fit";
        break;
      default:
        Add(Finding::kLoadFailure, true, TestFile::kItem, 0,
            "the item file " + Name(r_.item_name, r_.base_name) + " cannot be opened: " + report +
                (cause.empty() ? "" : " (" + cause + ")"));
        return;
    }
    Add(Finding::kLoadFailure, true, TestFile::kSize,
        size_.LineOf(watched_[0].fields[0].span.begin), why + ": " + report);
  }

  void ReportTextFailure(const std::string& report, const std::string& cause) {
    const WatchedFile& w = watched_[1];
    std::string why;
    switch (failure_->number) {
      case console::kInputPastEndOfFile:
        why = "the item file holds only " + Plural(w.fields.size(), "text", "texts") + " of the " +
              std::to_string(Cells()) + " the counts ask for";
        break;
      case console::kIllegalFunctionCall:
        why = "a field longer than 32,766 bytes";
        break;
      case console::kOutOfStringSpace:
        why = "the texts do not fit in the quiz's text storage";
        break;
      default:
        why = "the item file cannot be read (" + cause + ")";
    }
    Add(Finding::kLoadFailure, true, TestFile::kItem, item_.EndLineOf(FailedAt(w)),
        why + ": " + report);
  }

  static std::string Name(const std::string& resolved, const std::string& typed) {
    return Quoted(resolved.empty() ? typed : resolved);
  }

  // The cells the load fills: whole topics and questions from 1 up to the counts.
  std::size_t TopicsFilled() const { return Filled(r_.size.topics); }
  std::size_t QuestionsFilled() const { return Filled(r_.size.questions); }
  static std::size_t Filled(Number count) {
    return count >= 1 ? static_cast<std::size_t>(std::floor(double(count))) : 0;
  }
  std::size_t Cells() const { return TopicsFilled() * QuestionsFilled(); }

  void CheckCounts() {
    const std::size_t line = size_.LineOf(watched_[0].fields[0].span.begin);
    const struct {
      Number value;
      const char* name;
      const char* unit;
    } counts[] = {{r_.size.topics, "topic count", "topics"},
                  {r_.size.questions, "questions per topic", "questions"}};
    for (const auto& c : counts) {
      const double v = c.value;
      const double rounded = std::nearbyint(v);
      if (v < 0 && rounded >= 0) {
        Add(Finding::kNegativeCount, false, TestFile::kSize, line,
            "the " + std::string(c.name) + " " + NumberText(c.value) +
                " is negative: it rounds to 0 and no " + c.unit + " are read");
      } else if (v != std::floor(v) && rounded >= 0) {
        Add(Finding::kFractionalCount, false, TestFile::kSize, line,
            "the " + std::string(c.name) + " " + NumberText(c.value) +
                " is no whole number: the quiz reads " + std::to_string(Filled(c.value)) + " " +
                c.unit + " of texts into a matrix made for " +
                NumberText(static_cast<Number>(rounded)) + ", while its draws reckon with " +
                NumberText(c.value));
      } else if (v == 0) {
        Add(Finding::kZeroCount, false, TestFile::kSize, line,
            "the " + std::string(c.name) +
                " is 0: a run has no questions, and the results show at once after every key");
      }
    }
    if (r_.size.topics > 0 && r_.size.topics < 3) {
      Add(Finding::kFewTopics, false, TestFile::kSize, line,
          "fewer than 3 topics: the candidates of a question come from three topics");
    }
    if (r_.size.questions > 0 && r_.size.questions < 2) {
      Add(Finding::kFewQuestions, false, TestFile::kSize, line,
          "fewer than 2 questions per topic: the right candidate is another question of the "
          "question's own topic");
    }
  }

  // The item file's texts in file order, each with its topic, question and line, and what the
  // quiz makes of it: where it stands, what it holds, and whether another topic has it too.
  void CheckItemFile() {
    const WatchedFile& w = watched_[1];
    std::map<std::string, std::pair<int, std::size_t>> first_topic;  // text: topic, line
    std::set<std::size_t> crowded;
    for (std::size_t i = 0; i < w.fields.size(); ++i) {
      CheckedText text = TextOf(i, w.fields[i]);
      CheckPlace(w.fields[i], text);
      if (i > 0) CheckCrowdedLine(w.fields[i - 1], text.line, crowded);
      CheckValue(text);
      CheckShared(text, first_topic);
      r_.texts.push_back(std::move(text));
    }
    if (!failure_) CheckUnreadTexts(w.fields.size());
  }

  CheckedText TextOf(std::size_t index, const WatchedFile::Field& field) const {
    const std::size_t per_topic = QuestionsFilled();
    CheckedText text;
    text.topic = per_topic == 0 ? 0 : static_cast<int>(index / per_topic) + 1;
    text.question = per_topic == 0 ? 0 : static_cast<int>(index % per_topic) + 1;
    text.line = item_.LineOf(field.span.begin);
    text.text = storage::TextValue(field.collected);
    return text;
  }

  static std::string Where(const CheckedText& text) {
    return " (topic " + std::to_string(text.topic) + ", question " + std::to_string(text.question) +
           ")";
  }

  // A text over several lines, and a quoted text that no double quote closes: the file ends
  // inside it, as a file cut off does.
  void CheckPlace(const WatchedFile::Field& field, const CheckedText& text) {
    const std::size_t last_line = item_.LastLineOf(field.span);
    const std::string lines = last_line > text.line ? "over lines " + std::to_string(text.line) +
                                                          " to " + std::to_string(last_line)
                                                    : std::string();
    // A field the reader takes as quoted begins with its double quote.
    const bool quoted = !field.collected.empty() && field.collected[0] == '"';
    if (quoted && (field.span.stop >= item_.data_end || item_.At(field.span.stop) != '"')) {
      Add(Finding::kOpenQuote, false, TestFile::kItem, text.line,
          "a double quote opens a text" + Where(text) + " that no double quote closes: it runs " +
              (lines.empty() ? "" : lines + ", ") + "to the end of the file, which may be cut off");
    } else if (!lines.empty()) {
      Add(Finding::kFieldOverLines, false, TestFile::kItem, text.line,
          "one text runs " + lines +
              (quoted ? ": a double quote opens a text that runs to the next double quote"
                      : ": their line ends are LF alone, which ends no text") +
              Where(text));
    }
  }

  // A line with a second text on it, told once for each line.
  void CheckCrowdedLine(const WatchedFile::Field& before, std::size_t line,
                        std::set<std::size_t>& crowded) {
    if (item_.LineOf(before.span.begin) != line || !crowded.insert(line).second) return;
    const char stop = item_.At(before.span.stop);
    Add(Finding::kFieldsOnOneLine, false, TestFile::kItem, line,
        "this line holds more than one text" +
            std::string(stop == ','
                            ? ": a comma ends a text; write a text with a comma between "
                              "double quotes"
                            : ": what follows a closing double quote is a text of its own"));
  }

  // What the screen makes of the text: nothing, a wrapped row, or CP866 letters for UTF-8.
  void CheckValue(const CheckedText& text) {
    if (text.text.empty()) {
      Add(Finding::kEmptyText, false, TestFile::kItem, text.line,
          "an empty text" + Where(text) + ": the quiz shows nothing there");
      return;
    }
    if (!quiz::FitsBehindLabel(text.text.size())) {
      Add(Finding::kLongText, false, TestFile::kItem, text.line,
          "a text of " + std::to_string(text.text.size()) + " bytes" + Where(text) +
              ": as a candidate it does not fit behind its label (77 at most) and starts on "
              "the next row" +
              (quiz::FitsBehindQuestionMark(text.text.size()) ? ""
                                                              : ", and so does it as a question"));
    }
    if (LooksLikeUtf8(text.text)) {
      Add(Finding::kUtf8Text, false, TestFile::kItem, text.line,
          "the text " + Quoted(text.text) + " looks like UTF-8 (\"" + text.text +
              "\"): the quiz shows the bytes as CP866; write the file in CP866 (quiz-make "
              "does)");
    }
  }

  // The same text in a second topic: a question could show it as a wrong candidate.
  void CheckShared(const CheckedText& text,
                   std::map<std::string, std::pair<int, std::size_t>>& first_topic) {
    if (text.text.empty()) return;
    const auto [it, fresh] = first_topic.emplace(text.text, std::make_pair(text.topic, text.line));
    if (fresh || it->second.first == text.topic) return;
    Add(Finding::kSharedText, false, TestFile::kItem, text.line,
        "the text " + Quoted(text.text) + Where(text) + " stands in topic " +
            std::to_string(it->second.first) + " too (line " + std::to_string(it->second.second) +
            "): a question could then have two right-looking candidates");
  }

  // Reads on past the texts the quiz takes, with the same reader, to tell what it leaves. Only
  // the end of the file ends the count; a read that fails before it is told, since what lies
  // beyond is then unknown.
  void CheckUnreadTexts(std::size_t read) {
    storage::Files files(fs_);
    Recorder recorder;
    files.SetObserver(&recorder);
    std::size_t unread = 0;
    std::uint64_t first = 0;
    std::optional<console::ProgramEnd> stopped;
    try {
      files.OpenInputFile(r_.base_name, 1);
      for (std::size_t i = 0;; ++i) {
        const std::string text = files.ReadTextField(1);
        if (i < read || text.empty()) continue;
        if (unread++ == 0) first = recorder.files.back().fields.back().span.begin;
      }
    } catch (const console::ProgramEnd& end) {
      if (end.number != console::kInputPastEndOfFile) stopped = end;
    }
    files.CloseAllFiles();
    if (unread > 0) {
      Add(Finding::kUnreadData, false, TestFile::kItem, item_.LineOf(first),
          Plural(unread, "more text from here is", "more texts from here are") +
              " never read: the counts ask for " + std::to_string(Cells()));
    }
    if (stopped) {
      const WatchedFile* w = recorder.files.empty() ? nullptr : &recorder.files.back();
      const std::uint64_t at = w == nullptr || (!w->failed && w->fields.empty()) ? 0
                               : w->failed                                       ? w->failed_reached
                                           : w->fields.back().span.end;
      const std::string cause = FailureCause(stopped->number);
      const std::string message = console::FailureMessage(stopped->number);
      const std::string why = stopped->number == console::kIllegalFunctionCall
                                  ? "a field longer than 32,766 bytes"
                                  : (cause.empty() ? "" : cause + ": ") + "\"" + message + "\"";
      Add(Finding::kUnreadData, false, TestFile::kItem, item_.EndLineOf(at),
          "after the texts the quiz reads, the item file cannot be read on from here (" + why +
              "): the quiz never reads this far, but what lies beyond is not checked");
    }
  }

  // The runs as the quiz makes them, from the program's start: each question's draw, its cell,
  // the draws of the candidates and their cells, in the order of the quiz's steps.
  void PlayRuns() {
    if (quiz::EveryRunFinishes(r_.size)) return;
    // The cells a run reads, in the places where the quiz's screens read them; `cell` is the
    // one being read, while one is.
    struct CellReads final : quiz::RunHooks {
      CellReads(storage::TestData& data, const quiz::QuizState& state) : data(data), state(state) {}
      void QuestionLocated() override { Read(state.current); }
      void CandidatesPlaced(const quiz::Placement& placed) override {
        for (const Number topic : {placed.first, placed.second, placed.third}) {
          Read({topic, state.choices.o});
        }
      }
      void Read(const quiz::Location& at) {
        read = at;
        cell = &read;
        data.At(at.topic, at.question);
        cell = nullptr;
      }
      storage::TestData& data;
      const quiz::QuizState& state;
      quiz::Location read;
      const quiz::Location* cell = nullptr;
    };
    console::RandomSource random;
    quiz::QuizState state;
    state.size = r_.size;
    CellReads reads(data_, state);
    const int label = console::LineLabel();
    for (int run = 1; run <= kRunsPlayed; ++run) {
      state.asked = 0;
      try {
        quiz::PlayRun(state, random, reads);
      } catch (const console::ProgramEnd& end) {
        console::SetLineLabel(label);
        AddRunFailure(end, run, state.asked, quiz::QuestionsInRun(r_.size), reads.cell);
        return;
      }
    }
    console::SetLineLabel(label);
  }

  void AddRunFailure(const console::ProgramEnd& end, int run, Number asked, Number total,
                     const quiz::Location* cell) {
    std::string why;
    if (end.number == console::kIllegalFunctionCall && end.line == quiz::line::kFirstOtherTopic) {
      why = "a question needs another topic for its candidates";
    } else if (end.number == console::kIllegalFunctionCall &&
               end.line == quiz::line::kSecondOtherTopic) {
      why = "a question needs two other topics for its candidates";
    } else if (end.number == console::kIllegalFunctionCall && end.line == quiz::line::kChoices) {
      why = "a question needs another question of its own topic";
    } else if (cell != nullptr) {
      why = "topic " + NumberText(cell->topic) + ", question " + NumberText(cell->question) +
            " lies outside the matrix of topics 0 to " + std::to_string(data_.Upper(1)) +
            " and questions 0 to " + std::to_string(data_.Upper(2));
    } else if (asked == 0) {
      why = "the " + NumberText(total) + " questions of a run cannot be counted out";
    }
    const std::string when = run == 1 ? "the first run after the quiz starts"
                                      : "run " + std::to_string(run) + " after the quiz starts";
    const std::string at =
        asked == 0 ? " ends before its first question"
                   : " ends at question " + NumberText(asked) + " of " + NumberText(total);
    Add(Finding::kRunFailure, true, TestFile::kNone, 0,
        when + at + (why.empty() ? "" : ", since " + why) + ": " + ReportLine(end));
  }

  storage::FileSystem& fs_;
  CheckReport& r_;
  storage::TestData data_;
  std::optional<console::ProgramEnd> failure_;
  std::optional<Number> counts_[2];
  std::vector<WatchedFile> watched_;
  FileBytes size_, item_;
  bool same_file_ = false;
};

// A host path for the report: below the working directory it is given from there.
std::string ShortPath(const std::string& path, const std::string& working_directory) {
  const std::string prefix = working_directory == "/" ? "/" : working_directory + "/";
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

}  // namespace

bool CheckReport::Fails() const {
  return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return p.fails; });
}

int CheckReport::ExitStatus() const {
  if (Fails()) return 2;
  return problems.empty() ? 0 : 1;
}

CheckReport CheckTest(storage::FileSystem& fs, std::string_view base_name) {
  CheckReport report;
  Checker(fs, report).Run(base_name);
  return report;
}

std::string FormatReport(const CheckReport& r, bool listing) {
  const std::string size_file =
      r.size_path.empty() ? Shown(r.size_name) : ShortPath(r.size_path, r.working_directory);
  const std::string item_file =
      r.item_path.empty() ? Shown(r.item_name) : ShortPath(r.item_path, r.working_directory);
  std::string out;
  if (listing) {
    out += "test " + Quoted(r.base_name) + " in " + r.working_directory + "\n";
    out += "  size file  " + (r.size_path.empty() ? "(not opened)" : size_file) +
           (r.size_name.empty() ? "" : "  [" + Shown(r.size_name) + "]") + "\n";
    out += "  item file  " + (r.item_path.empty() ? "(not opened)" : item_file) +
           (r.item_name.empty() ? "" : "  [" + Shown(r.item_name) + "]") + "\n";
    if (r.counts_read) {
      out += "  counts     " + NumberText(r.size.topics) + " topics, " +
             NumberText(r.size.questions) + " questions per topic\n";
    }
    if (!r.texts.empty()) out += "texts by topic, each with its line in the item file:\n";
    int topic = -1;
    for (const CheckedText& t : r.texts) {
      if (t.topic != topic) {
        topic = t.topic;
        out += "topic " + std::to_string(topic) + "\n";
      }
      std::string line = std::to_string(t.line);
      out += "  " + std::string(line.size() < 5 ? 5 - line.size() : 0, ' ') + line + "  " +
             Shown(t.text) + "\n";
    }
  }
  // Many problems of one kind are told ten at a time, then counted.
  constexpr int kShownPerFinding = 10;
  std::map<Finding, int> told;
  std::map<Finding, int> untold;
  for (const Problem& p : r.problems) {
    if (++told[p.finding] > kShownPerFinding) {
      ++untold[p.finding];
      continue;
    }
    std::string where = p.file == TestFile::kSize   ? size_file
                        : p.file == TestFile::kItem ? item_file
                                                    : Shown(r.base_name);
    if (p.line > 0) where += ":" + std::to_string(p.line);
    if (p.offset >= 0) where += " (byte " + std::to_string(p.offset) + ")";
    out += where + (p.fails ? ": error: " : ": warning: ") + p.message + "\n";
  }
  for (const auto& [finding, count] : untold) {
    out += "... and " + Plural(static_cast<std::size_t>(count), "more problem", "more problems") +
           " of the same kind\n";
  }
  std::size_t warnings = 0;
  for (const Problem& p : r.problems) warnings += p.fails ? 0 : 1;
  if (r.Fails()) {
    out += "test " + Quoted(r.base_name) + ": the quiz would fail on it\n";
  } else if (warnings > 0) {
    out += "test " + Quoted(r.base_name) + ": " + Plural(warnings, "warning", "warnings") + "\n";
  } else {
    out += "test " + Quoted(r.base_name) + ": runs as meant\n";
  }
  return out;
}

}  // namespace tools
