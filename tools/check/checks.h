// What the checks of a test share, and the checks themselves, one file each: the load watched
// field by field (load_watch.cpp), the bytes of both files (byte_scan.cpp), the counts
// (counts.cpp), the texts (texts.cpp) and the runs played through the quiz's own run
// (runs.cpp). CheckTest (checker.cpp) runs them in turn over one CheckState.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "console/numbers.h"
#include "storage/file_system.h"
#include "storage/input_file.h"
#include "storage/test_files.h"
#include "tools/check/checker.h"

namespace tools::checks {

using console::Number;
using storage::FieldSpan;
using storage::HostPath;

// The texts of the messages.
std::string PathText(const HostPath& path);
// CP866 bytes for a message: control bytes as names, the rest as the screen shows it.
std::string Shown(std::string_view bytes);
std::string Quoted(std::string_view cp866);
std::string NumberText(Number value);
std::string Plural(std::size_t count, const char* one, const char* many);
// The report line the quiz would write, without its line ends.
std::string ReportLine(const console::ProgramEnd& end);
// Why a number fails in the quiz's own words, by failure number; empty for the others.
std::string FailureCause(int number);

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

// The whole topics or questions from 1 up to a count that the load fills.
std::size_t Filled(Number count);

// The checked test as the checks go: the report they fill, the load's outcome and what it read,
// and both files' bytes.
struct CheckState {
  CheckState(storage::FileSystem& fs, CheckReport& r) : fs(fs), r(r) {}

  void Add(Finding finding, bool fails, TestFile file, std::size_t line, std::string message,
           std::int64_t offset = -1) {
    r.problems.push_back({finding, fails, file, line, offset, std::move(message)});
  }
  // The cells the load fills.
  std::size_t TopicsFilled() const { return Filled(r.size.topics); }
  std::size_t QuestionsFilled() const { return Filled(r.size.questions); }
  std::size_t Cells() const { return TopicsFilled() * QuestionsFilled(); }

  storage::FileSystem& fs;
  CheckReport& r;
  storage::TestData data;
  std::optional<console::ProgramEnd> failure;
  std::optional<Number> counts[2];
  std::vector<WatchedFile> watched;
  FileBytes size, item;
  bool same_file = false;  // the size file's name resolves to the item file's
};

// load_watch.cpp: resolves the names of the test typed as `typed` (CP866) and loads it as the
// quiz does, recording every file and field, then reads the files' bytes; ReportLoadFailure
// tells the load's failure, if any, at its place.
void WatchLoad(CheckState& s, std::string_view typed);
void ReportLoadFailure(CheckState& s);
// byte_scan.cpp: byte order mark, NUL bytes, LF line ends, Ctrl+Z.
void ScanBytes(CheckState& s, TestFile file, const FileBytes& f);
// counts.cpp: the count fields as written, then the counts' values.
void CheckSizeFile(CheckState& s);
void CheckCounts(CheckState& s);
// texts.cpp: every text of the item file, and what lies beyond the last the quiz reads.
void CheckItemFile(CheckState& s);
// runs.cpp: the runs of a test whose counts cannot serve every draw.
void PlayRuns(CheckState& s);

}  // namespace tools::checks
