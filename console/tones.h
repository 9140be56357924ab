// The tone channel: queued square-wave tones on their own clock of tone steps
// (2048/1193182 s each), beside the program. PlayTone waits for room, then appends.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "console/host.h"
#include "console/numbers.h"

namespace console {

inline constexpr double kToneStepSeconds = 2048.0 / 1193182.0;

class ToneChannel {
 public:
  struct Tone {
    double pitch_hz;      // 0 for an inaudible pause
    std::int64_t start;   // first tone step, counted from the channel's epoch
    std::int64_t length;  // in tone steps
  };

  // check_break runs on every pass of a wait for an earlier tone.
  ToneChannel(Host& host, std::function<void()> check_break);

  void PlayTone(int frequency, Number duration);
  // Stops the sounding tone and drops the waiting ones; the channel is idle.
  void Silence();
  // Waits until the channel is idle (the bell waits for this).
  void WaitIdle();

  bool Idle();
  // The tone step that the host clock is in now.
  std::int64_t CurrentStep();
  // Tones not yet over, sounding one first (for tests and back ends).
  std::deque<Tone> Pending();

 private:
  Nanos TimeOfStep(std::int64_t step) const;
  void DropFinished(std::int64_t step);

  Host& host_;
  std::function<void()> check_break_;
  Nanos epoch_;
  std::deque<Tone> tones_;  // back to back; the first may be sounding
};

}  // namespace console
