// Terminal bytes to key events: characters, Cyrillic from UTF-8, escape sequences, the keyboard
// protocol's CSI u forms, replies to queries, a lone Esc.
#include "host/terminal/terminal_decoder.h"

#include <gtest/gtest.h>

namespace {

using console::KeyEvent;

// Joins what Feed returns at time 0 with what Expire then releases, in that order, so a table row
// can list all its keys in one vector. The decoder comes in by reference because a test may have
// built it with its own sequences, and whatever state it holds carries over to the caller's next
// call.
std::vector<KeyEvent> DecodeWith(host::TerminalDecoder& d, const std::string& bytes) {
  auto out = d.Feed(bytes, 0);
  // A lone Esc is held back by Feed and comes out only here. The bytes arrived at 0, so this asks
  // at exactly the end of the wait: the limit itself must already count as expired.
  auto rest = d.Expire(host::TerminalDecoder::kEscapeTimeout);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// A new decoder for each call keeps bytes left pending by one row from changing the next.
std::vector<KeyEvent> DecodeAll(const std::string& bytes) {
  host::TerminalDecoder d;
  return DecodeWith(d, bytes);
}

TEST(TerminalDecoder, TurnsBytesIntoTheConsolesKeys) {
  struct Case {
    const char* name;
    // A hex escape in a literal takes in every hex digit that follows, so a byte followed by a
    // digit or a letter from a to f needs the literal split in two.
    std::string bytes;
    std::vector<KeyEvent> keys;
  };
  // The number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: 1;5D is
  // Ctrl+Left, 24;3~ is Alt+F12. Characters are expected in code page 866: D0 B9 is U+0439, which
  // is A9 there. A key without a meaning must still give one NoText event; an empty result fails
  // the row.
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

TEST(TerminalDecoder, ReadsTheKeyboardProtocolsForms) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
  };
  // Caps Lock adds 64 and Num Lock 128 to the modifier number, and neither may change the key: 193
  // is 1 + 64 + 128, so plain Pause, and 69 is 1 + 4 + 64, so Ctrl. In 97:65 the key is 97, and
  // the part after the colon must not disturb it.
  const Case cases[] = {
      {"Pause", "\x1b[57362u", {KeyEvent::Pause()}},
      {"Ctrl+Pause is Ctrl+Break", "\x1b[57362;5u", {KeyEvent::Break()}},
      {"Pause with Caps Lock and Num Lock on", "\x1b[57362;193u", {KeyEvent::Pause()}},
      {"Ctrl+Alt+Pause is a break too", "\x1b[57362;7u", {KeyEvent::Break()}},
      {"Ctrl+C and Ctrl+Z stay keys",
       "\x1b[99;5u\x1b[122;5u",
       {KeyEvent::Character(3), KeyEvent::Character(26)}},
      {"Esc", "\x1b[27u", {KeyEvent::Character(27)}},
      {"Enter, Ctrl+Enter, keypad Enter",
       "\x1b[13u\x1b[13;5u\x1b[57414u",
       {KeyEvent::Character(13), KeyEvent::Character(10), KeyEvent::Character(13)}},
      {"Shift+Tab", "\x1b[9;2u", {KeyEvent::Extended(15)}},
      {"Backspace and Ctrl+Backspace",
       "\x1b[127u\x1b[127;5u",
       {KeyEvent::Character(8), KeyEvent::Character(127)}},
      {"Alt with a letter and a digit",
       "\x1b[113;3u\x1b[49;3u",
       {KeyEvent::Extended(16), KeyEvent::Extended(120)}},
      {"Ctrl with brackets, 6, minus and 2",
       "\x1b[91;5u\x1b[93;5u\x1b[54;5u\x1b[45;5u\x1b[50;5u",
       {KeyEvent::Character(27), KeyEvent::Character(29), KeyEvent::Character(30),
        KeyEvent::Character(31), KeyEvent::Extended(3)}},
      {"Ctrl+PrtSc", "\x1b[57361;5u", {KeyEvent::Extended(114)}},
      {"keypad cursor keys",
       "\x1b[57417u\x1b[57423;5u",
       {KeyEvent::Extended(75), KeyEvent::Extended(119)}},
      {"keypad digits", "\x1b[57400u", {KeyEvent::Character('1')}},
      {"modifier and lock keys alone",
       "\x1b[57441;2u\x1b[57360u",
       {KeyEvent::Modifier(), KeyEvent::Modifier()}},
      {"a Cyrillic letter by its code point", "\x1b[1081u", {KeyEvent::Character(0xA9)}},
      {"a shifted letter", "\x1b[97;2u", {KeyEvent::Character('A')}},
      {"Ctrl with a Cyrillic letter yields nothing", "\x1b[1081;5u", {KeyEvent::NoText()}},
      {"media keys yield nothing", "\x1b[57428u", {KeyEvent::NoText()}},
      {"a key with sub-parameters", "\x1b[97:65;5u", {KeyEvent::Character(1)}},
      {"legacy forms with lock bits", "\x1b[1;69D", {KeyEvent::Extended(115)}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.keys) << c.name;
}

TEST(TerminalDecoder, AnEscBeforeAKeyWithoutAnAltFormIsEscThenThatKey) {
  // Esc, then the next key 12 ms later, well within the time a lone Esc waits for more.
  struct Case {
    const char* name;
    // The second read only. The loop feeds the first Esc itself, so the row with an Esc here
    // stands for two of them.
    std::string next;
    std::vector<KeyEvent> keys;
  };
  const KeyEvent esc = KeyEvent::Character(27);
  const Case cases[] = {
      {"Enter", "\r", {esc, KeyEvent::Character(13)}},
      {"Backspace", "\x7f", {esc, KeyEvent::Character(8)}},
      {"Tab", "\t", {esc, KeyEvent::Character(9)}},
      {"a blank", " ", {esc, KeyEvent::Character(' ')}},
      {"a punctuation key", ",", {esc, KeyEvent::Character(',')}},
      {"a Cyrillic letter", "\xD0\xB9", {esc, KeyEvent::Character(0xA9)}},
      {"Esc again", "\x1b", {esc, esc}},
      {"Left", "\x1b[D", {esc, KeyEvent::Extended(75)}},
      {"a letter: Alt with it", "q", {KeyEvent::Extended(16)}},
      {"a digit: Alt with it", "1", {KeyEvent::Extended(120)}},
      {"equals: Alt with it", "=", {KeyEvent::Extended(131)}},
  };
  for (const Case& c : cases) {
    host::TerminalDecoder d;
    std::vector<KeyEvent> out = d.Feed("\x1b", 0);
    // Gathers the keys of all three calls in order, so a row passes whichever call releases the
    // Esc.
    const auto add = [&out](const std::vector<KeyEvent>& more) {
      out.insert(out.end(), more.begin(), more.end());
    };
    add(d.Feed(c.next, 12'000'000));
    // Counted from the second read, since that may itself end in an Esc: at kEscapeTimeout alone,
    // it would have waited 12 ms too little.
    add(d.Expire(12'000'000 + host::TerminalDecoder::kEscapeTimeout));
    EXPECT_EQ(out, c.keys) << c.name;
  }
}

TEST(TerminalDecoder, ReadsTheSequencesTheTerminfoEntryNames) {
  // The Linux console's F1 to F5 and a terminal's own Delete, beside the usual forms.
  host::TerminalDecoder d({{"\x1b[[A", KeyEvent::Extended(59)},
                           {"\x1b[[E", KeyEvent::Extended(63)},
                           {"\x1b[P", KeyEvent::Extended(83)}});
  // The last two sequences are not in the table given above, so they show that named entries add
  // to the built-in forms and do not replace them. The parentheses around the vector keep the
  // macro from splitting its arguments at the commas.
  EXPECT_EQ(
      DecodeWith(d, "\x1b[[A\x1b[[E\x1b[P\x1b[2~\x1bOA"),
      (std::vector<KeyEvent>{KeyEvent::Extended(59), KeyEvent::Extended(63), KeyEvent::Extended(83),
                             KeyEvent::Extended(82), KeyEvent::Extended(72)}));
  // A named sequence split over two reads waits for its rest.
  EXPECT_TRUE(d.Feed("\x1b[[", 0).empty());
  // If the first three bytes had not been kept, this would come out as the letter A.
  EXPECT_EQ(d.Feed("A", 1), std::vector<KeyEvent>{KeyEvent::Extended(59)});
  // The keypad in keypad-transmit mode: its digits, Enter and operators as SS3 forms.
  EXPECT_EQ(DecodeWith(d, "\x1bOq\x1bOs\x1bOM\x1bOk"),
            (std::vector<KeyEvent>{KeyEvent::Character('1'), KeyEvent::Character('3'),
                                   KeyEvent::Character(13), KeyEvent::Character('+')}));
}

TEST(TerminalDecoder, SetsRepliesAsideAndNotesTheProtocolsAnswer) {
  host::TerminalDecoder d;
  // The reply sits between two typed letters in one read: it must vanish without taking either of
  // them along.
  EXPECT_EQ(d.Feed("a\x1b[?62;22cb", 0),
            (std::vector<KeyEvent>{KeyEvent::Character('a'), KeyEvent::Character('b')}));
  // A reply ending in c is not the protocol's answer, so it must leave the note unset. The next
  // read brings both kinds, and the one ending in u sets it.
  EXPECT_FALSE(d.TakeProtocolReply());
  EXPECT_TRUE(d.Feed("\x1b[?0u\x1b[?62c", 0).empty());
  EXPECT_TRUE(d.TakeProtocolReply());
  // Taking the note clears it, so one answer is reported once.
  EXPECT_FALSE(d.TakeProtocolReply());
}

TEST(TerminalDecoder, WaitsForTheRestOfASplitSequence) {
  host::TerminalDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[", 0).empty());
  // Far too early for the timeout: the call must give nothing and also keep the two held bytes, or
  // the D below would be read as a letter.
  EXPECT_TRUE(d.Expire(1).empty());
  EXPECT_EQ(d.Feed("D", 2), std::vector<KeyEvent>{KeyEvent::Extended(75)});
  // A character's UTF-8 bytes can be split between reads too: D0 alone gives no key until B9
  // completes it.
  EXPECT_TRUE(d.Feed("\xD0", 3).empty());
  EXPECT_EQ(d.Feed("\xB9", 4), std::vector<KeyEvent>{KeyEvent::Character(0xA9)});
  // Zero means that nothing is waiting, so the completed character has left no timeout behind.
  EXPECT_EQ(d.Deadline(), 0);
}

}  // namespace
