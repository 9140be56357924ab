// The bytes of both files: a byte order mark, NUL bytes, line ends of LF alone and a Ctrl+Z,
// each where it stands.
#include "tools/check/checks.h"

namespace tools::checks {

void ScanBytes(CheckState& s, TestFile file, const FileBytes& f) {
  const std::string& b = f.bytes;
  // A file shorter than three bytes simply compares unequal here.
  if (b.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    s.Add(Finding::kByteOrderMark, false, file, 1,
          "the file begins with a UTF-8 byte order mark (EF BB BF): the quiz takes it for the "
          "characters \"" +
              Shown(b.substr(0, 3)) + "\" at the start of the first field",
          0);
  }
  std::size_t lf_alone = 0;
  std::size_t first_lf_line = 0;
  // Bytes from data_end on are not scanned, as the quiz never reads them.
  for (std::uint64_t i = 0; i < f.data_end; ++i) {
    if (b[i] == '\0') {
      s.Add(Finding::kNulByte, false, file, f.LineOf(i), "a NUL byte: the reader drops it",
            static_cast<std::int64_t>(i));
    } else if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) {
      // Lone LFs are counted into one problem, unlike NULs, which get one each. In "a\r\nb\nc\n"
      // the LFs at bytes 4 and 6 count, and the line of the first is kept.
      if (lf_alone++ == 0) first_lf_line = f.LineOf(i);
    }
  }
  if (lf_alone > 0) {
    s.Add(Finding::kLfLineEnd, false, file, first_lf_line,
          Plural(lf_alone, "line ends", "lines end") +
              " in LF alone (the first is this one): the quiz takes only CR LF or CR for a line "
              "end, so a field runs on over such lines");
  }
  if (f.data_end < b.size()) {
    // The Ctrl+Z itself is left out: in 10 bytes with data_end 7, 2 follow it. The test above
    // keeps this from wrapping below zero.
    const std::size_t after = b.size() - f.data_end - 1;
    s.Add(Finding::kCtrlZ, false, file, f.LineOf(f.data_end),
          "a Ctrl+Z byte: the file ends here for the quiz" +
              (after > 0 ? "; the " + Plural(after, "byte", "bytes") + " after it are never read"
                         : std::string()),
          static_cast<std::int64_t>(f.data_end));
  }
}

}  // namespace tools::checks
