// Decoding a source's bytes: strict UTF-8, or a one-byte code page through its table.
#include "tools/make/encoding.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "console/cp866.h"
#include "tools/common/utf8.h"

namespace tools {

namespace {

// Turns a source's bytes into UTF-8 piece by piece and keeps the place for messages. Feed holds
// the first bytes in head_ until the byte order mark is settled; Decode then converts each piece,
// leaves a cut UTF-8 character in carry_ and moves offset_, line_ and column_ on. Refuse records
// the first bad byte in bad_, after which Feed and Finish just return false. Finish must follow
// the last Feed, since head_ or carry_ may still hold bytes; DecodeSource runs this sequence for
// bytes already in memory.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are А..я in order. 0x98 has no character.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Zero means that the byte has no character. Byte 0 gives zero too, so Decode deals with
// everything below 0x80 before it calls this. In the upper range 0xE0 gives 0x0410 + 0x20 =
// 0x0430, the small а.
char32_t Cp1251CodePoint(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  return kCp1251High[byte - 0x80];
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Which of the two Russian code pages the high bytes suggest. 0xE0-0xEF are lower-case letters
// in both and prove nothing; 0x80-0xAF are code page 866's other letters (Windows-1251 keeps
// rare signs there), 0xC0-0xDF and 0xF0-0xFF Windows-1251's (box drawing and signs in 866).
bool LooksLikeCp866(std::string_view bytes) {
  std::size_t cp866 = 0, cp1251 = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0xAF) ++cp866;
    if ((b >= 0xC0 && b <= 0xDF) || b >= 0xF0) ++cp1251;
  }
  // A tie, as with no telling bytes at all, goes to Windows-1251. "Привет" in code page 866 is 8F
  // E0 A8 A2 A5 E2: four bytes count for 866, E0 and E2 for neither, so the result is true.
  return cp866 > cp1251;
}

}  // namespace

// Case, hyphens and underscores are dropped before the comparison, so "Windows-1251" and
// "windows_1251" both match "windows1251".
std::optional<Encoding> EncodingNamed(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (folded == "utf8") return Encoding::kUtf8;
  if (folded == "cp1251" || folded == "windows1251" || folded == "1251") return Encoding::kCp1251;
  if (folded == "cp866" || folded == "ibm866" || folded == "866") return Encoding::kCp866;
  return std::nullopt;
}

// The place comes from the running counters, which still stand at the character not stepped over;
// `at` only picks the byte out of the piece. The result is false so that callers can return it as
// their own.
bool SourceDecoder::Refuse(std::size_t at, std::string_view bytes, std::string reason) {
  bad_ = BadByte{offset_, line_, column_, static_cast<unsigned char>(bytes[at]), std::move(reason)};
  return false;
}

bool SourceDecoder::Feed(std::string_view bytes, std::string& utf8) {
  if (bad_) return false;
  if (!started_) {
    // The byte order mark may come in more than one piece.
    head_.append(bytes);
    // Waits while the head is a true beginning of the mark: EF BB is held, "a" settles the matter
    // at once. An empty head counts as a beginning too, so an empty first piece decides nothing.
    if (head_.size() < kBom.size() && kBom.substr(0, head_.size()) == head_) return true;
    started_ = true;
    std::string head = std::move(head_);
    if (head.substr(0, kBom.size()) == kBom) {
      if (encoding_ != Encoding::kUtf8) {
        return Refuse(0, head,
                      "the file begins with a UTF-8 byte order mark: it is UTF-8, so leave out "
                      "--encoding");
      }
      had_bom_ = true;
      // The mark counts as three bytes of the file but takes no column.
      offset_ = kBom.size();
      return Decode(std::string_view(head).substr(kBom.size()), utf8, false);
    }
    // The head already includes this piece, after whatever was held before it.
    return Decode(head, utf8, false);
  }
  return Decode(bytes, utf8, false);
}

bool SourceDecoder::Finish(std::string& utf8) {
  if (bad_) return false;
  if (!started_) {
    started_ = true;
    // A source that ended while the mark was undecided is still in head_. EF BB alone is then
    // refused as UTF-8, but read as two characters in a one-byte code page.
    std::string head = std::move(head_);
    return Decode(head, utf8, true);
  }
  // An empty last piece is enough to bring out carry_, whose unfinished character is now refused.
  return Decode({}, utf8, true);
}

bool SourceDecoder::Decode(std::string_view bytes, std::string& utf8, bool last) {
  const auto step = [&](char32_t code, std::size_t length) {
    // Offsets count bytes and columns count characters: after a first "я" in UTF-8 offset_ is 2
    // and column_ is 2. Only '\n' starts a line, so '\r' takes a column.
    offset_ += length;
    if (code == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  };
  if (encoding_ == Encoding::kUtf8) {
    std::string joined;
    if (!carry_.empty()) {
      // The joined string must outlive the loop, because bytes becomes a view of it. The carried
      // bytes were not yet counted in offset_, so places stay right.
      joined = std::move(carry_) + std::string(bytes);
      carry_.clear();
      bytes = joined;
    }
    for (std::size_t at = 0; at < bytes.size();) {
      const std::optional<Utf8Char> c = DecodeUtf8(bytes, at);
      if (!c) {
        // A character cut by the end of the piece waits for the next one.
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // The length the lead byte promises, or 0 when it cannot begin a character; C0 and C1
        // could begin only overlong forms.
        const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        bool cut = !last && wanted > bytes.size() - at;
        for (std::size_t i = at + 1; cut && i < bytes.size(); ++i) {
          // Waiting helps only if what follows the lead are continuation bytes: E2 at the end is
          // held, but E2 41 is refused at once.
          cut = (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
        }
        if (cut) {
          // At most three bytes are held; the text before them is already appended and counted.
          carry_ = std::string(bytes.substr(at));
          return true;
        }
        // The guess weighs the whole piece, not just the bad byte, and the other code page is
        // still named as the second choice.
        const bool cp866 = LooksLikeCp866(bytes);
        const char* first = cp866 ? "cp866" : "cp1251";
        const char* second = cp866 ? "cp1251" : "cp866";
        return Refuse(
            at, bytes,
            "the byte " + Hex(lead) + " (byte " + std::to_string(offset_) +
                " of the file) is no UTF-8: the file is in another code page. A Russian "
                "spreadsheet's plain \"CSV\" is Windows-1251 and a DOS text code page 866: read it "
                "with --encoding " +
                first + " (or --encoding " + second + "), or convert it with iconv -f " +
                (cp866 ? "CP866" : "CP1251") + " -t UTF-8");
      }
      utf8.append(bytes.substr(at, c->length));
      step(c->code, c->length);
      at += c->length;
    }
    return true;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (encoding_ == Encoding::kCp866) {
      utf8 += console::ToUtf8(bytes.substr(at, 1));
    } else if (byte < 0x80) {
      // Below 0x80 Windows-1251 is ASCII, control characters included.
      utf8 += bytes[at];
    } else {
      const char32_t code = Cp1251CodePoint(byte);
      if (code == 0) {
        return Refuse(at, bytes,
                      "the byte " + Hex(byte) + " (byte " + std::to_string(offset_) +
                          " of the file) has no character in Windows-1251");
      }
      console::AppendUtf8(utf8, code);
    }
    // The raw byte can stand for the code point here, since step only compares it with '\n'.
    step(byte, 1);
  }
  return true;
}

Decoded DecodeSource(std::string_view bytes, Encoding encoding) {
  Decoded out;
  SourceDecoder decoder(encoding);
  if (decoder.Feed(bytes, out.utf8)) decoder.Finish(out.utf8);
  out.bad = decoder.Bad();
  out.had_bom = decoder.HadBom();
  // Decoding leaves the text before the bad byte appended; dropping it means a result holds a text
  // or a bad byte, not both.
  if (out.bad) out.utf8.clear();
  return out;
}

}  // namespace tools
