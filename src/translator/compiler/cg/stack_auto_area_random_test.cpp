// The layout of the automatic area checked on generated functions against
// an independent liveness computation: variables whose slots overlap are
// never live together, and all versions of an address-taken variable share
// one slot.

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
// and then sometimes also kept out of the renaming.
struct Generated {
  SSAFunction function;
  il::VarIdentSet addressTaken;
};

Generated generate(std::mt19937& random) {
  using il::structured_function_test::randomStructuredFunction;
  using PlainFunction =
      Function<il::statement_graph_test::Cfg, il::VariableTable, int, int, PairReg>;
  auto generated = randomStructuredFunction(random);
  for (auto& [ident, variable] : generated.variables)
    variable.varType =
        type_test::alias(shapeName(shapes[random() % shapes.size()]), type_test::intType);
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
  return {std::move(f), addressTaken};
}

bool overlap(std::uint64_t a, std::uint64_t aSize, std::uint64_t b, std::uint64_t bSize) {
  return a < b + bSize && b < a + aSize;
}

TEST(AutoAreaLayoutRandomFunctions, NoOverlappingSlotsAreLiveTogether) {
  std::mt19937 random(3001);
  int sharedSlots = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string where = "round " + std::to_string(round);
    const auto [f, addressTaken] = generate(random);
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
    // The automatic versions, now and then one of them already placed. The
    // incoming parameters arrive in ParametersIn: nothing in the function
    // defines them, so the analysis relates them to no other parameter.
    std::vector<S> automatic;
    VariablePlaces placed;
    std::int64_t parameterOffset = 0;
    for (const auto& [source, target] : analysis::entryParams(f._funCFG))
      placed.emplace(source,
                     std::pair{expr::Expr{expr::Value{parameterOffset += 8}}, R::ParametersIn});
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
      const auto offset = static_cast<std::uint64_t>(position.get<expr::Value>()->value);
      const Shape shape = shapeOf(variable.varType);
      EXPECT_EQ(padUp(offset, Alignment{shape.align}), offset) << where;
      EXPECT_LE(offset + shape.size, area->size.unStorageSize) << where;
      slots.push_back({x, offset, shape, source});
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

} // namespace
} // namespace vornale::translator::compiler::cg::stack_auto_area_random_test
