// Text joining and the numeric value of a text.
#include "console/text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/failure.h"

namespace console {

std::string JoinTexts(std::string_view first, std::string_view second) {
  if (first.size() + second.size() > kMaxTextLength) RaiseFailure(kIllegalFunctionCall);
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first);
  joined.append(second);
  return joined;
}

namespace {

constexpr std::size_t kMaxSignificantDigits = 18;
// Exponents are clamped here: far beyond double's range either way, far inside int64.
constexpr std::int64_t kExponentClamp = 1'000'000;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that a decimal number skips wherever they stand inside it.
bool IsIgnoredInside(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A type mark after the number, if any: "!" and "#" always; "%" only for a whole number (no point,
// no exponent) within -32768..32767; "&" only for a whole number. Anything else is no type mark.
void CheckTypeMark(std::string_view text, std::size_t pos, bool whole, double value) {
  if (pos >= text.size()) return;
  char mark = text[pos];
  if (mark == '%') {
    if (!whole || value < -32768.0 || value > 32767.0) RaiseFailure(kTypeMismatch);
  } else if (mark == '&') {
    if (!whole) RaiseFailure(kTypeMismatch);
  }
}

// &H, &O or & followed by octal digits; `pos` stands after the "&". Nothing is skipped inside.
double RadixValue(std::string_view text, std::size_t pos) {
  unsigned radix = 8;
  if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
    radix = 16;
    ++pos;
  } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
    ++pos;
  }
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    unsigned digit;
    if (IsDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= radix) break;
    value = value * radix + digit;
    // Up to 32 bits are kept; more is "Overflow".
    if (value > 0xFFFFFFFFu) RaiseFailure(kOverflow);
  }
  double result;
  if (value <= 0xFFFFu) {
    // Fits in 16 bits: a signed 16-bit number (FFFF is -1).
    result = value >= 0x8000u ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
  } else {
    // 17 to 32 bits: a signed 32-bit number, as a long literal (&HFFFFFFFF is -1).
    result = value >= 0x80000000u ? static_cast<double>(value) - 4294967296.0
                                  : static_cast<double>(value);
  }
  CheckTypeMark(text, pos, true, result);
  return result;
}

}  // namespace

double NumberValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  if (pos < text.size() && text[pos] == '&') return RadixValue(text, pos + 1);

  // The next character that is not ignored inside a number, or 0 at the end.
  // Only once the number has begun: a carriage return before it is not inside it.
  const std::size_t begin = pos;
  auto skip = [&] {
    if (pos == begin) return;
    while (pos < text.size() && IsIgnoredInside(text[pos])) ++pos;
  };
  auto peek = [&]() -> char { return pos < text.size() ? text[pos] : '\0'; };

  bool negative = false;
  if (peek() == '+' || peek() == '-') {
    negative = peek() == '-';
    ++pos;
  }

  std::string digits;         // significant digits used, no leading zeros
  std::int64_t exponent = 0;  // decimal exponent of the last digit in `digits`
  bool point = false;
  bool has_exponent = false;
  for (;;) {
    skip();
    char c = peek();
    if (IsDigit(c)) {
      ++pos;
      if (digits.empty() && c == '0') {
        if (point) --exponent;  // a leading zero after the point only scales
      } else if (digits.size() < kMaxSignificantDigits) {
        digits.push_back(c);
        if (point) --exponent;
      } else if (!point) {
        if (exponent < kExponentClamp) ++exponent;  // unused, but it counts for the magnitude
      }
    } else if (c == '.' && !point) {
      ++pos;
      point = true;
    } else {
      break;
    }
  }

  char c = peek();
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++pos;
    has_exponent = true;
    skip();
    bool exponent_negative = false;
    if (peek() == '+' || peek() == '-') {
      exponent_negative = peek() == '-';
      ++pos;
    }
    std::int64_t written = 0;  // no digits: exponent 0
    for (;;) {
      skip();
      char d = peek();
      if (!IsDigit(d)) break;
      ++pos;
      if (written < kExponentClamp) written = written * 10 + (d - '0');
    }
    exponent += exponent_negative ? -written : written;
  }

  double value = 0.0;
  if (!digits.empty()) {
    if (exponent > kExponentClamp) exponent = kExponentClamp;
    if (exponent < -kExponentClamp) exponent = -kExponentClamp;
    // Only digits, "e", a sign and digits: no decimal point, so no locale can change the reading,
    // and strtod rounds correctly.
    std::string clean = digits + "e" + std::to_string(exponent);
    value = std::strtod(clean.c_str(), nullptr);
    if (std::isinf(value)) RaiseFailure(kOverflow);
    if (negative) value = -value;
  }
  CheckTypeMark(text, pos, !point && !has_exponent, value);
  return value == 0.0 ? 0.0 : value;  // no negative zero
}

}  // namespace console
