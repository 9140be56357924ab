// The page's file system: names found through the folder's index whatever their letter case,
// names sent as typed when there is no index, fetch failures, and a folder that is replaced.
#include "host/web/web_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/failure.h"
#include "storage/names.h"
#include "tests/support/failure_capture.h"

namespace {

using storage::FsResult;
using testing_support::FailureIn;

// Runs typed names through LocateFile, Open, Read and Close against a folder held in memory, and
// compares either the bytes read or the failure number. The fake folder answers from plain fields
// that a test may change between loads. It also logs each path requested, so a test can check what
// was asked of the server as well as what came back. Load is the path all the tests share.
class FakeFolder : public host::WebFolder {
 public:
  // Empty optional means the folder has no index, which is the default and not the same as an
  // index that lists nothing.
  std::optional<std::string> index;
  // Keys match exactly, letter case included, so "Test" and "test" are different files here.
  std::map<std::string, std::string> files;
  // Looked up before files, so a path present in both fails.
  std::map<std::string, FsResult> faults;
  std::vector<std::string> fetched;
  int version = 0;

  std::optional<std::string> Index() override { return index; }
  int Version() override { return version; }
  FsResult Fetch(const std::string& path, std::string& bytes) override {
    // Logged before the outcome is known, so failed requests count too: the miss on "test" without
    // an index still appears in the list.
    fetched.push_back(path);
    if (auto fault = faults.find(path); fault != faults.end()) return fault->second;
    auto it = files.find(path);
    if (it == files.end()) return FsResult::kNotFound;
    bytes = it->second;
    return FsResult::kOk;
  }
};

// The bytes of the file a typed name finds, or "#n" for the failure n.
std::string Load(host::WebFileSystem& fs, const std::string& typed) {
  std::string bytes;
  // Failures raised while the name is located and those raised for Open's result both end up as
  // one number, with 0 for none.
  const int failure = FailureIn([&] {
    const storage::HostPath path = storage::LocateFile(fs, typed);
    int handle = 0;
    const FsResult opened = fs.Open(path, handle);
    if (opened != FsResult::kOk) console::RaiseFailure(storage::FailureOf(opened));
    // Smaller than most of the test contents, so a file takes several reads: the five bytes of
    // "items" need at least two, then one more that gets nothing.
    char buffer[3];
    std::size_t got = 0;
    // The end of the file is a successful read of zero bytes, not an error.
    do {
      EXPECT_EQ(fs.Read(handle, buffer, sizeof buffer, got), FsResult::kOk);
      bytes.append(buffer, got);
    } while (got > 0);
    fs.Close(handle);
  });
  return failure == 0 ? bytes : "#" + std::to_string(failure);
}

TEST(WebFileSystem, FindsTheIndexedFilesWhateverTheirCase) {
  FakeFolder folder;
  // Mixes line ends, a remark, a blank line, a folder with no files and paths that climb out or
  // start at the root.
  folder.index =
      "# tests of class 5\r\n"
      "Test\r\n"
      "test1\n"
      "\n"
      "sub/Quiz.txt\n"
      "\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD1\x8F/\xD1\x82\xD0\xB5\xD1\x81\xD1\x82\n"
      "empty/\n"
      "../outside\n"
      "/absolute\n"
      "./dot/file\n";
  // "outside" and "absolute" do exist here, so their failures below come from the index entries
  // being refused, not from missing files.
  folder.files = {{"Test", "items"},
                  {"test1", "5,6\r\n"},
                  {"sub/Quiz.txt", "quiz"},
                  {"\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD1\x8F/"
                   "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82",
                   "history"},
                  {"outside", "no"},
                  {"absolute", "no"}};
  host::WebFileSystem fs(folder);
  const struct {
    std::string typed;
    std::string result;
  } cases[] = {
      {"test", "items"},
      {"TEST1", "5,6\r\n"},
      {"sub\\quiz.txt", "quiz"},
      {"C:\\SUB\\QUIZ.TXT", "quiz"},
      {"\xA8\xE1\xE2\xAE\xE0\xA8\xEF\\\xE2\xA5\xE1\xE2", "history"},  // CP866 Cyrillic
      {"nosuch", "#" + std::to_string(console::kFileNotFound)},
      {"outside", "#" + std::to_string(console::kFileNotFound)},
      {"absolute", "#" + std::to_string(console::kFileNotFound)},
      {"nodir\\test", "#" + std::to_string(console::kPathNotFound)},
      {"sub", "#" + std::to_string(console::kPathFileAccessError)},
      {"empty\\test", "#" + std::to_string(console::kFileNotFound)},
  };
  // The order of the rows matters, because the fetch log is compared in sequence; the quiz file is
  // opened by two rows and so appears twice.
  for (const auto& c : cases) EXPECT_EQ(Load(fs, c.typed), c.result) << c.typed;
  // Only what was opened was fetched, once per open, under its own spelling.
  EXPECT_EQ(folder.fetched,
            (std::vector<std::string>{"Test", "test1", "sub/Quiz.txt", "sub/Quiz.txt",
                                      "\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD1\x8F/"
                                      "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82"}));
}

TEST(WebFileSystem, WithoutAnIndexNamesGoToTheServerAsTyped) {
  FakeFolder folder;
  folder.files = {{"Test", "items"}, {"sub/a.txt", "a"}};
  host::WebFileSystem fs(folder);
  EXPECT_EQ(Load(fs, "Test"), "items");
  EXPECT_EQ(Load(fs, "sub\\a.txt"), "a");
  EXPECT_EQ(Load(fs, "test"), "#" + std::to_string(console::kFileNotFound));
  EXPECT_EQ(folder.fetched, (std::vector<std::string>{"Test", "sub/a.txt", "test"}));
}

TEST(WebFileSystem, FetchFailuresAreReportedAsTheirKind) {
  FakeFolder folder;
  // All four names are listed, so each failure comes from the fetch and not from the lookup.
  folder.index = "offline\nforbidden\nbroken\ngone\n";
  folder.faults = {{"offline", FsResult::kNotReady},
                   {"forbidden", FsResult::kAccessDenied},
                   {"broken", FsResult::kIoError}};
  host::WebFileSystem fs(folder);
  EXPECT_EQ(Load(fs, "offline"), "#" + std::to_string(console::kDiskNotReady));
  EXPECT_EQ(Load(fs, "forbidden"), "#" + std::to_string(console::kPathFileAccessError));
  EXPECT_EQ(Load(fs, "broken"), "#" + std::to_string(console::kDeviceIoError));
  EXPECT_EQ(Load(fs, "gone"), "#" + std::to_string(console::kFileNotFound));  // listed, not there
}

TEST(WebFileSystem, AReplacedFolderIsListedAgain) {
  FakeFolder folder;
  folder.index = "test\n";
  folder.files = {{"test", "served"}, {"mine", "picked"}};
  host::WebFileSystem fs(folder);
  EXPECT_EQ(Load(fs, "test"), "served");
  // The first load has already read the old list, so this change has no effect while the version
  // stays the same.
  folder.index = "mine\n";
  EXPECT_EQ(Load(fs, "mine"), "#" + std::to_string(console::kFileNotFound));  // not yet seen
  // A new version makes the next load read the index again; "test" is then not found although its
  // bytes are still in files.
  folder.version = 1;
  EXPECT_EQ(Load(fs, "mine"), "picked");
  EXPECT_EQ(Load(fs, "test"), "#" + std::to_string(console::kFileNotFound));
}

}  // namespace
