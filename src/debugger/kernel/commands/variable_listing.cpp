#include "debugger/kernel/commands/variable_listing.hpp"

#include "common/symbol.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "file/dwarf/die.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using namespace interaction;
using translator::target::nut::Reg;
using VariableEntry = file::dwarf::DIE_Variable<file::dwarf::RefDIE>;

bool isListedVariable(ListedVariables variant, const expression::ScopeVariable& variable) {
  if (!std::holds_alternative<file::dwarf::DIE_LexicalBlock<file::dwarf::RefDIE>>(variable.scope))
    return false;
  const auto* entry = std::get_if<VariableEntry>(&variable.variable.second);
  if (!entry)
    return false;
  using Kind = file::dwarf::VariableKind;
  switch (variant) {
  case ListedVariables::Locals: return entry->_variable_kind == Kind::VariableKind;
  case ListedVariables::LocalsAndArguments:
    return entry->_variable_kind == Kind::VariableKind ||
           entry->_variable_kind == Kind::FormalParameterKind;
  case ListedVariables::Arguments: return entry->_variable_kind == Kind::FormalParameterKind;
  }
  return false;
}

std::vector<expression::ScopeVariable>
listedVariables(ListedVariables variant, const std::vector<expression::ScopeVariable>& visible) {
  std::vector<expression::ScopeVariable> listed;
  for (const expression::ScopeVariable& variable : visible)
    if (isListedVariable(variant, variable))
      listed.push_back(variable);
  return listed;
}

VariableTypeFunction varTypeDIE(std::shared_ptr<const ProgramDebugInfo> debugInfo) {
  return [debugInfo = std::move(debugInfo)](
             const DebugInfoEntry& entry) -> std::shared_ptr<const expression::DQT> {
    const auto* variable = std::get_if<VariableEntry>(&entry);
    if (!debugInfo || !variable || !variable->_variable_type)
      return nullptr;
    return std::make_shared<const expression::DQT>(
        dqtFromRef(*debugInfo, *variable->_variable_type));
  };
}

std::string cannotShowText(VariablesKind kind) {
  return "cannot show " + withoutDebugInfoText(kind);
}

std::vector<VariableName> typedEntries(const ProgramDebugInfo& debugInfo,
                                       const std::vector<expression::ScopeVariable>& variables) {
  std::vector<VariableName> typed;
  for (const expression::ScopeVariable& variable : variables) {
    const auto& entry = std::get<VariableEntry>(variable.variable.second);
    if (entry._variable_type)
      typed.emplace_back(
          std::make_shared<const expression::DQT>(dqtFromRef(debugInfo, *entry._variable_type)),
          variable.variable.second);
  }
  return typed;
}

std::expected<Response, std::string> listFrameVariables(const DebuggerConfig& config,
                                                        const KernelState& state,
                                                        const FrameListing& listing) {
  // A frame that was not unwound may come without a view of its own.
  const ActiveFrame frame{std::nullopt, std::nullopt, listing.location,
                          listing.view ? std::optional(listing.view) : std::nullopt, listing.core};
  const NutEvalContext context = evalContextThread(state, listing.location);
  const expression::EvaluatorModule evaluator = frameEvaluator(config, state, frame, context);
  const std::vector<expression::ScopeVariable> variables =
      listedVariables(listing.variant, evaluator.inContext());
  if (listing.printValues == PrintValues::NoValues) {
    if (!state._debugInfo)
      return std::unexpected(cannotShowText(listing.kind));
    return RespVariables{typedEntries(*state._debugInfo, variables), listing.kind};
  }
  RespVariableValues answer{varTypeDIE(state._debugInfo), {}, listing.kind};
  for (const expression::ScopeVariable& variable : variables) {
    auto value = evaluator.variableValue(variable);
    if (!value) {
      if (!listing.skipUnavailable)
        answer.variables.emplace_back(variable.variable.second,
                                      std::unexpected(std::move(value.error())));
      continue;
    }
    expression::NutShownValue shown = showForDisplay(config, {}, state, frame, true, *value);
    answer.variables.emplace_back(
        variable.variable.second,
        std::make_shared<const expression::DisplayedValue>(
            expression::DisplayedValue{std::move(*value), std::move(shown)}));
  }
  return answer;
}

} // namespace vornale::debugger::kernel
