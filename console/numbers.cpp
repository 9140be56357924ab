// The number services: floor, rounding to 16-bit integers and the bounded arrays.
// RandomSource::Next and CountedLoop are inline in numbers.h.
#include "console/numbers.h"

#include <cmath>
#include <new>

#include "console/failure.h"

namespace console {

double Floor(double v) {
  return std::floor(v);
}

double RoundHalfEven(double v) {
  double whole = std::floor(v);
  const double fraction = v - whole;  // exact for |v| < 2^52; beyond, v is whole already
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole;
}

std::int16_t RoundToInt(double v) {
  // Outside this open interval the rounded value cannot be in range; NaN fails here too.
  if (!(v > -32769.0 && v < 32768.0)) RaiseFailure(kOverflow);
  const double whole = RoundHalfEven(v);
  if (whole < -32768.0 || whole > 32767.0) RaiseFailure(kOverflow);
  return static_cast<std::int16_t>(whole);
}

template <typename T>
void BoundedArray<T>::Resize(double upper) {
  int u = RoundToInt(upper);
  Allocate(u, 0, 1);
}

template <typename T>
void BoundedArray<T>::Resize(double upper1, double upper2) {
  int u1 = RoundToInt(upper1);  // the first dimension first
  int u2 = RoundToInt(upper2);
  Allocate(u1, u2, 2);
}

template <typename T>
void BoundedArray<T>::Allocate(int upper1, int upper2, int dimensions) {
  Release();  // the old elements and their texts are gone before any check
  if (upper1 < 0 || (dimensions == 2 && upper2 < 0)) RaiseFailure(kSubscriptOutOfRange);
  std::size_t count = static_cast<std::size_t>(upper1) + 1;
  if (dimensions == 2) count *= static_cast<std::size_t>(upper2) + 1;
  if (count > kMaxElements) RaiseFailure(kSubscriptOutOfRange);  // over 65,536 bytes at 4 each
  try {
    std::vector<T> fresh(count);  // 0 for numbers, the empty text for texts
    elements_.swap(fresh);
  } catch (const std::bad_alloc&) {
    RaiseFailure(kOutOfMemory);
  }
  upper1_ = upper1;
  upper2_ = dimensions == 2 ? upper2 : 0;
  dimensions_ = dimensions;
  sized_ = true;
}

template <typename T>
T& BoundedArray<T>::At(double i) {
  int a = RoundToInt(i);
  if (!sized_ || dimensions_ != 1 || a < 0 || a > upper1_) RaiseFailure(kSubscriptOutOfRange);
  return elements_[static_cast<std::size_t>(a)];
}

template <typename T>
T& BoundedArray<T>::At(double i, double j) {
  int a = RoundToInt(i);  // the first index first
  int b = RoundToInt(j);
  if (!sized_ || dimensions_ != 2 || a < 0 || a > upper1_ || b < 0 || b > upper2_) {
    RaiseFailure(kSubscriptOutOfRange);
  }
  return elements_[static_cast<std::size_t>(a) * (static_cast<std::size_t>(upper2_) + 1) +
                   static_cast<std::size_t>(b)];
}

template <typename T>
void BoundedArray<T>::Release() {
  std::vector<T>().swap(elements_);  // gives the storage back, texts included
  upper1_ = 0;
  upper2_ = 0;
  dimensions_ = 0;
  sized_ = false;
}

template class BoundedArray<Number>;
template class BoundedArray<std::string>;

}  // namespace console
