// quiz-make where its files and its outputs could be lost or replaced: a stop signal at every
// call that changes the files leaves the old test or the new one and no temporary file; outputs
// that are no regular files are written through or refused, never replaced; symbolic links stay.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/tools/make_fixture.h"

namespace {

using namespace make_testing;  // fs, ReadFile, WriteFile, Ran

class MakeSafety : public ToolFolder {
 protected:
  MakeSafety() : ToolFolder("make-safety") {}
};

constexpr const char* kOldSize = "3,2\r\n";
constexpr const char* kOldItems = "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n";
constexpr const char* kNewSource = "= A\nx1\nx2\nx3\n= B\ny1\ny2\ny3\n= C\nz1\nz2\nz3\n";
constexpr const char* kNewSize = "3,3\r\n";
constexpr const char* kNewItems = "x1\r\nx2\r\nx3\r\ny1\r\ny2\r\ny3\r\nz1\r\nz2\r\nz3\r\n";

// The process stops itself before each call that changes the files in turn; a stop signal sent
// there leaves the old pair or the new one, and nothing else.
TEST_F(MakeSafety, AStopSignalAtAnyStepLeavesTheOldPairOrTheNew) {
  WriteFile(dir_ / "new.txt", kNewSource);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  bool ran_through = false;
  for (int step = 1; step < 60 && !ran_through; ++step) {
    SCOPED_TRACE("stopped before call " + std::to_string(step));
    WriteFile(dir_ / "t1", kOldSize);
    WriteFile(dir_ / "t", kOldItems);
    testing_support::Start start =
        StartOf(QUIZ_MAKE_BINARY, {"new.txt", "t"},
                {"LD_PRELOAD=" QUIZ_STOP_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                 "QUIZ_SHIM_STOP_AT=" + std::to_string(step)});
    start.input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    start.output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    start.error = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = testing_support::StartProgram(start);
    ASSERT_GT(pid, 0);
    int status = 0;
    // The program stops at the step, or ends having made fewer calls than that.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid) << "waited for the program to stop or end";
    if (WIFSTOPPED(status)) {
      const int signal_number = signals[step % 3];
      kill(pid, signal_number);
      kill(pid, SIGCONT);
      ASSERT_EQ(waitpid(pid, &status, 0), pid) << "waited for the program to end";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    } else {
      ran_through = true;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"new.txt", "t1", "t"}));
    const std::string size = ReadFile(dir_ / "t1"), items = ReadFile(dir_ / "t");
    const bool old_pair = size == kOldSize && items == kOldItems;
    const bool new_pair = size == kNewSize && items == kNewItems;
    EXPECT_TRUE(old_pair || new_pair) << "t1: " << size << "t: " << items;
    if (ran_through) {
      EXPECT_TRUE(new_pair);
    }
  }
  EXPECT_TRUE(ran_through) << "the program never ran through";
}

// A device or a FIFO named as the output is written through; a directory, or a test file that is
// no regular file, is refused with its reason; nothing of them is replaced.
TEST_F(MakeSafety, OutputsThatAreNoFilesAreWrittenThroughOrRefused) {
  WriteFile(dir_ / "test1", kOldSize);
  WriteFile(dir_ / "test", kOldItems);
  WriteFile(dir_ / "new.txt", kNewSource);
  ASSERT_EQ(mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir_ / "null.txt");
  fs::create_directory(dir_ / "folder.txt");

  const Ran to_null = Make({"--export", "test", "null.txt"});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "null.txt"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // The FIFO's reader gets the source; the FIFO stays one.
  const int reader = open((dir_ / "pipe.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Ran to_fifo = Make({"--export", "test", "pipe.txt"});
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  char got[4096];
  const ssize_t n = read(reader, got, sizeof got);
  close(reader);
  EXPECT_NE(std::string(got, n > 0 ? n : 0).find("= "), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.txt"));

  // A device that cannot take the bytes is an error, and stays a device.
  fs::create_symlink("/dev/full", dir_ / "full.txt");
  const Ran to_full = Make({"--export", "test", "full.txt"});
  EXPECT_EQ(to_full.status, 2);
  EXPECT_NE(to_full.err.find("cannot write full.txt: No space left on device"), std::string::npos)
      << to_full.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "full.txt"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  const Ran to_folder = Make({"--export", "test", "folder.txt"});
  EXPECT_EQ(to_folder.status, 2);
  EXPECT_NE(to_folder.err.find("folder.txt is a directory"), std::string::npos) << to_folder.err;

  ASSERT_EQ(mkfifo((dir_ / "dev1").c_str(), 0600), 0);
  WriteFile(dir_ / "dev", kOldItems);
  const Ran pair = Make({"new.txt", "dev"});
  EXPECT_EQ(pair.status, 2);
  EXPECT_NE(pair.err.find("dev1 is a FIFO, and a test's files are regular files"),
            std::string::npos)
      << pair.err;
  EXPECT_TRUE(fs::is_fifo(dir_ / "dev1"));
  EXPECT_EQ(ReadFile(dir_ / "dev"), kOldItems);
}

// A symbolic link to a regular file stays a link: its target is written, in the target's folder.
TEST_F(MakeSafety, SymbolicLinksStayLinks) {
  fs::create_directory(dir_ / "store");
  WriteFile(dir_ / "store" / "real1", kOldSize);
  WriteFile(dir_ / "store" / "real", kOldItems);
  fs::create_symlink("store/real1", dir_ / "t1");
  fs::create_symlink("store/real", dir_ / "t");
  WriteFile(dir_ / "new.txt", kNewSource);
  const Ran made = Make({"new.txt", "t"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "t1") && fs::is_symlink(dir_ / "t"));
  EXPECT_EQ(ReadFile(dir_ / "store" / "real1"), kNewSize);
  EXPECT_EQ(ReadFile(dir_ / "store" / "real"), kNewItems);
  EXPECT_EQ(testing_support::EntriesOf(dir_ / "store"), (std::set<std::string>{"real1", "real"}));

  WriteFile(dir_ / "store" / "out.txt", "old");
  fs::create_symlink("store/out.txt", dir_ / "out.txt");
  const Ran exported = Make({"--export", "t", "out.txt"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.txt"));
  EXPECT_NE(ReadFile(dir_ / "store" / "out.txt").find("x1"), std::string::npos);
}

}  // namespace
