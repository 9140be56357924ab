// STUB: replaced by the number services.
#include "console/numbers.h"
#include <cmath>
namespace console {
Number RandomSource::Next() { return 0; }
double Floor(double v) { return std::floor(v); }
std::int16_t RoundToInt(double v) { return static_cast<std::int16_t>(v); }
template <typename T> void BoundedArray<T>::Resize(double) {}
template <typename T> void BoundedArray<T>::Resize(double, double) {}
template <typename T> T& BoundedArray<T>::At(double) { static T t; return t; }
template <typename T> T& BoundedArray<T>::At(double, double) { static T t; return t; }
template <typename T> void BoundedArray<T>::Release() {}
template class BoundedArray<Number>;
template class BoundedArray<std::string>;
}  // namespace console
