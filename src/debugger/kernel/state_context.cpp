/*
 * Builds the contexts in which debugger expressions are evaluated and answers small questions
 * about a KernelState, such as its source position, lexical scope and source files. The builders
 * of evaluation contexts accept a state without a value history, which noValueHistory then
 * replaces. Of the functions that take a state, currentSourceLocation alone also asks the driver,
 * for the active thread; the others work from the record they are given.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/expression/display/display_expression.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/display_expressions.hpp"
#include "debugger/transaction.hpp"

#include <memory>
#include <utility>

namespace vornale::debugger::kernel {

namespace {

ConditionEvalContext contextAtAddress(const std::shared_ptr<const ValueHistory>& history,
                                      const std::shared_ptr<const ProgramDebugInfo>& debugInfo,
                                      const FullAddress& address) {
  // The fallback is chosen before the dereference, so callers can hand over the state's history
  // pointer without checking it.
  return expression::newEvalContextHistory<translator::target::nut::Reg>(
      history ? *history : noValueHistory, isVar, debugInfo, basicLocation(address));
}

} // namespace

std::int64_t
addDisplayExpression(const std::optional<interaction::DisplayFormatter>& formatter,
                     const expression::ExpressionPtr<translator::target::nut::Reg>& expression,
                     const target::Driver& driver) {
  return target::insertDisplayExpression(
      driver, std::make_shared<const expression::DisplayExpression>(
                  expression::DisplayExpression{true, expression, formatter}));
}

ConditionEvalContext locationEvalContext(const KernelState& state, const FullAddress& address) {
  return contextAtAddress(state._valueHistory, state._debugInfo, address);
}

std::function<ConditionEvalContext(FullAddress)> locationEvalContextOf(const KernelState& state) {
  // Copies the two shared pointers instead of referring to the state, so the function may outlive
  // the state. It keeps answering with the history and debug information of the moment it was
  // made, even after a newer state replaces them.
  return [history = state._valueHistory, debugInfo = state._debugInfo](FullAddress address) {
    return contextAtAddress(history, debugInfo, address);
  };
}

std::string charConverter(const interaction::CharMapping&, std::string text) { return text; }

// The result points into the thread passed in, so it must not be used after that thread is gone or
// changed. An active frame missing from the kept frames falls back to the thread's own location,
// and the result is null when there is none.
const Location* selectedLocation(const Thread& thread) {
  if (const auto& context = thread._frameContext) {
    const auto selected = context->_frames.find(context->_activeFrame);
    if (selected != context->_frames.end())
      return &selected->second.frameLocation;
  }
  return thread.threadLocation.get();
}

std::optional<common::Pos<info::SourceFileInfo>> currentSourceLocation(const KernelState& state) {
  // Held in a local because selectedLocation returns a pointer into it; the position is copied out
  // before the local goes away.
  const std::optional<Thread> thread =
      atomically([&](Transaction& tx) { return target::activeThread(tx, *state._driver); });
  if (!thread)
    return std::nullopt;
  const Location* location = selectedLocation(*thread);
  if (!location)
    return std::nullopt;
  return location->locPos;
}

expression::ScopeContext locationLexicalScopeContext(const KernelState& state,
                                                     const std::optional<Location>& location) {
  // Both are tested before either is dereferenced, so a missing program or location means names
  // resolve in the global scope.
  if (!state._debugInfo || !location)
    return expression::globalContext();
  return state._debugInfo->_scopeContext(isVar, *location);
}

ConditionEvalContext evalContextThread(const KernelState& state,
                                       const std::optional<Location>& location) {
  return ConditionEvalContext{state._valueHistory ? *state._valueHistory : noValueHistory,
                              state._debugInfo, locationLexicalScopeContext(state, location)};
}

file::dwarf::XDIE<file::dwarf::RefDIE> ksafeLookupDIE(const KernelState& state,
                                                      const file::dwarf::RefDIE& reference) {
  return safeLookupDIE(state._debugInfo.get(), reference);
}

std::shared_ptr<const info::SourceFiles> debugSourceFiles(const KernelState& state) {
  return state._debugInfo ? state._debugInfo->_sourceFiles : nullptr;
}

} // namespace vornale::debugger::kernel
