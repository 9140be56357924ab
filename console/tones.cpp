// The tone channel. Tones lie back to back on a grid of tone steps counted from the
// channel's epoch; the channel keeps no clock of its own: which tone sounds is read off the host
// clock, and the host is told each tone's start and end when it is appended.
#include "console/tones.h"

#include "console/failure.h"

namespace console {

namespace {

// One tone step is kStepNumerator / kStepDenominator nanoseconds (2048/1193182 s).
constexpr std::int64_t kStepNumerator = 2048LL * 1'000'000'000LL;
constexpr std::int64_t kStepDenominator = 1193182;
constexpr std::int64_t kMaxLength = 65535;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// floor(ns * kStepDenominator / kStepNumerator), exactly, without overflow.
std::int64_t StepOfNanos(std::int64_t ns) {
  std::int64_t q = FloorDiv(ns, kStepNumerator);
  std::int64_t r = ns - q * kStepNumerator;  // 0 <= r < 2.048e12, so r * 1193182 fits
  return q * kStepDenominator + r * kStepDenominator / kStepNumerator;
}

// ceil(step * kStepNumerator / kStepDenominator): the first nanosecond of the step.
std::int64_t NanosOfStep(std::int64_t step) {
  std::int64_t q = FloorDiv(step, kStepDenominator);
  std::int64_t r = step - q * kStepDenominator;  // 0 <= r < 1193182, so r * 2.048e12 fits
  return q * kStepNumerator + (r * kStepNumerator + kStepDenominator - 1) / kStepDenominator;
}

}  // namespace

ToneChannel::ToneChannel(Host& host, std::function<void()> check_break)
    : host_(host), check_break_(std::move(check_break)), epoch_(host.Now()) {}

Nanos ToneChannel::TimeOfStep(std::int64_t step) const {
  return epoch_ + NanosOfStep(step);
}

std::int64_t ToneChannel::CurrentStep() {
  return StepOfNanos(host_.Now() - epoch_);
}

void ToneChannel::DropFinished(std::int64_t step) {
  while (!tones_.empty() && tones_.front().start + tones_.front().length <= step) {
    tones_.pop_front();
  }
}

bool ToneChannel::Idle() {
  DropFinished(CurrentStep());
  return tones_.empty();
}

std::deque<ToneChannel::Tone> ToneChannel::Pending() {
  DropFinished(CurrentStep());
  return tones_;
}

void ToneChannel::Silence() {
  host_.SilenceTones(host_.Now());
  tones_.clear();
}

void ToneChannel::WaitIdle() {
  for (;;) {
    DropFinished(CurrentStep());
    if (tones_.empty()) return;
    if (host_.Events().StopRequested()) RaiseStop();
    host_.WaitUntil(TimeOfStep(tones_.back().start + tones_.back().length));
  }
}

void ToneChannel::PlayTone(int frequency, Number duration) {
  // 1-3: the duration.
  if (duration < 0) RaiseFailure(kIllegalFunctionCall);
  if (duration == 0) {
    Silence();
    return;
  }
  double ticks = RoundHalfEven(static_cast<double>(duration));
  if (!(ticks <= 2147483647.0)) RaiseFailure(kOverflow);  // beyond a 32-bit integer; NaN too
  if (ticks > 65535.0) RaiseFailure(kIllegalFunctionCall);
  // 4: n.
  double n_value = RoundHalfEven(22.0 * static_cast<double>(duration));
  std::int64_t n =
      n_value > static_cast<double>(kMaxLength) ? kMaxLength : static_cast<std::int64_t>(n_value);
  if (n == 0) return;

  // 5: wait until at most one tone waits and the sounding one has at most one step left. The
  // steps left of a tone in step c are start + length - c, counting step c itself. The condition
  // first holds in the last step of the last tone but one (or of the only tone).
  for (;;) {
    std::int64_t step = CurrentStep();
    DropFinished(step);
    std::size_t count = tones_.size();
    if (count == 0) break;
    const Tone& first = tones_.front();
    bool first_sounding = first.start <= step;
    std::size_t waiting = first_sounding ? count - 1 : count;
    bool sounding_ok = !first_sounding || first.start + first.length - step <= 1;
    if (waiting <= 1 && sounding_ok) break;
    const Tone& key = tones_[count >= 2 ? count - 2 : 0];
    std::int64_t ready = key.start + key.length - 1;
    check_break_();
    host_.WaitUntil(TimeOfStep(ready));
  }

  // 6: the pitch.
  double pitch;
  if (frequency == 0) {
    pitch = 0.0;
  } else if (frequency >= 37 && frequency <= 32767) {
    pitch = 1193182.0 / static_cast<double>(1193180 / frequency);
  } else {
    RaiseFailure(kIllegalFunctionCall);
  }

  // 7: append, back to back, or from the next step when the channel is idle.
  std::int64_t length = n + n / 2;
  if (length > kMaxLength) length = kMaxLength;
  std::int64_t step = CurrentStep();
  DropFinished(step);
  std::int64_t start = tones_.empty() ? step + 1 : tones_.back().start + tones_.back().length;
  tones_.push_back(Tone{pitch, start, length});
  host_.ScheduleTone(pitch, TimeOfStep(start), TimeOfStep(start + length));
}

}  // namespace console
