// The register allocator on random functions of 1,000, 5,000 and 20,000
// nodes (average degree 16, a tenth of the nodes with a move) on the target
// with four single registers and two pairs of them, in nodes allocated per
// second. The time per node should grow at most threefold from the smallest
// to the largest, which the persistent interference graph makes possible.

#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>

namespace {

namespace cg = vornale::translator::compiler::cg;
namespace at = cg::ra::allocate_test;
using cg::test_targets::PairTarget;

void registerAllocateNodes(benchmark::State& state) {
  const auto nodes = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 random(nodes);
  const at::Draw draw = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // A degree drawn up to 32 averages 16.
  const auto f = at::randomFunction<PairTarget>(draw, {nodes, nodes, 32});
  const auto input = at::inputOf<PairTarget>(f);
  for (auto _ : state)
    benchmark::DoNotOptimize(cg::ra::registerAllocate(input));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
}
BENCHMARK(registerAllocateNodes)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
