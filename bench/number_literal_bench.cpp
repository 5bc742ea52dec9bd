// How long a long number literal takes on each path of the expression
// parser: the quick path (the whole operand is the number) and the grammar
// (the number after a blank, or inside an expression). Each should grow
// about linearly with the number of digits.

#include "object/expr/parser.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vornale::translator::expr;

std::string decimalDigits(std::int64_t n) {
  std::string out;
  for (std::int64_t k = 0; k < n; ++k)
    out += static_cast<char>('0' + (k * 7 + 3) % 10);
  out[0] = '9';
  return out;
}

void parseOperand(benchmark::State& state, const std::string& text) {
  const ExpressionParser parser = expressionParser();
  for (auto _ : state) {
    auto result = parser.parseExpr(text);
    if (!result || !result->is<Value>())
      state.SkipWithError("the literal did not parse to a value");
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_DecimalQuickPath(benchmark::State& state) {
  parseOperand(state, decimalDigits(state.range(0)));
}
void BM_DecimalGrammarPath(benchmark::State& state) {
  parseOperand(state, " " + decimalDigits(state.range(0)));
}
void BM_DecimalInsideExpression(benchmark::State& state) {
  parseOperand(state, "1+" + decimalDigits(state.range(0)));
}
void BM_HexadecimalGrammarPath(benchmark::State& state) {
  parseOperand(state, " 0x" + std::string(static_cast<std::size_t>(state.range(0)), 'f'));
}

BENCHMARK(BM_DecimalQuickPath)->RangeMultiplier(5)->Range(8000, 1000000)->Complexity();
BENCHMARK(BM_DecimalGrammarPath)->RangeMultiplier(5)->Range(8000, 1000000)->Complexity();
BENCHMARK(BM_DecimalInsideExpression)->RangeMultiplier(5)->Range(8000, 1000000)->Complexity();
BENCHMARK(BM_HexadecimalGrammarPath)->RangeMultiplier(5)->Range(8000, 1000000)->Complexity();

} // namespace

BENCHMARK_MAIN();
