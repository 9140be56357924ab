// The answer store's Keep: batches of 1, 50 and 500 fresh records, committed durably, on SQLite
// (a file in a temporary folder) and on a PostgreSQL server of the benchmark's own on loopback;
// batches of 50 from four threads at once too. Reported as records a second. And a test's answers
// read back and summarised, as the dashboard does.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "tests/serve/postgres_server.h"
#include "tools/serve/store/backends.h"
#include "tools/serve/store/class_summary.h"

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
  static std::map<std::string, std::unique_ptr<serve::AnswerStore>> stores;
  static std::string folder;
  const std::lock_guard lock(mutex);
  std::unique_ptr<serve::AnswerStore>& store = stores[kind];
  if (store) return store.get();
  if (kind.starts_with("sqlite")) {
    if (folder.empty()) {
      std::string pattern = std::filesystem::temp_directory_path() / "quiz-store-bench-XXXXXX";
      folder = mkdtemp(pattern.data());
      std::atexit([] { std::filesystem::remove_all(folder); });
    }
    store = serve::OpenSqlite(folder + "/" + kind + ".sqlite");
    return store.get();
  }
  auto& server = serve_test::PostgresServer::Shared();
  if (!server.Available()) {
    missing = server.Missing();
    return nullptr;
  }
  store = serve::OpenPostgres(server.NewDatabase());
  return store.get();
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

// What the dashboard does at each refresh: a test's answers read back and summarised, for a
// class of 30 learners who answered 100 questions each, twice (6,000 answers).
void AnswersAndSummary(benchmark::State& state, const std::string& kind) {
  std::string missing;
  serve::AnswerStore* store = Store(kind + "-summary", missing);
  if (store == nullptr) {
    state.SkipWithError(missing.c_str());
    return;
  }
  if (store->Answers("Столицы").empty()) {
    for (int learner = 0; learner < 30; ++learner) {
      std::vector<results::AnswerRecord> batch = Batch(200);
      for (int i = 0; i < 200; ++i) {
        results::AnswerRecord& r = batch[static_cast<std::size_t>(i)];
        r.learner = "Ученик " + std::to_string(learner);
        r.device = "device-" + std::to_string(learner);
        r.run = 1 + i / 100;
        r.position = 1 + i % 100;
        r.topic = 1 + (i % 100) / 10;
        r.question = 1 + i % 10;
        r.pressed = 1 + (i + learner) % 3;
        r.result = r.pressed == r.right ? "right" : "wrong";
      }
      store->Keep(batch);
    }
  }
  // Argument 0: the read alone; 1: the read and the summary.
  for (auto _ : state) {
    const std::vector<serve::StoredAnswer> answers = store->Answers("Столицы");
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(answers.data());
      continue;
    }
    const serve::TestSummary summary = serve::Summarize("Столицы", answers);
    benchmark::DoNotOptimize(summary.questions.data());
  }
  state.SetItemsProcessed(state.iterations() * 6000);
}

void BM_AnswersAndSummarySqlite(benchmark::State& state) {
  AnswersAndSummary(state, "sqlite");
}
void BM_AnswersAndSummaryPostgres(benchmark::State& state) {
  AnswersAndSummary(state, "postgresql");
}

BENCHMARK(BM_KeepSqlite)->Arg(1)->Arg(50)->Arg(500)->UseRealTime();
BENCHMARK(BM_KeepSqlite)->Arg(50)->Threads(4)->UseRealTime();
BENCHMARK(BM_KeepPostgres)->Arg(1)->Arg(50)->Arg(500)->UseRealTime();
BENCHMARK(BM_KeepPostgres)->Arg(50)->Threads(4)->UseRealTime();
BENCHMARK(BM_AnswersAndSummarySqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswersAndSummaryPostgres)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
