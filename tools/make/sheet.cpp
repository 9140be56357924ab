// Reading a spreadsheet's CSV or TSV export as a test's source, a piece at a time.
#include "tools/make/sheet.h"

#include <algorithm>
#include <functional>

namespace tools {

namespace {

// A cell longer than this holds no text the quiz could show; only its start is kept.
constexpr std::size_t kMostHeld = 1024;
// The header row's separators are counted in this much of it when it is longer.
constexpr std::size_t kMostHeader = 1 << 20;

// The header row's separators outside double quotes.
struct HeaderCount {
  std::size_t commas = 0, semicolons = 0;
};

// Looks at the first record only. In "a,b",c;d the comma between the quotes is passed over, which
// leaves one comma and one semicolon.
HeaderCount CountHeaderSeparators(std::string_view text) {
  HeaderCount count;
  bool quoted = false;
  for (const char c : text) {
    // A doubled quote flips the state twice and so leaves it unchanged.
    if (c == '"') quoted = !quoted;
    // Comes before the line end test, so a line break inside a quoted heading does not end the
    // header row.
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    count.commas += c == ',';
    count.semicolons += c == ';';
  }
  return count;
}

// Whether the text holds the header row's end, outside double quotes.
bool HoldsHeaderEnd(std::string_view text) {
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '\n' || c == '\r')) return true;
  }
  return false;
}

// The separator of a CSV from its header row; a note when the row leaves it open.
char ChooseSeparator(std::string_view text, Source& source) {
  const HeaderCount n = CountHeaderSeparators(text);
  const Place header{1, 0, "A1"};
  if (n.commas > 0 && n.semicolons > 0) {
    // Two semicolons and one comma give ';'. The note names the option for the other reading,
    // since the count is only a guess.
    const char chosen = n.semicolons > n.commas ? ';' : ',';
    source.notes.push_back({header.line,
                            "the header row holds " + CountOf(n.commas, "comma", "commas") +
                                " and " + CountOf(n.semicolons, "semicolon", "semicolons") +
                                " outside double quotes: read with " +
                                (chosen == ';' ? "semicolons" : "commas") +
                                " between the fields, as more of them stand there; --separator " +
                                (chosen == ';' ? "','" : "';'") + " reads it the other way",
                            0, header.cell});
    return chosen;
  }
  if (n.commas == 0 && n.semicolons == 0) {
    source.notes.push_back({header.line,
                            "the header row holds neither a comma nor a semicolon: read as one "
                            "column (a file with tabs between the fields is read with --format "
                            "tsv or as NAME.tsv)",
                            0, header.cell});
    // With neither separator present the comma is a formality for the header, which becomes a
    // single field; later rows are still split at commas.
    return ',';
  }
  return n.semicolons > 0 ? ';' : ',';
}

// The records of a CSV or TSV, RFC 4180 quoting, from pieces of text: each field and each
// record's end told as soon as it is read.
class RecordSplitter {
 public:
  RecordSplitter(char separator, std::function<void(SheetField&&)> field,
                 std::function<void()> record_end)
      : separator_(separator), field_(std::move(field)), record_end_(std::move(record_end)) {}

  void Take(std::string_view text) {
    for (const char c : text) Step(c);
  }

  void Finish() {
    if (!in_record_) return;
    if (state_ == kQuoteInQuoted) current_.closed = true;
    EndField();
    EndRecord();
  }

  // Where the next character stands: its record (from 0) and its field in it.
  std::size_t Row() const { return row_; }
  std::size_t Column() const { return column_; }

 private:
  enum State { kStart, kQuoted, kQuoteInQuoted, kUnquoted, kAfterCr };

  // Up to the first character past kMostHeld bytes, so that what is kept stays UTF-8.
  void Hold(char c) {
    if (!current_.cut && (current_.value.size() < kMostHeld || (c & 0xC0) == 0x80)) {
      current_.value += c;
    } else {
      current_.cut = true;
    }
  }

  void BeginField() {
    current_ = SheetField{};
    current_.line = line_;
    current_.offset = offset_;
    current_.column = column_;
  }

  void EndField() {
    field_(std::move(current_));
    ++column_;
  }

  void EndRecord() {
    record_end_();
    ++row_;
    column_ = 0;
    in_record_ = false;
  }

  void Step(char c) {
    if (state_ == kAfterCr) {
      state_ = kStart;
      if (c == '\n') {
        ++offset_;
        return;
      }
    }
    if (!in_record_) {
      in_record_ = true;
      BeginField();
    }
    switch (state_) {
      case kStart:
        if (c == '"') {
          current_.quoted = true;
          current_.closed = false;
          state_ = kQuoted;
          break;
        }
        state_ = kUnquoted;
        Plain(c);
        break;
      case kQuoted:
        if (c == '"') {
          state_ = kQuoteInQuoted;
        } else {
          if (c == '\n') ++line_;
          Hold(c);
        }
        break;
      case kQuoteInQuoted:
        if (c == '"') {
          Hold('"');
          state_ = kQuoted;
          break;
        }
        current_.closed = true;
        state_ = kUnquoted;
        Plain(c);
        break;
      case kUnquoted:
        Plain(c);
        break;
      case kAfterCr:
        break;
    }
    ++offset_;
  }

  // A character outside double quotes: the separator, a line end (CR LF, LF, or a CR alone, as
  // old Mac spreadsheets wrote), or a part of the field.
  void Plain(char c) {
    if (c == separator_) {
      EndField();
      BeginField();
      current_.offset = offset_ + 1;
      state_ = kStart;
      return;
    }
    if (c == '\n' || c == '\r') {
      EndField();
      EndRecord();
      ++line_;
      state_ = c == '\r' ? kAfterCr : kStart;
      return;
    }
    if (current_.quoted) current_.after_quote = true;
    Hold(c);
  }

  char separator_;
  std::function<void(SheetField&&)> field_;
  std::function<void()> record_end_;
  State state_ = kStart;
  bool in_record_ = false;
  SheetField current_;
  std::size_t line_ = 1, offset_ = 0, row_ = 0, column_ = 0;
};

bool HoldsSomething(const SheetField& f) {
  return !f.value.empty() || f.quoted;
}

}  // namespace

// Columns count from 0 and rows from 1. The letters have no zero digit, hence the n - 1 in each
// step: column 25 gives Z, and column 27 starts with n = 28, yields B, goes on with n = 1, yields
// A, and ends as AB.
std::string CellName(std::size_t column, std::size_t row) {
  std::string letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters + std::to_string(row);
}

std::vector<SheetRecord> SplitRecords(std::string_view text, char separator) {
  std::vector<SheetRecord> records(1);
  RecordSplitter splitter(
      separator, [&](SheetField&& f) { records.back().push_back(std::move(f)); },
      [&] { records.emplace_back(); });
  splitter.Take(text);
  splitter.Finish();
  records.pop_back();
  return records;
}

// The sheet's rows that hold something, only their cells that do; then its topics (its columns)
// and their texts (the cells below the header).
struct SheetSourceReader::State {
  State(const SheetOptions& options, Source& source)
      : options(options), source(source), rules(source, true) {}

  // A row that holds something: its cells that do, by column.
  struct Row {
    std::size_t row = 0;   // from 0, the header row 0
    std::size_t line = 0;  // of its last cell
    std::vector<SheetField> fields;
  };

  SheetOptions options;
  Source& source;
  TestRules rules;
  std::string header;  // the text before the separator is known
  std::unique_ptr<RecordSplitter> splitter;
  std::vector<Row> rows;
  Row current;
  std::size_t records = 0, held = 0;
  std::vector<std::size_t> topics;  // the columns that are topics

  void Start() {
    const char separator = options.kind == SheetKind::kTsv ? '\t'
                           : options.separator != 0        ? options.separator
                                                           : ChooseSeparator(header, source);
    splitter = std::make_unique<RecordSplitter>(
        separator, [this](SheetField&& f) { TakeField(std::move(f)); }, [this] { EndRecord(); });
    splitter->Take(header);
    header.clear();
  }

  void TakeField(SheetField&& f) {
    if (rules.Full() || !HoldsSomething(f)) return;
    // Cells that hold something, the header's included: a test of more is never made.
    if (++held > kMostCells) {
      return rules.Limit(Place{f.line, 0, CellName(f.column, splitter->Row() + 1)},
                         "more than 16384 cells hold something by this one, the header row's "
                         "included: a test has at most 16384 cells, counting topic 0 and question "
                         "0 (say 8 topics of 1819 questions): split the sheet into smaller tests");
    }
    current.line = f.line;
    current.fields.push_back(std::move(f));
  }

  void EndRecord() {
    ++records;
    if (!current.fields.empty()) {
      current.row = splitter->Row();
      rows.push_back(std::move(current));
    }
    current = Row{};
  }

  const SheetField* Field(const Row& row, std::size_t c) const {
    const auto at =
        std::lower_bound(row.fields.begin(), row.fields.end(), c,
                         [](const SheetField& f, std::size_t column) { return f.column < column; });
    return at != row.fields.end() && at->column == c ? &*at : nullptr;
  }

  Place PlaceOf(const Row& row, std::size_t c) const {
    const SheetField* f = Field(row, c);
    return Place{f != nullptr ? f->line : row.line, 0, CellName(c, row.row + 1)};
  }

  // The form's own faults: a quote never closed, text after a closing quote.
  static const char* FormFault(const SheetField* f) {
    if (f == nullptr) return nullptr;
    if (!f->closed) {
      return "a double quote that is never closed: the cell runs to the end of the file";
    }
    if (f->after_quote) {
      return "characters after the closing double quote: a field between double quotes ends with "
             "the quote (a double quote inside it is written twice)";
    }
    return nullptr;
  }

  void Read() {
    if (records == 0) {
      rules.Error(Place{}, "an empty file: the first row names the topics, one a column");
      return rules.Finish();
    }
    // A column is a topic when its header or any of its cells holds something.
    for (const Row& row : rows) {
      for (const SheetField& f : row.fields) topics.push_back(f.column);
    }
    std::sort(topics.begin(), topics.end());
    topics.erase(std::unique(topics.begin(), topics.end()), topics.end());
    const Row empty_header{0, 1, {}};
    const Row& header_row = !rows.empty() && rows[0].row == 0 ? rows[0] : empty_header;
    ReadHeader(header_row);
    for (const Row& row : rows) {
      if (row.row > 0 && !rules.Full()) ReadRow(row);
    }
    rules.Finish();
  }

  void ReadHeader(const Row& row) {
    for (const std::size_t c : topics) {
      const SheetField* name = Field(row, c);
      std::string heading = name == nullptr ? std::string() : name->value;
      const std::string cell = CellName(c, 1);
      std::string label = "column " + cell.substr(0, cell.size() - 1) +
                          (heading.empty() ? "" : " (" + heading + ")");
      rules.Topic(std::move(heading), std::move(label), PlaceOf(row, c));
      if (const char* fault = FormFault(name)) rules.Error(PlaceOf(row, c), fault);
      if (rules.Full()) return;
    }
  }

  void ReadRow(const Row& row) {
    for (std::size_t t = 0; t < topics.size() && !rules.Full(); ++t) {
      const std::size_t c = topics[t];
      const SheetField* f = Field(row, c);
      if (const char* fault = FormFault(f)) {
        rules.Refuse(PlaceOf(row, c), fault, t);
      } else if (f != nullptr && f->cut) {
        rules.Refuse(PlaceOf(row, c),
                     "a text of more than 1000 characters: at most 77 fit behind a candidate's "
                     "label",
                     t);
      } else {
        rules.Text(f == nullptr ? std::string_view() : std::string_view(f->value), PlaceOf(row, c),
                   t);
      }
    }
  }
};

SheetSourceReader::SheetSourceReader(const SheetOptions& options, Source& source)
    : state_(std::make_unique<State>(options, source)) {}

SheetSourceReader::~SheetSourceReader() = default;

bool SheetSourceReader::Take(std::string_view utf8) {
  State& s = *state_;
  if (s.rules.Full()) return false;
  if (!s.splitter) {
    s.header.append(utf8);
    if (s.options.kind == SheetKind::kCsv && s.options.separator == 0 &&
        s.header.size() < kMostHeader && !HoldsHeaderEnd(s.header)) {
      return true;
    }
    s.Start();
    return !s.rules.Full();
  }
  s.splitter->Take(utf8);
  return !s.rules.Full();
}

void SheetSourceReader::End(const std::optional<BadByte>& bad) {
  State& s = *state_;
  if (!s.splitter) s.Start();
  if (bad) {
    // The byte's cell, told by the records read up to it: separators, quotes and line ends are
    // ASCII in every encoding read.
    SourceError error = EncodingError(*bad);
    error.cell = CellName(s.splitter->Column(), s.splitter->Row() + 1);
    s.source = Source{};
    s.source.errors.push_back(std::move(error));
    return;
  }
  if (s.rules.Full()) return s.rules.Finish();
  s.splitter->Finish();
  s.Read();
}

Source ReadSheet(std::string_view bytes, const SheetOptions& options) {
  Source source;
  SourceDecoder decoder(options.encoding);
  SheetSourceReader reader(options, source);
  std::string utf8;
  if (decoder.Feed(bytes, utf8)) decoder.Finish(utf8);
  reader.Take(utf8);
  reader.End(decoder.Bad());
  return source;
}

}  // namespace tools
