// The texts the checks' messages share and the counts of the cells the load fills.
#include <cmath>

#include "console/cp866.h"
#include "console/screen.h"
#include "storage/report.h"
#include "tools/check/checks.h"

namespace tools::checks {

// Turns raw values into the wording the checks' messages share: host paths, CP866 bytes, numbers,
// counted nouns and the failures that end a load or a run. ReportLine and FailureCause take the
// same failure from two sides, the line the quiz writes and the reason behind it. The functions
// keep no state of their own, so they can be called in any order. Filled stands apart: it turns a
// count into a number of cells, and CheckState multiplies two of its results.
std::string PathText(const HostPath& path) {
  if (path.empty()) return "/";
  std::string text;
  for (const std::string& part : path) text += "/" + part;
  return text;
}

std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    switch (c) {
      case '\t':
        out += "<TAB>";
        break;
      case '\n':
        out += "<LF>";
        break;
      case '\r':
        out += "<CR>";
        break;
      default:
        out += console::ToUtf8(std::string_view(&c, 1), true);
    }
  }
  return out;
}

std::string Quoted(std::string_view cp866) {
  return "\"" + Shown(cp866) + "\"";
}

std::string NumberText(Number value) {
  std::string text = console::FormatNumber(value);
  // Leading blanks go, so that the number can stand inside a sentence.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ReportLine(const console::ProgramEnd& end) {
  std::string line = storage::FailureReport(end.number, end.line);
  while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.erase(0, 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return "the quiz ends with \"" + console::ToUtf8(line) + "\"";
}

std::string FailureCause(int number) {
  switch (number) {
    case console::kFileNotFound:
      return "no file there has this name, in any letter case";
    case console::kPathNotFound:
      return "a directory on the way does not exist";
    case console::kBadFileName:
      return "the name breaks the naming rules (a refused character, a second dot, a name part "
             "longer than eight characters before a dot, or more than 129 characters)";
    case console::kBadFileNameOrNumber:
      return "the name is empty";
    case console::kDeviceUnavailable:
      return "the name names a device or a drive this host does not have (only C: exists)";
    case console::kPathFileAccessError:
      return "the name is a directory or no regular file, or the file may not be read";
    case console::kPermissionDenied:
      return "the file is locked";
    case console::kDeviceIoError:
    case console::kDiskNotReady:
    case console::kDiskMediaError:
      return "the drive failed";
    default:
      // ReportLoadFailure tests for this empty text and then leaves out the brackets around the
      // cause.
      return {};
  }
}

std::size_t Filled(Number count) {
  // A count of 2.7 gives 2 and 0.9 gives 0. The test against 1 also sends negative counts to 0, so
  // the cast to an unsigned type never meets one.
  return count >= 1 ? static_cast<std::size_t>(std::floor(double(count))) : 0;
}

}  // namespace tools::checks
