#include "select/shuffle.hpp"

#include <chrono>
#include <utility>

namespace runner {
namespace {

// SplitMix64: tiny, well studied, and fully determined by its seed.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound) by rejection, so no index is favoured.
    std::uint64_t below(std::uint64_t bound) {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
        std::uint64_t value;
        do value = next();
        while (value >= limit);
        return value % bound;
    }

  private:
    std::uint64_t state_;
};

}  // namespace

void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed) {
    SplitMix64 random(seed);
    for (std::size_t i = tests.size(); i > 1; --i) {
        std::swap(tests[i - 1], tests[random.below(i)]);
    }
}

std::uint64_t seed_from_clock() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                      std::chrono::nanoseconds(1));
}

}  // namespace runner
