// Screen dumps: cells recognised against the glyph table, and PNG pictures of the pixels in the
// console's palette.
#include "tests/support/screen_dump.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "console/cp866.h"
#include "console/font.h"
#include "tools/png/png.h"

namespace testing_support {

namespace {

using Bitmap = std::array<std::uint8_t, 16>;

// Glyph bitmap -> byte. Where bytes share a picture the blank and the printable characters win
// over the control-code pictures.
const std::map<Bitmap, int>& GlyphIndex() {
  // Built on the first call and kept. emplace never replaces an entry, so the order of the calls
  // to `add` decides which byte stands for a shared picture.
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
  // Rows and columns count from 1: row 2, column 4 starts at x = 24, y = 16.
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
      // The leftmost pixel is the top bit: x = 0 sets 0x80 and x = 7 sets 0x01. CellsShow reads
      // the font rows the same way.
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
        // A real '#' glyph gives the same character in the text; only the '?' in the colour map
        // marks an unrecognised cell.
        text += '#';
        colours += '?';
      } else {
        const char byte = static_cast<char>(cell.byte);
        // Both blanks become one plain space, which keeps the columns aligned and lets RowText
        // trim by comparing with ' ' alone.
        text += (cell.byte == 0x20 || cell.byte == 0) ? std::string(" ")
                                                      : console::ToUtf8({&byte, 1}, true);
        // The colour indexes the digits directly, so 10 shows as 'A'; it has to stay within 0 to
        // 15.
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
    // Padding to two places keeps the rows aligned: " 9 |" above "10 |".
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
  // The whole screen is recognised to get one row, so a caller needing several rows does better
  // with one DumpText. `row` must be within 1 to kRows, as it is not checked.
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
    // The lookup cannot fail, since GlyphIndex adds all 256 bytes. Cyrillic А (0x80) comes back as
    // Latin A (0x41), just as ReadCell would report it.
    const char byte = static_cast<char>(GlyphIndex().at(g));
    out += byte == 0x20 ? std::string(" ") : console::ToUtf8({&byte, 1}, true);
  }
  return out;
}

bool CellsShow(const console::Screen& screen, int row, int column, std::string_view cp866,
               int colour) {
  // Pixels are compared with the font itself and not through GlyphIndex, so characters that share
  // a picture match equally. An empty text holds at once.
  for (char c : cp866) {
    // Text does not wrap: one that runs past the last column gives false.
    if (column > console::kColumns) return false;
    const std::uint8_t* glyph = console::kFont[static_cast<std::uint8_t>(c)];
    for (int r = 0; r < 16; ++r) {
      for (int x = 0; x < 8; ++x) {
        // Pixels outside the glyph must be 0, so a line crossing the cell makes the comparison
        // fail.
        const int want = (glyph[r] & (0x80 >> x)) ? colour : 0;
        if (screen.Pixel((column - 1) * 8 + x, (row - 1) * 16 + r) != want) return false;
      }
    }
    ++column;
  }
  return true;
}

// --- PNG -----------------------------------------------------------------------------------------

bool WritePng(const console::Pixels& pixels, const std::string& path) {
  // Three bytes for each colour, in the order of kPalette, because a pixel's value is its index
  // into this table.
  std::string palette;
  for (const auto& c : console::kPalette) {
    palette += static_cast<char>(c.r);
    palette += static_cast<char>(c.g);
    palette += static_cast<char>(c.b);
  }
  const std::string png =
      tools::EncodePng(console::kScreenWidth, console::kScreenHeight, tools::PngColour::kPalette,
                       std::string(pixels.begin(), pixels.end()), palette);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, as buffered bytes may fail only then.
  return std::fclose(file) == 0 && ok;
}

bool WritePng(const console::Screen& screen, const std::string& path) {
  return WritePng(screen.pixels(), path);
}

}  // namespace testing_support
