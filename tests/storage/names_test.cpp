// Typed names: the naming rules, and the case-blind search that matches them to host files.
#include "storage/names.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/memory_file_system.h"
#include "storage/test_files.h"
#include "tests/support/failure_capture.h"

namespace {

using testing_support::FailureIn;

// The resolved text of a typed name, or "#n" for the failure n; the working directory is two
// levels deep.
std::string Resolve(const std::string& typed) {
  std::string text;
  const int failure = FailureIn([&] { text = storage::ResolveName(typed, 2).Text(); });
  return failure == 0 ? text : "#" + std::to_string(failure);
}

TEST(ResolveName, Rules) {
  // Nine components of 12 characters: "C:" and 9 x 13 = 119 characters so far.
  std::string deep;
  std::string deep_resolved = "C:";
  for (int i = 0; i < 9; ++i) {
    deep += "abcdefgh.ext\\";
    deep_resolved += "\\ABCDEFGH.EXT";
  }
  deep_resolved += "\\ABCDEFG.X";
  ASSERT_EQ(deep_resolved.size(), 129u);
  const struct {
    std::string typed;
    std::string resolved;
  } cases[] = {
      {"test", "C:\\TEST"},
      {"test1", "C:\\TEST1"},
      {"Quiz", "C:\\QUIZ"},
      {"abcdefgh1", "C:\\ABCDEFGH.1"},
      {"abcdefghijk1", "C:\\ABCDEFGH.IJK"},
      {"quiz.txt1", "C:\\QUIZ.TXT"},
      {"quiz.tx1", "C:\\QUIZ.TX1"},
      {"a.toolong", "C:\\A.TOO"},
      {"name.", "C:\\NAME"},
      {"a b", "C:\\A B"},
      {"\xE2\xA5\xE1\xE2", "C:\\\xE2\xA5\xE1\xE2"},  // CP866 letters keep their case
      {"", "#52"},
      // Device prefixes, in any case, with or without more after the colon.
      {"lpt1:", "#68"},
      {"Kybd:x", "#68"},
      {"PIPE:", "#68"},
      {"COM3:", "#64"},
      {"LPT1", "C:\\LPT1"},
      // Drives.
      {"c:test", "C:\\TEST"},
      {"C:\\tests\\a", "C:\\TESTS\\A"},
      {"d:test", "#68"},
      {"D:\\test", "#76"},
      {"d:\\te*st", "#64"},
      {"C:", "C:\\"},
      // Relative and absolute names, dots.
      {"/tests/a", "C:\\TESTS\\A"},
      {"\\", "C:\\"},
      {"a\\.\\b", "C:\\A\\B"},
      {"a/../b", "C:\\B"},
      {"..\\x", "C:\\..\\X"},
      {"..\\..\\x", "C:\\..\\..\\X"},
      {"..\\..\\..\\x", "#64"},
      {"\\..\\x", "#64"},
      {".profile", "#64"},
      {"a.b.c", "#64"},
      {"...", "#64"},
      {"abcdefghi.txt", "#64"},
      {"a\\\\b", "#64"},
      {"a\\", "#64"},
      // Refused bytes.
      {"a+b", "#64"},
      {"a,b", "#64"},
      {"a;b", "#64"},
      {"a<b", "#64"},
      {"a=b", "#64"},
      {"a>b", "#64"},
      {"a[b", "#64"},
      {"a]b", "#64"},
      {"a|b", "#64"},
      {"a\"b", "#64"},
      {"a*b", "#64"},
      {"a?b", "#64"},
      {"ab:c", "#64"},
      {"a:b", "#68"},  // a drive A: on this host
      {"a\x1F"
       "b",
       "#64"},
      {"a\x7F"
       "b",
       "C:\\A\x7F"
       "B"},
      // The length limit: 129 characters pass, 130 do not; dots resolved first.
      {deep + "abcdefg.x", deep_resolved},
      {deep + "abcdefgh.x", "#64"},
      {deep + "x\\..\\abcdefg.x", deep_resolved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Resolve(c.typed), c.resolved);
  }
}

// A host directory with the names as a person leaves them, searched from a working directory
// with long names and blanks.
class MatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.SetCurrentDirectory("/home/Ann Smith/My Quiz Tests.d");
    Add("test1", "size");
    Add("Test", "items");
    Add("QUIZ.txt", "quiz");
    Add("questions_long", "long");
    Add("тест", "russian");
    Add("Sub Dir/Inner/data", "deep");
    Add("both/TEST", "file");
    fs_.AddDirectory("/home/Ann Smith/My Quiz Tests.d/both/test");
    fs_.AddDirectory("/home/Ann Smith/My Quiz Tests.d/lonely");
    fs_.AddFile("/home/Ann Smith/sibling", "sibling");
    fs_.AddFile("/top", "top");
  }
  void Add(const std::string& name, const std::string& bytes) {
    fs_.AddFile("/home/Ann Smith/My Quiz Tests.d/" + name, bytes);
  }
  // The first text field of the file the typed name opens, or "#n" for the failure n.
  std::string Open(const std::string& typed) {
    storage::Files files(fs_);
    std::string text;
    const int failure = FailureIn([&] {
      files.OpenInputFile(typed, 1);
      text = files.ReadTextField(1);
    });
    return failure == 0 ? text : "#" + std::to_string(failure);
  }
  storage::MemoryFileSystem fs_;
};

TEST_F(MatchTest, FindsFilesWhateverTheirCase) {
  const struct {
    const char* typed;
    const char* text;
  } cases[] = {
      {"test1", "size"},
      {"TEST1", "size"},
      {"test", "items"},
      {"tEsT", "items"},
      {"quiz.txt", "quiz"},
      {"quiz.txt1", "quiz"},  // the appended 1 falls away
      {"questions_long", "long"},
      {"QUESTION.S_L", "long"},
      {"\xE2\xA5\xE1\xE2", "russian"},  // UTF-8 on the host, CP866 typed
      {"\xE2\x85\x91\xE2", "#53"},      // upper-case CP866 letters are other letters
      {"sub dir\\INNER\\Data", "deep"},
      {"..\\Sibling", "sibling"},
      {"..\\..\\..\\top", "top"},
      {"C:\\TOP", "top"},
      {"\\home\\ann smith\\sibling", "sibling"},  // both resolve to "ANN SMIT.H"
      {"\\home\\ann smit.h\\sibling", "sibling"},
      {"both\\test", "file"},  // a file serves before a directory of the same name
      {"lonely", "#75"},
      {"missing", "#53"},
      {"nodir\\test", "#76"},
      {"test1\\x", "#76"},  // a file is no directory on the way
      {".", "#75"},
      {"C:", "#75"},
      {"\\", "#75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Open(c.typed), c.text);
  }
}

TEST_F(MatchTest, ExactNameFirstThenResolvedThenByteOrder) {
  fs_.SetCurrentDirectory("/m");
  fs_.AddFile("/m/tesT", "tesT");
  fs_.AddFile("/m/Test", "Test");
  EXPECT_EQ(Open("test"), "Test");  // neither is exact: "Test" < "tesT"
  EXPECT_EQ(Open("tesT"), "tesT");
  fs_.AddFile("/m/TEST", "TEST");
  EXPECT_EQ(Open("test"), "TEST");  // the resolved form itself
  EXPECT_EQ(Open("tesT"), "tesT");  // the name as typed comes first
}

TEST_F(MatchTest, OpenFaults) {
  const struct {
    storage::FsResult result;
    int failure;
  } cases[] = {
      {storage::FsResult::kNotFound, console::kFileNotFound},
      {storage::FsResult::kTooManyOpen, console::kFileNotFound},
      {storage::FsResult::kPathNotFound, console::kPathNotFound},
      {storage::FsResult::kAccessDenied, console::kPathFileAccessError},
      {storage::FsResult::kLocked, console::kPermissionDenied},
      {storage::FsResult::kNotReady, console::kDiskNotReady},
      {storage::FsResult::kMediaError, console::kDiskMediaError},
      {storage::FsResult::kIoError, console::kDeviceIoError},
  };
  for (const auto& c : cases) {
    fs_.FailOpen("/home/Ann Smith/My Quiz Tests.d/Test", c.result);
    EXPECT_EQ(Open("test"), "#" + std::to_string(c.failure));
  }
}

TEST_F(MatchTest, PlacesNewFilesWhereTheSearchFindsThem) {
  const struct {
    const char* typed;
    const char* placed;  // below the working directory, or "#n" for the failure n
  } cases[] = {
      {"tEsT", "Test"},  // the file that serves already
      {"new", "new"},    // a new file, as typed
      {"sub dir\\INNER\\Fresh", "Sub Dir/Inner/Fresh"},
      {"lonely", "lonely"},  // a file would serve before the directory
      {"nodir\\new", "#76"},
      {"bad+name", "#64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    storage::HostPath path;
    const int failure = FailureIn([&] { path = storage::PlaceFile(fs_, c.typed); });
    std::string placed = failure != 0 ? "#" + std::to_string(failure) : "";
    for (std::size_t i = 3; failure == 0 && i < path.size(); ++i) {
      placed += (i > 3 ? "/" : "") + path[i];
    }
    EXPECT_EQ(placed, c.placed);
  }
}

TEST(LocateFile, DirectoryThatMayBeSearchedButNotRead) {
  storage::MemoryFileSystem fs;
  fs.AddFile("/box/inner/test", "found");
  fs.FailOpen("/box", storage::FsResult::kAccessDenied);
  fs.SetCurrentDirectory("/box");
  storage::Files files(fs);
  // Only the name as typed can be tried there; below it the search goes on as usual.
  EXPECT_EQ(FailureIn([&] { files.OpenInputFile("inner\\TEST", 1); }), 0);
  files.CloseAllFiles();
  EXPECT_EQ(FailureIn([&] { files.OpenInputFile("INNER\\test", 1); }), console::kPathNotFound);
}

TEST(LocateFile, WorkingDirectoryThatCannotBeListed) {
  storage::MemoryFileSystem fs;
  fs.SetCurrentDirectory("/gone");
  EXPECT_EQ(FailureIn([&] { storage::LocateFile(fs, "test"); }), console::kPathNotFound);
}

}  // namespace
