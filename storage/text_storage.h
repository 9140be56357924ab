// The text storage: the bounded space that holds a loaded test, its cell table at 4 bytes per
// cell and the bytes of all its texts. It only counts; the texts themselves live in the matrix.
// A test that does not fit ends the program with "Out of memory" (cells) or "Out of string space"
// (texts) instead of exhausting the machine.
#pragma once

#include <cstddef>

namespace storage {

// 32 MiB: the largest matrix (16,384 cells) with texts of 1,000 bytes each fits, about half the
// storage to spare.
inline constexpr std::size_t kTextCapacity = std::size_t{32} << 20;
inline constexpr std::size_t kCellBytes = 4;

class TextStorage {
 public:
  explicit TextStorage(std::size_t capacity = kTextCapacity) : capacity_(capacity) {}

  // Everything leaves the storage (the matrix is replaced).
  void Clear() { used_ = 0; }
  // The cell table of a matrix of `cells` cells; "Out of memory" when it does not fit.
  void TakeCells(std::size_t cells);
  // A text of `bytes` bytes; "Out of string space" when it does not fit.
  void TakeText(std::size_t bytes);

  std::size_t Free() const { return capacity_ - used_; }
  std::size_t Used() const { return used_; }

 private:
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace storage
