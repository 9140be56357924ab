// The square-wave synthesiser behind a back end's audio device, fed by the tone channel's
// schedule (pitch, start, end on the host clock).
//
// Host time maps to sample numbers through an anchor (a host time and the sample that sounds it):
// every tone boundary falls on the sample nearest its time, so a sequence of tones back to back
// is exact in total, whatever the single lengths round to. The anchor is set kDelay behind the
// host clock for the first tone of a sequence, by the last reading of the clock before that tone
// starts, and never moves inside a sequence, so a device that runs a little fast or slow
// stretches nothing. The delay leaves the schedule time to reach the audio thread. A tone that
// arrives after its start has been made (a device that runs fast has used up the delay, or the
// program is very late) is anchored anew and sounds at its full length, with the rest of its
// sequence after it.
//
// Schedule and Silence may be called from another thread than Fill.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "console/host.h"

namespace host {

class ToneSynth {
 public:
  static constexpr console::Nanos kDelay = 80'000'000;  // how late the sound follows the schedule
  // Silence made with no tone due before Fill reports the synthesiser drained.
  static constexpr console::Nanos kTail = 500'000'000;
  static constexpr float kVolume = 0.15f;

  explicit ToneSynth(int sample_rate) : rate_(sample_rate) {}

  void Schedule(double pitch_hz, console::Nanos start, console::Nanos end);
  // Drops the tones that start from `at` on and ends the others at `at`.
  void Silence(console::Nanos at);
  // Makes the next samples of mono sound; `now` is the host clock when the device asks for them.
  // True once a quiet spell has lasted kTail with no tone due: the device may stop.
  bool Fill(float* out, int samples, console::Nanos now);
  // A tone waits or sounds.
  bool Due();

 private:
  struct Tone {
    double pitch;
    console::Nanos start, end;
    bool placed;
    std::int64_t first_sample, end_sample;
  };

  // The sample nearest host time `t` by the anchor.
  std::int64_t SampleAt(console::Nanos t) const;
  // Places the tone at the front; false while its first sample lies beyond this chunk.
  bool Place(Tone& tone, std::int64_t chunk_start, std::int64_t chunk_end, console::Nanos now);

  const int rate_;
  std::mutex mutex_;
  std::deque<Tone> tones_;
  bool anchored_ = false;
  console::Nanos anchor_time_ = 0;
  std::int64_t anchor_sample_ = 0;
  std::int64_t sample_ = 0;       // the next sample to make
  console::Nanos last_end_ = -1;  // end of the last tone placed, for back-to-back tones
  std::int64_t quiet_ = 0;        // samples made since a tone was last due
  double phase_ = 0;
};

}  // namespace host
