// Square waves from the tone schedule, every boundary on the sample nearest its time.
#include "host/tone_synth.h"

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

void ToneSynth::Place(Tone& tone, std::int64_t chunk_start, console::Nanos now) {
  if (!anchored_ || tone.start != last_end_) {
    // A tone after a pause: the anchor holds while the device keeps to the clock.
    const console::Nanos wanted = now - kDelay;  // the host time chunk_start should sound
    const console::Nanos held =
        anchor_time_ + (chunk_start - anchor_sample_) * kSecond / rate_;  // what the anchor says
    if (!anchored_ || held - wanted > kResync || wanted - held > kResync) {
      anchored_ = true;
      anchor_time_ = wanted;
      anchor_sample_ = chunk_start;
    }
  }
  if (SampleAt(tone.start) < sample_) {
    // Its start has been made already: the device has run ahead of the clock, or the program is
    // late. Anchored kDelay behind the clock again, the sequence gets its margin back; where even
    // that has passed, the tone starts now. Either way it sounds whole.
    anchor_time_ = now - kDelay;
    anchor_sample_ = chunk_start;
    if (SampleAt(tone.start) < sample_) {
      anchor_time_ = tone.start;
      anchor_sample_ = sample_;
    }
  }
  tone.placed = true;
  tone.first_sample = SampleAt(tone.start);
  tone.end_sample = SampleAt(tone.end);
  last_end_ = tone.end;
}

bool ToneSynth::Fill(float* out, int samples, console::Nanos now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t chunk_start = sample_;
  const std::int64_t tail = kTail * rate_ / kSecond;
  bool drained = false;
  for (int i = 0; i < samples; ++i, ++sample_) {
    float v = 0;
    while (!tones_.empty()) {
      Tone& tone = tones_.front();
      if (!tone.placed) Place(tone, chunk_start, now);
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
