// TERM and COLORTERM to a terminal's abilities, with a reader for compiled terminfo entries.
#include "host/terminal/terminal_info.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace host {

namespace {

constexpr int kLegacyMagic = 0432;     // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr int kCursorAddress = 10;     // "cup", the eleventh string capability

int Short(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(bytes[at]);
  const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::optional<bool> TerminfoHasCursorAddress(std::string_view entry) {
  if (entry.size() < 12) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(entry, 2), bools = Short(entry, 4), numbers = Short(entry, 6);
  const int strings = Short(entry, 8);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0) return std::nullopt;
  std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
  if (at % 2 != 0) ++at;  // numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * (magic == kExtendedMagic ? 4 : 2);
  if (strings <= kCursorAddress) return false;
  at += 2 * kCursorAddress;
  if (at + 2 > entry.size()) return std::nullopt;
  return Short(entry, at) >= 0;  // -1 absent, -2 cancelled
}

std::optional<std::string> FindTerminfo(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t != nullptr && *t != '\0') dirs.emplace_back(t);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) dirs.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
    dirs.emplace_back(d);
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(name[0]);
  const std::string letter(1, name[0]);
  const std::string hex{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {letter, hex}) {
      if (auto entry = ReadFile(dir + "/" + sub + "/" + std::string(name))) return entry;
    }
  }
  return std::nullopt;
}

TerminalInfo DescribeTerminal(const char* term, const char* colorterm) {
  TerminalInfo info;
  const std::string_view name = term == nullptr ? "" : term;
  if (name.empty()) {
    info.reason = "TERM is not set";
    return info;
  }
  if (name == "dumb") {
    info.reason = "TERM=dumb cannot place the cursor";
    return info;
  }
  if (const auto entry = FindTerminfo(name)) {
    if (TerminfoHasCursorAddress(*entry) == false) {
      info.reason = "TERM=" + std::string(name) + " cannot place the cursor";
      return info;
    }
  }
  info.usable = true;
  const std::string_view colours = colorterm == nullptr ? "" : colorterm;
  if (colours == "truecolor" || colours == "24bit") {
    info.colours = ColourMode::kTrueColour;
  } else if (EndsWith(name, "256color")) {
    info.colours = ColourMode::k256;
  } else {
    info.colours = ColourMode::k16;
  }
  return info;
}

}  // namespace host
