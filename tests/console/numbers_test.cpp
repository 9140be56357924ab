// The random source, Floor, RoundToInt, counted loops and bounded arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/numbers.h"
#include "tests/support/failure_capture.h"

namespace {

using console::BoundedArray;
using console::Floor;
using console::Number;
using console::RandomSource;
using console::RoundToInt;

using testing_support::FailureIn;

// Draws until the n-th value (1-based) and returns it.
Number NthValue(RandomSource& r, std::uint64_t n) {
  // Count() runs from the source's construction, so n is a position in the whole sequence, not a
  // number of further draws. Calls on one source must ask for rising positions: once n values have
  // been drawn, the loop does not run and the result is this 0.
  Number v = 0;
  while (r.Count() < n) v = r.Next();
  return v;
}

TEST(Random, StartsAtItsFixedState) {
  RandomSource r;
  EXPECT_EQ(r.State(), 0x050000u);
  EXPECT_EQ(r.Count(), 0u);
}

// Each value is the state divided by 2^24: 0xB49EC3 is 11837123, which gives about 0.7055. Times
// 10 that is 7.05, so Floor plus 1 gives 8; times 12 it is 8.47 and gives 9. One source runs
// through all the rows, so their order matters.
TEST(Random, FirstFiveValuesAndStates) {
  struct Row {
    double value;
    std::uint32_t state;
    int times10, times12;
  };
  const Row rows[] = {
      {0.7055475115776062, 0xB49EC3, 8, 9},  {0.5334240198135376, 0x888E7A, 6, 7},
      {0.5795186161994934, 0x945B55, 6, 7},  {0.289562463760376, 0x4A20C4, 3, 4},
      {0.30194801092147827, 0x4D4C77, 4, 4},
  };
  RandomSource r;
  for (const Row& row : rows) {
    Number v = r.Next();
    EXPECT_EQ(static_cast<double>(v), row.value);
    EXPECT_EQ(r.State(), row.state);
    // Exact comparison works here: a state below 2^24 fits the 24-bit significand of a float, and
    // dividing by a power of two changes only the exponent.
    EXPECT_EQ(static_cast<double>(v), r.State() / 16777216.0);
    EXPECT_EQ(Floor(static_cast<double>(v) * 10) + 1, row.times10);
    EXPECT_EQ(Floor(static_cast<double>(v) * 12) + 1, row.times12);
  }
  EXPECT_EQ(r.Count(), 5u);
}

TEST(Random, ValueJustBelowAWholeNumberNeedsTheWiderProduct) {
  RandomSource r;
  Number value = NthValue(r, 57437);
  EXPECT_EQ(static_cast<double>(value), 0.14399999380111694);
  EXPECT_EQ(r.State(), 0x24DD2Fu);
  // The state 0x24DD2F is 2415919, while 0.144 * 2^24 is about 2415919.1, so this product falls
  // about 0.000003 short of 72. Floats just below 72 lie about 0.0000076 apart, so a
  // single-precision product is nearer to 72 than to the float below it and rounds up.
  double wide = static_cast<double>(value) * 500;
  EXPECT_LT(wide, 72.0);
  EXPECT_GT(wide, 71.99999);
  EXPECT_EQ(Floor(wide), 71);
  // The same product rounded to single precision reaches 72: the wrong way.
  volatile float narrow = value * 500.0f;
  EXPECT_EQ(static_cast<float>(narrow), 72.0f);
  EXPECT_EQ(Floor(static_cast<double>(narrow)), 72);
}

TEST(Random, SmallestAndLargestValues) {
  RandomSource r;
  EXPECT_EQ(NthValue(r, 6488064), 0.0f);
  EXPECT_EQ(r.State(), 0u);
  Number top = NthValue(r, 11529709);
  // The largest state over 2^24 is held exactly by a float and is not rounded up to 1. A draw
  // scaled by 12 in double therefore stays below 12, and Floor plus 1 gives at most 12.
  EXPECT_EQ(static_cast<double>(top), 1.0 - std::ldexp(1.0, -24));
  EXPECT_EQ(r.State(), 0xFFFFFFu);
  EXPECT_LT(top, 1.0f);
}

TEST(Random, PeriodVisitsEveryStateOnce) {
  RandomSource r;
  Number first = r.Next();
  std::uint32_t first_state = r.State();
  // One mark for each of the 2^24 states, 16 MiB in all. The first draw is marked before the loop,
  // which makes the other 2^24 - 1; if none repeats, every state has been visited once.
  std::vector<std::uint8_t> seen(1u << 24, 0);
  seen[first_state] = 1;
  for (std::uint32_t i = 1; i < (1u << 24); ++i) {
    r.Next();
    // An ASSERT stops at the first repeat, where an EXPECT would go on through millions of draws
    // and could report each of them.
    ASSERT_EQ(seen[r.State()], 0) << "state repeated at value " << r.Count();
    seen[r.State()] = 1;
  }
  EXPECT_EQ(r.Count(), 16777216u);
  Number again = r.Next();  // the 16,777,217th
  EXPECT_EQ(again, first);
  EXPECT_EQ(r.State(), first_state);
}

TEST(Floor, RoundsTowardMinusInfinity) {
  EXPECT_EQ(Floor(2.999), 2);
  EXPECT_EQ(Floor(3.0), 3);
  // Truncation toward zero would give 0 here.
  EXPECT_EQ(Floor(-0.5), -1);
  EXPECT_EQ(Floor(-3.0), -3);
  EXPECT_EQ(Floor(0.0), 0);
}

// A half goes to its even neighbour, which makes the limits uneven: -32768.5 rounds to -32768 and
// is accepted, while 32767.5 would round to 32768 and overflows in the next test.
TEST(RoundToInt, HalvesToEvenAndItsLimits) {
  struct Row {
    double in;
    int out;
  };
  const Row rows[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {-0.5, 0},
      {2.4999, 2},
      {2.5001, 3},
      {0, 0},
      {7, 7},
      {-7.6, -8},
      {32767.49, 32767},
      {32767, 32767},
      {32766.5, 32766},
      {-32768.5, -32768},
      {-32768, -32768},
      {-32767.5, -32768},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RoundToInt(row.in), row.out) << row.in;
  }
}

TEST(RoundToInt, OverflowOutsideSixteenBits) {
  const double bad[] = {32767.5, 32768,  40000,    -32768.51, -32769,
                        1e300,   -1e300, INFINITY, -INFINITY, NAN};
  // The range is judged on the rounded value, so -32768.51 fails because it rounds to -32769.
  // Infinities and NaN raise the same failure.
  for (double v : bad) {
    EXPECT_EQ(FailureIn([&] { RoundToInt(v); }), console::kOverflow) << v;
  }
}

TEST(CountedLoop, LimitZeroRunsNoPass) {
  Number v = -1;
  int passes = 0;
  // The start is stored before the limit is tested, so v changes from -1 to 1 although the body
  // never runs.
  console::CountedLoop(v, 1, 0, [&] { ++passes; });
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(v, 1.0f);
}

TEST(CountedLoop, FractionalLimitAndValueAfterTheLoop) {
  Number v = 0;
  std::vector<Number> seen;
  // The variable ends at the first value beyond the limit: 1 and 2 pass, then 3 exceeds 2.5 and
  // stays in v.
  console::CountedLoop(v, 1, 2.5, [&] { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<Number>{1, 2}));
  EXPECT_EQ(v, 3.0f);

  seen.clear();
  console::CountedLoop(v, 1, 3, [&] { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<Number>{1, 2, 3}));
  EXPECT_EQ(v, 4.0f);
}

TEST(CountedLoop, LimitIsCapturedOnce) {
  Number v = 0;
  double limit = 3;
  int passes = 0;
  console::CountedLoop(v, 1, limit, [&] {
    ++passes;
    limit = 100;  // a later change of the limit's expression does not count
  });
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(v, 4.0f);
}

TEST(CountedLoop, StartIsStoredAndStepsByOne) {
  Number v = 0;
  std::vector<Number> seen;
  // Neither the start nor the limit is rounded to a whole number: 2.5 and 3.5 pass, and 4.5 is
  // beyond 4.
  console::CountedLoop(v, 2.5, 4, [&] { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<Number>{2.5f, 3.5f}));
  EXPECT_EQ(v, 4.5f);
  seen.clear();
  console::CountedLoop(v, -2, -1, [&] { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<Number>{-2, -1}));
  EXPECT_EQ(v, 0.0f);
  seen.clear();
  console::CountedLoop(v, 5, 4.999, [&] { seen.push_back(v); });
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(v, 5.0f);
}

TEST(BoundedArray, UnsizedAtStart) {
  BoundedArray<Number> a;
  EXPECT_FALSE(a.Sized());
  EXPECT_EQ(a.Elements(), 0u);
  EXPECT_EQ(FailureIn([&] { a.At(0); }), console::kSubscriptOutOfRange);
  a.Release();  // releasing an unsized array does nothing
  EXPECT_FALSE(a.Sized());
}

TEST(BoundedArray, PoolLimits) {
  BoundedArray<Number> pool;
  // A bound is the highest index and counting starts at 0, so 16383 means 16384 elements, the most
  // an array may have.
  EXPECT_EQ(FailureIn([&] { pool.Resize(16383); }), 0);
  EXPECT_EQ(pool.Elements(), 16384u);  // exactly 65,536 bytes
  EXPECT_EQ(pool.Upper(1), 16383);
  EXPECT_EQ(FailureIn([&] { pool.At(16383) = 5; }), 0);
  EXPECT_EQ(pool.At(16383), 5.0f);
  EXPECT_EQ(FailureIn([&] { pool.At(16384); }), console::kSubscriptOutOfRange);

  EXPECT_EQ(FailureIn([&] { pool.Resize(16384); }), console::kSubscriptOutOfRange);
  EXPECT_FALSE(pool.Sized());  // the old storage was released first

  pool.Resize(10);
  EXPECT_EQ(FailureIn([&] { pool.Resize(40000); }), console::kOverflow);
  EXPECT_TRUE(pool.Sized());  // Overflow before anything else happens
  EXPECT_EQ(pool.Upper(1), 10);

  // Unlike 40000, -1 converts without overflow, so the array of 11 elements is already released
  // when the bound is refused.
  EXPECT_EQ(FailureIn([&] { pool.Resize(-1); }), console::kSubscriptOutOfRange);
  EXPECT_FALSE(pool.Sized());
  EXPECT_EQ(FailureIn([&] { pool.Resize(-0.5); }), 0);  // rounds to 0: one element
  EXPECT_EQ(pool.Elements(), 1u);
  EXPECT_EQ(FailureIn([&] { pool.Resize(-0.51); }), console::kSubscriptOutOfRange);
}

TEST(BoundedArray, MatrixLimits) {
  BoundedArray<std::string> m;
  EXPECT_EQ(FailureIn([&] { m.Resize(200, 100); }), console::kSubscriptOutOfRange);  // 201 x 101
  EXPECT_FALSE(m.Sized());
  // The limit applies to the product of both dimensions, each one larger than its bound. 127 by
  // 128 would need 128 x 129 = 16512 elements and is refused below.
  EXPECT_EQ(FailureIn([&] { m.Resize(127, 127); }), 0);  // 128 x 128 = 16,384
  EXPECT_EQ(m.Elements(), 16384u);
  EXPECT_EQ(m.Upper(1), 127);
  EXPECT_EQ(m.Upper(2), 127);
  EXPECT_EQ(FailureIn([&] { m.Resize(127, 128); }), console::kSubscriptOutOfRange);
  EXPECT_EQ(FailureIn([&] { m.Resize(-1, 5); }), console::kSubscriptOutOfRange);
  EXPECT_EQ(FailureIn([&] { m.Resize(5, -1); }), console::kSubscriptOutOfRange);
  // Both bounds are rounded, the first first, before any other check.
  EXPECT_EQ(FailureIn([&] { m.Resize(-1, 40000); }), console::kOverflow);
  EXPECT_EQ(FailureIn([&] { m.Resize(40000, -1); }), console::kOverflow);
  EXPECT_EQ(FailureIn([&] { m.Resize(16383, 0); }), 0);
  EXPECT_EQ(FailureIn([&] { m.Resize(0, 16383); }), 0);
  EXPECT_EQ(FailureIn([&] { m.Resize(0, 0); }), 0);
  EXPECT_EQ(m.Elements(), 1u);
}

TEST(BoundedArray, IndicesAreCheckedInEveryDimension) {
  BoundedArray<std::string> m;
  m.Resize(3, 2);
  EXPECT_EQ(m.Elements(), 12u);
  // All cells are filled before any is read back, so two index pairs sharing one element would
  // show up as a wrong text.
  for (int i = 0; i <= 3; ++i) {
    for (int j = 0; j <= 2; ++j) m.At(i, j) = std::to_string(i) + "," + std::to_string(j);
  }
  for (int i = 0; i <= 3; ++i) {
    for (int j = 0; j <= 2; ++j) EXPECT_EQ(m.At(i, j), std::to_string(i) + "," + std::to_string(j));
  }
  EXPECT_EQ(m.At(0, 0), "0,0");
  EXPECT_EQ(m.At(2.6, 0.4), "3,0");  // indices are rounded
  EXPECT_EQ(m.At(1.5, 2.5), "2,2");  // halves to even
  // The fractional pairs fail only after rounding: 3.5 goes to the even 4, past the bound 3, and
  // -0.51 goes to -1.
  const double bad[][2] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {3.5, 0}, {0, -0.51}};
  for (const auto& ij : bad) {
    EXPECT_EQ(FailureIn([&] { m.At(ij[0], ij[1]); }), console::kSubscriptOutOfRange)
        << ij[0] << "," << ij[1];
  }
  EXPECT_EQ(FailureIn([&] { m.At(40000, 0); }), console::kOverflow);
  EXPECT_EQ(FailureIn([&] { m.At(0, -40000); }), console::kOverflow);
}

TEST(BoundedArray, ResizeGivesFreshElementsAndReleaseUnsizes) {
  BoundedArray<Number> a;
  a.Resize(4);
  EXPECT_EQ(a.At(0), 0.0f);
  a.At(0) = 7;
  a.At(4) = 9;
  EXPECT_EQ(FailureIn([&] { a.At(5); }), console::kSubscriptOutOfRange);
  // Resizing to the same bound still replaces the elements, so the 7 and the 9 must be gone.
  a.Resize(4);
  EXPECT_EQ(a.At(0), 0.0f);
  EXPECT_EQ(a.At(4), 0.0f);
  a.Release();
  EXPECT_FALSE(a.Sized());
  EXPECT_EQ(a.Elements(), 0u);
  EXPECT_EQ(FailureIn([&] { a.At(0); }), console::kSubscriptOutOfRange);
  // An index that overflows fails with Overflow even on an unsized array: it is rounded first.
  EXPECT_EQ(FailureIn([&] { a.At(32768); }), console::kOverflow);

  BoundedArray<std::string> t;
  t.Resize(2, 2);
  t.At(1, 1) = "text";
  t.Resize(2, 2);
  EXPECT_EQ(t.At(1, 1), "");
  t.Release();
  EXPECT_EQ(FailureIn([&] { t.At(1, 1); }), console::kSubscriptOutOfRange);
}

TEST(BoundedArray, DimensionsMustMatch) {
  BoundedArray<Number> a;
  a.Resize(3);
  // Index 0 lies within the bounds either way, so only the number of indices can cause these
  // failures.
  EXPECT_EQ(FailureIn([&] { a.At(0, 0); }), console::kSubscriptOutOfRange);
  a.Resize(3, 3);
  EXPECT_EQ(FailureIn([&] { a.At(0); }), console::kSubscriptOutOfRange);
}

}  // namespace
