/*
 * Checks the hook with pages supplied by small closures in place of a real placement. The tests
 * cover the number read from the page, the two messages for an unknown page, and a relocation that
 * must not touch the page at all.
 */
#include "linker/nut/nut_relocation_hook.hpp"

#include "linker/relocation/relocation_group.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace nut_relocation_hook_test {
namespace {

constexpr RelID xromCall{13};

SymbolContext page(std::optional<Bytes> bytes) {
  // The closure owns a copy of the bytes, so it stays valid after the argument is gone.
  return [bytes] { return bytes; };
}

TEST(NutRelocationHook, XromNumberComesFromTheFirstTwoBytesOfThePage) {
  struct Case {
    Bytes bytes;
    std::expected<std::int64_t, std::string> expected;
  };
  // The lengths are explicit because the bytes contain zeros, which would end a plain C string.
  // The first row also shows that bytes after the first two are ignored.
  const std::vector<Case> cases = {
      {Bytes("\x00\x1F\x03\xFF", 4), 31},
      {Bytes("\x00\x01", 2), 1},
      {Bytes("\x00\x20", 2), std::unexpected("illegal XROM number: 32")},
      {Bytes("\x00\x00", 2), std::unexpected("illegal XROM number: 0")},
      {Bytes("\x01\x05", 2), std::unexpected("illegal XROM number: 261")},
      {Bytes("\x00", 1), std::unexpected("not enough bytes")},
  };
  for (const Case& c : cases) {
    const auto result = nutRelocationHook(expr::Value{6}, xromCall, "fn", page(c.bytes));
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.bytes.size();
    if (!result) {
      EXPECT_EQ(result.error(), c.expected.error());
      continue;
    }
    const auto* reference = result->get<expr::RelocationXROM>();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->xrom, *c.expected);
    // The original value must survive as the operand beside the number.
    EXPECT_EQ(reference->operand.get<expr::Value>()->value, 6);
  }
}

TEST(NutRelocationHook, UnknownPageNamesTheSymbolWhenThereIsOne) {
  EXPECT_EQ(nutRelocationHook(expr::Value{6}, xromCall, "fn", page(std::nullopt)).error(),
            "unable to determine destination memory page for fn");
  EXPECT_EQ(nutRelocationHook(expr::Value{6}, xromCall, std::nullopt, page(std::nullopt)).error(),
            "unable to determine destination memory page and no symbol given");
}

TEST(NutRelocationHook, OtherRelocationsPassUnchangedWithoutAskingForThePage) {
  // ADD_FAILURE records a failure but lets the call return, so a needless request for the page is
  // reported even if the result is right.
  const SymbolContext unasked = []() -> std::optional<Bytes> {
    ADD_FAILURE() << "page asked for";
    return std::nullopt;
  };
  const auto result = nutRelocationHook(expr::Value{6}, RelID{12}, std::nullopt, unasked);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get<expr::Value>()->value, 6);
}

} // namespace
} // namespace nut_relocation_hook_test
} // namespace vornale::translator::linker
