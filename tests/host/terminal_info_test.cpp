// What TERM and COLORTERM make of a terminal, and the terminfo reader behind it.
#include "host/terminal/terminal_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
  char pattern[] = "/tmp/quiz-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directory(dir / "p");
  std::ofstream(dir / "p" / "paper", std::ios::binary) << Entry(false, false);
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old != nullptr ? old : "";
  setenv("TERMINFO", pattern, 1);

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
  std::filesystem::remove_all(dir);
}

}  // namespace
