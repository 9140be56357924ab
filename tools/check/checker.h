// The test checker behind quiz-check: loads a test exactly as the quiz does (the same name
// resolution, the same field reader, watched through its observer), then reads the same bytes
// again for their lines, and tells every problem with its place and what the quiz would do. The
// runs of a test whose counts cannot serve every question are played through the quiz's own
// drawing steps, so that a failure is told with the line the quiz would report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_system.h"
#include "storage/test_files.h"

namespace tools {

enum class Finding {
  kLoadFailure,      // the load ends the program
  kRunFailure,       // a run ends the program
  kLfLineEnd,        // lines that end in LF alone
  kByteOrderMark,    // a UTF-8 byte order mark at the start
  kNulByte,          // dropped by the reader
  kCtrlZ,            // the end of the file for the reader
  kUtf8Text,         // a text that reads as UTF-8 rather than CP866
  kCountField,       // a count field that is no plain decimal number (tab, other separator, empty)
  kFractionalCount,  // a count that is no whole number
  kNegativeCount,
  kZeroCount,
  kFewTopics,     // fewer than 3 topics
  kFewQuestions,  // fewer than 2 questions per topic
  kSizeIsItem,    // the size file is the item file itself
  kUnreadData,    // fields after the last one the quiz reads
  kFieldOverLines,
  kOpenQuote,  // a quoted text that runs to the end of the file
  kFieldsOnOneLine,
  kEmptyText,
  kLongText,    // 78 bytes or more: a candidate does not fit behind its label
  kSharedText,  // the same text in two topics
};

enum class TestFile { kNone, kSize, kItem };

struct Problem {
  Finding finding;
  bool fails = false;  // the quiz would fail; otherwise a warning
  TestFile file = TestFile::kNone;
  std::size_t line = 0;      // from 1; 0 when the problem lies on no line
  std::int64_t offset = -1;  // the byte, for problems of single bytes
  std::string message;       // UTF-8
};

// A text as the quiz holds it, with the line of the item file it came from.
struct CheckedText {
  int topic = 0;
  int question = 0;
  std::size_t line = 0;
  std::string text;  // CP866
};

struct CheckReport {
  std::string base_name;             // CP866, as the quiz takes it ("test" for an empty line)
  std::string size_name, item_name;  // the names after the naming rules; empty when refused
  std::string size_path, item_path;  // the host files opened (UTF-8); empty when not opened
  std::string working_directory;     // UTF-8
  bool counts_read = false;
  storage::TestSize size;
  std::vector<CheckedText> texts;  // in file order
  std::vector<Problem> problems;   // by file, then line

  bool Fails() const;
  int ExitStatus() const;  // 0: runs as meant; 1: warnings; 2: the quiz would fail
};

// `base_name` is CP866, as typed at the quiz's test prompt.
CheckReport CheckTest(storage::FileSystem& fs, std::string_view base_name);

// The report in UTF-8: with `listing`, the files, the counts and every topic's texts first; then
// every problem ("FILE:LINE: warning: ..."), then a closing verdict.
std::string FormatReport(const CheckReport& report, bool listing);

}  // namespace tools
