// A test from a spreadsheet's text export: CSV or TSV, one column per topic, the first row the
// topics' names, every further row one question number.
//
//   Capitals;Rivers;Writers
//   Москва;Волга;Пушкин
//   Париж;Сена;"Толстой; Лев"
//
// Fields follow RFC 4180: a field between double quotes may hold the separator, a doubled
// double quote stands for one, and records end in CR LF or LF. A CSV's separator is the comma or
// the semicolon, whichever its header row uses (told in a note when the row holds both or
// neither; told from the row's first mebibyte when it is longer). A cell is taken as it stands,
// blanks included. Rows and columns that are empty throughout are left out; every other cell of a
// topic's column must hold a text. The file is read a piece at a time, and only the cells that
// hold something are kept: past 16384 of them no test can be made, and the reading stops there.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/encoding.h"
#include "tools/make/source.h"

namespace tools {

enum class SheetKind { kCsv, kTsv };

struct SheetOptions {
  SheetKind kind = SheetKind::kCsv;
  Encoding encoding = Encoding::kUtf8;
  char separator = 0;  // a CSV's, when given; 0: from the header row
};

Source ReadSheet(std::string_view bytes, const SheetOptions& options);

// A sheet's text, given a piece at a time as it is read and decoded.
class SheetSourceReader {
 public:
  SheetSourceReader(const SheetOptions& options, Source& source);
  ~SheetSourceReader();
  // The next UTF-8 of the sheet; false once the sheet is refused whatever follows.
  bool Take(std::string_view utf8);
  // The end of the sheet, or a byte its encoding cannot read (then that is its one error).
  void End(const std::optional<BadByte>& bad);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The address of a cell as spreadsheets write it: column 0, row 1 is "A1"; column 26 is "AA".
std::string CellName(std::size_t column, std::size_t row);

// One field of a record as read, before any rule.
struct SheetField {
  std::string value;
  std::size_t line = 0;    // where the field begins
  std::size_t offset = 0;  // its first byte in the file
  bool quoted = false;
  bool closed = true;        // a quoted field's closing double quote was found
  bool after_quote = false;  // more characters followed the closing double quote
  std::size_t column = 0;    // from 0
  bool cut = false;          // longer than any text, and kept only in part
};
using SheetRecord = std::vector<SheetField>;

// The records of a CSV or TSV under the separator, RFC 4180 quoting; any bytes (the separator,
// quotes and line ends are ASCII in every encoding read).
std::vector<SheetRecord> SplitRecords(std::string_view text, char separator);

}  // namespace tools
