// The class summary and the CSV exports.
#include "tools/serve/store/class_summary.h"

namespace serve {

TestSummary Summarize(const std::string& test, const std::vector<StoredAnswer>&) {
  TestSummary summary;
  summary.test = test;
  return summary;
}

std::string AnswersCsv(const std::vector<StoredAnswer>&, char) {
  return {};
}
std::string TableCsv(const TestSummary&, char) {
  return {};
}

}  // namespace serve
