// Writing a test's two files so that no reader ever finds one half-written: each is written to a
// temporary file beside its place and renamed over it once complete; when the second rename fails,
// the first is undone.
#pragma once

#include <string>

namespace tools {

struct FileToWrite {
  std::string path;  // a host path
  std::string bytes;
};

// False, with the reason, when the pair could not be written; nothing is then left behind.
bool WriteFilePair(const FileToWrite& first, const FileToWrite& second, std::string& error);

}  // namespace tools
