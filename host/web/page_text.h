// What the page says beyond its pixels: the screen's rows as UTF-8 for screen readers and the
// kind of wait, read from the text cells; and a question as the quiz's observer tells it, with
// its texts in UTF-8 for the live region and the rows each candidate takes, for taps. Plain C++,
// so that it is tested natively.
#pragma once

#include <array>
#include <string>

#include "console/cells.h"
#include "quiz/observer.h"

namespace host {

// The 30 rows of the screen as UTF-8, each without its trailing blanks, ended by '\n'.
std::string ScreenRows(const console::Cells& cells);

// True while the line editor shows its cursor: the program waits for a typed line.
bool EditingLine(const console::Cells& cells);

struct PageQuestion {
  int asked = 0, total = 0;               // its place in the run and the run's length
  std::string question;                   // UTF-8, without trailing blanks
  std::array<std::string, 3> candidates;  // likewise, in the order of their numbers
  // The rows (from 1) a tap answers candidate i on (0 for both: none).
  std::array<int, 3> first_row{}, last_row{};
};

// The page's question from what the quiz tells: each byte as the screen shows it, a control
// byte as its symbol, so that no text holds a line feed.
PageQuestion QuestionForPage(const quiz::AskedQuestion& asked);

// The question's texts as the page's script takes them: the question and the three candidates,
// each ended by a line feed.
std::string JoinedTexts(const PageQuestion& question);

}  // namespace host
