// The report of a check as quiz-check writes it: the listing, the problems (ten of a kind, then
// a count) and the verdict.
#include <map>

#include "tools/check/checks.h"

namespace tools {

namespace {

using checks::NumberText;
using checks::Plural;
using checks::Quoted;
using checks::Shown;

// A host path for the report: below the working directory it is given from there.
std::string ShortPath(const std::string& path, const std::string& working_directory) {
  // The slash at the end makes the prefix match whole names only: from /home/a, the path
  // /home/ab/x stays as it is. The root is its own slash and gets no second one.
  const std::string prefix = working_directory == "/" ? "/" : working_directory + "/";
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

}  // namespace

std::string FormatReport(const CheckReport& r, bool listing) {
  // A file that was not opened has no path, so its resolved name stands in wherever a problem
  // points to it.
  const std::string size_file =
      r.size_path.empty() ? Shown(r.size_name) : ShortPath(r.size_path, r.working_directory);
  const std::string item_file =
      r.item_path.empty() ? Shown(r.item_name) : ShortPath(r.item_path, r.working_directory);
  std::string out;
  if (listing) {
    out += "test " + Quoted(r.base_name) + " in " + r.working_directory + "\n";
    out += "  size file  " + (r.size_path.empty() ? "(not opened)" : size_file) +
           (r.size_name.empty() ? "" : "  [" + Shown(r.size_name) + "]") + "\n";
    out += "  item file  " + (r.item_path.empty() ? "(not opened)" : item_file) +
           (r.item_name.empty() ? "" : "  [" + Shown(r.item_name) + "]") + "\n";
    if (r.counts_read) {
      out += "  counts     " + NumberText(r.size.topics) + " topics, " +
             NumberText(r.size.questions) + " questions per topic\n";
    }
    if (!r.texts.empty()) out += "texts by topic, each with its line in the item file:\n";
    // Topics are numbered from 0 up, so -1 matches none and the first text writes a heading. Later
    // headings depend on the texts being in file order, which keeps a topic's texts together.
    int topic = -1;
    for (const CheckedText& t : r.texts) {
      if (t.topic != topic) {
        topic = t.topic;
        out += "topic " + std::to_string(topic) + "\n";
      }
      std::string line = std::to_string(t.line);
      // Line numbers are set right in five columns: 42 gets three blanks before it. The size test
      // keeps the unsigned subtraction from wrapping for longer numbers.
      out += "  " + std::string(line.size() < 5 ? 5 - line.size() : 0, ' ') + line + "  " +
             Shown(t.text) + "\n";
    }
  }
  // Many problems of one kind are told ten at a time, then counted.
  constexpr int kShownPerFinding = 10;
  // One map counts every problem of a kind, the other just those past the limit: 13 of a kind give
  // ten lines and "3 more problems". The shown ones keep the order in which they were found.
  std::map<Finding, int> told;
  std::map<Finding, int> untold;
  for (const Problem& p : r.problems) {
    if (++told[p.finding] > kShownPerFinding) {
      ++untold[p.finding];
      continue;
    }
    std::string where = p.file == TestFile::kSize   ? size_file
                        : p.file == TestFile::kItem ? item_file
                                                    : Shown(r.base_name);
    if (p.line > 0) where += ":" + std::to_string(p.line);
    if (p.offset >= 0) where += " (byte " + std::to_string(p.offset) + ")";
    out += where + (p.fails ? ": error: " : ": warning: ") + p.message + "\n";
  }
  for (const auto& [finding, count] : untold) {
    out += "... and " + Plural(static_cast<std::size_t>(count), "more problem", "more problems") +
           " of the same kind\n";
  }
  std::size_t warnings = 0;
  // This goes over all problems again, so the verdict's number includes warnings that were only
  // counted above.
  for (const Problem& p : r.problems) warnings += p.fails ? 0 : 1;
  if (r.Fails()) {
    out += "test " + Quoted(r.base_name) + ": the quiz would fail on it\n";
  } else if (warnings > 0) {
    out += "test " + Quoted(r.base_name) + ": " + Plural(warnings, "warning", "warnings") + "\n";
  } else {
    out += "test " + Quoted(r.base_name) + ": runs as meant\n";
  }
  return out;
}

}  // namespace tools
