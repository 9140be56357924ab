// PNG files: rows without filters, compressed by zlib.
#include "tools/png/png.h"

#include <zlib.h>

#include <new>

namespace tools {

namespace {

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                          reinterpret_cast<const Bytef*>(bytes.data()),
                                          static_cast<uInt>(bytes.size())));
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

// The image data as one zlib stream at the highest level: the flat runs of an icon or a screen
// shrink to a few hundred bytes.
std::string Deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();  // zlib fails here only for want of memory
  }
  z.resize(size);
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
    raw += samples.substr(static_cast<std::size_t>(y) * row, row);
  }
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header += '\x08';  // 8 bits a sample
  header += static_cast<char>(colour);
  header += std::string("\x00\x00\x00", 3);  // deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  Chunk(png, "IHDR", header);
  if (!palette.empty()) Chunk(png, "PLTE", std::string(palette));
  Chunk(png, "IDAT", Deflated(raw));
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace tools
