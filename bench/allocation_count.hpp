#pragma once
// The allocations a benchmark makes, counted by replacing the global
// operator new. Include it in exactly one source of a program: the
// replacement functions are defined here, not declared.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vornale::bench {

inline std::atomic<std::uint64_t> allocations{0};

} // namespace vornale::bench

// Out of line, so that the compiler pairs no inlined free with this new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  vornale::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
