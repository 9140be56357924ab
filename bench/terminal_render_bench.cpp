// The terminal renderer: the looks of a question screen, a whole frame of one, and the frame
// after one typed character, with the bytes each sends.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_render.h"
#include "quiz/program.h"
#include "storage/memory_file_system.h"
#include "tests/support/step_host.h"

namespace {

// The program over a test of 3 topics of 2 questions, through the host's keys.
void RunSample(testing_support::StepHost& host) {
  storage::MemoryFileSystem files;
  files.SetCurrentDirectory("/work");
  files.AddFile("/work/test1", "3,2\r\n");
  files.AddFile("/work/test", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
  try {
    quiz::RunProgram(host, files);
  } catch (const testing_support::StepHost::Finished&) {
  }
}

// The terminal's looks at the title, after one typed character, and at the first question of the
// sample.
std::vector<host::Looks> SampleLooks() {
  testing_support::StepHost host({"a", "\x7f\r", "\r"});
  RunSample(host);
  std::vector<host::Looks> looks;
  for (std::size_t i = 0; i < host.Snapshots().size(); ++i) {
    looks.push_back(host::LooksOf(host.Snapshots()[i], host.PixelSnapshots()[i]));
  }
  return looks;
}

void BM_WholeQuestionFrame(benchmark::State& state) {
  const std::vector<host::Looks> cells = SampleLooks();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes =
        host::RenderFrame(cells.back(), nullptr, {30, 80}, host::ColourMode::kTrueColour).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WholeQuestionFrame);

void BM_TypedCharacterFrame(benchmark::State& state) {
  const std::vector<host::Looks> cells = SampleLooks();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = host::RenderFrame(cells[1], &cells[0], {30, 80}, host::ColourMode::kTrueColour).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TypedCharacterFrame);

// The looks of a question screen from its cells and pixels, worked out before every frame.
void BM_QuestionLooks(benchmark::State& state) {
  testing_support::StepHost host({"\r", "\r"});
  RunSample(host);
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::LooksOf(host.Snapshots().back(), host.PixelSnapshots().back()));
  }
}
BENCHMARK(BM_QuestionLooks);

}  // namespace
