// CheckTest: the checks of checks.h, run in turn over one CheckState, then the problems in
// the order of the files and their lines.
#include "tools/check/checker.h"

#include <algorithm>

#include "tools/check/checks.h"

namespace tools {

bool CheckReport::Fails() const {
  return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return p.fails; });
}

// 2 when a problem makes the quiz fail, 1 when there are just warnings, 0 when nothing was found.
int CheckReport::ExitStatus() const {
  if (Fails()) return 2;
  return problems.empty() ? 0 : 1;
}

CheckReport CheckTest(storage::FileSystem& fs, std::string_view base_name) {
  CheckReport report;
  checks::CheckState s(fs, report);
  checks::WatchLoad(s, base_name);
  if (!s.watched.empty()) checks::ScanBytes(s, TestFile::kSize, s.size);
  if (s.watched.size() >= 2 && s.watched[1].path != s.watched[0].path) {
    checks::ScanBytes(s, TestFile::kItem, s.item);
  }
  checks::CheckSizeFile(s);
  checks::ReportLoadFailure(s);
  if (report.counts_read) checks::CheckCounts(s);
  if (s.watched.size() >= 2) checks::CheckItemFile(s);
  if (!s.failure && report.counts_read) checks::PlayRuns(s);
  std::stable_sort(
      report.problems.begin(), report.problems.end(), [](const Problem& a, const Problem& b) {
        // The size file, the item file, then what lies in neither (the runs).
        const auto rank = [](TestFile f) { return f == TestFile::kNone ? 3 : static_cast<int>(f); };
        if (a.file != b.file) return rank(a.file) < rank(b.file);
        return a.line < b.line;
      });
  return report;
}

}  // namespace tools
