// Edge coverage for libFuzzer from g++'s -fsanitize-coverage=trace-pc: g++
// has no inline 8-bit counters, so every callback bumps a counter chosen by
// a hash of its caller's address, and the counters are handed to libFuzzer
// as one instrumented module at start-up. The project's C++23 code builds
// with g++ only; libFuzzer comes from clang 14's runtime.

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t slots = std::size_t{1} << 16;
std::uint8_t counters[slots];

} // namespace

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

extern "C" __attribute__((no_sanitize_coverage, no_sanitize_address, no_sanitize_undefined)) void
__sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++counters[(pc ^ (pc >> 16)) & (slots - 1)];
}

// g++'s trace-cmp also reports floating-point comparisons, which libFuzzer
// (written for clang, which never emits them) does not take: they carry
// nothing its value profile could use, so they are accepted and dropped.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}

namespace {

__attribute__((constructor, no_sanitize_coverage)) void registerCounters() {
  __sanitizer_cov_8bit_counters_init(counters, counters + slots);
}

} // namespace
