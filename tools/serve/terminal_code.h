// What quiz-serve prints at its start: the learners' addresses on each of the machine's networks
// and a QR code of one of them, drawn with half-block characters.
#pragma once

#include <string>
#include <vector>

namespace serve {

struct LocalAddress {
  std::string interface_name;
  std::string host;  // as it goes in a URL: 192.168.1.5, [fd00::5]
  bool loopback = false;
};

// The addresses of the interfaces that are up (getifaddrs), IPv4 first; IPv6 link-local ones,
// which a URL cannot name without a zone, left out.
std::vector<LocalAddress> LocalAddresses();

// The QR code of `text` as lines of terminal text: two rows of modules a line, drawn with the
// upper and lower half blocks in black on white, with a quiet zone of four modules around.
std::string QrCodeText(const std::string& text);

}  // namespace serve
