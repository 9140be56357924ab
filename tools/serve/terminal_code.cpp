// The machine's addresses from getifaddrs, and the QR code from libqrencode.
#include "tools/serve/terminal_code.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace serve {

// Lists the machine's usable addresses and draws a text as a QR code for the terminal. The two
// functions share no state. The address list is empty when the system query fails, while a text
// that cannot be encoded throws.
std::vector<LocalAddress> LocalAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
  std::vector<LocalAddress> v4, v6;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface can be listed without an address, so the null check must come before the family
    // is read.
    if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_UP) == 0) continue;
    char text[INET6_ADDRSTRLEN] = {};
    LocalAddress address;
    address.interface_name = a->ifa_name;
    address.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    if (a->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      address.host = text;
      v4.push_back(address);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (IN6_IS_ADDR_LINKLOCAL(&in->sin6_addr)) continue;
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      address.host = std::string("[") + text + "]";
      v6.push_back(address);
    }
  }
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

std::string QrCodeText(const std::string& text) {
  // Version 0 lets the library pick the smallest size that fits; the final 1 keeps upper and lower
  // case apart.
  const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code) throw std::runtime_error("cannot make the QR code of " + text);
  constexpr int kQuiet = 4;
  // A code 21 modules wide gives a side of 29, printed as 15 lines.
  const int width = code->width, side = width + 2 * kQuiet;
  auto dark = [&](int row, int column) {
    row -= kQuiet;
    column -= kQuiet;
    if (row < 0 || column < 0 || row >= width || column >= width) return false;
    // Only the lowest bit holds the module's colour; the others carry other information about it.
    return (code->data[row * width + column] & 1) != 0;
  };
  std::string out;
  for (int row = 0; row < side; row += 2) {
    // Black on white, whatever the terminal's own colours.
    out += "\x1b[30;47m";
    for (int column = 0; column < side; ++column) {
      // With an odd side the last line has no lower row, which then counts as light.
      const bool top = dark(row, column), bottom = row + 1 < side && dark(row + 1, column);
      if (top && bottom) {
        out += "\u2588";
      } else if (top) {
        out += "\u2580";
      } else if (bottom) {
        out += "\u2584";
      } else {
        out += ' ';
      }
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace serve
