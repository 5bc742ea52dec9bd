// What "var-update" costs over many objects: a root array object of n
// elements whose n listed children are leaves, each evaluated again on a
// real Nut core (typed where the thread stands, register A read through the
// core's view, the value shown and compared) and stored back, for n = 1,000
// and 10,000. The update works on one copy of the table, so the time grows
// with n, not with n squared.

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/variables/variable.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

namespace debugger = vornale::debugger;
namespace expression = vornale::debugger::expression;
namespace c = vornale::translator::compiler;
using vornale::translator::target::nut::Reg;

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for every context and table made from it.
const debugger::target::DebuggerConfig& nutConfig() {
  static const auto config = [] {
    const auto& options = vornale::translator::target::nut::defaultOptionsNut();
    return debugger::target::nut::newDebuggerConfig(
        options, vornale::translator::target::nut::configNut(options), {}, {}, {});
  }();
  return config;
}

// The parser is a function-local static, set up for C on the first call and used again afterwards.
// The text has to be a valid expression, since the result is dereferenced directly.
expression::ExpressionPtr<Reg> parsed(const std::string& text) {
  static const auto parser = debugger::target::nut::parserConfigNut(
      vornale::common::Language::C, vornale::translator::target::nut::defaultOptionsNut());
  return *expression::parseExpression(expression::nutRegisterDescription(), parser, text);
}

// Register A, parsed once for every object.
const expression::ExpressionPtr<Reg>& registerA() {
  static const auto parsedA = parsed("$a");
  return parsedA;
}

// Makes an object that has not been evaluated yet: no typed expression, and an error in place of
// the value. Root and children all share the one parsed expression of register A, so building a
// large table parses nothing again. The caller passes a type for the array and none for the
// leaves.
expression::Variable objectOf(std::string name, std::optional<expression::DQT> type) {
  return expression::Variable{._varName = std::move(name),
                              ._varSuffix = std::nullopt,
                              ._varFrame = expression::Floating{},
                              ._varParsedExpr = registerA(),
                              ._varExpr = nullptr,
                              ._varFrozen = false,
                              ._varUpdateRange = std::nullopt,
                              ._varFormat =
                                  vornale::debugger::kernel::interaction::Format::FormatNatural,
                              ._varChanged = false,
                              ._varTypeChanged = false,
                              ._varValue = std::unexpected(std::string("unknown")),
                              ._varType = std::move(type),
                              ._varLanguage = vornale::common::Language::C};
}

// Gathers what varUpdate needs to evaluate against the given core without a loaded program: the
// lookups get no debug info, and characters are displayed through an identity mapping.
debugger::VarEvalContext evalContext(const debugger::target::Core& core) {
  const auto& config = nutConfig();
  const vornale::debugger::kernel::interaction::CharMapping identity = [](char32_t ch) {
    return ch;
  };
  return debugger::VarEvalContext{
      .dconf = config,
      .tview = debugger::target::nut::targetViewNut,
      .endian = vornale::translator::clang::Endian::LittleEndian,
      .newEvalContext =
          [](const std::optional<debugger::Location>&) {
            // The location is ignored: whatever place is asked for, the result is the same global
            // context that the evalContext member holds.
            return expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()};
          },
      .evalContext = expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()},
      .thread = debugger::kernel::Thread{},
      .core = core,
      .variableDisplay =
          debugger::kernel::interaction::VariableDisplay{
              .safeLookupDIE =
                  [](const vornale::file::dwarf::RefDIE& ref) {
                    // The cast gives the null pointer its pointee type, which a bare nullptr
                    // lacks. The expressions here read only a register, so there is no program
                    // debug info to hand over.
                    return debugger::kernel::safeLookupDIE(
                        static_cast<const debugger::kernel::ProgramDebugInfo*>(nullptr), ref);
                  },
              .addressConversion = std::make_shared<const debugger::target::AddressConversion>(
                  debugger::target::AddressConversion{debugger::target::nut::addressToNumberNut,
                                                      {}}),
              .cconv = identity,
              .formatter = std::nullopt,
              .mDi = nullptr,
              .vdvalueAssembleModule = std::make_shared<const expression::ValueAssembleModule>(
                  expression::valueAssembler(config.createAddress, config.targetTypeConfig, nullptr,
                                             vornale::translator::clang::Endian::LittleEndian)),
          },
  };
}

// The array object "arr" of n elements with its n children listed: leaves
// that read register A.
debugger::Variables listedArray(std::int64_t n) {
  // The element type is the configured type of register A, which is also what each leaf reads.
  const expression::DQT element = nutConfig().registerType(Reg::Reg_A);
  const expression::DQT array(c::XQualType<expression::TypeAnnotation>{
      {},
      c::Array<expression::TypeAnnotation>{c::ArraySizeConst{static_cast<std::uint64_t>(n)},
                                           c::ArraySizeModifier::ArrayNormal, element},
      expression::InternalQT{}});
  debugger::Variables table = debugger::newVariables;
  // An object is entered twice, by name in _varMap and by node number in _varTree, and both
  // entries must use the same number. The array takes node 2 and hangs below rootNode.
  table._varMap["arr"] = 2;
  table._varTree.insertNode(2, objectOf("arr", array));
  table._varTree.insertEdge(debugger::rootNode, 2, {});
  for (std::int64_t i = 0; i < n; ++i) {
    // Children are numbered on from the array's node 2: with n = 1,000, "arr.0" is node 3 and
    // "arr.999" is node 1,002. The numbers must stay distinct from each other and from the
    // array's.
    const vornale::common::Node node = 3 + i;
    const std::string name = "arr." + std::to_string(i);
    table._varMap[name] = node;
    table._varTree.insertNode(node, objectOf(name, std::nullopt));
    // This edge is what lists the child under the array. It is added after the child's node, so
    // both of its ends exist by then.
    table._varTree.insertEdge(2, node, {});
  }
  return table;
}

// The core is set up once and its register A is not changed between iterations, which is why the
// measured updates find the same values again.
void BM_VarUpdateOfListedChildren(benchmark::State& state) {
  const auto core = vornale::debugger::target::nut::testing::coreOf(
      vornale::debugger::target::nut::testing::newState());
  const debugger::VarEvalContext context = evalContext(core);
  // The first update stores every child's first value; the measured ones
  // find nothing changed.
  const debugger::Variables table =
      debugger::varUpdate(context, std::nullopt, listedArray(state.range(0)))->second;
  // Every iteration starts from the same table and drops the updated one, so the work does not
  // depend on how many iterations ran before.
  for (auto _ : state)
    benchmark::DoNotOptimize(debugger::varUpdate(context, std::nullopt, table));
  // Counts the n children and leaves out the array itself. With time linear in n the rate is about
  // the same for both sizes; with n squared, the step from 1,000 to 10,000 would take a hundred
  // times as long and cut the rate to about a tenth.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VarUpdateOfListedChildren)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
