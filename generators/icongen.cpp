// Build tool: writes the program's icon (host/icon_picture.h, drawn from the console's own glyphs
// and colours) as PNG files, one per size given (each a whole multiple of 64); a FILE ending in
// ".ico" gets the PNG inside an icon container (the favicon.ico browsers ask for).
//
// usage: quiz_icongen SIZE FILE [SIZE FILE]...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen.h"
#include "host/window/icon_picture.h"
#include "tools/png/png.h"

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

void PutLittle(std::string& out, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// An icon file of one image, stored as PNG (which every browser reads from .ico files).
std::string Ico(int side, const std::string& png) {
  std::string out;
  PutLittle(out, 0, 2);                       // reserved
  PutLittle(out, 1, 2);                       // an icon
  PutLittle(out, 1, 2);                       // one image
  PutLittle(out, side >= 256 ? 0 : side, 1);  // 0 stands for 256
  PutLittle(out, side >= 256 ? 0 : side, 1);
  PutLittle(out, 0, 2);   // no palette, reserved
  PutLittle(out, 1, 2);   // planes
  PutLittle(out, 32, 2);  // bits per pixel
  PutLittle(out, static_cast<unsigned>(png.size()), 4);
  PutLittle(out, 6 + 16, 4);  // the image follows the directory
  return out + png;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
    const std::string path = argv[i + 1];
    const std::string image =
        EndsWith(path, ".ico") ? Ico(size, Png(canvas, size / kSide)) : Png(canvas, size / kSide);
    std::FILE* out = std::fopen(argv[i + 1], "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "quiz_icongen: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
