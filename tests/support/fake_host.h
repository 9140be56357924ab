// A host for tests: a virtual clock, scripted keys, captured standard output and error, a record
// of every tone, and a printer that keeps what it is given. Nothing here touches the real
// platform.
#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/host.h"

namespace testing_support {

using console::KeyEvent;
using console::Nanos;

// The printer copy's destination: keeps the printed text (CP866, '\n' line ends); each call can
// be told to fail with a failure number.
struct FakePrinter : console::Printer {
  std::string printed;
  int starts = 0;
  int flushes = 0;
  int start_failure = 0;
  int print_failure = 0;
  int flush_failure = 0;

  int Start() override {
    ++starts;
    return start_failure;
  }
  int Print(std::string_view cp866) override {
    if (print_failure == 0) printed.append(cp866);
    return print_failure;
  }
  int Flush() override {
    ++flushes;
    return flush_failure;
  }
};

class FakeHost : public console::Host {
 public:
  // The host has `printer` as its printer; SetPrinter(nullptr) takes it away.
  FakeHost() { SetPrinter(&printer); }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
  FakePrinter printer;

  // Thrown when the program waits for a key that the script will never give.
  struct Exhausted : std::runtime_error {
    Exhausted() : std::runtime_error("the program waits for a key the script does not give") {}
  };

  struct ToneRecord {
    double pitch_hz;
    Nanos start, end;
  };

  static constexpr Nanos kMillisecond = 1'000'000;

  // Keys available at once.
  void Type(const std::string& cp866);
  void Press(KeyEvent event) { Events().Push(event); }
  // Keys given one by one, each when the program next waits with nothing to read.
  void TypeWhenIdle(const std::string& cp866);
  void PressWhenIdle(KeyEvent event) { idle_script_.push_back(event); }
  // A key that arrives when the virtual clock reaches `at`.
  void PressAt(Nanos at, KeyEvent event);
  // The host's request to stop (as SIGTERM gives it) when the clock reaches `at`.
  void RequestStopAt(Nanos at);
  bool ScriptDone() const { return idle_script_.empty() && timed_script_.empty(); }

  // Standard input as bytes (input is then not the console), all there at once, then its end.
  void SetInput(std::string bytes);
  // Standard input that arrives slowly: each chunk when the clock reaches its time; the input
  // ends at `end`. Times ascend.
  struct InputChunk {
    Nanos at;
    std::string bytes;
  };
  void SetSlowInput(std::vector<InputChunk> chunks, Nanos end);
  // Runs just before each input chunk arrives, with the program waiting for it.
  std::function<void()> before_input;
  void SetOutputIsConsole(bool console) { output_is_console_ = console; }
  void SetInputIsConsole(bool console) { input_is_console_ = console; }
  void SetCanOpenScreen(bool can) { can_open_screen_ = can; }

  const std::string& Output() const { return output_; }
  const std::string& Error() const { return error_; }
  const std::vector<ToneRecord>& Tones() const { return tones_; }
  const std::vector<Nanos>& Silences() const { return silences_; }
  int Bells() const { return bells_; }
  int FrameChanges() const { return frame_changes_; }
  bool ScreenOpen() const { return screen_open_; }
  int ScreenOpens() const { return screen_opens_; }
  int Waits() const { return waits_; }
  // The cells the screen opened with; null before.
  const console::Cells* Cells() const { return cells_; }
  // The pixels the screen opened with; null before.
  const console::Pixels* ScreenPixels() const { return pixels_; }
  // The picture as the last wait presented it (a back end presents a changed frame in its wait).
  const console::Pixels& Presented() const { return presented_; }
  void Advance(Nanos by) { now_ += by; }

  // console::Host
  Nanos Now() override { return now_; }
  void WaitUntil(Nanos deadline) override;
  bool OpenScreen(const console::Pixels& pixels, const console::Cells& cells) override;
  void CloseScreen() override { screen_open_ = false; }
  void FrameChanged() override { ++frame_changes_; }
  void ScheduleTone(double pitch_hz, Nanos start, Nanos end) override {
    tones_.push_back({pitch_hz, start, end});
  }
  void SilenceTones(Nanos at) override { silences_.push_back(at); }
  void Bell() override { ++bells_; }
  bool InputIsConsole() override { return input_is_console_; }
  bool OutputIsConsole() override { return output_is_console_; }
  void WriteOutput(std::string_view bytes) override { output_.append(bytes); }
  void WriteError(std::string_view bytes) override { error_.append(bytes); }

 private:
  struct Timed {
    Nanos at;
    KeyEvent event;
    bool stop = false;
  };
  Nanos now_ = 0;
  std::deque<KeyEvent> idle_script_;
  std::deque<Timed> timed_script_;  // ordered by time
  std::deque<InputChunk> input_;
  Nanos input_end_ = 0;
  bool input_pending_end_ = false;
  const console::Pixels* pixels_ = nullptr;
  console::Pixels presented_{};
  int presented_changes_ = -1;
  bool input_is_console_ = true;
  bool output_is_console_ = true;
  bool can_open_screen_ = true;
  bool screen_open_ = false;
  const console::Cells* cells_ = nullptr;
  int screen_opens_ = 0;
  std::string output_, error_;
  std::vector<ToneRecord> tones_;
  std::vector<Nanos> silences_;
  int bells_ = 0;
  int frame_changes_ = 0;
  int waits_ = 0;
  long idle_waits_without_script_ = 0;

  bool DeliverDue(Nanos until);
};

}  // namespace testing_support
