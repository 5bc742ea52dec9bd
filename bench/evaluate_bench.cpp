// What one check of a breakpoint condition costs, for `g == 1000` (a global
// int in simulated RAM) and for `ps->b + sv.a * 2 > 7` (a member through a
// pointer, a member of a record, arithmetic and a comparison), on a real Nut
// core. A breakpoint keeps its condition parsed and typed, so a hit runs the
// evaluation service over the kept condition, as the breakpoint inspection
// does (`BM_Condition*`). The three steps of a check from text already
// parsed (`BM_Step*`, and `BM_Typed*` for the whole of them) show where the
// time goes. Each benchmark also counts the allocations of one check.

#include "allocation_count.hpp"

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/services.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using vornale::bench::allocations;

namespace debugger = vornale::debugger;
namespace expression = vornale::debugger::expression;
namespace nut = vornale::debugger::target::nut;
using vornale::translator::target::nut::Reg;

const debugger::target::DebuggerConfig& nutConfig() {
  static const auto config = [] {
    const auto& options = vornale::translator::target::nut::defaultOptionsNut();
    return nut::newDebuggerConfig(options, vornale::translator::target::nut::configNut(options), {},
                                  {}, {});
  }();
  return config;
}

expression::ExpressionPtr<Reg> parsed(const std::string& text) {
  static const auto parser = nut::parserConfigNut(
      vornale::common::Language::C, vornale::translator::target::nut::defaultOptionsNut());
  return *expression::parseExpression(expression::nutRegisterDescription(), parser, text);
}

const std::shared_ptr<const debugger::kernel::ProgramDebugInfo>& program() {
  static const auto info = expression::test::variableProgram();
  return info;
}

// The expression's value: built and evaluated.
expression::NutValue evaluated(const debugger::target::Core& core,
                               const expression::ParsedExpression<Reg>& condition) {
  const expression::EvalContext<Reg> context{{}, program(), expression::globalContext()};
  const auto typed = expression::buildTree(nutConfig(), context, condition);
  if (!typed)
    std::abort();
  const auto value = expression::evaluator(
                         vornale::file::dwarf::registerOfOrdinal<Reg>, nut::testing::registerText,
                         nutConfig(), vornale::translator::clang::Endian::BigEndian,
                         debugger::frame::ViewFunction(nut::targetViewNut), core, context)
                         .evaluate(condition, typed->tree);
  if (!value)
    std::abort();
  return *value;
}

// The condition's value as a truth value.
bool check(const debugger::target::Core& core, const expression::ParsedExpression<Reg>& condition) {
  return std::get<expression::IntegralValue<Reg, expression::DQT>>(evaluated(core, condition))
             .integer != 0;
}

// A core where g = 1000, sv = {3, 4} and ps points to sv.
debugger::target::Core preparedCore() {
  const debugger::target::Core core = nut::testing::coreOf(nut::testing::newState());
  for (const char* assignment : {"g = 1000", "sv.a = 3", "sv.b = 4", "ps = &sv"})
    (void)evaluated(core, *parsed(assignment));
  return core;
}

// The condition as a breakpoint keeps it: parsed, typed in its context.
debugger::kernel::CompiledCondition compiled(const debugger::target::ExpressionServices& services,
                                             const std::string& text) {
  debugger::kernel::CompiledCondition condition;
  condition.endian = vornale::translator::clang::Endian::BigEndian;
  condition.parsed = parsed(text);
  condition.context = std::make_shared<const expression::EvalContext<Reg>>(
      expression::EvalContext<Reg>{{}, program(), expression::globalContext()});
  const auto tree = services.typeCheck(nutConfig(), *condition.context, *condition.parsed);
  if (!tree)
    std::abort();
  condition.tree = *tree;
  return condition;
}

// The loop of a benchmark over one check, with the allocations per check.
template <typename Check> void timeChecks(benchmark::State& state, const Check& check) {
  const auto before = allocations.load();
  for (auto _ : state)
    benchmark::DoNotOptimize(check());
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

// Checks of the kept condition through the evaluation service.
void runKeptChecks(benchmark::State& state, const std::string& text) {
  const debugger::target::Core core = preparedCore();
  const auto services = expression::nutExpressionServices();
  const auto condition = compiled(services, text);
  const debugger::frame::ViewFunction view(nut::targetViewNut);
  const auto holds = [&] {
    const auto value = services.evaluateCondition(nutConfig(), condition, view, core);
    if (!value)
      std::abort();
    return std::get<expression::IntegralValue<Reg, expression::DQT>>(*value).integer != 0;
  };
  if (!holds())
    std::abort();
  timeChecks(state, holds);
}

// Checks that type the parsed condition again each time.
void runTypedChecks(benchmark::State& state, const std::string& text) {
  const debugger::target::Core core = preparedCore();
  const auto condition = parsed(text);
  if (!check(core, *condition))
    std::abort();
  timeChecks(state, [&] { return check(core, *condition); });
}

void BM_ConditionGlobalEquals(benchmark::State& state) { runKeptChecks(state, "g == 1000"); }
void BM_ConditionMembersArithmetic(benchmark::State& state) {
  runKeptChecks(state, "ps->b + sv.a * 2 > 7");
}
void BM_TypedGlobalEquals(benchmark::State& state) { runTypedChecks(state, "g == 1000"); }
void BM_TypedMembersArithmetic(benchmark::State& state) {
  runTypedChecks(state, "ps->b + sv.a * 2 > 7");
}

// The three steps of one check apart, to show where the time goes.
void BM_StepBuildTree(benchmark::State& state) {
  const auto condition = parsed("g == 1000");
  const expression::EvalContext<Reg> context{{}, program(), expression::globalContext()};
  timeChecks(state, [&] { return expression::buildTree(nutConfig(), context, *condition); });
}
void BM_StepEvaluator(benchmark::State& state) {
  const debugger::target::Core core = preparedCore();
  const expression::EvalContext<Reg> context{{}, program(), expression::globalContext()};
  timeChecks(state, [&] {
    return expression::evaluator(vornale::file::dwarf::registerOfOrdinal<Reg>,
                                 nut::testing::registerText, nutConfig(),
                                 vornale::translator::clang::Endian::BigEndian,
                                 debugger::frame::ViewFunction(nut::targetViewNut), core, context);
  });
}
void BM_StepEvaluate(benchmark::State& state) {
  const debugger::target::Core core = preparedCore();
  const auto condition = parsed("g == 1000");
  const expression::EvalContext<Reg> context{{}, program(), expression::globalContext()};
  const auto typed = expression::buildTree(nutConfig(), context, *condition);
  const auto module = expression::evaluator(
      vornale::file::dwarf::registerOfOrdinal<Reg>, nut::testing::registerText, nutConfig(),
      vornale::translator::clang::Endian::BigEndian,
      debugger::frame::ViewFunction(nut::targetViewNut), core, context);
  timeChecks(state, [&] { return module.evaluate(*condition, typed->tree); });
}

} // namespace

BENCHMARK(BM_StepBuildTree);
BENCHMARK(BM_StepEvaluator);
BENCHMARK(BM_StepEvaluate);
BENCHMARK(BM_ConditionGlobalEquals);
BENCHMARK(BM_ConditionMembersArithmetic);
BENCHMARK(BM_TypedGlobalEquals);
BENCHMARK(BM_TypedMembersArithmetic);

BENCHMARK_MAIN();
