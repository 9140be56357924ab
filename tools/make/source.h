// The source of a test as a person writes it, in UTF-8, and the two files made from it.
//
//   # a comment                      lines whose first character is # are comments
//   = Capitals                       a heading starts a topic; its name is for the writer
//   Moscow                           every other line is one text of the current topic
//   "  Paris  "                      between double quotes blanks at the ends are kept
//
// Blank lines are ignored, and so are blanks and tabs at the ends of a line. A text may hold
// commas; it cannot hold a double quote. Every topic holds the same number of texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct SourceTopic {
  std::string heading;  // UTF-8, as written after "="
  std::size_t line = 0;
  std::vector<std::string> texts;  // CP866
  std::vector<std::size_t> lines;  // the source line of each text
};

struct SourceError {
  std::size_t line = 0;  // 0: the source as a whole
  std::string reason;    // UTF-8
};

struct Source {
  std::vector<SourceTopic> topics;
  std::vector<SourceError> errors;  // by line; the source makes no test unless this is empty
};

Source ReadSource(std::string_view utf8);

// The item file's line for a text, CR LF included: between double quotes when the text holds a
// comma, begins with a blank or a tab, or ends with a blank.
std::string ItemLine(std::string_view cp866);

// The size file ("topics,questions" CR LF) and the item file of a source without errors.
struct TestBytes {
  std::string size;
  std::string items;
};
TestBytes MakeTestBytes(const Source& source);

}  // namespace tools
