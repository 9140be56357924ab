// One answer as the class keeps it: who answered which question of which test, with what key and
// how fast. The same record travels from every back end (the page's queue, `quiz --results`) to
// the class server and into its exports, as one JSON object and as one row of the answer log.
// Texts here are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace results {

struct AnswerRecord {
  std::string id;             // unique per answer, made where it was given
  std::string device;         // the device (browser or machine) that gave it
  std::string learner;        // the learner's name as typed
  std::string test;           // the test's name as typed
  std::string fingerprint;    // of the test's two files: lower-case hex
  std::int64_t run = 0;       // the run of the test, from 1
  std::int64_t position = 0;  // the question's place in the run, from 1
  std::int64_t topic = 0;
  std::int64_t question = 0;
  std::string question_text;
  std::array<std::string, 3> candidates;
  std::int64_t right = 0;    // the number 1-3 of the candidate from the question's topic
  std::int64_t pressed = 0;  // 1-3, or 0 for the quit key
  std::string result;        // "right", "wrong" or "quit"
  std::int64_t ms = 0;       // from the question's appearance to the key
  std::string answered_at;   // UTC, ISO 8601 with milliseconds: 2027-01-02T19:15:17.123Z

  bool operator==(const AnswerRecord&) const = default;
};

// The columns of the answer log, in their order.
inline constexpr std::array<std::string_view, 17> kAnswerColumns = {
    "learner", "device",   "test",          "fingerprint", "run",         "position",
    "topic",   "question", "question_text", "candidate_1", "candidate_2", "candidate_3",
    "right",   "pressed",  "result",        "ms",          "answered_at"};

// Why a record cannot be kept (empty when it can): a field missing, out of its range, too long,
// not UTF-8 or holding a control character, or a result that does not fit the keys.
std::string CheckRecord(const AnswerRecord& record);

// The record as one JSON object: "id" and the answer log's columns, with "candidate_1" to
// "candidate_3" as strings, the numbers as numbers.
std::string ToJson(const AnswerRecord& record);
// A batch as it is sent: {"records": [ ... ]}.
std::string BatchToJson(const std::vector<AnswerRecord>& records);

// A batch as it arrives. Each object either becomes a record or is refused with its reason (its
// id, when it had one); a body that is not such a batch at all fails as a whole.
struct ParsedBatch {
  std::vector<AnswerRecord> records;
  std::vector<std::pair<std::string, std::string>> refused;  // id, reason
};
// Nothing when the body is not a JSON object with an array "records"; `error` then says why.
std::optional<ParsedBatch> ParseBatch(std::string_view body, std::string& error);

// The server's answer to a batch: the ids now kept (new or kept before) and those refused with
// their reasons, as {"acknowledged": [...], "refused": [{"id": ..., "reason": ...}]}.
struct BatchReply {
  std::vector<std::string> acknowledged;
  std::vector<std::pair<std::string, std::string>> refused;  // id, reason
};
std::string ReplyToJson(const BatchReply& reply);
// Nothing when the body is not such a reply.
std::optional<BatchReply> ParseReply(std::string_view body);

// The answer log's cells of a record, in the order of kAnswerColumns; "pressed" is empty for the
// quit key.
std::vector<std::string> AnswerCells(const AnswerRecord& record);

// One CSV row of cells, each quoted where it must be, ended by CR LF. A cell that a spreadsheet
// would take as a formula (starting with =, +, -, @, a tab or a CR) is made inert with a leading
// apostrophe, unless it is a plain number such as -3.
std::string CsvRow(const std::vector<std::string>& cells, char separator = ',');
// The byte order mark that tells a spreadsheet the file is UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace results
