// A whole run of a test of 127 topics of 127 questions, every answer the auto-answer key, through
// the program on the fake host: the direct pool search beside the plain linear scan.
#include <benchmark/benchmark.h>

#include <string>

#include "quiz/program.h"
#include "storage/memory_file_system.h"
#include "tests/support/fake_host.h"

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

void WholeRun(benchmark::State& state, quiz::PoolSearch search) {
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
    quiz::ProgramOptions options;
    options.pool_search = search;
    options.on_results = [&](const quiz::FinishedRun& run) { randoms = run.randoms; };
    benchmark::DoNotOptimize(quiz::RunProgram(host, file_system, options));
  }
  state.counters["questions"] = kTopics * kQuestions;
  state.counters["randoms"] = static_cast<double>(randoms);
}

void BM_WholeRunDirect(benchmark::State& state) {
  WholeRun(state, quiz::PoolSearch::kDirect);
}
void BM_WholeRunLinearScan(benchmark::State& state) {
  WholeRun(state, quiz::PoolSearch::kLinear);
}

BENCHMARK(BM_WholeRunDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunLinearScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
