// Number services whose exact results decide the quiz: the pseudo-random source, floor and
// rounding to 16-bit integers, counted loops, and bounded arrays with lower bound 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace console {

// A quiz number: single precision when stored, double (working precision) while computed.
using Number = float;

class RandomSource {
 public:
  static constexpr std::uint32_t kStartState = 0x050000;
  // The next value: s := (s * 0xFD43FD + 0xC39EC3) mod 2^24, returned as s / 2^24.
  Number Next();
  std::uint32_t State() const { return state_; }
  std::uint64_t Count() const { return count_; }  // values drawn so far, for tests and benches

 private:
  std::uint32_t state_ = kStartState;
  std::uint64_t count_ = 0;
};

inline Number RandomSource::Next() {
  state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;  // mod 2^32 first, then mod 2^24
  ++count_;
  return static_cast<Number>(state_) * (1.0f / 16777216.0f);  // exact: 24 bits, power of two
}

double Floor(double v);
// The nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double v);
// RoundHalfEven as a 16-bit integer; fails with "Overflow" outside -32768..32767.
std::int16_t RoundToInt(double v);

// A counted loop: v runs from `start` while it is not greater than the limit captured once;
// after the loop v holds the first value past the limit.
template <typename Body>
void CountedLoop(Number& v, double start, double limit, Body body) {
  v = static_cast<Number>(start);
  while (!(static_cast<double>(v) > limit)) {
    body();
    v = static_cast<Number>(static_cast<double>(v) + 1.0);
  }
}

// One- or two-dimensional array, every dimension 0..upper bound, at most 16,384 elements, every
// access tested against the bounds ("Subscript out of range").
template <typename T>
class BoundedArray {
 public:
  static constexpr std::size_t kMaxElements = 16384;

  void Resize(double upper);
  void Resize(double upper1, double upper2);
  T& At(double i);
  T& At(double i, double j);
  void Release();
  bool Sized() const { return sized_; }
  int Upper(int dimension) const { return dimension == 1 ? upper1_ : upper2_; }
  std::size_t Elements() const { return elements_.size(); }

 private:
  void Allocate(int upper1, int upper2, int dimensions);
  std::vector<T> elements_;
  int upper1_ = 0;
  int upper2_ = 0;
  int dimensions_ = 0;
  bool sized_ = false;
};

extern template class BoundedArray<Number>;
extern template class BoundedArray<std::string>;

}  // namespace console
