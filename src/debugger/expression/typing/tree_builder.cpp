/*
 * Builds the evaluation context and the environment of a type-check run. A context without history
 * goes through the same function as one with it, so the scope is chosen in one place. The
 * environment then copies what it needs from the context and the configuration, and takes its
 * types from programTypes.
 */
#include "debugger/expression/typing/tree_builder.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "object/nut/instruction.hpp"

#include <utility>

namespace vornale::debugger::expression {

using translator::target::nut::Reg;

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
  // Both must be present before either is dereferenced. The scope is worked out ahead of the
  // return below, which moves the debug information away.
  ScopeContext scope =
      debugInfo && location ? debugInfo->_scopeContext(filter, *location) : globalContext();
  return EvalContext<R>{std::move(history), std::move(debugInfo), std::move(scope)};
}

// The members are copies, so the environment does not depend on the lifetime of the configuration
// or the context. Going through programTypes lets environments over the same program share their
// types.
TreeBuilderEnv::TreeBuilderEnv(const target::DebuggerConfig& config,
                               const EvalContext<Reg>& context)
    : debugInfo_(context.debugInfo), valueHistory_(context.valueHistory), scope_(context.scope),
      registerType_(config.registerType), registerArray_(config.registerArray),
      types_(programTypes(config.targetTypeConfig, context.debugInfo)) {}

// The template bodies stand only in this source, and the header declares these instantiations
// extern. A context over another register type would need instantiations of its own here.
template EvalContext<Reg> newEvalContext(const kernel::EntryPredicate& filter,
                                         std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                                         const std::optional<Location>& location);
template EvalContext<Reg>
newEvalContextHistory(ValueHistory<Reg> history, const kernel::EntryPredicate& filter,
                      std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                      const std::optional<Location>& location);

} // namespace vornale::debugger::expression
