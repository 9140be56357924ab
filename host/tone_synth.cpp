// Square waves from the tone schedule, sequenced in samples.
#include "host/tone_synth.h"

namespace host {

void ToneSynth::Schedule(double pitch_hz, console::Nanos start, console::Nanos end) {
  std::lock_guard<std::mutex> lock(mutex_);
  tones_.push_back({pitch_hz, start, end, -1, 0});
}

void ToneSynth::Silence(console::Nanos at) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!tones_.empty() && tones_.back().start >= at) tones_.pop_back();
  if (!tones_.empty() && tones_.front().first_sample >= 0) {
    tones_.resize(1);
    Tone& sounding = tones_.front();
    sounding.end = at;
    sounding.samples = 0;  // it is popped at the next sample
  } else {
    tones_.clear();
  }
}

void ToneSynth::Fill(float* out, int samples, console::Nanos now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const console::Nanos expected = base_ + sample_ * 1'000'000'000 / rate_;
  if (base_ == 0 || expected - now > kResync || now - expected > kResync) {
    base_ = now - sample_ * 1'000'000'000 / rate_;
  }
  for (int i = 0; i < samples; ++i, ++sample_) {
    float v = 0;
    while (!tones_.empty()) {
      Tone& tone = tones_.front();
      if (tone.first_sample < 0) Place(tone);
      if (sample_ < tone.first_sample) break;
      if (sample_ >= tone.first_sample + tone.samples) {
        last_end_ = tone.end;
        last_end_sample_ = tone.first_sample + tone.samples;
        tones_.pop_front();
        continue;
      }
      if (tone.pitch > 0) {
        phase_ += tone.pitch / rate_;
        phase_ -= static_cast<long>(phase_);
        v = phase_ < 0.5 ? kVolume : -kVolume;
      }
      break;
    }
    out[i] = v;
  }
}

void ToneSynth::Place(Tone& tone) {
  tone.samples = SamplesIn(tone.end - tone.start);
  if (tone.start == last_end_ && last_end_sample_ >= sample_) {
    tone.first_sample = last_end_sample_;
  } else {
    const std::int64_t at = SamplesIn(tone.start + kDelay - base_);
    tone.first_sample = at > sample_ ? at : sample_;
  }
}

}  // namespace host
