/*
 * Runs the layout of the automatic area on small hand-made variable lists and compares the
 * offsets, the total size, the frames and the choice about variable-length arrays with values
 * worked out by hand. A test fills a Layout, which turns itself into a configuration, a function
 * and analysis facts and passes them to layoutAutoArea. No interference is computed here: a
 * callback in the facts answers which variables may share storage, so a test decides that freely.
 * The helpers then reduce the resulting frames to maps from identifier to offset. The last test
 * replaces the hand-made configuration with one built for the test target.
 */
#include "translator/compiler/cg/stack_auto_area.hpp"

#include "common/base_types.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/compiler_config.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/vla.hpp"
#include "translator/compiler/test_target_setup.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::stack_auto_area_test {
namespace {

using test_targets::PairClass;
using test_targets::PairReg;
using type_test::expectInternalError;
using R = StackRegionIdent;
using S = il::VarIdentSSA;
using Frames = StackFrames<PairReg>;
using Facts = analysis::VariablesInfo<S>;
using TestFunction = Function<int, il::VariablesSSA, int, int, PairReg>;

// The tests mostly pass the small LayoutConfig below; this ties the same requirements to the
// configuration type of the compiler at compile time.
static_assert(AutoAreaConfiguration<test_target::TestConfig>,
              "the compiler configuration is what the layout reads");

// The four fields the layout reads; each variable's type is a typedef
// whose name keys its size and alignment.
struct LayoutConfig {
  // Names the stacks and their regions; the block alignment that rounds the total size comes from
  // here too.
  StackConfiguration stackConfig;
  std::function<Alignment(const RecordInfos<QualType>&, const QualType&)> alignType;
  std::function<common::StorageSize(std::string_view, const RecordInfos<QualType>&,
                                    const QualType&)>
      sizeOf;
  // Handed back in the result when the function is found to use variable-length arrays.
  std::optional<PairClass> framePointerVLA;
};

// One version to lay out. Several entries with the same nonzero `source` are versions of one plain
// variable, as 4 and 5 are of 40 in the first worked example.
struct Var {
  std::int64_t id;
  std::uint64_t size;
  std::uint64_t align;
  // None: no usageCount entry.
  std::optional<std::int64_t> uses;
  // The plain variable it is a version of; its own id when 0.
  std::int64_t source = 0;
};

// Since 0 means "its own id", a plain variable numbered 0 cannot be given as a source.
std::int64_t sourceOf(const Var& v) { return v.source == 0 ? v.id : v.source; }
// Keyed by the version and not by its source, so each version carries a shape of its own.
std::string typeName(std::int64_t id) { return "t" + std::to_string(id); }
const std::string& nameOf(const QualType& type) {
  // Throws unless the type is a typedef, which holds for the types that Layout::function builds
  // with type_test::alias.
  return std::get<Typedef<NoAnnotation>>(type.rawTypePart).name;
}

using Sharables = std::function<std::set<S>(S, const std::vector<S>&)>;

// What one layout is given; by default every variable is automatic, none
// is placed or address-taken and none may share storage with another.
struct Layout {
  std::vector<Var> vars = {};
  // Identifiers of plain variables, not of versions: to mark versions 4 and 5 of variable 40, list
  // 40.
  std::vector<std::int64_t> addressTaken = {};
  // Unset means all of `vars`, while an empty list means no automatic variable at all; the two
  // lead to different frames.
  std::optional<std::vector<std::int64_t>> automatic = std::nullopt;
  VariablePlaces placed = {};
  // Called with a variable and the candidates still open to it; returns those that may live in the
  // same storage.
  Sharables sharables = [](S, const std::vector<S>&) { return std::set<S>{}; };
  // Read only when `stacks` is empty. A test that gives its own stacks sets the alignment there.
  std::uint64_t blockAlign = 1;
  StackConfiguration stacks = {};

  // The two callbacks copy the shape table, so the configuration stays valid after this function
  // has returned.
  LayoutConfig config() const {
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> shape;
    for (const Var& v : vars)
      shape[typeName(v.id)] = {v.size, v.align};
    StackConfiguration descriptions = stacks;
    // The default stack has regions on both sides of the automatic area, so a test can also check
    // that the neighbours are left as they were.
    if (descriptions.empty())
      descriptions = {{StackIdent::CStack,
                       Alignment{blockAlign},
                       std::nullopt,
                       {R::SavedRegisters, R::AutoArea, R::SpillArea},
                       {0}}};
    return {descriptions,
            [shape](const RecordInfos<QualType>&, const QualType& t) {
              // A type that is not among `vars` makes `at` throw, so a layout that asks about a
              // foreign type fails the test instead of getting a made-up shape.
              return Alignment{shape.at(nameOf(t)).second};
            },
            [shape](std::string_view context, const RecordInfos<QualType>&, const QualType& t) {
              // The layout must pass this exact context string with its size queries; a failure
              // here is reported from inside the layout call.
              EXPECT_EQ(context, "stk");
              return common::StorageSize{shape.at(nameOf(t)).first};
            },
            PairClass::R2};
  }

  // The graph type of TestFunction is a plain int, so there is no body to analyse: the layout gets
  // its variables from this table and what it knows of their use from facts().
  TestFunction function() const {
    TestFunction f{};
    for (const Var& v : vars) {
      const il::Variable variable{"v" + std::to_string(sourceOf(v)),
                                  std::nullopt,
                                  type_test::alias(typeName(v.id), type_test::intType),
                                  Local{},
                                  false,
                                  {},
                                  common::Pos<>{"f.c", 1, 1}};
      // The entry pairs the version with its source, the link by which versions of an
      // address-taken variable are recognised as one.
      f._functionVariables.ssaVariables.emplace(S{v.id},
                                                il::VariableEntry{{sourceOf(v)}, variable});
    }
    return f;
  }

  // allAutos stays empty here; the test on variable-length arrays fills it in itself.
  Facts facts() const {
    Facts f{};
    f.sharables = sharables;
    for (const Var& v : vars)
      if (v.uses)
        f.usageCount.emplace(S{v.id}, *v.uses);
    return f;
  }

  // Order and duplicates are passed on as given, so sorting and removing repeats is left to the
  // layout under test.
  std::vector<S> automaticVariables() const {
    std::vector<S> out;
    if (automatic)
      for (const std::int64_t n : *automatic)
        out.push_back(S{n});
    else
      for (const Var& v : vars)
        out.push_back(S{v.id});
    return out;
  }

  // Takes the function separately so that a caller may change it first; configuration and facts
  // are built afresh for each call.
  std::pair<Frames, il::UsingVLA<PairClass>> run(const TestFunction& f) const {
    il::VarIdentSet taken;
    for (const std::int64_t n : addressTaken)
      taken.insert(il::VarIdent{n});
    return layoutAutoArea(config(), f, facts(), RecordInfos<QualType>{}, taken,
                          automaticVariables(), placed);
  }
  std::pair<Frames, il::UsingVLA<PairClass>> run() const { return run(function()); }
};

// Sharable: answers from a table of (variable, asked) and records the
// questions.
struct AnswerTable {
  // The key includes the candidates in the order asked, so an answer is found only for exactly
  // that question.
  std::map<std::pair<std::int64_t, std::vector<std::int64_t>>, std::set<std::int64_t>> answers;
  // Questions in the order they came, including those without a prepared answer.
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> asked;
};
// The callback is copied into the layout and its facts; the shared table lets the test read the
// questions after the run, whichever copy was called.
Sharables answering(std::shared_ptr<AnswerTable> table) {
  return [table](S x, const std::vector<S>& ys) {
    std::vector<std::int64_t> keys;
    for (const S y : ys)
      keys.push_back(y.ssaKey);
    table->asked.emplace_back(x.ssaKey, keys);
    std::set<S> out;
    // A question that is not in the table yields an empty set through operator[], that is, nothing
    // may share.
    for (const std::int64_t n : table->answers[{x.ssaKey, keys}])
      out.insert(S{n});
    return out;
  };
}
// Any two of `pairs` may share storage, in either order.
Sharables sharablePairs(std::set<std::pair<std::int64_t, std::int64_t>> pairs) {
  return [pairs](S x, const std::vector<S>& ys) {
    std::set<S> out;
    // Looks the pair up both ways round, so a test lists it once and need not know which variable
    // the layout asks about first.
    for (const S y : ys)
      if (pairs.contains({x.ssaKey, y.ssaKey}) || pairs.contains({y.ssaKey, x.ssaKey}))
        out.insert(y);
    return out;
  };
}

using Offsets = std::map<std::int64_t, std::int64_t>;

const Stack<PairReg>& autoStack(const Frames& frames) {
  return frames.stacks.at(stackOf(R::AutoArea, frames).first);
}
// Throws when the region holds no AutoSlots, as is the case when there was nothing to lay out;
// that test reads the block as plain Slots instead.
const AutoSlots& autoSlots(const Frames& frames) {
  return std::get<AutoSlots>(autoStack(frames).stackRegions.at(R::AutoArea).blockSlots);
}
// Places in other regions are skipped, and each place kept must be a constant position, since its
// value is read directly.
Offsets offsetsIn(const VariablePlaces& places, R region = R::AutoArea) {
  Offsets out;
  for (const auto& [x, place] : places)
    if (place.second == region)
      out.emplace(x.ssaKey, place.first.get<expr::Value>()->value);
  return out;
}

// --- Worked examples ----------------------------------------------------------------------

TEST(AutoAreaLayout, WorkedExamples) {
  struct Case {
    std::string name;
    Layout layout;
    Offsets expected;
    std::uint64_t total;
  };
  // In the first case the order is 2, 4, 1, 5 by count, then the long 3. Variable 2 takes offset
  // 0, and the 4-byte ones are too large to join it. Version 4 is rounded up from 2 to 4 and
  // brings 5 along, 1 follows at 8, and 3 is rounded from 12 to 16, which ends at 32. In the last
  // case 10 runs from 8 to 20, and the block alignment of 8 makes the total 24.
  const std::vector<Case> cases = {
      {"versions 4 and 5 of one address-taken variable",
       {.vars = {{1, 4, 4, 3},
                 {2, 2, 2, 1},
                 {3, 16, 8, std::nullopt},
                 {4, 4, 4, 1, 40},
                 {5, 4, 4, 5, 40}},
        .addressTaken = {40},
        .sharables = sharablePairs({{1, 2}, {1, 4}, {1, 5}, {2, 4}, {2, 5}}),
        .blockAlign = 8},
       {{2, 0}, {4, 4}, {5, 4}, {1, 8}, {3, 16}},
       32},
      {"a member's answer drops a later candidate",
       {.vars = {{6, 4, 4, std::nullopt}, {7, 4, 2, std::nullopt}, {8, 2, 2, std::nullopt}},
        .sharables = sharablePairs({{6, 7}, {6, 8}})},
       {{6, 0}, {7, 0}, {8, 4}},
       6},
      {"short before long, equal counts by identifier",
       {.vars = {{4, 4, 4, 2}, {6, 2, 2, 1}, {8, 4, 4, 2}, {10, 12, 4, 0}},
        .sharables = sharablePairs({{4, 8}}),
        .blockAlign = 8},
       {{6, 0}, {4, 4}, {8, 4}, {10, 8}},
       24},
  };
  for (const Case& c : cases) {
    const auto [frames, vla] = c.layout.run();
    // The offsets must agree in two places: in the block of the region and in the table of
    // variables for the whole frame.
    EXPECT_EQ(offsetsIn(autoSlots(frames).placement), c.expected) << c.name;
    EXPECT_EQ(offsetsIn(frames.variables), c.expected) << c.name;
    EXPECT_EQ(autoSlots(frames).size.unStorageSize, c.total) << c.name;
    EXPECT_TRUE(std::holds_alternative<il::NotUsingVLA>(vla)) << c.name;
  }
}

TEST(AutoAreaLayout, AsksEachMemberAboutTheCandidatesAfterIt) {
  const auto table = std::make_shared<AnswerTable>();
  // Variable 6 may share with both others, but 7 not with 8. Once 7 has joined, its own answer
  // removes 8, which then opens a slot at 4.
  table->answers = {{{6, {7, 8}}, {7, 8}}, {{7, {8}}, {}}};
  Layout layout{.vars = {{6, 4, 4, std::nullopt}, {7, 4, 2, std::nullopt}, {8, 2, 2, std::nullopt}},
                .sharables = answering(table)};
  const auto [frames, vla] = layout.run();
  EXPECT_EQ(offsetsIn(frames.variables), (Offsets{{6, 0}, {7, 0}, {8, 4}}));
  // Nothing is asked with no candidates left.
  EXPECT_EQ(table->asked, (std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>{
                              {6, {7, 8}}, {7, {8}}}));
}

// --- Ordering and slot groups -----------------------------------------------------------

TEST(AutoAreaLayout, OrdersAndGroupsVariables) {
  // Allows any sharing, so whatever still stays apart does so because of size or an address taken.
  const Sharables all = [](S, const std::vector<S>& ys) {
    return std::set<S>(ys.begin(), ys.end());
  };
  struct Case {
    std::string name;
    Layout layout;
    Offsets expected;
    std::uint64_t total;
  };
  // Some traces. Alignments 4 and 6 in one slot need a common multiple, 12: rounding 2 up to 6
  // would suit only one of them. A slot grows by its leader alone, so with members of 4, 2 and 1
  // bytes the next slot starts at 4. With sizes 0, 1 and 0, the last variable is rounded from 1 to
  // 4 and adds nothing, giving a total of 4.
  const std::vector<Case> cases = {
      {"8 bytes is short, before 9 bytes whatever the counts",
       {.vars = {{1, 9, 1, 0}, {2, 8, 1, 100}}},
       {{2, 0}, {1, 8}},
       17},
      {"equal counts by identifier; no count counts 0",
       {.vars = {{3, 1, 1, std::nullopt}, {1, 1, 1, 0}, {5, 1, 1, 7}, {4, 1, 1, 7}, {2, 1, 1, -1}}},
       {{2, 0}, {1, 1}, {3, 2}, {4, 3}, {5, 4}},
       5},
      {"a larger later variable and an address-taken one stay out of a group",
       {.vars = {{1, 2, 1, 0}, {2, 4, 1, 1}, {3, 2, 1, 2}}, .addressTaken = {3}, .sharables = all},
       {{1, 0}, {2, 2}, {3, 6}},
       8},
      {"an address-taken leader takes only its own versions",
       {.vars = {{1, 4, 4, 0, 30}, {2, 2, 2, 1}, {3, 4, 4, 9, 30}},
        .addressTaken = {30},
        .sharables = all},
       {{1, 0}, {3, 0}, {2, 4}},
       6},
      {"alignments 4 and 6 after a running size 2",
       {.vars = {{1, 2, 2, 0}, {2, 4, 4, 1}, {3, 4, 6, 2}}, .sharables = sharablePairs({{2, 3}})},
       {{1, 0}, {2, 12}, {3, 12}},
       16},
      {"alignments 0 and 1 do not round",
       {.vars = {{1, 3, 0, 0}, {2, 2, 1, 1}, {3, 1, 0, 2}}},
       {{1, 0}, {2, 3}, {3, 5}},
       6},
      {"the running size moves by the leader's size only",
       {.vars = {{1, 4, 1, 0}, {2, 2, 1, 1}, {3, 1, 1, 2}, {4, 1, 1, 3}},
        .sharables = sharablePairs({{1, 2}, {1, 3}, {2, 3}})},
       {{1, 0}, {2, 0}, {3, 0}, {4, 4}},
       5},
      {"a later candidate must share with every member",
       {.vars = {{1, 4, 1, 0}, {2, 2, 1, 1}, {3, 1, 1, 2}},
        .sharables = sharablePairs({{1, 2}, {1, 3}})},
       {{1, 0}, {2, 0}, {3, 4}},
       5},
      {"block alignment 8 after a running size 6",
       {.vars = {{1, 6, 2, 0}}, .blockAlign = 8},
       {{1, 0}},
       8},
      {"one 3-byte variable of alignment 1, block alignment 4",
       {.vars = {{1, 3, 1, 0}}, .blockAlign = 4},
       {{1, 0}},
       4},
      {"a variable of size 0 takes a slot; the offset moves by rounding only",
       {.vars = {{1, 0, 4, 0}, {2, 1, 1, 1}, {3, 0, 4, 2}}},
       {{1, 0}, {2, 0}, {3, 4}},
       4},
  };
  for (const Case& c : cases) {
    const auto [frames, vla] = c.layout.run();
    EXPECT_EQ(offsetsIn(frames.variables), c.expected) << c.name;
    EXPECT_EQ(autoSlots(frames).size.unStorageSize, c.total) << c.name;
  }
}

// --- Frames ----------------------------------------------------------------------------

TEST(AutoAreaLayout, WithoutCandidatesTheFramesAreTheInitialOnes) {
  // Variable 3 already has a place, so listing it as automatic, even twice, leaves nothing to lay
  // out.
  const VariablePlaces placed{{S{3}, {expr::Value{40}, R::SpillArea}}};
  for (const bool autoAreaNamed : {true, false}) {
    Layout layout{.vars = {{3, 4, 4, 0}}, .placed = placed};
    // Without candidates a stack configuration that lacks the automatic area is accepted; with one
    // it is an internal error, as the failure test shows.
    if (!autoAreaNamed)
      layout.stacks = {{StackIdent::CStack, Alignment{2}, std::nullopt, {R::SpillArea}, {0}}};
    for (const std::vector<std::int64_t>& automatic :
         {std::vector<std::int64_t>{}, std::vector<std::int64_t>{3, 3}}) {
      layout.automatic = automatic;
      const auto [frames, vla] = layout.run();
      // Compared as printed text, which covers the whole frames, stacks and variables alike.
      EXPECT_EQ(common::show(frames),
                common::show(newStackFrames<PairReg>(layout.config().stackConfig, placed)));
      if (autoAreaNamed) {
        // The block keeps the plain slots it began with, their pointer at 0, and is not turned
        // into an empty AutoSlots.
        EXPECT_EQ(std::get<Slots>(autoStack(frames).stackRegions.at(R::AutoArea).blockSlots)
                      .slotPointer.unStorageSize,
                  0u);
      }
    }
  }
}

TEST(AutoAreaLayout, PlacedVariablesKeepTheirEntryAndDuplicatesCountOnce) {
  // Variable 9 is neither automatic nor in the variable table; its place must still come through
  // to the result.
  const VariablePlaces placed{{S{3}, {expr::Value{40}, R::SpillArea}},
                              {S{9}, {expr::Value{2}, R::SpillArea}}};
  // Nothing may share here, so a repeat of 1 or 2 that was laid out again would push the total
  // past 8 bytes.
  const Layout layout{.vars = {{1, 4, 4, 0}, {2, 4, 4, 1}, {3, 4, 4, 2}},
                      .automatic = std::vector<std::int64_t>{2, 1, 3, 2, 1},
                      .placed = placed};
  const auto [frames, vla] = layout.run();
  EXPECT_EQ(offsetsIn(autoSlots(frames).placement), (Offsets{{1, 0}, {2, 4}}));
  EXPECT_EQ(autoSlots(frames).size.unStorageSize, 8u);
  EXPECT_EQ(offsetsIn(frames.variables), (Offsets{{1, 0}, {2, 4}}));
  EXPECT_EQ(offsetsIn(frames.variables, R::SpillArea), (Offsets{{3, 40}, {9, 2}}));
  // Every stack that has the region gets the block; the others stay initial.
  const StackBlock<PairReg>& area = autoStack(frames).stackRegions.at(R::AutoArea);
  // The alignment is the default of Layout, carried over from the stack description to the new
  // block.
  EXPECT_EQ(area.blockAlign, Alignment{1});
  EXPECT_FALSE(area.blockParamAlign);
  EXPECT_TRUE(std::holds_alternative<RegisterSlots<PairReg>>(
      autoStack(frames).stackRegions.at(R::SavedRegisters).blockSlots));
}

TEST(AutoAreaLayout, Failures) {
  const std::string badRequest = "internal error: bad newStackBlock request";
  // One variable needs a slot, but no stack has an automatic area to hold it.
  Layout none{.vars = {{1, 4, 4, 0}}};
  none.stacks = {{StackIdent::CStack, Alignment{2}, std::nullopt, {R::SpillArea}, {0}}};
  expectInternalError([&] { none.run(); }, badRequest);

  // Two stacks name the automatic area, so the request for a block has no single target and fails
  // like the one with none.
  Layout two{.vars = {{1, 4, 4, 0}}};
  two.stacks = {{StackIdent::CStack, Alignment{2}, std::nullopt, {R::AutoArea}, {0}},
                {StackIdent::CPUStack, Alignment{2}, std::nullopt, {R::AutoArea}, {0}}};
  expectInternalError([&] { two.run(); }, badRequest);

  // Version 2 has no entry in the variable table.
  const Layout missing{.vars = {{1, 4, 4, 0}, {3, 4, 4, 0}},
                       .automatic = std::vector<std::int64_t>{1, 2, 3}};
  // The message is compared as text, so changing its wording in the layout breaks this test.
  expectInternalError([&] { missing.run(); },
                      "internal error: Translator/Compiler/CG/Stack: Non-exhaustive patterns in "
                      "case");
}

// --- Variable-length arrays -------------------------------------------------------------

TEST(AutoAreaLayout, DecidesWhetherTheFunctionUsesVLAs) {
  // The contents do not matter to the cases below; what counts is whether the function has an
  // entry in its table of arrays.
  const il::VLA vla{il::VarIdent{20}, il::VarIdent{21}, il::VarIdent{22}};
  struct Case {
    std::string name;
    bool hasVLAs;
    bool exitVLAs;
    // Goes into the facts as allAutos. It counts only together with arrays in the function, and
    // only if it meets the variables laid out or placed: {3} does, {5} does not.
    std::set<std::int64_t> allAutos;
    bool expected;
  };
  // Variable 1 is laid out, 3 is placed, 2 is automatic but placed too.
  const std::vector<Case> cases = {
      {"no VLAs of any kind", false, false, {1, 2, 3}, false},
      {"VLAs released at the exit", false, true, {}, true},
      {"VLAs and a laid-out automatic variable", true, false, {1}, true},
      {"VLAs and a placed automatic variable", true, false, {3}, true},
      {"VLAs and no variable of the layout among the automatic ones", true, false, {5}, false},
  };
  for (const Case& c : cases) {
    const Layout layout{
        .vars = {{1, 4, 4, 0}, {2, 4, 4, 0}},
        .automatic = std::vector<std::int64_t>{1, 2},
        .placed = {{S{2}, {expr::Value{0}, R::SpillArea}}, {S{3}, {expr::Value{4}, R::SpillArea}}}};
    // Changed after it is built, because Layout has no fields for variable-length arrays.
    TestFunction f = layout.function();
    if (c.hasVLAs)
      f._funVLAs = {{il::VarIdent{20}, vla}};
    f._funExitVLAs = c.exitVLAs;
    Facts facts = layout.facts();
    for (const std::int64_t n : c.allAutos)
      facts.allAutos.insert(S{n});
    il::VarIdentSet taken;
    // Called directly and not through run(), which would build its own facts and lose the allAutos
    // set above.
    const auto [frames, uses] = layoutAutoArea(layout.config(), f, facts, RecordInfos<QualType>{},
                                               taken, layout.automaticVariables(), layout.placed);
    if (c.expected) {
      ASSERT_TRUE(std::holds_alternative<il::UsesVLA<PairClass>>(uses)) << c.name;
      // R2 is what Layout::config names as frame pointer, so the register class must come through
      // unchanged.
      EXPECT_EQ(std::get<il::UsesVLA<PairClass>>(uses).framePointer, PairClass::R2) << c.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<il::NotUsingVLA>(uses)) << c.name;
    }
  }
}

// --- The built configuration -----------------------------------------------------------

// The test target's 32-bit int is 4 bytes of alignment 2 (its standard
// alignment), a char and an array of chars have alignment 1.
TEST(AutoAreaLayout, ReadsTheBuiltConfiguration) {
  test_target::TestSetup setup = test_target::testTargetSetup();
  setup.setupStackConfig = {{StackIdent::CStack, Alignment{4}, std::nullopt, {R::AutoArea}, {0}}};
  // Differs from the R2 of the hand-made configuration, so the result shows that the class is read
  // from the built one.
  setup.setupFramePointerVLA = PairClass::R0;
  const auto config = test_target::buildTestConfig(setup);

  const QualType chars = type_test::arrayOf(ArraySizeConst{10}, type_test::charType);
  const std::vector<std::pair<std::int64_t, QualType>> types{
      {1, type_test::charType}, {2, type_test::intType}, {3, chars}, {4, type_test::charType}};
  TestFunction f{};
  for (const auto& [n, type] : types)
    f._functionVariables.ssaVariables.emplace(
        S{n}, il::VariableEntry{{n}, {"v", std::nullopt, type, Local{}, false, {}, {}}});
  f._funExitVLAs = true;
  Facts facts{};
  // Variables 1 and 3 have no count and so count as 0, which puts 1 before 2 and 4; the 10-byte
  // array 3 goes last because it is longer than 8 bytes.
  facts.usageCount = {{S{2}, 1}, {S{4}, 2}};
  // Sharing is open to all, yet the int 2 and the array 3 are larger than the char 1 that leads
  // the first slot and cannot join it.
  facts.sharables = [](S, const std::vector<S>& ys) { return std::set<S>(ys.begin(), ys.end()); };

  const auto [frames, vla] =
      layoutAutoArea(*config, f, facts, RecordInfos<QualType>{}, {}, {S{1}, S{2}, S{3}, S{4}}, {});
  // Order 1, 2, 4 (short), 3; the char 4 shares the char 1's slot.
  EXPECT_EQ(offsetsIn(frames.variables), (Offsets{{1, 0}, {4, 0}, {2, 2}, {3, 6}}));
  // The int is rounded from 1 to 2 and ends at 6; the array of alignment 1 follows there without a
  // gap and ends at 16, already a multiple of the block alignment 4.
  EXPECT_EQ(autoSlots(frames).size.unStorageSize, 16u);
  ASSERT_TRUE(std::holds_alternative<il::UsesVLA<PairClass>>(vla));
  EXPECT_EQ(std::get<il::UsesVLA<PairClass>>(vla).framePointer, PairClass::R0);
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_auto_area_test
