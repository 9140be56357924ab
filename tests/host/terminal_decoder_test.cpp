// Terminal bytes to key events: characters, Cyrillic from UTF-8, escape sequences, a lone Esc.
#include "host/terminal_decoder.h"

#include <gtest/gtest.h>

namespace {

using console::KeyEvent;

std::vector<KeyEvent> DecodeAll(const std::string& bytes) {
  host::TerminalDecoder d;
  auto out = d.Feed(bytes, 0);
  auto rest = d.Expire(host::TerminalDecoder::kEscapeTimeout);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(TerminalDecoder, TurnsBytesIntoTheConsolesKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
  };
  const Case cases[] = {
      {"letters and digits", "q1", {KeyEvent::Character('q'), KeyEvent::Character('1')}},
      {"Cyrillic from UTF-8",
       "\xD0\xB9\xD0\x99\xD1\x8F",
       {KeyEvent::Character(0xA9), KeyEvent::Character(0x89), KeyEvent::Character(0xEF)}},
      {"Enter and Ctrl+C", "\r\x03", {KeyEvent::Character(13), KeyEvent::Character(3)}},
      {"Backspace sends DEL", "\x7f", {KeyEvent::Character(8)}},
      {"Ctrl+Backspace sends BS", "\x08", {KeyEvent::Character(127)}},
      {"arrows",
       "\x1b[D\x1b[C\x1bOA",
       {KeyEvent::Extended(75), KeyEvent::Extended(77), KeyEvent::Extended(72)}},
      {"Home End Insert Delete",
       "\x1b[H\x1b[4~\x1b[2~\x1b[3~",
       {KeyEvent::Extended(71), KeyEvent::Extended(79), KeyEvent::Extended(82),
        KeyEvent::Extended(83)}},
      {"function keys",
       "\x1bOP\x1b[21~\x1b[24~",
       {KeyEvent::Extended(59), KeyEvent::Extended(68), KeyEvent::Extended(134)}},
      {"Ctrl with cursor keys",
       "\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {KeyEvent::Extended(115), KeyEvent::Extended(116), KeyEvent::Extended(117)}},
      {"Shift+F1 and Alt+F12",
       "\x1b[1;2P\x1b[24;3~",
       {KeyEvent::Extended(84), KeyEvent::Extended(140)}},
      {"Ctrl+Up yields nothing", "\x1b[1;5A", {KeyEvent::NoText()}},
      {"Alt with a letter", "\x1bq\x1bz", {KeyEvent::Extended(16), KeyEvent::Extended(44)}},
      {"a lone Esc after its time", "\x1b", {KeyEvent::Character(27)}},
      {"a character the code page lacks", "\xE2\x82\xAC", {KeyEvent::NoText()}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.keys) << c.name;
}

TEST(TerminalDecoder, WaitsForTheRestOfASplitSequence) {
  host::TerminalDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[", 0).empty());
  EXPECT_TRUE(d.Expire(1).empty());
  EXPECT_EQ(d.Feed("D", 2), std::vector<KeyEvent>{KeyEvent::Extended(75)});
  EXPECT_TRUE(d.Feed("\xD0", 3).empty());
  EXPECT_EQ(d.Feed("\xB9", 4), std::vector<KeyEvent>{KeyEvent::Character(0xA9)});
  EXPECT_EQ(d.Deadline(), 0);
}

}  // namespace
