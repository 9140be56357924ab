#include "host/web/page_text.h"

#include <string_view>

#include "console/cp866.h"
#include "quiz/screens.h"
#include "quiz/texts.h"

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

// A text written behind its mark from (row, column): one that did not fit there stands from
// column 1 of the next row, and the mark's row is blank behind the mark.
std::string TextBehindMark(const Cells& cells, int& row, int column) {
  std::string text = TextFrom(cells, row, column);
  if (text.empty() && row < kRows) {
    ++row;
    text = TextFrom(cells, row, 1);
  }
  return text;
}

bool MarkAt(const Cells& cells, int row, std::string_view mark) {
  for (std::size_t i = 0; i < mark.size(); ++i) {
    if (ByteAt(cells, row, quiz::kMarkColumn + static_cast<int>(i)) !=
        static_cast<std::uint8_t>(mark[i])) {
      return false;
    }
  }
  return true;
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
  constexpr int kQuestionRow = 3;
  if (!MarkAt(cells, kQuestionRow, quiz::texts::kQuestionMark)) return std::nullopt;
  constexpr std::string_view kLabels[] = {quiz::texts::kLabel1, quiz::texts::kLabel2,
                                          quiz::texts::kLabel3};
  std::array<int, 3> label_rows{};
  int row = kQuestionRow + 1;
  for (int i = 0; i < 3; ++i) {
    while (row <= kRows && !MarkAt(cells, row, kLabels[i])) ++row;
    if (row > kRows) return std::nullopt;
    label_rows[i] = row++;
  }
  QuestionOnScreen found;
  int question_row = kQuestionRow;
  found.question =
      console::ToUtf8(TextBehindMark(cells, question_row, quiz::kQuestionTextColumn), true);
  if (question_row >= label_rows[0]) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    int last = label_rows[i];
    found.candidates[i] =
        console::ToUtf8(TextBehindMark(cells, last, quiz::kCandidateTextColumn), true);
    if (i < 2 && last >= label_rows[i + 1]) return std::nullopt;
    found.first_row[i] = label_rows[i];
    found.last_row[i] = i < 2 ? label_rows[i + 1] - 1 : (last < kRows ? last + 1 : last);
  }
  return found;
}

}  // namespace host
