// The call-frame instructions that writeCFI derives from hand-made frame
// layouts. The frames of every test have the CFA region at offset 10 and a
// return-address region of size 2 at offset 8 on the stack of the automatic
// variables; registers 1 and 3 are saved at offsets 5 and 6. The stack
// pointer is register 20, the frame pointer register 21.

#include "file/dwarf/cfi_write.hpp"

#include "file/dwarf/cfi_test_types.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace cfi_write_code_test {
namespace {

using cfi_testing::internalErrorOf;
using cfi_testing::reg;
using cfi_testing::TestReg;
using translator::RelSymbol;
using Expr = XDwarfExpr<std::uint64_t>;
using Rule = RegisterRule<TestReg, Expr>;
using State = CFI<TestReg, Expr>;
using Instruction = DW_CFA<std::uint64_t, TestReg, RelSymbol>;
using Instructions = std::vector<Instruction>;

// The frame layout a context carries, as plain tables that the callbacks of compiler() look up.
// The defaults set the numbers in the expected lists: a saved register lies at its slot minus the
// CFA offset (register 1: 5 - 10 = -5, register 3: 6 - 10 = -4), and the return address at 8 - 10
// = -2. Changing a default shifts the expectations of many tests.
struct Frames {
  std::map<StackRegionIdent, std::int64_t> offsets{{StackRegionIdent::StackCFA, 10},
                                                   {StackRegionIdent::ReturnAddress, 8}};
  // Regions listed here get an identifier instead of a number as their offset, which drives the
  // failure for an offset that is not a constant.
  std::set<StackRegionIdent> symbolic;
  std::map<StackRegionIdent, StackIdent> stacks{
      {StackRegionIdent::ReturnAddress, StackIdent::CStack}};
  std::map<StackRegionIdent, std::int64_t> sizes{{StackRegionIdent::ReturnAddress, 2}};
  std::map<TestReg, std::int64_t> saveSlots{{reg(1), 5}, {reg(3), 6}};
};

using Context = DebugContextCFI<TestReg, std::uint64_t, Frames>;

// One piece of code: its size moves the current offset, and its context holds the state in force
// there. Incarnation 0 stands for code without a frame state; the tests raise the number whenever
// the state changes.
struct Node {
  std::int64_t size;
  Context context;
};

using Block = BlockElementCFI<TestReg, std::uint64_t, Frames, Node>;
using Function = CompiledFunctionCFI<TestReg, std::uint64_t, Frames, Node>;

const TestReg sp = reg(20);
const TestReg fp = reg(21);

// Builds the callbacks through which writeCFI reads nodes and frames. The initial rules count as
// already in force, so a first state that repeats one, such as register 5 with RR_SameValue, gets
// no instruction for it.
CFICompiler<TestReg, std::uint64_t, Frames, Node>
compiler(std::map<TestReg, Rule> initial = {{reg(5), RR_SameValue{}}, {reg(2), RR_Undefined{}}}) {
  return {[](StackRegionIdent) { return StackIdent::CStack; },
          [](const Node& n) { return n.size; },
          [](const Node& n) -> const Context& { return n.context; },
          std::move(initial),
          [](StackRegionIdent r, const Frames& f) -> translator::expr::Expr {
            if (f.symbolic.contains(r))
              return translator::expr::Identifier{common::Symbol("frame")};
            // The at() lookups throw for a region or register that a frame does not list, while
            // the stack and size lookups below return an empty optional, which writeCFI has to
            // handle itself.
            return translator::expr::Value{f.offsets.at(r)};
          },
          [](StackRegionIdent, TestReg r, const Frames& f) { return f.saveSlots.at(r); },
          [](StackRegionIdent r, const Frames& f) -> std::optional<StackIdent> {
            if (const auto it = f.stacks.find(r); it != f.stacks.end())
              return it->second;
            return std::nullopt;
          },
          [](StackRegionIdent r, const Frames& f) -> std::optional<std::int64_t> {
            if (const auto it = f.sizes.find(r); it != f.sizes.end())
              return it->second;
            return std::nullopt;
          }};
}

translator::assembler::AsConfig<TestReg> asConfig() {
  translator::assembler::AsConfig<TestReg> config{};
  // The CFA is defined from this register until a state names a frame pointer.
  config.dwarfConfig.dwStackPointer = sp;
  return config;
}

Node node(std::int64_t size, std::int64_t incarnation, State state = {}, Frames frames = {}) {
  return {size, Context{std::move(state), std::move(frames), incarnation}};
}

// A block of the nodes, the last one being the exit node.
Block block(std::int64_t start, std::vector<Node> nodes, std::optional<Context> entry = {}) {
  // The list must hold at least one node, since back() on an empty vector is undefined. A single
  // node becomes the exit node of a block with an empty body.
  Node exit = nodes.back();
  nodes.pop_back();
  const std::int64_t exitSize = exit.size;
  return Block{{exit, std::move(nodes), exit}, exitSize, start, std::move(entry)};
}

// Adds a dynamic offset of n on the automatic variables' stack to s. Without variable-length
// arrays the CFA offset becomes 2 + n, the 2 being the size of the return address.
State dyn(std::int64_t n, State s = {}) {
  return s.dynamicOffset({{StackIdent::CStack, DynStackCount{n}}});
}

using Result = std::pair<std::int64_t, Instructions>;

// Runs writeCFI on one function named g and returns its code length with its instructions. The
// checks on count and label do not stop the test, but at(0) throws if the result is empty.
Result derive(std::vector<Block> blocks, bool vla = false,
              const CFICompiler<TestReg, std::uint64_t, Frames, Node>& c = compiler()) {
  const auto out = writeCFI(asConfig(), c,
                            std::vector<Function>{{FunctionCFI{common::Symbol("g"), vla}, blocks}});
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<0>(out.at(0)), RelSymbol{translator::RelNamedSymbol{common::Symbol("g")}});
  return {std::get<1>(out.at(0)), std::get<2>(out.at(0)).instructions};
}

DW_CFA_def_cfa<TestReg> defCfa(TestReg r, int n) { return {r, n}; }

// A function without blocks still yields an entry, so results stay aligned with the input list.
TEST(CallFramesFromCode, FunctionsWithoutBlocksHaveNoInstructions) {
  const auto out = writeCFI(asConfig(), compiler(),
                            std::vector<Function>{{FunctionCFI{common::Symbol("f"), false}, {}},
                                                  {FunctionCFI{common::Symbol("g"), false}, {}}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<0>(out[1]), RelSymbol{translator::RelNamedSymbol{common::Symbol("g")}});
  for (const auto& [start, length, list] : out) {
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(list.instructions.empty());
  }
}

// The blocks cover 2 + 3 + 1 = 6 and 4 + 2 = 6, and the advances merge into a single 12. The
// second block has no entry context, which passes here although the same omission with incarnation
// 1 is an error in FailuresStopTheDerivation. With length 0 even the final advance is dropped.
TEST(CallFramesFromCode, CodeWithoutFrameStatesOnlyAdvancesToItsEnd) {
  EXPECT_EQ(
      derive({block(0, {node(2, 0), node(3, 0), node(1, 0)}), block(6, {node(4, 0), node(2, 0)})}),
      (Result{12, {DW_CFA_advance_loc{12}}}));
  EXPECT_EQ(derive({block(0, {node(0, 0)})}), (Result{0, {}}));
}

// Register 5 repeats its initial rule and is left out. Register 1 is resolved through its save
// slot to -5, while RR_Offset keeps its own 3. Both nodes share incarnation 1, so one advance
// covers 2 + 1 = 3.
TEST(CallFramesFromCode, TheFirstStateDefinesTheCfaAndTheRulesBeyondTheInitialOnes) {
  const State first = State{}.registerRules(
      {{reg(5), RR_SameValue{}}, {reg(1), RR_SavedRegisters{}}, {reg(4), RR_Offset{3}}});
  EXPECT_EQ(derive({block(0, {node(2, 1, first), node(1, 1, first)})}),
            (Result{3,
                    {defCfa(sp, 2), DW_CFA_offset_extended_sf<TestReg>{reg(1), -5},
                     DW_CFA_offset<TestReg>{reg(4), 3}, DW_CFA_advance_loc{3}}}));
}

// The state first appears at offset 6, so the advance must come before the CFA definition; the
// other order would apply it from offset 0.
TEST(CallFramesFromCode, ALaterFirstStateIsPrecededByAnAdvance) {
  EXPECT_EQ(derive({block(0, {node(6, 0), node(1, 1), node(0, 1)})}),
            (Result{7, {DW_CFA_advance_loc{6}, defCfa(sp, 2), DW_CFA_advance_loc{1}}}));
}

// With s2 the CFA offset becomes 2 + 3 = 5. RR_SavedReturn{1} resolves to 8 - 10 + 1 = -1 and
// RR_SavedReturnInc to -2. Register 3 has no rule in s2 and goes back to its initial one by a
// restore. Then s3 changes just the base register, so the CFA is restated with the same 5 and no
// register rule follows.
TEST(CallFramesFromCode, ChangesEmitTheCfaThenTheChangedRulesInRegisterOrder) {
  const State s1 =
      State{}.registerRules({{reg(1), RR_SavedRegisters{}}, {reg(3), RR_SavedRegisters{}}});
  const State s2 =
      dyn(3, State{}.registerRules({{reg(1), RR_SavedReturn{1}}, {reg(2), RR_SavedReturnInc{}}}));
  const State s3 = s2.framePointer(fp);
  EXPECT_EQ(
      derive({block(0, {node(2, 1, s1), node(2, 2, s2), node(2, 3, s3), node(0, 3, s3)})}),
      (Result{6,
              {defCfa(sp, 2), DW_CFA_offset_extended_sf<TestReg>{reg(1), -5},
               DW_CFA_offset_extended_sf<TestReg>{reg(3), -4}, DW_CFA_advance_loc{2}, defCfa(sp, 5),
               DW_CFA_offset_extended_sf<TestReg>{reg(1), -1},
               DW_CFA_offset_extended_sf_inc<TestReg>{reg(2), -2}, DW_CFA_restore<TestReg>{reg(3)},
               DW_CFA_advance_loc{2}, defCfa(fp, 5), DW_CFA_advance_loc{2}}}));
}

// The node of size 0 puts two changes at offset 1. Both definitions are written, 2 + 1 = 3 and
// then 2 + 4 = 6, with no advance of 0 between them; the last one holds from there on.
TEST(CallFramesFromCode, ChangesAtOneOffsetShareTheirAdvance) {
  EXPECT_EQ(
      derive({block(0, {node(1, 1), node(0, 2, dyn(1)), node(2, 3, dyn(4)), node(0, 3, dyn(4))})}),
      (Result{3,
              {defCfa(sp, 2), DW_CFA_advance_loc{1}, defCfa(sp, 3), defCfa(sp, 6),
               DW_CFA_advance_loc{2}}}));
}

// The exit node has size 0, so its state starts at 4, which is also the code length, and nothing
// is left to advance over.
TEST(CallFramesFromCode, AChangeAtTheEndNeedsNoTrailingAdvance) {
  EXPECT_EQ(derive({block(0, {node(4, 1), node(0, 2, dyn(1))})}),
            (Result{4, {defCfa(sp, 2), DW_CFA_advance_loc{4}, defCfa(sp, 3)}}));
}

// Every new incarnation advances the location, even when nothing else changes.
TEST(CallFramesFromCode, AnUnchangedCfaIsNotRestated) {
  // An offset on a different stack does not move this CFA, and dyn(0) gives 2 + 0 = 2 again. The
  // three advances stay separate instead of merging into 3, because each new incarnation ends the
  // one before.
  const State otherStack = State{}.dynamicOffset({{StackIdent::CPUStack, DynStackCount{5}}});
  EXPECT_EQ(derive({block(0, {node(1, 1), node(1, 2, otherStack), node(1, 3, dyn(0))})}),
            (Result{3,
                    {defCfa(sp, 2), DW_CFA_advance_loc{1}, DW_CFA_advance_loc{1},
                     DW_CFA_advance_loc{1}}}));
}

TEST(CallFramesFromCode, AnExpressionAdjustmentDefinesTheCfaByExpression) {
  // The adjustment is a function of the CFA's base register. The expected cfaOf(fp) shows that it
  // receives the frame pointer once the state names one, and that its expression is used as it is,
  // without the 2 for the return address.
  const auto cfaOf = [](TestReg r) {
    return DwarfExpr<std::uint64_t>({op<std::uint64_t>(
        OpKind::DW_OP_bregx, OpInt2{common::integerFromInt64(common::ordinal(r)), 7})});
  };
  const State byExpr =
      State{}
          .dynamicOffset({{StackIdent::CStack, DynStackExprCFI<TestReg, Expr>{cfaOf}}})
          .framePointer(fp);
  // The last state equals the first definition, but the expression came between them, so
  // defCfa(sp, 2) has to be written again.
  EXPECT_EQ(derive({block(0, {node(1, 1), node(1, 2, byExpr), node(1, 3, dyn(0))})}),
            (Result{3,
                    {defCfa(sp, 2), DW_CFA_advance_loc{1},
                     DW_CFA_def_cfa_expression<std::uint64_t>{cfaOf(fp)}, DW_CFA_advance_loc{1},
                     defCfa(sp, 2), DW_CFA_advance_loc{1}}}));
}

// With the flag set, 15 is held to 10, the offset of the CFA region, and 4 stays 4; without the
// flag the same dyn(4) gives 6 in ChangesAtOneOffsetShareTheirAdvance. A state without a dynamic
// offset still gives 2.
TEST(CallFramesFromCode, VariableLengthArraysBoundTheCfaOffsetByTheCfaRegion) {
  EXPECT_EQ(derive({block(0, {node(1, 1), node(1, 2, dyn(15)), node(1, 3, dyn(4))})}, true),
            (Result{3,
                    {defCfa(sp, 2), DW_CFA_advance_loc{1}, defCfa(sp, 10), DW_CFA_advance_loc{1},
                     defCfa(sp, 4), DW_CFA_advance_loc{1}}}));
}

// With the return address on the other stack the 2 drops out, leaving offsets 0 and 0 + 3.
TEST(CallFramesFromCode, AReturnAddressOnAnotherStackAddsNothing) {
  Frames frames;
  frames.stacks[StackRegionIdent::ReturnAddress] = StackIdent::CPUStack;
  EXPECT_EQ(
      derive({block(0, {node(1, 1, {}, frames), node(1, 2, dyn(3), frames)})}),
      (Result{2, {defCfa(sp, 0), DW_CFA_advance_loc{1}, defCfa(sp, 3), DW_CFA_advance_loc{1}}}));
}

// The first block ends at 3 and the second starts at 5, so the entry state takes effect at 5, not
// at 3. The nodes repeat its incarnation 2 and add nothing. The length 5 + 2 + 1 = 8 includes the
// gap.
TEST(CallFramesFromCode, LaterBlocksApplyTheirEntryStateAtTheirStart) {
  const Context entry{dyn(1), Frames{}, 2};
  EXPECT_EQ(
      derive({block(0, {node(2, 1), node(1, 1)}),
              block(5, {node(2, 2, dyn(1)), node(1, 2, dyn(1))}, entry)}),
      (Result{8, {defCfa(sp, 2), DW_CFA_advance_loc{5}, defCfa(sp, 3), DW_CFA_advance_loc{3}}}));
}

TEST(CallFramesFromCode, FailuresStopTheDerivation) {
  EXPECT_EQ(internalErrorOf([] {
              derive({block(0, {node(1, 1)}), block(1, {node(1, 1)})});
            }),
            "call-frame information: a block of g has no entry debug context");
  EXPECT_EQ(internalErrorOf([] {
              derive({block(0, {node(1, 1, State{}.registerRules({{reg(1), RR_OffsetInc{2}}}))})});
            }),
            "call-frame information: no encoding for the rule RR_OffsetInc of register 1");
  // RR_SavedRegisters needs the CFA offset as a number to subtract it from the slot, so an
  // identifier in its place ends the derivation.
  Frames symbolic;
  symbolic.symbolic.insert(StackRegionIdent::StackCFA);
  EXPECT_EQ(internalErrorOf([&] {
              derive({block(0, {node(1, 1, State{}.registerRules({{reg(1), RR_SavedRegisters{}}}),
                                     symbolic)})});
            }),
            "call-frame information: the offset of StackCFA is not a constant");
  // An empty state is enough to fail here, because defining the CFA already needs the size of the
  // return address.
  Frames noReturnAddress;
  noReturnAddress.sizes.clear();
  EXPECT_EQ(internalErrorOf([&] { derive({block(0, {node(1, 1, {}, noReturnAddress)})}); }),
            "call-frame information: the frame has no ReturnAddress region");
}

} // namespace
} // namespace cfi_write_code_test
} // namespace vornale::file::dwarf
