/*
 * Checks the parts of the calling-convention records that hold logic: whether a register suits a
 * request, which target registers an allocation occupies, and the text of a request. The tests
 * walk tables of cases, and the cases feed in size and target-register functions of their own, so
 * that an answer can be traced to the input that decides it. The register model comes from the
 * shared test support.
 */
#include "translator/compiler/cg/calling_convention_data.hpp"

#include "common/base_types.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/cg/calling_convention_test_support.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::cc::cc_data_test {
namespace {

using cc_test::Alloc;
using cc_test::CcReg;
using cc_test::CcTarget;

// Ignores the register width it is given, so a case shows whether fits went by the size function
// or by the bit width.
ToSize constantly(std::uint64_t bytes) {
  return [bytes](common::BitSize) { return common::StorageSize{bytes}; };
}

// Width and bit width are set apart from each other and need not agree: sized(7, 16) is a value of
// 7 bytes that still asks for a 16-bit register.
Request sized(std::uint64_t width, std::optional<std::int64_t> bits) {
  std::optional<common::BitSize> bitWidth;
  if (bits)
    bitWidth = common::BitSize{*bits};
  return {common::StorageSize{width}, bitWidth, type_test::intType, Alignment{2}, false};
}

TEST(Fits, ByTheBitWidthWhenGivenElseByTheByteWidth) {
  using enum CcReg;
  struct Case {
    std::string what;
    Request request;
    ToSize toSize;
    CcReg reg;
    bool fits;
  };
  // For X16, constantly(9) would make the byte comparison 9 == 2 fail, and for A8, constantly(2)
  // would make it succeed, so those rows hold only if the bit width decides alone. The last row is
  // the reverse: without a bit width, 4 == 4 accepts even an 8-bit register.
  const std::vector<Case> cases = {
      {"16 bits, a 16-bit register", sized(2, 16), cc_test::bitsToBytes, X16, true},
      {"16 bits, a 16-bit pair", sized(2, 16), cc_test::bitsToBytes, AB, true},
      {"16 bits, an 8-bit register", sized(2, 16), cc_test::bitsToBytes, A8, false},
      {"16 bits, whatever toSize gives the 16-bit one", sized(2, 16), constantly(9), X16, true},
      {"16 bits, whatever toSize gives the 8-bit one", sized(2, 16), constantly(2), A8, false},
      {"16 bits, the width not looked at", sized(7, 16), cc_test::bitsToBytes, Y16, true},
      {"4 bytes, a 32-bit register", sized(4, std::nullopt), cc_test::bitsToBytes, Q32, true},
      {"4 bytes, a wider register", sized(4, std::nullopt), cc_test::bitsToBytes, E64, false},
      {"4 bytes, a narrower register", sized(4, std::nullopt), cc_test::bitsToBytes, X16, false},
      {"4 bytes, by toSize alone", sized(4, std::nullopt), constantly(4), A8, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fits(c.request, c.toSize, c.reg), c.fits) << c.what;
}

TEST(AllocSet, TheTargetRegistersOfEveryPartOnce) {
  using enum CcReg;
  using enum CcTarget;
  // A8 and B8 share tB.
  const auto overlapping = [](CcReg r) {
    switch (r) {
    case A8: return std::vector<CcTarget>{tA, tB};
    case B8: return std::vector<CcTarget>{tB, tC};
    default: return cc_test::targetRegisters(r);
    }
  };
  struct Case {
    std::string what;
    Alloc allocation;
    IntSet occupied;
  };
  // AB has the parts A8 and B8, whose targets are {tA, tB} and {tB, tC}; as numbers that is 0, 1,
  // 1, 2, and the set keeps the shared 1 once.
  const std::vector<Case> cases = {
      {"on the stack", AllocStack{{expr::Value{4}, StackRegionIdent::ParametersIn}}, {}},
      {"nowhere", AllocVoid{}, {}},
      {"an indivisible register", AllocReg<CcReg>{X16}, {4}},
      {"a pair of overlapping halves", AllocReg<CcReg>{AB}, {0, 1, 2}},
      {"a pair of pairs", AllocReg<CcReg>{Q32}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(common::show(allocSet<CcReg>(overlapping, c.allocation)), common::show(c.occupied))
        << c.what;
  // Nothing on the stack or nowhere, whatever the registers' target
  // registers are.
  const auto everything = [](CcReg) { return common::allValues<CcTarget>(); };
  EXPECT_TRUE(allocSet<CcReg>(everything, Alloc{AllocVoid{}}).empty());
  EXPECT_TRUE(allocSet<CcReg>(everything,
                              Alloc{AllocStack{{expr::Value{0}, StackRegionIdent::ParametersIn}}})
                  .empty());
}

TEST(RequestText, TypeWidthAndAlignmentAtEveryPrecedence) {
  const std::string intText =
      "int of width StorageSize {unStorageSize = 2} alignment Alignment {alignTo = 2}";
  struct Case {
    Request request;
    std::string text;
  };
  const std::vector<Case> cases = {
      {sized(2, std::nullopt), intText},
      // Neither the bit width nor the variadic flag shows.
      {sized(2, 16), intText},
      {{common::StorageSize{2}, common::BitSize{8}, type_test::intType, Alignment{2}, true},
       intText},
      {{common::StorageSize{2}, std::nullopt,
        type_test::pointerTo(type_test::charType, {common::options::Qualifier::Const}),
        Alignment{0}, false},
       "char* const of width StorageSize {unStorageSize = 2} alignment Alignment {alignTo = 0}"},
      {{common::StorageSize{1}, std::nullopt, type_test::alias("byte", type_test::charType),
        Alignment{1}, false},
       "byte of width StorageSize {unStorageSize = 1} alignment Alignment {alignTo = 1}"},
  };
  // showsPrec does not use its precedence, so low and high values must give the same text, with no
  // parentheses added at the high ones.
  for (const Case& c : cases)
    for (const int prec : {0, 10, 11, 100})
      EXPECT_EQ(common::showPrec(prec, c.request), c.text) << prec;
  EXPECT_EQ(common::show(std::vector<Request>{sized(2, std::nullopt), sized(2, 16)}),
            "[" + intText + "," + intText + "]");
}

} // namespace
} // namespace vornale::translator::compiler::cg::cc::cc_data_test
