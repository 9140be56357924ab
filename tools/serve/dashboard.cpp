// The dashboard's page is made here from the summaries, with every text that came from a learner
// or a test escaped; its script fills the live table from the event stream with textContent
// only, and reloads the tests' sections (made here, escaped) as answers arrive.
#include "tools/serve/dashboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

namespace serve {

namespace {

// Turns stored answers and per-test summaries into what the teacher's browser shows: HTML for the
// page and its test sections, JSON for the live table, and the stylesheet and script as constant
// text. PreferredLanguage picks a language from a header, and WordsOf turns it into the labels the
// HTML functions use. DashboardSections builds one section a test with TestSection and BarChart,
// and DashboardPage sets that finished HTML into the page. LiveStateJson gives the counts so far,
// AnswerEventJson a single answer, and the script merges the two by answer id. Nothing is kept
// between calls, but element ids, class names and JSON keys tie these functions to the script and
// the style, so they have to change together.
struct Words {
  const char* title;
  const char* live;
  const char* waiting;
  const char* learner;
  const char* test;
  const char* run;
  const char* question;
  const char* right;
  const char* wrong;
  const char* first_attempt;
  const char* questions;
  const char* text;
  const char* first_answers;
  const char* share_first;
  const char* share_all;
  const char* common_wrong;
  const char* median;
  const char* runs;
  const char* distribution;
  const char* share_chart;
  const char* exports;
  const char* answers_csv;
  const char* table_csv;
  // Link text for the variant of either export that is asked for with sep=semicolon.
  const char* semicolon;
  const char* archive;
  // Label of the checkbox that has to be ticked before the archive form can be sent.
  const char* confirm;
  const char* no_answers;
  const char* no_token;
  // The unit that Seconds() puts after its number.
  const char* seconds;
};

// Filled by position, so the order here has to match the members of Words. All of them are const
// char*, so two swapped lines still compile and only show up as wrong labels on the page. A line
// left out at the end would leave a null pointer.
constexpr Words kEnglish = {
    "Class",
    "Live",
    "Waiting for the first answer.",
    "Learner",
    "Test",
    "Run",
    "Question",
    "Right",
    "Wrong",
    "First attempts",
    "Questions",
    "Text",
    "First answers",
    "Right at first attempt",
    "Right, all runs",
    "Most common wrong answer",
    "Median time",
    "Score over runs",
    "Scores (last run)",
    "Right at first attempt, by question",
    "Exports",
    "Answers",
    "Table",
    "for spreadsheets with ; between cells",
    "Archive and clear this test's answers",
    "I mean it",
    "No answers yet.",
    "This page needs the teacher's address that quiz-serve printed at its start.",
    "s",
};

// Same order as kEnglish, line for line. The text is UTF-8, which the pages declare in their meta
// charset. The script's own connection messages are not here: it carries both languages itself.
constexpr Words kRussian = {
    "Класс",
    "Сейчас",
    "Ждём первого ответа.",
    "Ученик",
    "Тест",
    "Попытка",
    "Вопрос",
    "Верно",
    "Неверно",
    "Первые попытки",
    "Вопросы",
    "Текст",
    "Первых ответов",
    "Верно с первой попытки",
    "Верно, все попытки",
    "Частый неверный ответ",
    "Медианное время",
    "Баллы по попыткам",
    "Баллы (последняя попытка)",
    "Верно с первой попытки, по вопросам",
    "Выгрузка",
    "Ответы",
    "Таблица",
    "для таблиц с ; между ячейками",
    "Отправить ответы теста в архив и очистить",
    "Подтверждаю",
    "Ответов пока нет.",
    "Эта страница открывается по адресу учителя, который quiz-serve напечатал при запуске.",
    "с",
};

// Any language but Russian gets the English words. The reference is to a constant that lasts as
// long as the program, so callers may keep it.
const Words& WordsOf(Language language) {
  return language == Language::kRussian ? kRussian : kEnglish;
}
// The value of the page's lang attribute. The script compares it with 'ru' to choose its messages,
// so a change here has to be made there too.
const char* Lang(Language language) {
  return language == Language::kRussian ? "ru" : "en";
}

// Rounds to the nearest whole percent, halves away from zero: 2/3 gives 67%, and 0.125 gives 13%.
std::string Percent(double share) {
  return std::to_string(static_cast<int>(std::lround(share * 100))) + "%";
}

// One decimal place: 12340 ms gives "12.3 s" in English. The longest 64-bit value needs fewer than
// 20 characters, so the buffer cannot cut it off.
std::string Seconds(std::int64_t ms, const Words& words) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
  return std::string(text) + " " + words.seconds;
}

// A component of a query string: letters, digits and -._~ as they are, all else escaped.
std::string QueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned: a negative char would be out of range for isalnum, and its
  // shift would give a negative index into kHex.
  for (const unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: a byte 0xD0 gives 13 and 0, so "%D0". A character of several UTF-8 bytes
      // becomes one such triple a byte.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A bar chart as SVG: one bar a label, heights by share (0-1), with the label and the value below.
std::string BarChart(const std::string& title,
                     const std::vector<std::pair<std::string, double>>& bars,
                     const std::vector<std::string>& values) {
  // Pixels. The space at the bottom holds two lines of text, with baselines 14 and 28 below the
  // axis; a larger font or a third line needs more of it.
  const int bar = 48, gap = 8, height = 120, top = 10, bottom = 36;
  // Each bar takes 56 with its gap, plus one gap at the end: five bars give 5 * 56 + 8 = 288. Up
  // to three bars would come out under 200, and an empty list at 8, so the minimum leaves the
  // caption's chart a usable width.
  const int width = std::max<int>(200, static_cast<int>(bars.size()) * (bar + gap) + gap);
  std::string svg = "<figure><figcaption>" + EscapeHtml(title) +
                    "</figcaption><svg class=\"chart\" role=\"img\" " +
                    "xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(top + height + bottom) + "\" aria-label=\"" +
                    EscapeHtml(title) + "\">";
  // The axis lies at y = 130, the foot of every bar.
  svg += "<line class=\"axis\" x1=\"0\" y1=\"" + std::to_string(top + height) + "\" x2=\"" +
         std::to_string(width) + "\" y2=\"" + std::to_string(top + height) + "\"/>";
  // `values` is indexed along with `bars`, so it needs at least as many entries. Labels and values
  // are escaped here; callers pass them as plain text, or they would be escaped twice.
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const int x = gap + static_cast<int>(i) * (bar + gap);
    // A share outside 0-1 is clamped, so a bar neither leaves the chart nor gets a negative
    // height. A share of 0.5 gives 60.
    const int h = static_cast<int>(std::lround(std::clamp(bars[i].second, 0.0, 1.0) * height));
    // In SVG y grows downwards, so a bar starts at its top edge: with a height of 60 that is 10 +
    // 120 - 60 = 70, and it ends on the axis at 130.
    svg += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(top + height - h) + "\" width=\"" + std::to_string(bar) + "\" height=\"" +
           std::to_string(h) + "\"><title>" + EscapeHtml(bars[i].first) + ": " +
           EscapeHtml(values[i]) + "</title></rect>";
    svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" +
           std::to_string(top + height + 14) + "\" text-anchor=\"middle\">" +
           EscapeHtml(bars[i].first) + "</text>";
    svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" +
           std::to_string(top + height + 28) + "\" text-anchor=\"middle\" class=\"value\">" +
           EscapeHtml(values[i]) + "</text>";
  }
  return svg + "</svg></figure>";
}

// Topic 2, question 5 gives "2.5". Only numbers and a dot, so the label goes into HTML without
// escaping.
std::string QuestionLabel(const QuestionSummary& q) {
  return std::to_string(q.topic) + "." + std::to_string(q.question);
}

// The test's name is needed in two forms: `name`, escaped for HTML, in the heading and the form,
// and `query`, percent-escaped, in the links. Neither can stand in for the other.
std::string TestSection(const TestSummary& summary, const Words& words) {
  const std::string name = EscapeHtml(summary.test);
  const std::string query = "test=" + QueryValue(summary.test);
  std::string html =
      "<section class=\"test\"><h2>" + std::string(words.test) + ": " + name + "</h2>";

  // The learners x questions table at first attempt, with each learner's runs.
  html += "<h3>" + std::string(words.first_attempt) +
          "</h3><div class=\"scroll\"><table class=\"grid\"><thead><tr><th>" + words.learner +
          "</th>";
  // The column shows only the short label; the question's text is in the tooltip. The body's rows
  // walk the same list in the same order, which keeps cells under their headings.
  for (const QuestionSummary& q : summary.questions) {
    html += "<th title=\"" + EscapeHtml(q.text) + "\">" + QuestionLabel(q) + "</th>";
  }
  html += "<th>" + std::string(words.runs) + "</th></tr></thead><tbody>";
  for (const LearnerSummary& learner : summary.learners) {
    html += "<tr><th>" + EscapeHtml(learner.learner) + "</th>";
    for (const QuestionSummary& q : summary.questions) {
      // Looked up by topic and question together. No entry leaves the cell empty, which tells a
      // question never answered from one with a result that is neither right nor wrong: that one
      // gets a dot below.
      const auto found = learner.first_results.find({q.topic, q.question});
      if (found == learner.first_results.end()) {
        html += "<td></td>";
      } else if (found->second == "right") {
        html += "<td class=\"right\" title=\"" + std::string(words.right) + "\">+</td>";
      } else if (found->second == "wrong") {
        html += "<td class=\"wrong\" title=\"" + std::string(words.wrong) + "\">&#8722;</td>";
      } else {
        html += "<td class=\"quit\">&#183;</td>";
      }
    }
    html += "<td class=\"runs\">";
    // The learner's runs in their stored order, such as "7/10 9/10".
    for (std::size_t i = 0; i < learner.runs.size(); ++i) {
      if (i > 0) html += " ";
      html += std::to_string(learner.runs[i].first) + "/" + std::to_string(learner.runs[i].second);
    }
    html += "</td></tr>";
  }
  html += "</tbody></table></div>";

  // Each question at first attempt and over all runs.
  html += "<h3>" + std::string(words.questions) +
          "</h3><div class=\"scroll\"><table class=\"questions\"><thead><tr><th>" + words.question +
          "</th><th>" + words.text + "</th><th>" + words.first_answers + "</th><th>" +
          words.share_first + "</th><th>" + words.share_all + "</th><th>" + words.common_wrong +
          "</th><th>" + words.median + "</th></tr></thead><tbody>";
  for (const QuestionSummary& q : summary.questions) {
    // The share over all runs is left empty without answers, which also avoids a division by zero;
    // the cast keeps the division from being done in integers, where 3 / 4 would be 0. The wrong
    // answer appears with its count, such as "Paris (3)", or not at all when the count is 0.
    html += "<tr><td>" + QuestionLabel(q) + "</td><td>" + EscapeHtml(q.text) + "</td><td>" +
            std::to_string(q.first_answers) + "</td><td>" + Percent(q.share_right_first) +
            "</td><td>" +
            (q.all_answers > 0 ? Percent(static_cast<double>(q.all_right) / q.all_answers)
                               : std::string()) +
            "</td><td>" +
            (q.most_common_wrong_count > 0 ? EscapeHtml(q.most_common_wrong_text) + " (" +
                                                 std::to_string(q.most_common_wrong_count) + ")"
                                           : std::string()) +
            "</td><td>" + Seconds(q.median_ms, words) + "</td></tr>";
  }
  html += "</tbody></table></div>";

  // The charts: the learners' last scores in five bands, and each question's share right.
  std::vector<int> bands(5);
  for (const LearnerSummary& learner : summary.learners) {
    // Without runs there is no last score, and a last run out of 0 would divide by zero. Such a
    // learner is left out of the bands but still has a row in the table above.
    if (learner.runs.empty() || learner.runs.back().second == 0) continue;
    const double share =
        static_cast<double>(learner.runs.back().first) / learner.runs.back().second;
    // 7 of 10 gives 0.7 * 5 = 3.5, so band 3, labelled 60-80%. A full score gives 5, one past the
    // last band, and is brought back to 4.
    ++bands[std::min(4, static_cast<int>(share * 5))];
  }
  // At least 1, since every band is 0 when no learner has a score and `most` is a divisor below.
  const int most = std::max(1, *std::max_element(bands.begin(), bands.end()));
  std::vector<std::pair<std::string, double>> band_bars;
  std::vector<std::string> band_values;
  for (int i = 0; i < 5; ++i) {
    // Heights are relative to the fullest band: with bands of 1 and 4 learners the bars stand at
    // 0.25 and 1. The number below each bar is the count itself.
    band_bars.emplace_back(std::to_string(i * 20) + "-" + std::to_string(i * 20 + 20) + "%",
                           static_cast<double>(bands[i]) / most);
    band_values.push_back(std::to_string(bands[i]));
  }
  std::vector<std::pair<std::string, double>> question_bars;
  std::vector<std::string> question_values;
  for (const QuestionSummary& q : summary.questions) {
    // Unlike the bands, these bars are not scaled to the highest: a full bar means that everyone
    // was right at first attempt.
    question_bars.emplace_back(QuestionLabel(q), q.share_right_first);
    question_values.push_back(Percent(q.share_right_first));
  }
  html += "<div class=\"charts\">" + BarChart(words.distribution, band_bars, band_values) +
          BarChart(words.share_chart, question_bars, question_values) + "</div>";

  // The exports, and clearing.
  html += "<h3>" + std::string(words.exports) + "</h3><ul class=\"exports\">";
  // `query` goes into the attribute as it is, because QueryValue has already escaped quotes, & and
  // <. The & before sep is written as an entity, which the browser turns back before it follows
  // the link.
  html += "<li><a href=\"/teacher/answers.csv?" + query + "\">" + words.answers_csv +
          " (answers.csv)</a> &#183; <a href=\"/teacher/answers.csv?" + query +
          "&amp;sep=semicolon\">" + words.semicolon + "</a></li>";
  html += "<li><a href=\"/teacher/table.csv?" + query + "\">" + words.table_csv +
          " (table.csv)</a> &#183; <a href=\"/teacher/table.csv?" + query +
          "&amp;sep=semicolon\">" + words.semicolon + "</a></li></ul>";
  // The hidden field holds the HTML-escaped name, not the percent-escaped one: the browser decodes
  // the entities and encodes the form's values itself on sending. `required` keeps the browser
  // from sending the form until the box is ticked.
  html +=
      "<form class=\"archive\" method=\"post\" action=\"/teacher/archive\"><input type=\"hidden\" "
      "name=\"test\" "
      "value=\"" +
      name + "\"><label><input type=\"checkbox\" name=\"confirm\" value=\"yes\" required> " +
      words.confirm + "</label> <button type=\"submit\">" + words.archive + "</button></form>";
  return html + "</section>";
}

}  // namespace

// Takes a list in the form of Accept-Language. Tags other than Russian and English are passed
// over, and with neither the answer is English. For "de, ru;q=0.8, en;q=0.9", de is skipped, ru
// sets the best weight to 0.8, and en beats it with 0.9.
Language PreferredLanguage(std::string_view header) {
  // The tag with the highest weight wins; among equals, the first.
  double best = -1;
  Language language = Language::kEnglish;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    // Each turn cuts one item off the front; after the last, which has no comma, the header
    // becomes empty and the loop ends.
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const std::size_t semicolon = item.find(';');
    std::string_view tag = item.substr(0, semicolon);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    // A tag without a weight counts as 1, the highest in the standard.
    double weight = 1;
    if (semicolon != std::string_view::npos) {
      const std::size_t q = item.find("q=", semicolon);
      // atof needs a terminated string, which a view into the header is not, hence the copy.
      if (q != std::string_view::npos) weight = std::atof(std::string(item.substr(q + 2)).c_str());
    }
    // The two letters must be the whole tag or be followed by a hyphen: "ru" and "ru-RU" match,
    // "rus" does not.
    const bool russian = tag.size() >= 2 && (tag[0] == 'r' || tag[0] == 'R') &&
                         (tag[1] == 'u' || tag[1] == 'U') && (tag.size() == 2 || tag[2] == '-');
    const bool english = tag.size() >= 2 && (tag[0] == 'e' || tag[0] == 'E') &&
                         (tag[1] == 'n' || tag[1] == 'N') && (tag.size() == 2 || tag[2] == '-');
    // English is compared too, although it is the default: in "en, ru;q=0.5" it has to raise the
    // best weight to 1, or the later Russian would win. The strict comparison lets the first of
    // two equal weights stand.
    if ((russian || english) && weight > best) {
      best = weight;
      language = russian ? Language::kRussian : Language::kEnglish;
    }
  }
  return language;
}

// Both kinds of quotes are replaced, so the result fits in element text and in quoted attributes
// alike. It goes over the input once, so the & of an entity it has just written is not touched,
// but a second call on the result would turn &lt; into &amp;lt;. Bytes of UTF-8 characters pass
// unchanged.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns a fragment without the surrounding div: DashboardPage adds the one with id "tests", and
// the script wraps the fragment it fetches in the same way.
std::string DashboardSections(const std::vector<TestSummary>& tests, Language language) {
  const Words& words = WordsOf(language);
  if (tests.empty()) return "<p class=\"empty\">" + std::string(words.no_answers) + "</p>";
  std::string html;
  for (const TestSummary& test : tests) html += TestSection(test, words);
  return html;
}

// `sections` goes in unescaped, so it has to be finished HTML, as DashboardSections returns it.
// The script finds its places by the ids connection, live-empty, live, live-rows and tests. The
// live table starts hidden and is shown once there is a row; its six headings are in the order in
// which the script fills the cells.
std::string DashboardPage(const std::string& sections, Language language) {
  const Words& words = WordsOf(language);
  return std::string("<!DOCTYPE html>\n<html lang=\"") + Lang(language) +
         "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">"
         "<title>" +
         words.title +
         " &#8212; quiz</title><link rel=\"stylesheet\" href=\"/teacher/dashboard.css\">"
         "<script src=\"/teacher/dashboard.js\" defer></script></head><body><header><h1>" +
         words.title +
         "</h1><span id=\"connection\" class=\"connection\"></span></header><section "
         "class=\"live\"><h2>" +
         words.live + "</h2><p id=\"live-empty\">" + words.waiting +
         "</p><table id=\"live\" class=\"live\" hidden><thead><tr><th>" + words.learner +
         "</th><th>" + words.test + "</th><th>" + words.run + "</th><th>" + words.question +
         "</th><th>" + words.right + "</th><th>" + words.wrong +
         "</th></tr></thead><tbody id=\"live-rows\"></tbody></table>"
         "</section><div id=\"tests\">" +
         sections + "</div></body></html>\n";
}

// Stands alone, without the stylesheet or the script, and shows only fixed words.
std::string NoTokenPage(Language language) {
  const Words& words = WordsOf(language);
  return std::string("<!DOCTYPE html>\n<html lang=\"") + Lang(language) +
         "\"><head><meta charset=\"utf-8\"><title>" + words.title + "</title></head><body><p>" +
         words.no_token + "</p></body></html>\n";
}

// The keys are the names the script reads from an answer event. Without indentation, and with line
// breaks inside strings escaped by the JSON writer, the result is a single line. The `replace`
// handler puts a replacement character for invalid UTF-8, where the default would throw.
std::string AnswerEventJson(const results::AnswerRecord& r) {
  return nlohmann::json{
      {"id", r.id},   {"learner", r.learner},   {"device", r.device}, {"test", r.test},
      {"run", r.run}, {"position", r.position}, {"result", r.result}, {"ms", r.ms}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Sums up the latest run of each learner, device and test. For answers of run 1 (right), run 2
// (wrong), then run 1 again, the second starts the state afresh and the third is skipped, which
// leaves run 2 with 0 right, 1 wrong and one id.
std::string LiveStateJson(const std::vector<StoredAnswer>& answers) {
  struct State {
    std::int64_t run = 0, position = 0;
    int right = 0, wrong = 0;
    std::vector<std::string> ids;
  };
  std::map<std::tuple<std::string, std::string, std::string>, State> states;
  for (const StoredAnswer& stored : answers) {
    const results::AnswerRecord& r = stored.record;
    // A key seen for the first time gets a state with run 0, so a first answer from run 1 or later
    // takes the reset below.
    State& state = states[{r.learner, r.device, r.test}];
    if (r.run < state.run) continue;
    // Assigning through the reference replaces the map's entry, so counts, position and ids of the
    // older run go together.
    if (r.run > state.run) state = State{r.run, 0, 0, 0, {}};
    // The furthest position, whatever order the answers come in.
    state.position = std::max(state.position, r.position);
    if (r.result == "right") ++state.right;
    if (r.result == "wrong") ++state.wrong;
    // Added for every result, also one that is neither right nor wrong: with these ids the script
    // knows an answer it gets again as an event and does not count it twice.
    state.ids.push_back(r.id);
  }
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [key, state] : states) {
    list.push_back({{"learner", std::get<0>(key)},
                    {"device", std::get<1>(key)},
                    {"test", std::get<2>(key)},
                    {"run", state.run},
                    {"position", state.position},
                    {"right", state.right},
                    {"wrong", state.wrong},
                    {"ids", state.ids}});
  }
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The view is of a string literal, so it stays valid for the whole run of the program. The
// selectors name classes written by TestSection, BarChart and DashboardPage, and two that the
// script sets: lost and fresh.
std::string_view DashboardStyle() {
  return R"css(/* The teacher's dashboard. */
body { font-family: system-ui, sans-serif; margin: 1rem 2rem; color: #1b1b1b; background: #fafafa; }
header { display: flex; align-items: baseline; gap: 1rem; }
h1 { margin: 0 0 .5rem; }
.connection { color: #777; font-size: .9rem; }
.connection.lost { color: #b00020; }
table { border-collapse: collapse; margin: .5rem 0 1rem; background: #fff; }
th, td { border: 1px solid #ccc; padding: .2rem .5rem; text-align: left; }
td.right { background: #d8f5d0; text-align: center; }
td.wrong { background: #f9d3d3; text-align: center; }
td.quit { background: #eee; text-align: center; }
td.runs { white-space: nowrap; }
.scroll { overflow-x: auto; }
section.test { border-top: 2px solid #ddd; margin-top: 1.5rem; }
.charts { display: flex; flex-wrap: wrap; gap: 2rem; }
figure { margin: 0; }
figcaption { font-weight: 600; margin-bottom: .3rem; }
svg.chart .bar { fill: #3c78c8; }
svg.chart .axis { stroke: #888; }
svg.chart text { font-size: 11px; fill: #333; }
svg.chart text.value { fill: #666; }
form.archive { margin: 1rem 0; }
form.archive button { color: #b00020; }
tr.fresh { animation: fresh 1s ease-out; }
@keyframes fresh { from { background: #fff3b0; } to { background: transparent; } }
)css";
}

// A `state` event has the shape LiveStateJson makes. The script first applies each of its ids with
// an empty result, which marks them as seen without counting, then takes over the right and wrong
// counts for that run. An `answer` event with a known id therefore changes nothing, also after a
// reconnection sends the state again.
std::string_view DashboardScript() {
  // The first answer starts a timer of 1.5 seconds, and later ones are ignored until its fetch has
  // ended, so a burst of answers costs one reload. The browser reconnects a dropped stream itself;
  // only when it has given up (CLOSED) does the script open a new one, after a second. The text
  // may not contain the literal's closing sequence, a parenthesis followed by js and a quote.
  return R"js(// The teacher's dashboard: the live table from the server's event stream, built with
// textContent only (a learner's name is text, never markup), and the tests' sections reloaded
// from the server a moment after answers arrive.
'use strict';
(() => {
  const ru = document.documentElement.lang === 'ru';
  const words = ru ? { live: 'на связи', lost: 'связь потеряна, переподключаемся…' }
                   : { live: 'connected', lost: 'connection lost, reconnecting…' };
  const byId = (id) => document.getElementById(id);
  const states = new Map();  // learner, device, test -> { run, position, right, wrong, ids }
  const keyOf = (a) => JSON.stringify([a.learner, a.device, a.test]);

  function apply(answer) {
    const key = keyOf(answer);
    let state = states.get(key);
    if (state && answer.run < state.run) return;
    if (!state || answer.run > state.run) {
      state = { learner: answer.learner, test: answer.test, run: answer.run, position: 0, right: 0,
                wrong: 0, ids: new Set() };
      states.set(key, state);
    }
    if (state.ids.has(answer.id)) return;
    state.ids.add(answer.id);
    state.position = Math.max(state.position, answer.position);
    if (answer.result === 'right') state.right += 1;
    if (answer.result === 'wrong') state.wrong += 1;
    state.fresh = true;
  }

  function render() {
    const rows = byId('live-rows');
    const list = [...states.values()].sort((a, b) =>
      a.learner.localeCompare(b.learner) || a.test.localeCompare(b.test));
    rows.replaceChildren(...list.map((state) => {
      const row = document.createElement('tr');
      for (const value of [state.learner, state.test, state.run, state.position, state.right,
                           state.wrong]) {
        const cell = document.createElement('td');
        cell.textContent = String(value);
        row.append(cell);
      }
      if (state.fresh) row.className = 'fresh';
      state.fresh = false;
      return row;
    }));
    byId('live').hidden = list.length === 0;
    byId('live-empty').hidden = list.length !== 0;
  }

  let reload = null;
  function reloadSections() {
    if (reload !== null) return;
    reload = setTimeout(() => {
      fetch('/teacher/summary', { cache: 'no-store', credentials: 'same-origin' })
        .then((response) => (response.ok ? response.text() : null))
        .then((html) => {
          reload = null;
          if (html === null) return;
          const parsed = new DOMParser().parseFromString(`<div id="tests">${html}</div>`, 'text/html');
          byId('tests').replaceWith(document.adoptNode(parsed.getElementById('tests')));
        }, () => { reload = null; });
    }, 1500);
  }

  function connect() {
    const source = new EventSource('/teacher/events');
    const status = byId('connection');
    source.addEventListener('open', () => {
      status.textContent = words.live;
      status.classList.remove('lost');
    });
    source.addEventListener('state', (event) => {
      for (const state of JSON.parse(event.data)) {
        for (const id of state.ids) {
          apply({ id, learner: state.learner, device: state.device, test: state.test, run: state.run,
                  position: 0, result: '' });
        }
        const kept = states.get(keyOf(state));
        if (kept && kept.run === state.run) {
          kept.position = Math.max(kept.position, state.position);
          kept.right = state.right;
          kept.wrong = state.wrong;
          kept.fresh = false;
        }
      }
      render();
    });
    source.addEventListener('answer', (event) => {
      apply(JSON.parse(event.data));
      render();
      reloadSections();
    });
    source.addEventListener('error', () => {
      status.textContent = words.lost;
      status.classList.add('lost');
      if (source.readyState === EventSource.CLOSED) {
        source.close();
        setTimeout(connect, 1000);
      }
    });
  }

  document.addEventListener('DOMContentLoaded', () => {
    render();
    connect();
  });
})();
)js";
}

}  // namespace serve
