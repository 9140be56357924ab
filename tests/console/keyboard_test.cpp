// PollKey, CheckBreak with break and pause, DiscardKeys, AwaitKeyPress, and keys from redirected
// standard input.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "tests/support/fake_host.h"

namespace {

using console::KeyEvent;
using console::ProgramEnd;
using testing_support::FakeHost;

constexpr console::Nanos kMs = FakeHost::kMillisecond;

class KeyboardTest : public ::testing::Test {
 protected:
  FakeHost host;
  console::Console console{host};
  console::Keyboard& keyboard = console.keyboard();

  // The kind of program end `f` throws, or nothing when it returns.
  template <typename F>
  std::optional<ProgramEnd::Kind> EndOf(F f) {
    try {
      f();
    } catch (const ProgramEnd& end) {
      return end.kind;
    }
    return std::nullopt;
  }
};

TEST_F(KeyboardTest, PollKeyGivesKeyTexts) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> pressed;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"nothing waiting", {}, ""},
      {"F1", {KeyEvent::Extended(59)}, std::string("\0;", 2)},
      {"Left", {KeyEvent::Extended(75)}, std::string("\0K", 2)},
      {"Esc", {KeyEvent::Character(27)}, "\x1b"},
      {"Ctrl+C is an ordinary key", {KeyEvent::Character(3)}, "\x03"},
      {"Cyrillic letter", {KeyEvent::Character(0xA9)}, "\xA9"},
      {"keys without text are dropped",
       {KeyEvent::NoText(), KeyEvent::Extended(200), KeyEvent::Character('1')},
       "1"},
      {"only no-text keys", {KeyEvent::NoText()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost h;
    console::Keyboard k(h, console.screen());
    for (const KeyEvent& e : c.pressed) h.Press(e);
    EXPECT_EQ(k.PollKey(), c.text);
    EXPECT_EQ(k.PollKey(), "");
    EXPECT_EQ(h.Now(), 0);  // it never waits
  }
}

TEST_F(KeyboardTest, PollKeyTakesKeysInTypingOrder) {
  host.Type("1z");
  host.PressAt(5 * kMs, KeyEvent::Character('3'));
  EXPECT_EQ(keyboard.PollKey(), "1");
  EXPECT_EQ(keyboard.PollKey(), "z");
  EXPECT_EQ(keyboard.PollKey(), "");
  host.Advance(5 * kMs);
  EXPECT_EQ(keyboard.PollKey(), "3");  // a key due by now comes in through the pump
}

TEST_F(KeyboardTest, CheckBreakEndsTheProgramAndEmptiesTheBuffer) {
  host.Type("abc");
  host.Press(KeyEvent::Break());
  EXPECT_EQ(EndOf([&] { keyboard.CheckBreak(); }), ProgramEnd::Kind::kBreak);
  EXPECT_FALSE(host.Events().HasKey());
  EXPECT_EQ(EndOf([&] { keyboard.CheckBreak(); }), std::nullopt);  // the request is consumed
}

TEST_F(KeyboardTest, BreakIsSeenInAPollLoop) {
  host.PressAt(40 * kMs, KeyEvent::Break());
  const auto loop = [&] {
    for (;;) {
      keyboard.CheckBreak();
      keyboard.PollKey();
      host.Advance(kMs);
    }
  };
  EXPECT_EQ(EndOf(loop), ProgramEnd::Kind::kBreak);
  EXPECT_EQ(host.Now(), 41 * kMs);  // seen on the pass after the key came in
}

TEST_F(KeyboardTest, PauseHoldsALoopUntilAKeyAndDropsIt) {
  host.PressAt(10 * kMs, KeyEvent::Pause());
  host.PressAt(20 * kMs, KeyEvent::Modifier());  // Shift alone does not end a pause
  host.PressAt(500 * kMs, KeyEvent::Character('x'));
  host.PressAt(501 * kMs, KeyEvent::Character('2'));
  std::string key;
  console::Nanos paused_until = 0;
  while (key.empty()) {
    const console::Nanos before = host.Now();
    keyboard.CheckBreak();
    if (host.Now() != before) paused_until = host.Now();
    key = keyboard.PollKey();
    host.Advance(kMs);
  }
  EXPECT_EQ(paused_until, 500 * kMs);
  EXPECT_EQ(key, "2");  // the key that ended the pause never reached the buffer
}

TEST_F(KeyboardTest, BreakDuringAPauseOnlyEndsIt) {
  host.Press(KeyEvent::Pause());
  host.PressAt(30 * kMs, KeyEvent::Break());
  EXPECT_EQ(EndOf([&] { keyboard.CheckBreak(); }), std::nullopt);
  EXPECT_EQ(host.Now(), 30 * kMs);
  host.Press(KeyEvent::Break());
  EXPECT_EQ(EndOf([&] { keyboard.CheckBreak(); }), ProgramEnd::Kind::kBreak);
}

TEST_F(KeyboardTest, DiscardAndAwaitKeyPress) {
  host.Type("ab");
  keyboard.DiscardKeys();
  EXPECT_EQ(keyboard.PollKey(), "");
  host.Type("cd");
  keyboard.AwaitKeyPress();
  EXPECT_EQ(keyboard.PollKey(), "d");  // only one key is taken
  host.PressAt(70 * kMs, KeyEvent::NoText());
  keyboard.AwaitKeyPress();  // any key will do, even one without text
  EXPECT_EQ(host.Now(), 70 * kMs);
}

TEST_F(KeyboardTest, RedirectedInputBytesAreKeys) {
  host.SetInput(std::string("1\r\x03\0", 4));
  host.Press(KeyEvent::Character('k'));  // the console keyboard is not read
  EXPECT_EQ(keyboard.PollKey(), "1");
  EXPECT_EQ(keyboard.PollKey(), "\r");
  EXPECT_EQ(keyboard.PollKey(), "\x03");
  EXPECT_EQ(keyboard.PollKey(), std::string(1, '\0'));
  EXPECT_EQ(EndOf([&] { keyboard.PollKey(); }), ProgramEnd::Kind::kNormal);
}

}  // namespace
