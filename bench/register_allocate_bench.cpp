// The register allocator on random functions of 1,000, 5,000 and 20,000
// nodes (average degree 16, a tenth of the nodes with a move) on a target
// of eight single registers and the four pairs made of them, in nodes
// allocated per second: once without spill-conflict records, so that
// nothing can be spilled, and once with a record for every node, naming a
// spill and a fill position around each neighbour. The time per node
// should grow at most threefold from the smallest to the largest in both,
// and the functions with records should take at most three times as long
// as those without.

#include "common/enum.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_info.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace bench {

enum class OctoReg : std::uint8_t { r0, r1, r2, r3, r4, r5, r6, r7, p01, p23, p45, p67 };
enum class OctoClass : std::uint8_t { S, P };

} // namespace bench

template <> struct vornale::common::EnumInfo<bench::OctoReg> {
  static constexpr std::string_view typeName = "OctoReg";
  static constexpr std::array<std::string_view, 12> names = {
      "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "p01", "p23", "p45", "p67"};
};
template <> struct vornale::common::EnumInfo<bench::OctoClass> {
  static constexpr std::string_view typeName = "OctoClass";
  static constexpr std::array<std::string_view, 2> names = {"S", "P"};
};

namespace bench {

namespace compiler = vornale::translator::compiler;
namespace cg = compiler::cg;
namespace ra = cg::ra;

constexpr bool isPair(OctoReg r) { return r >= OctoReg::p01; }
constexpr OctoReg single(std::size_t i) { return static_cast<OctoReg>(i); }
constexpr std::size_t pairIndex(OctoReg r) { return static_cast<std::size_t>(r) - 8; }

inline std::vector<OctoReg> regParts1(OctoReg r) {
  if (!isPair(r))
    return {r};
  return {single(2 * pairIndex(r)), single(2 * pairIndex(r) + 1)};
}
inline std::optional<OctoReg> lowRegPart(OctoReg r) {
  return isPair(r) ? std::optional(single(2 * pairIndex(r))) : std::nullopt;
}
inline std::optional<OctoReg> highRegPart(OctoReg r) {
  return isPair(r) ? std::optional(single(2 * pairIndex(r) + 1)) : std::nullopt;
}
inline std::int64_t regWidth(OctoReg r) { return isPair(r) ? 16 : 8; }

// `nodes` values of S (three in four) and P, with 8 interferences per node
// drawn at random (average degree 16) and a move for a tenth of them; with
// `records`, each value has a spill-conflict record whose spill and fill
// positions around each neighbour are its own (eight of each, shared by
// the neighbours in turn), and every spill position an output.
ra::RegisterAllocateInput<OctoClass, OctoReg> randomInput(std::size_t nodes, bool records) {
  using enum OctoReg;
  std::mt19937_64 random(nodes);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::vector<OctoClass> classes(nodes + 1);
  std::vector<compiler::IntSet> nbrs(nodes + 1), moves(nodes + 1);
  for (std::size_t i = 1; i <= nodes; ++i)
    classes[i] = below(4) == 0 ? OctoClass::P : OctoClass::S;
  for (std::size_t e = 0; e < 8 * nodes; ++e) {
    const auto a = 1 + below(nodes), b = 1 + below(nodes);
    if (a == b)
      continue;
    nbrs[a] = nbrs[a].insert(static_cast<std::int64_t>(b));
    nbrs[b] = nbrs[b].insert(static_cast<std::int64_t>(a));
  }
  for (std::size_t i = 1; i <= nodes; ++i) {
    const auto j = 1 + below(nodes);
    if (below(10) == 0 && j != i && classes[j] == classes[i] &&
        !nbrs[i].contains(static_cast<std::int64_t>(j))) {
      moves[i] = moves[i].insert(static_cast<std::int64_t>(j));
      moves[j] = moves[j].insert(static_cast<std::int64_t>(i));
    }
  }
  ra::NodeFacts<OctoClass> facts;
  for (std::size_t i = 1; i <= nodes; ++i)
    facts = facts.insert(static_cast<std::int64_t>(i), {classes[i], nbrs[i], moves[i]});
  compiler::IntMap<cg::SpillConflicts> conflicts;
  compiler::IntMap<cg::NodeOutput> outputs;
  constexpr std::int64_t positions = 8;
  constexpr std::int64_t fillsFrom = std::int64_t{1} << 32;
  for (std::size_t i = 1; records && i <= nodes; ++i) {
    cg::SpillConflicts record{{}, {}, {}, {}, nbrs[i], {false}};
    std::int64_t turn = 0;
    for (const std::int64_t k : nbrs[i]) {
      const std::int64_t at = positions * static_cast<std::int64_t>(i) + turn++ % positions;
      record.spillPos = record.spillPos.insert(k, at);
      record.fillPos = record.fillPos.insert(k, fillsFrom + at);
      outputs = outputs.insert(at, cg::NodeOutput{{}, {}, {1}, cg::NoTransfer{}});
    }
    conflicts = conflicts.insert(static_cast<std::int64_t>(i), std::move(record));
  }
  auto info = cg::newRegisterInfo<OctoClass, OctoReg>(
      {r0, r1, r2, r3, r4, r5, r6, r7, p01, p23, p45, p67},
      {{OctoClass::S, {r0, r1, r2, r3, r4, r5, r6, r7}}, {OctoClass::P, {p01, p23, p45, p67}}});
  return {std::move(info),
          false,
          std::move(conflicts),
          [](const OctoClass&) { return std::vector<OctoClass>{}; },
          {},
          std::move(outputs),
          std::nullopt,
          [](const auto&, std::int64_t candidate, std::int64_t partner) {
            return std::optional<ra::CoalesceChoice>(
                {std::min(candidate, partner), std::max(candidate, partner), std::nullopt});
          },
          {},
          {},
          [](std::int64_t) { return false; },
          ra::NoExtraNode{},
          std::move(facts)};
}

void allocate(benchmark::State& state, bool records) {
  const auto nodes = static_cast<std::size_t>(state.range(0));
  const auto input = randomInput(nodes, records);
  for (auto _ : state)
    benchmark::DoNotOptimize(ra::registerAllocate(input));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
}

void registerAllocateNodes(benchmark::State& state) { allocate(state, false); }
void registerAllocateNodesWithRecords(benchmark::State& state) { allocate(state, true); }

BENCHMARK(registerAllocateNodes)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(registerAllocateNodesWithRecords)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

} // namespace bench

BENCHMARK_MAIN();
