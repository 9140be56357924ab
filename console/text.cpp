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

// A decimal number as it is read: its significant digits and the decimal exponent of the last.
struct Decimal {
  bool negative = false;
  std::string digits;         // significant digits used, no leading zeros
  std::int64_t exponent = 0;  // decimal exponent of the last digit in `digits`
  bool point = false;
  bool has_exponent = false;
};

// The text of a decimal number from a position on. Once the number has begun, blanks, tabs and
// line ends inside it are skipped; a carriage return before it is not inside it.
class DecimalScan {
 public:
  DecimalScan(std::string_view text, std::size_t pos) : text_(text), pos_(pos), begin_(pos) {}

  // The next character that is not skipped, or 0 at the end.
  char Peek() {
    if (pos_ != begin_) {
      while (pos_ < text_.size() && IsIgnoredInside(text_[pos_])) ++pos_;
    }
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Take() { ++pos_; }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_;
  std::size_t begin_;
};

// A sign, if any: whether it is "-".
bool ReadSign(DecimalScan& scan) {
  const char c = scan.Peek();
  if (c != '+' && c != '-') return false;
  scan.Take();
  return c == '-';
}

// The digits with at most one decimal point.
void ReadMantissa(DecimalScan& scan, Decimal& number) {
  for (;;) {
    const char c = scan.Peek();
    if (IsDigit(c)) {
      scan.Take();
      if (number.digits.empty() && c == '0') {
        if (number.point) --number.exponent;  // a leading zero after the point only scales
      } else if (number.digits.size() < kMaxSignificantDigits) {
        number.digits.push_back(c);
        if (number.point) --number.exponent;
      } else if (!number.point && number.exponent < kExponentClamp) {
        ++number.exponent;  // unused, but it counts for the magnitude
      }
    } else if (c == '.' && !number.point) {
      scan.Take();
      number.point = true;
    } else {
      return;
    }
  }
}

// An exponent part, E or D with an optional sign and digits (none means 0), if one follows.
void ReadExponent(DecimalScan& scan, Decimal& number) {
  const char c = scan.Peek();
  if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return;
  scan.Take();
  number.has_exponent = true;
  const bool negative = ReadSign(scan);
  std::int64_t written = 0;
  while (IsDigit(scan.Peek())) {
    const char d = scan.Peek();
    scan.Take();
    if (written < kExponentClamp) written = written * 10 + (d - '0');
  }
  number.exponent += negative ? -written : written;
}

// The value of the digits, correctly rounded; "Overflow" beyond double's range.
double DecimalValue(const Decimal& number) {
  if (number.digits.empty()) return 0.0;
  std::int64_t exponent = number.exponent;
  if (exponent > kExponentClamp) exponent = kExponentClamp;
  if (exponent < -kExponentClamp) exponent = -kExponentClamp;
  // Only digits, "e", a sign and digits: no decimal point, so no locale can change the reading,
  // and strtod rounds correctly.
  const std::string clean = number.digits + "e" + std::to_string(exponent);
  const double value = std::strtod(clean.c_str(), nullptr);
  if (std::isinf(value)) RaiseFailure(kOverflow);
  return number.negative ? -value : value;
}

}  // namespace

double NumberValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  if (pos < text.size() && text[pos] == '&') return RadixValue(text, pos + 1);

  DecimalScan scan(text, pos);
  Decimal number;
  number.negative = ReadSign(scan);
  ReadMantissa(scan, number);
  ReadExponent(scan, number);
  const double value = DecimalValue(number);
  CheckTypeMark(text, scan.Position(), !number.point && !number.has_exponent, value);
  return value == 0.0 ? 0.0 : value;  // no negative zero
}

}  // namespace console
