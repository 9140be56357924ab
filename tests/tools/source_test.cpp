// Test sources: what a source may hold and what it is refused for (with its line), the quoting
// of item lines, and round trips: a source made into a test checks clean and reads back as
// written; the sample source makes the sample test byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "console/cp866.h"
#include "storage/memory_file_system.h"
#include "tests/support/program_run.h"
#include "tools/check/checker.h"
#include "tools/make/source.h"

namespace {

using testing_support::ReadFile;

// Three topics of two texts each, as few as a source may hold: the table below has two topics, and
// a topic of one text, refused.
const std::string kThreeTopics = "= A\na1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n";

TEST(Source, RefusesWhatTheFilesCannotHold) {
  // Each source breaks one rule, and the loop below demands exactly one error for it, so a source
  // that broke a second rule would fail its case.
  const struct {
    const char* label;
    std::string source;
    // Counted from 1 over all lines, headings included; 0 when the refusal belongs to the source
    // as a whole.
    std::size_t line;
    const char* reason;  // a part of it
  } cases[] = {
      {"double quote", "= A\na\"1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2, "double quote"},
      {"unclosed quote", "= A\n\"a1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2, "ends with one"},
      {"character CP866 lacks", "= A\ncafé\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2,
       "\"é\" (U+00E9) is not in code page 866"},
      {"arrow is Ctrl+Z", "= A\na → b\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2, "ends a file"},
      {"control character",
       "= A\na\x01"
       "1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n",
       2, "U+0001"},
      {"no UTF-8", "= A\na\xFF\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2, "no UTF-8"},
      {"too long", "= A\n" + std::string(78, 'x') + "\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2,
       "78 characters"},
      {"empty text", "= A\n\"\"\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2, "empty text"},
      {"text before a topic", "a0\n" + kThreeTopics, 1, "before the first topic"},
      {"unequal topics", "= A\na1\na2\n= B\nb1\nb2\nb3\n= C\nc1\nc2\n", 4,
       "topic 2 (B) has 3 texts, the other topics 2"},
      {"two topics", "= A\na1\na2\n= B\nb1\nb2\n", 4, "2 topics"},
      {"one question", "= A\na1\n= B\nb1\nb2\n= C\nc1\nc2\n", 1, "topic 1 (A) has 1 text:"},
      {"same text in two topics", "= A\na1\na2\n= B\nb1\na1\n= C\nc1\nc2\n", 6,
       "the same text as line 2 of topic 1"},
      {"too many cells",
       [] {
         // 128 topics of 128 texts are 16384 texts, just within the limit of the next case, but
         // 129 x 129 = 16641 cells. Numbering the texts as "t.q" keeps them distinct, so that no
         // shared text is refused instead.
         std::string s;
         for (int t = 0; t < 128; ++t) {
           s += "=\n";
           for (int q = 0; q < 128; ++q) s += std::to_string(t) + "." + std::to_string(q) + "\n";
         }
         return s;
       }(),
       0, "16641 cells"},
      {"a line past any text",
       "= A\n" + std::string(5000, 'x') + "\na2\n= B\nb1\nb2\n= C\nc1\nc2\n", 2,
       "a line of more than 4096 bytes"},
      // Refused at the text past any test, whatever follows.
      {"more texts than cells",
       [] {
         std::string s = "= A\n";
         for (int q = 0; q < 20000; ++q) s += std::to_string(q) + "\n";
         return s;
       }(),
       16386, "more than 16384 texts by this one"},
      {"more topics than fit",
       [] {
         std::string s;
         for (int t = 0; t < 6000; ++t) s += "= T" + std::to_string(t) + "\nx\n";
         return s;
       }(),
       10921, "more than 5460 topics by topic 5461 (T5460)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const tools::Source source = tools::ReadSource(c.source);
    // An assertion, because errors[0] is read next; when it fails, the remaining cases do not run.
    ASSERT_EQ(source.errors.size(), 1u);
    EXPECT_EQ(source.errors[0].line, c.line);
    EXPECT_NE(source.errors[0].reason.find(c.reason), std::string::npos) << source.errors[0].reason;
  }
}

TEST(Source, TakesCommentsBlanksQuotesAndCrLf) {
  // CR LF and LF ends are mixed on purpose. Were the indented comment taken for a text, topic B
  // would have three texts and the source would be refused as unequal.
  const tools::Source source = tools::ReadSource(
      "\xEF\xBB\xBF# comment\r\n\r\n= Города\r\n  Москва  \r\n\t\"  Рим, Италия \"\r\n"
      "= B\n\"#1\"\n\"= 2\"\n   # indented comment\n= C\n\"\ttab\"\n☺ ←\n");
  ASSERT_TRUE(source.errors.empty()) << source.errors[0].reason;
  ASSERT_EQ(source.topics.size(), 3u);
  EXPECT_EQ(source.topics[0].heading, "Города");
  EXPECT_EQ(source.topics[0].texts[0], console::FromUtf8("Москва"));
  // Blanks outside the quotes go, those inside stay.
  EXPECT_EQ(source.topics[0].texts[1], console::FromUtf8("  Рим, Италия "));
  // The comment and the blank line before the heading count as lines too.
  EXPECT_EQ(source.topics[0].places[1].line, 5u);
  // Quotes keep a leading # or = from starting a comment or a heading.
  EXPECT_EQ(source.topics[1].texts[0], "#1");
  EXPECT_EQ(source.topics[1].texts[1], "= 2");
  EXPECT_EQ(source.topics[2].texts[0], "\ttab");
  EXPECT_EQ(source.topics[2].texts[1], "\x01 \x1B");  // PC symbols that files can hold
}

TEST(Source, QuotesTheTextsThatNeedIt) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"plain", "plain\r\n"},       {"a, b", "\"a, b\"\r\n"},     {" lead", "\" lead\"\r\n"},
      {"\tlead", "\"\tlead\"\r\n"}, {"trail ", "\"trail \"\r\n"}, {"trail\t", "trail\t\r\n"},
      {"in side", "in side\r\n"},
  };
  // A comma, a leading blank or tab, or a trailing space calls for quotes; a trailing tab or an
  // inner space does not.
  for (const auto& c : cases) EXPECT_EQ(tools::ItemLine(c.text), c.line) << c.text;
}

TEST(Source, MadeTestsCheckCleanAndReadBackAsWritten) {
  // The 77 characters are the longest text accepted, as 78 are refused above.
  const tools::Source source = tools::ReadSource(
      "= A\n\"  Рим, Италия \"\nplain\n\"\tlead\"\n= B\n\"trail \"\n\"x\"\nmiddle, comma\n"
      "= C\n\"#\"\ntab\tinside\n" +
      std::string(77, 'y') + "\n");
  ASSERT_TRUE(source.errors.empty());
  const tools::TestBytes bytes = tools::MakeTestBytes(source);
  EXPECT_EQ(bytes.size, "3,3\r\n");
  storage::MemoryFileSystem fs;
  // The size file's name is the item file's with "1" added; the checker is given only "made" and
  // finds both in the current directory.
  fs.AddFile("/w/made1", bytes.size);
  fs.AddFile("/w/made", bytes.items);
  fs.SetCurrentDirectory("/w");
  const tools::CheckReport report = tools::CheckTest(fs, "made");
  // Status 0 rules out warnings as well as failures.
  EXPECT_EQ(report.ExitStatus(), 0) << tools::FormatReport(report, false);
  ASSERT_EQ(report.texts.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    // The texts come in file order, topic by topic: i = 5 is the third text of the second topic.
    EXPECT_EQ(report.texts[i].text, source.topics[i / 3].texts[i % 3]) << i;
  }
}

TEST(Source, TheSampleSourceMakesTheSampleTest) {
  const tools::Source source = tools::ReadSource(ReadFile(QUIZ_EXAMPLES "/test.quiz"));
  ASSERT_TRUE(source.errors.empty());
  const tools::TestBytes bytes = tools::MakeTestBytes(source);
  // Compared byte for byte, so line ends and quoting must match too.
  EXPECT_EQ(bytes.size, ReadFile(QUIZ_EXAMPLES "/test1"));
  EXPECT_EQ(bytes.items, ReadFile(QUIZ_EXAMPLES "/test"));
}

}  // namespace
