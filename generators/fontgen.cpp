// fontgen: turns a PSF1 console font (already decompressed) into the console's glyph table, the
// 256 glyphs of code page 866 at 8 x 16 pixels.
//
//   quiz_fontgen FONT.psf OUTPUT.cpp [SOURCE-NAME]
//
// SOURCE-NAME (the original font file) is named in the generated file's header.
//
// Every CP866 byte is mapped to the Unicode character it shows (console::GlyphCodePoint) and that
// character's glyph is taken from the font through the font's Unicode table. Exceptions, drawn by
// rule here so that they tile and join exactly across cells:
//   - bytes 0x00, 0x20 and 0xFF are blank;
//   - 0xB0-0xB2, the shades: regular dithers (1/4, 1/2, 3/4 of the pixels set);
//   - 0xB3-0xDA, the single and double box-drawing lines: a single vertical line at x = 3, a
//     single horizontal line at y = 7, double vertical lines at x = 2 and 4, double horizontal
//     lines at y = 6 and 8 (the same positions as the Terminus Font's own lines);
//   - 0xDB-0xDF, the blocks: full block, lower half (rows 8-15), left half (x 0-3), right half
//     (x 4-7), upper half (rows 0-7).
// Characters the font lacks are looked up under a stand-in of the same shape (the PC symbols
// U+25BA and U+25C4 under U+25B6 and U+25C0); a character with neither is an error.
//
// Standard library only: the tool runs on the build machine, also when the program itself is
// cross-compiled.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp866.h"

namespace {

using Glyph = std::array<std::uint8_t, 16>;

struct Psf {
  int glyph_count = 0;
  int height = 0;
  std::vector<std::uint8_t> bitmaps;  // glyph_count * height bytes
  std::map<char32_t, int> glyph_of;   // Unicode character -> glyph index
};

bool ReadPsf1(const std::string& path, Psf& psf, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    error = path + " is not a PSF1 font (magic 0x36 0x04)";
    return false;
  }
  const std::uint8_t mode = data[2];
  psf.glyph_count = (mode & 0x01) ? 512 : 256;
  psf.height = data[3];
  if (psf.height != 16) {
    error = path + ": glyphs are " + std::to_string(psf.height) + " rows high, 16 needed";
    return false;
  }
  const std::size_t bitmap_bytes = static_cast<std::size_t>(psf.glyph_count) * psf.height;
  if (data.size() < 4 + bitmap_bytes) {
    error = path + ": truncated glyph bitmaps";
    return false;
  }
  psf.bitmaps.assign(data.begin() + 4, data.begin() + 4 + bitmap_bytes);
  const bool has_table = (mode & 0x02) || (mode & 0x04);
  if (!has_table) {
    // Without a Unicode table the glyph index is taken as the character (only below 256).
    for (int g = 0; g < 256 && g < psf.glyph_count; ++g) psf.glyph_of.emplace(g, g);
    return true;
  }
  // The table: per glyph, uint16 characters, 0xFFFE starting sequences (ignored here), 0xFFFF
  // ending the glyph's entry.
  std::size_t pos = 4 + bitmap_bytes;
  int glyph = 0;
  bool in_sequence = false;
  while (pos + 1 < data.size() && glyph < psf.glyph_count) {
    const unsigned v = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (v == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (v == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      psf.glyph_of.emplace(static_cast<char32_t>(v), glyph);  // the first glyph wins
    }
  }
  return true;
}

// --- Glyphs drawn by rule ----------------------------------------------------------------------

constexpr int kSingleX = 3;
constexpr int kSingleY = 7;
constexpr int kDoubleX[2] = {2, 4};
constexpr int kDoubleY[2] = {6, 8};

void Set(Glyph& g, int x, int y) {
  if (x >= 0 && x < 8 && y >= 0 && y < 16) g[y] |= static_cast<std::uint8_t>(0x80 >> x);
}
void HLine(Glyph& g, int y, int x1, int x2) {
  for (int x = x1; x <= x2; ++x) Set(g, x, y);
}
void VLine(Glyph& g, int x, int y1, int y2) {
  for (int y = y1; y <= y2; ++y) Set(g, x, y);
}

// The arms of a box-drawing character: 0 none, 1 single, 2 double.
struct Arms {
  int up, down, left, right;
};

// The box-drawing characters of CP866 (0xB3-0xDA) by their arms.
bool BoxArms(char32_t c, Arms& a) {
  static const std::map<char32_t, Arms> table = {
      {0x2502, {1, 1, 0, 0}},  // │
      {0x2524, {1, 1, 1, 0}},  // ┤
      {0x2561, {1, 1, 2, 0}},  // ╡
      {0x2562, {2, 2, 1, 0}},  // ╢
      {0x2556, {0, 2, 1, 0}},  // ╖
      {0x2555, {0, 1, 2, 0}},  // ╕
      {0x2563, {2, 2, 2, 0}},  // ╣
      {0x2551, {2, 2, 0, 0}},  // ║
      {0x2557, {0, 2, 2, 0}},  // ╗
      {0x255D, {2, 0, 2, 0}},  // ╝
      {0x255C, {2, 0, 1, 0}},  // ╜
      {0x255B, {1, 0, 2, 0}},  // ╛
      {0x2510, {0, 1, 1, 0}},  // ┐
      {0x2514, {1, 0, 0, 1}},  // └
      {0x2534, {1, 0, 1, 1}},  // ┴
      {0x252C, {0, 1, 1, 1}},  // ┬
      {0x251C, {1, 1, 0, 1}},  // ├
      {0x2500, {0, 0, 1, 1}},  // ─
      {0x253C, {1, 1, 1, 1}},  // ┼
      {0x255E, {1, 1, 0, 2}},  // ╞
      {0x255F, {2, 2, 0, 1}},  // ╟
      {0x255A, {2, 0, 0, 2}},  // ╚
      {0x2554, {0, 2, 0, 2}},  // ╔
      {0x2569, {2, 0, 2, 2}},  // ╩
      {0x2566, {0, 2, 2, 2}},  // ╦
      {0x2560, {2, 2, 0, 2}},  // ╠
      {0x2550, {0, 0, 2, 2}},  // ═
      {0x256C, {2, 2, 2, 2}},  // ╬
      {0x2567, {1, 0, 2, 2}},  // ╧
      {0x2568, {2, 0, 1, 1}},  // ╨
      {0x2564, {0, 1, 2, 2}},  // ╤
      {0x2565, {0, 2, 1, 1}},  // ╥
      {0x2559, {2, 0, 0, 1}},  // ╙
      {0x2558, {1, 0, 0, 2}},  // ╘
      {0x2552, {0, 1, 0, 2}},  // ╒
      {0x2553, {0, 2, 0, 1}},  // ╓
      {0x256B, {2, 2, 1, 1}},  // ╫
      {0x256A, {1, 1, 2, 2}},  // ╪
      {0x2518, {1, 0, 1, 0}},  // ┘
      {0x250C, {0, 1, 0, 1}},  // ┌
  };
  auto it = table.find(c);
  if (it == table.end()) return false;
  a = it->second;
  return true;
}

// Double lines in both directions: the outline of the union of the arms' strips (each strip
// three pixels wide, its outline the two lines). A pixel of the union is drawn when one of its
// eight neighbours lies outside the union; beyond the cell's edge the union goes on exactly
// where an arm leaves the cell.
Glyph DrawDoubleBox(const Arms& a) {
  auto inside = [&](int x, int y) {
    const bool mid_x = x >= kDoubleX[0] && x <= kDoubleX[1];
    const bool mid_y = y >= kDoubleY[0] && y <= kDoubleY[1];
    if (mid_x && mid_y) return true;
    if (mid_x && y < kDoubleY[0]) return a.up != 0;
    if (mid_x && y > kDoubleY[1]) return a.down != 0;
    if (mid_y && x < kDoubleX[0]) return a.left != 0;
    if (mid_y && x > kDoubleX[1]) return a.right != 0;
    return false;
  };
  Glyph g{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (!inside(x, y)) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx)
          if (!inside(x + dx, y + dy)) edge = true;
      if (edge) Set(g, x, y);
    }
  }
  return g;
}

Glyph DrawBox(const Arms& a) {
  const int v = a.up ? a.up : a.down;  // the vertical weight (both arms alike in CP866)
  const int h = a.left ? a.left : a.right;
  const bool both_v = a.up && a.down;
  const bool both_h = a.left && a.right;
  if (v == 2 && h == 2) return DrawDoubleBox(a);
  if (v == 2 && h == 0) return DrawDoubleBox(a);
  if (v == 0 && h == 2) return DrawDoubleBox(a);
  Glyph g{};
  if (v <= 1 && h <= 1) {
    // Single lines only.
    if (a.up) VLine(g, kSingleX, 0, kSingleY);
    if (a.down) VLine(g, kSingleX, kSingleY, 15);
    if (a.left) HLine(g, kSingleY, 0, kSingleX);
    if (a.right) HLine(g, kSingleY, kSingleX, 7);
    return g;
  }
  if (v == 1 && h == 2) {
    // A single vertical line with double horizontal arms.
    for (int y : kDoubleY) {
      HLine(g, y, a.left ? 0 : kSingleX, a.right ? 7 : kSingleX);
    }
    if (both_v) {
      VLine(g, kSingleX, 0, 15);
    } else if (both_h) {
      // A stub onto the through lines: it ends at the nearer one.
      if (a.up) VLine(g, kSingleX, 0, kDoubleY[0]);
      if (a.down) VLine(g, kSingleX, kDoubleY[1], 15);
    } else {
      // A corner: the vertical line reaches the farther horizontal line.
      if (a.up) VLine(g, kSingleX, 0, kDoubleY[1]);
      if (a.down) VLine(g, kSingleX, kDoubleY[0], 15);
    }
    return g;
  }
  // v == 2 && h == 1: double vertical lines with a single horizontal arm.
  for (int x : kDoubleX) {
    VLine(g, x, a.up ? 0 : kSingleY, a.down ? 15 : kSingleY);
  }
  if (both_h) {
    HLine(g, kSingleY, 0, 7);
  } else if (both_v) {
    if (a.left) HLine(g, kSingleY, 0, kDoubleX[0]);
    if (a.right) HLine(g, kSingleY, kDoubleX[1], 7);
  } else {
    if (a.left) HLine(g, kSingleY, 0, kDoubleX[1]);
    if (a.right) HLine(g, kSingleY, kDoubleX[0], 7);
  }
  return g;
}

// Bytes drawn by rule: shades, box-drawing lines, blocks and the blanks.
bool RuleGlyph(std::uint8_t byte, Glyph& g) {
  g.fill(0);
  if (byte == 0x00 || byte == 0x20 || byte == 0xFF) return true;
  switch (byte) {
    case 0xB0:  // ░ one pixel in four
      for (int y = 0; y < 16; ++y) g[y] = (y % 2 == 0) ? 0x88 : 0x22;
      return true;
    case 0xB1:  // ▒ every other pixel
      for (int y = 0; y < 16; ++y) g[y] = (y % 2 == 0) ? 0xAA : 0x55;
      return true;
    case 0xB2:  // ▓ three pixels in four: the complement of ░
      for (int y = 0; y < 16; ++y) g[y] = (y % 2 == 0) ? 0x77 : 0xDD;
      return true;
    case 0xDB:  // █
      g.fill(0xFF);
      return true;
    case 0xDC:  // ▄
      for (int y = 8; y < 16; ++y) g[y] = 0xFF;
      return true;
    case 0xDD:  // ▌
      g.fill(0xF0);
      return true;
    case 0xDE:  // ▐
      g.fill(0x0F);
      return true;
    case 0xDF:  // ▀
      for (int y = 0; y < 8; ++y) g[y] = 0xFF;
      return true;
    default:
      break;
  }
  Arms a{};
  if (BoxArms(console::GlyphCodePoint(byte), a)) {
    g = DrawBox(a);
    return true;
  }
  return false;
}

// Stand-ins for characters some fonts lack, of the same shape.
char32_t StandIn(char32_t c) {
  switch (c) {
    case 0x25BA:
      return 0x25B6;  // ► black right-pointing pointer: ▶
    case 0x25C4:
      return 0x25C0;  // ◄ black left-pointing pointer: ◀
    default:
      return 0;
  }
}

std::string Hex(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: quiz_fontgen FONT.psf OUTPUT.cpp [SOURCE-NAME]\n";
    return 2;
  }
  Psf psf;
  std::string error;
  if (!ReadPsf1(argv[1], psf, error)) {
    std::cerr << "quiz_fontgen: " << error << "\n";
    return 1;
  }
  Glyph font[256];
  std::string notes;
  int missing = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (RuleGlyph(byte, font[b])) continue;
    const char32_t c = console::GlyphCodePoint(byte);
    auto it = psf.glyph_of.find(c);
    if (it == psf.glyph_of.end() && StandIn(c) != 0) {
      it = psf.glyph_of.find(StandIn(c));
      if (it != psf.glyph_of.end()) {
        notes +=
            "//   0x" + Hex(b, 2) + " U+" + Hex(c, 4) + " drawn as U+" + Hex(StandIn(c), 4) + "\n";
      }
    }
    if (it == psf.glyph_of.end()) {
      std::cerr << "quiz_fontgen: the font has no glyph for CP866 byte 0x" << Hex(b, 2) << " (U+"
                << Hex(c, 4) << ")\n";
      ++missing;
      continue;
    }
    for (int r = 0; r < 16; ++r) font[b][r] = psf.bitmaps[it->second * psf.height + r];
  }
  if (missing) return 1;

  const std::string source = argc == 4 ? argv[3] : argv[1];
  std::ostringstream out;
  out << "// GENERATED by quiz_fontgen from " << source << "; do not edit.\n//\n";
  if (source.find("Terminus") != std::string::npos) {
    out << "// Glyph bitmaps derived from the Terminus Font (Debian package console-setup-linux):\n"
        << "// Copyright (c) 2010 Dimitar Toshkov Zhekov, licensed under the SIL Open Font\n"
        << "// License, Version 1.1.\n";
  }
  out << "// The shades, box-drawing lines and blocks (0xB0-0xDF) and the blanks (0x00, 0x20,\n"
      << "// 0xFF) are drawn by rule in quiz_fontgen.\n";
  if (!notes.empty()) out << "// Stand-ins for characters the font lacks:\n" << notes;
  out << "#include \"console/font.h\"\n\nnamespace console {\n\n"
      << "const std::uint8_t kFont[256][16] = {\n";
  for (int b = 0; b < 256; ++b) {
    out << "    {";
    for (int r = 0; r < 16; ++r) out << (r ? ", " : "") << "0x" << Hex(font[b][r], 2);
    out << "},  // 0x" << Hex(b, 2) << "\n";
  }
  out << "};\n\n}  // namespace console\n";

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file) {
    std::cerr << "quiz_fontgen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
