// The one UTF-8 decoder and the code page at the edges: well-formed characters, the malformed
// forms a strict decoder refuses, a character cut off at the end, and CP866 both ways.
#include "console/cp866.h"

#include <gtest/gtest.h>

namespace {

using console::DecodeUtf8;
using Kind = console::Utf8Step::Kind;

TEST(Utf8, DecodesOneStepAtATime) {
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    char32_t code;
    std::size_t length;
  };
  const Case cases[] = {
      {"ASCII", "q", Kind::kCharacter, U'q', 1},
      {"a Cyrillic letter", "\xD0\xB9", Kind::kCharacter, U'й', 2},
      {"a box-drawing character", "\xE2\x94\x80", Kind::kCharacter, U'─', 3},
      {"beyond the code page's plane", "\xF0\x9F\x98\x80", Kind::kCharacter, 0x1F600, 4},
      {"the last character", "\xF4\x8F\xBF\xBF", Kind::kCharacter, 0x10FFFF, 4},
      {"a stray continuation byte", "\x80q", Kind::kMalformed, 0, 1},
      {"an overlong two-byte lead", "\xC0\xAF", Kind::kMalformed, 0, 1},
      {"an overlong three-byte form", "\xE0\x80\xAF", Kind::kMalformed, 0, 1},
      {"a surrogate", "\xED\xA0\x80", Kind::kMalformed, 0, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Kind::kMalformed, 0, 1},
      {"a lead no form has", "\xFF", Kind::kMalformed, 0, 1},
      {"a character broken off by ASCII", "\xE2\x94q", Kind::kMalformed, 0, 2},
      {"a character cut off by the end", "\xE2\x94", Kind::kCut, 0, 2},
      {"a lead alone at the end", "\xD0", Kind::kCut, 0, 1},
  };
  for (const Case& c : cases) {
    const console::Utf8Step step = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(step.kind, c.kind) << c.name;
    EXPECT_EQ(step.length, c.length) << c.name;
    if (c.kind == Kind::kCharacter) {
      EXPECT_EQ(step.code, c.code) << c.name;
    }
  }
}

TEST(Utf8, ConvertsCp866BothWays) {
  const std::string cp866 = "Q\xA9\x89\xEF\xC4";  // Q й Й я ─
  EXPECT_EQ(console::ToUtf8(cp866), "Qй\xD0\x99я─");
  EXPECT_EQ(console::FromUtf8("Qй\xD0\x99я─"), cp866);
  // What the code page lacks and what is no UTF-8 each become one replacement byte.
  EXPECT_EQ(console::FromUtf8("a€b\x80\xE2\x94q\xD0"), "a?b??q?");
}

}  // namespace
