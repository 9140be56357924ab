// Settled points: a wait for ever (the program waits for a key), or a screen unchanged for long.
#include "tests/support/step_host.h"

#include <limits>

#include "host/terminal/terminal_decoder.h"

namespace testing_support {

namespace {
constexpr Nanos kForever = std::numeric_limits<Nanos>::max();
constexpr Nanos kQuietTime = 2'000'000'000;  // longer than any tone sequence of the program
constexpr long kQuietWaits = 1000;           // polls without a pause in between
}  // namespace

StepHost::StepHost(const std::vector<std::string>& steps) {
  for (const std::string& bytes : steps) {
    host::TerminalDecoder decoder;
    std::vector<KeyEvent> keys = decoder.Feed(bytes, 0);
    for (const KeyEvent& e : decoder.Expire(host::TerminalDecoder::kEscapeTimeout)) {
      keys.push_back(e);
    }
    steps_.push_back(std::move(keys));
  }
}

void StepHost::WaitUntil(Nanos deadline) {
  if (FrameChanges() != seen_changes_) {
    seen_changes_ = FrameChanges();
    quiet_waits_ = 0;
    quiet_since_ = Now();
  }
  ++quiet_waits_;
  const bool settled =
      deadline == kForever || quiet_waits_ >= kQuietWaits || Now() - quiet_since_ >= kQuietTime;
  if (settled && Cells() != nullptr && !Events().HasKey()) {
    snapshots_.push_back(*Cells());
    pixel_snapshots_.push_back(*ScreenPixels());
    if (next_ == steps_.size()) throw Finished();
    for (const KeyEvent& e : steps_[next_]) Events().Push(e);
    ++next_;
    quiet_waits_ = 0;
    quiet_since_ = Now();
    return;
  }
  if (deadline > Now()) Advance(deadline - Now());
}

}  // namespace testing_support
