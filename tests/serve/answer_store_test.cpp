// The answer store, the same cases on SQLite and on a PostgreSQL server the test starts itself:
// batches kept once by id and read back in order, archiving, several writers at once, the schema's
// versions; then what only one of them can show: a restarted server, a full database, a failed
// write, a killed writer.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "tests/serve/postgres_server.h"
#include "tools/serve/store/backends.h"

namespace {

using results::AnswerRecord;
using serve::StoredAnswer;

AnswerRecord Record(const std::string& id, const std::string& test = "Столицы",
                    const std::string& learner = "Аня") {
  AnswerRecord r;
  r.id = id;
  r.device = "d1";
  r.learner = learner;
  r.test = test;
  r.fingerprint = "0123456789abcdef";
  r.run = 1;
  r.position = 1;
  r.topic = 2;
  r.question = 5;
  r.question_text = "Столица \"Франции\", O'Neil; a\\b";
  r.candidates = {"Париж", "Бах", "Волга"};
  r.right = 1;
  r.pressed = 2;
  r.result = "wrong";
  r.ms = 1534;
  r.answered_at = "2027-01-02T19:15:17.123Z";
  return r;
}

std::vector<std::string> Ids(const std::vector<StoredAnswer>& answers) {
  std::vector<std::string> ids;
  for (const StoredAnswer& a : answers) ids.push_back(a.record.id);
  return ids;
}

std::filesystem::path TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path() / "quiz-store-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// One database of either kind, fresh for each test.
class Database {
 public:
  explicit Database(const std::string& kind) : kind_(kind) {
    if (kind == "sqlite") {
      folder_ = TempFolder();
      url_ = "sqlite:" + (folder_ / ".quiz" / "answers.sqlite").string();
    }
  }
  ~Database() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // Empty when the database can be had; else why not.
  std::string Prepare() {
    if (kind_ == "sqlite") return {};
    auto& server = serve_test::PostgresServer::Shared();
    if (!server.Installed()) return server.Missing();
    if (!server.Available()) throw std::runtime_error(server.Missing());
    url_ = server.NewDatabase();
    return {};
  }
  bool Sqlite() const { return kind_ == "sqlite"; }
  const std::string& Url() const { return url_; }
  std::unique_ptr<serve::AnswerStore> Open(
      const std::vector<serve::Migration>& steps = serve::SchemaSteps()) const {
    if (Sqlite()) return serve::OpenSqlite(url_.substr(7), steps);
    return serve::OpenPostgres(url_, steps);
  }
  // One number from a statement of the test's own, on the database's own client.
  std::int64_t Query(const std::string& sql) const {
    if (Sqlite()) {
      sqlite3* db = nullptr;
      sqlite3_open(url_.substr(7).c_str(), &db);
      sqlite3_stmt* statement = nullptr;
      std::int64_t value = -1;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
      }
      sqlite3_finalize(statement);
      sqlite3_close(db);
      return value;
    }
    PGconn* connection = PQconnectdb(url_.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    std::int64_t value = -1;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) {
      value = std::stoll(PQgetvalue(result, 0, 0));
    }
    PQclear(result);
    PQfinish(connection);
    return value;
  }
  void Execute(const std::string& sql) const {
    if (Sqlite()) {
      sqlite3* db = nullptr;
      sqlite3_open(url_.substr(7).c_str(), &db);
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
          << sqlite3_errmsg(db);
      sqlite3_close(db);
      return;
    }
    PGconn* connection = PQconnectdb(url_.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
  }

 private:
  std::string kind_;
  std::filesystem::path folder_;
  std::string url_;
};

class AnswerStoreTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string missing = database_.Prepare();
    if (!missing.empty()) GTEST_SKIP() << missing;
    store_ = database_.Open();
  }

  Database database_{GetParam()};
  std::unique_ptr<serve::AnswerStore> store_;
};

TEST_P(AnswerStoreTest, KeepsBatchesAndReadsThemBackInOrder) {
  const AnswerRecord a = Record("a"), b = Record("b", "Реки"), c = Record("c");
  AnswerRecord quit = Record("q");
  quit.pressed = 0;
  quit.result = "quit";
  store_->Keep({a, b});
  store_->Keep({c, quit});
  store_->Keep({});
  store_ = database_.Open();  // what was kept is read from the database, not from memory
  const std::vector<StoredAnswer> all = store_->Answers();
  ASSERT_EQ(Ids(all), (std::vector<std::string>{"a", "b", "c", "q"}));
  EXPECT_EQ(all[0].record, a);
  EXPECT_EQ(all[1].record, b);
  EXPECT_EQ(all[3].record, quit);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].seq, all[i].seq);
  EXPECT_EQ(all[0].received_at.size(), std::string("2027-01-02T19:15:17.123Z").size());
  EXPECT_EQ(Ids(store_->Answers("Столицы")), (std::vector<std::string>{"a", "c", "q"}));
  EXPECT_TRUE(store_->Answers("Нет такого").empty());
}

TEST_P(AnswerStoreTest, KeepsEachIdOnce) {
  store_->Keep({Record("a"), Record("b")});
  // A resend with other contents leaves the kept one as it was; a duplicate inside a batch is
  // kept once, the first.
  store_->Keep({Record("b", "Столицы", "Подмена"), Record("c")});
  store_->Keep({Record("d", "Столицы", "Первый"), Record("d", "Столицы", "Второй"), Record("a")});
  const std::vector<StoredAnswer> all = store_->Answers();
  ASSERT_EQ(Ids(all), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(all[1].record.learner, "Аня");
  EXPECT_EQ(all[3].record.learner, "Первый");
}

TEST_P(AnswerStoreTest, KeepsABatchLargerThanOneStatementWhole) {
  std::vector<AnswerRecord> batch;
  for (int i = 0; i < 2500; ++i) batch.push_back(Record(std::to_string(i)));
  store_->Keep(batch);
  const std::vector<StoredAnswer> all = store_->Answers();
  ASSERT_EQ(all.size(), 2500u);
  EXPECT_EQ(all[2499].record.id, "2499");
}

TEST_P(AnswerStoreTest, ArchiveTakesATestOutOfTheLiveSetAndKeepsIt) {
  store_->Keep({Record("a1", "A"), Record("b1", "B"), Record("a2", "A")});
  EXPECT_EQ(store_->Tests(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(store_->Archive("A"), 2);
  EXPECT_EQ(store_->Archive("A"), 0);
  EXPECT_EQ(store_->Archive("no such test"), 0);
  EXPECT_TRUE(store_->Answers("A").empty());
  EXPECT_EQ(Ids(store_->Answers()), (std::vector<std::string>{"b1"}));
  EXPECT_EQ(store_->Tests(), (std::vector<std::string>{"B"}));
  // An archived answer sent again is known: it does not come back to life.
  store_->Keep({Record("a1", "A"), Record("a3", "A")});
  EXPECT_EQ(Ids(store_->Answers("A")), (std::vector<std::string>{"a3"}));
  EXPECT_EQ(database_.Query("SELECT count(*) FROM answers WHERE test = 'A'"), 3);
  EXPECT_EQ(database_.Query("SELECT count(*) FROM answers WHERE archived_at IS NOT NULL"), 2);
}

TEST_P(AnswerStoreTest, ListsTestsSortedByTheirBytes) {
  EXPECT_TRUE(store_->Tests().empty());
  store_->Keep(
      {Record("1", "b"), Record("2", "Б"), Record("3", "a"), Record("4", "B"), Record("5", "a")});
  EXPECT_EQ(store_->Tests(), (std::vector<std::string>{"B", "a", "b", "Б"}));
}

TEST_P(AnswerStoreTest, WritersAtOnceLoseAndDoubleNothing) {
  constexpr int kThreads = 4, kBatches = 20, kPerBatch = 10;
  // Half the writers through a second store on the same database, as a second server process
  // would be: the database itself, not only the store's lock, must keep them apart.
  const std::unique_ptr<serve::AnswerStore> second = database_.Open();
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<AnswerRecord> batch;
        for (int i = 0; i < kPerBatch; ++i) {
          batch.push_back(Record(std::to_string(t) + "-" + std::to_string(b * kPerBatch + i)));
        }
        // And the neighbour's batch of the same number, which it may be sending now.
        batch.push_back(
            Record(std::to_string((t + 1) % kThreads) + "-" + std::to_string(b * kPerBatch)));
        try {
          (t % 2 == 0 ? *store_ : *second).Keep(batch);
        } catch (const std::exception& e) {
          const std::lock_guard lock(mutex);
          failures.push_back(e.what());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " batches failed, the first: " << failures[0];
  const std::vector<StoredAnswer> all = store_->Answers();
  const std::vector<std::string> ids = Ids(all);
  EXPECT_EQ(all.size(), std::size_t{kThreads * kBatches * kPerBatch});
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LT(all[i - 1].seq, all[i].seq);
}

TEST_P(AnswerStoreTest, MigratesAnOlderSchemaAndRefusesANewerOne) {
  store_->Keep({Record("a")});
  store_.reset();
  // The next version as a release would add it: a step after the first.
  std::vector<serve::Migration> next = serve::SchemaSteps();
  next.push_back({next.back().version + 1, "ALTER TABLE answers ADD COLUMN note TEXT",
                  "ALTER TABLE answers ADD COLUMN note TEXT"});
  store_ = database_.Open(next);
  EXPECT_EQ(database_.Query("SELECT max(version) FROM schema_version"), next.back().version);
  EXPECT_EQ(database_.Query("SELECT count(note) FROM answers"), 0);
  EXPECT_EQ(Ids(store_->Answers()), (std::vector<std::string>{"a"}));
  store_.reset();
  // Now this program's own schema is older than the database's.
  try {
    store_ = database_.Open();
    FAIL() << "a database of a newer schema opened";
  } catch (const serve::StoreRefused& refused) {
    EXPECT_NE(std::string(refused.what()).find("version 2, newer than this quiz-serve knows (1)"),
              std::string::npos)
        << refused.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, AnswerStoreTest, testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(AnswerStoreUrl, OpensOnlyWhatItNames) {
  EXPECT_THROW(serve::OpenStore("mysql://localhost/x"), std::invalid_argument);
  EXPECT_THROW(serve::OpenStore("sqlite:"), std::invalid_argument);
  EXPECT_THROW(serve::OpenStore("answers.sqlite"), std::invalid_argument);
  EXPECT_THROW(serve::OpenStore("sqlite:/proc/no/such/answers.sqlite"), serve::StoreRefused);
  // Port 1 on loopback: nothing listens there.
  EXPECT_THROW(serve::OpenStore("postgresql://quiz@127.0.0.1:1/x?connect_timeout=5"),
               serve::StoreUnavailable);
}

TEST(PostgresStore, ReconnectsAfterTheServerRestarts) {
  Database database("postgresql");
  const std::string missing = database.Prepare();
  if (!missing.empty()) GTEST_SKIP() << missing;
  auto& server = serve_test::PostgresServer::Shared();
  auto store = database.Open();
  store->Keep({Record("1")});
  server.Restart();
  store->Keep({Record("2")});
  server.Stop();
  EXPECT_THROW(store->Keep({Record("3")}), serve::StoreUnavailable);
  server.Start();
  ASSERT_TRUE(server.Available()) << server.Missing();
  store->Keep({Record("3")});
  EXPECT_EQ(Ids(store->Answers()), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(PostgresStore, ABatchTheServerRefusesKeepsNothing) {
  Database database("postgresql");
  const std::string missing = database.Prepare();
  if (!missing.empty()) GTEST_SKIP() << missing;
  auto store = database.Open();
  // Larger than one statement, its last record not UTF-8: the statements before it go too.
  std::vector<AnswerRecord> batch;
  for (int i = 0; i < 2500; ++i) batch.push_back(Record(std::to_string(i)));
  batch.back().learner = "\xff";
  EXPECT_THROW(store->Keep(batch), serve::StoreUnavailable);
  EXPECT_TRUE(store->Answers().empty());
  store->Keep({Record("after")});
  EXPECT_EQ(Ids(store->Answers()), (std::vector<std::string>{"after"}));
}

TEST(SqliteStore, AFullDatabaseKeepsNothingOfTheBatch) {
  const std::filesystem::path folder = TempFolder();
  const std::string path = folder / "answers.sqlite";
  // Room for a few small batches (4 KiB pages), not for one with long texts.
  auto store = serve::OpenSqlite(path, serve::SchemaSteps(), {.max_page_count = 12});
  store->Keep({Record("small")});
  std::vector<AnswerRecord> big;
  for (int i = 0; i < 100; ++i) {
    big.push_back(Record("big" + std::to_string(i)));
    big.back().question_text = std::string(2000, 'x');
  }
  EXPECT_THROW(store->Keep(big), serve::StoreUnavailable);
  EXPECT_EQ(Ids(store->Answers()), (std::vector<std::string>{"small"}));
  // The store goes on once there is room again.
  store->Keep({Record("after")});
  EXPECT_EQ(Ids(store->Answers()), (std::vector<std::string>{"small", "after"}));
  store.reset();
  EXPECT_EQ(Ids(serve::OpenSqlite(path)->Answers()), (std::vector<std::string>{"small", "after"}));
  std::filesystem::remove_all(folder);
}

TEST(SqliteStore, AWriteThatFailsKeepsNothingOfTheBatch) {
  // A real write error, without a small file system to mount: a child process whose files may
  // not grow past their size now (RLIMIT_FSIZE), so that SQLite's next write fails with EFBIG.
  const std::filesystem::path folder = TempFolder();
  const std::string path = folder / "answers.sqlite";
  serve::OpenSqlite(path)->Keep({Record("before")});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    auto store = serve::OpenSqlite(path);
    store->Keep({Record("small")});
    std::uintmax_t largest = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      largest = std::max(largest, file.file_size());
    }
    const rlimit limit{largest + 8192, largest + 8192};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    std::vector<AnswerRecord> big;
    for (int i = 0; i < 100; ++i) {
      big.push_back(Record("big" + std::to_string(i)));
      big.back().question_text = std::string(2000, 'x');
    }
    try {
      store->Keep(big);
      _exit(11);
    } catch (const serve::StoreUnavailable&) {
    }
    _exit(store->Answers().size() == 2 ? 0 : 12);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 11: the batch was kept; 12: the store read something else back after the failure.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Ids(serve::OpenSqlite(path)->Answers()), (std::vector<std::string>{"before", "small"}));
  std::filesystem::remove_all(folder);
}

TEST(SqliteStore, AKilledWriterLosesNoAcknowledgedBatch) {
  const std::filesystem::path folder = TempFolder();
  const std::string path = folder / "answers.sqlite";
  constexpr int kPerBatch = 5, kReported = 40;
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_ends[0]);
    auto store = serve::OpenSqlite(path);
    for (int batch = 0;; ++batch) {
      std::vector<AnswerRecord> records;
      for (int i = 0; i < kPerBatch; ++i) {
        records.push_back(Record(std::to_string(batch) + "-" + std::to_string(i)));
      }
      store->Keep(records);
      if (write(pipe_ends[1], &batch, sizeof batch) != sizeof batch) _exit(1);
    }
  }
  close(pipe_ends[1]);
  // Killed while it writes: once it has reported enough batches, in the middle of the next.
  int reported = -1, batch = 0;
  while (reported + 1 < kReported && read(pipe_ends[0], &batch, sizeof batch) == sizeof batch) {
    reported = batch;
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  while (read(pipe_ends[0], &batch, sizeof batch) == sizeof batch) reported = batch;
  close(pipe_ends[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
  ASSERT_GE(reported + 1, kReported) << "waited for " << kReported << " batches reported";

  const std::vector<StoredAnswer> all = serve::OpenSqlite(path)->Answers();
  // Every acknowledged batch is there, and the one being written is whole or absent.
  ASSERT_GE(all.size(), std::size_t((reported + 1) * kPerBatch));
  EXPECT_LE(all.size(), std::size_t((reported + 2) * kPerBatch));
  EXPECT_EQ(all.size() % kPerBatch, 0u);
  for (int b = 0; b <= reported; ++b) {
    EXPECT_EQ(all[b * kPerBatch].record.id, std::to_string(b) + "-0");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
