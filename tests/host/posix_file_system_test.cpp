// Typed names against a real directory through the POSIX file system: letter case, a deep working
// directory with long names, and names that are no regular file (directory, FIFO, device), which
// must be refused at once and never block.
#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/posix/errno_result.h"
#include "storage/test_files.h"
#include "tests/support/deep_tree.h"
#include "tests/support/failure_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FailureIn;
namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_cwd_, 0);
    root_ = temp_.path();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    // Back to where the tests run, also from a directory too deep for a path.
    if (saved_cwd_ >= 0) {
      EXPECT_EQ(fchdir(saved_cwd_), 0);
      close(saved_cwd_);
    }
    std::error_code ignored;
    fs::permissions(root_ / "locked.txt", fs::perms::owner_all, ignored);
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The first text field of the file the typed name opens, or "#n" for the failure n.
  std::string Open(const std::string& typed) {
    storage::Files files(posix_);
    std::string text;
    const int failure = FailureIn([&] {
      files.OpenInputFile(typed, 1);
      text = files.ReadTextField(1);
    });
    return failure == 0 ? text : "#" + std::to_string(failure);
  }

  host::PosixFileSystem posix_;
  testing_support::TempDir temp_{"storage"};
  fs::path root_;
  int saved_cwd_ = -1;
};

TEST_F(PosixFileSystemTest, LoadsWhateverTheLetterCase) {
  Write(root_ / "Test1", "2,1\r\n");
  Write(root_ / "tEST", "one\r\ntwo\r\n");
  storage::Files files(posix_);
  storage::TestSize size;
  storage::TestData data;
  ASSERT_EQ(FailureIn([&] { storage::LoadTest(files, "test", size, data); }), 0);
  EXPECT_EQ(data.At(2, 1), "two");
  EXPECT_EQ(Open("TEST1"), "2");
  EXPECT_EQ(Open("Test"), "one");
}

TEST_F(PosixFileSystemTest, DeepWorkingDirectoryWithLongNames) {
  // 45 levels of 100-character names: beyond the host's limit for one path string.
  constexpr int kLevels = 45;
  std::vector<std::string> names;
  for (int level = 0; level < kLevels; ++level) {
    std::string name =
        "Level " + std::to_string(level) + " with a rather long directory name.and dots";
    names.push_back(name + std::string(100 - name.size(), '_'));
  }
  // Made and entered one level at a time, since no single path may name the deepest levels.
  for (const std::string& name : names) {
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
    if (name == names[kLevels - 31]) Write("Sibling.txt", "sibling");
  }
  Write("test", "deep");
  Write("../UP", "up");
  EXPECT_EQ(Open("test"), "deep");
  EXPECT_EQ(Open("C:TEST"), "deep");
  EXPECT_EQ(Open("..\\up"), "up");
  std::string thirty_up;
  for (int level = 0; level < 30; ++level) thirty_up += "../";
  EXPECT_EQ(Open(thirty_up + "sibling.txt"), "sibling");  // the host's long name matches
  EXPECT_EQ(Open("missing"), "#53");
  EXPECT_EQ(Open("nodir\\test"), "#76");
}

TEST_F(PosixFileSystemTest, NamesThatAreNoRegularFile) {
  fs::create_directory(root_ / "test");
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/tty", root_ / "tty");
  fs::create_symlink("/dev/zero", root_ / "zero");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  const struct {
    const char* typed;
    const char* result;
  } cases[] = {
      {"test", "#75"},  // a directory named like the test
      {"pipe", "#75"},  // a FIFO without a writer: opening it must not wait
      {"tty", "#75"},   // device nodes are never opened
      {"zero", "#75"}, {"dangling", "#53"}, {"KYBD:", "#68"}, {"cons:anything", "#68"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Open(c.typed), c.result);
  }
}

TEST_F(PosixFileSystemTest, UnreadableFile) {
  Write(root_ / "locked.txt", "secret");
  fs::permissions(root_ / "locked.txt", fs::perms::none);
  if (geteuid() != 0) {
    EXPECT_EQ(Open("locked.txt"), "#75");
    return;
  }
  // Permission bits do not stop root: look as an ordinary user, in a child process.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(Open("locked.txt") == "#75" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no ordinary user to look as";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable file must give Path/File access error";
}

TEST_F(PosixFileSystemTest, WorkingDirectoryIsTheProcessOne) {
  const storage::HostPath cwd = posix_.CurrentDirectory();
  fs::path joined = "/";
  for (const std::string& part : cwd) joined /= part;
  EXPECT_TRUE(fs::equivalent(joined, root_));
}

TEST(PosixErrno, KindsOfFailure) {
  using storage::FsResult;
  const struct {
    int error;
    FsResult result;
  } cases[] = {
      {ENOENT, FsResult::kNotFound},     {ENOTDIR, FsResult::kPathNotFound},
      {EACCES, FsResult::kAccessDenied}, {EPERM, FsResult::kAccessDenied},
      {EISDIR, FsResult::kAccessDenied}, {EMFILE, FsResult::kTooManyOpen},
      {ENFILE, FsResult::kTooManyOpen},  {EIO, FsResult::kIoError},
      {ENOMEDIUM, FsResult::kNotReady},  {EMEDIUMTYPE, FsResult::kMediaError},
      {EAGAIN, FsResult::kLocked},       {ETXTBSY, FsResult::kLocked},
      {EINVAL, FsResult::kPathNotFound},  // the fallback given
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ResultOfErrno(c.error, FsResult::kNotFound, FsResult::kPathNotFound), c.result)
        << c.error;
  }
}

}  // namespace
