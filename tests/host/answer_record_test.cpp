// The answer record: its JSON round trip, the batches a server refuses (each row names its
// fault), and the answer log's CSV row with cells a spreadsheet must not run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/results/answer_record.h"
#include "tests/support/sample_answer.h"

namespace {

// Returns a new record by value, so a test can spoil its own copy without touching another's.
results::AnswerRecord Sample() {
  return testing_support::SampleAnswer();
}

TEST(AnswerRecord, JsonRoundTrip) {
  const results::AnswerRecord r = Sample();
  std::string error;
  // The same record goes in twice and both copies must come back: parsing a batch does not drop a
  // repeated id.
  const auto batch = results::ParseBatch(results::BatchToJson({r, r}), error);
  ASSERT_TRUE(batch) << error;
  ASSERT_EQ(batch->records.size(), 2u);
  EXPECT_EQ(batch->records[0], r);
  EXPECT_TRUE(batch->refused.empty());
}

// Each row spoils one field of a good record, so the reason that comes back can be tied to that
// field.
TEST(AnswerRecord, RefusesWhatCannotBeKept) {
  const struct {
    const char* name;
    std::function<void(results::AnswerRecord&)> spoil;
    const char* reason;  // the start of the reason
  } cases[] = {
      {"id with a slash", [](auto& r) { r.id = "a/b"; }, "id is"},
      {"empty device", [](auto& r) { r.device = ""; }, "device is"},
      {"upper-case fingerprint", [](auto& r) { r.fingerprint = "0123456789ABCDEF"; },
       "fingerprint"},
      {"local time", [](auto& r) { r.answered_at = "2027-01-02 19:15:17"; }, "answered_at"},
      {"empty name", [](auto& r) { r.learner = ""; }, "learner is empty"},
      {"escape in the name", [](auto& r) { r.learner = "a\x1b[31m"; }, "learner is not UTF-8"},
      {"name not UTF-8", [](auto& r) { r.learner = "\xff"; }, "learner is not UTF-8"},
      {"pressed 4", [](auto& r) { r.pressed = 4; }, "pressed is 4"},
      {"negative time", [](auto& r) { r.ms = -1; }, "ms is -1"},
      {"result against the keys", [](auto& r) { r.result = "right"; }, "result is"},
      {"quit with a key", [](auto& r) { r.result = "quit"; }, "result is"},
  };
  for (const auto& c : cases) {
    results::AnswerRecord r = Sample();
    c.spoil(r);
    // rfind with position 0 can match only at the start, so 0 means the reason begins with the
    // expected words and npos means it does not.
    EXPECT_EQ(results::CheckRecord(r).rfind(c.reason, 0), 0u)
        << c.name << ": " << results::CheckRecord(r);
  }
  // An empty reason means the record is accepted.
  EXPECT_EQ(results::CheckRecord(Sample()), "");
}

TEST(AnswerRecord, ABatchKeepsTheGoodAndNamesTheRefused) {
  std::string error;
  const std::string body =
      R"({"records": [)" + results::ToJson(Sample()) + R"(, {"id": "x1", "run": "one"}, 7]})";
  const auto batch = results::ParseBatch(body, error);
  ASSERT_TRUE(batch) << error;
  EXPECT_EQ(batch->records.size(), 1u);
  ASSERT_EQ(batch->refused.size(), 2u);
  // A refused entry is paired with its id where one can be read; the bare 7 has none, so its id is
  // empty.
  EXPECT_EQ(batch->refused[0].first, "x1");
  EXPECT_EQ(batch->refused[1].first, "");
  // A fault in the body as a whole gives no batch at all, unlike a bad entry, which leaves its
  // neighbours kept.
  for (const char* bad : {"", "{", "[]", R"({"records": 1})"}) {
    EXPECT_FALSE(results::ParseBatch(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(AnswerRecord, CsvCellsAreQuotedAndInert) {
  EXPECT_EQ(results::CsvRow({"a", "b c", "Аня"}), "a,b c,Аня\r\n");
  EXPECT_EQ(results::CsvRow({"a,b", "say \"hi\"", "two\nlines"}),
            "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n");
  // A leading =, +, @ or - gets an apostrophe, even in +7, but -3 stays a plain negative number.
  // The empty last cell leaves the row ending in a comma.
  EXPECT_EQ(results::CsvRow({"=1+1", "+7", "@SUM(A1)", "-x", "-3", ""}),
            "'=1+1,'+7,'@SUM(A1),'-x,-3,\r\n");
  // Quoting follows the separator in use: with a semicolon, a;b needs quotes and c,d does not.
  EXPECT_EQ(results::CsvRow({"a;b", "c,d"}, ';'), "\"a;b\";c,d\r\n");
  const auto cells = results::AnswerCells(Sample());
  ASSERT_EQ(cells.size(), results::kAnswerColumns.size());
  results::AnswerRecord quit = Sample();
  quit.pressed = 0;
  // Cell 13, counted from 0, holds the pressed key, and 0 is written as an empty cell. A column
  // added before it shifts this index.
  EXPECT_EQ(results::AnswerCells(quit)[13], "");
}

}  // namespace
