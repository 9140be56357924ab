// What the teacher sees of a test: each question's first-attempt results and each learner's runs,
// made from the stored answers; and the two CSV exports (the raw answer log and the class table).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/serve/store/answer_store.h"

namespace serve {

struct QuestionSummary {
  std::int64_t topic = 0, question = 0;
  std::string text;
  int first_answers = 0, first_right = 0;    // learners' first attempts, and how many were right
  double share_right_first = 0;              // first_right / first_answers, 0 without any
  std::int64_t median_ms = 0;                // of the first attempts
  std::string most_common_wrong_text;        // the wrong candidate picked most often, any attempt
  std::int64_t most_common_wrong_topic = 0;  // 0: the record does not say the candidate's topic
  int most_common_wrong_count = 0;
  int all_answers = 0, all_right = 0;  // every attempt
};

struct LearnerSummary {
  std::string learner;
  std::vector<std::pair<int, int>> runs;  // (right, answered) per run, in the order of the runs
  // (topic, question) -> "right", "wrong" or "quit" at the first attempt.
  std::map<std::pair<std::int64_t, std::int64_t>, std::string> first_results;
};

struct TestSummary {
  std::string test;
  std::vector<QuestionSummary> questions;  // sorted by (topic, question)
  std::vector<LearnerSummary> learners;    // sorted by name
};

TestSummary Summarize(const std::string& test, const std::vector<StoredAnswer>& answers);
// BOM, header row of kAnswerColumns, a row per answer.
std::string AnswersCsv(const std::vector<StoredAnswer>& answers, char separator);
// BOM, learners x questions (first attempt), each question's share right.
std::string TableCsv(const TestSummary& summary, char separator);

}  // namespace serve
