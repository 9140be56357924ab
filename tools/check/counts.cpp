// The counts: the count fields as the size file writes them, what follows them, and the values
// the quiz reckons with.
#include <cmath>

#include "tools/check/checks.h"

namespace tools::checks {

namespace {

// A count field written as a plain decimal number: sign, digits, at most one point.
bool IsPlainNumber(std::string_view field) {
  // The index steps over one sign at most and must then reach the end of the field: "+12" and "3."
  // pass, while "1E2", "5%" and "1 2" do not.
  std::size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < field.size(); ++i) {
    if (field[i] >= '0' && field[i] <= '9') {
      ++digits;
    } else if (field[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A lone sign or point gets this far without a digit, as does an empty field, and none of them
  // is a number.
  return digits > 0;
}

}  // namespace

void CheckSizeFile(CheckState& s) {
  if (s.watched.empty()) return;
  const WatchedFile& w = s.watched[0];
  const char* names[] = {"topic count", "questions per topic"};
  // A load that stops early may leave fewer than two fields, and when the size file is also the
  // item file only the first two are counts.
  for (std::size_t i = 0; i < w.fields.size() && i < 2; ++i) {
    const WatchedFile::Field& field = w.fields[i];
    // A field whose value cannot be formed is told by the failure.
    if (IsPlainNumber(field.collected) || !s.counts[i]) continue;
    const std::size_t line = s.size.LineOf(field.span.begin);
    std::string message = "the " + std::string(names[i]) + " field " + Quoted(field.collected) +
                          " reads as " + NumberText(*s.counts[i]);
    // The first cause that matches is the one told: a field with both a tab and an LF is put down
    // to the tab.
    if (field.collected.empty()) {
      message += ": an empty field counts as 0";
    } else if (field.collected.find('\t') != std::string::npos) {
      message += ": a tab separates nothing; write the counts with a blank or a comma between";
    } else if (field.collected.find('\n') != std::string::npos) {
      message += ": a line end of LF alone separates nothing";
    } else {
      message += ": the counts are whole decimal numbers separated by blanks or a comma";
    }
    s.Add(Finding::kCountField, false, TestFile::kSize, line, message);
  }
  // With one file under both names, what follows the counts is the texts, so nothing is told here.
  // The same holds when the load failed with just the size file opened.
  if (w.fields.size() >= 2 && !s.same_file && !(s.failure && s.watched.size() == 1)) {
    const std::uint64_t from = w.fields[1].span.end;
    // With the data ending at 20 and the field at 8, the 12 bytes between are searched. The
    // minimum keeps the unsigned subtraction from wrapping when the field ends beyond the data.
    const std::string_view rest =
        std::string_view(s.size.bytes)
            .substr(from, s.size.data_end - std::min(from, s.size.data_end));
    // The length 5 is given because the set holds a NUL, at which a plain literal would end.
    // Padding of blanks, line ends or NUL bytes is thus no unread data.
    const std::size_t text = rest.find_first_not_of(std::string_view(" \t\r\n\0", 5));
    if (text != std::string_view::npos) {
      s.Add(Finding::kUnreadData, false, TestFile::kSize, s.size.LineOf(from + text),
            "the size file goes on after the two counts: the quiz never reads this");
    }
  }
}

void CheckCounts(CheckState& s) {
  // Both counts are told at the line of the first count field, so this needs a size file that was
  // opened and at least one field collected from it.
  const std::size_t line = s.size.LineOf(s.watched[0].fields[0].span.begin);
  const struct {
    Number value;
    const char* name;
    const char* unit;
  } counts[] = {{s.r.size.topics, "topic count", "topics"},
                {s.r.size.questions, "questions per topic", "questions"}};
  for (const auto& c : counts) {
    const double v = c.value;
    // In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(v);
    // A count of -0.4 rounds to negative zero, which still compares as >= 0 and lands here. One
    // that rounds to -1 or less matches no branch; ReportMatrixFailure has the words for it.
    if (v < 0 && rounded >= 0) {
      s.Add(Finding::kNegativeCount, false, TestFile::kSize, line,
            "the " + std::string(c.name) + " " + NumberText(c.value) +
                " is negative: it rounds to 0 and no " + c.unit + " are read");
    } else if (v != std::floor(v) && rounded >= 0) {
      // For 2.7 the message names three numbers: 2 from Filled, 3 from rounding for the matrix,
      // and 2.7 itself for the draws.
      s.Add(Finding::kFractionalCount, false, TestFile::kSize, line,
            "the " + std::string(c.name) + " " + NumberText(c.value) +
                " is no whole number: the quiz reads " + std::to_string(Filled(c.value)) + " " +
                c.unit + " of texts into a matrix made for " +
                NumberText(static_cast<Number>(rounded)) + ", while its draws reckon with " +
                NumberText(c.value));
    } else if (v == 0) {
      s.Add(Finding::kZeroCount, false, TestFile::kSize, line,
            "the " + std::string(c.name) +
                " is 0: a run has no questions, and the results show at once after every key");
    }
  }
  // The lower bound keeps a count of 0 from being told twice. A count of 2.5 does get two
  // warnings, one for the fraction and this one.
  if (s.r.size.topics > 0 && s.r.size.topics < 3) {
    s.Add(Finding::kFewTopics, false, TestFile::kSize, line,
          "fewer than 3 topics: the candidates of a question come from three topics");
  }
  if (s.r.size.questions > 0 && s.r.size.questions < 2) {
    s.Add(Finding::kFewQuestions, false, TestFile::kSize, line,
          "fewer than 2 questions per topic: the right candidate is another question of the "
          "question's own topic");
  }
}

}  // namespace tools::checks
