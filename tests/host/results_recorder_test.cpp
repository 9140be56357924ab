// The recorder over whole runs of the quiz on the fake host: a record per answer with the
// question's texts as UTF-8, the keys, the times; the fingerprint of the test's two files; and a
// quiz that shows and reads the same with the recorder as without it.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "host/results/recorder.h"
#include "tests/quiz/quiz_fixture.h"

namespace {

using quiz_testing::Cp;
using quiz_testing::GridItems;
using quiz_testing::QuizRun;

// Tells both the fixture's own observer and the recorder.
struct Both : quiz::QuizObserver {
  quiz::QuizObserver& first;
  quiz::QuizObserver& second;
  Both(quiz::QuizObserver& a, quiz::QuizObserver& b) : first(a), second(b) {}
  void TestLoaded(std::string_view name, const storage::TestSize& size) override {
    first.TestLoaded(name, size);
    second.TestLoaded(name, size);
  }
  void QuestionAsked(const quiz::AskedQuestion& q) override {
    first.QuestionAsked(q);
    second.QuestionAsked(q);
  }
  void QuestionAnswered(const quiz::GivenAnswer& a) override {
    first.QuestionAnswered(a);
    second.QuestionAnswered(a);
  }
  void RunFinished(const quiz::FinishedRun& r) override {
    first.RunFinished(r);
    second.RunFinished(r);
  }
  void TitleShown() override {
    first.TitleShown();
    second.TitleShown();
  }
};

// A wall clock that moves a second at each reading, from 2027-01-02T19:15:17.123Z.
struct SteppingClock {
  std::chrono::system_clock::time_point at =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1798917317123));
  std::chrono::system_clock::time_point operator()() {
    const auto now = at;
    at += std::chrono::seconds(1);
    return now;
  }
};

// The test's items with Cyrillic texts in the first topic, so that every record's texts pass
// through the code page.
std::string Items() {
  std::string items = GridItems(3, 2);
  const std::string first = "T1Q1\r\nT1Q2\r\n";
  return Cp("Москва\r\nПариж\r\n") + items.substr(first.size());
}

TEST(Recorder, RecordsEveryAnswerOfTheRuns) {
  QuizRun run;
  run.AddTest("3,2\r\n", Items());
  // A full run with the right key z, a key on the results; the second run: the quit key.
  run.host.SetInput("\r\r" + std::string(6, 'z') + "x" + "q" + "q\r");
  std::vector<results::AnswerRecord> records;
  SteppingClock clock;
  results::Recorder recorder(
      run.file_system, "device-1", "Анна",
      [&](const results::AnswerRecord& r) { records.push_back(r); }, [&] { return clock(); });
  Both both(run.watch, recorder);
  run.options.observer = &both;
  run.Run();

  ASSERT_EQ(records.size(), 7u);
  ASSERT_EQ(run.asked.size(), 7u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("answer " + std::to_string(i));
    const results::AnswerRecord& r = records[i];
    const quiz::AskedQuestion& q = run.asked[i];
    EXPECT_EQ(results::CheckRecord(r), "");
    ids.insert(r.id);
    EXPECT_EQ(r.device, "device-1");
    EXPECT_EQ(r.learner, "Анна");
    EXPECT_EQ(r.test, "test");
    EXPECT_EQ(r.run, i < 6 ? 1 : 2);
    EXPECT_EQ(r.position, i < 6 ? int(i) + 1 : 1);
    EXPECT_EQ(r.topic, int(q.location.topic));
    EXPECT_EQ(r.question, int(q.location.question));
    EXPECT_EQ(r.question_text, console::ToUtf8(q.question));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.candidates[c], console::ToUtf8(q.candidates[c]));
    EXPECT_EQ(r.right, int(q.choices.right));
    EXPECT_EQ(r.pressed, i < 6 ? r.right : 0);
    EXPECT_EQ(r.result, i < 6 ? "right" : "quit");
    EXPECT_EQ(r.answered_at, "2027-01-02T19:15:" + std::to_string(17 + i) + ".123Z");
  }
  EXPECT_EQ(ids.size(), records.size());
  // A Cyrillic text reached a record as UTF-8.
  bool cyrillic = false;
  for (const results::AnswerRecord& r : records) {
    cyrillic = cyrillic || r.question_text == "Москва" || r.question_text == "Париж";
  }
  EXPECT_TRUE(cyrillic);
}

// The time from a question's appearance to its key, on the host's clock, with keys typed late.
TEST(Recorder, MeasuresTheWaitOnTheHostClock) {
  constexpr console::Nanos kSecond = 1'000'000'000;
  QuizRun run;
  run.AddTest("3,2\r\n", GridItems(3, 2));
  run.host.SetSlowInput(
      {{0, "\r\r"}, {100 * kSecond, "z"}, {200 * kSecond, "q"}, {300 * kSecond, "q\r"}},
      400 * kSecond);
  std::vector<results::AnswerRecord> records;
  results::Recorder recorder(run.file_system, "d", "Ann",
                             [&](const results::AnswerRecord& r) { records.push_back(r); });
  Both both(run.watch, recorder);
  run.options.observer = &both;
  run.Run();
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(run.asked.size(), 2u);
  EXPECT_EQ(records[0].ms, (100 * kSecond - run.asked[0].shown_at) / 1'000'000);
  EXPECT_EQ(records[1].ms, (200 * kSecond - run.asked[1].shown_at) / 1'000'000);
  EXPECT_GT(records[1].ms, 50'000);
  EXPECT_EQ(records[1].result, "quit");
}

TEST(Recorder, FingerprintsTheTwoFilesAsTheQuizFindsThem) {
  struct Case {
    const char* name;
    const char* typed;
    const char* size_file;  // at /work/test1 (nullptr: none)
    const char* item_file;  // at /work/test
    const char* fingerprint;
  };
  const Case cases[] = {
      {"both", "test", "3,2\r\n", "T1Q1\r\n", "edada0717bb40443"},
      {"typed in capitals", "TEST", "3,2\r\n", "T1Q1\r\n", "edada0717bb40443"},
      {"no item file", "test", "3,2\r\n", nullptr, "9257db2bdd118a9d"},
      {"neither", "test", nullptr, nullptr, "af63bd4c8601b7df"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::MemoryFileSystem fs;
    fs.SetCurrentDirectory("/work");
    if (c.size_file != nullptr) fs.AddFile("/work/test1", c.size_file);
    if (c.item_file != nullptr) fs.AddFile("/work/test", c.item_file);
    EXPECT_EQ(results::TestFingerprint(fs, c.typed), c.fingerprint);
  }
  // The bytes moved from one file to the other make another test.
  storage::MemoryFileSystem moved;
  moved.SetCurrentDirectory("/work");
  moved.AddFile("/work/test1", "3,2\r\nT1Q1\r\n");
  moved.AddFile("/work/test", "");
  EXPECT_NE(results::TestFingerprint(moved, "test"), "edada0717bb40443");
}

// The screens at every wait, the output and the tones are the same with the recorder attached.
TEST(Recorder, LeavesTheQuizAsItIs) {
  const std::string keys = "\r\r" + std::string(6, 'z') + "x" + "1x2xq" + "q\r";
  QuizRun plain;
  plain.AddTest("3,2\r\n", GridItems(3, 2));
  plain.host.keep_dumps = true;
  plain.host.SetInput(keys);
  plain.Run();

  QuizRun recorded;
  recorded.AddTest("3,2\r\n", GridItems(3, 2));
  recorded.host.keep_dumps = true;
  recorded.host.SetInput(keys);
  int told = 0;
  results::Recorder recorder(recorded.file_system, "d", "Ann",
                             [&](const results::AnswerRecord&) { ++told; });
  recorded.options.observer = &recorder;
  recorded.Run();

  EXPECT_GT(told, 6);
  ASSERT_EQ(recorded.host.dumps.size(), plain.host.dumps.size());
  for (std::size_t i = 0; i < plain.host.dumps.size(); ++i) {
    EXPECT_EQ(recorded.host.dumps[i].ToString(), plain.host.dumps[i].ToString()) << "screen " << i;
  }
  EXPECT_EQ(recorded.host.Output(), plain.host.Output());
  EXPECT_EQ(recorded.host.Now(), plain.host.Now());
}

}  // namespace
