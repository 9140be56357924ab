// The tone channel over the fake host's virtual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "console/failure.h"
#include "console/tones.h"
#include "tests/support/failure_capture.h"
#include "tests/support/fake_host.h"

namespace {

using console::Nanos;
using console::ProgramEnd;
using console::ToneChannel;
using testing_support::FakeHost;

__extension__ typedef __int128 Wide;

// The first nanosecond of tone step k after `epoch`: ceil(k * 2048e9 / 1193182).
Nanos StepTime(std::int64_t k, Nanos epoch = 0) {
  Wide num = static_cast<Wide>(k) * 2048 * 1'000'000'000;
  Wide den = 1193182;
  return epoch + static_cast<Nanos>((num + den - 1) / den);
}

using testing_support::FailureIn;

float SweepDuration(int f) {
  return static_cast<float>(f) / 1000.0f;
}

double Pitch(int f) {
  return 1193182.0 / (1193180 / f);
}

// The first step from `now` on in which at most one tone waits and the sounding one has at most
// one step left, found by looking at every step.
std::int64_t ReadyStep(const std::deque<ToneChannel::Tone>& tones, std::int64_t now) {
  for (std::int64_t c = now;; ++c) {
    int waiting = 0;
    bool ok = true;
    for (const auto& t : tones) {
      if (t.start + t.length <= c) continue;
      if (t.start > c) {
        ++waiting;
      } else if (t.start + t.length - c > 1) {
        ok = false;
      }
    }
    if (ok && waiting <= 1) return c;
  }
}

struct Fixture {
  FakeHost host;
  int breaks = 0;
  ToneChannel tones{host, [this] { ++breaks; }};
};

TEST(Tones, StepClockIsExactWithoutDrift) {
  FakeHost host;
  host.Advance(777);  // the epoch need not be 0
  ToneChannel tones(host, [] {});
  EXPECT_EQ(tones.CurrentStep(), 0);
  const std::int64_t steps[] = {1, 2, 3, 582, 583, 1193182, 1000000007, 4000000000LL};
  for (std::int64_t k : steps) {
    Nanos at = StepTime(k, 777);
    host.Advance(at - 1 - host.Now());
    EXPECT_EQ(tones.CurrentStep(), k - 1) << k;
    host.Advance(1);
    EXPECT_EQ(tones.CurrentStep(), k) << k;
  }
  // 1193182 steps are exactly 2048 s.
  EXPECT_EQ(StepTime(1193182, 777), 777 + 2048LL * 1'000'000'000);
}

TEST(Tones, LengthsTable) {
  struct Row {
    std::vector<int> frequencies;
    std::int64_t n, steps;
  };
  const Row rows[] = {
      {{440, 460}, 10, 15}, {{480, 500, 520}, 11, 16}, {{540, 560}, 12, 18},
      {{580, 600}, 13, 19}, {{620, 640}, 14, 21},      {{660, 680, 700}, 15, 22},
      {{720, 740}, 16, 24}, {{760, 780}, 17, 25},      {{800}, 18, 27},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.steps, row.n + row.n / 2);
    for (int f : row.frequencies) {
      Fixture x;
      x.tones.PlayTone(f, SweepDuration(f));
      auto pending = x.tones.Pending();
      ASSERT_EQ(pending.size(), 1u) << f;
      EXPECT_EQ(pending[0].length, row.steps) << f;
      EXPECT_EQ(pending[0].start, 1) << f;
      EXPECT_DOUBLE_EQ(pending[0].pitch_hz, Pitch(f)) << f;
    }
  }
  // The reward tone: 1000 Hz for 1 tick is n = 22, 33 steps.
  Fixture x;
  x.tones.PlayTone(1000, 1);
  EXPECT_EQ(x.tones.Pending().at(0).length, 33);
  // Long durations: n is capped at 65535, and so is the length.
  Fixture y;
  y.tones.PlayTone(1000, 65535);
  EXPECT_EQ(y.tones.Pending().at(0).length, 65535);
  Fixture z;
  z.tones.PlayTone(1000, 2000);  // n = 44000, length 66000 capped
  EXPECT_EQ(z.tones.Pending().at(0).length, 65535);
  Fixture w;
  w.tones.PlayTone(1000, 1000);  // n = 22000, length 33000
  EXPECT_EQ(w.tones.Pending().at(0).length, 33000);
  // Halves to even: 22 x 0.75 = 16.5 gives 16 (24 steps); 22 x 0.25 = 5.5 gives 6 (9 steps).
  Fixture h;
  h.tones.PlayTone(1000, 0.75f);
  h.tones.PlayTone(1000, 0.25f);
  EXPECT_EQ(h.tones.Pending().at(0).length, 24);
  EXPECT_EQ(h.tones.Pending().at(1).length, 9);
}

TEST(Tones, RewardToneFromIdleReturnsAtOnce) {
  Fixture x;
  x.host.Advance(5'000'000);
  std::int64_t step = x.tones.CurrentStep();
  EXPECT_TRUE(x.tones.Idle());
  x.tones.PlayTone(1000, 1);
  EXPECT_EQ(x.host.Now(), 5'000'000);  // no wait
  EXPECT_EQ(x.host.Waits(), 0);
  EXPECT_EQ(x.breaks, 0);
  ASSERT_EQ(x.host.Tones().size(), 1u);
  const auto& t = x.host.Tones()[0];
  EXPECT_DOUBLE_EQ(t.pitch_hz, 1193182.0 / 1193);
  EXPECT_EQ(t.start, StepTime(step + 1));  // from the next tone step
  EXPECT_EQ(t.end, StepTime(step + 1 + 33));
  EXPECT_FALSE(x.tones.Idle());
  // It sounds for 33 steps, then the channel is idle by itself.
  x.host.Advance(StepTime(step + 34) - 1 - x.host.Now());
  EXPECT_FALSE(x.tones.Idle());
  x.host.Advance(1);
  EXPECT_TRUE(x.tones.Idle());
  EXPECT_TRUE(x.tones.Pending().empty());
}

TEST(Tones, WaitIdleWaitsForTheLastTone) {
  Fixture x;
  x.tones.PlayTone(1000, 1);
  x.tones.PlayTone(500, 0.5f);
  x.tones.WaitIdle();
  EXPECT_TRUE(x.tones.Idle());
  EXPECT_EQ(x.host.Now(), StepTime(1 + 33 + 16));
  x.tones.WaitIdle();  // idle: returns at once
  EXPECT_EQ(x.host.Now(), StepTime(1 + 33 + 16));
}

TEST(Tones, SweepPlaysBackToBackAndEachCallWaitsOnlyAsLongAsTheRuleSays) {
  Fixture x;
  int calls = 0;
  for (int f = 440; f <= 800; f += 20) {
    auto before = x.tones.Pending();
    std::int64_t ready = ReadyStep(before, x.tones.CurrentStep());
    Nanos called_at = x.host.Now();
    std::int64_t called_step = x.tones.CurrentStep();
    x.tones.PlayTone(f, SweepDuration(f));
    ++calls;
    // The clock at the return: unchanged when the rule held at the call, else the first
    // nanosecond of the step in which it first holds.
    if (ready == called_step) {
      EXPECT_EQ(x.host.Now(), called_at) << f;
    } else {
      EXPECT_EQ(x.host.Now(), StepTime(ready)) << f;
    }
    EXPECT_EQ(x.tones.CurrentStep(), ready) << f;
    // At the return at most two tones wait (the new one included) and the sounding one has at
    // most one step left.
    auto after = x.tones.Pending();
    std::int64_t step = x.tones.CurrentStep();
    int waiting = 0;
    for (const auto& t : after) {
      if (t.start > step) {
        ++waiting;
      } else {
        EXPECT_LE(t.start + t.length - step, 1) << f;
      }
    }
    EXPECT_LE(waiting, 2) << f;
  }
  EXPECT_EQ(calls, 19);
  const auto& rec = x.host.Tones();
  ASSERT_EQ(rec.size(), 19u);
  for (std::size_t i = 1; i < rec.size(); ++i) {
    EXPECT_EQ(rec[i].start, rec[i - 1].end) << i;  // back to back, no gap
    EXPECT_DOUBLE_EQ(rec[i].pitch_hz, Pitch(440 + 20 * static_cast<int>(i)));
  }
  EXPECT_EQ(rec.front().start, StepTime(1));
  EXPECT_EQ(rec.back().end, StepTime(1 + 385));  // 385 steps in all
  EXPECT_GT(x.breaks, 0);                        // CheckBreak ran while waiting
  EXPECT_LE(x.host.Waits(), 19);                 // one wait per call at most: no spinning
  // The loop ran ahead of the sound: when it ends, 760 Hz has one step left and 780 and 800 Hz
  // wait.
  auto left = x.tones.Pending();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_DOUBLE_EQ(left[0].pitch_hz, Pitch(760));
  EXPECT_EQ(left[0].start + left[0].length - x.tones.CurrentStep(), 1);
  x.tones.WaitIdle();
  EXPECT_EQ(x.host.Now(), StepTime(386));
}

TEST(Tones, TypedKeysDoNotMakeTheWaitSpin) {
  Fixture x;
  x.host.Type("123");
  for (int f = 440; f <= 800; f += 20) x.tones.PlayTone(f, SweepDuration(f));
  EXPECT_EQ(x.host.Tones().back().end, StepTime(386));
  EXPECT_LE(x.host.Waits(), 20);
  EXPECT_TRUE(x.host.Events().HasKey());  // the keys stay in the buffer
}

TEST(Tones, DurationZeroStopsTheSweepAtOnce) {
  Fixture x;
  for (int f = 440; f <= 600; f += 20) x.tones.PlayTone(f, SweepDuration(f));
  EXPECT_FALSE(x.tones.Idle());
  Nanos now = x.host.Now();
  std::size_t scheduled = x.host.Tones().size();
  x.tones.PlayTone(620, 0);
  EXPECT_EQ(x.host.Now(), now);  // no wait
  ASSERT_EQ(x.host.Silences().size(), 1u);
  EXPECT_EQ(x.host.Silences()[0], now);
  EXPECT_TRUE(x.tones.Pending().empty());
  EXPECT_TRUE(x.tones.Idle());
  EXPECT_EQ(x.host.Tones().size(), scheduled);
  // The next tone starts from the next step, as from idle.
  std::int64_t step = x.tones.CurrentStep();
  x.tones.PlayTone(1000, 1);
  EXPECT_EQ(x.tones.Pending().at(0).start, step + 1);
}

TEST(Tones, SilenceDropsEverything) {
  Fixture x;
  x.tones.PlayTone(1000, 1);
  x.tones.PlayTone(1000, 1);
  x.tones.Silence();
  EXPECT_TRUE(x.tones.Idle());
  EXPECT_EQ(x.host.Silences().size(), 1u);
}

TEST(Tones, TooShortDoesNothing) {
  Fixture x;
  x.tones.PlayTone(440, 0.01f);
  x.tones.PlayTone(440, 0.02f);  // 0.44 rounds to 0
  EXPECT_TRUE(x.tones.Idle());
  EXPECT_TRUE(x.host.Tones().empty());
  EXPECT_TRUE(x.host.Silences().empty());
  x.tones.PlayTone(440, 0.023f);  // 0.506 rounds to 1: one step
  EXPECT_EQ(x.tones.Pending().at(0).length, 1);
}

TEST(Tones, BadArgumentsFailAndChangeNothing) {
  Fixture x;
  x.tones.PlayTone(1000, 1);
  auto pending = x.tones.Pending();
  struct Row {
    int frequency;
    float duration;
    int number;
  };
  const Row rows[] = {
      {20, 1, console::kIllegalFunctionCall},
      {36, 1, console::kIllegalFunctionCall},
      {1, 1, console::kIllegalFunctionCall},
      {-1, 1, console::kIllegalFunctionCall},
      {-440, 1, console::kIllegalFunctionCall},
      {32768, 1, console::kIllegalFunctionCall},
      {440, -1, console::kIllegalFunctionCall},
      {440, -0.001f, console::kIllegalFunctionCall},
      {440, 65536, console::kIllegalFunctionCall},
      {440, 65535.5f, console::kIllegalFunctionCall},
      {440, 1e9f, console::kIllegalFunctionCall},
      {440, 2147483648.0f, console::kOverflow},
      {440, 1e10f, console::kOverflow},
      {440, 3e38f, console::kOverflow},
      {20, -1, console::kIllegalFunctionCall},
      {20, 1e10f, console::kOverflow},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FailureIn([&] { x.tones.PlayTone(row.frequency, row.duration); }), row.number)
        << row.frequency << " " << row.duration;
    auto now = x.tones.Pending();
    ASSERT_EQ(now.size(), pending.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i].start, pending[i].start);
      EXPECT_EQ(now[i].length, pending[i].length);
    }
  }
  EXPECT_EQ(x.host.Tones().size(), 1u);
  EXPECT_TRUE(x.host.Silences().empty());
  // 65535.4 rounds to 65535: legal.
  EXPECT_EQ(FailureIn([&] { x.tones.PlayTone(440, 65535.4f); }), 0);
}

TEST(Tones, BadFrequencyFromIdleFailsAtOnce) {
  Fixture x;
  EXPECT_EQ(FailureIn([&] { x.tones.PlayTone(20, 1); }), console::kIllegalFunctionCall);
  EXPECT_TRUE(x.tones.Idle());
  EXPECT_TRUE(x.host.Tones().empty());
  EXPECT_EQ(x.host.Now(), 0);
}

TEST(Tones, PitchFormula) {
  struct Row {
    int frequency;
    double pitch;
  };
  const Row rows[] = {
      {37, 1193182.0 / 32248},  {440, 1193182.0 / 2711}, {800, 1193182.0 / 1491},
      {1000, 1193182.0 / 1193}, {32767, 1193182.0 / 36}, {0, 0},
  };
  for (const Row& row : rows) {
    Fixture x;
    x.tones.PlayTone(row.frequency, 1);
    ASSERT_EQ(x.host.Tones().size(), 1u);
    EXPECT_DOUBLE_EQ(x.host.Tones()[0].pitch_hz, row.pitch) << row.frequency;
    EXPECT_DOUBLE_EQ(x.tones.Pending().at(0).pitch_hz, row.pitch) << row.frequency;
  }
}

TEST(Tones, PauseToneTakesItsPlace) {
  Fixture x;
  x.tones.PlayTone(0, 1);
  x.tones.PlayTone(1000, 1);
  auto p = x.tones.Pending();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].pitch_hz, 0);
  EXPECT_EQ(p[1].start, p[0].start + 33);
}

TEST(Tones, CheckBreakRunsWhileWaitingAndCanEndTheWait) {
  FakeHost host;
  int calls = 0;
  ToneChannel tones(host, [&] {
    if (++calls == 1) console::RaiseBreak();
  });
  tones.PlayTone(1000, 1);
  tones.PlayTone(1000, 1);
  EXPECT_EQ(calls, 0);  // no wait yet: one tone waits
  auto before = tones.Pending();
  ProgramEnd::Kind kind = ProgramEnd::Kind::kNormal;
  try {
    tones.PlayTone(1000, 1);
  } catch (const ProgramEnd& end) {
    kind = end.kind;
  }
  EXPECT_EQ(kind, ProgramEnd::Kind::kBreak);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tones.Pending().size(), before.size());
  EXPECT_EQ(host.Tones().size(), 2u);
  tones.PlayTone(1000, 1);  // the next call waits and appends
  EXPECT_GE(calls, 2);
  EXPECT_EQ(host.Tones().size(), 3u);
  EXPECT_EQ(host.Tones()[2].start, host.Tones()[1].end);
}

TEST(Tones, AToneAfterTheChannelFellIdleStartsAtTheNextStep) {
  Fixture x;
  x.tones.PlayTone(1000, 1);
  x.host.Advance(StepTime(34) - x.host.Now());  // the tone's steps are over exactly now
  EXPECT_TRUE(x.tones.Idle());
  x.tones.PlayTone(1000, 1);
  EXPECT_EQ(x.tones.Pending().at(0).start, 35);
}

}  // namespace
