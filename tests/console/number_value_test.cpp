// NumberValue and text joining.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "console/failure.h"
#include "console/text.h"
#include "tests/support/failure_capture.h"

namespace {

using console::NumberValue;

using testing_support::FailureIn;

// Checks how NumberValue turns text into a double: tables of accepted and failing texts, every
// one-byte key text, and a repeatable sweep compared with strtod. The last test checks JoinTexts
// at its length limit. Where a failure matters, the call runs inside FailureIn, which gives 0 when
// nothing was raised and the failure number otherwise.
struct ValueRow {
  std::string text;
  double value;
};

// Blanks inside a decimal number are skipped, so "1 2" is 12, but after an & prefix they end the
// reading, so "&H1 2" is 1. Hexadecimal and octal values that fit 16 bits are signed 16-bit
// numbers: &HFFFF is -1, while &H10000 is 65536.
TEST(NumberValue, Table) {
  const ValueRow rows[] = {
      // Key texts and the short forms.
      {"1", 1},
      {"3", 3},
      {"z", 0},
      {"\xEF", 0},
      {"q", 0},
      {"&", 0},
      {"+", 0},
      {"-", 0},
      {".", 0},
      {"E", 0},
      {"1 2", 12},
      {"1E", 1},
      {".5", 0.5},
      {std::string("\0;", 2), 0},
      {std::string("\0K", 2), 0},
      {std::string(1, '\0') + "1", 0},
      // Leading blanks, tabs and line feeds; blanks, tabs, LF and CR inside.
      {"  42", 42},
      {"\t\n 7", 7},
      {"\r7", 0},
      {"1\r2", 12},
      {"1\t2\n3", 123},
      {" - 5", -5},
      {"1 . 5", 1.5},
      {"1 E 2", 100},
      {"1E - 2", 0.01},
      {"", 0},
      {"   ", 0},
      // Signs, points and exponents.
      {"-1.5", -1.5},
      {"+2", 2},
      {"-0", 0},
      {"-.25", -0.25},
      {"1.", 1},
      {"0.1", 0.1},
      {"1.5E3", 1500},
      {"1.5e+3", 1500},
      {"2D-2", 0.02},
      {"2d2", 200},
      {"1e+", 1},
      {"1E-", 1},
      {"2.5e-1", 0.25},
      {"1e0000000000000000000001", 10},
      {"E5", 0},
      {".e5", 0},
      {"1e308", 1e308},
      {"1.7976931348623157e308", DBL_MAX},
      {"1e-400", 0},
      {"0e999999999", 0},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      // Reading stops at the first character that cannot continue.
      {"12abc", 12},
      {"1.2.3", 1.2},
      {"1,000", 1},
      {"--1", 0},
      {"+-1", 0},
      {"1e2e3", 100},
      {"3-4", 3},
      {"x12", 0},
      {"1E+2+3", 100},
      // At most 18 significant digits; further ones before the point count for the magnitude.
      {"123456789012345678", 123456789012345678.0},
      {"1234567890123456789", 1234567890123456780.0},
      {"1234567890123456789999", 1234567890123456780000.0},
      {"0.1234567890123456789", 0.123456789012345678},
      {"000000000000000000000123", 123},
      {"0.000000000000000000001", 1e-21},
      {"123456789012345678.9", 123456789012345678.0},
      // Correct rounding: the halfway case between two doubles.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      // Hexadecimal and octal.
      {"&H10", 16},
      {"&h1f", 31},
      {"&HfF", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&O17", 15},
      {"&o777", 511},
      {"&17", 15},
      {"&177777", -1},
      {"&8", 0},
      {"&H", 0},
      {"&O", 0},
      {"&H 1", 0},
      {"&H1 2", 1},
      {"&HG", 0},
      {"&O8", 0},
      {"&O18", 1},
      {"&-1", 0},
      {" &H10", 16},
      {"&H0000000000000001", 1},
      // Decision for values beyond 16 bits: up to 32 bits as a signed 32-bit number.
      {"&H10000", 65536},
      {"&H7FFFFFFF", 2147483647},
      {"&H80000000", -2147483648.0},
      {"&HFFFFFFFF", -1},
      {"&37777777777", -1},
      {"&200000", 65536},
      // Type marks.
      {"12%", 12},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"12&", 12},
      {"-5&", -5},
      {"99999999999&", 99999999999.0},
      {"1.5!", 1.5},
      {"1.5#", 1.5},
      {"1E2!", 100},
      {"1E2#", 100},
      {"%", 0},
      {"!", 0},
      {"#", 0},
      {"-%", 0},
      {"12 %", 12},
      {"12x%", 12},
      {"12%%", 12},
      {"12%.5", 12},
      {"&H10%", 16},
      {"&HFFFF%", -1},
      {"&H10&", 16},
      {"&O7!", 7},
      {"&H10#", 16},
      {"&HFFFFFFFF%", -1},
  };
  for (const ValueRow& row : rows) {
    // No row expects this value, so a call that fails before assigning cannot pass the comparison
    // below.
    double v = -12345;
    int failure = FailureIn([&] { v = NumberValue(row.text); });
    EXPECT_EQ(failure, 0) << "\"" << row.text << "\"";
    // Exact equality, with no tolerance, is what makes the rounding rows count: 9007199254740993
    // lies halfway between two doubles and must give the even neighbour, 9007199254740992.
    EXPECT_EQ(v, row.value) << "\"" << row.text << "\"";
    // -0.0 compares equal to 0, so the check above cannot tell them apart; "-0" and "-%" must give
    // a zero without the sign bit.
    if (v == 0) {
      EXPECT_FALSE(std::signbit(v)) << "\"" << row.text << "\": no negative zero";
    }
  }
}

struct FailRow {
  std::string text;
  int number;
};

// A % or & mark refuses a point or an exponent, even an empty one as in "1.%", and % also refuses
// values outside -32768 to 32767. Overflow is for decimals past the double range and for
// hexadecimal or octal past 32 bits: &40000000000 is 2^32, one more than the accepted
// &37777777777.
TEST(NumberValue, FailingForms) {
  const FailRow rows[] = {
      {"32768%", console::kTypeMismatch},
      {"-32769%", console::kTypeMismatch},
      {"1.5%", console::kTypeMismatch},
      {"1.%", console::kTypeMismatch},
      {".%", console::kTypeMismatch},
      {"1E2%", console::kTypeMismatch},
      {"1E%", console::kTypeMismatch},
      {"E%", console::kTypeMismatch},
      {"1.5&", console::kTypeMismatch},
      {"1e2&", console::kTypeMismatch},
      {"1d&", console::kTypeMismatch},
      {"12 . %", console::kTypeMismatch},
      {"1234567890123456789012%", console::kTypeMismatch},
      {"&H10000%", console::kTypeMismatch},
      {"&H7FFFFFFF%", console::kTypeMismatch},
      {"1e309", console::kOverflow},
      {"-1e309", console::kOverflow},
      {"1D400", console::kOverflow},
      {"1.8e308", console::kOverflow},
      {"1" + std::string(400, '0'), console::kOverflow},
      {"&H100000000", console::kOverflow},
      {"&40000000000", console::kOverflow},
      {"&HFFFFFFFFFFFFFFFFFFFF", console::kOverflow},
  };
  for (const FailRow& row : rows) {
    EXPECT_EQ(FailureIn([&] { NumberValue(row.text); }), row.number) << "\"" << row.text << "\"";
  }
}

// Covers both shapes of text that PollKey returns: one byte for a character key, and a zero byte
// plus a code for an extended key. None may raise a failure, since any key can be pressed.
TEST(NumberValue, EveryKeyTextIsItsDigitOrZero) {
  for (int c = 0; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    double expected = (c >= '0' && c <= '9') ? c - '0' : 0;
    double v = -1;
    EXPECT_EQ(FailureIn([&] { v = NumberValue(one); }), 0) << c;
    EXPECT_EQ(v, expected) << c;
    // The leading zero byte is not skipped like a blank; it stops the reading, so a zero byte
    // followed by '5' gives 0, not 5.
    std::string two{'\0', static_cast<char>(c)};
    v = -1;
    EXPECT_EQ(FailureIn([&] { v = NumberValue(two); }), 0) << c;
    EXPECT_EQ(v, 0) << c;
  }
}

TEST(NumberValue, AgreesWithCorrectRoundingOnManyDecimals) {
  // A deterministic sweep of 18-digit mantissas and exponents, against strtod on the same text.
  std::uint64_t s = 12345;
  for (int i = 0; i < 2000; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, so every run steps through the same sequence and a
    // failing text can be reproduced.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The remainder stays below 10^18, which means at most 18 digits. NumberValue keeps no more
    // than that, so a longer mantissa would be cut and could differ from strtod.
    std::uint64_t mantissa = (s >> 4) % 1000000000000000000ULL;
    // The remainder is 0 to 599, so the exponent runs from -300 to 299.
    int exponent = static_cast<int>((s >> 40) % 600) - 300;
    std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
    double expected = std::strtod(text.c_str(), nullptr);
    // Large mantissas with the highest exponents pass DBL_MAX, for example 5e17 with exponent 299.
    // strtod gives infinity there, but NumberValue raises Overflow, so there is no value to
    // compare.
    if (std::isinf(expected)) continue;
    EXPECT_EQ(NumberValue(text), expected) << text;
    // The same value with the point moved in: "d.ddd...e(x-k)".
    std::string digits = std::to_string(mantissa);
    // Putting the point after the first digit divides by ten for each digit behind it, and the
    // exponent makes up for that: 12345e10 becomes "1.2345E14", as 10 + 5 - 1 = 14.
    std::string pointed = digits.substr(0, 1) + "." + digits.substr(1) + "E" +
                          std::to_string(exponent + static_cast<int>(digits.size()) - 1);
    EXPECT_EQ(NumberValue(pointed), expected) << pointed;
  }
}

TEST(JoinTexts, JoinsUpToTheLimit) {
  EXPECT_EQ(console::JoinTexts("test", "1"), "test1");
  EXPECT_EQ(console::JoinTexts("", ""), "");
  // The explicit lengths keep the zero byte inside the texts; built from a plain literal, the
  // string would end at "a" and not show that joining preserves it.
  EXPECT_EQ(console::JoinTexts(std::string("a\0b", 3), "c"), std::string("a\0bc", 4));
  // One byte below the limit of 32767: adding one byte just fits, adding two raises the failure.
  std::string big(32766, 'x');
  std::string joined;
  EXPECT_EQ(FailureIn([&] { joined = console::JoinTexts(big, "1"); }), 0);
  EXPECT_EQ(joined.size(), 32767u);
  EXPECT_EQ(joined.back(), '1');
  EXPECT_EQ(FailureIn([&] { console::JoinTexts(big, "12"); }), console::kIllegalFunctionCall);
  // The limit holds for the result even when nothing is added: a 32768-byte text joined with an
  // empty one is refused.
  EXPECT_EQ(FailureIn([&] { console::JoinTexts(std::string(32768, 'y'), ""); }),
            console::kIllegalFunctionCall);
}

}  // namespace
