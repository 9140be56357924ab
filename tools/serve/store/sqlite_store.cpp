// The answers in an SQLite file (libsqlite3): WAL with synchronous=FULL, so that an acknowledged
// batch survives a killed process and a power cut; one transaction per batch.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "tools/serve/store/backends.h"

namespace serve {

namespace {

constexpr int kBusyMs = 5000;

// The 19 placeholders follow the order in which Keep binds. An id already in the table, archived
// or not, leaves the stored row as it is, so sending a batch twice adds nothing.
constexpr const char* kInsert =
    "INSERT INTO answers (id, device, learner, test, fingerprint, run, position, topic, question, "
    "question_text, candidate_1, candidate_2, candidate_3, right_candidate, pressed, result, ms, "
    "answered_at, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (id) DO NOTHING";
// The live answers of every test, and of one (through the index of the live answers).
constexpr const char* kSelectAll =
    "SELECT seq, id, device, learner, test, fingerprint, run, position, topic, question, "
    "question_text, candidate_1, candidate_2, candidate_3, right_candidate, pressed, result, ms, "
    "answered_at, received_at FROM answers WHERE archived_at IS NULL ORDER BY seq";
// Has the same column order as kSelectAll, because Answers reads both by the same indices, 0 to
// 19.
constexpr const char* kSelectTest =
    "SELECT seq, id, device, learner, test, fingerprint, run, position, topic, question, "
    "question_text, candidate_1, candidate_2, candidate_3, right_candidate, pressed, result, ms, "
    "answered_at, received_at FROM answers WHERE archived_at IS NULL AND test = ?1 ORDER BY seq";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // If this fails, the destructor does not run, but SQLite leaves the handle null, so nothing
    // leaks.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
        SQLITE_OK) {
      throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Ready for the next use, its values unbound, whatever the last use left.
  void Reset() {
    // The code returned here only repeats the last step's error, which Step has already thrown. A
    // reset alone keeps the old bindings, hence the second call.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  // The text is not copied: it must stay until the statement is reset.
  void Bind(int at, const std::string& text) {
    Check(sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()),
                            SQLITE_STATIC));
  }
  void Bind(int at, std::int64_t value) { Check(sqlite3_bind_int64(statement_, at, value)); }
  // True while there is a row.
  bool Step() {
    // An INSERT or UPDATE without RETURNING runs whole in one call and gives false.
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  std::string Text(int column) const {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length. NULL reads as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text == nullptr ? std::string()
                           : std::string(text, sqlite3_column_bytes(statement_, column));
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteStore final : public AnswerStore {
 public:
  SqliteStore(const std::string& path, const std::vector<Migration>& steps,
              const SqliteOptions& options) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    // A failure here is left to the open below, which then reports it. A bare file name has no
    // parent to create.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // NOMUTEX turns off SQLite's own lock on the connection, so mutex_ must cover every use of it
    // once the store is shared.
    const int rc = sqlite3_open_v2(
        path.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (rc != SQLITE_OK) {
      // The message belongs to the handle, so it is copied before the close. The handle is null
      // only when SQLite could not allocate it.
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StoreRefused("cannot open the answer database " + path + ": " + why);
    }
    try {
      sqlite3_busy_timeout(db_, kBusyMs);
      Exec("PRAGMA journal_mode = WAL");
      // FULL: each commit's WAL frames are synced before the commit returns, so an acknowledged
      // batch is on the disk; NORMAL would only keep the database consistent.
      Exec("PRAGMA synchronous = FULL");
      // The cap belongs to the connection, not the file, so it is set at each opening. A write
      // that would need more pages fails as if the disk were full.
      if (options.max_page_count > 0) {
        Exec("PRAGMA max_page_count = " + std::to_string(options.max_page_count));
      }
      // Must come before the statements: preparing them fails while the answers table does not
      // exist.
      Migrate(steps);
      insert_ = std::make_unique<Statement>(db_, kInsert);
      select_all_ = std::make_unique<Statement>(db_, kSelectAll);
      select_test_ = std::make_unique<Statement>(db_, kSelectTest);
    } catch (const StoreUnavailable& failure) {
      // A constructor that throws gets no destructor call, so the connection is closed by hand.
      Close();
      throw StoreRefused(std::string("cannot use the answer database ") + path + ": " +
                         failure.what());
    } catch (...) {
      Close();
      throw;
    }
  }
  ~SqliteStore() override { Close(); }

  // Stores the whole batch or none of it, and every new row gets the same received_at.
  void Keep(const std::vector<results::AnswerRecord>& records) override {
    if (records.empty()) return;
    const std::lock_guard lock(mutex_);
    const std::string received_at = UtcNow();
    try {
      // IMMEDIATE takes the write lock at once, so any wait for another writer happens here and
      // not in the middle of the batch.
      Exec("BEGIN IMMEDIATE");
      for (const results::AnswerRecord& r : records) {
        insert_->Reset();
        int at = 1;
        // Pointers, not copies: the bound text must still exist at Step, and copies made for this
        // loop would be gone by then.
        for (const std::string* text : {&r.id, &r.device, &r.learner, &r.test, &r.fingerprint}) {
          insert_->Bind(at++, *text);
        }
        for (const std::int64_t value : {r.run, r.position, r.topic, r.question}) {
          insert_->Bind(at++, value);
        }
        insert_->Bind(at++, r.question_text);
        // Takes parameters 11 to 13, after five texts, four integers and the question text;
        // r.right must then land on 14, so the array has to hold exactly three.
        for (const std::string& candidate : r.candidates) insert_->Bind(at++, candidate);
        insert_->Bind(at++, r.right);
        insert_->Bind(at++, r.pressed);
        insert_->Bind(at++, r.result);
        insert_->Bind(at++, r.ms);
        insert_->Bind(at++, r.answered_at);
        insert_->Bind(at++, received_at);
        insert_->Step();
      }
      // Drops the pointers into `records` and `received_at`, which do not outlive the call.
      insert_->Reset();
      Exec("COMMIT");
    } catch (...) {
      insert_->Reset();
      // A full disk or an I/O error may have rolled the transaction back already.
      if (sqlite3_get_autocommit(db_) == 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<StoredAnswer> Answers(const std::string& test) override {
    const std::lock_guard lock(mutex_);
    std::vector<StoredAnswer> answers;
    // An empty name selects the live answers of all tests.
    Statement& select = test.empty() ? *select_all_ : *select_test_;
    select.Reset();
    if (!test.empty()) select.Bind(1, test);
    try {
      while (select.Step()) {
        StoredAnswer a;
        results::AnswerRecord& r = a.record;
        a.seq = select.Int(0);
        r.id = select.Text(1);
        r.device = select.Text(2);
        r.learner = select.Text(3);
        r.test = select.Text(4);
        r.fingerprint = select.Text(5);
        r.run = select.Int(6);
        r.position = select.Int(7);
        r.topic = select.Int(8);
        r.question = select.Int(9);
        r.question_text = select.Text(10);
        // Columns 11, 12 and 13 fill candidates 0, 1 and 2.
        for (int i = 0; i < 3; ++i) r.candidates[i] = select.Text(11 + i);
        r.right = select.Int(14);
        r.pressed = select.Int(15);
        r.result = select.Text(16);
        r.ms = select.Int(17);
        r.answered_at = select.Text(18);
        a.received_at = select.Text(19);
        answers.push_back(std::move(a));
      }
    } catch (...) {
      select.Reset();
      throw;
    }
    // Ends the read and lets go of `test`. A select left unfinished would hold its snapshot open
    // and keep WAL checkpoints from completing.
    select.Reset();
    return answers;
  }

  std::vector<std::string> Tests() override {
    const std::lock_guard lock(mutex_);
    Statement select(db_,
                     "SELECT DISTINCT test FROM answers WHERE archived_at IS NULL "
                     "ORDER BY test");
    std::vector<std::string> tests;
    while (select.Step()) tests.push_back(select.Text(0));
    return tests;
  }

  // Returns how many answers were newly archived, so a second call with no new answers between
  // gives 0. Unlike in Answers, an empty name is matched literally and does not mean all tests.
  std::int64_t Archive(const std::string& test) override {
    const std::lock_guard lock(mutex_);
    Statement update(db_,
                     "UPDATE answers SET archived_at = ? WHERE test = ? AND archived_at IS NULL");
    const std::string now = UtcNow();  // bound without a copy: it must outlive the step
    update.Bind(1, now);
    update.Bind(2, test);
    update.Step();
    // Read while the lock is held, as the count belongs to the connection's latest write.
    return sqlite3_changes64(db_);
  }

 private:
  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message != nullptr ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw StoreUnavailable("sqlite: " + why);
    }
  }

  // Runs in one transaction, so a failed step leaves the schema as it was. Steps must be in
  // ascending order of version, since the last one counts as the newest known: with steps 1, 2, 3
  // and a file at 1, it runs 2 and 3 and records 3.
  void Migrate(const std::vector<Migration>& steps) {
    const int known = steps.empty() ? 0 : steps.back().version;
    Exec("BEGIN IMMEDIATE");
    try {
      Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      int found = 0;
      {
        // The inner block finalizes this select before the steps run, as an open read could block
        // their schema changes. An empty table counts as version 0.
        Statement select(db_, "SELECT coalesce(max(version), 0) FROM schema_version");
        if (select.Step()) found = static_cast<int>(select.Int(0));
      }
      if (found > known) throw StoreRefused(NewerSchemaMessage(found, known));
      for (const Migration& step : steps) {
        if (step.version > found) Exec(std::string(step.sqlite));
      }
      if (known > found) {
        Exec("DELETE FROM schema_version");
        Exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(known) + ")");
      }
      Exec("COMMIT");
    } catch (...) {
      // Calls SQLite directly and ignores the result, so a failed rollback cannot replace the
      // original exception.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // The statements go first, because sqlite3_close refuses a connection that still has any.
  // Closing a null handle does nothing.
  void Close() {
    insert_.reset();
    select_all_.reset();
    select_test_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> insert_;
  std::unique_ptr<Statement> select_all_;
  std::unique_ptr<Statement> select_test_;
};

}  // namespace

std::unique_ptr<AnswerStore> OpenSqlite(const std::string& path,
                                        const std::vector<Migration>& steps,
                                        const SqliteOptions& options) {
  return std::make_unique<SqliteStore>(path, steps, options);
}

}  // namespace serve
