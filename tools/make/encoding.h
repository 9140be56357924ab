// The code page a source is written in, and its bytes as UTF-8 for the readers. A source is
// UTF-8 (with or without a byte order mark) unless it is said to be Windows-1251, what a Russian
// spreadsheet's plain "CSV" export writes, or code page 866, as DOS editors wrote it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

enum class Encoding { kUtf8, kCp1251, kCp866 };

// "utf-8", "cp1251", "cp866" and their usual other spellings ("UTF8", "windows-1251", "866"...).
std::optional<Encoding> EncodingNamed(std::string_view name);

// A byte the source's code page cannot read, where it stands.
struct BadByte {
  std::size_t offset = 0;  // in the file, from 0
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // the character's column in its line, from 1
  unsigned char byte = 0;
  std::string reason;  // UTF-8, with the options that would read the file
};

// The source as UTF-8, its byte order mark left out; or the first byte it cannot read.
struct Decoded {
  std::string utf8;
  std::optional<BadByte> bad;
  bool had_bom = false;
};
Decoded DecodeSource(std::string_view bytes, Encoding encoding);

}  // namespace tools
