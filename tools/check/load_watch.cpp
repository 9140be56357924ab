// The load watched field by field: the quiz's own LoadTest with a recorder on its field reader,
// and the load's failure told at the place of the file where the quiz met it.
#include <cmath>

#include "console/text.h"
#include "quiz/line_labels.h"
#include "storage/names.h"
#include "tools/check/checks.h"

namespace tools::checks {

namespace {

std::optional<storage::ResolvedName> Resolve(const std::string& typed, std::size_t depth) {
  try {
    return storage::ResolveName(typed, depth);
  } catch (const console::ProgramEnd&) {
    return std::nullopt;
  }
}

bool ReadAll(storage::FileSystem& fs, const HostPath& path, FileBytes& file) {
  int handle = -1;
  if (fs.Open(path, handle) != storage::FsResult::kOk) return false;
  char block[4096];
  std::size_t got = 0;
  bool ok = true;
  for (;;) {
    if (fs.Read(handle, block, sizeof block, got) != storage::FsResult::kOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    file.bytes.append(block, got);
  }
  fs.Close(handle);
  file.Index();
  return ok;
}

void Load(CheckState& s) {
  storage::Files files(s.fs);
  Recorder recorder;
  files.SetObserver(&recorder);
  const int label = console::LineLabel();
  console::SetLineLabel(quiz::line::kChooseTest);
  try {
    storage::LoadTest(files, s.r.base_name, s.r.size, s.data);
  } catch (const console::ProgramEnd& end) {
    s.failure = end;
  }
  console::SetLineLabel(label);
  files.CloseAllFiles();
  s.watched = std::move(recorder.files);
  // The values of the count fields, formed by the reader's own conversion: both counts were
  // read when both could be formed.
  for (std::size_t i = 0; !s.watched.empty() && i < s.watched[0].fields.size() && i < 2; ++i) {
    try {
      s.counts[i] = storage::NumberOf(s.watched[0].fields[i].collected);
    } catch (const console::ProgramEnd&) {
    }
  }
  s.r.counts_read = s.counts[0] && s.counts[1];
}

// Where a failing read of the file stopped: in the field being collected, or at the last one
// collected, whose value could not be formed.
std::uint64_t FailedAt(const WatchedFile& w) {
  return w.failed || w.fields.empty() ? w.failed_begin : w.fields.back().span.begin;
}

std::string Name(const std::string& resolved, const std::string& typed) {
  return Quoted(resolved.empty() ? typed : resolved);
}

void ReportCountFailure(CheckState& s, const std::string& report, const std::string& cause) {
  const WatchedFile& w = s.watched[0];
  const std::size_t index = w.failed || w.fields.empty() ? w.fields.size() : w.fields.size() - 1;
  const std::string which = index == 0 ? "topic count" : "questions per topic";
  std::string why;
  switch (s.failure->number) {
    case console::kInputPastEndOfFile:
      why = "the size file ends before the " + which;
      break;
    case console::kOverflow:
      why = "the " + which + " lies beyond the single-precision range";
      break;
    case console::kTypeMismatch:
      why = "the " + which + " has a % or & ending that does not suit it";
      break;
    case console::kIllegalFunctionCall:
      why = "a field longer than 32,766 bytes";
      break;
    default:
      why = "the size file cannot be read (" + cause + ")";
  }
  s.Add(Finding::kLoadFailure, true, TestFile::kSize, s.size.EndLineOf(FailedAt(w)),
        why + ": " + report);
}

// The counts were read: the matrix could not be made, or the item file not opened.
void ReportMatrixFailure(CheckState& s, const std::string& report, const std::string& cause) {
  const double topics = std::nearbyint(double(s.r.size.topics));
  const double questions = std::nearbyint(double(s.r.size.questions));
  std::string why;
  switch (s.failure->number) {
    case console::kSubscriptOutOfRange:
      why = topics < 0 || questions < 0
                ? "a count rounds to a negative number"
                : "the counts make a matrix of " +
                      NumberText(static_cast<Number>((topics + 1) * (questions + 1))) +
                      " cells, counting topic 0 and question 0 (at most 16,384)";
      break;
    case console::kOverflow:
      why = "a count rounds outside -32768..32767";
      break;
    case console::kOutOfMemory:
      why = "the matrix's cell table does not fit";
      break;
    default:
      s.Add(Finding::kLoadFailure, true, TestFile::kItem, 0,
            "the item file " + Name(s.r.item_name, s.r.base_name) + " cannot be opened: " + report +
                (cause.empty() ? "" : " (" + cause + ")"));
      return;
  }
  s.Add(Finding::kLoadFailure, true, TestFile::kSize,
        s.size.LineOf(s.watched[0].fields[0].span.begin), why + ": " + report);
}

void ReportTextFailure(CheckState& s, const std::string& report, const std::string& cause) {
  const WatchedFile& w = s.watched[1];
  std::string why;
  switch (s.failure->number) {
    case console::kInputPastEndOfFile:
      why = "the item file holds only " + Plural(w.fields.size(), "text", "texts") + " of the " +
            std::to_string(s.Cells()) + " the counts ask for";
      break;
    case console::kIllegalFunctionCall:
      why = "a field longer than 32,766 bytes";
      break;
    case console::kOutOfStringSpace:
      why = "the texts do not fit in the quiz's text storage";
      break;
    default:
      why = "the item file cannot be read (" + cause + ")";
  }
  s.Add(Finding::kLoadFailure, true, TestFile::kItem, s.item.EndLineOf(FailedAt(w)),
        why + ": " + report);
}

}  // namespace

void WatchLoad(CheckState& s, std::string_view typed) {
  s.r.base_name = typed.empty() ? std::string("test") : std::string(typed);
  const std::string size_typed = console::JoinTexts(s.r.base_name, "1");
  const HostPath cwd = s.fs.CurrentDirectory();
  s.r.working_directory = PathText(cwd);
  const std::optional<storage::ResolvedName> size_name = Resolve(size_typed, cwd.size());
  const std::optional<storage::ResolvedName> item_name = Resolve(s.r.base_name, cwd.size());
  if (size_name && !size_name->components.empty()) s.r.size_name = size_name->components.back();
  if (item_name && !item_name->components.empty()) s.r.item_name = item_name->components.back();
  s.same_file = size_name && item_name && size_name->Text() == item_name->Text();

  Load(s);
  if (s.watched.size() >= 1) {
    s.r.size_path = PathText(s.watched[0].path);
    ReadAll(s.fs, s.watched[0].path, s.size);
  }
  if (s.watched.size() >= 2) {
    s.r.item_path = PathText(s.watched[1].path);
    if (s.watched[1].path == s.watched[0].path) {
      s.item = s.size;
    } else {
      ReadAll(s.fs, s.watched[1].path, s.item);
    }
  }
  if (s.same_file) {
    s.Add(Finding::kSizeIsItem, false, TestFile::kSize, 0,
          "the size file is the item file itself: the appended \"1\" falls beyond the name's "
          "extension, so the counts are the first fields of the item file, which the quiz then "
          "reads again from its start as texts");
  }
}

// The failure of the load, told at the place of the file where the quiz met it: the size file
// not opened, its counts not read, the matrix not made or the item file not opened, or the
// item file not read to its last text.
void ReportLoadFailure(CheckState& s) {
  if (!s.failure) return;
  const std::string report = ReportLine(*s.failure);
  const std::string cause = FailureCause(s.failure->number);
  if (s.watched.empty()) {
    s.Add(Finding::kLoadFailure, true, TestFile::kSize, 0,
          "the size file " + Name(s.r.size_name, console::JoinTexts(s.r.base_name, "1")) +
              " cannot be opened: " + report + (cause.empty() ? "" : " (" + cause + ")"));
  } else if (s.watched.size() == 1 && !s.r.counts_read) {
    ReportCountFailure(s, report, cause);
  } else if (s.watched.size() == 1) {
    ReportMatrixFailure(s, report, cause);
  } else {
    ReportTextFailure(s, report, cause);
  }
}

}  // namespace tools::checks
