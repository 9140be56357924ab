// Loading a test: the size file and the item file in their order, the matrix sized from the
// counts, the cells filled topic by topic, and the bounds of the text storage.
#include <gtest/gtest.h>

#include <string>

#include "storage/memory_file_system.h"
#include "storage/test_files.h"
#include "tests/support/failure_capture.h"

namespace {

using testing_support::FailureIn;

// The tests put files into fs_, call Load and then look at size_ and data_. These last for the
// whole test, while a Files object may live for a single load.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { fs_.SetCurrentDirectory("/tests"); }
  void Add(const std::string& name, std::string bytes) {
    fs_.AddFile("/tests/" + name, std::move(bytes));
  }
  // Gives the failure number, or 0 when the test was loaded. The caller passes its own Files when
  // it sets a storage limit or wants to look at the storage afterwards.
  int Load(const std::string& base, storage::Files& files) {
    return FailureIn([&] { storage::LoadTest(files, base, size_, data_); });
  }
  // The Files object is gone when this returns, and the tests read the cells of data_ after that.
  int Load(const std::string& base = "test") {
    storage::Files files(fs_);
    return Load(base, files);
  }
  storage::MemoryFileSystem fs_;
  storage::TestSize size_;
  storage::TestData data_;
};

// With 3 questions per topic, cell (t, q) takes item (t - 1) * 3 + q, so (2, 1) is item 4 and (4,
// 3) is item 12. The thirteenth item has no cell and is no failure. Row 0 and column 0 exist but
// stay empty.
TEST_F(LoadTest, FillsTopicByTopic) {
  Add("test1", "4,3\r\n");
  std::string items;
  for (int i = 1; i <= 13; ++i) items += "item " + std::to_string(i) + "\r\n";
  Add("TEST", items);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(size_.topics, 4);
  EXPECT_EQ(size_.questions, 3);
  ASSERT_EQ(data_.Upper(1), 4);
  ASSERT_EQ(data_.Upper(2), 3);
  EXPECT_EQ(data_.At(1, 1), "item 1");
  EXPECT_EQ(data_.At(1, 3), "item 3");
  EXPECT_EQ(data_.At(2, 1), "item 4");
  EXPECT_EQ(data_.At(4, 3), "item 12");
  for (int t = 0; t <= 4; ++t) EXPECT_EQ(data_.At(t, 0), "");
  for (int q = 0; q <= 3; ++q) EXPECT_EQ(data_.At(0, q), "");
  EXPECT_EQ(fs_.OpenCount(), 0);
}

// The bounds of the matrix are rounded, halves to even, while the filling stops at the last whole
// number within the count. For "2.6,1.5" the bounds are 3 and 2, but only topics 1 and 2 with
// question 1 are filled, from f1 and f2.
TEST_F(LoadTest, FractionalCounts) {
  const struct {
    const char* counts;
    int upper_topics, upper_questions;  // R of each count
    int topics, questions;              // the cells filled
  } cases[] = {
      {"4.6,3", 5, 3, 4, 3},    // rows 0-5, rows 1-4 filled
      {"2.5,2.5", 2, 2, 2, 2},  // halves to even, loops stop at 2
      {"2.6,1.5", 3, 2, 2, 1},
      {"0,0", 0, 0, 0, 0},
  };
  std::string items;
  for (int i = 1; i <= 40; ++i) items += "f" + std::to_string(i) + ",";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counts);
    Add("test1", c.counts);
    Add("test", items);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(data_.Upper(1), c.upper_topics);
    ASSERT_EQ(data_.Upper(2), c.upper_questions);
    for (int t = 0; t <= c.upper_topics; ++t) {
      for (int q = 0; q <= c.upper_questions; ++q) {
        const bool filled = t >= 1 && t <= c.topics && q >= 1 && q <= c.questions;
        // The step from topic to topic is the number of questions filled, not the upper bound, as
        // cells that are passed over take no item from the file.
        EXPECT_EQ(data_.At(t, q), filled ? "f" + std::to_string((t - 1) * c.questions + q) : "")
            << t << "," << q;
      }
    }
  }
}

// The size file's name is the base with a 1 added. An extension keeps three characters, so
// "quiz.txt1" becomes QUIZ.TXT and both names open the same file.
TEST_F(LoadTest, OneFileForBothWhenTheOneFallsAway) {
  Add("QUIZ.TXT", "2,1\r\nfirst\r\nsecond\r\n");
  ASSERT_EQ(Load("quiz.txt"), 0);
  EXPECT_EQ(size_.topics, 2);
  EXPECT_EQ(size_.questions, 1);
  // The item file starts over: its first fields are the counts again.
  EXPECT_EQ(data_.At(1, 1), "2");
  EXPECT_EQ(data_.At(2, 1), "1");
}

// The row without cells shows that the item file is opened even when nothing is to be read from
// it. 200 by 100 questions need 201 * 101 = 20,301 cells, above the limit of 16,384.
TEST_F(LoadTest, Failures) {
  const struct {
    const char* label;
    const char* size_file;  // nullptr: missing
    const char* item_file;
    int failure;
  } cases[] = {
      {"no size file", nullptr, "a", console::kFileNotFound},
      {"no item file", "1,1", nullptr, console::kFileNotFound},
      {"no item file, no cells", "0,0", nullptr, console::kFileNotFound},
      {"one field short", "2,2", "a\r\nb\r\nc\r\n", console::kInputPastEndOfFile},
      {"one count only", "3\r\n", "a", console::kInputPastEndOfFile},
      {"negative count", "-1,3", "a", console::kSubscriptOutOfRange},
      {"too many cells", "200,100", "a", console::kSubscriptOutOfRange},
      {"count beyond 16 bits", "40000,0", "a", console::kOverflow},
      {"type mark", "2.5%,1", "a", console::kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new file system for each row, or the files of an earlier row would still be there when a
    // row wants one missing. The working directory goes with the old one and is set again.
    fs_ = storage::MemoryFileSystem();
    fs_.SetCurrentDirectory("/tests");
    if (c.size_file) Add("TEST1", c.size_file);
    if (c.item_file) Add("TEST", c.item_file);
    storage::Files files(fs_);
    EXPECT_EQ(Load("test", files), c.failure);
  }
}

TEST_F(LoadTest, LargestMatrixWithLongTextsLoads) {
  // 127 x 127 questions: 128 x 128 = 16,384 cells, the most an array may have.
  Add("big1", "127 127\r\n");
  std::string items;
  const std::string text(1000, 'w');
  for (int i = 0; i < 127 * 127; ++i) items += text + "\r\n";
  Add("big", std::move(items));
  storage::Files files(fs_);
  ASSERT_EQ(Load("big", files), 0);
  EXPECT_EQ(data_.Elements(), 16384u);
  EXPECT_EQ(data_.At(127, 127), text);
  // Every cell costs 4 bytes, those of row 0 and column 0 included; the texts add 1,000 bytes for
  // each of the 16,129 filled cells.
  EXPECT_EQ(files.Texts().Used(), 16384 * 4 + 127 * 127 * 1000u);
}

TEST_F(LoadTest, TextStorageBounds) {
  Add("test1", "2 2");
  Add("test", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
  // Counts of 2 and 2 give 3 * 3 = 9 cells, and the four texts need 16 bytes more.
  const std::size_t cells = 9 * storage::kCellBytes;
  {
    // One byte too few for the cells alone: the load fails before the matrix is sized.
    storage::Files files(fs_, cells - 1);
    EXPECT_EQ(Load("test", files), console::kOutOfMemory);
    EXPECT_FALSE(data_.Sized());
  }
  {
    // The cells and three texts fit, leaving 3 bytes for the fourth text of 4, so the failure is
    // the one for texts and not the one for the matrix.
    storage::Files files(fs_, cells + 15);
    EXPECT_EQ(Load("test", files), console::kOutOfStringSpace);
  }
  {
    storage::Files files(fs_, cells + 16);
    EXPECT_EQ(Load("test", files), 0);
    // A second load replaces the first whole: the old texts have left the storage.
    EXPECT_EQ(Load("test", files), 0);
    EXPECT_EQ(files.Texts().Used(), cells + 16);
  }
}

}  // namespace
