// One file open for reading: the byte source over 512-byte blocks (Ctrl-Z is the end, NUL bytes
// are dropped, one byte can be given back, the end once met stays) and the field reader that
// takes number and text fields from it. An observer may watch where each field lay, for tools
// that explain a test file; reading goes the same way with or without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/numbers.h"
#include "storage/file_system.h"

namespace storage {

// The collected bytes of one field, the opening quote of a quoted field included.
inline constexpr std::size_t kMaxFieldLength = 32766;

// Where one read lay in its file, in byte offsets from the file's start (NUL bytes counted).
struct FieldSpan {
  std::uint64_t begin = 0;  // the field's first byte, after the blanks skipped
  std::uint64_t stop = 0;   // the byte that ended it (comma, blank, CR, closing quote) or the end
  std::uint64_t end = 0;    // the first byte the next read takes
};

// Told of every file opened and every field read, in file order.
class FieldObserver {
 public:
  virtual ~FieldObserver() = default;
  virtual void Opened(const HostPath& path) = 0;
  // A field's collected bytes, before its value is formed (which can still fail).
  virtual void Collected(const std::string& collected, const FieldSpan& span) = 0;
  // A read that failed before its field was complete: where the field began (the end of the
  // data when the end came first) and how far the reader got.
  virtual void CollectFailed(std::uint64_t begin, std::uint64_t reached) = 0;
};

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
  void Observe(FieldObserver* observer) { observer_ = observer; }

  // The next byte (0-255), or kEnd. A failing read of the host file raises its failure, a
  // stopped one the stop.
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
        end_offset_ = base_ + position_ - 1;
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
  // Appends a byte to the field; one beyond the limit raises "Illegal function call" (the longest
  // field) or "Out of string space" (the room in the text storage).
  void Take(std::string& field, int byte, std::size_t limit);
  // The field's first byte after its leading blanks, where its span begins; at the end of the
  // data there is no field: "Input past end of file".
  int FirstByte();
  // The field ends at the byte just given (or at the end of the data).
  void StopAt(int byte);
  // A quoted text: everything up to the closing quote, line ends and commas included.
  void CollectQuoted(std::string& field, std::size_t limit);
  // An unquoted field from its first byte up to the byte that ends it, and that byte's steps.
  void CollectPlain(std::string& field, int byte, bool number, std::size_t limit);
  void EndPlain(int byte);
  // CollectField, and the observer told of it.
  std::string Collect(bool number, std::size_t room);
  void FinishField();  // after a blank, a closing quote or the end of the file
  void FinishLine();   // after a CR
  // The offset of the byte Next() gave last (also when it was given back).
  std::uint64_t LastOffset() const { return base_ + position_ - 1; }
  // The offset of the byte Next() gives next: the end of the data once the end was met.
  std::uint64_t NextOffset() const {
    if (given_back_ != kNone) return LastOffset();
    return ended_ ? end_offset_ : base_ + position_;
  }

  FileSystem& fs_;
  int handle_;
  HostPath name_;
  char buffer_[kBlockSize];
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  int given_back_ = kNone;
  std::uint64_t base_ = 0;        // the offset of buffer_[0]
  std::uint64_t end_offset_ = 0;  // where the data ended (a Ctrl-Z, or the file's size)
  FieldSpan span_;                // of the field being read
  FieldObserver* observer_ = nullptr;
};

// The value of a text field from its collected bytes: leading blanks and tabs removed, then
// either the quoted part or the rest less its trailing blanks.
std::string TextValue(std::string collected);
// The value of a number field, rounded to single precision ("Overflow" beyond its range).
console::Number NumberOf(const std::string& collected);

}  // namespace storage
