// The audio side of the tones: sequences from the tone channel sound back to back and exact in
// total to one sample, whatever the device's pace, a late audio thread or a late program; silence
// cuts at its time; a tone after a pause is placed by the clock; a quiet synthesiser says so once.
#include "host/window/tone_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "console/tones.h"
#include "tests/support/fake_host.h"

namespace {

using console::Nanos;

constexpr int kRate = 48000;
constexpr Nanos kMs = 1'000'000;

// A tone as the channel hands it over, and the host time it does so.
struct Delivery {
  double pitch;
  Nanos start, end, at;
};

// The real tone channel on a virtual clock, recording what it hands to the back end and when.
class ProducerHost final : public testing_support::FakeHost {
 public:
  void ScheduleTone(double pitch_hz, Nanos start, Nanos end) override {
    deliveries.push_back({pitch_hz, start, end, Now()});
  }
  std::vector<Delivery> deliveries;
};

std::vector<Delivery> Produce(const std::function<void(console::ToneChannel&)>& play) {
  ProducerHost host;
  console::ToneChannel channel(host, [] {});
  play(channel);
  return host.deliveries;
}

void PlaySweep(console::ToneChannel& channel) {
  for (int f = 440; f <= 800; f += 20) {
    channel.PlayTone(f, static_cast<console::Number>(f / 1000.0));
  }
}

struct Device {
  double pace = 1.0;              // the device's clock against the host's
  Nanos late = 0;                 // how late the program hands over each tone
  bool late_after_start = false;  // `late` counts from the tone's own start, not its hand-over
  bool starved = false;           // the audio thread is called late now and then
  int primed = 0;  // chunks the device takes at once when it opens (its buffer), at the first tone
};

// Renders `seconds` of sound in uneven chunks, handing each tone over when the device's host
// time reaches its hand-over time.
std::vector<float> Render(host::ToneSynth& synth, const std::vector<Delivery>& tones,
                          double seconds, const Device& device = {}) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  const int chunks[] = {512, 480, 1024, 97, 700};
  const Nanos starving[] = {0, 14 * kMs, 3 * kMs, 0, 9 * kMs};
  std::size_t done = 0, next = 0, buffered = 0;
  for (int i = 0; done < out.size(); ++i) {
    const int n = std::min<int>(chunks[i % 5], static_cast<int>(out.size() - done));
    if (i < device.primed) buffered += static_cast<std::size_t>(n);
    const double played = static_cast<double>(done > buffered ? done - buffered : 0);
    const Nanos opened = device.primed > 0 ? tones.front().at + device.late : 0;
    Nanos now = opened + static_cast<Nanos>(played / kRate / device.pace * 1e9) + 1;
    if (device.starved) now += starving[i % 5];
    for (; next < tones.size(); ++next) {
      const Delivery& t = tones[next];
      if ((device.late_after_start ? t.start : t.at) + device.late > now) break;
      synth.Schedule(t.pitch, t.start, t.end);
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
    if (out[i] == 0) in = false;
    if (out[i] != 0) s.last = i + 1;
  }
  return s;
}

double ExactSamples(const std::vector<Delivery>& tones) {
  return static_cast<double>(tones.back().end - tones.front().start) * kRate / 1e9;
}

TEST(ToneSynth, SequencesAreExactInTotalAndWithoutGaps) {
  const std::vector<Delivery> sweep = Produce(PlaySweep);
  const std::vector<Delivery> beeps = Produce([](console::ToneChannel& channel) {
    channel.PlayTone(1000, 1);
    PlaySweep(channel);
    channel.PlayTone(1000, 1);
  });
  ASSERT_EQ(sweep.size(), 19u);
  ASSERT_NEAR(ExactSamples(sweep), 385 * console::kToneStepSeconds * kRate, 0.01);
  ASSERT_NEAR(ExactSamples(beeps), (385 + 66) * console::kToneStepSeconds * kRate, 0.01);
  struct Case {
    const char* name;
    Device device;
  } cases[] = {
      {"steady device", {}},
      {"fast device", {1.06}},
      {"slow device", {0.97}},
      {"starved audio thread", {1.0, 0, false, true}},
      {"program 30 ms late with each tone", {1.0, 30 * kMs}},
      {"program 30 ms late after each tone's start", {1.0, 30 * kMs, true}},
      {"starved thread and late program", {1.0, 30 * kMs, false, true}},
      {"device buffering 3,800 samples as it opens", {1.0, 30 * kMs, false, false, 7}},
  };
  for (const Case& c : cases) {
    for (const std::vector<Delivery>* tones : {&sweep, &beeps}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << tones->size() << " tones");
      host::ToneSynth synth(kRate);
      const Sounding s = Measure(Render(synth, *tones, 1.5, c.device));
      EXPECT_EQ(s.runs, 1) << "a gap opened inside the sequence";
      EXPECT_NEAR(static_cast<double>(s.last - s.first), ExactSamples(*tones), 1.0);
    }
  }
}

// A device much faster than the clock outruns any delay in a long sequence; it loses one gap
// when it does, not one at every tone after.
TEST(ToneSynth, AFastDeviceGetsItsMarginBack) {
  const std::vector<Delivery> sweeps = Produce([](console::ToneChannel& channel) {
    for (int i = 0; i < 4; ++i) PlaySweep(channel);
  });
  host::ToneSynth synth(kRate);
  const Sounding s = Measure(Render(synth, sweeps, 3.0, {1.06}));
  EXPECT_GE(s.runs, 2);
  EXPECT_LE(s.runs, 3);
}

TEST(ToneSynth, PitchOfASquareWave) {
  host::ToneSynth synth(kRate);
  const Nanos length = 566 * kMs;
  const std::vector<float> out = Render(synth, {{1000.0, kMs, kMs + length, 0}}, 1.0);
  int rises = 0;
  for (std::size_t i = 1; i < out.size(); ++i) rises += out[i - 1] < 0 && out[i] > 0;
  EXPECT_NEAR(rises / (length / 1e9), 1000.0, 3.0);
}

TEST(ToneSynth, SilenceEndsTheSoundingToneAtItsTimeAndDropsTheRest) {
  host::ToneSynth synth(kRate);
  for (const Delivery& t : Produce(PlaySweep)) synth.Schedule(t.pitch, t.start, t.end);
  std::vector<float> out(kRate / 5);  // 200 ms from host time 0: the sweep sounds from 81.7 ms
  synth.Fill(out.data(), kRate / 10, 1);
  const Nanos at = 100 * kMs;
  synth.Silence(at);
  synth.Fill(out.data() + kRate / 10, kRate / 10, at);
  const Sounding s = Measure(out);
  EXPECT_EQ(s.runs, 1);
  EXPECT_NEAR(static_cast<double>(s.last), (at + host::ToneSynth::kDelay) / 1e9 * kRate, 1.0);
  EXPECT_FALSE(synth.Due());
}

TEST(ToneSynth, ToneAfterAPauseIsPlacedByTheClockAndALateOneIsNotCut) {
  host::ToneSynth synth(kRate);
  std::vector<float> quiet(kRate / 2);
  synth.Fill(quiet.data(), static_cast<int>(quiet.size()), 1);
  // The device was stopped and starts again: its clock jumps from 0.5 s to 2 s.
  const Nanos on_time = 2'100 * kMs, late = 1'900 * kMs, length = 50 * kMs;
  synth.Schedule(800.0, on_time, on_time + length);
  std::vector<float> out(kRate);
  synth.Fill(out.data(), kRate / 2, 2'000 * kMs);
  Sounding s = Measure(out);
  EXPECT_NEAR(static_cast<double>(s.first),
              (on_time + host::ToneSynth::kDelay - 2'000 * kMs) / 1e9 * kRate, 1.0);
  EXPECT_NEAR(static_cast<double>(s.last - s.first), length / 1e9 * kRate, 1.0);

  // A tone whose start has passed by the time its samples are made starts at once, whole.
  synth.Schedule(800.0, late, late + length);
  synth.Fill(out.data(), kRate / 2, 3'000 * kMs);
  s = Measure(std::vector<float>(out.begin(), out.begin() + kRate / 2));
  EXPECT_EQ(s.first, 0u);
  EXPECT_NEAR(static_cast<double>(s.last), length / 1e9 * kRate, 1.0);
}

TEST(ToneSynth, ReportsOnceWhenQuietForItsTail) {
  host::ToneSynth synth(kRate);
  std::vector<float> out(kRate / 10);
  const int n = static_cast<int>(out.size());
  auto spell = [&](Nanos from) {
    int reports = 0, fills = 0;
    for (; fills < 20; ++fills) reports += synth.Fill(out.data(), n, from + fills * 100 * kMs);
    return reports;
  };
  EXPECT_EQ(spell(1), 1);
  synth.Schedule(800.0, 2'000 * kMs, 2'100 * kMs);
  EXPECT_TRUE(synth.Due());
  // The tone sounds kDelay after 2 s for 100 ms; the quiet from then on is reported kTail later.
  int reports = 0;
  Nanos reported_at = 0;
  for (int i = 0; i < 20; ++i) {
    const Nanos now = 2'000 * kMs + i * 100 * kMs;
    if (synth.Fill(out.data(), n, now)) {
      ++reports;
      reported_at = now + 100 * kMs;
    }
  }
  EXPECT_EQ(reports, 1);
  const Nanos quiet = 2'100 * kMs + host::ToneSynth::kDelay;
  EXPECT_GE(reported_at, quiet + host::ToneSynth::kTail);
  EXPECT_LE(reported_at, quiet + host::ToneSynth::kTail + 100 * kMs);
  EXPECT_FALSE(synth.Due());
}

}  // namespace
