// One file open for reading: the byte source over 512-byte blocks (Ctrl-Z is the end, NUL bytes
// are dropped, one byte can be given back, the end once met stays) and the field reader that
// takes number and text fields from it.
#pragma once

#include <cstddef>
#include <string>

#include "console/numbers.h"
#include "storage/file_system.h"

namespace storage {

// The collected bytes of one field, the opening quote of a quoted field included.
inline constexpr std::size_t kMaxFieldLength = 32766;

class InputFile {
 public:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kBlockSize = 512;

  InputFile(FileSystem& fs, int handle, HostPath name)
      : fs_(fs), handle_(handle), name_(std::move(name)) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int handle() const { return handle_; }
  const HostPath& name() const { return name_; }

  // The next byte (0-255), or kEnd. A failing read of the host file raises its failure.
  int Next() {
    if (given_back_ != kNone) {
      const int byte = given_back_;
      given_back_ = kNone;
      return byte;
    }
    for (;;) {
      if (position_ == length_ && !Refill()) return kEnd;
      const auto byte = static_cast<unsigned char>(buffer_[position_++]);
      if (byte == 0x00) continue;
      if (byte == 0x1A) {
        ended_ = true;  // nothing after it is ever delivered
        position_ = length_;
        return kEnd;
      }
      return byte;
    }
  }
  void GiveBack(int byte) { given_back_ = byte; }

  // The next field's value. `room` is what the text storage can still take; a field that would
  // not fit there raises "Out of string space".
  console::Number ReadNumber(std::size_t room);
  std::string ReadText(std::size_t room);

 private:
  static constexpr int kNone = -2;

  enum Mode { kText, kNumber, kQuoted };
  bool Refill();
  // Appends the ordinary bytes that follow in the buffer (those that need no step of their own),
  // up to `limit` bytes in the field, without going byte by byte.
  void AppendRun(std::string& field, Mode mode, std::size_t limit);
  std::string CollectField(bool number, std::size_t room);
  void FinishField();  // after a blank, a closing quote or the end of the file
  void FinishLine();   // after a CR

  FileSystem& fs_;
  int handle_;
  HostPath name_;
  char buffer_[kBlockSize];
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  int given_back_ = kNone;
};

// The value of a text field from its collected bytes: leading blanks and tabs removed, then
// either the quoted part or the rest less its trailing blanks.
std::string TextValue(std::string collected);
// The value of a number field, rounded to single precision ("Overflow" beyond its range).
console::Number NumberOf(const std::string& collected);

}  // namespace storage
