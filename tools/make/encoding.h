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

// A source's bytes decoded a piece at a time as they are read, a character split between two
// pieces included; the byte order mark is left out.
class SourceDecoder {
 public:
  explicit SourceDecoder(Encoding encoding) : encoding_(encoding) {}

  // Appends the UTF-8 of the next bytes; false at the first byte the code page cannot read, with
  // the UTF-8 of what came before it appended (Bad() tells the byte). Nothing more is taken then.
  bool Feed(std::string_view bytes, std::string& utf8);
  // The end of the source: false when it ends inside a character.
  bool Finish(std::string& utf8);

  const std::optional<BadByte>& Bad() const { return bad_; }
  bool HadBom() const { return had_bom_; }

 private:
  bool Decode(std::string_view bytes, std::string& utf8, bool last);
  bool Refuse(std::size_t at, std::string_view bytes, std::string reason);

  Encoding encoding_;
  std::string head_;   // the first bytes, until a byte order mark is known or not
  std::string carry_;  // a UTF-8 character not yet whole
  bool started_ = false, had_bom_ = false;
  std::size_t offset_ = 0;  // of the next byte decoded, in the file
  std::size_t line_ = 1, column_ = 1;
  std::optional<BadByte> bad_;
};

// The source as UTF-8, its byte order mark left out; or the first byte it cannot read.
struct Decoded {
  std::string utf8;
  std::optional<BadByte> bad;
  bool had_bom = false;
};
Decoded DecodeSource(std::string_view bytes, Encoding encoding);

}  // namespace tools
