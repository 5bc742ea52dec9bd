/*
 * Collects an evaluator's inputs into the values that its evaluations share, and builds over them
 * the callbacks through which DWARF expressions reach registers, memory, call frame rows and
 * types. One template builds the callbacks for both lifetimes: over a plain pointer they borrow
 * the values, over a shared pointer they keep a copy alive. The view of the core is made on first
 * use, so a missing core is no obstacle to building anything and shows up only when a register or
 * memory is read.
 */
#include "debugger/expression/evaluation/evaluate_dwarf.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "debugger/target/description.hpp"

#include <memory>
#include <utility>

namespace vornale::debugger::expression {
namespace {

using translator::target::nut::Reg;

// The register callback over a pointer to the values, shared or borrowed.
template <typename Values> auto registerValueOver(Values values) {
  return [values](const Reg& reg) -> std::expected<NutValue, std::string> {
    // The view is asked for in each call and not when the callback is made, so the callback can be
    // built where no core exists.
    const auto& view = values->currentView.get();
    if (!view)
      return std::unexpected(std::string(noCoreMessage));
    return view->registerValue(frame::ViewRegisterArgument{reg, std::nullopt});
  };
}

// The callbacks over a pointer to the values, shared or borrowed. A
// borrowed pointer makes callbacks that fit in their function objects, so
// that building them allocates nothing.
template <typename Values>
EvalContextDWARFNut callbacksOver(Values values, FunctionEntry func,
                                  std::optional<Endian> override) {
  // The frame row lookup captures this callback too, so that frame rules see the same registers as
  // the expression itself.
  const auto registerValue = registerValueOver(values);
  // The generic type is fetched while the context is built, unlike the view, which waits for a
  // callback. The byte order override affects memory reads only.
  return EvalContextDWARFNut{
      .registerValue = registerValue,
      .readMemory = [values, override](const FullAddress& address, std::int64_t count)
          -> std::expected<std::int64_t, std::string> {
        const auto view = currentViewOrFailure(*values);
        if (!view)
          return std::unexpected(view.error());
        const auto units = view->get().readMemory(address, count);
        if (!units)
          return std::unexpected(units.error());
        return values->valueAssembleModule.get().combineValueBytes(override, *units);
      },
      .lookupRowCFI = [values, registerValue](const EvalContextDWARFNut::NestedEvaluator& nested)
          -> std::expected<std::optional<file::dwarf::RowCFI<Reg, NutValue>>, std::string> {
        // A row needs debug info to search and a location to search for. Each lack has its own
        // message, and debug info is checked first because it is dereferenced below.
        const auto& location = values->scope.scopeLocation;
        if (!values->debugInfo)
          return std::unexpected(std::string("not possible to get CFA - no debug info"));
        if (!location)
          return std::unexpected(std::string("not possible to get CFA - no location"));
        // The type of the values is a template parameter, so the word template is needed for the <
        // to open an argument list.
        return values->debugInfo->_cfiLookup->template lookup<NutValue>(registerValue, nested,
                                                                        location->locAdr);
      },
      .genericType = values->typeSystem.get().ulonglong,
      .func = std::move(func),
      .typeValue =
          [values](const DQT& type, std::int64_t n) {
            return values->valueAssembleModule.get().normalizedValue(type, n);
          },
      .lookupType = [values](const file::dwarf::RefDIE& ref) -> std::optional<DQT> {
        // Without debug info a type reference simply has no type; this is not reported as an
        // error.
        if (!values->debugInfo)
          return std::nullopt;
        return kernel::dqtFromRefSafe(*values->debugInfo, ref);
      },
  };
}

} // namespace

EvaluatorValues evaluatorValues(const target::DebuggerConfig& config, Endian endian,
                                std::optional<frame::ViewFunction> viewFunction,
                                std::optional<target::Core> core, const EvalContext<Reg>& context) {
  const auto& debugInfo = context.debugInfo;
  // The program's types are derived in one place and passed to the assembler as well as to the
  // result, so both share one type configuration.
  const ProgramTypes program = programTypes(config.targetTypeConfig, debugInfo);
  KeptAssembler assembler = programValueAssembler(program, config.createAddress, endian);
  return EvaluatorValues{
      .debugInfo = debugInfo,
      .scope = context.scope,
      .endian = endian,
      .valueAssembleModule = std::move(assembler.module),
      .targetTypeConfig = program.targetTypeConfig,
      .typeSystem = program.typeSystem,
      .recordLayouts = program.recordLayouts,
      .currentView = common::Lazy<std::optional<frame::TargetView>>(
          [viewFunction = std::move(viewFunction),
           core = std::move(core)]() -> std::optional<frame::TargetView> {
            // The optional may be set and still hold an empty function, so both are tested before
            // the call.
            if (!viewFunction || !*viewFunction || !core)
              return std::nullopt;
            return (*viewFunction)(*core);
          }),
      .intZero = std::move(assembler.intZero),
      .intOne = std::move(assembler.intOne),
  };
}

std::expected<std::reference_wrapper<const frame::TargetView>, std::string>
currentViewOrFailure(const EvaluatorValues& values) {
  // The reference returned points into the lazy view kept by the values, so it is valid only as
  // long as they are.
  if (const auto& view = values.currentView.get())
    return std::cref(*view);
  return std::unexpected(std::string(noCoreMessage));
}

EvalContextDWARFNut borrowedEvalContextDWARF(const EvaluatorValues& values, FunctionEntry func,
                                             std::optional<Endian> override) {
  return callbacksOver(&values, std::move(func), override);
}

// The values are copied once, and the callbacks share that copy, so the context may outlive the
// argument.
EvalContextDWARFNut evalContextDWARF(const EvaluatorValues& values, FunctionEntry func,
                                     std::optional<Endian> override) {
  return callbacksOver(std::make_shared<const EvaluatorValues>(values), std::move(func), override);
}

} // namespace vornale::debugger::expression
