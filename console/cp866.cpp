// Code page 866 and its Unicode counterparts, for the edges where texts meet UTF-8.
#include "console/cp866.h"

#include <unordered_map>

namespace console {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // П, U+041F, gives D0 9F: the bits above the low six go into the lead, the low six into the
    // continuation byte.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int FromCodePoint(char32_t c) {
  static const std::unordered_map<char32_t, int> reverse = [] {
    std::unordered_map<char32_t, int> m;
    // Counting down lets the lowest byte win where two bytes share a glyph, since later
    // assignments overwrite earlier ones.
    for (int b = 255; b >= 0; --b) m[kGlyphs[b]] = b;
    m[0] = 0;
    return m;
  }();
  // Answered before the table is consulted, so a control code such as U+000A stays itself.
  if (c < 0x80) return static_cast<int>(c);
  auto it = reverse.find(c);
  return it == reverse.end() ? -1 : it->second;
}

std::string ToUtf8(std::string_view cp866, bool control_glyphs) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char ch : cp866) {
    auto b = static_cast<std::uint8_t>(ch);
    // Without control_glyphs these bytes pass through unchanged, which keeps line ends and tabs
    // working.
    if (!control_glyphs && (b < 0x20 || b == 0x7F)) {
      out += ch;
    } else {
      // Byte 0 is shown as a space, whatever its table entry.
      AppendUtf8(out, b == 0 ? U' ' : kGlyphs[b]);
    }
  }
  return out;
}

Utf8Step DecodeUtf8(std::string_view bytes, std::size_t at) {
  using Kind = Utf8Step::Kind;
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  if (lead < 0x80) return {Kind::kCharacter, lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  // The second byte's range for each lead rules out overlong forms, surrogates and codes beyond
  // U+10FFFF as soon as it is seen.
  std::uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 could only begin overlong forms, so they fall through to malformed.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Kind::kMalformed, 0, 1};
  }
  std::size_t i = 1;
  for (; i < length && at + i < bytes.size(); ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[at + i]);
    // The length leaves out the offending byte, so the next step decodes it afresh: E2 41 is one
    // malformed byte, then the letter A.
    if (next < low || next > high) return {Kind::kMalformed, 0, i};
    // The narrowed range holds for the second byte only.
    low = 0x80;
    high = 0xBF;
    code = (code << 6) | (next & 0x3F);
  }
  // Reached only when every byte present fitted, so more bytes could still complete the character.
  if (i < length) return {Kind::kCut, 0, i};
  return {Kind::kCharacter, code, length};
}

std::string FromUtf8(std::string_view utf8, char replacement) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Step step = DecodeUtf8(utf8, i);
    const int mapped = step.kind == Utf8Step::Kind::kCharacter ? FromCodePoint(step.code) : -1;
    out += mapped < 0 ? replacement : static_cast<char>(mapped);
    // Every step is at least one byte long, so the loop ends; a cut tail such as E2 95 yields a
    // single replacement.
    i += step.length;
  }
  return out;
}

}  // namespace console
