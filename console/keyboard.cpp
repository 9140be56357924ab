// STUB: replaced by the keyboard and line editor.
#include "console/keyboard.h"
namespace console {
Keyboard::Keyboard(Host& host, Screen& screen) : host_(host), screen_(screen) {}
std::string Keyboard::ReadLine(std::string_view, PromptForm, const std::function<void(const std::string&)>&) { return {}; }
std::string Keyboard::PollKey() { return {}; }
void Keyboard::CheckBreak() {}
void Keyboard::DiscardKeys() {}
void Keyboard::AwaitKeyPress() {}
}  // namespace console
