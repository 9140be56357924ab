// The source of a test as a person writes it, and the two files made from it. A source is either
// a text of its own form or a spreadsheet's text export (tools/make/sheet.h); both are held to
// the same rules (TestRules) and give the same Source.
//
//   # a comment                      lines whose first character is # are comments
//   = Capitals                       a heading starts a topic; its name is for the writer
//   Moscow                           every other line is one text of the current topic
//   "  Paris  "                      between double quotes blanks at the ends are kept
//
// Blank lines are ignored, and so are blanks and tabs at the ends of a line. A text may hold
// commas; it cannot hold a double quote. Every topic holds the same number of texts.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/encoding.h"

namespace tools {

// Where something stands in a source: its line and, in a spreadsheet, its cell ("B7").
struct Place {
  std::size_t line = 0;    // from 1; 0: the source as a whole
  std::size_t column = 0;  // the character's column, from 1, for a single byte or character
  std::string cell;        // empty in a text source
};

struct SourceTopic {
  std::string heading;  // UTF-8, as written after "=" or in the header row
  std::string label;    // how messages name it: "topic 2 (Rivers)", "column B (Rivers)"
  Place place;
  std::vector<std::string> texts;  // CP866
  std::vector<Place> places;       // where each text stands
};

struct SourceError {
  std::size_t line = 0;  // 0: the source as a whole
  std::string reason;    // UTF-8
  std::size_t column = 0;
  std::string cell;
};

// Errors of one kind past the ones kept: how many, and the last one kept.
struct UntoldErrors {
  std::size_t count = 0;
  std::string like;  // the reason of the last error of the kind kept
};

struct Source {
  std::vector<SourceTopic> topics;
  std::vector<SourceError> errors;   // by line; the source makes no test unless this is empty
  std::vector<SourceError> notes;    // how an ambiguous source was read; no refusal
  std::vector<UntoldErrors> untold;  // by kind, for errors past the first few of each kind
};

// Cells of a test's matrix, counting topic 0 and question 0: the most the quiz takes.
inline constexpr std::size_t kMostCells = 16384;

// Errors of one kind kept in a Source; the rest are counted.
inline constexpr std::size_t kErrorsKeptPerKind = 10;

// The rules both kinds of source are held to: at least 3 topics of at least 2 texts, every topic
// as long as the others, texts of 1 to 77 characters of code page 866 that a test file can
// hold, no double quote, no text in two topics, at most 16384 cells. Problems are kept with their
// places, the first few of each kind (the rest counted); nothing stops at the first, but a source
// past what any test holds (more texts than cells, more topics than fit) stops there.
class TestRules {
 public:
  // In a spreadsheet every topic has one text per question row, so lengths are told by rows.
  TestRules(Source& source, bool sheet) : s_(source), sheet_(sheet) {}

  void Topic(std::string heading, std::string label, Place place);
  static constexpr std::size_t kLatest = static_cast<std::size_t>(-1);
  // One text of a topic (the latest one unless told), as written (UTF-8); refused ones count for
  // their topic.
  void Text(std::string_view utf8, const Place& place, std::size_t topic = kLatest);
  // A text refused by the source's own form: it counts for its topic all the same.
  void Refuse(const Place& place, std::string reason, std::size_t topic = kLatest);
  void Error(const Place& place, std::string reason);
  // A limit passed: the error, and no more is taken (Full()).
  void Limit(const Place& place, std::string reason);
  bool Full() const { return full_; }
  // The checks of the whole source, unless it is full; the errors in the order of their lines.
  void Finish();

 private:
  bool ToCp866(const Place& place, std::string_view value, std::string& bytes, std::size_t topic);

  void Check();
  void CheckSharedTexts();
  void CountText(const Place& place);

  Source& s_;
  bool sheet_;
  std::vector<std::size_t> refused_;  // per topic
  std::size_t texts_ = 0;             // taken or refused, of all topics
  bool full_ = false;
  struct ErrorKind {
    std::string kind;
    std::size_t count = 0;
    std::size_t untold = 0;  // its entry in Source::untold, once there is one
  };
  std::vector<ErrorKind> kinds_;
};

// A text source's UTF-8, given a piece at a time as it is read and decoded. Its lines end in
// LF, CR LF or a CR alone; only the start of a line longer than any text is kept.
class TextSourceReader {
 public:
  explicit TextSourceReader(Source& source);
  ~TextSourceReader();
  // False once the source is refused whatever follows.
  bool Take(std::string_view utf8);
  // The end of the source, or a byte its encoding cannot read (then that is its one error).
  void End(const std::optional<BadByte>& bad);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A text source; its bytes are in `encoding`. A byte the encoding cannot read refuses the whole
// source, with its line, column and the options that would read it.
Source ReadSource(std::string_view bytes, Encoding encoding = Encoding::kUtf8);

// "1 topic", "3 topics": a count with its noun, for the messages.
std::string CountOf(std::size_t n, const char* one, const char* many);

// The item file's line for a text, CR LF included: between double quotes when the text holds a
// comma, begins with a blank or a tab, or ends with a blank.
std::string ItemLine(std::string_view cp866);

// The size file ("topics,questions" CR LF) and the item file of a source without errors.
struct TestBytes {
  std::string size;
  std::string items;
};
TestBytes MakeTestBytes(const Source& source);

// The error for a byte the source's encoding cannot read.
SourceError EncodingError(const BadByte& bad);

}  // namespace tools
