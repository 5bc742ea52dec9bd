#include "debugger/mi/response.hpp"

#include "common/overloaded.hpp"
#include "common/version.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/variables/variable.hpp"
#include "translator/compiler/type_show.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

MiOutput record(MiRecordClass recordClass, std::vector<MiResult> results = {}) {
  return MiRecord{RecordType::ResultRecord, recordClass, std::move(results)};
}

MiOutput done(std::vector<MiResult> results = {}) {
  return record(MiRecordClass::ResultClassDone, std::move(results));
}

MiOutput doneWith(std::string name, MiValue value) {
  return done({result(std::move(name), std::move(value))});
}

MiValue stringList(const std::vector<std::string>& texts) {
  MiValueList list;
  for (const std::string& text : texts)
    list.values.push_back(stringLeaf(text));
  return {std::move(list)};
}

MiValue tupleList(const std::vector<MiTuple>& tuples) {
  MiValueList list;
  for (const MiTuple& tuple : tuples)
    list.values.push_back({tuple});
  return {std::move(list)};
}

MiValue valueList(std::vector<MiValue> values) { return {MiValueList{std::move(values)}}; }

// The answer to "show": the value under the key that MI clients expect for
// the parameter.
MiOutput shownParameter(const RespShowParameter& answer) {
  if (!answer.parameter)
    return doneWith("value", stringLeaf(""));
  return std::visit(
      common::overloaded{
          [](const WorkingDirectory& p) { return doneWith("cwd", stringLeaf(p.value)); },
          [](const InferiorTTY& p) {
            return doneWith("inferior_tty_terminal", stringLeaf(p.value));
          },
          [&](const auto&) {
            return doneWith("value", stringLeaf(parameterValue(*answer.parameter)));
          },
      },
      *answer.parameter);
}

MiOutput variableValues(const RespVariableValues& answer) {
  std::vector<MiTuple> tuples;
  for (const VariableValue& variable : answer.variables)
    tuples.push_back(variableValueTuple(variable));
  if (answer.kind != VariablesKind::KindArgs)
    return doneWith(std::string(variablesKindText(answer.kind)), tupleList(tuples));
  const MiTuple frame{{result("level", integerLeaf(0)), result("args", tupleList(tuples))}};
  return doneWith("stack-args", {MiResultList{{result("frame", {frame})}}});
}

// The thread's group, when it has one and the map knows it.
const ThreadGroup* groupOf(const ThreadGroups& groups, const Thread& thread) {
  if (!thread.groupMember)
    return nullptr;
  const auto found = groups.find(*thread.groupMember);
  return found == groups.end() ? nullptr : &found->second;
}

MiOutput threadInfo(const DebuggerConfig& config, const RespThreadInfo& answer) {
  std::vector<MiTuple> tuples;
  for (const Thread& thread : answer.threads)
    tuples.push_back(threadTuple(config, groupOf(answer.groups, thread), thread));
  std::vector<MiResult> results = {result("threads", tupleList(tuples))};
  if (answer.current)
    results.push_back(result("current-thread-id", integerLeaf(answer.current->value())));
  return done(std::move(results));
}

MiTuple groupTuple(const DebuggerConfig& config, const RespThreadGroupInfo& answer,
                   const ThreadGroup& group, const std::vector<Thread>& threads) {
  std::vector<MiResult> results = {
      result("id", integerLeaf(group.threadGroupId.value())),
      result("type", stringLeaf(common::show(threadGroupType(group))))};
  if (group.threadGroupPID)
    results.push_back(result("pid", integerLeaf(group.threadGroupPID->value())));
  results.push_back(result(
      "num_children", integerLeaf(static_cast<std::int64_t>(group.threadGroupThreads.size()))));
  results.push_back(result("description", stringLeaf(group.threadGroupDescription)));
  MiValueList cores;
  for (const CoreId core : threadGroupCores(group.threadGroupId, answer.groups, answer.threads))
    cores.values.push_back(integerLeaf(core.value()));
  results.push_back(result("cores", {std::move(cores)}));
  if (!threads.empty()) {
    std::vector<MiTuple> tuples;
    for (const Thread& thread : threads)
      tuples.push_back(threadTuple(config, &group, thread));
    results.push_back(result("threads", tupleList(tuples)));
  }
  return {std::move(results)};
}

MiOutput threadSelected(const DebuggerConfig& config, const RespThreadSelected& answer) {
  std::vector<MiResult> results = {
      result("new-thread-id", integerLeaf(answer.thread.threadId.value()))};
  if (const Location* location = stoppedLocation(answer.thread))
    results.push_back(frameResult(config, *location));
  return done(std::move(results));
}

MiOutput currentSourceFile(const RespCurrentSourceFile& answer) {
  const common::Pos<info::SourceFileInfo>& position = *answer.position;
  std::vector<MiResult> results = sourceFileResults(position, position.posFile);
  results.push_back(
      result("macro-info", {MiLeaf{MiLeafBool{position.posFile._macroInfo, bool10}}}));
  return done(std::move(results));
}

} // namespace

std::optional<MiOutput> responseMI(const ExpressionDisplayContext& registerText,
                                   const DebuggerConfig& config, const Response& response) {
  static_assert(responseCount == 67, "every answer has its row below");
  const auto addressText = [show = config.showFullAddress](const FullAddress& address) {
    return show(Interpreter::MI, address);
  };
  using Out = std::optional<MiOutput>;
  const Out none;
  const auto kindText = [](VariablesKind kind) { return std::string(variablesKindText(kind)); };
  return std::visit(
      common::overloaded{
          [](const RespVersion& r) -> Out {
            return done({result("tool-name", stringLeaf(common::toolNameLong(r.tool))),
                         result("version", stringLeaf(std::string(common::version)))});
          },
          [&](const RespBreakpoint& r) -> Out {
            auto bkpt = breakpointResult(registerText, config, r.locationFunction, r.breakpoint);
            return bkpt ? done({std::move(*bkpt)}) : done();
          },
          [&](const RespBreakList& r) -> Out {
            return doneWith(
                "BreakpointTable",
                {breakpointTable(registerText, config, r.locationFunction, r.breakpoints)});
          },
          [](const RespIgnore&) -> Out { return done(); },
          [](const RespUnconditional&) -> Out { return done(); },
          [&](const RespNoBreakpoint&) { return none; },
          [](const RespEnabled&) -> Out { return done(); },
          [](const RespDeleted&) -> Out { return done(); },
          [&](const RespDisplayExpressions&) { return none; },
          [&](const RespInfoDisplayExpressions&) { return none; },
          [](const RespValue& r) -> Out {
            return doneWith("value", stringLeaf(singleLineText(r.value)));
          },
          [&](const RespOnlyValue&) { return none; },
          [&](const RespOnlyText&) { return none; },
          [&](const RespAsValue& r) -> Out {
            return done({result("value", {MiLeaf{MiLeafShownValue{r.value, addressText,
                                                                  singleLineText(r.value)}}}),
                         result("type", stringLeaf(shownTypeText(r.value)))});
          },
          [](const RespAsValues& r) -> Out {
            std::vector<std::string> texts;
            for (const std::uint64_t unit : r.units)
              texts.push_back(std::to_string(unit));
            return doneWith("values", stringList(texts));
          },
          [](const RespRegisterNames& r) -> Out {
            return doneWith("register-names", stringList(r.names));
          },
          [](const RespRegisterValues& r) -> Out {
            return doneWith("register-values", valueList(registerValueTuples(r)));
          },
          [](const RespChangedRegisters& r) -> Out {
            std::vector<MiValue> numbers;
            for (const std::int64_t n : r.registers)
              numbers.push_back(integerLeaf(n));
            return doneWith("changed-registers", valueList(std::move(numbers)));
          },
          [&](const RespInfoRegisters&) { return none; },
          [](const RespDone&) -> Out { return done(); },
          [](const RespInterruptDone&) -> Out { return done(); },
          [](const RespExit&) -> Out { return record(MiRecordClass::ResultClassExit); },
          [](const RespRunning&) -> Out { return record(MiRecordClass::ResultClassRunning); },
          [](const RespStepping&) -> Out { return record(MiRecordClass::ResultClassRunning); },
          [&](const AcceptingCommands&) { return none; },
          [](const ErrorMessage& r) -> Out {
            return record(MiRecordClass::ResultClassError, {result("msg", stringLeaf(r.message))});
          },
          [](const RespShowParameter& r) -> Out { return shownParameter(r); },
          [](const RespSourceFiles& r) -> Out {
            return doneWith("files", valueList(r.sourceFiles ? sourceFileTuples(*r.sourceFiles)
                                                             : std::vector<MiValue>{}));
          },
          [](const RespCurrentSourceFile& r) -> Out { return currentSourceFile(r); },
          [](const RespVariableValues& r) -> Out { return variableValues(r); },
          [&](const RespFrameVariableValues& r) -> Out {
            return doneWith(kindText(r.kind), {MiResultList{frameArgumentsResults(r.frames)}});
          },
          [&](const RespVariables& r) -> Out {
            std::vector<MiTuple> tuples;
            for (const VariableName& variable : r.variables)
              tuples.push_back(variableTuple(variable));
            return doneWith(kindText(r.kind), tupleList(tuples));
          },
          [&](const RespFrameVariables& r) -> Out {
            return doneWith(kindText(r.kind), {MiResultList{frameVariablesResults(r.frames)}});
          },
          [&](const RespInfoFrame& r) -> Out {
            return done({frameResultAt(r.frameId.value(), config, r.frame.frameLocation)});
          },
          [&](const RespStackFrames& r) -> Out {
            MiResultList frames;
            for (const auto& [level, frame] : r.frameContext._frames)
              frames.results.push_back(frameResultAt(level.value(), config, frame.frameLocation));
            return doneWith("stack", {std::move(frames)});
          },
          [](const RespAtFrame&) -> Out { return done(); },
          [&](const RespThreadInfo& r) -> Out { return threadInfo(config, r); },
          [&](const RespThreadGroupInfo& r) -> Out {
            std::vector<MiTuple> groups;
            for (const auto& [group, threads] : r.listed)
              groups.push_back(groupTuple(config, r, group, threads));
            // As GDB lists an inferior that has not started.
            for (const InferiorId inferior : r.unstarted)
              groups.push_back({{result("id", stringLeaf(common::show(inferior))),
                                 result("type", stringLeaf("process"))}});
            return doneWith("groups", tupleList(groups));
          },
          [&](const RespThreadSelected& r) -> Out { return threadSelected(config, r); },
          [](const RespDepth& r) -> Out { return doneWith("depth", integerLeaf(r.depth)); },
          [&](const WrapResp&) { return none; },
          [&](const RespDisassembler& r) -> Out {
            return doneWith("asm_insns", valueList(disassemblyTuples(config, r)));
          },
          [](const RespVariable& r) -> Out { return done(variableResults(r)); },
          [](const RespVarDeleted& r) -> Out { return doneWith("ndeleted", integerLeaf(r.count)); },
          [](const RespVarAssign& r) -> Out {
            return doneWith("value", stringLeaf(showVarValue(*r.variable)));
          },
          [](const RespVarInfoType& r) -> Out {
            return doneWith("type", stringLeaf(common::show(*r.type)));
          },
          [](const RespVarInfoNumChildren& r) -> Out {
            return doneWith("numchild", integerLeaf(r.count));
          },
          [](const RespVarSetFormat& r) -> Out {
            return done({result("format", stringLeaf(miFormatShow(r.variable->_varFormat))),
                         result("value", stringLeaf(showVarValue(*r.variable)))});
          },
          [](const RespVarShowFormat& r) -> Out {
            return doneWith("format", stringLeaf(miFormatShow(r.variable->_varFormat)));
          },
          [](const RespChangeList& r) -> Out { return done(changeListResults(r)); },
          [](const RespVarEvalExpression& r) -> Out {
            return doneWith("value", stringLeaf(showVarValue(*r.variable)));
          },
          [&](const RespVarInfoExpression& r) -> Out {
            return done(expressionResults(registerText, config, *r.variable));
          },
          [&](const RespVarInfoPathExpression& r) -> Out {
            return done(pathExpressionResults(registerText, config, *r.variable));
          },
          [](const RespVarShowAttributes& r) -> Out {
            return doneWith("attr",
                            stringLeaf(r.attributes->_varEditable ? "editable" : "noneditable"));
          },
          [&](const RespVarListChildren& r) -> Out {
            return done(childListResults(registerText, config, r));
          },
          [](const RespFeatures& r) -> Out { return doneWith("features", stringList(r.features)); },
          [](const RespTargetFeatures& r) -> Out {
            return doneWith("features", stringList(r.features));
          },
          [&](const RespDataReadMemory& r) -> Out { return done(memoryReadResults(config, r)); },
          [&](const RespDataReadMemoryBytes& r) -> Out {
            return doneWith("memory", valueList(memoryBlockTuples(config, r)));
          },
          // "set charset" gives the three sets one value: the host set's
          // stands for them.
          [](const RespCharsets& r) -> Out {
            return doneWith("value", stringLeaf(parameterValue(r.host)));
          },
          [&](const WrappedNotification& r) -> Out {
            return printedNotificationMI(config, r.notification);
          },
          [&](const RespLuaInstances&) { return none; },
          [&](const RespPlugins&) { return none; },
          [](const RespKilled&) -> Out { return done(); },
          [&](const RespComplete&) { return none; },
          [](const NutRespModules& r) -> Out {
            std::vector<MiTuple> modules;
            for (const auto& [name, pages] : r.modules)
              modules.push_back(moduleTuple(name, pages));
            return doneWith("modules", tupleList(modules));
          },
          [](const RespConnected&) -> Out { return record(MiRecordClass::ResultClassConnected); },
      },
      response.response);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
