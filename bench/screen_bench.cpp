// The screen's hot paths: a full row of text (also with the printer copy on), a scroll of the text
// view, and clearing the screen.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "tests/support/fake_host.h"

namespace {

// Different glyphs in alternating colours, so every cell really changes.
std::string Row(int shift) {
  std::string row;
  for (int i = 0; i < console::kColumns; ++i) row += static_cast<char>(0x21 + (i + shift) % 94);
  return row;
}

void BM_PrintFullRow(benchmark::State& state) {
  testing_support::FakeHost host;
  console::Screen screen(host);
  screen.SetScreenMode();
  const std::string rows[2] = {Row(0), Row(1)};
  int n = 0;
  for (auto _ : state) {
    screen.SetCursor(10, 1);
    screen.SetColor(n % 2 ? 14 : 15);
    screen.PrintText(rows[n % 2], false);
    ++n;
  }
  state.SetItemsProcessed(state.iterations() * console::kColumns);
}
BENCHMARK(BM_PrintFullRow);

// The same with the printer copy on: every character also goes into the printed line, and each
// row's line end hands it to the printer.
void BM_PrintFullRowWithPrinterCopy(benchmark::State& state) {
  testing_support::FakeHost host;
  console::Console console(host);
  console::Screen& screen = console.screen();
  screen.SetScreenMode();
  host.Press(console::KeyEvent::Extended(console::kPrinterCopyKey));
  const std::string rows[2] = {Row(0), Row(1)};
  int n = 0;
  for (auto _ : state) {
    screen.SetCursor(10, 1);
    screen.SetColor(n % 2 ? 14 : 15);
    screen.PrintText(rows[n % 2], true);
    host.printer.printed.clear();
    ++n;
  }
  state.SetItemsProcessed(state.iterations() * console::kColumns);
}
BENCHMARK(BM_PrintFullRowWithPrinterCopy);

// Repainting the same row: every cell is compared and left alone.
void BM_RepaintSameRow(benchmark::State& state) {
  testing_support::FakeHost host;
  console::Screen screen(host);
  screen.SetScreenMode();
  const std::string row = Row(0);
  for (auto _ : state) {
    screen.SetCursor(10, 1);
    screen.PrintText(row, false);
  }
  state.SetItemsProcessed(state.iterations() * console::kColumns);
}
BENCHMARK(BM_RepaintSameRow);

void BM_ScrollTextView(benchmark::State& state) {
  testing_support::FakeHost host;
  console::Screen screen(host);
  screen.SetScreenMode();
  for (int r = 1; r <= console::kViewRows; ++r) {
    screen.SetCursor(r, 1);
    screen.PrintText(Row(r), false);
  }
  for (auto _ : state) {
    screen.SetCursor(29, 1);
    screen.PrintText(Row(0), false);  // keeps the view full of text
    screen.NewLine();
  }
}
BENCHMARK(BM_ScrollTextView);

// A screen with text in every row: the whole picture is blanked.
void BM_ClearScreen(benchmark::State& state) {
  testing_support::FakeHost host;
  console::Screen screen(host);
  screen.SetScreenMode();
  for (auto _ : state) {
    state.PauseTiming();
    for (int r = 1; r <= console::kRows; ++r) {
      screen.SetCursor(r, 1);
      screen.PrintText(Row(r), false);
    }
    state.ResumeTiming();
    screen.ClearScreen();
  }
}
BENCHMARK(BM_ClearScreen);

// Only the last pixel line holds anything: the search for it dominates.
void BM_ClearNearlyBlankScreen(benchmark::State& state) {
  testing_support::FakeHost host;
  console::Screen screen(host);
  screen.SetScreenMode();
  for (auto _ : state) {
    screen.DrawLine(0, 479, 639, 479, 14);
    screen.ClearScreen();
  }
}
BENCHMARK(BM_ClearNearlyBlankScreen);

}  // namespace
