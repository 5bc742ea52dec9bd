#pragma once
// What a debugger expression is type-checked against: the evaluation
// context (the value history, the loaded program's debug information and
// the scope that names are looked up in), and the environment of one
// type-check run, which derives from the context and the target
// description the values that every step of the run shares, each computed
// when a step first needs it and then kept for the rest of the run.

#include "common/lazy.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/program_types.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/debug_scopes.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/qualifier.hpp"

#include "debugger/expression/typing/value_history.hpp"
#include <cstdint>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vornale::debugger::expression {

// The value history: history number to the value recorded under it. A
// copy costs the same however long the history is.
template <typename R>
using ValueHistory = PersistentNumberMap<std::shared_ptr<const Value<R, DQT>>>;

// An immutable value; copies may be read on any thread.
template <typename R> struct EvalContext {
  ValueHistory<R> valueHistory;
  // Null when no program with debug information is loaded.
  std::shared_ptr<const kernel::DebugInfo<R>> debugInfo;
  ScopeContext scope;
};

// The context with an empty value history, the debug information given and
// the scope at the location: the global scope when there is no debug
// information or no location, otherwise the debug information's scopes at
// the location offering the entries that `filter` admits.
template <typename R>
EvalContext<R> newEvalContext(const kernel::EntryPredicate& filter,
                              std::shared_ptr<const kernel::DebugInfo<R>> debugInfo,
                              const std::optional<Location>& location);

// The same with the value history given.
template <typename R>
EvalContext<R> newEvalContextHistory(ValueHistory<R> history, const kernel::EntryPredicate& filter,
                                     std::shared_ptr<const kernel::DebugInfo<R>> debugInfo,
                                     const std::optional<Location>& location);

// The environment of one type-check run over the Nut registers. Copies share
// the computed values. The debug information is given only as it is: a step
// that needs it checks that there is one and reports its own message when
// there is none.
class TreeBuilderEnv {
public:
  TreeBuilderEnv(const target::DebuggerConfig& config,
                 const EvalContext<translator::target::nut::Reg>& context);

  // The typed tree of a sub-expression, by the rule of its form, or the
  // rule's message.
  TreeResult
  buildExpression(const ParsedExpression<translator::target::nut::Reg>& expression) const;

  // Null when the context has no debug information.
  const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo() const { return debugInfo_; }
  const ValueHistory<translator::target::nut::Reg>& valueHistory() const { return valueHistory_; }
  // The context's scope, from which names are looked up.
  const ScopeContext& scope() const { return scope_; }
  // The target description's C type of a register, and whether a register
  // may be subscripted.
  DQT registerType(translator::target::nut::Reg reg) const { return registerType_(reg); }
  bool registerArray(translator::target::nut::Reg reg) const { return registerArray_(reg); }
  // The target description's configuration for the context's debug
  // information.
  const TargetTypeConfig& targetTypeConfig() const { return types_.targetTypeConfig.get(); }
  const translator::compiler::QualifierSet& targetMemoryQualifiers() const {
    return types_.targetMemoryQualifiers.get();
  }
  const TypeSystem& typeSystem() const { return types_.typeSystem.get(); }
  // The sizes over the type configuration and the type system, with the
  // entries of the context's debug information.
  const TypeLookup& typeLookup() const { return types_.typeLookup.get(); }
  // The types and cast annotations the operand conversions of the run
  // share, over the type system's int and the sizes above.
  const OperandConversions& conversions() const { return types_.conversions.get(); }
  // Over the type system's ptrdiff_t and int.
  const SharedAnnotations& sharedAnnotations() const { return types_.sharedAnnotations.get(); }
  // The members of the record the type stands for (see `recordLayoutOf`).
  const std::optional<translator::compiler::RecordLayout<DQT>>&
  recordLayout(const DQT& type) const {
    return recordLayoutOf(*types_.recordLayouts, type);
  }

private:
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo_;
  ValueHistory<translator::target::nut::Reg> valueHistory_;
  ScopeContext scope_;
  std::function<DQT(translator::target::nut::Reg)> registerType_;
  std::function<bool(translator::target::nut::Reg)> registerArray_;
  ProgramTypes types_;
};

// The typed tree of the expression in the context, complete, or the first
// message of its rules. Reads nothing but its arguments. A large expression
// is typed on a thread of its own, with a stack for the deepest nesting the
// parser admits.
std::expected<TypedTree, std::string>
buildTree(const target::DebuggerConfig& config,
          const EvalContext<translator::target::nut::Reg>& context,
          const ParsedExpression<translator::target::nut::Reg>& expression);

extern template EvalContext<translator::target::nut::Reg>
newEvalContext(const kernel::EntryPredicate& filter,
               std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
               const std::optional<Location>& location);
extern template EvalContext<translator::target::nut::Reg>
newEvalContextHistory(ValueHistory<translator::target::nut::Reg> history,
                      const kernel::EntryPredicate& filter,
                      std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                      const std::optional<Location>& location);

} // namespace vornale::debugger::expression
