// Random bytes as a terminal sends them, in random pieces at random times, through the decoder,
// with a terminfo entry's sequences of its own. Nothing may crash; bytes are never held past the
// Esc time once it has passed, and what one run of all the bytes gives is what the pieces give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/terminal_decoder.h"

namespace {

using console::KeyEvent;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<host::KeySequence> Named() {
  return {{"\x1b[[A", KeyEvent::Extended(59)},
          {"\x1b[2~", KeyEvent::Extended(82)},
          {"\x1b[P", KeyEvent::Extended(83)},
          {"\x1bOq", KeyEvent::Character('1')}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the pieces are cut; the rest are the terminal's bytes.
  const unsigned cuts = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  host::TerminalDecoder whole(Named());
  std::vector<KeyEvent> at_once = whole.Feed(bytes, 0);
  for (const KeyEvent& e : whole.Expire(host::TerminalDecoder::kEscapeTimeout)) {
    at_once.push_back(e);
  }
  Require(whole.Deadline() == 0);
  (void)whole.TakeProtocolReply();

  // In pieces that arrive together (well within the Esc time), the keys are the same.
  host::TerminalDecoder pieces(Named());
  std::vector<KeyEvent> in_pieces;
  console::Nanos now = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = 1 + (cuts + at) % 7;
    for (const KeyEvent& e : pieces.Feed(std::string_view(bytes).substr(at, length), now)) {
      in_pieces.push_back(e);
    }
    at += length;
    now += 1'000'000;  // 1 ms apart
  }
  const console::Nanos deadline = pieces.Deadline();
  Require(deadline == 0 || deadline > now - 1'000'000);
  for (const KeyEvent& e : pieces.Expire(now + host::TerminalDecoder::kEscapeTimeout)) {
    in_pieces.push_back(e);
  }
  Require(pieces.Deadline() == 0);
  Require(in_pieces == at_once);
  return 0;
}
