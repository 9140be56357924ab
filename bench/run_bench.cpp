// A whole run of a test of 127 topics of 127 questions, every answer the auto-answer key, through
// the program on the fake host; and the draws of all its questions from the pool, the quiz's own
// DrawQuestion beside the plain draw that scans the pool for each number.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "console/numbers.h"
#include "quiz/program.h"
#include "quiz/state.h"
#include "storage/memory_file_system.h"
#include "tests/support/fake_host.h"
#include "tests/support/pool_scan.h"

namespace {

constexpr int kTopics = 127;
constexpr int kQuestions = 127;

const std::string& Items() {
  static const std::string items = [] {
    std::string out;
    for (int t = 1; t <= kTopics; ++t) {
      for (int q = 1; q <= kQuestions; ++q) {
        out += 'T';
        out += std::to_string(t);
        out += 'Q';
        out += std::to_string(q);
        out += "\r\n";
      }
    }
    return out;
  }();
  return items;
}

void BM_WholeRun(benchmark::State& state) {
  const std::string input = "\r\r" + std::string(kTopics * kQuestions, 'z');
  std::uint64_t randoms = 0;
  for (auto _ : state) {
    testing_support::FakeHost host;
    storage::MemoryFileSystem file_system;
    file_system.SetCurrentDirectory("/work");
    file_system.AddFile("/work/test1", std::to_string(kTopics) + "," + std::to_string(kQuestions));
    file_system.AddFile("/work/test", Items());
    // The end of the input at the results ends the program.
    host.SetInput(input);
    quiz::ObserverCalls watch;
    watch.on_results = [&](const quiz::FinishedRun& run) { randoms = run.randoms; };
    quiz::ProgramOptions options;
    options.observer = &watch;
    benchmark::DoNotOptimize(quiz::RunProgram(host, file_system, options));
  }
  state.counters["questions"] = kTopics * kQuestions;
  state.counters["randoms"] = static_cast<double>(randoms);
}

constexpr float kTotal = static_cast<float>(kTopics * kQuestions);

using testing_support::DrawByScan;

template <typename Draw>
void DrawWholePool(benchmark::State& state, Draw draw) {
  for (auto _ : state) {
    console::RandomSource random;
    quiz::QuestionPool pool;
    quiz::ResetPool(pool, kTotal);
    for (int k = 0; k < kTopics * kQuestions; ++k) benchmark::DoNotOptimize(draw(pool, random));
  }
  state.counters["questions"] = kTopics * kQuestions;
}

void BM_PoolDraws(benchmark::State& state) {
  DrawWholePool(state, [](quiz::QuestionPool& pool, console::RandomSource& random) {
    return quiz::DrawQuestion(pool, kTotal, random);
  });
}
void BM_PoolDrawsByScan(benchmark::State& state) {
  DrawWholePool(state, [](quiz::QuestionPool& pool, console::RandomSource& random) {
    return DrawByScan(pool, kTotal, random);
  });
}

BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolDrawsByScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
