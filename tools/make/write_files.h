// Writing a test's two files so that no reader ever finds one half-written, and no stop signal
// leaves a mixed pair or a temporary file: each is written to a temporary file beside its place
// and renamed over it once complete; when the second rename fails, the first is undone from a
// keeping of the old file (a hard link, or a copy where the file system has none). A symbolic
// link to a regular file stays a link: its target is what is written.
#pragma once

#include <string>

namespace tools {

struct FileToWrite {
  std::string path;  // a host path
  std::string bytes;
};

struct WriteResult {
  bool written = false;
  // Nothing on disk changed: true whenever the pair was written neither whole nor undone.
  bool untouched = true;
  std::string error;  // why not, and what an undo that failed left behind
};

// Both files or neither; a place that holds something other than a regular file (a device, a
// FIFO, a directory) is refused, since a test is a pair of files.
WriteResult WriteFilePair(const FileToWrite& first, const FileToWrite& second);

// One file, by a temporary file renamed into place; a device or a FIFO is written through, as
// a stream, and a directory refused.
WriteResult WriteFileWhole(const FileToWrite& file);

}  // namespace tools
