#include "translator/compiler/memory.hpp"

#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace vornale::translator::compiler {
namespace memory_test {

using common::BitSize;
using common::options::Qualifier;

TEST(Memory, IndexWidthChoosesTheSignedIndexType) {
  struct Case {
    std::int64_t width;
    std::string text;
  };
  const Case cases[] = {{8, "signed char"}, {16, "short"}, {32, "long"}, {0, "void"}};
  for (const auto& c : cases) {
    const auto m =
        memory<NoAnnotation>(Qualifier::Near, BitSize{16}, BitSize{24}, c.width, segmentSize64K);
    EXPECT_EQ(common::show(m.memIndexType.get()), c.text) << c.width;
  }
  const auto none =
      memory<NoAnnotation>(Qualifier::Near, BitSize{16}, BitSize{16}, 0, segmentSize64K);
  EXPECT_TRUE(std::holds_alternative<Void>(none.memIndexType.get()));
}

TEST(Memory, UnsupportedIndexWidthFailsOnlyWhenTheIndexTypeIsRead) {
  for (const std::int64_t width : {64, 24, -8}) {
    const auto m =
        memory<NoAnnotation>(Qualifier::Far, BitSize{24}, BitSize{32}, width, segmentSize16M);
    EXPECT_EQ(m.memQualifier, Qualifier::Far);
    EXPECT_EQ(m.memStorageSize, BitSize{24});
    EXPECT_EQ(m.memPointerSize, BitSize{32});
    EXPECT_EQ(m.memSegmentSize, segmentSize16M);
    type_test::expectInternalError([&] { m.memIndexType.get(); },
                                   "internal error: memory: no index type of width " +
                                       std::to_string(width));
  }
}

TEST(Memory, SegmentSizesInBytes) {
  EXPECT_EQ(segmentSize256.unStorageSize, 256u);
  EXPECT_EQ(segmentSize64K.unStorageSize, 65536u);
  EXPECT_EQ(segmentSize1M.unStorageSize, 1048576u);
  EXPECT_EQ(segmentSize16M.unStorageSize, 16777216u);
  EXPECT_EQ(segmentSize4G.unStorageSize, 4294967296u);
  EXPECT_EQ(segmentSize4G.unStorageSize,
            std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1);
}

} // namespace memory_test
} // namespace vornale::translator::compiler
