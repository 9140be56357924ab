// What the page says about the screen beyond its pixels, read from the text cells: the rows as
// UTF-8 for screen readers, the kind of wait (a line being typed, a question, any key) and, at a
// question, its text and candidates with the rows each covers, for the live region and for taps.
// Plain C++, so that it is tested natively.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/cells.h"

namespace host {

// The 30 rows of the screen as UTF-8, each without its trailing blanks, ended by '\n'.
std::string ScreenRows(const console::Cells& cells);

// True while the line editor shows its cursor: the program waits for a typed line.
bool EditingLine(const console::Cells& cells);

struct QuestionOnScreen {
  std::string question;                   // UTF-8, its rows joined
  std::array<std::string, 3> candidates;  // in the order of their numbers
  // The rows (from 1) a tap answers candidate i on: from its number's row up to the row before
  // the next candidate's, the last one a row past its text.
  std::array<int, 3> first_row{}, last_row{};
};

// The question screen's texts: the question written after ">" at row 3, column 2, and the
// candidates after "1>", "2>" and "3>" at column 2 of the rows below; a text runs on into the
// next row while it fills its row to the last column. Nothing when the labels are not there.
std::optional<QuestionOnScreen> FindQuestion(const console::Cells& cells);

}  // namespace host
