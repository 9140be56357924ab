// Build tool: writes the program's icon (host/icon_picture.h, drawn from the console's own glyphs
// and colours) as PNG files, one per size given (each a whole multiple of 64).
//
// usage: quiz_icongen SIZE FILE [SIZE FILE]...
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "host/icon_picture.h"

namespace {

constexpr int kSide = host::kIconSide;

// The table-driven CRC-32 that PNG uses, low bit first. The table is built once, on the first
// call, and each entry is the remainder of one byte after eight shifts.
std::uint32_t Crc(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  // The bytes are read as unsigned char, since a negative char would spread its sign bits over the
  // upper part of c ^ b.
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Highest byte first, the order PNG wants for its numbers and zlib for its closing checksum.
void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the CRC covers the type and the data, so IEND has length
// 0 but still a CRC of its four letters.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  Put32(png, Crc(body));
}

// A zlib stream of stored (uncompressed) blocks: the icon is small, and no library is needed.
std::string Stored(const std::string& raw) {
  std::string z = "\x78\x01";
  // The test for at == 0 lets empty input through once, so that the stream still gets its final
  // block.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block has a 16-bit length, hence the limit. A picture of side 256 has 256 * (1 +
    // 768) = 196864 raw bytes: three full blocks and a last one of 259.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    // The length is followed by its complement, low byte first in both; a decoder rejects the
    // block if they disagree.
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  // Adler-32 of the uncompressed bytes, not of the blocks: a starts at 1, b sums the successive
  // values of a, and b goes in the upper half.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  return z;
}

// Enlarges by repeating whole cells: at scale 4, pixels 0 to 3 of a row all read column 0 of the
// canvas. The canvas holds palette indices, written out here as RGB triples.
std::string Png(const host::IconPicture& canvas, int scale) {
  const int side = kSide * scale;
  std::string raw;
  for (int y = 0; y < side; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < side; ++x) {
      const console::Rgb& rgb = console::kPalette[canvas[y / scale][x / scale]];
      raw += static_cast<char>(rgb.r);
      raw += static_cast<char>(rgb.g);
      raw += static_cast<char>(rgb.b);
    }
  }
  std::string header;
  Put32(header, static_cast<std::uint32_t>(side));
  Put32(header, static_cast<std::uint32_t>(side));
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Stored(raw));
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name plus whole pairs makes argc odd.
  if (argc < 3 || argc % 2 != 1) {
    std::fputs("usage: quiz_icongen SIZE FILE [SIZE FILE]...\n", stderr);
    return 2;
  }
  // Drawn once and scaled anew for each size. The pairs are handled in order, so files already
  // written stay when a later pair fails.
  const host::IconPicture canvas = host::DrawIcon();
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for text that is no number, which the lower bound refuses.
    if (size < kSide || size % kSide != 0) {
      std::fprintf(stderr, "quiz_icongen: %s is no multiple of %d\n", argv[i], kSide);
      return 2;
    }
    const std::string png = Png(canvas, size / kSide);
    std::FILE* out = std::fopen(argv[i + 1], "wb");
    // The result of fclose counts too, because buffered bytes may reach the disk only then.
    if (out == nullptr || std::fwrite(png.data(), 1, png.size(), out) != png.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "quiz_icongen: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
