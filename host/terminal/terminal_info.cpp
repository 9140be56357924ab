// TERM and COLORTERM to a terminal's abilities, with a reader for compiled terminfo entries.
#include "host/terminal/terminal_info.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/keys/key_tables.h"

namespace host {

namespace {

// Works out from TERM and COLORTERM whether the console can be drawn on a terminal, in which
// colours, and which byte sequences its keys send. DescribeTerminal looks for the compiled
// terminfo entry, refuses a terminal whose entry lacks cursor addressing, then takes the keypad
// switches and key sequences from that entry. With no entry found it falls back on the VT100
// keypad strings. Positions inside an entry come from LayoutOf, which judges the header alone, so
// each reader compares its own offset with the entry's size before it reads.
constexpr int kLegacyMagic = 0432;     // numbers of 16 bits
constexpr int kExtendedMagic = 01036;  // numbers of 32 bits
constexpr int kCursorAddress = 10;     // "cup"
constexpr int kKeypadLocal = 88;       // "rmkx"
constexpr int kKeypadTransmit = 89;    // "smkx"
// Longer strings are no keypad switch or key of any real terminal.
constexpr std::size_t kLongestUsed = 32;

// A signed little-endian 16-bit number: bytes FE FF give -2. The caller makes sure that both bytes
// exist. Going through uint8_t keeps a low byte above 0x7F from spreading its sign over the high
// one.
int Short(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(bytes[at]);
  const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

// Where the parts of a compiled entry lie: its header's counts, checked against its size.
struct Layout {
  int strings = 0;            // how many string capabilities the entry has
  std::size_t offsets = 0;    // where their offsets start
  std::size_t table = 0;      // where the string table starts
  std::size_t table_end = 0;  // and ends
};

std::optional<Layout> LayoutOf(std::string_view entry) {
  if (entry.size() < 12) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(entry, 2), bools = Short(entry, 4), numbers = Short(entry, 6);
  const int strings = Short(entry, 8), table_size = Short(entry, 10);
  // A negative count would turn into a huge offset in the size_t sums below.
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table_size < 0) return std::nullopt;
  Layout layout;
  layout.strings = strings;
  // With 5 name bytes, 2 booleans, 3 numbers and 10 strings in the 16-bit form: 12 + 5 + 2 = 19,
  // rounded up to 20; the offsets start at 26 and the string table at 46. The 32-bit form widens
  // only the numbers, which gives 32 and 52.
  std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
  if (at % 2 != 0) ++at;  // numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * (magic == kExtendedMagic ? 4 : 2);
  layout.offsets = at;
  layout.table = at + 2 * static_cast<std::size_t>(strings);
  layout.table_end = layout.table + static_cast<std::size_t>(table_size);
  return layout;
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
  const std::optional<Layout> layout = LayoutOf(entry);
  if (!layout) return std::nullopt;
  // An entry may stop before this capability; that counts as not having it, while nullopt is kept
  // for an entry that cannot be read.
  if (layout->strings <= kCursorAddress) return false;
  const std::size_t at = layout->offsets + 2 * kCursorAddress;
  if (at + 2 > entry.size()) return std::nullopt;
  return Short(entry, at) >= 0;  // -1 absent, -2 cancelled
}

std::optional<std::string> TerminfoString(std::string_view entry, int index) {
  const std::optional<Layout> layout = LayoutOf(entry);
  if (!layout || index < 0 || index >= layout->strings) return std::nullopt;
  const std::size_t at = layout->offsets + 2 * static_cast<std::size_t>(index);
  if (at + 2 > entry.size()) return std::nullopt;
  const int offset = Short(entry, at);
  if (offset < 0) return std::nullopt;
  const std::size_t start = layout->table + static_cast<std::size_t>(offset);
  // The header may claim a longer table than the entry holds, so the nearer end is the limit.
  const std::size_t end = layout->table_end < entry.size() ? layout->table_end : entry.size();
  if (start >= end) return std::nullopt;
  const std::size_t nul = entry.find('\0', start);
  // A string whose NUL is not inside the table is dropped whole, not cut short.
  if (nul == std::string_view::npos || nul >= end) return std::nullopt;
  return std::string(entry.substr(start, nul - start));
}

void ReadTerminfoKeys(std::string_view entry, TerminalInfo& info) {
  using console::KeyEvent;
  // Absent and overlong strings both come back empty, so appending a keypad switch then adds
  // nothing.
  const auto read = [&](int index) {
    std::string value = TerminfoString(entry, index).value_or("");
    return value.size() <= kLongestUsed ? value : std::string();
  };
  info.keypad_on = read(kKeypadTransmit);
  info.keypad_off = read(kKeypadLocal);
  struct Capability {
    int index;
    KeyEvent key;
  };
  const auto cursor = [](CursorKey key) { return ExtendedOrNothing(CursorKeyCode(key, {})); };
  const auto function = [](int index) { return ExtendedOrNothing(FunctionKeyCode(index, {})); };
  // The capabilities' numbers in the compiled entry: kich1, kdch1, khome, kend, kpp, knp, the
  // four arrows, kf1 to kf12 and kcbt (Shift+Tab).
  static const Capability kKeys[] = {
      {77, cursor(CursorKey::kInsert)},
      {59, cursor(CursorKey::kDelete)},
      {76, cursor(CursorKey::kHome)},
      {164, cursor(CursorKey::kEnd)},
      {82, cursor(CursorKey::kPgUp)},
      {81, cursor(CursorKey::kPgDn)},
      {87, cursor(CursorKey::kUp)},
      {61, cursor(CursorKey::kDown)},
      {79, cursor(CursorKey::kLeft)},
      {83, cursor(CursorKey::kRight)},
      {66, function(0)},
      {68, function(1)},
      {69, function(2)},
      {70, function(3)},
      {71, function(4)},
      {72, function(5)},
      {73, function(6)},
      {74, function(7)},
      {75, function(8)},
      {67, function(9)},
      {216, function(10)},
      {217, function(11)},
      {148, ControlKeyEvent(ControlKey::kTab, {.shift = true})},
  };
  info.keys.clear();
  // The table's order matters when two keys share a sequence: the decoder takes the first match.
  for (const Capability& c : kKeys) {
    const std::string bytes = read(c.index);
    // One-byte keys (kbs) are the terminal's ordinary bytes, decoded as such.
    if (bytes.size() >= 2 && bytes[0] == '\x1b') info.keys.push_back({bytes, c.key});
  }
}

std::optional<std::string> FindTerminfo(std::string_view name) {
  // The name becomes the last part of a path, so a slash would lead out of the directory searched.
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
      // Without this break the loop would never end: npos + 1 wraps to 0 and removes nothing.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
    dirs.emplace_back(d);
  static constexpr char kHex[] = "0123456789abcdef";
  // Unsigned, so that a byte above 0x7F still gives indexes from 0 to 15 into kHex.
  const auto first = static_cast<unsigned char>(name[0]);
  const std::string letter(1, name[0]);
  const std::string hex{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& dir : dirs) {
    // Entries are filed under the name's first letter or its hex code: xterm is tried as x/xterm,
    // then 78/xterm. The first file that opens ends the search, whatever it contains.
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
    // Only a definite false refuses the terminal. An unreadable entry gives nullopt, which does
    // not equal false, so the terminal is accepted with empty keypad strings and no named keys.
    if (TerminfoHasCursorAddress(*entry) == false) {
      info.reason = "TERM=" + std::string(name) + " cannot place the cursor";
      return info;
    }
    ReadTerminfoKeys(*entry, info);
  } else {
    info.keypad_on = kVt100KeypadOn;
    info.keypad_off = kVt100KeypadOff;
  }
  info.usable = true;
  const std::string_view colours = colorterm == nullptr ? "" : colorterm;
  // COLORTERM outranks the name: xterm-256color with COLORTERM=truecolor gets true colour, and 256
  // colours without it.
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
