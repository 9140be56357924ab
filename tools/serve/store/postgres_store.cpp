// The answers in PostgreSQL (libpq): a batch is one INSERT, so one transaction, committed with
// synchronous_commit on; a connection lost (the server restarted) is retried once on a fresh one.
#include <libpq-fe.h>

#include <algorithm>
#include <mutex>

#include "tools/serve/store/backends.h"

namespace serve {

namespace {

// Its own fields after the batch's received_at ($1).
constexpr int kFieldsPerRecord = 18;
// One statement takes at most 65535 parameters; a larger batch is several in one transaction.
constexpr std::size_t kRecordsPerInsert = 1000;

// One INSERT of records [first, end) of a batch, with its parameters' texts.
struct Insert {
  Insert(const std::vector<results::AnswerRecord>& records, std::size_t first, std::size_t end,
         const std::string& received_at) {
    sql =
        "INSERT INTO answers (id, device, learner, test, fingerprint, run, position, topic, "
        "question, question_text, candidate_1, candidate_2, candidate_3, right_candidate, "
        "pressed, result, ms, answered_at, received_at) VALUES ";
    int at = 2;
    for (std::size_t i = first; i < end; ++i) {
      sql += i == first ? "(" : ", (";
      for (int field = 0; field < kFieldsPerRecord; ++field) {
        sql += "$" + std::to_string(at++) + ", ";
      }
      sql += "$1)";
    }
    sql += " ON CONFLICT (id) DO NOTHING";
    // The numbers' texts first, so that their c_str() stay put while `values` points at them.
    numbers.reserve((end - first) * 7);
    for (std::size_t i = first; i < end; ++i) {
      const results::AnswerRecord& r = records[i];
      for (const std::int64_t n :
           {r.run, r.position, r.topic, r.question, r.right, r.pressed, r.ms}) {
        numbers.push_back(std::to_string(n));
      }
    }
    values.reserve(1 + (end - first) * kFieldsPerRecord);
    values.push_back(received_at.c_str());
    const std::string* number = numbers.data();
    for (std::size_t i = first; i < end; ++i) {
      const results::AnswerRecord& r = records[i];
      for (const std::string* text : {&r.id, &r.device, &r.learner, &r.test, &r.fingerprint}) {
        values.push_back(text->c_str());
      }
      for (int n = 0; n < 4; ++n) values.push_back((number++)->c_str());  // run to question
      values.push_back(r.question_text.c_str());
      for (const std::string& candidate : r.candidates) values.push_back(candidate.c_str());
      values.push_back((number++)->c_str());  // right
      values.push_back((number++)->c_str());  // pressed
      values.push_back(r.result.c_str());
      values.push_back((number++)->c_str());  // ms
      values.push_back(r.answered_at.c_str());
    }
  }
  Insert(const Insert&) = delete;
  Insert(Insert&&) = default;

  std::string sql;
  std::vector<std::string> numbers;
  std::vector<const char*> values;
};

constexpr const char* kSelect =
    "SELECT seq, id, device, learner, test, fingerprint, run, position, topic, question, "
    "question_text, candidate_1, candidate_2, candidate_3, right_candidate, pressed, result, ms, "
    "answered_at, received_at FROM answers WHERE archived_at IS NULL AND ($1::text = '' OR test = "
    "$1::text) ORDER BY seq";

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;
struct ConnectionDeleter {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
// Owned so, a connection is closed also when the constructor throws (a schema too new).
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

// The connection broke under a command: worth one more try on a fresh connection.
struct ConnectionLost : StoreUnavailable {
  using StoreUnavailable::StoreUnavailable;
};

class PostgresStore final : public AnswerStore {
 public:
  PostgresStore(const std::string& uri, const std::vector<Migration>& steps) : uri_(uri) {
    Connect();
    Migrate(steps);
  }

  void Keep(const std::vector<results::AnswerRecord>& records) override {
    if (records.empty()) return;
    const std::string received_at = UtcNow();
    std::vector<Insert> inserts;
    for (std::size_t first = 0; first < records.size(); first += kRecordsPerInsert) {
      inserts.emplace_back(records, first, std::min(records.size(), first + kRecordsPerInsert),
                           received_at);
    }
    const std::lock_guard lock(mutex_);
    // A retry after a lost connection may repeat a commit that did happen: ON CONFLICT makes
    // that harmless.
    Retrying([&] {
      if (inserts.size() == 1) {
        Run(inserts[0].sql, inserts[0].values, PGRES_COMMAND_OK);
        return;
      }
      Run("BEGIN", {}, PGRES_COMMAND_OK);
      try {
        for (const Insert& insert : inserts) Run(insert.sql, insert.values, PGRES_COMMAND_OK);
        Run("COMMIT", {}, PGRES_COMMAND_OK);
      } catch (const ConnectionLost&) {
        throw;
      } catch (...) {
        PQclear(PQexec(connection_.get(), "ROLLBACK"));
        throw;
      }
    });
  }

  std::vector<StoredAnswer> Answers(const std::string& test) override {
    const std::lock_guard lock(mutex_);
    Result result;
    Retrying([&] { result = Run(kSelect, {test.c_str()}, PGRES_TUPLES_OK); });
    std::vector<StoredAnswer> answers;
    const int rows = PQntuples(result.get());
    answers.reserve(rows);
    for (int row = 0; row < rows; ++row) {
      auto text = [&](int column) { return std::string(PQgetvalue(result.get(), row, column)); };
      auto number = [&](int column) { return std::stoll(PQgetvalue(result.get(), row, column)); };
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
      for (int i = 0; i < 3; ++i) r.candidates[i] = text(11 + i);
      r.right = number(14);
      r.pressed = number(15);
      r.result = text(16);
      r.ms = number(17);
      r.answered_at = text(18);
      a.received_at = text(19);
      answers.push_back(std::move(a));
    }
    return answers;
  }

  std::vector<std::string> Tests() override {
    const std::lock_guard lock(mutex_);
    Result result;
    // Byte order, as SQLite sorts, whatever the database's locale.
    Retrying([&] {
      result =
          Run("SELECT DISTINCT test COLLATE \"C\" AS t FROM answers WHERE archived_at IS NULL "
              "ORDER BY t",
              {}, PGRES_TUPLES_OK);
    });
    std::vector<std::string> tests;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
      tests.emplace_back(PQgetvalue(result.get(), row, 0));
    }
    return tests;
  }

  std::int64_t Archive(const std::string& test) override {
    const std::lock_guard lock(mutex_);
    const std::string now = UtcNow();
    Result result;
    Retrying([&] {
      result = Run("UPDATE answers SET archived_at = $1 WHERE test = $2 AND archived_at IS NULL",
                   {now.c_str(), test.c_str()}, PGRES_COMMAND_OK);
    });
    return std::stoll(PQcmdTuples(result.get()));
  }

 private:
  void Connect() {
    connection_.reset(PQconnectdb(uri_.c_str()));
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
      throw StoreUnavailable(std::string("postgresql: cannot connect: ") +
                             PQerrorMessage(connection_.get()));
    }
    PQsetClientEncoding(connection_.get(), "UTF8");
    // Whatever the server's configuration says, a commit here returns once it is on the disk.
    Run("SET synchronous_commit = on", {}, PGRES_COMMAND_OK);
    // Notices (a table that exists already) are not the server's log's business.
    Run("SET client_min_messages = warning", {}, PGRES_COMMAND_OK);
  }

  template <typename Command>
  void Retrying(Command command) {
    try {
      command();
    } catch (const ConnectionLost&) {
      Connect();
      command();
    }
  }

  Result Run(const std::string& sql, const std::vector<const char*>& values, ExecStatusType want) {
    Result result(PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()),
                               nullptr, values.data(), nullptr, nullptr, 0));
    if (result != nullptr && PQresultStatus(result.get()) == want) return result;
    std::string why = result != nullptr ? PQresultErrorMessage(result.get()) : "";
    if (why.empty()) why = PQerrorMessage(connection_.get());
    while (!why.empty() && why.back() == '\n') why.pop_back();
    if (PQstatus(connection_.get()) == CONNECTION_BAD) throw ConnectionLost("postgresql: " + why);
    throw StoreUnavailable("postgresql: " + why);
  }

  void Migrate(const std::vector<Migration>& steps) {
    const int known = steps.empty() ? 0 : steps.back().version;
    Run("BEGIN", {}, PGRES_COMMAND_OK);
    try {
      // Two servers opening one database at once migrate it one after the other.
      Run("SELECT pg_advisory_xact_lock(7240917)", {}, PGRES_TUPLES_OK);
      Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {},
          PGRES_COMMAND_OK);
      const Result version =
          Run("SELECT coalesce(max(version), 0) FROM schema_version", {}, PGRES_TUPLES_OK);
      const int found = std::stoi(PQgetvalue(version.get(), 0, 0));
      if (found > known) throw StoreRefused(NewerSchemaMessage(found, known));
      for (const Migration& step : steps) {
        if (step.version <= found) continue;
        // Several statements in one string: the simple query protocol runs them all.
        Result done(PQexec(connection_.get(), std::string(step.postgresql).c_str()));
        if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
          throw StoreRefused("postgresql: schema step " + std::to_string(step.version) + ": " +
                             PQresultErrorMessage(done.get()));
        }
      }
      if (known > found) {
        Run("DELETE FROM schema_version", {}, PGRES_COMMAND_OK);
        Run("INSERT INTO schema_version (version) VALUES (" + std::to_string(known) + ")", {},
            PGRES_COMMAND_OK);
      }
      Run("COMMIT", {}, PGRES_COMMAND_OK);
    } catch (...) {
      PQclear(PQexec(connection_.get(), "ROLLBACK"));
      throw;
    }
  }

  std::string uri_;
  std::mutex mutex_;
  Connection connection_;
};

}  // namespace

std::unique_ptr<AnswerStore> OpenPostgres(const std::string& uri,
                                          const std::vector<Migration>& steps) {
  return std::make_unique<PostgresStore>(uri, steps);
}

}  // namespace serve
