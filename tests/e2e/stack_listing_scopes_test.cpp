// The variable listings of a frame whose location lies in nested lexical
// blocks: the program's debug information (written by the DWARF writer and
// loaded again) is handed to the kernel's state by a handler of the test,
// with its scopes at the frames' locations fixed by the test.

#include "command_executor_session.hpp"

#include "debugger/expression/program_types_test_support.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/kernel/debug_info.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/state.hpp"
#include "file/dwarf/die.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace stack_listing_scopes_test {
namespace {

namespace dwarf = file::dwarf;
namespace kernel = debugger::kernel;
namespace expression = debugger::expression;
using namespace debugger::kernel::interaction;
using dwarf::RefDIE;
using dwarf::VariableKind;

dwarf::XDIE<RefDIE> variable(VariableKind kind, std::string name, bool typed = true) {
  dwarf::XDIE<RefDIE> entry = dwarf::emptyVariable<RefDIE>();
  auto& fields = std::get<dwarf::DIE_Variable<RefDIE>>(entry);
  fields._variable_kind = kind;
  fields._variable_name = std::move(name);
  if (typed)
    fields._variable_type = RefDIE{expression::test::intNode};
  return entry;
}

expression::DIEContext scopeOf(std::int64_t node, dwarf::XDIE<RefDIE> entry,
                               const std::vector<dwarf::XDIE<RefDIE>>& offered) {
  expression::DIEContext scope{RefDIE{node}, std::move(entry), {}};
  std::int64_t child = node * 10;
  for (const auto& object : offered)
    scope.visible.emplace_back(RefDIE{child++}, object);
  return scope;
}

// The inner block: x (hiding the outer x) and the parameter p without a type
// reference. The outer block: x, y, the parameter q and the constant k. The
// subprogram: f and the parameter g. The unit: u.
expression::ScopeContext nestedBlocks(const debugger::Location& at) {
  const auto block = dwarf::emptyLexicalBlock<RefDIE>();
  return {
      {scopeOf(4, block,
               {variable(VariableKind::VariableKind, "x"),
                variable(VariableKind::FormalParameterKind, "p", false)}),
       scopeOf(3, block,
               {variable(VariableKind::VariableKind, "x"),
                variable(VariableKind::VariableKind, "y"),
                variable(VariableKind::FormalParameterKind, "q"),
                variable(VariableKind::ConstantKind, "k", false)}),
       scopeOf(2, dwarf::emptySubProgram<RefDIE>(),
               {variable(VariableKind::VariableKind, "f"),
                variable(VariableKind::FormalParameterKind, "g")}),
       scopeOf(1, dwarf::emptyCompileUnit<RefDIE>(), {variable(VariableKind::VariableKind, "u")}),
       expression::GlobalContext{}},
      at};
}

std::string nameOf(const DebugInfoEntry& entry) {
  return *std::get<dwarf::DIE_Variable<RefDIE>>(entry)._variable_name;
}

// "name:type" (or "name:-") per typed entry; "name=value" or "name!"
// with a failure per value entry.
std::string describe(const Response& answer) {
  std::string text;
  const auto add = [&](const std::string& item) { text += (text.empty() ? "" : ",") + item; };
  if (const auto* error = std::get_if<ErrorMessage>(&answer.response))
    return "Error " + error->message;
  if (const auto* typed = std::get_if<RespVariables>(&answer.response)) {
    for (const auto& [type, entry] : typed->variables)
      add(nameOf(entry) + (type ? ":int" : ":-"));
    return std::string(variablesKindText(typed->kind)) + " [" + text + "]";
  }
  if (const auto* values = std::get_if<RespVariableValues>(&answer.response)) {
    for (const auto& [entry, value] : values->variables)
      add(nameOf(entry) + (value ? "=" : "!") + (values->varTypeDIE(entry) ? ":int" : ":-"));
    return std::string(variablesKindText(values->kind)) + " [" + text + "]";
  }
  if (const auto* frames = std::get_if<RespFrameVariables>(&answer.response)) {
    for (const auto& [level, typed] : frames->frames) {
      std::string names;
      for (const auto& [type, entry] : typed)
        names += (names.empty() ? "" : " ") + nameOf(entry);
      add(std::to_string(level.value()) + ":" + names);
    }
    return "frames " + std::string(variablesKindText(frames->kind)) + " [" + text + "]";
  }
  if (const auto* stack = std::get_if<RespStackFrames>(&answer.response)) {
    for (const auto& [level, listed] : stack->frames) {
      std::string names;
      for (const auto& [entry, value] : std::get<1>(listed))
        names += (names.empty() ? "" : " ") + nameOf(entry);
      add(std::to_string(level.value()) + ":" + names);
    }
    return "stack [" + text + "]";
  }
  return "answer " + std::to_string(answer.index());
}

class StackListingScopes : public CommandExecutor {
protected:
  void SetUp() override {
    // `EnablePrettyPrinting` loads the test's debug information into the
    // kernel's state.
    extraHandlers_ = [](kernel::DispatchTable& table) {
      kernel::setHandler<EnablePrettyPrinting>(table, [](const kernel::CommandRun& run,
                                                         const EnablePrettyPrinting&,
                                                         kernel::KernelState& state) {
        auto info =
            std::make_shared<kernel::ProgramDebugInfo>(*expression::test::programWithTypes());
        info->_scopeContext = [](const kernel::EntryPredicate&, const debugger::Location& at) {
          return nestedBlocks(at);
        };
        state = kernel::withField<&kernel::KernelState::_debugInfo>(
            std::move(state), std::shared_ptr<const kernel::ProgramDebugInfo>(info));
        run.answers.sendAnswer(RespDone{});
      });
    };
    start(true, false);
    addProgram({onCore(threeFrames())});
    ASSERT_EQ(describe(answerOf(EnablePrettyPrinting{})), "answer 19");
  }

  std::string variables(bool withArguments, PrintValues values, bool skip = false) {
    return describe(answerOf(
        StackListVariables{IncludeArguments{withArguments}, values, SkipUnavailable{skip}}));
  }
};

TEST_F(StackListingScopes, LocalsAndVariablesOfTheBlocksInnermostFirst) {
  EXPECT_EQ(variables(false, PrintValues::NoValues), "locals [x:int,y:int]");
  // The parameter p has no type reference: no typed entry.
  EXPECT_EQ(variables(true, PrintValues::NoValues), "variables [x:int,y:int,q:int]");
  EXPECT_EQ(variables(true, PrintValues::NoValues, true), "variables [x:int,y:int,q:int]");
}

TEST_F(StackListingScopes, AVariableWithoutValueCarriesItsFailureOrIsSkipped) {
  // The evaluator reads no variable yet: every value is a failure text.
  EXPECT_EQ(variables(true, PrintValues::AllValues), "variables [x!:int,p!:-,y!:int,q!:int]");
  EXPECT_EQ(variables(false, PrintValues::SimpleValues), "locals [x!:int,y!:int]");
  EXPECT_EQ(variables(true, PrintValues::AllValues, true), "variables []");
}

TEST_F(StackListingScopes, ArgumentsPerFrameAndFullBacktraces) {
  EXPECT_EQ(describe(answerOf(StackListArguments{PrintValues::NoValues, {}, FrameRange{0, 1}})),
            "frames stack-args [0:q,1:q]");
  EXPECT_EQ(describe(answerOf(StackListFrames{Full{true}, FrameRange{0, 0}})), "stack [0:x p y q]");
  EXPECT_EQ(describe(answerOf(StackListFrames{Full{false}, std::nullopt})), "stack []");
}

} // namespace
} // namespace stack_listing_scopes_test
} // namespace vornale::e2e
