// The layout of the automatic area checked on generated functions against
// an independent liveness computation: variables whose slots overlap are
// never live together, and all versions of an address-taken variable share
// one slot; and run with the variables of one slot sharing storage, a
// function returns what it returns with a place for each.

#include "translator/compiler/cg/stack_auto_area.hpp"

#include "common/base_types.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/analysis/var_interference.hpp"
#include "translator/compiler/analysis/var_interference_test_support.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/single_assignment_form.hpp"
#include "translator/compiler/il/single_assignment_form_test_support.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/statement_interpreter_test_support.hpp"
#include "translator/compiler/il/structured_function_test_support.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/supply.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::stack_auto_area_random_test {
namespace {

namespace vt = analysis::var_analysis_test;
using test_targets::PairClass;
using test_targets::PairReg;
using R = StackRegionIdent;
using S = il::VarIdentSSA;
using SSAFunction = Function<vt::CfgS, il::VariablesSSA, int, int, PairReg>;

// The shapes the variables' types stand for: a typedef named by size and
// alignment.
struct Shape {
  std::uint64_t size;
  std::uint64_t align;
};
constexpr std::array<Shape, 7> shapes{{{0, 1}, {1, 1}, {2, 2}, {4, 4}, {4, 2}, {8, 8}, {12, 4}}};

std::string shapeName(const Shape& s) {
  return std::to_string(s.size) + "/" + std::to_string(s.align);
}

Shape shapeOf(const QualType& type) {
  const std::string& name = std::get<Typedef<NoAnnotation>>(type.rawTypePart).name;
  for (const Shape& s : shapes)
    if (shapeName(s) == name)
      return s;
  throw std::logic_error("no shape " + name);
}

struct ShapeConfig {
  StackConfiguration stackConfig;
  std::function<Alignment(const RecordInfos<QualType>&, const QualType&)> alignType =
      [](const RecordInfos<QualType>&, const QualType& t) { return Alignment{shapeOf(t).align}; };
  std::function<common::StorageSize(std::string_view, const RecordInfos<QualType>&,
                                    const QualType&)>
      sizeOf = [](std::string_view, const RecordInfos<QualType>&, const QualType& t) {
        return common::StorageSize{shapeOf(t).size};
      };
  std::optional<PairClass> framePointerVLA = std::nullopt;
};

// A generated function in single assignment form without phis, each plain
// variable of a random shape; the local 3 is address-taken now and then,
// and then sometimes also kept out of the renaming (`exempt`).
struct Generated {
  SSAFunction function;
  il::VarIdentSet addressTaken;
  il::VarIdentSet exempt;
};

Generated generate(std::mt19937& random) {
  using il::structured_function_test::randomStructuredFunction;
  using PlainFunction =
      Function<il::statement_graph_test::Cfg, il::VariableTable, int, int, PairReg>;
  auto generated = randomStructuredFunction(random);
  // The arrays and the structs of two integers keep their types under the
  // shape of their size.
  for (auto& [ident, variable] : generated.variables)
    variable.varType =
        variable.varType == il::structured_function_test::arrayOfTwo() ||
                variable.varType == il::structured_function_test::pairStruct()
            ? type_test::alias("8/8", variable.varType)
            : type_test::alias(shapeName(shapes[random() % shapes.size()]), type_test::intType);
  PlainFunction plain{};
  plain._funCFG = generated.cfg;
  plain._functionVariables = generated.variables;
  plain._funParamVars = generated.parameters;
  const il::VarIdentSet addressTaken =
      random() % 3 == 0 ? il::VarIdentSet{il::VarIdent{3}} : il::VarIdentSet{};
  const il::VarIdentSet exempt = random() % 2 == 0 ? addressTaken : il::VarIdentSet{};
  const auto relations = analysis::allDominanceRelations(plain._funCFG);
  const auto converted =
      il::singleAssignmentForm(exempt, plain, relations.frontier, relations.tree,
                               analysis::varLive(exempt, plain), Supply::from(100));
  SSAFunction f{};
  f._funCFG = converted.eliminatePhis(converted.graph).first;
  f._functionVariables = converted.variables;
  return {std::move(f), addressTaken, exempt};
}

bool overlap(std::uint64_t a, std::uint64_t aSize, std::uint64_t b, std::uint64_t bSize) {
  return a < b + bSize && b < a + aSize;
}

// The graph with every variable that has a slot (its offset in `slots`)
// renamed to its slot, the others as they were: the variables of one slot
// share one value, as they share storage in the frame.
vt::CfgS inSharedStorage(const vt::CfgS& cfg, const std::map<S, std::int64_t>& slots) {
  using il::statement_graph_test::AttrSSA;
  const auto slot = [&](const S& x) {
    const auto it = slots.find(x);
    return it == slots.end() ? x : S{1'000'000 + it->second};
  };
  return il::mapTreeVars(
      slot, [&](const AttrSSA& a) { return il::mapValues(a, slot); }, cfg);
}

TEST(AutoAreaLayoutRandomFunctions, NoOverlappingSlotsAreLiveTogether) {
  std::mt19937 random(3001);
  int sharedSlots = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string where = "round " + std::to_string(round);
    const auto [f, addressTaken, exempt] = generate(random);
    const auto info = analysis::varAnalysis(addressTaken, f);
    const vt::BruteForce live =
        vt::bruteForce(f._funCFG, f._functionVariables, info.addressTakenSetSSA);

    ShapeConfig config;
    const std::uint64_t blockAlign = std::array{1, 2, 8}[random() % 3];
    config.stackConfig = {{StackIdent::CStack,
                           Alignment{blockAlign},
                           std::nullopt,
                           {R::ParametersIn, R::AutoArea, R::SpillArea},
                           {0}}};
    // The automatic versions, the incoming parameter values among them, now
    // and then one of them already placed.
    std::vector<S> automatic;
    VariablePlaces placed;
    for (const auto& [x, entry] : f._functionVariables.ssaVariables) {
      if (!il::isAuto(entry.second))
        continue;
      automatic.push_back(x);
      if (!placed.contains(x) && random() % 6 == 0)
        placed.emplace(x, std::pair{expr::Expr{expr::Value{64}}, R::SpillArea});
    }
    const auto [frames, vla] =
        layoutAutoArea(config, f, info, RecordInfos<QualType>{}, addressTaken, automatic, placed);

    const auto* area = std::get_if<AutoSlots>(
        &frames.stacks.at(StackIdent::CStack).stackRegions.at(R::AutoArea).blockSlots);
    ASSERT_EQ(area != nullptr, automatic.size() > placed.size()) << where;
    if (!area)
      continue;
    struct Slot {
      S x;
      std::uint64_t offset;
      Shape shape;
      il::VarIdent source;
    };
    std::vector<Slot> slots;
    std::map<S, std::int64_t> offsets;
    for (const S x : automatic) {
      const auto& [source, variable] = il::lookupSSAVariable(x, f._functionVariables);
      if (placed.contains(x)) {
        EXPECT_EQ(frames.variables.at(x), placed.at(x)) << where;
        EXPECT_FALSE(area->placement.contains(x)) << where;
        continue;
      }
      const auto& [position, region] = area->placement.at(x);
      EXPECT_EQ(region, R::AutoArea) << where;
      EXPECT_EQ(frames.variables.at(x).first, position) << where;
      const std::int64_t value = position.get<expr::Value>()->value;
      const auto offset = static_cast<std::uint64_t>(value);
      const Shape shape = shapeOf(variable.varType);
      EXPECT_EQ(padUp(offset, Alignment{shape.align}), offset) << where;
      EXPECT_LE(offset + shape.size, area->size.unStorageSize) << where;
      slots.push_back({x, offset, shape, source});
      // A variable of no size takes no storage, whatever its offset.
      if (shape.size > 0)
        offsets.emplace(x, value);
    }
    EXPECT_EQ(padUp(area->size.unStorageSize, Alignment{blockAlign}), area->size.unStorageSize)
        << where;

    for (const Slot& a : slots)
      for (const Slot& b : slots) {
        if (!(a.x < b.x))
          continue;
        const bool sameAddressTaken = a.source == b.source && addressTaken.contains(a.source);
        if (sameAddressTaken) {
          // One variable in memory, whichever version is live.
          EXPECT_EQ(a.offset, b.offset) << where;
          continue;
        }
        if (!overlap(a.offset, a.shape.size, b.offset, b.shape.size))
          continue;
        ++sharedSlots;
        EXPECT_FALSE(addressTaken.contains(a.source) || addressTaken.contains(b.source)) << where;
        EXPECT_FALSE(live.edges.contains({a.x, b.x}))
            << where << ": " << a.x.ssaKey << " is written while " << b.x.ssaKey
            << " is live, or the other way round";
        EXPECT_FALSE(live.together.contains({a.x, b.x}))
            << where << ": " << a.x.ssaKey << " and " << b.x.ssaKey << " are live together";
      }

    // Run with the versions of one slot sharing one value, the function
    // returns what it returns with a place for each. The versions of an
    // address-taken variable that the renaming split may be live together,
    // yet share one slot by design: such functions are not run.
    if (exempt != addressTaken)
      continue;
    const vt::CfgS shared = inSharedStorage(f._funCFG, offsets);
    for (int input = 0; input < 4; ++input) {
      const std::vector<std::int64_t> arguments{static_cast<std::int64_t>(random() % 2001) - 1000,
                                                static_cast<std::int64_t>(random() % 2001) - 1000};
      const std::string on =
          where + " on " + std::to_string(arguments[0]) + ", " + std::to_string(arguments[1]);
      const auto run = [&](const vt::CfgS& cfg) -> std::optional<std::int64_t> {
        try {
          return il::statement_interpreter_test::runFunction(cfg, arguments);
        } catch (const std::logic_error& e) {
          ADD_FAILURE() << on << ": " << e.what();
          return std::nullopt;
        }
      };
      EXPECT_EQ(run(shared), run(f._funCFG)) << on;
    }
  }
  // The functions give the layout slots to share.
  EXPECT_GT(sharedSlots, 0);
}

// The loop whose edge a visit-order-dependent interference rule would lose:
// the version read after the loop must keep its own slot beside the one
// defined in the body.
TEST(AutoAreaLayoutRandomFunctions, TheLoopThatLosesAnEdgeKeepsItsVariablesApart) {
  for (const bool swapped : {false, true}) {
    SSAFunction f{};
    f._funCFG = vt::lostEdgeLoop(swapped);
    il::VarIdentSSAMap<il::VarIdent> versions;
    for (std::int64_t n = 2; n <= 5; ++n)
      versions.emplace(S{n}, il::VarIdent{n});
    f._functionVariables =
        il::newVariablesSSA(il::structured_function_test::integerVariables(5, 99), versions);
    for (auto& [x, entry] : f._functionVariables.ssaVariables)
      entry.second.varType = type_test::alias("4/4", type_test::intType);
    const auto info = analysis::varAnalysis({}, f);

    ShapeConfig config;
    config.stackConfig = {{StackIdent::CStack, Alignment{4}, std::nullopt, {R::AutoArea}, {0}}};
    const std::vector<S> automatic{S{2}, S{3}, S{4}, S{5}};
    const auto [frames, vla] =
        layoutAutoArea(config, f, info, RecordInfos<QualType>{}, {}, automatic, {});
    const auto offset = [&](std::int64_t n) {
      return frames.variables.at(S{n}).first.get<expr::Value>()->value;
    };
    EXPECT_NE(offset(2), offset(3)) << (swapped ? "swapped" : "in order");
    const vt::BruteForce live = vt::bruteForce(f._funCFG, f._functionVariables, {});
    for (const S a : automatic)
      for (const S b : automatic)
        if (a < b && offset(a.ssaKey) == offset(b.ssaKey)) {
          EXPECT_FALSE(live.edges.contains({a, b})) << a.ssaKey << " " << b.ssaKey;
          EXPECT_FALSE(live.together.contains({a, b})) << a.ssaKey << " " << b.ssaKey;
        }
  }
}

// The offsets that the layout gives the automatic versions.
std::map<S, std::int64_t> layoutOf(const SSAFunction& f, const analysis::VariablesInfo<S>& info,
                                   const std::vector<S>& automatic) {
  ShapeConfig config;
  config.stackConfig = {{StackIdent::CStack, Alignment{8}, std::nullopt, {R::AutoArea}, {0}}};
  const auto [frames, vla] =
      layoutAutoArea(config, f, info, RecordInfos<QualType>{}, {}, automatic, {});
  std::map<S, std::int64_t> offsets;
  for (const S x : automatic)
    offsets[x] = frames.variables.at(x).first.get<expr::Value>()->value;
  return offsets;
}

SSAFunction functionOver(vt::CfgS cfg, std::int64_t variables, std::int64_t global,
                         const il::VarIdentSSAMap<std::pair<il::VarIdent, QualType>>& versions) {
  SSAFunction f{};
  f._funCFG = std::move(cfg);
  il::VarIdentSSAMap<il::VarIdent> sources;
  for (const auto& [x, version] : versions)
    sources.emplace(x, version.first);
  f._functionVariables = il::newVariablesSSA(
      il::structured_function_test::integerVariables(variables, global), sources);
  for (auto& [x, entry] : f._functionVariables.ssaVariables)
    entry.second.varType = versions.at(x).second;
  return f;
}

// f(a, b) { return a * a - b; }: the incoming values of a (1) and b (3)
// are live together where the function starts, so each keeps its own slot,
// and the function run with the versions of one slot sharing storage still
// gives 97 for f(10, 3).
TEST(AutoAreaLayoutCases, IncomingParametersNeverShareASlot) {
  using il::pattern::Mul;
  using il::pattern::Sub;
  using il::statement_graph_test::AttrSSA;
  const QualType word = type_test::alias("4/4", type_test::intType);
  const SSAFunction f = functionOver(
      vt::graphOf(1, {vt::block(1,
                                {vt::enter({{1, 2}, {3, 4}}),
                                 vt::ret(Sub<AttrSSA>(
                                     type_test::intType,
                                     Mul<AttrSSA>(type_test::intType, vt::read(2), vt::read(2)),
                                     vt::read(4)))},
                                vt::exitNode())}),
      2, 99,
      {{S{1}, {il::VarIdent{1}, word}},
       {S{2}, {il::VarIdent{1}, word}},
       {S{3}, {il::VarIdent{2}, word}},
       {S{4}, {il::VarIdent{2}, word}}});
  const auto info = analysis::varAnalysis({}, f);
  EXPECT_TRUE(info.interfers(S{1}, S{3}));
  const auto offsets = layoutOf(f, info, {S{1}, S{2}, S{3}, S{4}});
  EXPECT_NE(offsets.at(S{1}), offsets.at(S{3}));
  EXPECT_EQ(
      il::statement_interpreter_test::runFunction(inSharedStorage(f._funCFG, offsets), {10, 3}),
      97);
}

// int a[2], b[2]; *a = 1; *b = 2; return *a + *b; and the same with two
// structs filled field by field: each store into a part reads the rest of
// its variable, so nothing defines either of the two, and both are live
// together where the function starts. Each keeps its own slot, and the
// function run with the versions of one slot sharing storage gives 3.
TEST(AutoAreaLayoutCases, AggregatesFilledPartByPartNeverShareASlot) {
  using il::pattern::Decay;
  using il::pattern::Deref;
  using il::pattern::FieldAccess;
  using il::statement_graph_test::AttrSSA;
  const QualType pointer = type_test::pointerTo(type_test::intType);
  struct Case {
    std::string name;
    QualType type;
    std::function<vt::TS(std::int64_t)> part;
  };
  const std::vector<Case> cases{
      {"two arrays", il::structured_function_test::arrayOfTwo(),
       [&](std::int64_t n) { return Decay<AttrSSA>(pointer, vt::ref(n)); }},
      {"two structs", il::structured_function_test::pairStruct(),
       [&](std::int64_t n) { return FieldAccess<AttrSSA>(pointer, vt::ref(n), 1, false); }},
  };
  for (const Case& c : cases) {
    const QualType type = type_test::alias("8/8", c.type);
    const auto read = [&](std::int64_t n) { return Deref<AttrSSA>(type_test::intType, c.part(n)); };
    const SSAFunction f = functionOver(
        vt::graphOf(1, {vt::block(1,
                                  {vt::enter({}), vt::quit(vt::store(c.part(1), vt::constant(1))),
                                   vt::quit(vt::store(c.part(2), vt::constant(2))),
                                   vt::ret(vt::plus(read(1), read(2)))},
                                  vt::exitNode())}),
        2, 99, {{S{1}, {il::VarIdent{1}, type}}, {S{2}, {il::VarIdent{2}, type}}});
    const auto info = analysis::varAnalysis({}, f);
    EXPECT_TRUE(info.interfers(S{1}, S{2})) << c.name;
    const auto offsets = layoutOf(f, info, {S{1}, S{2}});
    EXPECT_NE(offsets.at(S{1}), offsets.at(S{2})) << c.name;
    EXPECT_EQ(il::statement_interpreter_test::runFunction(inSharedStorage(f._funCFG, offsets), {}),
              3)
        << c.name;
  }
}

// int a[2]; long long x; a[1] = 5; x = 7; g = x; *a = 3; return a[1] + g:
// the store through a's decay writes one element, so a stays live from
// a[1] = 5 to the return, across x's definition, and x gets a slot of its
// own.
TEST(AutoAreaLayoutCases, AnElementStoreThroughADecayKeepsTheArrayLive) {
  using il::pattern::AddPtr;
  using il::pattern::Decay;
  using il::pattern::Deref;
  using il::statement_graph_test::AttrSSA;
  const QualType pointer = type_test::pointerTo(type_test::intType);
  const auto element = [&](std::int64_t index) {
    return AddPtr<AttrSSA>(pointer, std::nullopt, Decay<AttrSSA>(pointer, vt::ref(1)),
                           vt::constant(index));
  };
  const QualType array =
      type_test::alias("8/8", type_test::arrayOf(ArraySizeConst{2}, type_test::intType));
  const QualType longLong = type_test::alias("8/8", type_test::intType);
  const SSAFunction f = functionOver(
      vt::graphOf(
          1, {vt::block(
                 1,
                 {vt::enter({}), vt::quit(vt::store(element(1), vt::constant(5))),
                  vt::assign(2, vt::constant(7)), vt::assign(3, vt::read(2)),
                  vt::quit(vt::store(Decay<AttrSSA>(pointer, vt::ref(1)), vt::constant(3))),
                  vt::ret(vt::plus(Deref<AttrSSA>(type_test::intType, element(1)), vt::read(3)))},
                 vt::exitNode())}),
      3, 3,
      {{S{1}, {il::VarIdent{1}, array}},
       {S{2}, {il::VarIdent{2}, longLong}},
       {S{3}, {il::VarIdent{3}, longLong}}});
  const auto info = analysis::varAnalysis({}, f);
  EXPECT_TRUE(info.interfers(S{1}, S{2}));
  // Only elements of a are written: its value is live where f starts.
  EXPECT_EQ(info.liveEntryBlock.at(il::statement_graph_test::L(1)), (std::set<S>{S{1}}));
  const auto offsets = layoutOf(f, info, {S{1}, S{2}});
  EXPECT_NE(offsets.at(S{1}), offsets.at(S{2}));
}

// struct pair s, g; int x, y; y = 1; g.a = 10; g.b = 20; s = g; x = 5;
// s = g; return s.a + x + y: the struct keeps one version for both of its
// definitions, and x, defined while the first one is dead, is live at the
// second. The edge that the second definition finds must stay when the
// first one is met: s and x keep slots of their own, and the function run
// with the versions of one slot sharing storage gives 16.
TEST(AutoAreaLayoutCases, AStructDefinedTwiceKeepsTheEdgesOfBothDefinitions) {
  using il::pattern::Deref;
  using il::pattern::FieldAccess;
  using il::pattern::MoveLong;
  using il::statement_graph_test::AttrSSA;
  const QualType pointer = type_test::pointerTo(type_test::intType);
  const QualType pair = type_test::alias("8/8", il::structured_function_test::pairStruct());
  const QualType word = type_test::alias("4/4", type_test::intType);
  const auto field = [&](std::int64_t n, std::int64_t index) {
    return FieldAccess<AttrSSA>(pointer, vt::ref(n), index, false);
  };
  const auto copy = vt::quit(MoveLong<AttrSSA>(pair, vt::ref(1), Deref<AttrSSA>(pair, vt::ref(4))));
  const SSAFunction f = functionOver(
      vt::graphOf(
          1, {vt::block(1,
                        {vt::enter({}), vt::assign(3, vt::constant(1)),
                         vt::quit(vt::store(field(4, 0), vt::constant(10))),
                         vt::quit(vt::store(field(4, 1), vt::constant(20))), copy,
                         vt::assign(2, vt::constant(5)), copy,
                         vt::ret(vt::plus(
                             vt::plus(Deref<AttrSSA>(type_test::intType, field(1, 0)), vt::read(2)),
                             vt::read(3)))},
                        vt::exitNode())}),
      4, 4,
      {{S{1}, {il::VarIdent{1}, pair}},
       {S{2}, {il::VarIdent{2}, word}},
       {S{3}, {il::VarIdent{3}, word}},
       {S{4}, {il::VarIdent{4}, pair}}});
  const auto info = analysis::varAnalysis({}, f);
  EXPECT_TRUE(info.interfers(S{1}, S{2}));
  const auto offsets = layoutOf(f, info, {S{1}, S{2}, S{3}});
  EXPECT_NE(offsets.at(S{1}), offsets.at(S{2}));
  EXPECT_EQ(il::statement_interpreter_test::runFunction(inSharedStorage(f._funCFG, offsets), {}),
            16);
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_auto_area_random_test
