// Turns the bytes a terminal sends into the console's key events: UTF-8 text, the legacy escape
// sequences and the keyboard protocol's CSI u forms (through which Pause and Ctrl+Pause arrive).
// It does no I/O: bytes and the time they arrived go in, key events come out, so it can be
// tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/events.h"
#include "console/host.h"

namespace host {

class TerminalDecoder {
 public:
  // A lone Esc is the Esc key once nothing follows it within this time.
  static constexpr console::Nanos kEscapeTimeout = 40'000'000;

  // Decodes what can be decoded; an unfinished sequence waits for more bytes.
  std::vector<console::KeyEvent> Feed(std::string_view bytes, console::Nanos now);
  // Gives the pending Esc as a key once its time is up.
  std::vector<console::KeyEvent> Expire(console::Nanos now);
  // When Expire should be called next (0 when nothing is pending).
  console::Nanos Deadline() const { return pending_.empty() ? 0 : since_ + kEscapeTimeout; }
  // True once after the terminal answered the keyboard protocol's query: it offers the protocol.
  bool TakeProtocolReply() { return std::exchange(protocol_reply_, false); }

 private:
  void DecodeAll(std::vector<console::KeyEvent>& out, bool final);
  std::string pending_;
  console::Nanos since_ = 0;
  bool protocol_reply_ = false;
};

}  // namespace host
