// The class summary and the CSV exports. A quit is no attempt: a learner's first attempt at a
// question is the first answer given to it with a key 1-3, across runs; "quit" stands in the
// learner's results only for a question left with the quit key and never answered.
#include "tools/serve/store/class_summary.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace serve {

namespace {

using Key = std::pair<std::int64_t, std::int64_t>;  // (topic, question)

bool Answered(const results::AnswerRecord& r) {
  return r.result == "right" || r.result == "wrong";
}

std::int64_t Median(std::vector<std::int64_t> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// One learner's runs in the order played, each its answers by place. A run is one device's run
// number, a run's place its first answer's time; but the quiz counts its runs from 1 again after
// its title, so where one device's run number has its places begin again in time (a place that
// does not rise), a new run has begun.
std::vector<std::vector<const StoredAnswer*>> RunsInOrder(
    const std::vector<const StoredAnswer*>& given) {
  using Number = std::pair<std::string, std::int64_t>;  // (device, run)
  std::map<Number, std::vector<const StoredAnswer*>> by_number;
  for (const StoredAnswer* a : given) by_number[{a->record.device, a->record.run}].push_back(a);
  struct Played {
    std::string start;
    Number number;
    std::size_t part = 0;
    std::vector<const StoredAnswer*> answers;
  };
  std::vector<Played> played;
  for (auto& [number, list] : by_number) {
    std::stable_sort(list.begin(), list.end(), [](const StoredAnswer* x, const StoredAnswer* y) {
      return std::tie(x->record.answered_at, x->record.position, x->seq) <
             std::tie(y->record.answered_at, y->record.position, y->seq);
    });
    for (const StoredAnswer* a : list) {
      const bool same_number = !played.empty() && played.back().number == number;
      if (!same_number || a->record.position <= played.back().answers.back()->record.position) {
        played.push_back(
            {a->record.answered_at, number, same_number ? played.back().part + 1 : 0, {}});
      }
      played.back().answers.push_back(a);
    }
  }
  std::stable_sort(played.begin(), played.end(), [](const Played& x, const Played& y) {
    return std::tie(x.start, x.number, x.part) < std::tie(y.start, y.number, y.part);
  });
  std::vector<std::vector<const StoredAnswer*>> runs;
  for (Played& run : played) {
    std::stable_sort(
        run.answers.begin(), run.answers.end(), [](const StoredAnswer* x, const StoredAnswer* y) {
          return std::tie(x->record.position, x->seq) < std::tie(y->record.position, y->seq);
        });
    runs.push_back(std::move(run.answers));
  }
  return runs;
}

}  // namespace

TestSummary Summarize(const std::string& test, const std::vector<StoredAnswer>& answers) {
  std::map<std::string, std::vector<const StoredAnswer*>> by_learner;
  for (const StoredAnswer& a : answers) {
    if (a.record.test == test) by_learner[a.record.learner].push_back(&a);
  }

  std::map<Key, QuestionSummary> questions;
  std::map<Key, std::vector<std::int64_t>> first_ms;
  std::map<Key, std::map<std::string, int>> wrong_picks;
  TestSummary summary;
  summary.test = test;
  for (const auto& [learner, given] : by_learner) {
    LearnerSummary& person = summary.learners.emplace_back();
    person.learner = learner;
    for (const std::vector<const StoredAnswer*>& run : RunsInOrder(given)) {
      person.runs.emplace_back(0, 0);
      for (const StoredAnswer* a : run) {
        const results::AnswerRecord& r = a->record;
        const Key key{r.topic, r.question};
        QuestionSummary& q = questions[key];
        if (q.text.empty()) q.text = r.question_text;
        if (!Answered(r)) {
          person.first_results.emplace(key, r.result);  // only where nothing came before
          continue;
        }
        const bool right = r.result == "right";
        person.runs.back().first += right ? 1 : 0;
        person.runs.back().second += 1;
        ++q.all_answers;
        q.all_right += right ? 1 : 0;
        if (!right && r.pressed >= 1 && r.pressed <= 3) {
          ++wrong_picks[key][r.candidates[static_cast<std::size_t>(r.pressed - 1)]];
        }
        auto first = person.first_results.find(key);
        if (first != person.first_results.end() && first->second != "quit") continue;
        person.first_results[key] = r.result;
        ++q.first_answers;
        q.first_right += right ? 1 : 0;
        first_ms[key].push_back(r.ms);
      }
    }
  }

  for (auto& [key, q] : questions) {
    q.topic = key.first;
    q.question = key.second;
    if (q.first_answers > 0) q.share_right_first = double(q.first_right) / q.first_answers;
    q.median_ms = Median(first_ms[key]);
    // The most often picked; of equals, the first in byte order, so that the choice is stable.
    for (const auto& [text, count] : wrong_picks[key]) {
      if (count > q.most_common_wrong_count) {
        q.most_common_wrong_text = text;
        q.most_common_wrong_count = count;
      }
    }
    summary.questions.push_back(std::move(q));
  }
  return summary;
}

std::string AnswersCsv(const std::vector<StoredAnswer>& answers, char separator) {
  std::string csv(results::kUtf8Bom);
  csv +=
      results::CsvRow({results::kAnswerColumns.begin(), results::kAnswerColumns.end()}, separator);
  for (const StoredAnswer& a : answers)
    csv += results::CsvRow(results::AnswerCells(a.record), separator);
  return csv;
}

std::string TableCsv(const TestSummary& summary, char separator) {
  std::string csv(results::kUtf8Bom);
  std::vector<std::string> header{"learner"};
  for (const QuestionSummary& q : summary.questions) {
    header.push_back(std::to_string(q.topic) + "." + std::to_string(q.question) + " " + q.text);
  }
  // Two numbers, not "2/3", which a spreadsheet would read as a date.
  header.emplace_back("right at first");
  header.emplace_back("answered");
  csv += results::CsvRow(header, separator);
  for (const LearnerSummary& person : summary.learners) {
    std::vector<std::string> row{person.learner};
    int right = 0, answered = 0;
    for (const QuestionSummary& q : summary.questions) {
      const auto result = person.first_results.find({q.topic, q.question});
      row.push_back(result == person.first_results.end() ? std::string() : result->second);
      if (result != person.first_results.end() && result->second != "quit") {
        ++answered;
        right += result->second == "right" ? 1 : 0;
      }
    }
    row.push_back(std::to_string(right));
    row.push_back(std::to_string(answered));
    csv += results::CsvRow(row, separator);
  }
  // Whole percents read the same in every spreadsheet's locale, where 0.67 or 0,67 would not.
  std::vector<std::string> shares{"share right"};
  for (const QuestionSummary& q : summary.questions) {
    shares.push_back(q.first_answers == 0
                         ? std::string()
                         : std::to_string(std::lround(q.share_right_first * 100)) + "%");
  }
  shares.resize(header.size());
  csv += results::CsvRow(shares, separator);
  return csv;
}

}  // namespace serve
