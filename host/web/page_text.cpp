// The page's screen text: the screen's rows and the kind of wait from the cells, and a question in
// UTF-8 from what the quiz tells of it.
#include "host/web/page_text.h"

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

// Only the space 0x20 is cut, so a trailing 0x00 or 0xFF, blank on screen too, stays. "AB  " has
// its last other byte at 1 and is erased from 2; a text all of spaces gives npos and is erased
// from 0.
std::string TrimEnd(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

// A blank row still gives its line end, so line n of the result is always screen row n.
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

// A mark of either shape on any cell counts; the first one found settles it.
bool EditingLine(const Cells& cells) {
  for (const console::Cell& cell : cells) {
    if (cell.mark != console::CursorMark::kNone) return true;
  }
  return false;
}

PageQuestion QuestionForPage(const quiz::AskedQuestion& asked) {
  PageQuestion page;
  page.asked = static_cast<int>(asked.asked);
  page.total = static_cast<int>(asked.total);
  page.question = console::ToUtf8(TrimEnd(asked.question), true);
  // Leading spaces stay; an empty candidate keeps its place.
  for (std::size_t i = 0; i < 3; ++i) {
    page.candidates[i] = console::ToUtf8(TrimEnd(asked.candidates[i]), true);
  }
  page.first_row = asked.first_row;
  page.last_row = asked.last_row;
  return page;
}

// Each text ends in a line end, the last too, so an empty candidate still takes up a line.
std::string JoinedTexts(const PageQuestion& question) {
  std::string texts = question.question + '\n';
  for (const std::string& candidate : question.candidates) texts += candidate + '\n';
  return texts;
}

}  // namespace host
