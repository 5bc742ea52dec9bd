// How long the assembler's command-line grammar takes over long command
// lines: many repeated options, many file arguments, and one long group of
// short switches. Each should grow linearly with the length of the line.

#include "common/options.hpp"
#include "common/top_level.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vornale::common;

enum class BenchCore : std::uint8_t { Plain };
using BenchOptions = options::Options<BenchCore>;

const ToolArch assembler =
    newToolArch({vornale::translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                Tool::Assembler, "gorvel");

const auto& grammar() {
  static const auto parser = commandLineGrammar<BenchCore>(
      assembler, options::defaultOptions(BenchCore::Plain), {}, anyFileArguments<BenchCore>());
  return parser;
}

void parseAll(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    auto result = cli::parse(grammar(), args);
    if (!std::holds_alternative<BenchOptions>(result))
      state.SkipWithError("the command line did not parse");
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}

// -I DIR, N times.
void BM_RepeatedIncludeOptions(benchmark::State& state) {
  std::vector<std::string> args;
  for (std::int64_t k = 0; k < state.range(0); ++k)
    args.insert(args.end(), {"-I", "dir" + std::to_string(k)});
  parseAll(state, args);
}
BENCHMARK(BM_RepeatedIncludeOptions)->RangeMultiplier(2)->Range(5000, 40000)->Complexity();

// N file arguments.
void BM_FileArguments(benchmark::State& state) {
  std::vector<std::string> args;
  for (std::int64_t k = 0; k < state.range(0); ++k)
    args.push_back("file" + std::to_string(k) + ".o");
  parseAll(state, args);
}
BENCHMARK(BM_FileArguments)->RangeMultiplier(2)->Range(1000, 8000)->Complexity();

// One argument "-lggg...g" of N letters and a file.
void BM_ShortSwitchGroup(benchmark::State& state) {
  parseAll(state, {"-l" + std::string(static_cast<std::size_t>(state.range(0)) - 1, 'g'), "a.s"});
}
BENCHMARK(BM_ShortSwitchGroup)->RangeMultiplier(2)->Range(15000, 120000)->Complexity();

} // namespace

BENCHMARK_MAIN();
