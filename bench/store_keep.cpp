// The answer store's Keep: batches of 1, 50 and 500 fresh records, committed durably, on SQLite
// (a file in a temporary folder) and on a PostgreSQL server of the benchmark's own on loopback;
// batches of 50 from four threads at once too. Reported as records a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "tests/serve/postgres_server.h"
#include "tools/serve/store/backends.h"

namespace {

std::atomic<std::int64_t> next_id{0};

std::vector<results::AnswerRecord> Batch(std::int64_t size) {
  std::vector<results::AnswerRecord> batch(static_cast<std::size_t>(size));
  for (results::AnswerRecord& r : batch) {
    r.id = "r" + std::to_string(next_id++);
    r.device = "device-0123456789";
    r.learner = "Анна Петрова";
    r.test = "Столицы";
    r.fingerprint = "0123456789abcdef0123456789abcdef";
    r.run = 1;
    r.position = 7;
    r.topic = 3;
    r.question = 12;
    r.question_text = "Столица Франции";
    r.candidates = {"Париж", "Волга", "Бах"};
    r.right = 1;
    r.pressed = 2;
    r.result = "wrong";
    r.ms = 2345;
    r.answered_at = "2027-01-02T19:15:17.123Z";
  }
  return batch;
}

// One store of each kind for the whole program, opened on first use.
serve::AnswerStore* Store(const std::string& kind, std::string& missing) {
  static std::mutex mutex;
  static std::unique_ptr<serve::AnswerStore> sqlite, postgres;
  static std::string folder;
  const std::lock_guard lock(mutex);
  if (kind == "sqlite") {
    if (!sqlite) {
      std::string pattern = std::filesystem::temp_directory_path() / "quiz-store-bench-XXXXXX";
      folder = mkdtemp(pattern.data());
      sqlite = serve::OpenSqlite(folder + "/answers.sqlite");
      std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return sqlite.get();
  }
  auto& server = serve_test::PostgresServer::Shared();
  if (!server.Available()) {
    missing = server.Missing();
    return nullptr;
  }
  if (!postgres) postgres = serve::OpenPostgres(server.NewDatabase());
  return postgres.get();
}

void Keep(benchmark::State& state, const std::string& kind) {
  std::string missing;
  serve::AnswerStore* store = Store(kind, missing);
  if (store == nullptr) {
    state.SkipWithError(missing.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<results::AnswerRecord> batch = Batch(state.range(0));
    state.ResumeTiming();
    store->Keep(batch);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_KeepSqlite(benchmark::State& state) {
  Keep(state, "sqlite");
}
void BM_KeepPostgres(benchmark::State& state) {
  Keep(state, "postgresql");
}

BENCHMARK(BM_KeepSqlite)->Arg(1)->Arg(50)->Arg(500)->UseRealTime();
BENCHMARK(BM_KeepSqlite)->Arg(50)->Threads(4)->UseRealTime();
BENCHMARK(BM_KeepPostgres)->Arg(1)->Arg(50)->Arg(500)->UseRealTime();
BENCHMARK(BM_KeepPostgres)->Arg(50)->Threads(4)->UseRealTime();

}  // namespace
