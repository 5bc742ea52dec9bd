#include "debugger/expression/evaluate.hpp"

#include "debugger/dwarf/read.hpp"
#include "debugger/kernel/debug_info.hpp"
#include "debugger/kernel/debug_info_types.hpp"
#include "debugger/target/description.hpp"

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
  const common::Lazy<TypeSystem>& types = program.typeSystem;
  const common::Lazy<ValueAssembleModule> assembler(
      [createAddress = config.createAddress, lookup = program.typeLookup, endian] {
        return valueAssembler(createAddress, lookup, endian);
      });
  const auto intConstant = [assembler, types](std::int64_t n) {
    return common::Lazy<std::expected<ConstantLeaf, std::string>>(
        [assembler, types, n] { return assembler.get().newValue(types.get().int_, n); });
  };
  return EvaluatorValues{
      .debugInfo = debugInfo,
      .scope = context.scope,
      .endian = endian,
      .valueAssembleModule = assembler,
      .targetTypeConfig = program.targetTypeConfig,
      .typeSystem = types,
      .currentView = common::Lazy<std::optional<frame::TargetView>>(
          [viewFunction = std::move(viewFunction),
           core = std::move(core)]() -> std::optional<frame::TargetView> {
            if (!viewFunction || !*viewFunction || !core)
              return std::nullopt;
            return (*viewFunction)(*core);
          }),
      .intZero = intConstant(0),
      .intOne = intConstant(1),
  };
}

std::expected<frame::TargetView, std::string> currentViewOrFailure(const EvaluatorValues& values) {
  if (const auto& view = values.currentView.get())
    return *view;
  return std::unexpected(std::string(noCoreMessage));
}

EvalContextDWARFNut evalContextDWARF(const EvaluatorValues& values, FunctionEntry func,
                                     std::optional<Endian> override) {
  const RegisterValueCallback registerValue = registerValueCallback(values);
  return EvalContextDWARFNut{
      .registerValue = registerValue,
      .readMemory = [values, override](const FullAddress& address, std::int64_t count)
          -> std::expected<std::int64_t, std::string> {
        const auto view = currentViewOrFailure(values);
        if (!view)
          return std::unexpected(view.error());
        const auto units = view->readMemory(address, count);
        if (!units)
          return std::unexpected(units.error());
        return values.valueAssembleModule.get().combineValueBytes(override, *units);
      },
      .lookupRowCFI = [debugInfo = values.debugInfo, location = values.scope.scopeLocation,
                       registerValue](const EvalContextDWARFNut::NestedEvaluator& nested)
          -> std::expected<std::optional<file::dwarf::RowCFI<Reg, NutValue>>, std::string> {
        if (!debugInfo)
          return std::unexpected(std::string("not possible to get CFA - no debug info"));
        if (!location)
          return std::unexpected(std::string("not possible to get CFA - no location"));
        return debugInfo->_cfiLookup->lookup<NutValue>(registerValue, nested, location->locAdr);
      },
      .genericType = values.typeSystem.get().ulonglong,
      .func = std::move(func),
      .typeValue =
          [assembler = values.valueAssembleModule](const DQT& type, std::int64_t n) {
            return assembler.get().normalizedValue(type, n);
          },
      .lookupType = [debugInfo =
                         values.debugInfo](const file::dwarf::RefDIE& ref) -> std::optional<DQT> {
        if (!debugInfo)
          return std::nullopt;
        return kernel::dqtFromRefSafe(*debugInfo, ref);
      },
  };
}

} // namespace vornale::debugger::expression
