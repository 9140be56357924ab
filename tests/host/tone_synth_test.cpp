// The audio side of the tones: back to back without gaps and exact in length whatever the
// device's pace, cut off at once by silence, and a tone after a pause placed by the clock.
#include "host/tone_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using console::Nanos;

constexpr int kRate = 48000;
constexpr double kStepSeconds = 2048.0 / 1193182.0;

Nanos StepTime(std::int64_t step) {
  return static_cast<Nanos>(std::llround(static_cast<double>(step) * kStepSeconds * 1e9));
}

struct ScheduledTone {
  double pitch;
  Nanos start, end;
};

// Renders `seconds` of sound in uneven chunks; the device's clock runs at `pace` times real time.
// Each tone of `later` reaches the synthesiser only shortly before it starts, as the program
// issues them: it runs ahead of the sound by about a tone.
std::vector<float> Render(host::ToneSynth& synth, double seconds, double pace,
                          std::vector<ScheduledTone> later = {}) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  const int chunks[] = {512, 480, 1024, 97, 700};
  std::size_t done = 0, next = 0;
  for (int i = 0; done < out.size(); ++i) {
    const int n = std::min<int>(chunks[i % 5], static_cast<int>(out.size() - done));
    const Nanos now = static_cast<Nanos>(static_cast<double>(done) / kRate / pace * 1e9) + 1;
    for (; next < later.size() && later[next].start <= now + 30'000'000; ++next) {
      synth.Schedule(later[next].pitch, later[next].start, later[next].end);
    }
    synth.Fill(out.data() + done, n, now);
    done += static_cast<std::size_t>(n);
  }
  return out;
}

struct Sounding {
  std::size_t first = 0, last = 0;  // first and one past the last sounding sample
  int runs = 0;                     // separate stretches of sound
};

Sounding Measure(const std::vector<float>& out) {
  Sounding s;
  bool in = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0 && !in) {
      if (s.runs++ == 0) s.first = i;
      in = true;
    }
    if (out[i] == 0 && in) in = false;
    if (out[i] != 0) s.last = i + 1;
  }
  return s;
}

// The 19 tones of the wrong-answer sweep, back to back on the host clock from step 1.
std::vector<ScheduledTone> Sweep() {
  const int steps[] = {15, 15, 16, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 22, 24, 24, 25, 25, 27};
  std::vector<ScheduledTone> tones;
  std::int64_t step = 1;
  for (int i = 0; i < 19; ++i) {
    const double pitch = 1193182.0 / std::floor(1193180.0 / (440 + 20 * i));
    tones.push_back({pitch, StepTime(step), StepTime(step + steps[i])});
    step += steps[i];
  }
  return tones;
}

void ScheduleAll(host::ToneSynth& synth, const std::vector<ScheduledTone>& tones) {
  for (const ScheduledTone& t : tones) synth.Schedule(t.pitch, t.start, t.end);
}

TEST(ToneSynth, SweepSoundsBackToBackAtAnyDevicePace) {
  const std::vector<ScheduledTone> sweep = Sweep();
  ASSERT_EQ(sweep.back().end, StepTime(386));  // 385 steps from step 1
  for (double pace : {1.0, 1.06, 0.97}) {
    SCOPED_TRACE(pace);
    host::ToneSynth synth(kRate);
    const Sounding s = Measure(Render(synth, 1.5, pace, sweep));
    EXPECT_EQ(s.runs, 1) << "a gap opened inside the sweep";
    const double expected = 385 * kStepSeconds * kRate;
    EXPECT_NEAR(static_cast<double>(s.last - s.first), expected, 19.0);
  }
}

TEST(ToneSynth, PitchOfASquareWave) {
  host::ToneSynth synth(kRate);
  synth.Schedule(1000.0, StepTime(1), StepTime(1 + 330));
  const std::vector<float> out = Render(synth, 1.0, 1.0);
  int rises = 0;
  for (std::size_t i = 1; i < out.size(); ++i) rises += out[i - 1] < 0 && out[i] > 0;
  const double seconds = 330 * kStepSeconds;
  EXPECT_NEAR(rises / seconds, 1000.0, 5.0);
}

TEST(ToneSynth, SilenceCutsTheSoundingToneAndDropsTheRest) {
  host::ToneSynth synth(kRate);
  ScheduleAll(synth, Sweep());
  std::vector<float> out(kRate / 10);  // 100 ms: the sweep is sounding by then
  synth.Fill(out.data(), static_cast<int>(out.size()), 1);
  ASSERT_GT(Measure(out).runs, 0);
  synth.Silence(100'000'000);
  std::vector<float> after(kRate);
  synth.Fill(after.data(), static_cast<int>(after.size()), 100'000'001);
  EXPECT_EQ(Measure(after).runs, 0);
}

TEST(ToneSynth, ToneAfterAPauseStartsByTheClock) {
  host::ToneSynth synth(kRate);
  std::vector<float> quiet(kRate / 2);
  synth.Fill(quiet.data(), static_cast<int>(quiet.size()), 1);
  const Nanos start = 700'000'000;  // 0.7 s on the host clock
  synth.Schedule(800.0, start, start + 50'000'000);
  std::vector<float> out(kRate);
  synth.Fill(out.data(), static_cast<int>(out.size()), 500'000'001);
  const Sounding s = Measure(out);
  const double at = (start + host::ToneSynth::kDelay) / 1e9 * kRate - quiet.size();
  EXPECT_NEAR(static_cast<double>(s.first), at, 2.0);
  EXPECT_NEAR(static_cast<double>(s.last - s.first), 0.05 * kRate, 2.0);
}

}  // namespace
