// The square-wave synthesiser behind a back end's audio device, fed by the tone channel's
// schedule (pitch, start, end on the host clock). Tones are sequenced in samples: one that follows
// another back to back starts on the very sample where the other ends, so lengths stay exact and
// no gap opens whatever the device's pace. A tone after a pause is placed by the host clock,
// kDelay late, which leaves the schedule time to reach the audio thread before its samples are
// made. Schedule and Silence may be called from another thread than Fill.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "console/host.h"

namespace host {

class ToneSynth {
 public:
  static constexpr console::Nanos kDelay = 60'000'000;  // how late the sound follows the schedule
  static constexpr console::Nanos kResync =
      30'000'000;  // a drift of the device past this is mended
  static constexpr float kVolume = 0.15f;

  explicit ToneSynth(int sample_rate) : rate_(sample_rate) {}

  void Schedule(double pitch_hz, console::Nanos start, console::Nanos end);
  // Drops the tones that start from `at` on and stops the sounding one at once.
  void Silence(console::Nanos at);
  // Makes the next samples of mono sound; `now` is the host clock when the device asks for them.
  void Fill(float* out, int samples, console::Nanos now);

 private:
  struct Tone {
    double pitch;
    console::Nanos start, end;
    std::int64_t first_sample;  // -1 until placed
    std::int64_t samples;
  };

  void Place(Tone& tone);
  std::int64_t SamplesIn(console::Nanos span) const { return span * rate_ / 1'000'000'000; }

  const int rate_;
  std::mutex mutex_;
  std::deque<Tone> tones_;
  console::Nanos base_ = 0;  // host time of sample 0
  std::int64_t sample_ = 0;
  console::Nanos last_end_ = -1;
  std::int64_t last_end_sample_ = -1;
  double phase_ = 0;
};

}  // namespace host
