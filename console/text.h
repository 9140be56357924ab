// Texts: CP866 byte strings of 0 to 32,767 bytes with value semantics.
#pragma once

#include <string>
#include <string_view>

namespace console {

inline constexpr std::size_t kMaxTextLength = 32767;

// The first text followed by the second; fails with "Illegal function call" past 32,767 bytes.
std::string JoinTexts(std::string_view first, std::string_view second);

// The numeric value of a text: decimal with optional sign, point and E/D exponent, &H hex, &O
// octal, blanks inside ignored, type marks ! # % &. Fails with "Overflow" or "Type mismatch".
double NumberValue(std::string_view text);

}  // namespace console
