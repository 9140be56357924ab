// The page's screen text: the rows a screen reader is given, the kind of wait, and the question
// with its candidates read back from the cells, wrapped texts included.
#include "host/web/page_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp866.h"
#include "quiz/program.h"
#include "storage/memory_file_system.h"
#include "tests/support/step_host.h"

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

// The question screen's layout: the question at row 3, the candidates at rows 8, 10 and 12.
Cells QuestionScreen(std::string_view question, std::string_view second) {
  Cells cells;
  Put(cells, 1, 2, "всего вопросов> 30");
  Put(cells, 3, 2, ">");
  Put(cells, 3, 3, question);
  Put(cells, 8, 2, "1>Толстой, Лев");
  Put(cells, 10, 2, "2>");
  Put(cells, 10, 4, second);
  Put(cells, 12, 2, "3>Нил");
  Put(cells, 22, 18, "НАЙДИ СООТВЕТСТВИЕ ТЕМЫ");
  return cells;
}

TEST(PageText, QuestionAndCandidatesInTheirNumbersOrder) {
  const auto found = host::FindQuestion(QuestionScreen("Моцарт", "Глинка"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->question, "Моцарт");
  EXPECT_EQ(found->candidates[0], "Толстой, Лев");
  EXPECT_EQ(found->candidates[1], "Глинка");
  EXPECT_EQ(found->candidates[2], "Нил");
  // Each candidate's rows reach down to the next one's; the last a row past its text.
  EXPECT_EQ(found->first_row, (std::array<int, 3>{8, 10, 12}));
  EXPECT_EQ(found->last_row, (std::array<int, 3>{9, 11, 13}));
}

TEST(PageText, TextsTooLongForTheirRowAreReadWhereTheProgramWritesThem) {
  // Texts of 78 to 80 characters: too long for the row behind their mark, the program writes
  // them from column 1 of the next row. Read back from its own first question.
  std::vector<std::string> texts;
  std::string item;
  for (int i = 0; i < 6; ++i) {
    texts.push_back(std::string(78 + i % 3, static_cast<char>('a' + i)));
    item += texts.back() + "\r\n";
  }
  testing_support::StepHost host({"\r", "\r"});
  storage::MemoryFileSystem files;
  files.SetCurrentDirectory("/work");
  files.AddFile("/work/test1", "3,2\r\n");
  files.AddFile("/work/test", item);
  try {
    quiz::RunProgram(host, files);
  } catch (const testing_support::StepHost::Finished&) {
  }
  const auto found = host::FindQuestion(host.Snapshots().back());
  ASSERT_TRUE(found.has_value());
  const auto known = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(known(found->question)) << found->question;
  for (const std::string& candidate : found->candidates) EXPECT_TRUE(known(candidate)) << candidate;
}

TEST(PageText, NoQuestionWithoutItsLabels) {
  Cells title;
  Put(title, 3, 2, "Тест");
  EXPECT_FALSE(host::FindQuestion(title).has_value());
  Cells two_labels = QuestionScreen("Моцарт", "Глинка");
  Put(two_labels, 12, 2, "  ");
  EXPECT_FALSE(host::FindQuestion(two_labels).has_value());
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
