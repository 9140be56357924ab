// Turns the bytes a terminal sends into the console's key events: UTF-8 text, the sequences its
// terminfo entry names, the usual escape sequences of the VT100 family and the keyboard
// protocol's CSI u forms (through which Pause and Ctrl+Pause arrive). It does no I/O: bytes and
// the time they arrived go in, key events come out, so it can be tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/events.h"
#include "console/host.h"

namespace host {

// A key's sequence as a terminal's terminfo entry names it (kich1=\E[2~ is Insert).
struct KeySequence {
  std::string bytes;
  console::KeyEvent key;
  bool operator==(const KeySequence&) const = default;
};

class TerminalDecoder {
 public:
  // A lone Esc is the Esc key once nothing follows it within this time.
  static constexpr console::Nanos kEscapeTimeout = 40'000'000;

  TerminalDecoder() = default;
  // The terminal's own sequences (each starting with Esc) come before the usual ones.
  explicit TerminalDecoder(std::vector<KeySequence> named) : named_(std::move(named)) {}

  // Decodes what can be decoded; an unfinished sequence waits for more bytes.
  std::vector<console::KeyEvent> Feed(std::string_view bytes, console::Nanos now);
  // Gives the pending Esc as a key once its time is up.
  std::vector<console::KeyEvent> Expire(console::Nanos now);
  // When Expire should be called next (0 when nothing is pending).
  console::Nanos Deadline() const { return pending_.empty() ? 0 : since_ + kEscapeTimeout; }
  // True once after the terminal answered the keyboard protocol's query: it offers the protocol.
  bool TakeProtocolReply() { return std::exchange(protocol_reply_, false); }

 private:
  // Each takes the key at `at` of the pending bytes into `out` and gives the bytes it used, or 0
  // when the bytes there are the start of something still to come.
  void DecodeAll(std::vector<console::KeyEvent>& out, bool final);
  std::size_t DecodeEscape(std::size_t at, bool final, std::vector<console::KeyEvent>& out);
  std::size_t DecodeNamed(std::size_t at, bool final, std::vector<console::KeyEvent>& out) const;
  std::size_t DecodeSequence(std::size_t at, bool final, std::vector<console::KeyEvent>& out);
  std::size_t DecodeText(std::size_t at, bool final, std::vector<console::KeyEvent>& out) const;

  std::vector<KeySequence> named_;
  std::string pending_;
  console::Nanos since_ = 0;
  bool protocol_reply_ = false;
};

}  // namespace host
