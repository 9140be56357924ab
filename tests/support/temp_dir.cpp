// Test folders made with mkdtemp and removed through descriptors.
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "tests/support/deep_tree.h"

namespace testing_support {

// Makes a uniquely named folder on construction and removes its whole tree on destruction; mkdtemp
// fills in the trailing X's in place, so the path is read from the pattern afterwards.
TempDir::TempDir(std::string_view name) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("quiz-" + std::string(name) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

}  // namespace testing_support
