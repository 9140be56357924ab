// A test of the quiz-make and quiz-check commands: a fresh folder of its own (removed with all in
// it at the end), the programs started in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace make_testing {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Ran = testing_support::Ended;

class ToolFolder : public ::testing::Test {
 protected:
  // NAME shows in the folder's name: <temporary folder>/quiz-NAME-XXXXXX.
  explicit ToolFolder(std::string_view name) : temp_(name), dir_(temp_.path()) {}

  // BINARY in the test's folder; ENV, when given, comes before this process's own environment.
  testing_support::Start StartOf(const char* binary, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) const {
    testing_support::Start start;
    start.argv = {binary};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    if (!env.empty()) {
      std::vector<std::string> all(env);
      for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
      start.environment = all;
    }
    start.directory = dir_.string();
    return start;
  }

  // quiz-make run to its end in the test's folder, with more environment when given.
  Ran Make(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return testing_support::RunToEnd(StartOf(QUIZ_MAKE_BINARY, args, env), dir_);
  }

  std::set<std::string> Entries() const { return testing_support::EntriesOf(dir_); }

  testing_support::TempDir temp_;
  fs::path dir_;
};

}  // namespace make_testing
