// The class summary and its two CSV exports, from one small class: three learners (one whose name
// a spreadsheet would run as a formula), two runs sent out of order, a quit later answered and a
// quit never answered, and an answer of another test.
#include <gtest/gtest.h>

#include "tools/serve/store/class_summary.h"

namespace {

using serve::StoredAnswer;

// A name with '=', double quotes and a comma at once: the exports must put an apostrophe before
// it, double its quotes and wrap it in quotes, whichever separator is used.
const char* const kEvil = "=HYPERLINK(\"http://e.example\",\"x\")";

struct Given {
  const char* learner;
  std::int64_t run, position, topic, question, pressed, ms;
};

// Builds the answers in order of arrival, and the tests count on that order: AnswersCsv takes the
// first six as Аня's and index 9 as kEvil's. Changing the rows means reworking those indexes and
// the expected figures.
std::vector<StoredAnswer> Class() {
  // Candidates Париж (right), Бах, Волга at every question.
  const Given given[] = {
      // Аня's second run arrives first.
      {"Аня", 2, 1, 1, 1, 2, 900},    {"Аня", 2, 2, 2, 1, 1, 800},    {"Аня", 2, 3, 1, 2, 1, 700},
      {"Аня", 1, 1, 1, 1, 1, 1000},   {"Аня", 1, 2, 1, 2, 3, 4000},   {"Аня", 1, 3, 2, 1, 0, 300},
      {"Борис", 1, 1, 1, 2, 3, 1000}, {"Борис", 1, 2, 1, 1, 1, 3000}, {"Борис", 1, 3, 2, 1, 0, 100},
      {kEvil, 1, 1, 1, 1, 2, 2000},
  };
  std::vector<StoredAnswer> answers;
  for (const Given& g : given) {
    StoredAnswer& a = answers.emplace_back();
    // The record is already in the vector, so seq runs from 1. Аня's run 2 gets 1 to 3 and her run
    // 1 gets 4 to 6, so a summary that took seq for the order of attempts would fail.
    a.seq = static_cast<std::int64_t>(answers.size());
    results::AnswerRecord& r = a.record;
    r.id = "id" + std::to_string(a.seq);
    r.device = std::string("dev-") + g.learner;
    r.learner = g.learner;
    r.test = "Столицы";
    r.fingerprint = "0123456789abcdef";
    r.run = g.run;
    r.position = g.position;
    r.topic = g.topic;
    r.question = g.question;
    // Only question 1.1 has a comma in its text, so its heading needs quotes with ',' and none
    // with ';'.
    r.question_text = g.topic == 1 && g.question == 1
                          ? "Франция, столица"
                          : "Вопрос " + std::to_string(g.topic) + "." + std::to_string(g.question);
    r.candidates = {"Париж", "Бах", "Волга"};
    r.right = 1;
    r.pressed = g.pressed;
    r.result = g.pressed == 0 ? "quit" : g.pressed == 1 ? "right" : "wrong";
    r.ms = g.ms;
    // Run and position each fill one digit, so they must stay below 10. Run 1, position 3 gives
    // 10:01:03, which puts run 1 before run 2 in time though it was sent later.
    r.answered_at =
        "2027-01-02T10:0" + std::to_string(g.run) + ":0" + std::to_string(g.position) + ".000Z";
  }
  // A wrong answer to question 1.1 under another test's name, with the same learner, device and
  // run. If Summarize let it through, all_answers of 1.1 would be 5 and not 4.
  StoredAnswer other = answers.front();
  other.record.test = "Реки";
  other.record.id = "other";
  other.record.pressed = 3;
  answers.push_back(other);
  return answers;
}

TEST(ClassSummary, FirstAttemptsRunsAndWrongPicks) {
  const serve::TestSummary summary = serve::Summarize("Столицы", Class());
  EXPECT_EQ(summary.test, "Столицы");
  ASSERT_EQ(summary.questions.size(), 3u);
  // Question 1.2 worked through: the first answers are Аня's in run 1 (4000 ms) and Борис's (1000
  // ms), both a press of 3, so the share is 0, the median is the mean of the two, 2500, and Волга
  // is the wrong pick twice. Аня's right answer in run 2 adds only to all_answers and all_right.
  const struct {
    std::int64_t topic, question;
    int first_answers, first_right;
    double share;
    std::int64_t median_ms;
    const char* wrong_text;
    int wrong_count, all_answers, all_right;
  } expected[] = {
      // Аня's first is her first run's right, not the wrong of her second, sent earlier.
      {1, 1, 3, 2, 2.0 / 3, 2000, "Бах", 2, 4, 2},
      {1, 2, 2, 0, 0, 2500, "Волга", 2, 3, 1},
      // Аня quit it, then answered it: that answer is her first; Борис only quit it.
      {2, 1, 1, 1, 1, 800, "", 0, 1, 1},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const serve::QuestionSummary& q = summary.questions[i];
    const auto& e = expected[i];
    EXPECT_EQ(q.topic, e.topic);
    EXPECT_EQ(q.question, e.question);
    EXPECT_EQ(q.first_answers, e.first_answers);
    EXPECT_EQ(q.first_right, e.first_right);
    EXPECT_DOUBLE_EQ(q.share_right_first, e.share);
    EXPECT_EQ(q.median_ms, e.median_ms);
    EXPECT_EQ(q.most_common_wrong_text, e.wrong_text);
    EXPECT_EQ(q.most_common_wrong_topic, 0);
    EXPECT_EQ(q.most_common_wrong_count, e.wrong_count);
    EXPECT_EQ(q.all_answers, e.all_answers);
    EXPECT_EQ(q.all_right, e.all_right);
  }
  EXPECT_EQ(summary.questions[0].text, "Франция, столица");

  ASSERT_EQ(summary.learners.size(), 3u);
  using Runs = std::vector<std::pair<int, int>>;
  using Firsts = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;
  EXPECT_EQ(summary.learners[0].learner, kEvil);
  EXPECT_EQ(summary.learners[0].runs, (Runs{{0, 1}}));
  EXPECT_EQ(summary.learners[1].learner, "Аня");
  // Each pair is right answers and answers given, a quit counting in neither. Run 1 went right,
  // wrong, quit, so {1, 2}; run 2 went wrong, right, right, so {2, 3}.
  EXPECT_EQ(summary.learners[1].runs, (Runs{{1, 2}, {2, 3}}));
  EXPECT_EQ(summary.learners[1].first_results,
            (Firsts{{{1, 1}, "right"}, {{1, 2}, "wrong"}, {{2, 1}, "right"}}));
  EXPECT_EQ(summary.learners[2].learner, "Борис");
  EXPECT_EQ(summary.learners[2].runs, (Runs{{1, 2}}));
  // A quit shows as the first result only where no answer followed it, as with Борис at 2.1; Аня's
  // quit there gave way to her later right answer.
  EXPECT_EQ(summary.learners[2].first_results,
            (Firsts{{{1, 1}, "right"}, {{1, 2}, "wrong"}, {{2, 1}, "quit"}}));

  EXPECT_TRUE(serve::Summarize("Нет такого", Class()).questions.empty());
}

// The quiz counts its runs from 1 again after its title: one device's run 1 twice, at two
// times. They are two runs, and the first attempt is the earlier one's, whatever the places.
TEST(ClassSummary, ARunNumberGivenAgainAfterTheTitleIsAnotherRun) {
  std::vector<StoredAnswer> answers;
  // Question 1.1 comes second in the earlier run, wrong, and first in the later one, right, so
  // ordering by position would pick the later attempt.
  const struct {
    const char* at;
    std::int64_t position, topic, question, pressed;
  } given[] = {
      {"2027-01-02T10:01:01.000Z", 1, 2, 1, 1}, {"2027-01-02T10:01:02.000Z", 2, 1, 1, 2},
      {"2027-01-02T10:01:03.000Z", 3, 1, 2, 0},  // back to the title
      {"2027-01-02T10:05:01.000Z", 1, 1, 1, 1}, {"2027-01-02T10:05:02.000Z", 2, 1, 2, 1},
  };
  for (const auto& g : given) {
    StoredAnswer& a = answers.emplace_back();
    a.seq = static_cast<std::int64_t>(answers.size());
    results::AnswerRecord& r = a.record;
    r.id = "id" + std::to_string(a.seq);
    r.device = "d1";
    r.learner = "Аня";
    r.test = "Столицы";
    // Device, learner and run number are the same in all five records; what tells the two runs
    // apart is the time, and the position falling from 3 back to 1.
    r.run = 1;
    r.position = g.position;
    r.topic = g.topic;
    r.question = g.question;
    r.candidates = {"Париж", "Бах", "Волга"};
    r.right = 1;
    r.pressed = g.pressed;
    r.result = g.pressed == 0 ? "quit" : g.pressed == 1 ? "right" : "wrong";
    r.answered_at = g.at;
  }
  const serve::TestSummary summary = serve::Summarize("Столицы", answers);
  ASSERT_EQ(summary.learners.size(), 1u);
  EXPECT_EQ(summary.learners[0].runs, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  using Firsts = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;
  EXPECT_EQ(summary.learners[0].first_results,
            (Firsts{{{1, 1}, "wrong"}, {{1, 2}, "right"}, {{2, 1}, "right"}}));
  ASSERT_EQ(summary.questions.size(), 3u);
  EXPECT_EQ(summary.questions[0].first_right, 0);  // (1, 1): wrong at first, right later
}

TEST(ClassSummary, TableCsv) {
  const serve::TestSummary summary = serve::Summarize("Столицы", Class());
  // The expected text begins with the UTF-8 byte order mark and ends each row with CR LF. A
  // question the learner never met leaves an empty cell, a quit is written out, and the share 2/3
  // is shown as 67%.
  EXPECT_EQ(
      serve::TableCsv(summary, ','),
      "\xEF\xBB\xBF"
      "learner,\"1.1 Франция, столица\",1.2 Вопрос 1.2,2.1 Вопрос 2.1,right at first,answered\r\n"
      "\"'=HYPERLINK(\"\"http://e.example\"\",\"\"x\"\")\",wrong,,,0,1\r\n"
      "Аня,right,wrong,right,2,3\r\n"
      "Борис,right,wrong,quit,1,2\r\n"
      "share right,67%,0%,100%,,\r\n");
  EXPECT_EQ(serve::TableCsv(summary, ';'),
            "\xEF\xBB\xBF"
            "learner;1.1 Франция, столица;1.2 Вопрос 1.2;2.1 Вопрос 2.1;right at first;answered\r\n"
            "\"'=HYPERLINK(\"\"http://e.example\"\",\"\"x\"\")\";wrong;;;0;1\r\n"
            "Аня;right;wrong;right;2;3\r\n"
            "Борис;right;wrong;quit;1;2\r\n"
            "share right;67%;0%;100%;;\r\n");
  EXPECT_EQ(serve::TableCsv(serve::Summarize("Нет такого", {}), ','),
            "\xEF\xBB\xBFlearner,right at first,answered\r\nshare right,,\r\n");
}

TEST(ClassSummary, AnswersCsv) {
  std::vector<StoredAnswer> answers = Class();
  answers.resize(std::size_t{6});  // Аня's six, the last a quit
  answers.push_back(Class()[9]);
  const std::string csv = serve::AnswersCsv(answers, ';');
  const std::string header =
      "learner;device;test;fingerprint;run;position;topic;question;question_text;candidate_1;"
      "candidate_2;candidate_3;right;pressed;result;ms;answered_at\r\n";
  ASSERT_EQ(csv.substr(0, 3 + header.size()), "\xEF\xBB\xBF" + header);
  std::vector<std::string> lines;
  // Cutting at CR LF works because none of these fields holds a line break; the check on end keeps
  // npos from being used as a position.
  for (std::size_t at = 3 + header.size(); at < csv.size();) {
    const std::size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a row ends with CR LF";
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "Аня;dev-Аня;Столицы;0123456789abcdef;2;1;1;1;Франция, столица;Париж;Бах;Волга;1;2;"
            "wrong;900;2027-01-02T10:02:01.000Z");
  // A quit leaves the pressed cell empty where the record holds 0, and still keeps its time of 300
  // ms.
  EXPECT_EQ(lines[5],
            "Аня;dev-Аня;Столицы;0123456789abcdef;1;3;2;1;Вопрос 2.1;Париж;Бах;Волга;1;;quit;300;"
            "2027-01-02T10:01:03.000Z");
  EXPECT_TRUE(lines[6].starts_with("\"'=HYPERLINK(\"\"http://e.example\"\",\"\"x\"\")\";"))
      << lines[6];
  EXPECT_EQ(serve::AnswersCsv({}, ','),
            "\xEF\xBB\xBF"
            "learner,device,test,fingerprint,run,"
            "position,topic,question,question_text,candidate_1,candidate_2,candidate_3,right,"
            "pressed,result,ms,answered_at\r\n");
}

}  // namespace
