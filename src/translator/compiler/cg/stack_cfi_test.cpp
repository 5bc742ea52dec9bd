/*
 * Checks the adapter through which the DWARF call-frame writer asks questions about a function's
 * stack frames. The tests build a function that saves r0 and r1, take its frames, and query them
 * both directly and through the compiler made from `cfiConfig`. Two blocks of code nodes then go
 * through `writeCFI`, so the instructions and their encoded bytes can be compared with offsets
 * worked out from the same frames. Further tests cover regions that give no answer, a register
 * that was not saved and a save offset that is not a constant.
 */
#include "translator/compiler/cg/stack_cfi.hpp"

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "common/symbol.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_write.hpp"
#include "object/assembler/as_config.hpp"
#include "object/expr/operators.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_cfi_test_support.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::stack_cfi_test {
namespace {

using common::options::Qualifier;
using type_test::expectInternalError;
using R = StackRegionIdent;

// A node of compiled code: the size of its instruction and its context.
struct CodeNode {
  std::int64_t size;
  WriterContext context;
};

// Tells the writer how to read a `CodeNode`. The context reader spells out its return type because
// a lambda with a deduced one would return a copy instead of a reference into the node.
CFIConfig<PairReg, Ref, CodeNode> cfiConfig() {
  return {savingStacks(), entryRules(), [](const CodeNode& n) { return n.size; },
          [](const CodeNode& n) -> const WriterContext& { return n.context; }};
}

// Near functions: 16-bit addresses.
ReturnAddressSizing sizing() {
  return {
      savingStacks(),
      std::nullopt,
      [](const QualType&) { return Qualifier::NearFunction; },
      {{Qualifier::NearFunction, memory<NoAnnotation>(Qualifier::NearFunction, common::BitSize{16},
                                                      common::BitSize{16}, 0, segmentSize64K)}},
      [](common::BitSize b) {
        // Bits to whole bytes, dropping any remainder: 16 >> 3 = 2, the size of the return address
        // in these frames.
        return common::StorageSize{static_cast<std::uint64_t>(b.unBitSize) >> 3};
      }};
}

TestFunction savingFunction() {
  // The qualified name is needed: the function defined here hides the shared one of the same name,
  // which takes the maker of the return-address block.
  return stack_cfi_test::savingFunction(
      [](const TestFunction& f) { return returnAddressBlock(sizing(), f); });
}

Written writeTwoBlocks(const Frames& frames, std::int64_t secondSize) {
  // `CodeNode` is named explicitly because a lambda cannot deduce the node type of a
  // `std::function` parameter.
  return stack_cfi_test::writeTwoBlocks<CodeNode>(
      cfiCompilerFor(cfiConfig()), frames, secondSize,
      [](std::int64_t size, const WriterContext& context) {
        return CodeNode{size, context};
      });
}

TEST(CallFrameAdapter, FramesOfAFunctionBecomeItsFrameInstructions) {
  // The frames are copied out here, since the function they come from is a temporary that ends
  // with this statement.
  const Frames frames = *savingFunction()._functionStackFrames;
  // The answers the instructions are made of.
  const std::int64_t cfa = 6;
  ASSERT_EQ(offsetTo(R::StackCFA, frames).get<expr::Value>()->value, cfa);
  ASSERT_EQ(stackRegionSize(R::ReturnAddress, frames),
            (std::pair{StackIdent::CStack, common::StorageSize{2}}));
  // The save block starts at 4, after the four automatic bytes. r0 lies one byte into it, 4 + 1 =
  // 5, and r1 at its start, 4 + 0 = 4.
  const std::int64_t r0 = 5;
  const std::int64_t r1 = 4;
  ASSERT_EQ(offsetToSaveRegister(R::SavedRegisters, PairReg::r0, frames).get<expr::Value>()->value,
            r0);
  ASSERT_EQ(offsetToSaveRegister(R::SavedRegisters, PairReg::r1, frames).get<expr::Value>()->value,
            r1);

  using namespace file::dwarf;
  // The saves are written relative to the call-frame address: 5 - 6 = -1 for r0 and 4 - 6 = -2 for
  // r1. Both are negative, hence the signed form of the offset instruction. They follow the
  // advance over the first block, whose nodes add up to 0 + 2 + 3 + 1 = 6 units, because the
  // registers count as saved from the second block on.
  const std::vector<Instruction> saves = {
      DW_CFA_def_cfa<PairReg>{PairReg::p23, 2},
      DW_CFA_advance_loc{6},
      DW_CFA_offset_extended_sf<PairReg>{PairReg::r0, r0 - cfa},
      DW_CFA_offset_extended_sf<PairReg>{PairReg::r1, r1 - cfa},
  };
  struct Case {
    std::string name;
    std::int64_t secondSize;
    std::vector<Instruction> instructions;
    // def_cfa p23 2; advance 6; r0 at -1; r1 at -2 (then the advance to the
    // end).
    std::string bytes;
  };
  std::vector<Instruction> toEnd = saves;
  // Code after the last rule change is covered by one more advance, equal to the size of the
  // second block. With size 0 there is nothing left to cover and the list ends at the saves.
  toEnd.push_back(DW_CFA_advance_loc{4});
  const std::vector<Case> cases = {
      {"the second block holds no code", 0, saves, "0c 05 02 46 11 00 7f 11 01 7e"},
      {"the second block holds code", 4, toEnd, "0c 05 02 46 11 00 7f 11 01 7e 44"},
  };
  for (const auto& c : cases) {
    const Written out = writeTwoBlocks(frames, c.secondSize);
    EXPECT_EQ(out.length, 6 + c.secondSize) << c.name;
    EXPECT_EQ(out.instructions, c.instructions) << c.name;
    EXPECT_EQ(encoded(out.instructions), c.bytes) << c.name;
  }
}

// A region that is missing makes the queries answer `nullopt`, and it is the writer that turns
// this into an error. A register missing from an existing save block is different: that query
// fails by itself.
TEST(CallFrameAdapter, AnswersNoneWhereTheFrameQueriesFail) {
  using enum PairReg;
  const auto compiler = cfiCompilerFor(cfiConfig());
  const Frames frames = *savingFunction()._functionStackFrames;
  EXPECT_EQ(compiler.stackOfConfig(R::AutoArea), StackIdent::CStack);
  EXPECT_EQ(compiler.stackOf(R::ReturnAddress, frames), StackIdent::CStack);
  EXPECT_EQ(compiler.stackRegionSize(R::AutoArea, frames), 4);
  EXPECT_EQ(compiler.offsetToSaveRegister(R::SavedRegisters, r1, frames), 4);
  EXPECT_EQ(compiler.offsetTo(R::ReturnAddress, frames).get<expr::Value>()->value, 6);

  // A region no stack holds, and one held but without a block.
  EXPECT_EQ(compiler.stackOf(R::SpillArea, frames), std::nullopt);
  EXPECT_EQ(compiler.stackRegionSize(R::SpillArea, frames), std::nullopt);
  // Erases the block alone. The region order and `inStack` still name ReturnAddress, so its stack
  // is still found while its size is not.
  Frames blockless = frames;
  blockless.stacks.at(StackIdent::CStack).stackRegions.erase(R::ReturnAddress);
  EXPECT_EQ(compiler.stackOf(R::ReturnAddress, blockless), StackIdent::CStack);
  EXPECT_EQ(compiler.stackRegionSize(R::ReturnAddress, blockless), std::nullopt);

  // The writer turns the missing region into its own failure.
  const Context d = Context{}.stackFramesCFI(blockless);
  using Element = file::dwarf::BlockElementCFI<PairReg, Ref, Frames, CodeNode>;
  const std::vector<Element> blocks = {Element{
      {CodeNode{0, toCFIContext(d)}, {}, CodeNode{1, toCFIContext(d)}}, 1, 0, std::nullopt}};
  assembler::AsConfig<PairReg> config{};
  expectInternalError(
      [&] {
        file::dwarf::writeCFI(
            config, compiler,
            std::vector<file::dwarf::CompiledFunctionCFI<PairReg, Ref, Frames, CodeNode>>{
                {file::dwarf::FunctionCFI{common::Symbol("saving"), false}, blocks}});
      },
      "internal error: call-frame information: the frame has no ReturnAddress region");

  // r3 is not among the saved r0 and r1, so the query throws instead of answering none.
  expectInternalError([&] { compiler.offsetToSaveRegister(R::SavedRegisters, r3, frames); },
                      "internal error: offsetToSaveRegister: r3 is not saved in the block of "
                      "SavedRegisters");
}

TEST(CallFrameAdapter, ASaveOffsetMustBeAConstant) {
  // A constant comes back unchanged, negative ones included.
  EXPECT_EQ(constantSaveOffset(expr::Value{-3}, R::SavedRegisters, PairReg::r2), -3);
  // `frame_top` has no known value, so the sum cannot be reduced to a number.
  const expr::Expr symbolic =
      expr::eadd(expr::Identifier{common::Symbol("frame_top")}, expr::Value{2});
  // This message gives the register by its number, 4 for p01, where the one from
  // `offsetToSaveRegister` gives its name.
  expectInternalError([&] { constantSaveOffset(symbolic, R::SavedRegisters2, PairReg::p01); },
                      "internal error: call-frame information: the offset of register 4 in "
                      "SavedRegisters2 is not a constant");
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_cfi_test
