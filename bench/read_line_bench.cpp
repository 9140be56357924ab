// The keyboard's hot paths: a pasted line entered into ReadLine in batches, a line typed key by
// key with each key inserted at the start (the longest rewrite every time), and PollKey.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "tests/support/fake_host.h"

namespace {

using console::KeyEvent;
using testing_support::FakeHost;

// 255 characters pasted at once, then Enter: 16 batches, one screen update each.
void BM_ReadLinePasted(benchmark::State& state) {
  FakeHost host;
  console::Console con(host);
  con.screen().SetScreenMode();
  const std::string line(255, 'x');
  for (auto _ : state) {
    con.screen().SetCursor(5, 1);
    host.Type(line + "\r");
    benchmark::DoNotOptimize(con.keyboard().ReadLine("", console::PromptForm::kQuestionMark));
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ReadLinePasted);

// 254 characters pressed one at a time, each inserted at index 0, so each rewrites the whole line.
void BM_ReadLineInsertAtStart(benchmark::State& state) {
  FakeHost host;
  console::Console con(host);
  con.screen().SetScreenMode();
  for (auto _ : state) {
    con.screen().SetCursor(5, 1);
    for (int i = 0; i < 254; ++i) {
      host.PressWhenIdle(KeyEvent::Extended(71));  // Home switches insert mode off ...
      host.PressWhenIdle(KeyEvent::Extended(82));  // ... and Insert on again
      host.PressWhenIdle(KeyEvent::Character(static_cast<std::uint8_t>('a' + i % 26)));
    }
    host.PressWhenIdle(KeyEvent::Character(13));
    benchmark::DoNotOptimize(con.keyboard().ReadLine("", console::PromptForm::kPlain));
  }
  state.SetItemsProcessed(state.iterations() * 763);
}
BENCHMARK(BM_ReadLineInsertAtStart);

void BM_PollKeyEmpty(benchmark::State& state) {
  FakeHost host;
  console::Console con(host);
  for (auto _ : state) benchmark::DoNotOptimize(con.keyboard().PollKey());
}
BENCHMARK(BM_PollKeyEmpty);

}  // namespace
