/*
 * Gathers what one run of the type checker starts from. The context functions combine a value
 * history, the debug information and the scope found for a location, and the environment's
 * constructor takes that context together with the debugger configuration. The constructor
 * computes no types itself: it gives its derived members functions that call get() on the values
 * they build on. A request for the conversions therefore pulls in the type lookup, then the type
 * system, then the type configuration.
 */
#include "debugger/expression/tree_builder.hpp"

#include "debugger/kernel/debug_info.hpp"
#include "debugger/kernel/debug_info_types.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/data.hpp"
#include "object/nut/instruction.hpp"

#include <utility>

namespace vornale::debugger::expression {

using translator::target::nut::Reg;

// Starts from an empty value history, so there are no earlier results for the expression to refer
// to.
template <typename R>
EvalContext<R> newEvalContext(const kernel::EntryPredicate& filter,
                              std::shared_ptr<const kernel::DebugInfo<R>> debugInfo,
                              const std::optional<Location>& location) {
  return newEvalContextHistory<R>({}, filter, std::move(debugInfo), location);
}

template <typename R>
EvalContext<R> newEvalContextHistory(ValueHistory<R> history, const kernel::EntryPredicate& filter,
                                     std::shared_ptr<const kernel::DebugInfo<R>> debugInfo,
                                     const std::optional<Location>& location) {
  // A scope lookup needs both the debug information and a location; with either missing, names are
  // resolved in the global scope. This has to come before the return, which moves debugInfo away.
  ScopeContext scope =
      debugInfo && location ? debugInfo->_scopeContext(filter, *location) : globalContext();
  return EvalContext<R>{std::move(history), std::move(debugInfo), std::move(scope)};
}

translator::compiler::QualifierSet targetMemoryQualifiers(const TargetTypeConfig& config) {
  translator::compiler::QualifierSet qualifiers;
  for (const auto& [qualifier, memory] : config.memories)
    qualifiers.insert(qualifier);
  return qualifiers;
}

// Members are initialised in the order the class declares them, and the captures below copy
// members such as targetTypeConfig_. A member must therefore be declared after the ones its
// function captures, or it would copy an uninitialised value.
TreeBuilderEnv::TreeBuilderEnv(const target::DebuggerConfig& config,
                               const EvalContext<Reg>& context)
    : debugInfo_(context.debugInfo), valueHistory_(context.valueHistory), scope_(context.scope),
      registerType_(config.registerType), registerArray_(config.registerArray),
      targetTypeConfig_([makeConfig = config.targetTypeConfig, debugInfo = context.debugInfo] {
        // The configuration function gets a plain pointer, which is null when no debug information
        // is loaded. The captured shared pointer keeps the information alive until this runs.
        return makeConfig(debugInfo.get());
      }),
      targetMemoryQualifiers_([typeConfig = targetTypeConfig_] {
        // The namespace qualification makes the name refer to the free function rather than to
        // anything of that name in the class.
        return expression::targetMemoryQualifiers(typeConfig.get());
      }),
      typeSystem_([typeConfig = targetTypeConfig_, debugInfo = context.debugInfo] {
        return expression::typeSystem(typeConfig.get(), debugInfo.get());
      }),
      typeLookup_(
          [typeConfig = targetTypeConfig_, types = typeSystem_, debugInfo = context.debugInfo] {
            return newTypeLookup(typeConfig.get(), types.get(), debugInfo,
                                 [debugInfo](const file::dwarf::RefDIE& ref) {
                                   return kernel::safeLookupDIE(debugInfo.get(), ref);
                                 });
          }),
      conversions_([types = typeSystem_, lookup = typeLookup_] {
        return OperandConversions(types.get().int_, lookup.get());
      }),
      sharedAnnotations_([types = typeSystem_] {
        namespace il = translator::compiler::il;
        const TypeSystem& system = types.get();
        return SharedAnnotations{
            il::QT<DQT>{system.ptrdiff_t_},
            il::QTKind<DQT>{system.ptrdiff_t_, translator::clang::CastKind::PointerToIntegral},
            il::AttrExpr<DQT>{system.int_, translator::expr::Value{1}}};
      }) {}

// The templates are defined in this source file, so other files can link only against the
// instantiations listed here. Another register type needs its own pair.
template EvalContext<Reg> newEvalContext(const kernel::EntryPredicate& filter,
                                         std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                                         const std::optional<Location>& location);
template EvalContext<Reg>
newEvalContextHistory(ValueHistory<Reg> history, const kernel::EntryPredicate& filter,
                      std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                      const std::optional<Location>& location);

} // namespace vornale::debugger::expression
