// random.h: the generators' source of reproducible numbers: splitmix64,
// small, fast and the same everywhere, so a seed always gives the same
// trees and lists.
#ifndef BENCH_RANDOM_H_
#define BENCH_RANDOM_H_

#include <cstdint>

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(Next() % n);
  }
  // True `per_thousand` times in a thousand.
  bool Chance(std::uint32_t per_thousand) { return Below(1000) < per_thousand; }

 private:
  std::uint64_t state_;
};

#endif  // BENCH_RANDOM_H_
