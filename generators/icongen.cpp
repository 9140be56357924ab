// Build tool: writes the program's icon (host/icon_picture.h, drawn from the console's own glyphs
// and colours) as PNG files, one per size given (each a whole multiple of 64).
//
// usage: quiz_icongen SIZE FILE [SIZE FILE]...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen.h"
#include "host/window/icon_picture.h"
#include "tools/common/png.h"

namespace {

constexpr int kSide = host::kIconSide;

std::string Png(const host::IconPicture& canvas, int scale) {
  const int side = kSide * scale;
  std::string samples;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const console::Rgb& rgb = console::kPalette[canvas[y / scale][x / scale]];
      samples += static_cast<char>(rgb.r);
      samples += static_cast<char>(rgb.g);
      samples += static_cast<char>(rgb.b);
    }
  }
  return tools::EncodePng(side, side, tools::PngColour::kRgb, samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fputs("usage: quiz_icongen SIZE FILE [SIZE FILE]...\n", stderr);
    return 2;
  }
  const host::IconPicture canvas = host::DrawIcon();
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
