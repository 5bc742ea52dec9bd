// The lists of variables, frames, threads, modules and source files, and
// the value texts of variable objects.

#include "debugger/mi/render.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/variables/variable.hpp"
#include "file/dwarf/die_property.hpp"
#include "translator/compiler/type_show.hpp"

#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

using common::options::Interpreter;

// Both variable tuples take their name from here, so an entry without a name still yields a "name"
// key.
std::string nameText(const DebugInfoEntry& entry) {
  return file::dwarf::name(entry).value_or("???");
}

std::string typeText(const expression::DQT& type) { return common::show(type); }

// Every value text in this file comes through here, so lists and variable objects share the layout
// that Interpreter::MI selects.
std::string singleLine(const expression::NutShownValue& shown) {
  return expression::showCompoundSingleLine(Interpreter::MI, shown);
}

MiValue tupleValue(MiTuple tuple) { return {std::move(tuple)}; }

// {numberKey = the frame number, args = [the tuple of each variable]} of
// each frame, in ascending number.
template <typename V, typename F>
std::vector<MiTuple> frameTuples(std::string_view numberKey,
                                 const std::map<FrameId, std::vector<V>>& frames, F tupleOf) {
  std::vector<MiTuple> tuples;
  // The map's key order gives the ascending frame numbers; nothing is sorted here. A frame with no
  // variables still gets its tuple, with an empty args list.
  for (const auto& [frame, variables] : frames) {
    MiValueList arguments;
    for (const V& variable : variables)
      arguments.values.push_back(tupleValue(tupleOf(variable)));
    tuples.push_back({{result(std::string(numberKey), integerLeaf(frame.value())),
                       result("args", {std::move(arguments)})}});
  }
  return tuples;
}

} // namespace

std::string singleLineText(const ShownValuePair& value) { return singleLine(value->shown); }

std::string shownTypeText(const ShownValuePair& value) {
  return typeText(expression::shownType(value->shown));
}

MiTuple variableValueTuple(const VariableValue& variable) {
  // The outcome holds either the shown value or an error text. The type text is worked out from
  // the shown value, so a failed outcome has no type to give and the "type" key is dropped.
  const auto& [entry, outcome] = variable;
  std::vector<MiResult> results = {result("name", stringLeaf(nameText(entry)))};
  if (outcome) {
    results.push_back(result("value", stringLeaf(singleLineText(*outcome))));
    results.push_back(result("type", stringLeaf(shownTypeText(*outcome))));
  } else {
    results.push_back(result("value", stringLeaf(outcome.error())));
  }
  return {std::move(results)};
}

MiTuple variableTuple(const VariableName& variable) {
  // The pair runs type first, then entry, the other way round from VariableValue, whose entry
  // comes first.
  const auto& [type, entry] = variable;
  return {{result("name", stringLeaf(nameText(entry))),
           result("type", stringLeaf(type ? typeText(*type) : "N/A"))}};
}

std::vector<MiResult>
frameArgumentsResults(const std::map<FrameId, std::vector<VariableValue>>& frames) {
  std::vector<MiResult> results;
  // The loop owns the temporary vector that frameTuples returns, so each tuple can be moved out
  // instead of copied.
  for (MiTuple& tuple : frameTuples("level", frames, variableValueTuple))
    results.push_back(result("frame", tupleValue(std::move(tuple))));
  return results;
}

std::vector<MiResult>
frameVariablesResults(const std::map<FrameId, std::vector<VariableName>>& frames) {
  std::vector<MiResult> results;
  for (MiTuple& tuple : frameTuples("level", frames, variableTuple))
    results.push_back(result("frame", tupleValue(std::move(tuple))));
  return results;
}

MiTuple moduleTuple(const std::string& name, const std::vector<std::int64_t>& pages) {
  MiValueList pageList;
  for (const std::int64_t page : pages)
    pageList.values.push_back(integerLeaf(page));
  return {{result("name", stringLeaf(name)), result("pages", {std::move(pageList)})}};
}

std::vector<MiValue> sourceFileTuples(const info::SourceFiles& files) {
  std::vector<MiValue> tuples;
  // The map's key only sets the order. With no position passed, sourceFileResults writes no "line"
  // key.
  for (const auto& [recorded, file] : files._fileInfo)
    tuples.push_back(tupleValue({sourceFileResults(std::nullopt, file)}));
  return tuples;
}

MiTuple threadTuple(const DebuggerConfig& config, const ThreadGroup* group, const Thread& thread) {
  // Stays empty when there is no group or the group has no process. The "target-id" key is still
  // written then, with an empty text.
  std::string targetId;
  if (group && group->threadGroupPID)
    targetId = "process " + std::to_string(group->threadGroupPID->value());
  // A thread whose run state is not known counts as running, since only a state that puts the
  // debugger in control makes it "stopped".
  const bool stopped = thread.threadRunState && target::debuggerInControl(*thread.threadRunState);
  std::vector<MiResult> results = {result("id", integerLeaf(thread.threadId.value())),
                                   result("target-id", stringLeaf(std::move(targetId))),
                                   result("state", stringLeaf(stopped ? "stopped" : "running"))};
  if (thread.threadCore)
    results.push_back(result("core", integerLeaf(thread.threadCore->value())));
  // A null pointer means that the thread has no location to show, and the "frame" key is left out.
  if (const Location* location = stoppedLocation(thread))
    results.push_back(frameResult(config, *location));
  return {std::move(results)};
}

// The order of the checks matters: type first, then kind of type, then value. A struct whose value
// could not be computed therefore shows "{...}", while an integer in the same state shows "no
// valid value".
std::string safeValueString(const expression::Variable& variable) {
  if (!variable._varType)
    return "no valid value";
  // The kind is judged on the desugared type, not on the type as recorded. Types not listed fall
  // to the generic last overload and show their value; a new compound kind needs its own line here
  // to be shown as "{...}".
  const bool compound = std::visit(
      common::overloaded{
          [](const translator::compiler::Void&) { return true; },
          [](const translator::compiler::FunType<expression::TypeAnnotation>&) { return true; },
          [](const translator::compiler::Array<expression::TypeAnnotation>&) { return true; },
          [](const translator::compiler::Struct&) { return true; },
          [](const translator::compiler::Union&) { return true; },
          [](const translator::compiler::Class&) { return true; },
          [](const auto&) { return false; },
      },
      translator::compiler::desugar(*variable._varType).rawTypePart);
  if (compound)
    return "{...}";
  if (!variable._varValue)
    return "no valid value";
  return singleLine(variable._varValue->second);
}

// Unlike safeValueString, this looks at no type: a struct is written out in full, and a failed
// value gives its own error text instead of the fixed "no valid value".
std::string showVarValue(const expression::Variable& variable) {
  if (!variable._varValue)
    return variable._varValue.error();
  return singleLine(variable._varValue->second);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
