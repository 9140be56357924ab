// The console as one piece: its screen's bell waits for the tone channel, which the screen alone
// does not know.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/fake_host.h"

namespace {

TEST(Console, BellSoundsOnceTheQueuedTonesHaveEnded) {
  testing_support::FakeHost host;
  console::Console console(host);
  console.screen().SetScreenMode();
  EXPECT_EQ(console.screen().Colour(), 15);
  console.tones().PlayTone(440, 18.2f);  // about a second
  console.tones().PlayTone(880, 9.1f);
  ASSERT_EQ(host.Tones().size(), 2u);
  EXPECT_EQ(host.Bells(), 0);
  console.screen().PrintText("a\x07", false);
  EXPECT_EQ(host.Bells(), 1);
  EXPECT_GE(host.Now(), host.Tones().back().end);
  // With the channel idle the bell sounds at once.
  const console::Nanos idle = host.Now();
  console.screen().PrintText("\x07", false);
  EXPECT_EQ(host.Bells(), 2);
  EXPECT_EQ(host.Now(), idle);
}

}  // namespace
