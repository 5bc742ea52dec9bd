/*
 * Checks what the code generator gets when it reads a compiler configuration through its views.
 * The tests adjust a test description, build a configuration from it, and run the real block
 * sizing, leaf keying or call-frame writing on top. The results are compared with hand-worked
 * slots, keys and instructions, so a view wired to the wrong configuration field shows up as a
 * wrong number. The two stack tests share savingSetup, and the call-frame test relies on the
 * return-address size that the first test establishes.
 */
#include "translator/compiler/compiler_config_cg.hpp"

#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/stack_cfi_test_support.hpp"
#include "translator/compiler/cg/tree_language_test_support.hpp"
#include "translator/compiler/test_target_setup.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::compiler_config_cg_test {
namespace {

using cg::stack_cfi_test::TestFunction;
using cg::stack_cfi_test::WriterContext;
using cg::test_targets::PairClass;
using common::BitSize;
using common::options::Qualifier;
using test_target::Target;
using test_target::TestSetup;
using type_test::plain;
using type_test::pointerTo;
using C = ConfigTypes<Target>;
using Instr = cg_state_test::Instr<std::string>;

// The test description over the stacks of the saving function, the given
// return-address rule, both registers kept at entry, and instructions one
// code unit an operand long.
TestSetup savingSetup(std::optional<std::function<BitSize(Qualifier)>> stackReturnSize) {
  TestSetup s = test_target::testTargetSetup();
  s.setupStackConfig = cg::stack_cfi_test::savingStacks();
  s.setupStackReturnSize = std::move(stackReturnSize);
  s.setupInitialRegisterCFI = cg::stack_cfi_test::entryRules();
  s.setupInstrInfo = [](const cg_state_test::TestOptions&, const C::TypeConfig&, const int&) {
    ebk::InstrInfo<Target> info{};
    // The size is the operand count, so a test picks an instruction's length by the number of
    // operands it gives it.
    info.instrSize = [](const Instr& i) { return static_cast<std::int64_t>(i.operands.size()); };
    return info;
  };
  return s;
}

// Slots are 8 bits wide here: 16 bits of function memory make 2 slots, and the rule's 40 bits make
// 5. Neither case can pass with the other's source of the size.
TEST(CodeGeneratorViews, TheReturnAddressBlockIsSizedByTheConfiguration) {
  struct Case {
    std::string name;
    bool stackReturn;
    std::uint64_t slots;
  };
  // The function memory stores 16 bits; the target's rule gives 40.
  const std::vector<Case> cases = {{"by the function memory", false, 2},
                                   {"by the target's return size", true, 5}};
  for (const Case& c : cases) {
    // Declared inside the loop, so a case starts with an empty record. The rule holds a reference
    // to it, which is why it must outlive the configuration built below.
    std::vector<Qualifier> asked;
    std::optional<std::function<BitSize(Qualifier)>> rule;
    // Without a target rule the optional stays empty, and the size has to come from the function
    // memory.
    if (c.stackReturn)
      rule = [&asked](Qualifier q) {
        asked.push_back(q);
        return BitSize{40};
      };
    const auto config = test_target::buildTestConfig(savingSetup(rule));
    const auto function = cg::stack_cfi_test::savingFunction(
        [&](const TestFunction& f) { return returnAddressBlock(*config, f); });
    // Both at calls throw if the stack or region is missing, and std::get throws if the block is
    // not made of slots, so a misplaced block fails the test.
    const auto& block = function._functionStackFrames->stacks.at(cg::StackIdent::CStack)
                            .stackRegions.at(cg::StackRegionIdent::ReturnAddress);
    EXPECT_EQ(std::get<cg::Slots>(block.blockSlots).slotPointer.unStorageSize, c.slots) << c.name;
    EXPECT_EQ(block.blockAlign, Alignment{1}) << c.name;
    // Comparing whole vectors also fixes the number of calls: the rule is asked once, for
    // PlainFunction, and not at all when it is absent.
    EXPECT_EQ(asked,
              c.stackReturn ? std::vector{Qualifier::PlainFunction} : std::vector<Qualifier>{})
        << c.name;
  }
}

TEST(CodeGeneratorViews, LeafKeysReadTheConfigurationsSizesAndQualifiers) {
  using namespace cg::tree_language_test;
  using cg::NodeLabel;
  TestSetup s = test_target::testTargetSetup();
  // Replaces the type configuration before the build, because the qualifier keys are read from the
  // one the finished configuration holds.
  s.setupTargetTypeConfig = [](const cg_state_test::TestOptions&, NoAnnotation) {
    return test_target::memoriesTypeConfig(typeConfig32);
  };
  const auto config = test_target::buildTestConfig(s);
  const QualType farInt = plain(type_test::intPart, {Qualifier::Far});
  const QualType nearInt = plain(type_test::intPart, {Qualifier::Near});
  struct Case {
    Data leaf;
    cg::LeafKey<PairClass> key;
  };
  // The label and the type together choose the kind of key. The same far pointer gives a size
  // under LoadConst but its memory under RefStaticVar, and Deref gives a size for an int but the
  // memory for a pointer.
  const std::vector<Case> cases = {
      {{NodeLabel::Store, cg::AttrTypeOnly{plain(Bool{})}}, cg::SizeKey{BitSize{8}}},
      {{NodeLabel::Deref, cg::AttrTypeOnly{type_test::intType}}, cg::SizeKey{BitSize{32}}},
      // The grammar's size of a far pointer, not the 32 bits it is stored in.
      {{NodeLabel::LoadConst, cg::AttrTypeOnly{pointerTo(farInt)}}, cg::SizeKey{BitSize{24}}},
      {{NodeLabel::RefStaticVar, cg::AttrTypeOnly{pointerTo(farInt)}},
       cg::MemoryKey{Qualifier::Far}},
      {{NodeLabel::Deref, cg::AttrTypeOnly{pointerTo(nearInt)}}, cg::MemoryKey{Qualifier::Near}},
      {{NodeLabel::RefFun, cg::AttrTypeOnly{pointerTo(functionType(type_test::intType))}},
       cg::FunctionKey{Qualifier::PlainFunction}},
  };
  // A fresh set without register variables, so the keys follow from the label and type alone.
  const auto none = cg::newRegisterVariables<PairClass>();
  for (const Case& c : cases)
    EXPECT_EQ(leafNodeKey(*config, none, c.leaf), c.key) << common::show(c.leaf.first);
}

// A writer node: an instruction and its debug context.
struct CodeNode {
  Instr instruction;
  WriterContext context;
};

TEST(CodeGeneratorViews, TheCallFrameWriterReadsTheConfiguration) {
  using namespace file::dwarf;
  using cg::test_targets::PairReg;
  // With no target rule the return address takes the 2 slots of the function memory, which is
  // where the CFA offset of 2 below comes from.
  const auto config = test_target::buildTestConfig(savingSetup(std::nullopt));
  const auto frames = *cg::stack_cfi_test::savingFunction([&](const TestFunction& f) {
                         return returnAddressBlock(*config, f);
                       })._functionStackFrames;
  // CodeNode must be named, since it cannot be deduced from the arguments. The explicit reference
  // return types keep the lambdas from returning copies of the node's members.
  const auto compiler = cfiCompilerFor<CodeNode>(
      *config, [](const CodeNode& n) -> const Instr& { return n.instruction; },
      [](const CodeNode& n) -> const WriterContext& { return n.context; });
  const auto out = cg::stack_cfi_test::writeTwoBlocks<CodeNode>(
      compiler, frames, 4, [](std::int64_t size, const WriterContext& context) {
        // Builds a node of the requested size by repeating an operand; size must not be negative,
        // or the cast would ask for a huge vector.
        return CodeNode{Instr{"op", std::vector<std::string>(static_cast<std::size_t>(size), "x")},
                        context};
      });
  // The CFA is 2 above the stack pointer (the return address); after the
  // first block r0 and r1 lie 1 and 2 below it, and the second block's
  // 4 units close the function.
  const std::vector<cg::stack_cfi_test::Instruction> expected = {
      DW_CFA_def_cfa<PairReg>{PairReg::p23, 2}, DW_CFA_advance_loc{6},
      DW_CFA_offset_extended_sf<PairReg>{PairReg::r0, -1},
      DW_CFA_offset_extended_sf<PairReg>{PairReg::r1, -2}, DW_CFA_advance_loc{4}};
  // The two advances add up to the whole length: 6 + 4 = 10.
  EXPECT_EQ(out.length, 10);
  EXPECT_EQ(out.instructions, expected);
  EXPECT_EQ(cg::stack_cfi_test::encoded(out.instructions), "0c 05 02 46 11 00 7f 11 01 7e 44");
}

} // namespace
} // namespace vornale::translator::compiler::compiler_config_cg_test
