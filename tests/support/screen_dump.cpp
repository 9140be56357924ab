// Screen dumps: cells recognised against the glyph table, and a self-contained PNG writer
// (stored deflate blocks, CRC-32 and Adler-32 computed here).
#include "tests/support/screen_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "console/cp866.h"
#include "console/font.h"

namespace testing_support {

namespace {

using Bitmap = std::array<std::uint8_t, 16>;

// Glyph bitmap -> byte. Where bytes share a picture the blank and the printable characters win
// over the control-code pictures.
const std::map<Bitmap, int>& GlyphIndex() {
  static const std::map<Bitmap, int> index = [] {
    std::map<Bitmap, int> m;
    auto add = [&m](int b) {
      Bitmap g;
      for (int r = 0; r < 16; ++r) g[r] = console::kFont[b][r];
      m.emplace(g, b);
    };
    add(0x20);
    for (int b = 0x21; b < 256; ++b) add(b);
    for (int b = 0; b < 0x20; ++b) add(b);
    return m;
  }();
  return index;
}

}  // namespace

CellContent ReadCell(const console::Screen& screen, int row, int column) {
  const int x0 = (column - 1) * 8;
  const int y0 = (row - 1) * 16;
  int colour = 0;
  Bitmap bitmap{};
  for (int r = 0; r < 16; ++r) {
    for (int x = 0; x < 8; ++x) {
      const int p = screen.Pixel(x0 + x, y0 + r);
      if (p == 0) continue;
      if (colour != 0 && p != colour) return {-1, -1};  // two colours: no glyph
      colour = p;
      bitmap[r] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
  const auto& index = GlyphIndex();
  auto it = index.find(bitmap);
  if (it == index.end()) return {-1, -1};
  return {it->second, colour};
}

ScreenText DumpText(const console::Screen& screen) {
  ScreenText dump;
  for (int row = 1; row <= console::kRows; ++row) {
    std::string& text = dump.rows[row - 1];
    std::string& colours = dump.colours[row - 1];
    for (int column = 1; column <= console::kColumns; ++column) {
      const CellContent cell = ReadCell(screen, row, column);
      if (cell.byte < 0) {
        text += '#';
        colours += '?';
      } else {
        const char byte = static_cast<char>(cell.byte);
        text += (cell.byte == 0x20 || cell.byte == 0) ? std::string(" ")
                                                      : console::ToUtf8({&byte, 1}, true);
        colours += cell.colour == 0 ? '.' : "0123456789ABCDEF"[cell.colour];
      }
    }
  }
  return dump;
}

std::string ScreenText::ToString() const {
  std::string out;
  for (int r = 0; r < console::kRows; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d |", r + 1);
    out += label;
    out += rows[r];
    out += "| ";
    out += colours[r];
    out += '\n';
  }
  return out;
}

std::string RowText(const console::Screen& screen, int row) {
  std::string text = DumpText(screen).rows[row - 1];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int CellColour(const console::Screen& screen, int row, int column) {
  return ReadCell(screen, row, column).colour;
}

std::string ShownText(std::string_view cp866) {
  std::string out;
  for (char c : cp866) {
    Bitmap g;
    for (int r = 0; r < 16; ++r) g[r] = console::kFont[static_cast<std::uint8_t>(c)][r];
    const char byte = static_cast<char>(GlyphIndex().at(g));
    out += byte == 0x20 ? std::string(" ") : console::ToUtf8({&byte, 1}, true);
  }
  return out;
}

bool CellsShow(const console::Screen& screen, int row, int column, std::string_view cp866,
               int colour) {
  for (char c : cp866) {
    if (column > console::kColumns) return false;
    const std::uint8_t* glyph = console::kFont[static_cast<std::uint8_t>(c)];
    for (int r = 0; r < 16; ++r) {
      for (int x = 0; x < 8; ++x) {
        const int want = (glyph[r] & (0x80 >> x)) ? colour : 0;
        if (screen.Pixel((column - 1) * 8 + x, (row - 1) * 16 + r) != want) return false;
      }
    }
    ++column;
  }
  return true;
}

// --- PNG -----------------------------------------------------------------------------------------

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool WritePng(const console::Pixels& pixels, const std::string& path) {
  constexpr int kWidth = console::kScreenWidth;
  constexpr int kHeight = console::kScreenHeight;
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> header;
  PutBig32(header, kWidth);
  PutBig32(header, kHeight);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
  PutChunk(png, "IHDR", header);

  std::vector<std::uint8_t> palette;
  for (const auto& c : console::kPalette) palette.insert(palette.end(), {c.r, c.g, c.b});
  PutChunk(png, "PLTE", palette);

  // Scanlines, each behind filter byte 0, in a zlib stream of stored blocks.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(kHeight) * (kWidth + 1));
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + y * kWidth, pixels.begin() + (y + 1) * kWidth);
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};
  for (std::size_t pos = 0; pos < raw.size();) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n & 0xFF));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos),
             raw.begin() + static_cast<long>(pos + n));
    pos += n;
  }
  PutBig32(z, Adler32(raw));
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && ok;
}

bool WritePng(const console::Screen& screen, const std::string& path) {
  return WritePng(screen.pixels(), path);
}

}  // namespace testing_support
