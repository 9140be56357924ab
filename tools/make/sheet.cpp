// Reading a spreadsheet's CSV or TSV export as a test's source.
#include "tools/make/sheet.h"

#include <algorithm>

namespace tools {

namespace {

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

bool EmptyRecord(const SheetRecord& record) {
  // A quoted empty cell counts as content, so a row that holds only "" is not skipped as blank.
  return std::all_of(record.begin(), record.end(),
                     [](const SheetField& f) { return f.value.empty() && !f.quoted; });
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

// Walks the text once, with at as the next unread byte and line as the current line from 1. Faults
// in quoting do not stop it; they are flagged on the field for SheetReader to report. An empty
// text gives no records, and a line end at the very end opens no further record.
std::vector<SheetRecord> SplitRecords(std::string_view text, char separator) {
  std::vector<SheetRecord> records;
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    SheetRecord record;
    bool record_ends = false;
    while (!record_ends) {
      SheetField field;
      field.line = line;
      field.offset = at;
      // Only a quote at the very start of a field opens a quoted one; a later quote, as in a"b, is
      // kept as a plain character.
      if (at < text.size() && text[at] == '"') {
        field.quoted = true;
        field.closed = false;
        ++at;
        while (at < text.size()) {
          const char c = text[at++];
          if (c == '"') {
            // Two quotes in a row stand for one: "a""b" has the value a"b. A single quote closes
            // the field.
            if (at < text.size() && text[at] == '"') {
              field.value += '"';
              ++at;
              continue;
            }
            field.closed = true;
            break;
          }
          // A quoted field may span lines, so line numbers can run ahead of record numbers; cells
          // are named by record and places carry the line.
          if (c == '\n') ++line;
          field.value += c;
        }
      }
      // The unquoted field, or what follows a closing quote up to the separator.
      while (at < text.size()) {
        const char c = text[at];
        if (c == separator || c == '\n' || c == '\r') break;
        // For "ab"c the value becomes abc and the flag is set, which FormFault turns into an
        // error.
        if (field.quoted) field.after_quote = true;
        field.value += c;
        ++at;
      }
      record.push_back(std::move(field));
      if (at >= text.size()) {
        record_ends = true;
      } else if (text[at] == separator) {
        ++at;
        // A separator at the very end still opens one more (empty) field.
        if (at >= text.size()) record.push_back({{}, line, at, false, true, false});
      } else {
        // CR LF, LF, or a CR alone (as old Mac spreadsheets wrote).
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        ++at;
        ++line;
        record_ends = true;
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

namespace {

char SeparatorOf(std::string_view text, const SheetOptions& options, Source& source) {
  // A TSV is split at tabs even when a separator was given.
  if (options.kind == SheetKind::kTsv) return '\t';
  return options.separator != 0 ? options.separator : ChooseSeparator(text, source);
}

// The error for a byte the encoding cannot read, in the cell it stands in: the records of the
// bytes as they are tell it, since separators, quotes and line ends are ASCII.
SourceError EncodingErrorInCell(std::string_view bytes, const Decoded& decoded,
                                const SheetOptions& options) {
  SourceError error = EncodingError(*decoded.bad);
  const std::size_t skipped = decoded.had_bom ? 3 : 0;
  const std::string_view raw = bytes.substr(skipped);
  // Takes the note ChooseSeparator may add, so that only the encoding error is reported.
  Source unused;
  const std::vector<SheetRecord> records = SplitRecords(raw, SeparatorOf(raw, options, unused));
  // The bad offset counts from the start of the file, while the records begin after the three
  // bytes of the byte order mark.
  const std::size_t offset = decoded.bad->offset - skipped;
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (std::size_t c = 0; c < records[r].size(); ++c) {
      // Offsets rise from field to field, so the last one not beyond the bad byte wins. With
      // fields at 0, 2, 4 and 6, two to a row, a bad byte at 6 ends as B2.
      if (records[r][c].offset <= offset) error.cell = CellName(c, r + 1);
    }
  }
  return error;
}

// The records of a sheet as topics (its columns) and their texts (the cells below the header).
class SheetReader {
 public:
  // Keeps references to the records and the source, so both have to outlive the reader.
  SheetReader(const std::vector<SheetRecord>& records, Source& source)
      : records_(records), rules_(source, true) {}

  void Read() {
    if (records_.empty()) {
      rules_.Error(Place{}, "an empty file: the first row names the topics, one a column");
    } else {
      // The columns come first, because ReadHeader and ReadRow both go through topics_.
      FindTopicColumns();
      ReadHeader();
      for (std::size_t r = 1; r < records_.size(); ++r) ReadRow(r);
    }
    rules_.Finish();
  }

 private:
  // Rows may differ in length; null stands for a cell beyond the end of its row.
  const SheetField* Field(std::size_t r, std::size_t c) const {
    return c < records_[r].size() ? &records_[r][c] : nullptr;
  }

  Place PlaceOf(std::size_t r, std::size_t c) const {
    const SheetRecord& record = records_[r];
    // A missing cell has no line of its own and takes that of the row's last field, while its name
    // still tells the column.
    const std::size_t line = c < record.size() ? record[c].line
                             : record.empty()  ? 1
                                               : record.back().line;
    return Place{line, 0, CellName(c, r + 1)};
  }

  // A column is a topic when its header or any of its cells holds something.
  void FindTopicColumns() {
    std::size_t columns = 0;
    for (const SheetRecord& record : records_) columns = std::max(columns, record.size());
    for (std::size_t c = 0; c < columns; ++c) {
      for (std::size_t r = 0; r < records_.size(); ++r) {
        const SheetField* f = Field(r, c);
        if (f != nullptr && (!f->value.empty() || f->quoted)) {
          // Wholly empty columns are left out, so a topic's index can differ from its column: with
          // A and C filled and B empty, topics_ is {0, 2}, and column C is topic 1.
          topics_.push_back(c);
          break;
        }
      }
    }
  }

  // The form's own faults: a quote never closed, text after a closing quote.
  const char* FormFault(std::size_t r, std::size_t c) const {
    const SheetField* f = Field(r, c);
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

  void ReadHeader() {
    for (const std::size_t c : topics_) {
      const SheetField* name = Field(0, c);
      std::string heading = name == nullptr ? std::string() : name->value;
      const std::string cell = CellName(c, 1);
      // The row is 1 here, a single digit, so dropping the last character of "C1" leaves the
      // column's letters. The label is built before heading is moved away.
      std::string label = "column " + cell.substr(0, cell.size() - 1) +
                          (heading.empty() ? "" : " (" + heading + ")");
      rules_.Topic(std::move(heading), std::move(label), PlaceOf(0, c));
      if (const char* fault = FormFault(0, c)) rules_.Error(PlaceOf(0, c), fault);
    }
  }

  void ReadRow(std::size_t r) {
    // Blank rows are skipped whole; in any other row each topic column is handed on, a missing
    // cell as an empty text.
    if (EmptyRecord(records_[r])) return;
    for (std::size_t t = 0; t < topics_.size(); ++t) {
      const std::size_t c = topics_[t];
      const SheetField* f = Field(r, c);
      if (const char* fault = FormFault(r, c)) {
        // A cell with a faulty form goes to Refuse in place of Text, so its doubtful value is not
        // taken as a question.
        rules_.Refuse(PlaceOf(r, c), fault, t);
      } else {
        rules_.Text(f == nullptr ? std::string_view() : std::string_view(f->value), PlaceOf(r, c),
                    t);
      }
    }
  }

  const std::vector<SheetRecord>& records_;
  TestRules rules_;
  std::vector<std::size_t> topics_;  // the columns that are topics
};

}  // namespace

Source ReadSheet(std::string_view bytes, const SheetOptions& options) {
  Source source;
  const Decoded decoded = DecodeSource(bytes, options.encoding);
  if (decoded.bad) {
    // Undecodable bytes end the reading at once, and this is then the only error reported.
    source.errors.push_back(EncodingErrorInCell(bytes, decoded, options));
    return source;
  }
  const std::vector<SheetRecord> records =
      SplitRecords(decoded.utf8, SeparatorOf(decoded.utf8, options, source));
  SheetReader(records, source).Read();
  return source;
}

}  // namespace tools
