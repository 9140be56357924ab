// PNG files: the image data in a zlib stream of stored (uncompressed) blocks, which is short to
// write and plenty for small pictures.
#include "tools/common/png.h"

#include <algorithm>
#include <array>

namespace tools {

namespace {

// Builds a whole PNG in memory. EncodePng puts a filter byte before each row, has Stored wrap the
// rows as a zlib stream, and writes header, optional palette, data and end through Chunk, which
// adds each length and CRC. Put32 writes the high byte first, as PNG and zlib's checksum want it,
// while the block lengths in Stored go low byte first.
std::uint32_t Crc(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // The CRC-32 polynomial with its bits reversed, to match a register that shifts right.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, but the CRC covers the type as well, so even the empty IEND
// has one.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  Put32(png, Crc(body));
}

std::string Stored(const std::string& raw) {
  std::string z = "\x78\x01";
  // The test for 0 lets empty input in once, as the stream needs a final block even without data.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    // A block's length has 16 bits: 70000 bytes become a block of 65535 with flag 0 and one of
    // 4465 with flag 1.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    // Deflate wants the length repeated with its bits inverted.
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    // Adler-32; reducing at each byte keeps both sums far from overflow.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  return z;
}

}  // namespace

std::string EncodePng(int width, int height, PngColour colour, std::string_view samples,
                      std::string_view palette) {
  const std::size_t row = static_cast<std::size_t>(width) * (colour == PngColour::kRgb ? 3 : 1);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (row + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    // samples must hold height times row bytes: substr throws when a row would start beyond the
    // end, and gives a short row when it ends too early.
    raw += samples.substr(static_cast<std::size_t>(y) * row, row);
  }
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header += '\x08';  // 8 bits a sample
  // The enumerator's value is itself the colour type byte of the header.
  header += static_cast<char>(colour);
  // The explicit length is needed, since a plain literal would end at its first zero.
  header += std::string("\x00\x00\x00", 3);  // deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  Chunk(png, "IHDR", header);
  if (!palette.empty()) Chunk(png, "PLTE", std::string(palette));
  Chunk(png, "IDAT", Stored(raw));
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace tools
