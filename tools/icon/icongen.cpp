// Build tool: draws the program's icon from the console's own glyphs and colours and writes it
// as PNG files, one per size given (each a whole multiple of 64): a question mark in the quiz's
// yellow inside its magenta frame, over the answer keys 1 2 3 in its green.
//
// usage: quiz_icongen SIZE FILE [SIZE FILE]...
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/font.h"
#include "console/screen.h"

namespace {

constexpr int kSide = 64;

using Canvas = std::array<std::array<std::uint8_t, kSide>, kSide>;  // colour numbers

void Glyph(Canvas& canvas, unsigned char byte, int x, int y, int scale, std::uint8_t colour) {
  for (int row = 0; row < 16 * scale; ++row) {
    const std::uint8_t bits = console::kFont[byte][row / scale];
    for (int column = 0; column < 8 * scale; ++column) {
      if (bits & (0x80 >> (column / scale))) canvas[y + row][x + column] = colour;
    }
  }
}

void Frame(Canvas& canvas, int inset, std::uint8_t colour) {
  for (int i = inset; i < kSide - inset; ++i) {
    canvas[inset][i] = canvas[kSide - 1 - inset][i] = colour;
    canvas[i][inset] = canvas[i][kSide - 1 - inset] = colour;
  }
}

Canvas Draw() {
  Canvas canvas{};  // colour 0, the console's black
  Frame(canvas, 1, 13);
  Frame(canvas, 3, 13);
  Glyph(canvas, '?', 24, 7, 2, 14);
  Glyph(canvas, '1', 12, 41, 1, 10);
  Glyph(canvas, '2', 28, 41, 1, 10);
  Glyph(canvas, '3', 44, 41, 1, 10);
  return canvas;
}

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
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  Put32(png, Crc(body));
}

// A zlib stream of stored (uncompressed) blocks: the icon is small, and no library is needed.
std::string Stored(const std::string& raw) {
  std::string z = "\x78\x01";
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  return z;
}

std::string Png(const Canvas& canvas, int scale) {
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
  if (argc < 3 || argc % 2 != 1) {
    std::fputs("usage: quiz_icongen SIZE FILE [SIZE FILE]...\n", stderr);
    return 2;
  }
  const Canvas canvas = Draw();
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < kSide || size % kSide != 0) {
      std::fprintf(stderr, "quiz_icongen: %s is no multiple of %d\n", argv[i], kSide);
      return 2;
    }
    const std::string png = Png(canvas, size / kSide);
    std::FILE* out = std::fopen(argv[i + 1], "wb");
    if (out == nullptr || std::fwrite(png.data(), 1, png.size(), out) != png.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "quiz_icongen: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
