// Square waves from the tone schedule, every boundary on the sample nearest its time.
#include "host/window/tone_synth.h"

#include <algorithm>

namespace host {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t ToneSynth::SampleAt(console::Nanos t) const {
  // Whole seconds apart from the rest, so that the product cannot overflow on a long run.
  const std::int64_t d = t - anchor_time_;
  const std::int64_t seconds = FloorDiv(d, kSecond);
  const std::int64_t rest = d - seconds * kSecond;
  return anchor_sample_ + seconds * rate_ + FloorDiv(rest * rate_ + kSecond / 2, kSecond);
}

void ToneSynth::Schedule(double pitch_hz, console::Nanos start, console::Nanos end) {
  std::lock_guard<std::mutex> lock(mutex_);
  tones_.push_back({pitch_hz, start, end, false, 0, 0});
  quiet_ = 0;
}

void ToneSynth::Silence(console::Nanos at) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!tones_.empty() && tones_.back().start >= at) tones_.pop_back();
  for (Tone& tone : tones_) {
    if (tone.end <= at) continue;
    tone.end = at;
    if (tone.placed) tone.end_sample = std::min(tone.end_sample, SampleAt(at));
  }
  last_end_ = std::min(last_end_, at);
}

bool ToneSynth::Due() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !tones_.empty();
}

bool ToneSynth::Place(Tone& tone, std::int64_t chunk_start, std::int64_t chunk_end,
                      console::Nanos now) {
  const bool follows = anchored_ && tone.start == last_end_;
  if (!follows || SampleAt(tone.start) < sample_) {
    // A tone after a pause, or one whose start has been made already (a device that runs fast
    // has used up the delay, or the program is very late): anchored kDelay behind the clock as
    // it reads now, which leaves behind the device's drift and its own buffering at its start.
    // Until the tone's first sample falls in the chunk it waits, anchored anew at every chunk.
    anchored_ = true;
    anchor_time_ = now - kDelay;
    anchor_sample_ = chunk_start;
    if (SampleAt(tone.start) < sample_) {
      // Even that has passed: the tone starts now, whole, and its sequence after it.
      anchor_time_ = tone.start;
      anchor_sample_ = sample_;
    }
    if (SampleAt(tone.start) >= chunk_end) return false;
  }
  tone.placed = true;
  tone.first_sample = SampleAt(tone.start);
  tone.end_sample = SampleAt(tone.end);
  last_end_ = tone.end;
  return true;
}

bool ToneSynth::Fill(float* out, int samples, console::Nanos now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t chunk_start = sample_;
  const std::int64_t tail = kTail * rate_ / kSecond;
  bool drained = false;
  bool waiting = false;  // the next tone starts after this chunk
  for (int i = 0; i < samples; ++i, ++sample_) {
    float v = 0;
    while (!tones_.empty() && !waiting) {
      Tone& tone = tones_.front();
      if (!tone.placed && !Place(tone, chunk_start, chunk_start + samples, now)) {
        waiting = true;
        break;
      }
      if (sample_ >= tone.end_sample) {
        tones_.pop_front();
        continue;
      }
      if (sample_ >= tone.first_sample && tone.pitch > 0) {
        phase_ += tone.pitch / rate_;
        phase_ -= static_cast<long>(phase_);
        v = phase_ < 0.5 ? kVolume : -kVolume;
      }
      break;
    }
    out[i] = v;
    quiet_ = tones_.empty() ? quiet_ + 1 : 0;
    if (quiet_ == tail) drained = true;
  }
  return drained;
}

}  // namespace host
