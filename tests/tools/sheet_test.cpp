// Spreadsheet sources and code pages: CSV and TSV as spreadsheets export them make the same test
// as the text source that says the same; RFC 4180 fields; the separator from the header row;
// Windows-1251 and code page 866 sources; every refusal with its cell and line; and sources
// written back from a test's texts read back as the same texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/support/program_run.h"
#include "tools/make/formats.h"
#include "tools/make/sheet.h"
#include "tools/make/source.h"

namespace {

using tools::Encoding;
using tools::SourceKind;

// Windows-1251 of the Cyrillic letters only (А..я, Ё, ё): enough for the fixtures.
std::string ToCp1251(const std::string& utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80) {
      out += utf8[at++];
      continue;
    }
    const char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[at + 1]) & 0x3F);
    at += 2;
    out += static_cast<char>(c == 0x401 ? 0xA8 : c == 0x451 ? 0xB8 : 0xC0 + (c - 0x410));
  }
  return out;
}

// The text source all the sheets below say, with a comma inside a text.
const std::string kTextSource =
    "= Capitals\nМосква\nПариж\n= Rivers\nВолга\nСена\n= Writers\nПушкин\n\"Толстой, Лев\"\n";

tools::TestBytes Made(const tools::Source& source) {
  EXPECT_TRUE(source.errors.empty()) << source.errors[0].reason;
  return tools::MakeTestBytes(source);
}

TEST(Sheet, ExportsMakeTheSameTestAsTheTextSource) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* label;
    SourceKind kind;
    Encoding encoding;
    std::string bytes;
  } cases[] = {
      {"comma CSV, BOM, CR LF", SourceKind::kCsv, Encoding::kUtf8,
       bom + "Capitals,Rivers,Writers\r\nМосква,Волга,Пушкин\r\nПариж,Сена,\"Толстой, Лев\"\r\n"},
      {"semicolon CSV, BOM, CR LF", SourceKind::kCsv, Encoding::kUtf8,
       bom + "Capitals;Rivers;Writers\r\nМосква;Волга;Пушкин\r\nПариж;Сена;Толстой, Лев\r\n"},
      {"quoted everywhere, LF, no end", SourceKind::kCsv, Encoding::kUtf8,
       "\"Capitals\",\"Rivers\",\"Writers\"\n\"Москва\",\"Волга\",\"Пушкин\"\n"
       "\"Париж\",\"Сена\",\"Толстой, Лев\""},
      {"empty rows and columns left out", SourceKind::kCsv, Encoding::kUtf8,
       "Capitals,,Rivers,Writers,,\r\n,,,,,\r\nМосква,,Волга,Пушкин,,\r\n\r\n"
       "Париж,,Сена,\"Толстой, Лев\",,\r\n,,,\r\n"},
      {"TSV", SourceKind::kTsv, Encoding::kUtf8,
       "Capitals\tRivers\tWriters\r\nМосква\tВолга\tПушкин\r\nПариж\tСена\tТолстой, Лев\r\n"},
      {"Windows-1251 semicolon CSV", SourceKind::kCsv, Encoding::kCp1251,
       ToCp1251("Столицы;Реки;Писатели\r\nМосква;Волга;Пушкин\r\nПариж;Сена;Толстой, Лев\r\n")},
      {"code page 866 text source", SourceKind::kText, Encoding::kCp866,
       console::FromUtf8(kTextSource)},
  };
  const tools::TestBytes expected = Made(tools::ReadSource(kTextSource));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const tools::Source source = tools::ReadAnySource(c.bytes, {c.kind, c.encoding, 0});
    EXPECT_TRUE(source.notes.empty()) << source.notes[0].reason;
    const tools::TestBytes made = Made(source);
    EXPECT_EQ(made.size, expected.size);
    EXPECT_EQ(made.items, expected.items);
  }
}

TEST(Sheet, FieldsFollowRfc4180) {
  const struct {
    const char* label;
    std::string csv;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"doubled quote", "\"a \"\"b\"\"\",c", {{"a \"b\"", "c"}}},
      {"separator and line end inside quotes", "\"a,b\r\nc\",d\r\ne", {{"a,b\r\nc", "d"}, {"e"}}},
      {"blanks kept", "  a , b  ", {{"  a ", " b  "}}},
      {"empty fields and a trailing separator", ",a,,\n", {{"", "a", "", ""}}},
      {"CR alone ends a record", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
      {"empty line", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"quote inside an unquoted field", "a\"b,c", {{"a\"b", "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<tools::SheetRecord> records = tools::SplitRecords(c.csv, ',');
    std::vector<std::vector<std::string>> values;
    for (const tools::SheetRecord& record : records) {
      values.emplace_back();
      for (const tools::SheetField& field : record) values.back().push_back(field.value);
    }
    EXPECT_EQ(values, c.records);
  }
  const std::vector<tools::SheetRecord> records = tools::SplitRecords("\"a\nb\",c\nd", ',');
  EXPECT_EQ(records[1][0].line, 3u);  // the line a field begins on, after one inside quotes
}

// Read a byte at a time, as a file is read a block at a time: characters, byte order marks, CR LF
// and quoted fields cut between two pieces read as when whole, and so does an error's place.
TEST(Sheet, SourcesReadInPiecesReadAsWhole) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    SourceKind kind;
    Encoding encoding;
    std::string bytes;
  } cases[] = {
      {SourceKind::kCsv, Encoding::kUtf8,
       bom + "Capitals,Rivers,Writers\r\nМосква,Волга,Пушкин\r\nПариж,Сена,\"Толстой, Лев\"\r\n"},
      {SourceKind::kText, Encoding::kUtf8, bom + kTextSource},
      {SourceKind::kText, Encoding::kUtf8, "= A\r\nМосква\r\n\r\n= B\rВолга\r"},
      {SourceKind::kCsv, Encoding::kCp1251, ToCp1251("Реки;Писатели\r\nВолга;Пушкин\r\n")},
      {SourceKind::kCsv, Encoding::kUtf8, "A,B,C\r\na1,b1,c1\r\na2,\"b2\xFF\",c2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const tools::ReadOptions options{c.kind, c.encoding, 0};
    const tools::Source whole = tools::ReadAnySource(c.bytes, options);
    tools::SourceReader reader(options);
    for (const char b : c.bytes) {
      if (!reader.Feed(std::string_view(&b, 1))) break;
    }
    const tools::Source pieces = reader.Finish();
    ASSERT_EQ(pieces.topics.size(), whole.topics.size());
    for (std::size_t t = 0; t < whole.topics.size(); ++t) {
      EXPECT_EQ(pieces.topics[t].heading, whole.topics[t].heading);
      EXPECT_EQ(pieces.topics[t].texts, whole.topics[t].texts);
    }
    ASSERT_EQ(pieces.errors.size(), whole.errors.size());
    for (std::size_t e = 0; e < whole.errors.size(); ++e) {
      EXPECT_EQ(pieces.errors[e].reason, whole.errors[e].reason);
      EXPECT_EQ(pieces.errors[e].cell, whole.errors[e].cell);
      EXPECT_EQ(pieces.errors[e].line, whole.errors[e].line);
    }
  }
  // The byte that is no UTF-8 is told in its cell.
  const tools::Source bad =
      tools::ReadAnySource(cases[4].bytes, {SourceKind::kCsv, Encoding::kUtf8, 0});
  ASSERT_EQ(bad.errors.size(), 1u);
  EXPECT_EQ(bad.errors[0].cell, "B3");
  EXPECT_EQ(bad.errors[0].line, 3u);
}

TEST(Sheet, RefusalsNameTheirCells) {
  const std::string header = "A,B,C\r\n";
  const struct {
    const char* label;
    std::string csv;
    const char* cell;
    std::size_t line;
    const char* reason;  // a part of it
  } cases[] = {
      {"empty cell", header + "a1,b1,c1\r\na2,,c2\r\n", "B3", 3, "an empty cell"},
      {"short row", header + "a1,b1,c1\r\na2,b2\r\n", "C3", 3, "an empty cell"},
      {"double quote", header + "a1,\"b\"\"1\",c1\r\na2,b2,c2\r\n", "B2", 2, "double quote"},
      {"line break inside quotes", header + "a1,b1,\"c\r\n1\"\r\na2,b2,c2\r\n", "C2", 2,
       "over several lines"},
      {"after the closing quote", header + "a1,\"b\"1,c1\r\na2,b2,c2\r\n", "B2", 2,
       "after the closing double quote"},
      {"never closed", header + "a1,b1,c1\r\na2,b2,\"c2\r\n", "C3", 3, "never closed"},
      {"not in code page 866", header + "a1,b1,café\r\na2,b2,c2\r\n", "C2", 2,
       "\"é\" (U+00E9) is not in code page 866"},
      {"too long", header + "a1," + std::string(78, 'b') + ",c1\r\na2,b2,c2\r\n", "B2", 2,
       "78 characters"},
      {"same text in two topics", header + "a1,b1,c1\r\na2,b2,a1\r\n", "C3", 3,
       "the same text as A2 in column A"},
      {"two topics", "A,B\r\na1,b1\r\na2,b2\r\n", "B1", 1, "2 topics: a test needs at least 3"},
      {"one question row", header + "a1,b1,c1\r\n", "A1", 1, "the sheet has 1 question row"},
      {"no UTF-8", header + "a1,b\xC1,c1\r\na2,b2,c2\r\n", "B2", 2, "--encoding cp1251"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const tools::Source source =
        tools::ReadAnySource(c.csv, {SourceKind::kCsv, Encoding::kUtf8, 0});
    ASSERT_EQ(source.errors.size(), 1u) << source.errors[1].reason;
    EXPECT_EQ(source.errors[0].cell, c.cell);
    EXPECT_EQ(source.errors[0].line, c.line);
    EXPECT_NE(source.errors[0].reason.find(c.reason), std::string::npos) << source.errors[0].reason;
  }
  // A column with texts beyond the named ones is a topic of its own, without a name.
  const tools::Source wider = tools::ReadAnySource(header + "a1,b1,c1,d1\r\na2,b2,c2,d2\r\n",
                                                   {SourceKind::kCsv, Encoding::kUtf8, 0});
  EXPECT_TRUE(wider.errors.empty());
  ASSERT_EQ(wider.topics.size(), 4u);
  EXPECT_EQ(wider.topics[3].label, "column D");
  // All problems at once, each in its cell, in the order of the lines.
  const tools::Source many = tools::ReadAnySource(header + "a1,,c\"1\r\na2,b2\r\n",
                                                  {SourceKind::kCsv, Encoding::kUtf8, 0});
  std::vector<std::string> cells;
  for (const tools::SourceError& e : many.errors) cells.push_back(e.cell);
  EXPECT_EQ(cells, (std::vector<std::string>{"B2", "C2", "C3"}));
}

TEST(Sheet, TheSeparatorComesFromTheHeaderRow) {
  const struct {
    const char* label;
    std::string csv;
    char given;
    std::size_t topics;
    const char* note;  // a part of it, or "" for none
  } cases[] = {
      {"semicolons, commas in texts", "A;B;C\na,1;b,1;c,1\na2;b2;c2\n", 0, 3, ""},
      {"commas, semicolons in texts", "A,B,C\na;1,b;1,c;1\na2,b2,c2\n", 0, 3, ""},
      {"a quoted comma is no separator", "\"A,1\";B;C\na1;b1;c1\na2;b2;c2\n", 0, 3, ""},
      {"both: the more", "A;B, b;C\na1;b1;c1\na2;b2;c2\n", 0, 3,
       "1 comma and 2 semicolons outside double quotes: read with semicolons"},
      {"both, told", "A;B, b;C\na1;b1;c1\na2;b2;c2\n", ',', 2, ""},
      {"neither", "A\na1\na2\n", 0, 1, "neither a comma nor a semicolon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const tools::Source source =
        tools::ReadAnySource(c.csv, {SourceKind::kCsv, Encoding::kUtf8, c.given});
    EXPECT_EQ(source.topics.size(), c.topics);
    if (*c.note == '\0') {
      EXPECT_TRUE(source.notes.empty()) << source.notes[0].reason;
    } else {
      ASSERT_EQ(source.notes.size(), 1u);
      EXPECT_EQ(source.notes[0].cell, "A1");
      EXPECT_NE(source.notes[0].reason.find(c.note), std::string::npos) << source.notes[0].reason;
    }
  }
}

TEST(Sheet, CellNames) {
  EXPECT_EQ(tools::CellName(0, 1), "A1");
  EXPECT_EQ(tools::CellName(25, 7), "Z7");
  EXPECT_EQ(tools::CellName(26, 2), "AA2");
  EXPECT_EQ(tools::CellName(701, 3), "ZZ3");
  EXPECT_EQ(tools::CellName(702, 3), "AAA3");
}

TEST(Encodings, ByteThatIsNoUtf8IsToldWithItsPlaceAndTheOptions) {
  // Windows-1251 "Москва" on line 3 after two ASCII lines and a multi-byte character.
  const std::string bytes = "= A\nф x\nab " + ToCp1251("Москва") + "\n";
  const tools::Source source = tools::ReadSource(bytes);
  ASSERT_EQ(source.errors.size(), 1u);
  const tools::SourceError& e = source.errors[0];
  EXPECT_EQ(e.line, 3u);
  EXPECT_EQ(e.column, 4u);
  for (const char* part : {"the byte 0xCC (byte 12 of the file) is no UTF-8", "--encoding cp1251",
                           "--encoding cp866", "iconv -f CP1251 -t UTF-8"}) {
    EXPECT_NE(e.reason.find(part), std::string::npos) << part << ": " << e.reason;
  }
  // Code page 866 bytes put cp866 first, and a byte order mark counts in the byte offset.
  const tools::Source dos = tools::ReadSource("\xEF\xBB\xBF= A\n" + console::FromUtf8("мир"));
  ASSERT_EQ(dos.errors.size(), 1u);
  EXPECT_NE(dos.errors[0].reason.find("(byte 7 of the file)"), std::string::npos);
  EXPECT_NE(dos.errors[0].reason.find("with --encoding cp866 (or --encoding cp1251)"),
            std::string::npos)
      << dos.errors[0].reason;
  // A byte order mark says UTF-8: another encoding given is refused.
  const tools::Source bom = tools::ReadSource("\xEF\xBB\xBF= A\n", Encoding::kCp1251);
  ASSERT_EQ(bom.errors.size(), 1u);
  EXPECT_NE(bom.errors[0].reason.find("leave out --encoding"), std::string::npos);
}

TEST(Encodings, OneByteCodePagesDecode) {
  const struct {
    Encoding encoding;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {Encoding::kCp1251, "\xC0\xDF\xE0\xFF\xA8\xB8\xB9\x96\x80\xAB", "АЯаяЁё№–Ђ«"},
      {Encoding::kCp866, "\x80\x9F\xA0\xEF\xF0\xF1\xC9\xB0\xFC", "АЯаяЁё╔░№"},
      {Encoding::kCp866, "a\tb\r\n", "a\tb\r\n"},
      // A NUL is a control character of either code page, for the rules to refuse, not a byte
      // without a character.
      {Encoding::kCp1251, std::string("a\0b", 3), std::string("a\0b", 3)},
      {Encoding::kCp866, std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const tools::Decoded decoded = tools::DecodeSource(c.bytes, c.encoding);
    ASSERT_FALSE(decoded.bad) << decoded.bad->reason;
    EXPECT_EQ(decoded.utf8, c.utf8);
  }
  const tools::Decoded hole = tools::DecodeSource("ab\x98", Encoding::kCp1251);
  ASSERT_TRUE(hole.bad);
  EXPECT_EQ(hole.bad->column, 3u);
  EXPECT_NE(hole.bad->reason.find("0x98"), std::string::npos);
}

TEST(Export, WrittenSourcesReadBackAsTheSameTexts) {
  // Every kind of text a test file holds: quoted ones, blanks and tabs at the ends, comment and
  // heading characters, Cyrillic, box drawing, the PC symbols, separators and quotes' neighbours.
  const tools::TopicTexts topics = {
      {console::FromUtf8("  Рим, Италия "), "plain", "\tlead", "trail\t", "#hash"},
      {"=equal", console::FromUtf8("╔═╗ ░▒▓ █"), "a;b", "a\tb", "\x01\x02\x7F"},
      {" ", console::FromUtf8("Ёё №"), "x,", "1812", std::string(77, 'y')},
  };
  for (const SourceKind kind : {SourceKind::kText, SourceKind::kCsv, SourceKind::kTsv}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string written = tools::WriteSource(topics, kind, "a comment\nof two lines");
    const tools::Source source = tools::ReadAnySource(written, {kind, Encoding::kUtf8, 0});
    ASSERT_TRUE(source.errors.empty()) << source.errors[0].reason;
    EXPECT_TRUE(source.notes.empty());
    ASSERT_EQ(source.topics.size(), topics.size());
    for (std::size_t t = 0; t < topics.size(); ++t) EXPECT_EQ(source.topics[t].texts, topics[t]);
  }
}

}  // namespace
