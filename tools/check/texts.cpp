// The texts: each one's place in the item file, its lines, what the screen makes of it and
// whether another topic has it; then the texts beyond the last one the quiz reads.
#include <map>
#include <set>

#include "quiz/screens.h"
#include "tools/check/checks.h"
#include "tools/common/utf8.h"

namespace tools::checks {

namespace {

CheckedText TextOf(const CheckState& s, std::size_t index, const WatchedFile::Field& field) {
  const std::size_t per_topic = s.QuestionsFilled();
  CheckedText text;
  text.topic = per_topic == 0 ? 0 : static_cast<int>(index / per_topic) + 1;
  text.question = per_topic == 0 ? 0 : static_cast<int>(index % per_topic) + 1;
  text.line = s.item.LineOf(field.span.begin);
  text.text = storage::TextValue(field.collected);
  return text;
}

std::string Where(const CheckedText& text) {
  return " (topic " + std::to_string(text.topic) + ", question " + std::to_string(text.question) +
         ")";
}

// A text over several lines, and a quoted text that no double quote closes: the file ends
// inside it, as a file cut off does.
void CheckPlace(CheckState& s, const WatchedFile::Field& field, const CheckedText& text) {
  const std::size_t last_line = s.item.LastLineOf(field.span);
  const std::string lines = last_line > text.line ? "over lines " + std::to_string(text.line) +
                                                        " to " + std::to_string(last_line)
                                                  : std::string();
  // A field the reader takes as quoted begins with its double quote.
  const bool quoted = !field.collected.empty() && field.collected[0] == '"';
  if (quoted && (field.span.stop >= s.item.data_end || s.item.At(field.span.stop) != '"')) {
    s.Add(Finding::kOpenQuote, false, TestFile::kItem, text.line,
          "a double quote opens a text" + Where(text) + " that no double quote closes: it runs " +
              (lines.empty() ? "" : lines + ", ") + "to the end of the file, which may be cut off");
  } else if (!lines.empty()) {
    s.Add(Finding::kFieldOverLines, false, TestFile::kItem, text.line,
          "one text runs " + lines +
              (quoted ? ": a double quote opens a text that runs to the next double quote"
                      : ": their line ends are LF alone, which ends no text") +
              Where(text));
  }
}

// A line with a second text on it, told once for each line.
void CheckCrowdedLine(CheckState& s, const WatchedFile::Field& before, std::size_t line,
                      std::set<std::size_t>& crowded) {
  if (s.item.LineOf(before.span.begin) != line || !crowded.insert(line).second) return;
  const char stop = s.item.At(before.span.stop);
  s.Add(
      Finding::kFieldsOnOneLine, false, TestFile::kItem, line,
      "this line holds more than one text" +
          std::string(stop == ',' ? ": a comma ends a text; write a text with a comma between "
                                    "double quotes"
                                  : ": what follows a closing double quote is a text of its own"));
}

// What the screen makes of the text: nothing, a wrapped row, or CP866 letters for UTF-8.
void CheckValue(CheckState& s, const CheckedText& text) {
  if (text.text.empty()) {
    s.Add(Finding::kEmptyText, false, TestFile::kItem, text.line,
          "an empty text" + Where(text) + ": the quiz shows nothing there");
    return;
  }
  if (!quiz::FitsBehindLabel(text.text.size())) {
    s.Add(Finding::kLongText, false, TestFile::kItem, text.line,
          "a text of " + std::to_string(text.text.size()) + " bytes" + Where(text) +
              ": as a candidate it does not fit behind its label (77 at most) and starts on "
              "the next row" +
              (quiz::FitsBehindQuestionMark(text.text.size()) ? ""
                                                              : ", and so does it as a question"));
  }
  if (LooksLikeUtf8(text.text)) {
    s.Add(Finding::kUtf8Text, false, TestFile::kItem, text.line,
          "the text " + Quoted(text.text) + " looks like UTF-8 (\"" + text.text +
              "\"): the quiz shows the bytes as CP866; write the file in CP866 (quiz-make "
              "does)");
  }
}

// The same text in a second topic: a question could show it as a wrong candidate.
void CheckShared(CheckState& s, const CheckedText& text,
                 std::map<std::string, std::pair<int, std::size_t>>& first_topic) {
  if (text.text.empty()) return;
  const auto [it, fresh] = first_topic.emplace(text.text, std::make_pair(text.topic, text.line));
  if (fresh || it->second.first == text.topic) return;
  s.Add(Finding::kSharedText, false, TestFile::kItem, text.line,
        "the text " + Quoted(text.text) + Where(text) + " stands in topic " +
            std::to_string(it->second.first) + " too (line " + std::to_string(it->second.second) +
            "): a question could then have two right-looking candidates");
}

// Reads on past the texts the quiz takes, with the same reader, to tell what it leaves. Only
// the end of the file ends the count; a read that fails before it is told, since what lies
// beyond is then unknown.
void CheckUnreadTexts(CheckState& s, std::size_t read) {
  storage::Files files(s.fs);
  Recorder recorder;
  files.SetObserver(&recorder);
  std::size_t unread = 0;
  std::uint64_t first = 0;
  std::optional<console::ProgramEnd> stopped;
  try {
    files.OpenInputFile(s.r.base_name, 1);
    for (std::size_t i = 0;; ++i) {
      const std::string text = files.ReadTextField(1);
      if (i < read || text.empty()) continue;
      if (unread++ == 0) first = recorder.files.back().fields.back().span.begin;
    }
  } catch (const console::ProgramEnd& end) {
    if (end.number != console::kInputPastEndOfFile) stopped = end;
  }
  files.CloseAllFiles();
  if (unread > 0) {
    s.Add(Finding::kUnreadData, false, TestFile::kItem, s.item.LineOf(first),
          Plural(unread, "more text from here is", "more texts from here are") +
              " never read: the counts ask for " + std::to_string(s.Cells()));
  }
  if (stopped) {
    const WatchedFile* w = recorder.files.empty() ? nullptr : &recorder.files.back();
    const std::uint64_t at = w == nullptr || (!w->failed && w->fields.empty()) ? 0
                             : w->failed                                       ? w->failed_reached
                                         : w->fields.back().span.end;
    const std::string cause = FailureCause(stopped->number);
    const std::string message = console::FailureMessage(stopped->number);
    const std::string why = stopped->number == console::kIllegalFunctionCall
                                ? "a field longer than 32,766 bytes"
                                : (cause.empty() ? "" : cause + ": ") + "\"" + message + "\"";
    s.Add(Finding::kUnreadData, false, TestFile::kItem, s.item.EndLineOf(at),
          "after the texts the quiz reads, the item file cannot be read on from here (" + why +
              "): the quiz never reads this far, but what lies beyond is not checked");
  }
}

}  // namespace

// The item file's texts in file order, each with its topic, question and line, and what the
// quiz makes of it: where it stands, what it holds, and whether another topic has it too.
void CheckItemFile(CheckState& s) {
  const WatchedFile& w = s.watched[1];
  std::map<std::string, std::pair<int, std::size_t>> first_topic;  // text: topic, line
  std::set<std::size_t> crowded;
  for (std::size_t i = 0; i < w.fields.size(); ++i) {
    CheckedText text = TextOf(s, i, w.fields[i]);
    CheckPlace(s, w.fields[i], text);
    if (i > 0) CheckCrowdedLine(s, w.fields[i - 1], text.line, crowded);
    CheckValue(s, text);
    CheckShared(s, text, first_topic);
    s.r.texts.push_back(std::move(text));
  }
  if (!s.failure) CheckUnreadTexts(s, w.fields.size());
}

}  // namespace tools::checks
