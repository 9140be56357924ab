#include "host/web/page_text.h"

#include <string_view>

#include "console/cp866.h"

namespace host {

namespace {

using console::CellIndex;
using console::Cells;
using console::kColumns;
using console::kRows;

std::uint8_t ByteAt(const Cells& cells, int row, int column) {
  return cells[CellIndex(row, column)].byte;
}

std::string TrimEnd(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The CP866 bytes from (row, column) to the end of the row, and on through the rows below while
// a row is filled to its last column. `row` is left at the last row taken.
std::string TextFrom(const Cells& cells, int& row, int column) {
  std::string bytes;
  for (;;) {
    for (int c = column; c <= kColumns; ++c) bytes += static_cast<char>(ByteAt(cells, row, c));
    if (row == kRows || ByteAt(cells, row, kColumns) == ' ') break;
    ++row;
    column = 1;
  }
  return TrimEnd(std::move(bytes));
}

bool LabelAt(const Cells& cells, int row, char digit) {
  return ByteAt(cells, row, 2) == static_cast<std::uint8_t>(digit) && ByteAt(cells, row, 3) == '>';
}

}  // namespace

std::string ScreenRows(const Cells& cells) {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    std::string bytes;
    for (int c = 1; c <= kColumns; ++c) bytes += static_cast<char>(ByteAt(cells, row, c));
    out += console::ToUtf8(TrimEnd(std::move(bytes)), true);
    out += '\n';
  }
  return out;
}

bool EditingLine(const Cells& cells) {
  for (const console::Cell& cell : cells) {
    if (cell.mark != console::CursorMark::kNone) return true;
  }
  return false;
}

std::optional<QuestionOnScreen> FindQuestion(const Cells& cells) {
  if (ByteAt(cells, 3, 2) != '>') return std::nullopt;
  std::array<int, 3> label_rows{};
  int row = 4;
  for (int i = 0; i < 3; ++i) {
    while (row <= kRows && !LabelAt(cells, row, static_cast<char>('1' + i))) ++row;
    if (row > kRows) return std::nullopt;
    label_rows[i] = row++;
  }
  QuestionOnScreen found;
  int question_row = 3;
  found.question = console::ToUtf8(TextFrom(cells, question_row, 3), true);
  if (question_row >= label_rows[0]) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    int last = label_rows[i];
    found.candidates[i] = console::ToUtf8(TextFrom(cells, last, 4), true);
    if (i < 2 && last >= label_rows[i + 1]) return std::nullopt;
    found.first_row[i] = label_rows[i];
    found.last_row[i] = i < 2 ? label_rows[i + 1] - 1 : (last < kRows ? last + 1 : last);
  }
  return found;
}

}  // namespace host
