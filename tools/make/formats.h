// The kinds of source quiz-make reads and writes, told by a file's extension or by name, and the
// sources it writes back from a test's texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/encoding.h"
#include "tools/make/sheet.h"
#include "tools/make/source.h"

namespace tools {

enum class SourceKind { kText, kCsv, kTsv };

// By extension, letter case aside: .csv, .tsv (or .tab); nothing for any other (a text source,
// or standard input).
std::optional<SourceKind> KindOfPath(std::string_view path);
// "text", "csv", "tsv".
std::optional<SourceKind> KindNamed(std::string_view name);

struct ReadOptions {
  SourceKind kind = SourceKind::kText;
  Encoding encoding = Encoding::kUtf8;
  char separator = 0;  // a CSV's, when given
};
Source ReadAnySource(std::string_view bytes, const ReadOptions& options);

// A source of any kind read a piece at a time, in memory bounded by what a test can hold.
class SourceReader {
 public:
  explicit SourceReader(const ReadOptions& options);
  ~SourceReader();
  // The next bytes; false once the source is refused whatever follows, and the rest need not
  // be read.
  bool Feed(std::string_view bytes);
  Source Finish();

 private:
  ReadOptions options_;
  Source source_;
  SourceDecoder decoder_;
  std::unique_ptr<TextSourceReader> text_;
  std::unique_ptr<SheetSourceReader> sheet_;
  std::string utf8_;
};

// A test's texts (CP866), topic by topic.
using TopicTexts = std::vector<std::vector<std::string>>;

// A source in UTF-8 that makes a test of these texts again: a text source (LF line ends, a
// comment naming the test), or a CSV (commas) or TSV with a byte order mark and CR LF, as
// spreadsheets read them. Texts are quoted where the form needs it; a text that no source can
// say (a double quote, an empty text) is written as it is, and the reader refuses it.
std::string WriteSource(const TopicTexts& topics, SourceKind kind, const std::string& comment);

}  // namespace tools
