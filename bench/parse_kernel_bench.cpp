// What failure costs in the parser kernel: a choice whose first N
// alternatives fail without consuming input before the last one succeeds,
// the same choice hidden behind an optional part (as the expression
// grammar's prefix operators are), a whole parse that fails so that its
// message is built, and one operand of the expression grammar.

#include "common/parse/parse.hpp"
#include "object/expr/parser.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

namespace p = vornale::common::parse;

// N keywords that do not match, then the one that does.
p::Parser<std::string> keywords(std::int64_t failing) {
  std::vector<p::Parser<std::string>> alternatives;
  for (std::int64_t k = 0; k < failing; ++k)
    alternatives.push_back(p::chunk("key" + std::to_string(k)));
  alternatives.push_back(p::chunk("last"));
  return p::choice(std::move(alternatives));
}

void BM_FailingAlternatives(benchmark::State& state) {
  const p::Parser<std::string> parser = keywords(state.range(0));
  for (auto _ : state) {
    auto parsed = p::parseText(parser, "", "last");
    if (!parsed)
      state.SkipWithError("the last alternative did not match");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FailingAlternatives)->RangeMultiplier(4)->Range(1, 64)->Complexity();

// An optional, hidden choice that fails as a whole, then the text itself.
void BM_HiddenFailingChoice(benchmark::State& state) {
  std::vector<p::Parser<std::string>> alternatives;
  for (std::int64_t k = 0; k < state.range(0); ++k)
    alternatives.push_back(p::chunk("key" + std::to_string(k)));
  const auto parser =
      p::seq(p::maybe(p::hidden(p::choice(std::move(alternatives)))), p::chunk("text"));
  for (auto _ : state) {
    auto parsed = p::parseText(parser, "", "text");
    if (!parsed)
      state.SkipWithError("the text did not match");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HiddenFailingChoice)->RangeMultiplier(4)->Range(1, 64)->Complexity();

// Every alternative fails: the error and its message are built.
void BM_FailedParseMessage(benchmark::State& state) {
  const p::Parser<std::string> parser = keywords(state.range(0));
  for (auto _ : state) {
    auto parsed = p::parseText(parser, "", "none");
    if (parsed)
      state.SkipWithError("an alternative matched");
    benchmark::DoNotOptimize(p::errorTextMultiLine(parsed.error()));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FailedParseMessage)->RangeMultiplier(4)->Range(1, 64)->Complexity();

void BM_ExpressionOperand(benchmark::State& state) {
  const auto parser = vornale::translator::expr::expressionParser();
  for (auto _ : state) {
    auto parsed = parser.parseExpr("(17 & 63) * 4 + 1");
    if (!parsed)
      state.SkipWithError("the operand did not parse");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ExpressionOperand);

} // namespace

BENCHMARK_MAIN();
