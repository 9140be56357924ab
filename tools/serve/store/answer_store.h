// The class server's database of answers: one interface over SQLite (the default, a file in the
// served folder) and PostgreSQL. Each answer is kept once by its id, a batch at a time, and is
// acknowledged only once it is committed durably.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/results/answer_record.h"

namespace serve {

// The database cannot commit now (disk full, server gone): the HTTP side answers 503.
struct StoreUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The database cannot be used at all as it is (its schema is newer than this program knows, or
// the URL names nothing that opens): the server refuses to start.
struct StoreRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct StoredAnswer {
  results::AnswerRecord record;
  std::int64_t seq = 0;     // the order kept, rising
  std::string received_at;  // UTC, ISO 8601 with milliseconds, when the batch was committed
};

class AnswerStore {
 public:
  virtual ~AnswerStore() = default;
  // Keeps each record once by its id (one whose id is kept already stays as it was); returns only
  // once the batch is committed durably; throws StoreUnavailable and keeps nothing when it cannot.
  // Safe to call from several threads.
  virtual void Keep(const std::vector<results::AnswerRecord>& records) = 0;
  // The live (not archived) answers of one test, or of every test when `test` is empty, in the
  // order kept.
  virtual std::vector<StoredAnswer> Answers(const std::string& test = {}) = 0;
  // Tests with live answers, sorted.
  virtual std::vector<std::string> Tests() = 0;
  // Moves a test's live answers to the archive (kept in the database, no longer live); how many.
  virtual std::int64_t Archive(const std::string& test) = 0;
};

// "sqlite:PATH" or "postgresql://..." (a libpq URI; "postgres://" too); std::invalid_argument for
// another form, StoreRefused for a database that cannot be opened or whose schema is too new,
// StoreUnavailable for a server that cannot be reached.
std::unique_ptr<AnswerStore> OpenStore(const std::string& url);

}  // namespace serve
