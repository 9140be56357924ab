// The page's screen text: the rows a screen reader is given, the kind of wait, and the question
// with its candidates as the quiz tells them.
#include "host/web/page_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "console/cp866.h"
#include "quiz/observer.h"

namespace {

using console::CellIndex;
using console::Cells;

// Writes CP866 text from (row, column) on, running on into the next rows as the screen does.
void Put(Cells& cells, int row, int column, std::string_view utf8) {
  for (const char byte : console::FromUtf8(utf8)) {
    cells[CellIndex(row, column)].byte = static_cast<std::uint8_t>(byte);
    if (++column > console::kColumns) {
      column = 1;
      ++row;
    }
  }
}

// The page's question is what the quiz tells of it, in UTF-8: trailing blanks go, a control byte
// shows as its symbol (a line feed too, so that the joined texts split into exactly four), and
// the rows and numbers are the quiz's own.
TEST(PageText, QuestionFromWhatTheQuizTells) {
  quiz::AskedQuestion asked;
  asked.asked = 2;
  asked.total = 30;
  asked.question = console::FromUtf8("Моцарт  ");
  asked.candidates = {console::FromUtf8("Толстой, Лев"), "\x01Glinka\nM",
                      console::FromUtf8("Нил ")};
  asked.first_row = {8, 11, 14};
  asked.last_row = {10, 13, 16};
  const host::PageQuestion page = host::QuestionForPage(asked);
  EXPECT_EQ(page.asked, 2);
  EXPECT_EQ(page.total, 30);
  EXPECT_EQ(page.question, "Моцарт");
  EXPECT_EQ(page.candidates[0], "Толстой, Лев");
  EXPECT_EQ(page.candidates[1].substr(0, 9), "☺Glinka");
  EXPECT_EQ(page.candidates[1].find('\n'), std::string::npos);
  EXPECT_EQ(page.candidates[2], "Нил");
  EXPECT_EQ(page.first_row, asked.first_row);
  EXPECT_EQ(page.last_row, asked.last_row);
  const std::string joined = host::JoinedTexts(page);
  EXPECT_EQ(joined, page.question + "\n" + page.candidates[0] + "\n" + page.candidates[1] + "\n" +
                        page.candidates[2] + "\n");
  EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), 4);
}

TEST(PageText, RowsAreUtf8WithoutTrailingBlanks) {
  Cells cells;
  Put(cells, 1, 2, "всего");
  Put(cells, 30, 79, "ok");
  cells[CellIndex(2, 1)].byte = 1;  // a control byte shows its symbol
  const std::string rows = host::ScreenRows(cells);
  EXPECT_EQ(rows.substr(0, rows.find('\n', rows.find('\n') + 1) + 1), " всего\n☺\n");
  EXPECT_EQ(rows.substr(rows.size() - 81), std::string(78, ' ') + "ok\n");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 30);
}

TEST(PageText, ALineIsTypedWhileTheCursorShows) {
  Cells cells;
  EXPECT_FALSE(host::EditingLine(cells));
  cells[CellIndex(5, 10)].mark = console::CursorMark::kLowerHalf;
  EXPECT_TRUE(host::EditingLine(cells));
}

}  // namespace
