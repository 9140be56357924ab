// The rules a test's source is held to, the text source's own form, and the two files made.
#include "tools/make/source.h"

#include <algorithm>
#include <map>

#include "console/cp866.h"
#include "console/screen.h"
#include "quiz/screens.h"
#include "tools/common/utf8.h"

namespace tools {

namespace {

// A candidate stands behind its label "1>" at column 2: 77 bytes fit on the row.
// Cells of the test matrix, counting topic 0 and question 0.
constexpr std::size_t kMostCells = 16384;

std::string_view Trim(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find_last_not_of(" \t");
  return line.substr(start, end - start + 1);
}

std::string Character(const Utf8Char& c, std::string_view line, std::size_t at) {
  return "\"" + std::string(line.substr(at, c.length)) + "\" (" + CodePointName(c.code) + ")";
}

}  // namespace

std::string CountOf(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void TestRules::Topic(std::string heading, std::string label, Place place) {
  s_.topics.push_back({std::move(heading), std::move(label), std::move(place), {}, {}});
  refused_.push_back(0);
}

void TestRules::Error(const Place& place, std::string reason) {
  s_.errors.push_back({place.line, std::move(reason), place.column, place.cell});
}

void TestRules::Refuse(const Place& place, std::string reason, std::size_t topic) {
  if (!refused_.empty()) ++refused_[topic == kLatest ? refused_.size() - 1 : topic];
  Error(place, std::move(reason));
}

void TestRules::Text(std::string_view value, const Place& place, std::size_t topic) {
  if (topic == kLatest) topic = s_.topics.size() - 1;
  if (value.empty()) {
    return Refuse(
        place,
        sheet_ ? "an empty cell: every topic holds a text in every question row" : "an empty text",
        topic);
  }
  if (value.find('"') != std::string_view::npos) {
    return Refuse(place, "a text cannot hold a double quote", topic);
  }
  std::string bytes;
  if (!ToCp866(place, value, bytes, topic)) return;
  if (!quiz::FitsBehindLabel(bytes.size())) {
    return Refuse(place,
                  "a text of " + std::to_string(bytes.size()) +
                      " characters: at most 77 fit behind a candidate's label",
                  topic);
  }
  SourceTopic& into = s_.topics[topic];
  into.texts.push_back(std::move(bytes));
  into.places.push_back(place);
}

bool TestRules::ToCp866(const Place& place, std::string_view value, std::string& bytes,
                        std::size_t topic) {
  for (std::size_t at = 0; at < value.size();) {
    const Utf8Char c = *DecodeUtf8(value, at);
    const int byte = console::FromCodePoint(c.code);
    if (c.code == '\r' || c.code == '\n') {
      Refuse(place, "a text over several lines: a text of the quiz is one line", topic);
      return false;
    }
    if ((c.code < 0x20 && c.code != '\t') || c.code == 0x7F) {
      Refuse(place, "a control character (" + CodePointName(c.code) + ")", topic);
      return false;
    }
    if (byte < 0) {
      Refuse(place, "the character " + Character(c, value, at) + " is not in code page 866", topic);
      return false;
    }
    if (byte == 0x1A || byte == 0x0D || byte == 0x0A) {
      Refuse(place,
             "the character " + Character(c, value, at) + " is the byte " +
                 (byte == 0x1A   ? "1A in code page 866, which ends a file for the quiz"
                  : byte == 0x0D ? "0D in code page 866, which ends a line"
                                 : "0A in code page 866, which the quiz drops"),
             topic);
      return false;
    }
    bytes += static_cast<char>(byte);
    at += c.length;
  }
  return true;
}

// The same text in two topics would make two candidates look right.
void TestRules::CheckSharedTexts() {
  const std::vector<SourceTopic>& topics = s_.topics;
  std::map<std::string, std::pair<std::size_t, Place>> seen;  // text: topic, place
  for (std::size_t t = 0; t < topics.size(); ++t) {
    for (std::size_t i = 0; i < topics[t].texts.size(); ++i) {
      const auto [it, fresh] =
          seen.emplace(topics[t].texts[i], std::make_pair(t, topics[t].places[i]));
      if (!fresh && it->second.first != t) {
        const Place& first = it->second.second;
        Error(topics[t].places[i],
              "the same text as " +
                  (first.cell.empty() ? "line " + std::to_string(first.line) + " of topic " +
                                            std::to_string(it->second.first + 1)
                                      : first.cell + " in " + topics[it->second.first].label) +
                  ": a question could then have two right-looking candidates");
      }
    }
  }
}

void TestRules::Finish() {
  const std::vector<SourceTopic>& topics = s_.topics;
  if (topics.size() < 3) {
    Error(topics.empty() ? Place{} : topics.back().place,
          CountOf(topics.size(), "topic", "topics") +
              ": a test needs at least 3, since the candidates come from three topics");
  }
  // Topics are measured against the length most of them have (the first such on a tie).
  // A refused text still counts for its topic's length: the writer meant it.
  std::vector<std::size_t> length(topics.size());
  std::map<std::size_t, std::size_t> lengths;
  for (std::size_t t = 0; t < topics.size(); ++t) {
    length[t] = topics[t].texts.size() + refused_[t];
    ++lengths[length[t]];
  }
  std::size_t usual = topics.empty() ? 0 : length[0];
  for (std::size_t t = 0; t < topics.size(); ++t) {
    if (lengths[length[t]] > lengths[usual]) usual = length[t];
  }
  for (std::size_t t = 0; t < topics.size(); ++t) {
    const SourceTopic& topic = topics[t];
    const std::size_t texts = length[t];
    if (texts < 2) {
      // In a sheet every topic has as many rows: one message says it for all.
      if (sheet_ && t > 0) continue;
      Error(topic.place,
            (sheet_ ? "the sheet has " + CountOf(texts, "question row", "question rows")
                    : topic.label + " has " + CountOf(texts, "text", "texts")) +
                ": a topic needs at least 2 texts, since the right candidate is another "
                "question of the question's topic");
    } else if (texts != usual) {
      Error(topic.place, topic.label + " has " + std::to_string(texts) +
                             " texts, the other topics " + std::to_string(usual) +
                             ": every topic holds as many texts as the others");
    }
  }
  CheckSharedTexts();
  if (!topics.empty()) {
    const std::size_t cells = (topics.size() + 1) * (usual + 1);
    if (cells > kMostCells) {
      Error(Place{}, "the test has " + std::to_string(cells) +
                         " cells, counting topic 0 and question 0; the quiz takes at most 16384");
    }
  }
  std::stable_sort(s_.errors.begin(), s_.errors.end(),
                   [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
}

SourceError EncodingError(const BadByte& bad) {
  return {bad.line, bad.reason, bad.column, {}};
}

namespace {

// The text source's own form, one line at a time.
class TextReader {
 public:
  explicit TextReader(Source& source) : rules_(source, false), s_(source) {}

  void Line(std::size_t number, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') return;
    const Place place{number, 0, {}};
    if (text.front() == '=') {
      std::string heading(Trim(text.substr(1)));
      std::string label = "topic " + std::to_string(s_.topics.size() + 1) +
                          (heading.empty() ? "" : " (" + heading + ")");
      rules_.Topic(std::move(heading), std::move(label), place);
      return;
    }
    if (s_.topics.empty()) {
      return rules_.Error(place,
                          "a text before the first topic: a topic begins with a line \"= NAME\"");
    }
    std::string_view value = text;
    if (text.front() == '"') {
      if (text.size() < 2 || text.back() != '"') {
        return rules_.Refuse(place, "a text that begins with a double quote ends with one");
      }
      value = text.substr(1, text.size() - 2);
    }
    rules_.Text(value, place);
  }

  void Finish() { rules_.Finish(); }

 private:
  TestRules rules_;
  Source& s_;
};

}  // namespace

Source ReadSource(std::string_view bytes, Encoding encoding) {
  Source source;
  const Decoded decoded = DecodeSource(bytes, encoding);
  if (decoded.bad) {
    source.errors.push_back(EncodingError(*decoded.bad));
    return source;
  }
  TextReader reader(source);
  std::string_view utf8 = decoded.utf8;
  std::size_t number = 0;
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    reader.Line(++number, utf8.substr(0, end));
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
  }
  reader.Finish();
  return source;
}

std::string ItemLine(std::string_view cp866) {
  const bool quoted =
      cp866.find(',') != std::string_view::npos ||
      (!cp866.empty() && (cp866.front() == ' ' || cp866.front() == '\t' || cp866.back() == ' '));
  std::string line;
  if (quoted) line += '"';
  line += cp866;
  if (quoted) line += '"';
  line += "\r\n";
  return line;
}

TestBytes MakeTestBytes(const Source& source) {
  TestBytes bytes;
  const std::size_t questions = source.topics.empty() ? 0 : source.topics[0].texts.size();
  bytes.size = std::to_string(source.topics.size()) + "," + std::to_string(questions) + "\r\n";
  for (const SourceTopic& topic : source.topics) {
    for (const std::string& text : topic.texts) bytes.items += ItemLine(text);
  }
  return bytes;
}

}  // namespace tools
