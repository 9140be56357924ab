// STUB: replaced by the tone channel.
#include "console/tones.h"
namespace console {
ToneChannel::ToneChannel(Host& host, std::function<void()> check_break)
    : host_(host), check_break_(std::move(check_break)), epoch_(host.Now()) {}
void ToneChannel::PlayTone(int, Number) {}
void ToneChannel::Silence() {}
void ToneChannel::WaitIdle() {}
bool ToneChannel::Idle() { return true; }
std::int64_t ToneChannel::CurrentStep() { return 0; }
std::deque<ToneChannel::Tone> ToneChannel::Pending() { return {}; }
}  // namespace console
