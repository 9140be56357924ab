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

// With at least 2 questions, (topics + 1) * 3 cells fit in kMostCells.
constexpr std::size_t kMostTopics = kMostCells / 3 - 1;
// A line longer than any text could be: only its start is kept.
constexpr std::size_t kMostLine = 4096;

// The result is a view into `line`, so it lives no longer than the text it was given. Only blanks
// and tabs are cut; a line of nothing else gives an empty view.
std::string_view Trim(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find_last_not_of(" \t");
  return line.substr(start, end - start + 1);
}

std::string Character(const Utf8Char& c, std::string_view line, std::size_t at) {
  return "\"" + std::string(line.substr(at, c.length)) + "\" (" + CodePointName(c.code) + ")";
}

// What makes errors one kind: the reason after its last ": " (what a writer should do), or without
// its quoted and parenthesised parts (which name the one case).
std::string KindOf(std::string_view reason) {
  // The last ": " is taken, so a colon inside a quoted heading earlier in the reason does no harm.
  // "a text of 80 characters: at most 77 fit behind a candidate's label" and the same with 91 both
  // give "at most 77 fit behind a candidate's label" and so count as one kind.
  const std::size_t colon = reason.rfind(": ");
  if (colon != std::string_view::npos) return std::string(reason.substr(colon + 2));
  std::string kind;
  char skip_to = 0;
  for (const char c : reason) {
    // Inside a skipped part only its own closing mark counts, so a parenthesis between double
    // quotes opens nothing.
    if (skip_to != 0) {
      if (c == skip_to) skip_to = 0;
    } else if (c == '"' || c == '(') {
      skip_to = c == '"' ? '"' : ')';
    } else {
      kind += c;
    }
  }
  return kind;
}

}  // namespace

std::string CountOf(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `kMostTopics` is 16384 / 3 - 1 = 5460, since 5461 * 3 = 16383 cells still fit. The 5461st
// heading is the one that fills the source.
void TestRules::Topic(std::string heading, std::string label, Place place) {
  if (full_) return;
  if (s_.topics.size() == kMostTopics) {
    return Limit(place,
                 "more than 5460 topics by " + label +
                     ": a test has at most 16384 cells, counting topic 0 and question 0, and at "
                     "least 2 questions a topic: split the source into smaller tests");
  }
  s_.topics.push_back({std::move(heading), std::move(label), std::move(place), {}, {}});
  // `refused_` runs parallel to the topics: one entry is pushed with each, and both are read by
  // the same index.
  refused_.push_back(0);
}

// Of 13 errors of one kind, ten land in `errors` and the other three only raise a count. This does
// not look at `full_`, so `Limit` and the final checks can report through it at any time.
void TestRules::Error(const Place& place, std::string reason) {
  // The kind has to be worked out before `reason` is moved from.
  std::string kind = KindOf(reason);
  auto it = std::find_if(kinds_.begin(), kinds_.end(),
                         [&](const ErrorKind& k) { return k.kind == kind; });
  if (it == kinds_.end()) it = kinds_.insert(kinds_.end(), {std::move(kind), 0, 0});
  const std::size_t n = ++it->count;
  if (n <= kErrorsKeptPerKind) {
    s_.errors.push_back({place.line, std::move(reason), place.column, place.cell});
    if (n == kErrorsKeptPerKind) {
      // The entry is opened with the tenth error, so a count of 0 there means that exactly ten
      // were found. It is remembered by index, which stays valid while the vector grows.
      it->untold = s_.untold.size();
      s_.untold.push_back({0, s_.errors.back().reason});
    }
    return;
  }
  ++s_.untold[it->untold].count;
}

void TestRules::Limit(const Place& place, std::string reason) {
  Error(place, std::move(reason));
  full_ = true;
}

void TestRules::Refuse(const Place& place, std::string reason, std::size_t topic) {
  if (full_) return;
  // Before the first topic there is nothing to charge the refusal to. Otherwise the topic's count
  // goes up so that `Check` still sees its full length and does not add a complaint about uneven
  // topics.
  if (!refused_.empty()) ++refused_[topic == kLatest ? refused_.size() - 1 : topic];
  Error(place, std::move(reason));
  CountText(place);
}

// Counts texts over all topics, refused ones too, so a long source of nothing but bad lines also
// comes to a stop. This is a coarse bound, passed at text 16385; the exact number of cells is
// worked out in `Check`.
void TestRules::CountText(const Place& place) {
  if (++texts_ > kMostCells) {
    Limit(place,
          "more than 16384 texts by this one: a test has at most 16384 cells, counting topic 0 "
          "and question 0 (say 8 topics of 1819 questions): split the source into smaller tests");
  }
}

void TestRules::Text(std::string_view value, const Place& place, std::size_t topic) {
  if (full_) return;
  // `kLatest` needs a topic to exist already, or the subtraction wraps round. `TextReader::Line`
  // sees to that by turning away texts that come before the first heading.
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
  // `ToCp866` has already refused the text when it returns false; a second `Refuse` here would
  // count it twice.
  if (!ToCp866(place, value, bytes, topic)) return;
  // The length is taken after conversion, where each character is one byte: "Москва" counts 6, not
  // its 12 bytes of UTF-8.
  if (!quiz::FitsBehindLabel(bytes.size())) {
    return Refuse(place,
                  "a text of " + std::to_string(bytes.size()) +
                      " characters: at most 77 fit behind a candidate's label",
                  topic);
  }
  SourceTopic& into = s_.topics[topic];
  // `texts` and `places` grow together, because `CheckSharedTexts` finds a text's place by the
  // text's index.
  into.texts.push_back(std::move(bytes));
  into.places.push_back(place);
  CountText(place);
}

bool TestRules::ToCp866(const Place& place, std::string_view value, std::string& bytes,
                        std::size_t topic) {
  for (std::size_t at = 0; at < value.size();) {
    // The decoded character is used without a test, so `value` must be well-formed UTF-8.
    const Utf8Char c = *DecodeUtf8(value, at);
    const int byte = console::FromCodePoint(c.code);
    // Line ends are told apart first, or they would be reported as plain control characters by the
    // next test. The tab is let through there.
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
    // The control characters themselves have returned by now, so what arrives here is some other
    // character that the code page places on one of these three bytes.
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
      // `emplace` leaves an existing entry alone, so every repeat is reported against the first
      // place the text was seen. A repeat within one topic is no error. The comparison is of exact
      // CP866 bytes, so case and blanks matter.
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
  // A full source was only partly taken, so its lengths and totals would give misleading errors;
  // only the sorting is done then.
  if (!full_) Check();
  std::stable_sort(s_.errors.begin(), s_.errors.end(),
                   [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
}

void TestRules::Check() {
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
    // Only a strictly commoner length replaces the current one, which settles ties for the earlier
    // topic. Lengths 5, 4, 4 give 4 and topic 1 is reported; lengths 5, 5, 4, 4 keep 5 and topics
    // 3 and 4 are reported.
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
    // The extra row and column are topic 0 and question 0: 8 topics of 1819 texts make 9 * 1820 =
    // 16380 cells and pass, while 1820 texts make 9 * 1821 = 16389 and do not.
    const std::size_t cells = (topics.size() + 1) * (usual + 1);
    if (cells > kMostCells) {
      Error(Place{}, "the test has " + std::to_string(cells) +
                         " cells, counting topic 0 and question 0; the quiz takes at most 16384");
    }
  }
}

SourceError EncodingError(const BadByte& bad) {
  return {bad.line, bad.reason, bad.column, {}};
}

namespace {

// The text source's own form, one line at a time.
class TextReader {
 public:
  explicit TextReader(Source& source) : rules_(source, false), s_(source) {}

  // A line without its end; `cut` when only its start is held.
  void Line(std::size_t number, std::string_view line, bool cut) {
    // The marks are looked for after trimming, so an indented # or = works as well. A text that
    // itself begins with one of them must stand between double quotes.
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') return;
    const Place place{number, 0, {}};
    if (text.front() == '=') {
      std::string heading(Trim(text.substr(1)));
      // The number is the current count plus one because the topic is not added yet. The label is
      // built before `heading` is moved away.
      std::string label = "topic " + std::to_string(s_.topics.size() + 1) +
                          (heading.empty() ? "" : " (" + heading + ")");
      rules_.Topic(std::move(heading), std::move(label), place);
      return;
    }
    if (s_.topics.empty()) {
      // `Error` and not `Refuse`: there is no topic whose length the text could count for.
      return rules_.Error(place,
                          "a text before the first topic: a topic begins with a line \"= NAME\"");
    }
    // This comes before the quote test, since a cut line has lost its end and would be blamed for
    // a missing closing quote.
    if (cut) {
      return rules_.Refuse(place,
                           "a line of more than 4096 bytes: a text holds at most 77 characters");
    }
    std::string_view value = text;
    if (text.front() == '"') {
      // A lone double quote is both first and last character, hence the test of the size.
      if (text.size() < 2 || text.back() != '"') {
        return rules_.Refuse(place, "a text that begins with a double quote ends with one");
      }
      // The inside is not trimmed again. Two double quotes with nothing between give an empty
      // value, which `Text` refuses.
      value = text.substr(1, text.size() - 2);
    }
    rules_.Text(value, place);
  }

  void Finish() { rules_.Finish(); }
  bool Full() const { return rules_.Full(); }

 private:
  TestRules rules_;
  Source& s_;
};

}  // namespace

// The lines of the text, its blanks at the start of a line left out as they come.
struct TextSourceReader::State {
  explicit State(Source& source) : source(source), reader(source) {}

  // Blank and comment lines are counted too, so the numbers in messages match the file.
  void EndLine() {
    reader.Line(++number, line, cut);
    line.clear();
    cut = false;
    in_line = false;
  }

  Source& source;
  TextReader reader;
  std::string line;
  // `in_line` tells that something, even a blank, followed the last line end. `after_cr` outlives
  // a call of `Take`, so a CR LF split between two pieces still ends one line.
  bool cut = false, in_line = false, after_cr = false;
  std::size_t number = 0;
};

TextSourceReader::TextSourceReader(Source& source) : state_(std::make_unique<State>(source)) {}

// Defined here because `State` must be complete where the `unique_ptr` destroys it.
TextSourceReader::~TextSourceReader() = default;

bool TextSourceReader::Take(std::string_view utf8) {
  State& s = *state_;
  for (const char c : utf8) {
    if (s.reader.Full()) return false;
    if (s.after_cr) {
      s.after_cr = false;
      if (c == '\n') continue;
    }
    // A line ends in LF, CR LF, or a CR alone as old Mac editors wrote.
    if (c == '\n' || c == '\r') {
      s.EndLine();
      s.after_cr = c == '\r';
      continue;
    }
    s.in_line = true;
    const bool blank = c == ' ' || c == '\t';
    // Leading blanks are never stored, so the limit on length counts from the first other
    // character.
    if (s.line.empty() && blank) continue;
    // Up to the first character past kMostLine bytes, so that what is held stays UTF-8; blanks
    // past it are dropped, as they would be at the line's end.
    if (!s.cut && (s.line.size() < kMostLine || (c & 0xC0) == 0x80)) {
      s.line += c;
    } else if (!blank) {
      // Only a dropped character that is not blank marks the line as cut; 4096 bytes followed by
      // blanks are still a whole line.
      s.cut = true;
    }
  }
  return !s.reader.Full();
}

void TextSourceReader::End(const std::optional<BadByte>& bad) {
  State& s = *state_;
  if (bad) {
    // Everything gathered so far is dropped, the topics and errors included. The rules' own
    // counters no longer match the source after this, so `Finish` is not called.
    s.source = Source{};
    s.source.errors.push_back(EncodingError(*bad));
    return;
  }
  // A last line without a line end still counts; after a final LF `in_line` is false and no extra
  // line is made.
  if (s.in_line && !s.reader.Full()) s.EndLine();
  s.reader.Finish();
}

Source ReadSource(std::string_view bytes, Encoding encoding) {
  Source source;
  SourceDecoder decoder(encoding);
  TextSourceReader reader(source);
  std::string utf8;
  if (decoder.Feed(bytes, utf8)) decoder.Finish(utf8);
  // What was decoded before a bad byte is read as well, but `End` then throws it away.
  reader.Take(utf8);
  reader.End(decoder.Bad());
  return source;
}

// Nothing inside needs escaping, because `TestRules::Text` lets no double quote into a text.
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
  // The first topic's length stands for all, which holds only for a source without errors. Three
  // topics of 4 texts give "3,4" and 12 item lines, all of topic 1 before topic 2.
  const std::size_t questions = source.topics.empty() ? 0 : source.topics[0].texts.size();
  bytes.size = std::to_string(source.topics.size()) + "," + std::to_string(questions) + "\r\n";
  for (const SourceTopic& topic : source.topics) {
    for (const std::string& text : topic.texts) bytes.items += ItemLine(text);
  }
  return bytes;
}

}  // namespace tools
