#include "debugger/expression/evaluate_dwarf.hpp"

#include "debugger/dwarf/read.hpp"
#include "debugger/kernel/debug_info.hpp"
#include "debugger/kernel/debug_info_types.hpp"
#include "debugger/target/description.hpp"

#include <memory>
#include <utility>

namespace vornale::debugger::expression {
namespace {

using translator::target::nut::Reg;

using RegisterValueCallback = std::function<std::expected<NutValue, std::string>(const Reg&)>;

RegisterValueCallback registerValueCallback(const EvaluatorValues& values) {
  return [view = values.currentView](const Reg& reg) -> std::expected<NutValue, std::string> {
    if (!view.get())
      return std::unexpected(std::string(noCoreMessage));
    return view.get()->registerValue(frame::ViewRegisterArgument{reg, std::nullopt});
  };
}

} // namespace

EvaluatorValues evaluatorValues(const target::DebuggerConfig& config, Endian endian,
                                std::optional<frame::ViewFunction> viewFunction,
                                std::optional<target::Core> core, const EvalContext<Reg>& context) {
  const auto& debugInfo = context.debugInfo;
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
  if (const auto& view = values.currentView.get())
    return std::cref(*view);
  return std::unexpected(std::string(noCoreMessage));
}

EvalContextDWARFNut sharedEvalContextDWARF(std::shared_ptr<const EvaluatorValues> values,
                                           FunctionEntry func, std::optional<Endian> override) {
  const RegisterValueCallback registerValue = registerValueCallback(*values);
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
        const auto& location = values->scope.scopeLocation;
        if (!values->debugInfo)
          return std::unexpected(std::string("not possible to get CFA - no debug info"));
        if (!location)
          return std::unexpected(std::string("not possible to get CFA - no location"));
        return values->debugInfo->_cfiLookup->lookup<NutValue>(registerValue, nested,
                                                               location->locAdr);
      },
      .genericType = values->typeSystem.get().ulonglong,
      .func = std::move(func),
      .typeValue =
          [values](const DQT& type, std::int64_t n) {
            return values->valueAssembleModule.get().normalizedValue(type, n);
          },
      .lookupType = [values](const file::dwarf::RefDIE& ref) -> std::optional<DQT> {
        if (!values->debugInfo)
          return std::nullopt;
        return kernel::dqtFromRefSafe(*values->debugInfo, ref);
      },
  };
}

EvalContextDWARFNut evalContextDWARF(const EvaluatorValues& values, FunctionEntry func,
                                     std::optional<Endian> override) {
  return sharedEvalContextDWARF(std::make_shared<const EvaluatorValues>(values), std::move(func),
                                override);
}

} // namespace vornale::debugger::expression
