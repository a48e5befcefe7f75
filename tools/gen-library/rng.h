#pragma once

// The generator's random source: splitmix64, its own so that a seed gives the
// same library on every machine (no std distributions), and the draws built
// on it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::gen {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(unit() * static_cast<double>(n)); }
  bool chance(double p) { return unit() < p; }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

 private:
  std::uint64_t s_;
};

// Draws an index from cumulative weights.
inline std::size_t draw(Rng& rng, const std::vector<double>& cumulative) {
  const double x = rng.unit() * cumulative.back();
  std::size_t lo = 0, hi = cumulative.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (cumulative[mid] > x) hi = mid; else lo = mid + 1;
  }
  return lo;
}

inline std::vector<double> zipf(std::size_t n, double s) {
  std::vector<double> c(n);
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) c[k] = sum += 1.0 / std::pow(static_cast<double>(k + 1), s);
  return c;
}

}  // namespace qm::gen
