// Source kinds, and writing a test's texts back as a source.
#include "tools/make/formats.h"

#include <algorithm>
#include <cctype>

#include "console/cp866.h"
#include "tools/make/sheet.h"

namespace tools {

namespace {

// Tells a source's kind from a path or a name, reads sources, and writes topics back as one.
// SourceReader decodes each piece into utf8_ and hands it to the text or the sheet reader made for
// source_, which Finish moves out to the caller. WriteSource goes the other way: CP866 texts pass
// through TextAsUtf8, then TextLine for a text source or FieldOf for a sheet.
std::string Lower(std::string_view text) {
  std::string out;
  for (const char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A text as the quiz shows it: the PC symbols for control bytes, but a tab stays a tab.
std::string TextAsUtf8(std::string_view cp866) {
  std::string out;
  for (const char c : cp866) {
    if (c == '\t') {
      out += c;
    } else {
      out += console::ToUtf8(std::string_view(&c, 1), true);
    }
  }
  return out;
}

// Quotes keep outer blanks and an empty text visible, and keep a text that starts with "#" or "="
// from looking like the comment and topic lines WriteSource writes. empty() is tested first
// because front() and back() need a character.
std::string TextLine(const std::string& utf8) {
  const bool quote = utf8.empty() || utf8.front() == ' ' || utf8.front() == '\t' ||
                     utf8.back() == ' ' || utf8.back() == '\t' || utf8.front() == '#' ||
                     utf8.front() == '=' || utf8.front() == '"';
  return quote ? "\"" + utf8 + "\"\n" : utf8 + "\n";
}

// The separator is part of the test, so a comma brings quotes in CSV but not in TSV. Inner quotes
// are doubled: say "hi" becomes "say ""hi""".
std::string FieldOf(const std::string& utf8, char separator) {
  const bool quote = utf8.find_first_of(std::string("\"\r\n") + separator) != std::string::npos ||
                     (!utf8.empty() && (utf8.front() == ' ' || utf8.front() == '\t' ||
                                        utf8.back() == ' ' || utf8.back() == '\t'));
  if (!quote) return utf8;
  std::string out = "\"";
  for (const char c : utf8) {
    out += c;
    if (c == '"') out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<SourceKind> KindOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A slash after the last dot means that the dot belongs to a directory: "a.b/quiz" has no
  // extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string extension = Lower(path.substr(dot + 1));
  if (extension == "csv") return SourceKind::kCsv;
  if (extension == "tsv" || extension == "tab") return SourceKind::kTsv;
  if (extension == "txt" || extension == "quiz") return SourceKind::kText;
  return std::nullopt;
}

std::optional<SourceKind> KindNamed(std::string_view name) {
  const std::string folded = Lower(name);
  if (folded == "text" || folded == "txt") return SourceKind::kText;
  if (folded == "csv") return SourceKind::kCsv;
  if (folded == "tsv") return SourceKind::kTsv;
  return std::nullopt;
}

Source ReadAnySource(std::string_view bytes, const ReadOptions& options) {
  SourceReader reader(options);
  // The result can be ignored, because Finish passes a bad byte on to the reader's End.
  reader.Feed(bytes);
  return reader.Finish();
}

SourceReader::SourceReader(const ReadOptions& options)
    : options_(options), decoder_(options.encoding) {
  // Exactly one of text_ and sheet_ is set, and Feed and Finish rely on it when they test text_
  // alone.
  if (options.kind == SourceKind::kText) {
    text_ = std::make_unique<TextSourceReader>(source_);
  } else {
    SheetOptions sheet;
    sheet.kind = options.kind == SourceKind::kTsv ? SheetKind::kTsv : SheetKind::kCsv;
    sheet.encoding = options.encoding;
    sheet.separator = options.separator;
    sheet_ = std::make_unique<SheetSourceReader>(sheet, source_);
  }
}

SourceReader::~SourceReader() = default;

bool SourceReader::Feed(std::string_view bytes) {
  // Cleared for each piece, as the decoder appends and the reader would otherwise take the earlier
  // text again.
  utf8_.clear();
  const bool decoded = decoder_.Feed(bytes, utf8_);
  // Runs even when decoding failed, since utf8_ then holds the good text before the bad byte.
  const bool more = text_ ? text_->Take(utf8_) : sheet_->Take(utf8_);
  return decoded && more;
}

Source SourceReader::Finish() {
  utf8_.clear();
  // After an earlier bad byte utf8_ stays empty and Take gets nothing new. Finish may itself find
  // a cut character, so Bad() is asked again for End.
  if (!decoder_.Bad()) decoder_.Finish(utf8_);
  if (text_) {
    text_->Take(utf8_);
    text_->End(decoder_.Bad());
  } else {
    sheet_->Take(utf8_);
    sheet_->End(decoder_.Bad());
  }
  // This empties the member, so a reader can be finished only once.
  return std::move(source_);
}

std::string WriteSource(const TopicTexts& topics, SourceKind kind, const std::string& comment) {
  std::string out;
  if (kind == SourceKind::kText) {
    for (std::size_t from = 0; from < comment.size();) {
      const std::size_t end = comment.find('\n', from);
      // Without another line break end is npos, and the oversized count makes substr take the
      // rest. "a\n\nb" gives three comment lines, the middle one blank, while a trailing '\n' adds
      // none.
      out += "# " + comment.substr(from, end - from) + "\n";
      from = end == std::string::npos ? comment.size() : end + 1;
    }
    for (std::size_t t = 0; t < topics.size(); ++t) {
      out += "\n= Topic " + std::to_string(t + 1) + "\n";
      for (const std::string& text : topics[t]) out += TextLine(TextAsUtf8(text));
    }
    return out;
  }
  const char separator = kind == SourceKind::kTsv ? '\t' : ',';
  // SourceDecoder drops this mark when the sheet is read as UTF-8, and refuses the file under
  // another encoding.
  out = "\xEF\xBB\xBF";
  std::size_t rows = 0;
  for (std::size_t t = 0; t < topics.size(); ++t) {
    if (t > 0) out += separator;
    out += "Topic " + std::to_string(t + 1);
    // The longest topic sets the number of rows.
    rows = std::max(rows, topics[t].size());
  }
  out += "\r\n";
  for (std::size_t q = 0; q < rows; ++q) {
    for (std::size_t t = 0; t < topics.size(); ++t) {
      // Written even where a topic has run out of texts, so that later columns keep their place:
      // with topics of 2 and 3 texts the third row is an empty field, the separator and the text.
      if (t > 0) out += separator;
      if (q < topics[t].size()) out += FieldOf(TextAsUtf8(topics[t][q]), separator);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tools
