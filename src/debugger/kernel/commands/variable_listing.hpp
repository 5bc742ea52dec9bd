#pragma once
// The variable listings of a frame: which of the variables visible at the
// frame's location are listed (those declared in the lexical blocks around
// it: the locals, the locals and the arguments, or the arguments alone;
// never named constants), as C types with their entries or with their
// values as the value display shows them, and the type of a listed entry
// that renderers ask for later. The local variables, the arguments of
// every frame and full backtraces all list through it.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/scope_variables.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

// Which variables of the lexical blocks a listing holds.
enum class ListedVariables : std::uint8_t { Locals, LocalsAndArguments, Arguments };

// Whether the visible variable is listed: declared in a lexical block, a
// variable entry, of a kind the variant admits.
bool isListedVariable(ListedVariables variant, const expression::ScopeVariable& variable);

// The listed variables, in the order given.
std::vector<expression::ScopeVariable>
listedVariables(ListedVariables variant, const std::vector<expression::ScopeVariable>& visible);

// The C type of a variable entry with a type reference; null for any other
// entry. Holds the debug information (null: none loaded), not the state.
interaction::VariableTypeFunction varTypeDIE(std::shared_ptr<const ProgramDebugInfo> debugInfo);

// "cannot show " and the kind's word and " without debug info".
std::string cannotShowText(interaction::VariablesKind kind);

// Each variable with its C type; those without a type reference are left
// out.
std::vector<interaction::VariableName>
typedEntries(const ProgramDebugInfo& debugInfo,
             const std::vector<expression::ScopeVariable>& variables);

// What a listing reads and how it shows it: the frame's location, view and
// core and the listing's kind and flags.
struct FrameListing {
  std::optional<Location> location;
  frame::ViewFunction view;
  target::Core core;
  ListedVariables variant = ListedVariables::Locals;
  interaction::VariablesKind kind = interaction::VariablesKind::KindLocals;
  interaction::PrintValues printValues = interaction::PrintValues::NoValues;
  bool skipUnavailable = false;
};

// `RespVariables` (no values: the typed entries; without debug information
// the refusal) or `RespVariableValues` (each variable's value read through
// the frame's view, one after the other, or the text that says why it has
// none, left out when unavailable values are skipped).
std::expected<interaction::Response, std::string> listFrameVariables(const DebuggerConfig& config,
                                                                     const KernelState& state,
                                                                     const FrameListing& listing);

} // namespace vornale::debugger::kernel
