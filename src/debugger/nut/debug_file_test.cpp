#include "debugger/nut/debug_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
  return {Address{address}, MemoryKind::Code, bank ? std::optional{Bank{*bank}} : std::nullopt};
}

struct UnpackCase {
  std::uint64_t packed;
  FullAddress address;
};

TEST(UnpackAddress, MovesPlacedPageIndicesOnly) {
  const PageAllocation allocation = {{1, {0xC, std::nullopt}}, {2, {0x9, 2}}};
  const UnpackCase cases[] = {
      {0x00001234, code(0x1234)},    // absolute
      {0x0FFF1234, code(0x1234)},    // bits 16 to 27 are not part of it
      {0x10003456, code(0xC456)},    // index 1 on page 0xC
      {0x20008FFF, code(0x9FFF, 2)}, // index 2 on bank 2 of page 9
      {0x30001234, code(0x1234)},    // an index the module does not have
  };
  for (const UnpackCase& c : cases)
    EXPECT_EQ(unpackAddress(allocation, c.packed), c.address) << std::hex << c.packed;
}

TEST(JoinDistinctMessages, KeepsTheFirstOfEachMessageInOrder) {
  EXPECT_EQ(joinDistinctMessages({}), "");
  EXPECT_EQ(joinDistinctMessages({"b", "a", "b", "c", "a"}), "b\na\nc");
}

} // namespace
} // namespace vornale::debugger::target::nut
