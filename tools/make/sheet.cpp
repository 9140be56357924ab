// Reading a spreadsheet's CSV or TSV export as a test's source.
#include "tools/make/sheet.h"

#include <algorithm>

namespace tools {

namespace {

// The header row's separators outside double quotes.
struct HeaderCount {
  std::size_t commas = 0, semicolons = 0;
};

HeaderCount CountHeaderSeparators(std::string_view text) {
  HeaderCount count;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    count.commas += c == ',';
    count.semicolons += c == ';';
  }
  return count;
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The separator of a CSV from its header row; a note when the row leaves it open.
char ChooseSeparator(std::string_view text, Source& source) {
  const HeaderCount n = CountHeaderSeparators(text);
  const Place header{1, 0, "A1"};
  if (n.commas > 0 && n.semicolons > 0) {
    const char chosen = n.semicolons > n.commas ? ';' : ',';
    source.notes.push_back({header.line,
                            "the header row holds " + Count(n.commas, "comma", "commas") + " and " +
                                Count(n.semicolons, "semicolon", "semicolons") +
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
    return ',';
  }
  return n.semicolons > 0 ? ';' : ',';
}

bool EmptyRecord(const SheetRecord& record) {
  return std::all_of(record.begin(), record.end(),
                     [](const SheetField& f) { return f.value.empty() && !f.quoted; });
}

}  // namespace

std::string CellName(std::size_t column, std::size_t row) {
  std::string letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters + std::to_string(row);
}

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
      if (at < text.size() && text[at] == '"') {
        field.quoted = true;
        field.closed = false;
        ++at;
        while (at < text.size()) {
          const char c = text[at++];
          if (c == '"') {
            if (at < text.size() && text[at] == '"') {
              field.value += '"';
              ++at;
              continue;
            }
            field.closed = true;
            break;
          }
          if (c == '\n') ++line;
          field.value += c;
        }
      }
      // The unquoted field, or what follows a closing quote up to the separator.
      while (at < text.size()) {
        const char c = text[at];
        if (c == separator || c == '\n' || c == '\r') break;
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

Source ReadSheet(std::string_view bytes, const SheetOptions& options) {
  Source source;
  const Decoded decoded = DecodeSource(bytes, options.encoding);
  if (decoded.bad) {
    SourceError error = EncodingError(*decoded.bad);
    // The cell the byte stands in, from the records of the bytes as they are.
    const std::size_t skipped = decoded.had_bom ? 3 : 0;
    const std::string_view raw = bytes.substr(skipped);
    const char separator = options.kind == SheetKind::kTsv ? '\t'
                           : options.separator != 0        ? options.separator
                                                           : ChooseSeparator(raw, source);
    source.notes.clear();
    const std::vector<SheetRecord> records = SplitRecords(raw, separator);
    const std::size_t offset = decoded.bad->offset - skipped;
    for (std::size_t r = 0; r < records.size(); ++r) {
      for (std::size_t c = 0; c < records[r].size(); ++c) {
        if (records[r][c].offset <= offset) error.cell = CellName(c, r + 1);
      }
    }
    source.errors.push_back(std::move(error));
    return source;
  }
  const std::string_view text = decoded.utf8;
  const char separator = options.kind == SheetKind::kTsv ? '\t'
                         : options.separator != 0        ? options.separator
                                                         : ChooseSeparator(text, source);
  const std::vector<SheetRecord> records = SplitRecords(text, separator);
  TestRules rules(source, true);
  if (records.empty()) {
    rules.Error(Place{}, "an empty file: the first row names the topics, one a column");
    rules.Finish();
    return source;
  }
  std::size_t columns = 0;
  for (const SheetRecord& record : records) columns = std::max(columns, record.size());
  const auto cell_value = [&](std::size_t r, std::size_t c) -> const std::string* {
    return c < records[r].size() ? &records[r][c].value : nullptr;
  };
  // A column is a topic when its header or any of its cells holds something.
  std::vector<std::size_t> topics;
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t r = 0; r < records.size(); ++r) {
      const std::string* value = cell_value(r, c);
      if (value != nullptr && (!value->empty() || records[r][c].quoted)) {
        topics.push_back(c);
        break;
      }
    }
  }
  const auto place_of = [&](std::size_t r, std::size_t c) {
    const std::size_t line = c < records[r].size() ? records[r][c].line
                             : records[r].empty()  ? 1
                                                   : records[r].back().line;
    return Place{line, 0, CellName(c, r + 1)};
  };
  // The form's own faults: a quote never closed, text after a closing quote.
  const auto form_fault = [&](std::size_t r, std::size_t c) -> const char* {
    if (c >= records[r].size()) return nullptr;
    const SheetField& f = records[r][c];
    if (!f.closed)
      return "a double quote that is never closed: the cell runs to the end of the file";
    if (f.after_quote) {
      return "characters after the closing double quote: a field between double quotes ends with "
             "the quote (a double quote inside it is written twice)";
    }
    return nullptr;
  };
  for (const std::size_t c : topics) {
    const std::string* name = cell_value(0, c);
    std::string heading = name == nullptr ? std::string() : *name;
    const std::string letter = CellName(c, 1).substr(0, CellName(c, 1).size() - 1);
    std::string label = "column " + letter + (heading.empty() ? "" : " (" + heading + ")");
    rules.Topic(heading, std::move(label), place_of(0, c));
    if (const char* fault = form_fault(0, c)) rules.Error(place_of(0, c), fault);
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (EmptyRecord(records[r])) continue;
    for (std::size_t t = 0; t < topics.size(); ++t) {
      const std::size_t c = topics[t];
      const std::string* value = cell_value(r, c);
      if (const char* fault = form_fault(r, c)) {
        rules.Refuse(place_of(r, c), fault, t);
      } else {
        rules.Text(value == nullptr ? std::string_view() : std::string_view(*value), place_of(r, c),
                   t);
      }
    }
  }
  rules.Finish();
  return source;
}

}  // namespace tools
