// The store's two databases behind OpenStore, and the schema's steps they share. The tests and
// the benchmark open them here to give a store its own list of steps or a size limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/serve/store/answer_store.h"

namespace serve {

// One step of the schema: from version - 1 to version, in each database's own dialect. Steps are
// applied in order at open, in one transaction, and are never changed once released: a new
// schema is a new step at the end.
struct Migration {
  int version = 0;
  std::string_view sqlite;
  std::string_view postgresql;
};
// The schema this program writes.
const std::vector<Migration>& SchemaSteps();

// The columns a stored answer is read from, in the order AnswerOfRow takes them.
inline constexpr std::string_view kStoredAnswerColumns =
    "seq, id, device, learner, test, fingerprint, run, position, topic, question, question_text, "
    "candidate_1, candidate_2, candidate_3, right_candidate, pressed, result, ms, answered_at, "
    "received_at";

// One row of those columns as a stored answer: `text(column)` and `number(column)` read a cell.
template <typename Text, typename Number>
StoredAnswer AnswerOfRow(const Text& text, const Number& number) {
  StoredAnswer a;
  results::AnswerRecord& r = a.record;
  a.seq = number(0);
  r.id = text(1);
  r.device = text(2);
  r.learner = text(3);
  r.test = text(4);
  r.fingerprint = text(5);
  r.run = number(6);
  r.position = number(7);
  r.topic = number(8);
  r.question = number(9);
  r.question_text = text(10);
  for (int i = 0; i < 3; ++i) r.candidates[static_cast<std::size_t>(i)] = text(11 + i);
  r.right = number(14);
  r.pressed = number(15);
  r.result = text(16);
  r.ms = number(17);
  r.answered_at = text(18);
  a.received_at = text(19);
  return a;
}

// The message a database whose schema is newer than the steps known gets.
std::string NewerSchemaMessage(int found, int known);
// Now, UTC, as 2027-01-02T19:15:17.123Z.
std::string UtcNow();

struct SqliteOptions {
  // Pages the database may grow to (0: SQLite's own limit): a full disk in miniature.
  std::int64_t max_page_count = 0;
};
std::unique_ptr<AnswerStore> OpenSqlite(const std::string& path,
                                        const std::vector<Migration>& steps = SchemaSteps(),
                                        const SqliteOptions& options = {});
std::unique_ptr<AnswerStore> OpenPostgres(const std::string& uri,
                                          const std::vector<Migration>& steps = SchemaSteps());

}  // namespace serve
