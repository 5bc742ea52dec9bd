/*
 * Tests the choice of a register for one node of an interference graph: what its neighbours leave,
 * when a spilled node may share, and how siblings and the parts of split values steer the result.
 * A typical case builds a small graph by hand, wraps the register info, spill records, stack and
 * split table in a ChoiceContext, and compares what chooseRegister or one of its helpers returns.
 * The node being chosen for is usually absent from the graph, and its class, neighbours and
 * absorbed nodes are passed as arguments. The last tests draw random graphs from fixed seeds and
 * check the choice against rules recomputed from the class definitions and register parts.
 */
#include "translator/compiler/cg/register_allocator_choice.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/register_allocator_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A register type whose two pairs q1 and q2 both have `a` as their low
// half: a model no consistent target gives, for the ambiguous sibling match.
namespace vornale::translator::compiler::cg::ra::choice_test {
enum class DupReg : std::uint8_t { a, q1, q2 };
enum class DupClass : std::uint8_t { Q, A };
} // namespace vornale::translator::compiler::cg::ra::choice_test

// A specialisation of a template in vornale::common has to be declared in a namespace that
// encloses it, so the test namespace is closed here and opened again below. It must also precede
// the first use that would instantiate the template for this enum.
template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::ra::choice_test::DupReg> {
  static constexpr std::string_view typeName = "DupReg";
  // The names stand in the order of the enumerators. A register added to DupReg needs a name at
  // the same place and a larger extent here.
  static constexpr std::array<std::string_view, 3> names = {"a", "q1", "q2"};
};
template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::ra::choice_test::DupClass> {
  static constexpr std::string_view typeName = "DupClass";
  static constexpr std::array<std::string_view, 2> names = {"Q", "A"};
};

namespace vornale::translator::compiler::cg::ra::choice_test {

// This and the next functions stand in DupReg's own namespace, outside the unnamed one, where
// argument-dependent lookup finds them from templates defined elsewhere.
inline std::vector<DupReg> regParts1(DupReg r) { return {r}; }
// Both q1 and q2 answer a, so a search for the register whose low half is a finds two.
inline std::optional<DupReg> lowRegPart(DupReg r) {
  return r == DupReg::a ? std::nullopt : std::optional<DupReg>(DupReg::a);
}
inline std::optional<DupReg> highRegPart(DupReg) { return std::nullopt; }
inline std::int64_t regWidth(DupReg r) { return r == DupReg::a ? 8 : 16; }

namespace {

using namespace test_targets;
using test_support::graphOf;
using test_support::withEmptyClass;
using type_test::expectInternalError;
using enum PairReg;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PColor = Color<PairReg>;
using PInfo = RegInfo<PairClass, PairReg>;

// Builds the register info from a target's registers and class definitions alone. The fifth
// argument, where ValueAndPart passes the split classes, stays empty here, so only the selector
// tells such an info about split values.
template <typename T>
std::shared_ptr<const RegInfo<typename T::Key, typename T::Reg>>
targetInfo(SplitSelect<typename T::Key, typename T::Reg> select = noSplitSelect) {
  return newRegisterInfo<typename T::Key, typename T::Reg>(T::registers(), T::classDefs(), {}, {},
                                                           {}, std::move(select));
}

// Colour and absorbed nodes come before the neighbours because the tests set them more often; the
// neighbours under test go to chooseRegister directly. The fields are filled by position, so a
// change to the order of Node's members must be followed here.
template <typename K, typename R>
Node<K, R> node(std::int64_t id, K c, Color<R> color = NotColored{}, IntSet coalesced = {},
                IntSet neighbors = {}) {
  return {id, c, std::move(neighbors), 0, {}, {}, std::move(coalesced), std::move(color), {}};
}

// With the types fixed, a bare Colored or Spilled converts to PColor at the call; the template
// above could not deduce its register type from one.
PNode pnode(std::int64_t id, PairClass c, PColor color = NotColored{}, IntSet coalesced = {}) {
  return node<PairClass, PairReg>(id, c, std::move(color), std::move(coalesced));
}

// Only the flag is set and the other members stay empty, so the record names no position to spill
// around. That is enough for the neighbour's side of a sharing test, but not for the spilled
// node's own side.
SpillConflicts flagged(bool flag) { return {{}, {}, {}, {}, {}, {flag}}; }

const IntMap<SpillConflicts> noRecords;
const std::vector<PNode> noStack;

// ---------------------------------------------------------------------------
// The neighbour filter

TEST(CandidateRegisters, EachNeighbourColourRulesOutWhatAliasesItsRegisters) {
  const auto info = targetInfo<PairTarget>();
  const ChoiceContext<PairClass, PairReg> ctx{*info, noRecords, noStack, {}};
  struct Case {
    std::string name;
    PairClass nodeClass;
    PColor neighbour;
    std::vector<PairReg> expected;
  };
  using enum PairClass;
  // A pair aliases both of its halves: p01 takes r0 and r1 from the singles, and r1 takes p01 from
  // the pairs. The scratch list [r0,p23] takes r0, r2 and r3, which leaves r1. The expected
  // registers are compared as a list, so their order counts too.
  const Case cases[] = {
      {"NotColored", S, NotColored{}, {r0, r1, r2, r3}},
      {"Spilled", S, Spilled{}, {r0, r1, r2, r3}},
      {"Color r1", S, Colored<PairReg>{r1}, {r0, r2, r3}},
      {"Color p01 rules out both halves", S, Colored<PairReg>{p01}, {r2, r3}},
      {"Color r1 rules out the pair holding it", P, Colored<PairReg>{r1}, {p23}},
      {"ColorScratch [r0,p23]", S, ColorScratch<PairReg>{{r0, p23}}, {r1}},
      {"ColorScratch []", S, ColorScratch<PairReg>{{}}, {r0, r1, r2, r3}},
  };
  for (const Case& c : cases) {
    // The neighbour keeps class S even where its colour is the pair p01: what it rules out follows
    // from the registers in its colour, not from its class.
    const PGraph map = graphOf<PairClass, PairReg>({pnode(2, S, c.neighbour)});
    EXPECT_EQ(candidateRegisters(ctx, 1, c.nodeClass, IntSet{2}, {}, PColor{NotColored{}}, map),
              c.expected)
        << c.name;
  }
}

TEST(ChooseRegister, NoRegisterLeftGivesNoneWhateverTheSiblings) {
  const auto pairs = targetInfo<PairTarget>();
  const auto info = withEmptyClass(*pairs, PairClass::R0);
  const ChoiceContext<PairClass, PairReg> ctx{*info, noRecords, noStack, {}};
  const PGraph map = graphOf<PairClass, PairReg>({pnode(2, PairClass::R1, Colored<PairReg>{r1}),
                                                  pnode(5, PairClass::P, Colored<PairReg>{p01})});
  // With the node as the low half of sibling 5 on p01, the vote would be for r0. A vote only picks
  // among the candidates that are left, so it cannot bring a register back.
  const IntMap<RegPart> siblings{{5, RegPart::Low}};
  // Class R0 without registers; class R1 against a neighbour on r1.
  EXPECT_EQ(chooseRegister(ctx, 1, PairClass::R0, {}, {}, PColor{NotColored{}}, siblings, map),
            std::nullopt);
  EXPECT_EQ(
      chooseRegister(ctx, 1, PairClass::R1, IntSet{2}, {}, PColor{NotColored{}}, siblings, map),
      std::nullopt);
}

// A flagged record that spills its value around `around`, each at a
// position of its own.
SpillConflicts flaggedAround(bool flag, const IntSet& around) {
  SpillConflicts record = flagged(flag);
  for (const std::int64_t k : around) {
    // Node k gets spill position k and fill position 100 + k, for example 2 and 102, so the
    // positions of 2 and 3 stay apart. An insert returns a new map, which is why the result is
    // assigned back.
    record.spillPos = record.spillPos.insert(k, k);
    record.fillPos = record.fillPos.insert(k, 100 + k);
  }
  return record;
}

// Class R0 has r0 alone and the neighbour 2 holds it, so a result of r0 can only come from
// sharing. The record sets below each break one condition for that, and each must then give none.
TEST(ChooseRegister, ASpilledNodeSharesARegisterOnlyWhenBothGroupsAreFlaggedAndItsRecordsSayWhere) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  // The neighbour 2 absorbed 3; the node 1 absorbed 4.
  const PGraph map = graphOf<PairClass, PairReg>({pnode(2, R0, Colored<PairReg>{r0}, IntSet{3})});
  // Used for both 1 and 4, since every member of the spilled group must be able to spill around
  // every member of the neighbour's group, here 2 and 3.
  const SpillConflicts aroundBoth = flaggedAround(true, {2, 3});
  const IntMap<SpillConflicts> all{
      {1, aroundBoth}, {2, flagged(true)}, {3, flagged(true)}, {4, aroundBoth}};
  // The neighbour's group is flagged, but the node's own group, 1 and 4, has no records.
  const IntMap<SpillConflicts> neighbourOnly{{2, flagged(true)}, {3, flagged(true)}};
  // The flag of 3 is off. An absorbed node counts as much as the one that absorbed it, so the flag
  // of 2 does not make up for it.
  const IntMap<SpillConflicts> oneUnflagged{
      {1, aroundBoth}, {2, flagged(true)}, {3, flagged(false)}, {4, aroundBoth}};
  // The record of 4 is flagged and gives positions around 2, but none around 3.
  const IntMap<SpillConflicts> notAroundEach{
      {1, aroundBoth}, {2, flagged(true)}, {3, flagged(true)}, {4, flaggedAround(true, {2})}};
  const IntMap<SpillConflicts> aMemberWithout{
      {1, aroundBoth}, {2, flagged(true)}, {3, flagged(true)}};
  const IntSet coalesced{4};
  // Goes through chooseRegister, where the node's own colour decides whether sharing is considered
  // at all: the same records give none for NotColored and r0 for Spilled.
  const auto general = [&](const IntMap<SpillConflicts>& records, const PColor& color) {
    const ChoiceContext<PairClass, PairReg> ctx{*info, records, noStack, {}};
    return chooseRegister(ctx, 1, R0, IntSet{2}, coalesced, color, {}, map);
  };
  // Calls the spilled form directly, with no colour to pass. It takes the graph first and the
  // class and identity last, unlike chooseRegister.
  const auto spilledForm = [&](const IntMap<SpillConflicts>& records) {
    const ChoiceContext<PairClass, PairReg> ctx{*info, records, noStack, {}};
    return chooseRegisterSpilled(ctx, map, {}, coalesced, IntSet{2}, R0, 1);
  };
  EXPECT_EQ(general(all, NotColored{}), std::nullopt);
  EXPECT_EQ(general(all, Spilled{}), std::optional(r0));
  EXPECT_EQ(spilledForm(all), std::optional(r0));
  EXPECT_EQ(spilledForm(neighbourOnly), std::nullopt);
  EXPECT_EQ(spilledForm(oneUnflagged), std::nullopt);
  EXPECT_EQ(spilledForm(noRecords), std::nullopt);
  // 4's value has no place to be spilled around 3, or no record at all.
  EXPECT_EQ(spilledForm(notAroundEach), std::nullopt);
  EXPECT_EQ(spilledForm(aMemberWithout), std::nullopt);
}

// ---------------------------------------------------------------------------
// Parts of split values

using SNode = Node<SplitClass, SplitReg>;
using SGraph = Graph<SplitClass, SplitReg>;
using SColor = Color<SplitReg>;

// The part 11 (class H, first of the value 10's further parts) of a whole
// value placed on w23, with a selector that gives `selected` and counts its
// calls.
struct SplitPartFixture {
  std::optional<SplitReg> selected;
  // The selector is copied into the register info, so the count lives behind a shared pointer that
  // the copy and the fixture both hold. It is declared before info because members are initialised
  // in declaration order and the selector captures it while info is being built.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  std::shared_ptr<const RegInfo<SplitClass, SplitReg>> info;
  IntMap<SplitInfo<SplitClass>> friends{{10, {SplitClass::W, {{SplitClass::H, 11}}}}};
  // Built from friends, so it has to be declared after it.
  SplitTable<SplitClass> splits = splitTable(friends);
  std::vector<SNode> stack;

  explicit SplitPartFixture(std::optional<SplitReg> s,
                            SColor whole = Colored<SplitReg>{SplitReg::w23})
      : selected(s), info(targetInfo<SplitTarget>(SplitSelect<SplitClass, SplitReg>(
                         [s, calls = calls](SplitClass, SplitReg, int) {
                           ++*calls;
                           return s;
                         }))),
        wholeColor(std::move(whole)) {}
  SColor wholeColor;

  // Adds the whole value 10 to the given nodes before choosing for its part 11, so a case only has
  // to supply the neighbours.
  std::optional<SplitReg> choose(const IntSet& neighbours, const SGraph& extra = {}) const {
    const ChoiceContext<SplitClass, SplitReg> ctx{*info, noRecords, stack, splits};
    const SGraph map = unite(
        extra,
        graphOf<SplitClass, SplitReg>({node<SplitClass, SplitReg>(10, SplitClass::L, wholeColor)}));
    return chooseRegister(ctx, 11, SplitClass::H, neighbours, {}, SColor{NotColored{}}, {}, map);
  }
};

// The selected register must pass the neighbours like any other, and is
// imposed whether or not the part has placed neighbours: otherwise the
// registers of the parts make no register of the value.
TEST(ChooseRegister, APartOfAPlacedSplitValueTakesTheSelectedRegisterIfTheNeighboursPermit) {
  using enum SplitReg;
  struct Case {
    std::string name;
    std::optional<SplitReg> selected;
    std::optional<SplitReg> neighbour;
    std::optional<SplitReg> expected;
  };
  // Class H holds x3 but not x0, and w23 contains x3. A selected register that is refused is not
  // replaced by another: in the last case x3 is free beside the neighbour on x1, yet without a
  // selection the part gets none.
  const Case cases[] = {
      {"a neighbour elsewhere", x3, x1, x3},
      {"a neighbour on the selected register", x3, x3, std::nullopt},
      {"a neighbour on the register holding it", x3, w23, std::nullopt},
      {"no neighbour", x3, std::nullopt, x3},
      {"a selected register outside the class", x0, std::nullopt, std::nullopt},
      {"no selected register", std::nullopt, x1, std::nullopt},
  };
  for (const Case& c : cases) {
    const SplitPartFixture f(c.selected);
    const std::optional<SplitReg> chosen =
        c.neighbour ? f.choose(IntSet{5}, graphOf<SplitClass, SplitReg>({node<SplitClass, SplitReg>(
                                              5, SplitClass::H, Colored<SplitReg>{*c.neighbour})}))
                    : f.choose({});
    EXPECT_EQ(chosen, c.expected) << c.name;
    // The selector is asked exactly once even when the register it gives is then refused.
    EXPECT_EQ(*f.calls, 1) << c.name;
  }
}

// A whole value that got no register leaves its parts none: the attempt
// fails and spills the value, which no part can mend.
TEST(ChooseRegister, APartOfASplitValuePlacedWithoutARegisterGetsNone) {
  // A scratch colour names x0, but it is not the one register of a placed value, so it counts here
  // like Spilled and NotColored.
  for (const SColor& whole :
       {SColor{Spilled{}}, SColor{NotColored{}}, SColor{ColorScratch<SplitReg>{{SplitReg::x0}}}}) {
    const SplitPartFixture f(SplitReg::x3, whole);
    EXPECT_EQ(f.choose({}), std::nullopt) << common::show(whole);
    // The selector starts from the register of the whole value, so without one it is not called at
    // all.
    EXPECT_EQ(*f.calls, 0) << common::show(whole);
  }
}

SNode sNode(std::int64_t id, SplitClass c, SColor color) {
  return node<SplitClass, SplitReg>(id, c, std::move(color));
}

// The value 10 (class L) and its part 11 (class H) on SplitTarget, with its
// split table and the selection that gives a part the high half of the
// pair whose low half the value holds: x0 goes with x1, x2 with x3.
struct ValueAndPart {
  // Unlike targetInfo, this passes the target's split classes, as these tests also choose for the
  // whole value and not only for its part.
  std::shared_ptr<const RegInfo<SplitClass, SplitReg>> info = newRegisterInfo<SplitClass, SplitReg>(
      SplitTarget::registers(), SplitTarget::classDefs(), {}, {}, SplitTarget::splitRCs(),
      SplitSelect<SplitClass, SplitReg>(
          [](SplitClass, SplitReg first, int) -> std::optional<SplitReg> {
            // Looks for the register whose low half is the value's register and returns its high
            // half: x2 is the low half of w23, which gives x3. A register that is no low half,
            // such as x1, falls through to none.
            for (const SplitReg r : SplitTarget::registers())
              if (lowRegPart(r) == first)
                return highRegPart(r);
            return std::nullopt;
          }));
  std::vector<SNode> stack;

  // The split table names only 10 and 11, so the identity decides the role: 10 is the value, 11
  // its part, and 12 matters only through what it absorbed.
  std::optional<SplitReg> choose(std::int64_t identity, SplitClass c, const IntSet& neighbours,
                                 const IntSet& coalesced, const SGraph& map) const {
    const ChoiceContext<SplitClass, SplitReg> ctx{
        *info, noRecords, stack,
        splitTable(IntMap<SplitInfo<SplitClass>>{{10, {SplitClass::W, {{SplitClass::H, 11}}}}})};
    return chooseRegister(ctx, identity, c, neighbours, coalesced, SColor{NotColored{}}, {}, map);
  }
};

TEST(ChooseRegister, ASplitValueChosenAfterItsPartAgreesWithIt) {
  using enum SplitReg;
  const ValueAndPart f;
  struct Case {
    std::string name;
    std::int64_t identity;
    IntSet coalesced;
    SColor part;
    IntSet neighbours;
    std::optional<SplitReg> expected;
  };
  // Node 5 on x2 is in the graph of every case but interferes only where the case lists it as a
  // neighbour. The first case can therefore take x2.
  const SGraph placed = graphOf<SplitClass, SplitReg>({sNode(5, SplitClass::L, Colored{x2})});
  // The selection is applied backwards: a part on x3 admits only x2 for the value. If x2 is taken
  // the answer is none and not x0, since x0 would put the part on x1. A spilled part sets no such
  // limit. In the last case the split table knows 10 but not 12, so the absorbed nodes have to be
  // searched for the split value.
  const Case cases[] = {
      {"a part on x3", 10, {}, Colored{x3}, {}, x2},
      {"a part on x1", 10, {}, Colored{x1}, {}, x0},
      {"a part on x3 and a neighbour on x2", 10, {}, Colored{x3}, {5}, std::nullopt},
      {"a part without a register", 10, {}, Spilled{}, {5}, x0},
      {"the value absorbed into 12", 12, {10}, Colored{x3}, {}, x2},
  };
  for (const Case& c : cases) {
    // The insert leaves placed unchanged, so the cases do not affect each other and the check
    // after the loop still sees a graph without node 11.
    const SGraph map = placed.insert(11, sNode(11, SplitClass::H, c.part));
    EXPECT_EQ(f.choose(c.identity, SplitClass::L, c.neighbours, c.coalesced, map), c.expected)
        << c.name;
  }
  // Without its part placed the value takes the first register.
  EXPECT_EQ(f.choose(10, SplitClass::L, {}, {}, placed), std::optional(x0));
}

// The one chosen first prefers a register that leaves the other one a
// register no placed neighbour holds: a neighbour interferes with the value
// and its parts alike.
TEST(ChooseRegister, TheFirstOfASplitValueAndItsPartLeavesTheOtherARegister) {
  using enum SplitReg;
  const ValueAndPart f;
  struct Case {
    std::string name;
    std::int64_t identity;
    SplitClass nodeClass;
    SplitReg neighbour;
    SplitReg expected;
  };
  // With a neighbour on x1, the value could have x0 itself, but its part would then need x1, so x2
  // is taken and x3 stays open for the part. In the same way a part beside x0 passes over x1,
  // which needs the value on x0, and takes x3.
  const Case cases[] = {
      {"the value beside a neighbour on x1", 10, SplitClass::L, x1, x2},
      {"the value beside a neighbour on x3", 10, SplitClass::L, x3, x0},
      {"the part beside a neighbour on x0", 11, SplitClass::H, x0, x3},
      {"the part beside a neighbour on x2", 11, SplitClass::H, x2, x1},
  };
  for (const Case& c : cases) {
    const SGraph map =
        graphOf<SplitClass, SplitReg>({sNode(5, SplitClass::H, Colored<SplitReg>{c.neighbour})});
    EXPECT_EQ(f.choose(c.identity, c.nodeClass, IntSet{5}, {}, map), std::optional(c.expected))
        << c.name;
  }
  // When no register leaves the other one a register, the first is taken.
  const SGraph both = graphOf<SplitClass, SplitReg>(
      {sNode(5, SplitClass::H, Colored<SplitReg>{x1}), sNode(6, SplitClass::H, Colored{x3})});
  EXPECT_EQ(f.choose(10, SplitClass::L, IntSet{5, 6}, {}, both), std::optional(x0));
}

TEST(ChooseRegister, ValuesNoTestNeedsAreNeverLookedUp) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  // Once the neighbour 2 has ruled out r0, the missing neighbour 3 and the
  // sibling 8, which nothing absorbed, are never looked up.
  const ChoiceContext<PairClass, PairReg> ctx{*info, noRecords, noStack, {}};
  // Class R0 has only r0, so the candidates run out at neighbour 2. This relies on the neighbours
  // being visited in ascending order, 2 before 3.
  const PGraph map = graphOf<PairClass, PairReg>({pnode(2, R0, Colored<PairReg>{r0})});
  EXPECT_EQ(chooseRegister(ctx, 1, R0, IntSet{2, 3}, {}, PColor{NotColored{}},
                           IntMap<RegPart>{{8, RegPart::Low}}, map),
            std::nullopt);
  // Class S still has r1, r2 and r3 after neighbour 2, so neighbour 3 has to be looked up, and a
  // neighbour without a node is an error rather than one that holds nothing.
  expectInternalError(
      [&] {
        chooseRegister(ctx, 1, S, IntSet{2, 3}, {}, PColor{NotColored{}}, {}, map);
      },
      "internal error: register choice: neighbour 3 has no node (Just nnode)");
}

// ---------------------------------------------------------------------------
// Sibling votes

TEST(ChooseRegister, SiblingsVoteForTheRegister) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PColor onP01 = Colored<PairReg>{p01};
  const PColor onP23 = Colored<PairReg>{p23};
  // A stacked node of class P absorbed 8; a stacked node of class R2 absorbed 9.
  const std::vector<PNode> stack{pnode(20, P, onP23, IntSet{8}),
                                 pnode(21, R2, NotColored{}, IntSet{9}),
                                 pnode(1, S, NotColored{}, IntSet{7})};
  const ChoiceContext<PairClass, PairReg> ctx{*info, noRecords, stack, {}};
  // Siblings 8 and 9 are left out on purpose: a sibling missing from the graph is looked for among
  // the nodes absorbed by the stack.
  const PGraph map = graphOf<PairClass, PairReg>({pnode(2, R0, Colored<PairReg>{r0}),
                                                  pnode(5, P, onP23), pnode(6, P, onP23),
                                                  pnode(7, P, onP01), pnode(4, P, NotColored{})});
  // A placed sibling votes for the half of its register that the part names. In the first case 5
  // and 6 on p23 give r2 twice and 7 on p01 gives r1 once, so r2 wins; in the second r1 and r3
  // have one vote each and the smaller is taken. Sibling 8 was absorbed by a node on p23, but that
  // colour is not used, or the result would be r2. Sibling 9 stands for r2, the only register of
  // its class, and p23 is the pair with r2 as its low half.
  struct Case {
    std::string name;
    PairClass nodeClass;
    IntSet neighbours;
    IntMap<RegPart> siblings;
    std::optional<PairReg> expected;
  };
  using enum RegPart;
  // The neighbour 2 on r0 leaves the singles r1, r2 and r3.
  const Case cases[] = {
      {"r2, r2, r1: the most frequent", S, {2}, {{5, Low}, {6, Low}, {7, High}}, r2},
      {"r1 and r3: the smaller", S, {2}, {{7, High}, {6, High}}, r1},
      {"none: the first candidate", S, {2}, {{4, Low}}, r1},
      {"no siblings: the first candidate", S, {2}, {}, r1},
      {"absorbed into a two-register class: nothing", S, {2}, {{8, Low}}, r1},
      {"absorbed into a one-register class: from its register", P, {}, {{9, Low}}, p23},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseRegister(ctx, 1, c.nodeClass, c.neighbours, {}, PColor{NotColored{}},
                             c.siblings, map),
              c.expected)
        << c.name;
  // The sibling 7, once not placed, is absorbed by no stack node but the
  // node 1 itself.
  const PGraph without7 = map.erase(7);
  expectInternalError(
      [&] {
        chooseRegister(ctx, 1, S, IntSet{2}, {}, PColor{NotColored{}}, IntMap<RegPart>{{7, Low}},
                       without7);
      },
      "internal error: register choice: sibling 7 is neither placed nor on the stack (function f)");
}

TEST(SiblingPreference, ProposesTheMatchingHalfOrNothing) {
  const auto pairs = targetInfo<PairTarget>();
  const auto nested = targetInfo<NestedTarget>();
  const auto emptied = withEmptyClass(*pairs, PairClass::R1);
  using enum RegPart;
  // The candidates are passed apart from the full register list of the node's own class, so a case
  // can leave out a register as if a neighbour had taken it. The 9 is the sibling's identity.
  const auto pairsProposal = [&](const PInfo& info, PairClass own, std::vector<PairReg> candidates,
                                 PairClass sibling, PColor color, RegPart part) {
    return siblingPreference(info, candidates, info.rircfun.get()(own), 9, sibling, color, part);
  };
  using enum PairClass;
  // The low half of p23 is r2. It is proposed only while it is among the candidates, which the
  // next check takes away.
  EXPECT_EQ(pairsProposal(*pairs, S, {r0, r2}, P, Colored<PairReg>{p23}, Low), std::optional(r2));
  EXPECT_EQ(pairsProposal(*pairs, S, {r0}, P, Colored<PairReg>{p23}, Low), std::nullopt);
  // The sibling has no colour, but its class R1 has only r1, so its register is known in advance.
  // The pair with r1 as its high half is p01.
  EXPECT_EQ(pairsProposal(*pairs, P, {p01, p23}, R1, NotColored{}, High), std::optional(p01));
  EXPECT_EQ(pairsProposal(*pairs, P, {p23}, R1, NotColored{}, High), std::nullopt);
  // A scratch colour proposes nothing, although the low half of p01 is r0 and r0 is a candidate.
  EXPECT_EQ(pairsProposal(*pairs, S, {r0, r1}, P, ColorScratch<PairReg>{{p01}}, Low), std::nullopt);
  EXPECT_EQ(pairsProposal(*pairs, P, {p01, p23}, P, ColorScratch<PairReg>{{p01}}, Low),
            std::nullopt);
  // With class R1 emptied there is no single register to stand for the uncoloured sibling, so the
  // proposal made above disappears.
  EXPECT_EQ(pairsProposal(*emptied, P, {p01, p23}, R1, NotColored{}, High), std::nullopt);
  // The node narrower than a one-register sibling: the half of its register.
  using enum LetterReg;
  const auto& singles = nested->rircfun.get()(NestedClass::Singles);
  // PairAB has one register, whose low half is B, so the uncoloured sibling still proposes B.
  // Without B among the candidates, neither A nor C is proposed in its place.
  EXPECT_EQ(siblingPreference(*nested, std::vector{A, B, C}, singles, 9, NestedClass::PairAB,
                              Color<LetterReg>{NotColored{}}, Low),
            std::optional(B));
  EXPECT_EQ(siblingPreference(*nested, std::vector{A, C}, singles, 9, NestedClass::PairAB,
                              Color<LetterReg>{NotColored{}}, Low),
            std::nullopt);
}

TEST(SiblingPreference, TwoCandidatesMatchingOneSiblingRegisterAreAnInternalError) {
  // Class A holds only a, so the uncoloured sibling 9 stands for a. Both candidates have a as
  // their low half, and the ambiguity is reported instead of one of them being picked.
  const auto info = newRegisterInfo<DupClass, DupReg>(
      {DupReg::a, DupReg::q1, DupReg::q2},
      {{DupClass::Q, {DupReg::q1, DupReg::q2}}, {DupClass::A, {DupReg::a}}});
  expectInternalError(
      [&] {
        siblingPreference(*info, std::vector{DupReg::q1, DupReg::q2},
                          info->rircfun.get()(DupClass::Q), 9, DupClass::A,
                          Color<DupReg>{NotColored{}}, RegPart::Low);
      },
      "internal error: register choice: several candidates have the register of sibling 9 as "
      "their half (case)");
}

// ---------------------------------------------------------------------------
// Register lists, split parts and result maps

TEST(ReduceRegisterLists, RemovesWhatShorterListsAccountFor) {
  using Lists = IntMap<std::vector<PairReg>>;
  struct Case {
    std::string name;
    Lists in;
    Lists expected;
  };
  // In the first case list 1 loses r0 to list 2 and then r1 to list 3, which leaves r2. In the
  // second a single r0 is removed, because list 2 holds only one, and its p01 does not take r1
  // away. Lists of equal length leave each other alone; otherwise the two with the same registers
  // would empty each other.
  const Case cases[] = {
      {"two passes", {{1, {r0, r1, r2}}, {2, {r0}}, {3, {r1}}}, {{1, {r2}}, {2, {r0}}, {3, {r1}}}},
      {"repetitions count", {{1, {r0, r0, r1}}, {2, {r0, p01}}}, {{1, {r0, r1}}, {2, {r0, p01}}}},
      {"equal lengths", {{1, {r0, r1}}, {2, {r1, r0}}}, {{1, {r0, r1}}, {2, {r1, r0}}}},
      {"an empty list", {{1, {}}, {2, {r0}}}, {{1, {}}, {2, {r0}}}},
      {"not contained", {{1, {r0, r1}}, {2, {r2}}}, {{1, {r0, r1}}, {2, {r2}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reduceRegisterLists(c.in), c.expected) << c.name;
  // The reduction stays within each outer key. The inner maps under 7 and 8 both use the keys 1
  // and 2 but do not affect each other.
  const IntMap<Lists> fills{{7, cases[0].in}, {8, cases[1].in}};
  EXPECT_EQ(reduceRegisterListsEach(fills),
            (IntMap<Lists>{{7, cases[0].expected}, {8, cases[1].expected}}));
}

TEST(SplitPartTable, GivesPositionsFromOneAndTheLargerWholeWins) {
  using enum SplitClass;
  // Part 21 is listed under both values, at position 2 of 4 and at position 1 of 9. The entry of
  // the larger value 9 replaces the other, and 22 keeps position 3 although 21 before it has gone
  // to 9.
  const IntMap<SplitInfo<SplitClass>> friends{{4, {W, {{L, 20}, {H, 21}, {L, 22}}}},
                                              {9, {H, {{L, 21}}}}};
  const auto table = splitPartTable(friends);
  std::vector<std::string> entries;
  for (const auto& [part, where] : table)
    entries.push_back(std::to_string(part) + ":" + common::show(where.splitClass) + "," +
                      std::to_string(where.whole) + "," + std::to_string(where.position));
  EXPECT_EQ(entries, (std::vector<std::string>{"20:W,4,1", "21:H,9,1", "22:W,4,3"}));
  EXPECT_TRUE(splitPartTable(IntMap<SplitInfo<SplitClass>>{}).empty());
}

TEST(MajorityRegister, TheMostFrequentAndOnTiesTheSmallest) {
  // r1 and r3 appear twice each, so the smaller wins even though r3 comes first in the list.
  EXPECT_EQ(majorityRegister(std::vector{r3, r1, r3, r1}), r1);
  EXPECT_EQ(majorityRegister(std::vector{r3, r1, r3}), r3);
  // The longer list compares as less, so an ascending sort puts it first. Contents do not count:
  // {1} and {3} are equivalent, and only a stable sort keeps their order.
  EXPECT_EQ(byDescendingLength(std::vector{1, 2}, std::vector{3}), std::weak_ordering::less);
  EXPECT_EQ(byDescendingLength(std::vector{1}, std::vector{3}), std::weak_ordering::equivalent);
  // An empty list has no most frequent register, so a caller has to make sure there is at least
  // one vote first.
  expectInternalError([] { majorityRegister(std::vector<PairReg>{}); },
                      "internal error: register choice: no candidate to take the most frequent of");
}

TEST(ResultMaps, PrependAndMergeKeepTheNewEntriesInFront) {
  using Inner = IntMap<std::vector<PairReg>>;
  EXPECT_EQ(prependSpillList(5, std::vector{r0}, std::vector{r1, r2}), (std::vector{r0, r1, r2}));
  // Under key 1 the new r0 goes before the existing r3, and key 2, found only in the new map, is
  // taken over as it is. The leading 5 does not show in the result.
  EXPECT_EQ(mergeFillMaps(5, Inner{{1, {r0}}, {2, {r2}}}, Inner{{1, {r3}}}),
            (Inner{{1, {r0, r3}}, {2, {r2}}}));
  SpillConflicts tree = flagged(true);
  tree.otherResourceTree = {1, 2, 3};
  tree.otherTipResources = {2};
  // The tips are taken out of the tree: {1, 2, 3} without {2} leaves {1, 3}.
  EXPECT_EQ(treeOnlyResources(tree).first, (IntSet{1, 3}));
  EXPECT_TRUE(allSpillConflictParams(flagged(true), {flagged(true)}));
  EXPECT_FALSE(allSpillConflictParams(flagged(false), {flagged(true)}));
  EXPECT_FALSE(allSpillConflictParams(flagged(true), {flagged(true), flagged(false)}));
  EXPECT_FALSE(sameIdentityPair({1, 2}, {1, 3}));
  EXPECT_TRUE(sameIdentityPair({1, 2}, {1, 2}));
}

TEST(SplitReorderSpills, SeparatesPositionsResolvedByReordering) {
  using Info = SpillInfo<PairReg>;
  const Info stack{r0, SpillStack{}, {false}, NoTransfer{}};
  const Info reorder{std::nullopt, SpillByReorder{}, {false}, NoTransfer{}};
  // A position keeps every record unless all of them are reordered.
  const IntMap<std::vector<Info>> spills{
      {1, {stack}}, {2, {reorder}}, {3, {}}, {4, {reorder, stack}}, {5, {reorder, reorder}}};
  const auto [kept, byReorder] = splitReorderSpills(spills);
  // Position 3 has no records, so it would pass a plain test that all of them are reordered; it
  // has to be kept as a case of its own. Position 4 keeps its reordered record too, because one
  // stack record beside it is enough to hold the whole list.
  EXPECT_EQ(kept, (IntMap<std::vector<Info>>{{1, {stack}}, {3, {}}, {4, {reorder, stack}}}));
  EXPECT_EQ(byReorder, (IntSet{2, 5}));
}

// ---------------------------------------------------------------------------
// Random neighbourhoods

// The registers of `r`'s elementary parts.
template <typename R> std::set<R> partsOf(const R& r) {
  const std::vector<R> parts = regParts(r);
  return {parts.begin(), parts.end()};
}

// Two registers overlap when they have an elementary part in common: p01 and r1 share r1, while
// p01 and p23 share nothing. The random tests use this in place of the alias data in the register
// info, so the two can be checked against each other.
template <typename R> bool shareAPart(const R& a, const R& b) {
  const std::set<R> pa = partsOf(a);
  for (const R& p : partsOf(b))
    if (pa.contains(p))
      return true;
  return false;
}

// The registers a neighbour of this colour holds.
template <typename R> std::vector<R> held(const Color<R>& c) {
  if (const auto* one = std::get_if<Colored<R>>(&c))
    return {one->reg};
  if (const auto* scratch = std::get_if<ColorScratch<R>>(&c))
    return scratch->regs;
  return {};
}

// Random placed nodes around a node, and its choice checked against the
// target's class definitions: a chosen register is of the node's class
// and shares no part with a register a neighbour holds; none only when
// every register of the class does, or, when the node is a part of a
// placed split value, when the selected register does or lies outside the
// class. A split value whose part is placed takes a register from which
// the selection derives the part's, and none only when every such
// register is ruled out.
template <typename T> void checkRandomNeighbourhoods(std::uint32_t seed, bool splitParts) {
  using K = typename T::Key;
  using R = typename T::Reg;
  // One engine drives all draws of a run, so an added or removed draw changes every later trial.
  // The engine's sequence is fixed by the C++ standard but the distribution's is not, so a seed
  // and trial number may name another graph under another standard library.
  std::mt19937 random(seed);
  const auto defs = T::classDefs();
  const auto regs = T::registers();
  // Draws an index from 0 to n - 1. The count must be at least 1, since n - 1 is unsigned and
  // would wrap at 0.
  const auto pick = [&random](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  // The selector gives the low half of the whole value's register.
  const auto info = targetInfo<T>(
      splitParts ? SplitSelect<K, R>([](K, R whole, int) { return lowRegPart(whole); })
                 : SplitSelect<K, R>(noSplitSelect));
  for (int trial = 0; trial < 300; ++trial) {
    Graph<K, R> map;
    // Between 1 and 6 nodes are placed, with identities from 2 up, and 1 is the node being chosen
    // for. Node 2 therefore exists in every trial, which the split cases below rely on.
    const std::int64_t placed = 1 + static_cast<std::int64_t>(pick(6));
    for (std::int64_t id = 2; id < 2 + placed; ++id) {
      const auto& [c, classRegs] = defs[pick(defs.size())];
      Color<R> color = NotColored{};
      switch (pick(4)) {
      case 0: color = Colored<R>{classRegs[pick(classRegs.size())]}; break;
      case 1: color = ColorScratch<R>{{regs[pick(regs.size())]}}; break;
      case 2: color = Spilled{}; break;
      default: break;
      }
      map = map.insert(id, node<K, R>(id, c, color));
    }
    IntSet neighbours;
    IntMap<RegPart> siblings;
    for (std::int64_t id = 2; id < 2 + placed; ++id) {
      // A node becomes a neighbour two times in three; half of the others become siblings and the
      // rest have no relation to node 1. No node is both, so a sibling's vote and a neighbour's
      // claim never come from the same node.
      if (pick(3) != 0)
        neighbours = neighbours.insert(id);
      else if (pick(2) == 0)
        siblings = siblings.insert(id, pick(2) == 0 ? RegPart::Low : RegPart::High);
    }
    const K nodeClass = defs[pick(defs.size())].first;
    IntMap<SplitInfo<K>> friends;
    const bool isPlacedPart = splitParts && pick(2) == 0;
    if (isPlacedPart) {
      // The node is a part of the value 2, placed on a random register.
      friends = friends.insert(2, {defs.front().first, {{nodeClass, 1}}});
      // Node 2 gets a plain register whatever colour was drawn before, so reading its colour as
      // Colored further down cannot throw. It may also be a neighbour of node 1, and the check
      // then sees the new register because it runs after this.
      map =
          map.insert(2, node<K, R>(2, map.find(2)->nRegClass, Colored<R>{regs[pick(regs.size())]}));
    }
    // The two split cases exclude each other: node 1 is either a part of 2 or the value that 2 is
    // a part of, never both in one trial.
    const bool isValueWithPlacedPart = splitParts && !isPlacedPart && pick(2) == 0;
    if (isValueWithPlacedPart) {
      // The node is a split value whose part 2 is placed on a random register.
      friends = friends.insert(1, {defs.front().first, {{map.find(2)->nRegClass, 2}}});
      map =
          map.insert(2, node<K, R>(2, map.find(2)->nRegClass, Colored<R>{regs[pick(regs.size())]}));
    }
    // An empty stack is enough because the siblings are drawn from the placed nodes.
    const std::vector<Node<K, R>> stack;
    const ChoiceContext<K, R> ctx{*info, noRecords, stack, splitTable(friends)};
    const std::optional<R> chosen =
        chooseRegister(ctx, 1, nodeClass, neighbours, {}, Color<R>{NotColored{}}, siblings, map);

    // The lambda returns a reference to the list inside defs and copies nothing. The throw only
    // satisfies the compiler's need for an ending, since nodeClass was drawn from defs.
    const auto& classRegs = [&]() -> const std::vector<R>& {
      for (const auto& [c, rs] : defs)
        if (c == nodeClass)
          return rs;
      throw std::logic_error("class");
    }();
    // Recomputes the neighbour filter from the register parts. The lookup finds a node each time,
    // as the neighbours were drawn from the identities placed above.
    const auto permitted = [&](const R& r) {
      for (const std::int64_t n : neighbours)
        for (const R& h : held(map.find(n)->nColor))
          if (shareAPart(r, h))
            return false;
      return true;
    };
    const std::string where = "seed " + std::to_string(seed) + " trial " + std::to_string(trial);
    if (isPlacedPart) {
      // For a part the outcome is fully determined: with the value on w23 the selector gives x2,
      // and the part gets x2 if its class has it and no neighbour overlaps it, and otherwise none.
      // Siblings must make no difference, so the exact result is compared and the looser checks
      // below are skipped.
      const std::optional<R> selected = lowRegPart(std::get<Colored<R>>(map.find(2)->nColor).reg);
      const bool inClass =
          selected && std::find(classRegs.begin(), classRegs.end(), *selected) != classRegs.end();
      EXPECT_EQ(chosen, inClass && permitted(*selected) ? selected : std::nullopt) << where;
      continue;
    }
    // The registers the node may take whatever its neighbours hold.
    std::vector<R> allowed = classRegs;
    if (isValueWithPlacedPart) {
      const R part = std::get<Colored<R>>(map.find(2)->nColor).reg;
      // Keeps the registers from which the selector would derive the part's register. A part on x2
      // leaves at most w23; a part on a register that is no low half leaves nothing, and then only
      // none is a right answer.
      std::erase_if(allowed, [&](const R& r) { return lowRegPart(r) != std::optional<R>(part); });
    }
    // Sibling votes and preferences may favour one permitted register over another, so any
    // register that is allowed and free is accepted. None is right only if no such register
    // exists, which also covers an empty list.
    if (chosen) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), *chosen), allowed.end()) << where;
      EXPECT_TRUE(permitted(*chosen)) << where;
    } else {
      EXPECT_TRUE(std::none_of(allowed.begin(), allowed.end(), permitted)) << where;
    }
  }
}

// The five seeds give 1500 trials without split values, so here only neighbours and siblings act
// on the choice.
TEST(ChooseRegister, RandomNeighbourhoodsOnThePairTarget) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed)
    checkRandomNeighbourhoods<PairTarget>(seed, false);
}

TEST(ChooseRegister, RandomNeighbourhoodsOnTheSplitTarget) {
  // With split parts on, about half of the trials choose for a part of a placed value, a quarter
  // for a value whose part is placed, and the rest for a node with no split relation.
  for (std::uint32_t seed = 1; seed <= 5; ++seed)
    checkRandomNeighbourhoods<SplitTarget>(seed, true);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::choice_test
