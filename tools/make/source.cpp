// Reading a test's source and making its two files.
#include "tools/make/source.h"

#include <algorithm>
#include <map>

#include "console/cp866.h"
#include "tools/common/utf8.h"

namespace tools {

namespace {

// A candidate stands behind its label "1>" at column 2: 77 bytes fit on the row.
constexpr std::size_t kLongestText = 77;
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

class Reader {
 public:
  explicit Reader(Source& source) : s_(source) {}

  void Line(std::size_t number, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') return;
    if (!IsUtf8(text)) return Refuse(number, "the line is no UTF-8");
    if (text.front() == '=') {
      s_.topics.push_back({std::string(Trim(text.substr(1))), number, {}, {}});
      refused_.push_back(0);
      return;
    }
    if (s_.topics.empty()) {
      return Error(number, "a text before the first topic: a topic begins with a line \"= NAME\"");
    }
    std::string_view value = text;
    if (text.front() == '"') {
      if (text.size() < 2 || text.back() != '"') {
        return Refuse(number, "a text that begins with a double quote ends with one");
      }
      value = text.substr(1, text.size() - 2);
    }
    if (value.find('"') != std::string_view::npos) {
      return Refuse(number, "a text cannot hold a double quote");
    }
    std::string bytes;
    if (!ToCp866(number, value, bytes)) return;
    if (bytes.empty()) return Refuse(number, "an empty text");
    if (bytes.size() > kLongestText) {
      return Refuse(number, "a text of " + std::to_string(bytes.size()) +
                                " characters: at most 77 fit behind a candidate's label");
    }
    s_.topics.back().texts.push_back(std::move(bytes));
    s_.topics.back().lines.push_back(number);
  }

  void Finish() {
    const std::vector<SourceTopic>& topics = s_.topics;
    if (topics.size() < 3) {
      Error(topics.empty() ? 0 : topics.back().line,
            std::to_string(topics.size()) + (topics.size() == 1 ? " topic" : " topics") +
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
      const std::string name = "topic " + std::to_string(t + 1) +
                               (topic.heading.empty() ? "" : " (" + topic.heading + ")");
      if (texts < 2) {
        Error(topic.line, name + " has " + std::to_string(texts) +
                              (texts == 1 ? " text" : " texts") +
                              ": a topic needs at least 2, since the right candidate is another "
                              "question of the question's topic");
      } else if (texts != usual) {
        Error(topic.line, name + " has " + std::to_string(texts) + " texts, the other topics " +
                              std::to_string(usual) +
                              ": every topic holds as many texts as the others");
      }
    }
    // The same text in two topics would make two candidates look right.
    std::map<std::string, std::pair<std::size_t, std::size_t>> seen;  // text: topic, line
    for (std::size_t t = 0; t < topics.size(); ++t) {
      for (std::size_t i = 0; i < topics[t].texts.size(); ++i) {
        const auto [it, fresh] =
            seen.emplace(topics[t].texts[i], std::make_pair(t, topics[t].lines[i]));
        if (!fresh && it->second.first != t) {
          Error(topics[t].lines[i], "the same text as line " + std::to_string(it->second.second) +
                                        " of topic " + std::to_string(it->second.first + 1) +
                                        ": a question could then have two right-looking "
                                        "candidates");
        }
      }
    }
    if (!topics.empty()) {
      const std::size_t cells = (topics.size() + 1) * (usual + 1);
      if (cells > kMostCells) {
        Error(0, "the test has " + std::to_string(cells) +
                     " cells, counting topic 0 and question 0; the quiz takes at most 16384");
      }
    }
    std::stable_sort(s_.errors.begin(), s_.errors.end(),
                     [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
  }

 private:
  void Error(std::size_t line, std::string reason) {
    s_.errors.push_back({line, std::move(reason)});
  }
  // A text refused: it counts for its topic all the same.
  void Refuse(std::size_t line, std::string reason) {
    if (!refused_.empty()) ++refused_.back();
    Error(line, std::move(reason));
  }

  bool ToCp866(std::size_t number, std::string_view value, std::string& bytes) {
    for (std::size_t at = 0; at < value.size();) {
      const Utf8Char c = *DecodeUtf8(value, at);
      const int byte = console::FromCodePoint(c.code);
      if ((c.code < 0x20 && c.code != '\t') || c.code == 0x7F) {
        Refuse(number, "a control character (" + CodePointName(c.code) + ")");
        return false;
      }
      if (byte < 0) {
        Refuse(number, "the character " + Character(c, value, at) + " is not in code page 866");
        return false;
      }
      if (byte == 0x1A || byte == 0x0D || byte == 0x0A) {
        Refuse(number, "the character " + Character(c, value, at) + " is the byte " +
                           (byte == 0x1A   ? "1A in code page 866, which ends a file for the quiz"
                            : byte == 0x0D ? "0D in code page 866, which ends a line"
                                           : "0A in code page 866, which the quiz drops"));
        return false;
      }
      bytes += static_cast<char>(byte);
      at += c.length;
    }
    return true;
  }

  Source& s_;
  std::vector<std::size_t> refused_;  // per topic
};

}  // namespace

Source ReadSource(std::string_view utf8) {
  Source source;
  Reader reader(source);
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);  // a byte order mark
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
