#include "platform/heap.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vornale::platform {
namespace {

constexpr std::size_t megabyte = 1024 * 1024;

// AddressSanitizer puts its own allocator in place of the C library's (and
// keeps freed blocks in quarantine): what these tests measure of the C
// library's heap is not there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool replacedAllocator = true;
#else
constexpr bool replacedAllocator = false;
#endif

// The process's resident memory.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::unique_ptr<char[]> touchedBlock(std::size_t size) {
  std::unique_ptr<char[]> block(new char[size]);
  std::memset(block.get(), 1, size);
  return block;
}

TEST(Heap, LargeBlocksAreUnmappedWhenFreedAfterLargerOnes) {
  if (replacedAllocator)
    GTEST_SKIP() << "the C library's allocator is replaced by AddressSanitizer's";
  // A freed mapped block of 8 MB would make later blocks below that size
  // heap blocks that stay with the process.
  touchedBlock(8 * megabyte).reset();
  mapLargeBlocksAlone();
  std::unique_ptr<char[]> block = touchedBlock(4 * megabyte);
  const std::size_t before = residentBytes();
  block.reset();
  EXPECT_LE(residentBytes() + 3 * megabyte, before);
}

TEST(Heap, FreeMemoryInAThreadsOwnHeapGoesBackToTheSystem) {
  if (replacedAllocator)
    GTEST_SKIP() << "the C library's allocator is replaced by AddressSanitizer's";
  // Blocks a thread allocated from its own heap and freed, below one it
  // keeps, stay with the process until they are given back.
  std::unique_ptr<char[]> kept;
  std::thread([&] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 1024; ++i)
      blocks.push_back(touchedBlock(4096));
    kept = touchedBlock(4096);
  }).join();
  const std::size_t before = residentBytes();
  releaseFreeMemory();
  EXPECT_LE(residentBytes() + 3 * megabyte, before);
}

} // namespace
} // namespace vornale::platform
