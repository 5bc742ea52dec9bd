/*
 * Checks debug contexts from construction to their use by the call-frame writer. The first tests
 * build contexts with newContext and otherContext and compare them through fieldsOf, which turns a
 * context into a tuple whose positions the accessor test refers to by number. Version arithmetic
 * and variable places are then tested on their own. The last part builds stack frames and a set of
 * callbacks by hand, converts contexts with toCFIContext and compares the instructions that
 * writeCFI emits, so it depends on the sizes and offsets in those helpers agreeing with the
 * expected lists.
 */
#include "translator/compiler/debug_context.hpp"

#include "common/show.hpp"
#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/cfi_write.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::translator::compiler {
namespace debug_context_test {
namespace {

using cg::StackIdent;
using cg::StackRegionIdent;
using file::dwarf::cfi_testing::reg;
using file::dwarf::cfi_testing::TestReg;
using il::LexicalBlockIdent;
using il::VarIdentSSA;
using Ref = std::uint64_t;
using Expr = file::dwarf::XDwarfExpr<Ref>;
using State = file::dwarf::CFI<TestReg, Expr>;
using Frames = cg::StackFrames<TestReg>;
// Fills the parameter that keeps instantiations apart; no field of the context has this type.
struct Tag {};
// Variables live in numbered registers.
using Context = DebugContext<int, Tag, TestReg, Expr>;

const common::Pos<> here{"f.c", 1, 2};

// Spells out the template arguments once, because the position and the block give the compiler
// nothing to deduce them from.
Context newContext(common::Pos<> pos, std::int64_t block) {
  return newDebugContext<int, Tag, TestReg, Expr>(std::move(pos), LexicalBlockIdent{block});
}

// The set drops duplicates and forgets the order of insertion: 3, -1, 2 is read back as -1, 2, 3.
LexicalBlockSet blocks(std::vector<std::int64_t> numbers) {
  LexicalBlockSet out;
  for (const auto n : numbers)
    out.insert(LexicalBlockIdent{n});
  return out;
}

// Every field in a comparable form; the frame state by its rules and frame
// pointer (its dynamic offsets may hold functions), the frames by their
// text.
auto fieldsOf(const Context& d) {
  // The positions are 0 for the source position, 1 blocks, 2 live variables, 3 their version, 4
  // and 5 the frame state, 6 its version and 7 the frames. ReplaceOnlyTheirOwnField uses these
  // numbers, so reordering the tuple means renumbering its cases. The tuple holds copies and does
  // not refer back to the context.
  return std::tuple{d._sourceLoc,
                    std::vector(d._activeLexicalBlock.begin(), d._activeLexicalBlock.end()),
                    d._liveInfo,
                    d._liveIncarnation,
                    d._cfi._registerRules,
                    d._cfi._framePointer,
                    d._cfiIncarnation,
                    common::show(d._stackFramesCFI)};
}

// A context that differs from newContext(here, 2) in every field.
Context otherContext() {
  Frames frames;
  // One variable is enough to make the text of these frames differ from that of empty ones, which
  // is how fieldsOf tells them apart.
  frames.variables.emplace(VarIdentSSA{4},
                           std::pair{expr::Expr(expr::Value{2}), StackRegionIdent::AutoArea});
  // Each accessor returns a changed copy, so the chain has to be returned as a whole. The blocks 1
  // and 3 lie on either side of the 2 used elsewhere, which makes a merge interleave them, and the
  // versions 5 and 6 differ so that mixing them up would show.
  return newContext({"g.c", 9, 9}, 1)
      .activeLexicalBlock(blocks({1, 3}))
      .liveInfo({{VarIdentSSA{1}, LocationReg<int>{4}}, {VarIdentSSA{2}, LocationStack{}}})
      .liveIncarnation(Incarnation{5})
      .cfi(State{}.registerRules({{reg(1), file::dwarf::RR_SameValue{}}}).framePointer(reg(21)))
      .cfiIncarnation(Incarnation{6})
      .stackFramesCFI(frames);
}

TEST(DebugContextText, ShowsThePositionAndTheActiveBlocksInAscendingOrder) {
  const std::string unknownPos = "Pos {posFile = \"internal\", posLine = 0, posCol = 0}";
  const std::string herePos = "Pos {posFile = \"f.c\", posLine = 1, posCol = 2}";
  struct Case {
    std::string name;
    Context context;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"unknown", unknownDebugContext<int, Tag, TestReg, Expr>,
       "<" + unknownPos + " (block fromList [])>"},
      {"new, block 5", newContext(here, 5), "<" + herePos + " (block fromList [(block 5)])>"},
      {"three blocks, added out of order",
       newContext(here, 3).activeLexicalBlock(blocks({3, -1, 2})),
       "<" + herePos + " (block fromList [(block -1),(block 2),(block 3)])>"},
      {"live variables, versions and frames are not shown", otherContext(),
       "<Pos {posFile = \"g.c\", posLine = 9, posCol = 9} (block fromList [(block 1),(block "
       "3)])>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::show(c.context), c.expected) << c.name;
    // Precedence 11 is that of a constructor argument, where an Incarnation gains parentheses; a
    // context must print the same text there.
    EXPECT_EQ(common::showPrec(11, c.context), c.expected) << c.name;
  }
  EXPECT_EQ(common::show(std::vector<Context>{newContext(here, 5), newContext(here, 6)}),
            "[<" + herePos + " (block fromList [(block 5)])>,<" + herePos +
                " (block fromList [(block 6)])>]");
}

TEST(DebugContextConstants, StartWithNoLiveVariablesNoFrameStateAndVersionOne) {
  const Context unknown = unknownDebugContext<int, Tag, TestReg, Expr>;
  const Context fresh = newContext(here, 5);
  // Both ways of making a context are held to the same starting values, since newDebugContext sets
  // no more than the position and the blocks.
  for (const Context& d : {unknown, fresh}) {
    EXPECT_TRUE(d._liveInfo.empty());
    EXPECT_EQ(d._liveIncarnation, Incarnation{1});
    EXPECT_EQ(d._cfiIncarnation, Incarnation{1});
    EXPECT_NE(d._cfiIncarnation, undefinedIncarnation);
    EXPECT_TRUE(d._cfi._registerRules.empty());
    EXPECT_TRUE(d._cfi._dynamicOffset.empty());
    EXPECT_FALSE(d._cfi._framePointer);
    EXPECT_EQ(common::show(d._stackFramesCFI), common::show(cg::noStackFrames<TestReg>));
  }
  EXPECT_EQ(unknown._sourceLoc, common::unknownLoc);
  EXPECT_TRUE(unknown._activeLexicalBlock.empty());
  EXPECT_EQ(fresh._sourceLoc, here);
  // The parentheses select the constructor from an iterator range; braces would make a vector of
  // the two iterators.
  EXPECT_EQ(std::vector(fresh._activeLexicalBlock.begin(), fresh._activeLexicalBlock.end()),
            std::vector{LexicalBlockIdent{5}});
  EXPECT_EQ(undefinedIncarnation, Incarnation{0});
}

TEST(MergeDebugContexts, KeepsTheFirstContextActiveInTheBlocksOfAll) {
  const Context first = newContext(here, 2);
  const Context second = otherContext();
  const Context merged = mergeDebugContexts(std::vector{first, second});
  // The expected value is the first context with nothing but its blocks replaced, so a live
  // variable, version or frame taken from the second would fail the comparison. The union of {2}
  // and {1, 3} is {1, 2, 3}.
  EXPECT_EQ(fieldsOf(merged), fieldsOf(first.activeLexicalBlock(blocks({1, 2, 3}))));
  EXPECT_EQ(common::show(merged),
            "<Pos {posFile = \"f.c\", posLine = 1, posCol = 2} (block fromList [(block 1),(block "
            "2),(block 3)])>");

  // Merging a context alone or with itself must change nothing, as the union adds no new block.
  for (const auto& contexts : {std::vector{second}, std::vector{second, second}})
    EXPECT_EQ(fieldsOf(mergeDebugContexts(contexts)), fieldsOf(second));

  // The element type is written out because an empty list leaves nothing to deduce it from.
  type_test::expectInternalError([] { mergeDebugContexts(std::vector<Context>{}); },
                                 "internal error: mergeDebugContexts: no context to merge");
}

TEST(DebugContextAccessors, ReplaceOnlyTheirOwnField) {
  // The two contexts must differ in each field, or a replaced field would still equal the base and
  // the check for change would fail.
  const Context base = newContext(here, 2);
  const Context other = otherContext();
  // Each replacement, and the fields it may change (by position in
  // fieldsOf: the frame state is two of them).
  struct Case {
    std::string name;
    Context replaced;
    std::vector<int> changed;
  };
  // The frame state has two positions because fieldsOf splits it into rules and frame pointer, and
  // both differ between the two contexts.
  const std::vector<Case> cases = {
      {"sourceLoc", base.sourceLoc(other.sourceLoc()), {0}},
      {"activeLexicalBlock", base.activeLexicalBlock(other.activeLexicalBlock()), {1}},
      {"liveInfo", base.liveInfo(other.liveInfo()), {2}},
      {"liveIncarnation", base.liveIncarnation(other.liveIncarnation()), {3}},
      {"cfi", base.cfi(other.cfi()), {4, 5}},
      {"cfiIncarnation", base.cfiIncarnation(other.cfiIncarnation()), {6}},
      {"stackFramesCFI", base.stackFramesCFI(other.stackFramesCFI()), {7}},
  };
  // Tuple elements can be reached by constant index only, so the comparisons are written out and
  // collected in a vector that the loop below can index with a variable.
  const auto same = [](const Context& a, const Context& b) {
    const auto x = fieldsOf(a);
    const auto y = fieldsOf(b);
    return std::vector<bool>{std::get<0>(x) == std::get<0>(y), std::get<1>(x) == std::get<1>(y),
                             std::get<2>(x) == std::get<2>(y), std::get<3>(x) == std::get<3>(y),
                             std::get<4>(x) == std::get<4>(y), std::get<5>(x) == std::get<5>(y),
                             std::get<6>(x) == std::get<6>(y), std::get<7>(x) == std::get<7>(y)};
  };
  for (const auto& c : cases) {
    const auto asBase = same(c.replaced, base);
    const auto asOther = same(c.replaced, other);
    // The bound is the number of elements in the tuple of fieldsOf; a new field there needs a
    // comparison in the lambda above and a higher bound here.
    for (int i = 0; i < 8; ++i) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      // Checks both directions at once: a listed field must differ from the base and an unlisted
      // one must equal it. For the cfi case, positions 4 and 5 differ and the other six stay
      // equal.
      EXPECT_EQ(asBase[i], !changed) << c.name << " field " << i;
      if (changed) {
        // Differing from the base is not enough; the field must also have taken the value that was
        // passed in.
        EXPECT_TRUE(asOther[i]) << c.name << " field " << i;
      }
    }
  }
  // The original stays as it was.
  EXPECT_EQ(fieldsOf(base), fieldsOf(newContext(here, 2)));
}

TEST(IncarnationText, IsTheConstructorWithItsNumber) {
  struct Case {
    std::string name;
    // The text is made while the table is built, because the values shown have different types: a
    // version, a list and an optional.
    std::string shown;
    std::string expected;
  };
  // A negative number is parenthesised even at the outermost level, being an argument of the
  // constructor, whereas the constructor itself is parenthesised only as an argument, as after
  // Just.
  const std::vector<Case> cases = {
      {"seven", common::show(Incarnation{7}), "Incarnation 7"},
      {"a list of it", common::show(std::vector{Incarnation{7}}), "[Incarnation 7]"},
      {"two in a list", common::show(std::vector{Incarnation{0}, Incarnation{-2}}),
       "[Incarnation 0,Incarnation (-2)]"},
      {"negative", common::show(Incarnation{-2}), "Incarnation (-2)"},
      {"as an argument", common::showPrec(11, Incarnation{7}), "(Incarnation 7)"},
      {"optional", common::show(std::optional{Incarnation{1}}), "Just (Incarnation 1)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.shown, c.expected) << c.name;
}

TEST(IncarnationArithmetic, IsThatOfTheSixtyFourBitInteger) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string name;
    Incarnation result;
    std::int64_t expected;
  };
  // The last four rows sit at the limits: the greatest value plus 1 has the bit pattern of the
  // least, and the least minus 1 that of the greatest. The least value has no positive counterpart
  // in 64 bits, so its negation and abs give it back.
  const std::vector<Case> cases = {
      {"next version", Incarnation{1} + Incarnation{1}, 2},
      {"difference", Incarnation{3} - Incarnation{5}, -2},
      {"product", Incarnation{-3} * Incarnation{4}, -12},
      {"negation", -Incarnation{7}, -7},
      {"abs of negative", abs(Incarnation{-7}), 7},
      {"abs of positive", abs(Incarnation{7}), 7},
      {"signum", signum(Incarnation{-9}), -1},
      {"signum of zero", signum(Incarnation{0}), 0},
      {"signum of positive", signum(Incarnation{9}), 1},
      {"wraps upward", Incarnation{max} + Incarnation{1}, min},
      {"wraps downward", Incarnation{min} - Incarnation{1}, max},
      {"negation of the least wraps", -Incarnation{min}, min},
      {"abs of the least wraps", abs(Incarnation{min}), min},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.result, Incarnation{c.expected}) << c.name;
}

TEST(Location, RegistersOrderBelowTheStackAndMapOverTheRegister) {
  // A variant compares the index of its alternative before the content, so the stack comes last
  // because LocationStack is the second alternative. Registers among themselves follow their
  // numbers, which is why -5 is below 0.
  const std::vector<Location<int>> ascending = {LocationReg<int>{-5}, LocationReg<int>{0},
                                                LocationReg<int>{3}, LocationStack{}};
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // All 16 ordered pairs are compared, each place with itself included, so an order that held
      // in one direction only would be noticed.
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
    }
  // Returns a string for an int, so the mapped place has another register type than the original.
  const auto name = [](int r) { return "r" + std::to_string(r); };
  // The argument is turned into a Location first, because the register type cannot be deduced from
  // a bare LocationReg.
  EXPECT_EQ(mapLocation(name, Location<int>(LocationReg<int>{3})),
            (Location<std::string>(LocationReg<std::string>{"r3"})));
  // With the stack the function is never called, yet the result still has the new register type.
  EXPECT_EQ(mapLocation(name, Location<int>(LocationStack{})),
            (Location<std::string>(LocationStack{})));
  EXPECT_EQ(replaceLocationRegister(std::string("x"), Location<int>(LocationReg<int>{3})),
            (Location<std::string>(LocationReg<std::string>{"x"})));
  EXPECT_EQ(replaceLocationRegister(std::string("x"), Location<int>(LocationStack{})),
            (Location<std::string>(LocationStack{})));
}

// --- The hand-off to the call-frame writer ----------------------------------

using Instruction = file::dwarf::DW_CFA<Ref, TestReg, RelSymbol>;
using WriterContext = file::dwarf::DebugContextCFI<TestReg, Ref, Frames>;

// A node of the writer: its size and the context the writer reads.
struct CodeNode {
  // The sizes add up to the code offsets of the test below, where nodes of 0, 2 and 1 units make a
  // block of 3.
  std::int64_t size;
  // Held by value in the node; the compiler's callback returns a reference to it, so the node must
  // outlive the use of that reference.
  WriterContext context;
};

// Must be the register set as stack pointer in the configuration below, since the expected CFA
// definition names it.
const TestReg sp = reg(20);

// The frames of the function: register 1 saved at offset 4 of the saved
// registers, a return address of two units, all on the C stack. The CFA
// lies 10 units from the frame base.
Frames framesWithSavedRegister() {
  using namespace cg;
  Frames frames;
  Stack<TestReg> stack;
  stack.stackRegionOrder = {StackRegionIdent::ReturnAddress, StackRegionIdent::SavedRegisters};
  // The size is stored as SomeSpace because the last callback of compiler() reads it with
  // std::get, which throws for another alternative.
  stack.stackRegions.emplace(StackRegionIdent::ReturnAddress,
                             StackBlock<TestReg>{StackRegionIdent::ReturnAddress,
                                                 SomeSpace{common::StorageSize{2}}, Alignment{1},
                                                 std::nullopt});
  stack.stackRegions.emplace(
      StackRegionIdent::SavedRegisters,
      StackBlock<TestReg>{
          StackRegionIdent::SavedRegisters,
          RegisterSlots<TestReg>{common::StorageSize{2}, {{reg(1), common::StorageSize{4}}}},
          Alignment{1}, std::nullopt});
  frames.stacks.emplace(StackIdent::CStack, stack);
  // Each region needs a non-empty list here, as compiler() takes the front entry, and that stack
  // must contain the region.
  frames.inStack = {{StackRegionIdent::ReturnAddress, {StackIdent::CStack}},
                    {StackRegionIdent::SavedRegisters, {StackIdent::CStack}}};
  return frames;
}

// The writer's view of the back end, read from the frames that the
// contexts carry.
file::dwarf::CFICompiler<TestReg, Ref, Frames, CodeNode> compiler() {
  // Returns a reference into the given frames, which the explicit return type keeps from becoming
  // a copy. A region that is absent makes at() throw. The callbacks below capture this lambda by
  // value, because they outlive the call.
  const auto block = [](StackRegionIdent region,
                        const Frames& f) -> const cg::StackBlock<TestReg>& {
    return f.stacks.at(f.inStack.at(region).front()).stackRegions.at(region);
  };
  // The entries are matched by position, so their order must follow that of CFICompiler.
  return {[](StackRegionIdent) { return StackIdent::CStack; },
          [](const CodeNode& n) { return n.size; },
          [](const CodeNode& n) -> const WriterContext& { return n.context; },
          {{reg(5), file::dwarf::RR_SameValue{}}},
          [](StackRegionIdent region, const Frames&) -> expr::Expr {
            // Places the CFA at 10 and any other region at 8; the 10 is what the expected register
            // offset is measured from.
            return expr::Value{region == StackRegionIdent::StackCFA ? 10 : 8};
          },
          [=](StackRegionIdent region, TestReg r, const Frames& f) -> std::int64_t {
            // Register 1 is the one register with a slot, and at() throws for others, so a rule
            // that looks in the saved registers can name no other register here.
            return static_cast<std::int64_t>(
                cg::registerOffsets(block(region, f).blockSlots).at(r).unStorageSize);
          },
          [](StackRegionIdent region, const Frames& f) -> std::optional<StackIdent> {
            // An absent region gives an empty answer here, where the block lambda would throw.
            if (const auto it = f.inStack.find(region); it != f.inStack.end())
              return it->second.front();
            return std::nullopt;
          },
          [=](StackRegionIdent region, const Frames& f) -> std::optional<std::int64_t> {
            // Tested before block is called, whose lookup throws for a region in no stack.
            if (!f.inStack.contains(region))
              return std::nullopt;
            return static_cast<std::int64_t>(
                std::get<cg::SomeSpace>(block(region, f).blockSlots).size.unStorageSize);
          }};
}

TEST(CallFrameHandOff, ANewFrameVersionInTheSecondBlockEmitsTheChangedRule) {
  // Register 5 has the same rule in the list that compiler() supplies, and none of the expected
  // instructions mentions it.
  const State initial = State{}.registerRules({{reg(5), file::dwarf::RR_SameValue{}}});
  const Context first = newContext(here, 1).cfi(initial).stackFramesCFI(framesWithSavedRegister());
  // Register 5 is listed again, so that the rule for register 1 is the one difference from the
  // initial state.
  const State saved = initial.registerRules(
      {{reg(5), file::dwarf::RR_SameValue{}}, {reg(1), file::dwarf::RR_SavedRegisters{}}});
  using file::dwarf::DW_CFA_advance_loc;
  const Instruction defineCfa = file::dwarf::DW_CFA_def_cfa<TestReg>{sp, 2};
  struct Case {
    std::string name;
    Context second;
    std::vector<Instruction> expected;
  };
  // Both cases give the second block the same changed rules and differ in the version alone. With
  // a new version the rule is emitted after 3 units and 3 more follow; with the old one the change
  // goes unreported and the two advances become a single one of 6.
  const std::vector<Case> cases = {
      // The register's slot lies 4 - 10 units from the CFA.
      {"new version",
       first.cfi(saved).cfiIncarnation(first.cfiIncarnation() + Incarnation{1}),
       {defineCfa, DW_CFA_advance_loc{3},
        file::dwarf::DW_CFA_offset_extended_sf<TestReg>{reg(1), -6}, DW_CFA_advance_loc{3}}},
      {"same version", first.cfi(saved), {defineCfa, DW_CFA_advance_loc{6}}},
  };
  for (const auto& c : cases) {
    const auto node = [](std::int64_t size, const Context& d) {
      return CodeNode{size, toCFIContext(d)};
    };
    using Element = file::dwarf::BlockElementCFI<TestReg, Ref, Frames, CodeNode>;
    // The nodes of a block measure 0 + 2 + 1 = 3 units, so the second block starts at 3 and the
    // function ends at 6.
    const std::vector<Element> blocks = {
        Element{{node(0, first), {node(2, first)}, node(1, first)}, 1, 0, toCFIContext(first)},
        Element{{node(0, c.second), {node(2, c.second)}, node(1, c.second)},
                1,
                3,
                toCFIContext(c.second)},
    };
    translator::assembler::AsConfig<TestReg> config{};
    config.dwarfConfig.dwStackPointer = sp;
    const auto out = file::dwarf::writeCFI(
        config, compiler(),
        std::vector<file::dwarf::CompiledFunctionCFI<TestReg, Ref, Frames, CodeNode>>{
            {file::dwarf::FunctionCFI{common::Symbol("f"), false}, blocks}});
    // Stops the test if the function is missing from the output, because the next lines read
    // out[0].
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(std::get<1>(out[0]), 6) << c.name;
    EXPECT_EQ(std::get<2>(out[0]).instructions, c.expected) << c.name;
  }
}

TEST(CallFrameHandOff, CarriesTheFrameStateItsFramesAndItsVersion) {
  // Taken because its fields differ from the defaults, so a part that was lost on the way would
  // show.
  const Context d = otherContext();
  const WriterContext w = toCFIContext(d);
  EXPECT_EQ(w._cfi._registerRules, d._cfi._registerRules);
  EXPECT_EQ(w._cfi._framePointer, d._cfi._framePointer);
  EXPECT_EQ(common::show(w._stackFramesCFI), common::show(d._stackFramesCFI));
  // The writer's version is a plain integer, and 6 is the frame version; the live version 5 is not
  // handed over.
  EXPECT_EQ(w._cfiIncarnation, 6);
}

} // namespace
} // namespace debug_context_test
} // namespace vornale::translator::compiler
