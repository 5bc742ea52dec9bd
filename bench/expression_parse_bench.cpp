// What parsing a debugger expression costs: one token (mostly building the
// grammar, done on every call), a breakpoint condition of 20 tokens, as a
// user types it, and the worst cases the parse entries accept,
// 4,096 tokens each: a left-recursive "+" chain, a right-recursive "=" chain,
// parentheses nested as deep as allowed, and "*5+*5+...", which has 2^n
// readings (the whole-text entry counts them, the leading entry reads one).

#include "debugger/expression/syntax/parser.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "object/nut/options.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace expression = vornale::debugger::expression;
using vornale::translator::target::nut::Reg;

const expression::ParserConfig<Reg>& nutConfig() {
  static const auto config = vornale::debugger::target::nut::parserConfigNut(
      vornale::common::Language::C, vornale::translator::target::nut::defaultOptionsNut());
  return config;
}

std::string repeated(std::string first, const std::string& step, std::size_t tokensPerStep,
                     std::size_t tokens, std::size_t firstTokens) {
  for (std::size_t count = firstTokens; count + tokensPerStep <= tokens; count += tokensPerStep)
    first += step;
  return first;
}

// 20 tokens.
const std::string condition = "i++ >= 10 && p->next != 0 || (flags & 0x40) == $a + 1";
// 4,096 tokens each.
const std::string plusChain = repeated("-1", "+1", 2, 4096, 2);
const std::string storeChain = repeated("a", "=a", 2, 4095, 1) + "++";
const std::string nested = [] {
  const std::string group = std::string(256, '(') + "x" + std::string(256, ')'); // 513 tokens
  std::string text = group;
  for (int k = 1; k < 7; ++k)
    text += "+" + group;
  return repeated(text, "+1", 2, 4095, 7 * 513 + 6) + "++";
}();
const std::string starChain = repeated("*5", "+*5", 3, 4094, 2) + "+5";

template <bool whole> void parseText(benchmark::State& state, const std::string& text) {
  const auto& registers = expression::nutRegisterDescription();
  for (auto _ : state) {
    if constexpr (whole) {
      auto parsed = expression::parseExpression(registers, nutConfig(), text);
      benchmark::DoNotOptimize(parsed);
    } else {
      auto parsed = expression::parseExpressionUnconsumed(registers, nutConfig(), text);
      if (!parsed)
        state.SkipWithError(expression::showExprParseError(parsed.error()).c_str());
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["tokens"] =
      static_cast<double>(expression::tokenize(registers, nutConfig(), text).size());
}

void BM_OneToken(benchmark::State& state) { parseText<true>(state, "x"); }
void BM_Condition(benchmark::State& state) { parseText<true>(state, condition); }
void BM_PlusChain(benchmark::State& state) { parseText<true>(state, plusChain); }
void BM_StoreChain(benchmark::State& state) { parseText<true>(state, storeChain); }
void BM_NestedParentheses(benchmark::State& state) { parseText<true>(state, nested); }
void BM_StarChainCounted(benchmark::State& state) { parseText<true>(state, starChain); }
void BM_StarChainLeading(benchmark::State& state) { parseText<false>(state, starChain); }

BENCHMARK(BM_OneToken)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Condition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlusChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedParentheses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarChainCounted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarChainLeading)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
