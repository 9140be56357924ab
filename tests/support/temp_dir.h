// A folder of a test's own in the system's temporary folder, removed with everything in it
// (however deep) when the TempDir goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  // Makes <temporary folder>/quiz-<name>-XXXXXX; throws std::system_error where it cannot.
  explicit TempDir(std::string_view name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
