// What TERM and COLORTERM make of a terminal, and the terminfo reader behind it.
#include "host/terminal/terminal_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using host::ColourMode;

// A compiled terminfo entry: the header, the names, and string capabilities 0..count-1 where
// `cursor_address` (capability 10) is present or not.
std::string Entry(bool extended_numbers, bool cursor_address, int strings = 11) {
  std::string e;
  const auto put = [&e](int v) {
    e += static_cast<char>(v & 255);
    e += static_cast<char>((v >> 8) & 255);
  };
  const std::string names = "paper|a hardcopy terminal";
  put(extended_numbers ? 01036 : 0432);
  put(static_cast<int>(names.size()) + 1);
  put(1);  // one boolean
  put(2);  // two numbers
  put(strings);
  put(4);  // string table
  e += names;
  e += '\0';
  e += '\1';
  if (e.size() % 2 != 0) e += '\0';
  for (int n = 0; n < 2; ++n) {
    put(80);
    if (extended_numbers) put(0);
  }
  for (int s = 0; s < strings; ++s) put(s == 10 && cursor_address ? 0 : -1);
  e += "x\0\0\0";
  return e;
}

// A compiled entry with the given string capabilities, by index.
std::string EntryWith(const std::map<int, std::string>& strings) {
  std::string e;
  const auto put = [&e](int v) {
    e += static_cast<char>(v & 255);
    e += static_cast<char>((v >> 8) & 255);
  };
  std::string table;
  std::vector<int> offsets(static_cast<std::size_t>(strings.rbegin()->first + 1), -1);
  for (const auto& [index, value] : strings) {
    offsets[static_cast<std::size_t>(index)] = static_cast<int>(table.size());
    table += value;
    table += '\0';
  }
  const std::string names = "st-256color|simpleterm";
  put(0432);
  put(static_cast<int>(names.size()) + 1);
  put(0);  // no booleans
  put(0);  // no numbers
  put(static_cast<int>(offsets.size()));
  put(static_cast<int>(table.size()));
  e += names;
  e += '\0';
  if (e.size() % 2 != 0) e += '\0';
  for (int offset : offsets) put(offset);
  return e + table;
}

TEST(TerminalInfo, ReadsTheKeypadModeAndTheKeysSequences) {
  // st's entry as infocmp shows it: kich1=\E[2~, kdch1=\E[3~, smkx=\E[?1h\E=, rmkx=\E[?1l\E>.
  const std::string st = EntryWith({{10, "\x1b[%i%p1%d;%p2%dH"},
                                    {55, "\x7f"},  // kbs: an ordinary byte, not taken
                                    {59, "\x1b[3~"},
                                    {66, "\x1bOP"},
                                    {77, "\x1b[2~"},
                                    {88, "\x1b[?1l\x1b>"},
                                    {89, "\x1b[?1h\x1b="},
                                    {164, "\x1b[4~"}});
  EXPECT_EQ(host::TerminfoString(st, 77), "\x1b[2~");
  EXPECT_EQ(host::TerminfoString(st, 78), std::nullopt);   // absent
  EXPECT_EQ(host::TerminfoString(st, 400), std::nullopt);  // beyond the entry's strings
  EXPECT_EQ(host::TerminfoString(st.substr(0, st.size() - 3), 164), std::nullopt);  // cut off
  host::TerminalInfo info;
  host::ReadTerminfoKeys(st, info);
  EXPECT_EQ(info.keypad_on, "\x1b[?1h\x1b=");
  EXPECT_EQ(info.keypad_off, "\x1b[?1l\x1b>");
  using console::KeyEvent;
  EXPECT_EQ(info.keys, (std::vector<host::KeySequence>{{"\x1b[2~", KeyEvent::Extended(82)},
                                                       {"\x1b[3~", KeyEvent::Extended(83)},
                                                       {"\x1b[4~", KeyEvent::Extended(79)},
                                                       {"\x1bOP", KeyEvent::Extended(59)}}));
  // A terminal without an entry gets the VT100's pair; the system's st entry, where
  // ncurses-term installed it, switches st into the mode in which Insert and Delete send what
  // it names.
  const host::TerminalInfo unknown = host::DescribeTerminal("no-such-terminal-anywhere", nullptr);
  EXPECT_EQ(unknown.keypad_on, "\x1b[?1h\x1b=");
  EXPECT_EQ(unknown.keypad_off, "\x1b[?1l\x1b>");
  if (host::FindTerminfo("st-256color")) {
    const host::TerminalInfo system = host::DescribeTerminal("st-256color", nullptr);
    EXPECT_EQ(system.keypad_on, "\x1b[?1h\x1b=");
    host::TerminalDecoder decoder(system.keys);
    EXPECT_EQ(decoder.Feed("\x1b[2~\x1b[3~", 0),
              (std::vector<KeyEvent>{KeyEvent::Extended(82), KeyEvent::Extended(83)}));
  }
}

TEST(TerminalInfo, ReadsCursorAddressingFromTerminfo) {
  EXPECT_EQ(host::TerminfoHasCursorAddress(Entry(false, true)), true);
  EXPECT_EQ(host::TerminfoHasCursorAddress(Entry(false, false)), false);
  EXPECT_EQ(host::TerminfoHasCursorAddress(Entry(true, true)), true);
  EXPECT_EQ(host::TerminfoHasCursorAddress(Entry(true, false)), false);
  EXPECT_EQ(host::TerminfoHasCursorAddress(Entry(false, true, 5)), false);  // too few strings
  EXPECT_EQ(host::TerminfoHasCursorAddress("not terminfo"), std::nullopt);
  EXPECT_EQ(host::TerminfoHasCursorAddress(Entry(false, true).substr(0, 40)), std::nullopt);
  // The system's own entries, where the base package installed them.
  if (const auto xterm = host::FindTerminfo("xterm")) {
    EXPECT_EQ(host::TerminfoHasCursorAddress(*xterm), true);
  }
  if (const auto dumb = host::FindTerminfo("dumb")) {
    EXPECT_EQ(host::TerminfoHasCursorAddress(*dumb), false);
  }
}

TEST(TerminalInfo, DecidesUsabilityAndColoursFromTheEnvironment) {
  // A terminfo directory of our own holds a terminal without cursor addressing.
  const testing_support::TempDir temp("terminfo");
  const std::filesystem::path& dir = temp.path();
  std::filesystem::create_directory(dir / "p");
  std::ofstream(dir / "p" / "paper", std::ios::binary) << Entry(false, false);
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old != nullptr ? old : "";
  setenv("TERMINFO", dir.c_str(), 1);

  struct Case {
    const char* term;
    const char* colorterm;
    bool usable;
    ColourMode colours;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, ColourMode::k16},
      {"", "truecolor", false, ColourMode::k16},
      {"dumb", nullptr, false, ColourMode::k16},
      {"paper", nullptr, false, ColourMode::k16},
      {"xterm", nullptr, true, ColourMode::k16},
      {"xterm", "truecolor", true, ColourMode::kTrueColour},
      {"xterm-256color", nullptr, true, ColourMode::k256},
      {"tmux-256color", "24bit", true, ColourMode::kTrueColour},
      {"xterm-256color", "yes", true, ColourMode::k256},
      {"no-such-terminal-anywhere", nullptr, true, ColourMode::k16},  // taken as ANSI
  };
  for (const Case& c : cases) {
    const host::TerminalInfo info = host::DescribeTerminal(c.term, c.colorterm);
    const std::string name = c.term ? c.term : "(unset)";
    EXPECT_EQ(info.usable, c.usable) << name;
    if (c.usable) {
      EXPECT_EQ(info.colours, c.colours) << name;
    } else {
      EXPECT_FALSE(info.reason.empty()) << name;
    }
  }
  if (old != nullptr) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
}

}  // namespace
