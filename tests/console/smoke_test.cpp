/*
 * Checks that a console built over a fake host starts in colour 15.
 */
#include <gtest/gtest.h>
#include "console/console.h"
#include "tests/support/fake_host.h"
TEST(Smoke, ConsoleBuilds) {
  testing_support::FakeHost host;
  console::Console console(host);
  EXPECT_EQ(console.screen().Colour(), 15);
}
