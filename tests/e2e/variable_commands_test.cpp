// The variable-object commands run by the session's own executor on the
// simulated HP-41: the table of each sender (the console and machine
// interface share one, every Lua instance has its own), the answers of the
// fifteen commands and what each keeps of the table. The debug
// information of a C program with typed globals is handed to the kernel's
// state by a handler of the test, which also lends the fixture the tables
// as the kernel holds them.

#include "command_executor_session.hpp"

#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/variables/variable.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace variable_commands_test {
namespace {

namespace kernel = debugger::kernel;
namespace expression = debugger::expression;
namespace lua = debugger::lua;
using namespace debugger::kernel::interaction;
using namespace std::chrono_literals;
using debugger::Variables;

// The names of the table's objects, in name order.
std::string names(const Variables& table) {
  // The comma goes before every name but the first, so x and y give "[x,y]" and an empty table
  // gives "[]". That keeps an empty table distinct from the "none" that luaNames gives where there
  // is no table.
  std::string text;
  for (const auto& [name, node] : table._varMap)
    text += (text.empty() ? "" : ",") + name;
  return "[" + text + "]";
}

// "Error text", "Done", "Var name children", "Deleted n", "Type",
// "Children n", "Format name natural|hexadecimal", "Changes values
// [names]", "Eval name format-or-none stored-format", "Expression name",
// "Path name", "Attributes name editable|fixed", "Listed values parent
// [children] range", "Assigned name", or the answer's number.
std::string formatName(Format format) {
  // A format other than these two becomes "other", so a test that expects one of the two names
  // fails on it instead of passing by accident.
  return format == Format::FormatHexadecimal ? "hexadecimal"
         : format == Format::FormatNatural   ? "natural"
                                             : "other";
}

// Turns an answer into one line that tests can compare whole. The response holds one alternative
// at a time, so the order of the checks below does not affect the result. A new kind of answer
// needs its own branch, or it falls through to the bare number at the end.
std::string describe(const Response& answer) {
  const auto& r = answer.response;
  if (const auto* error = std::get_if<ErrorMessage>(&r))
    return "Error " + error->message;
  if (std::holds_alternative<RespDone>(r))
    return "Done";
  if (const auto* created = std::get_if<RespVariable>(&r))
    return "Var " + created->variable->_varName + " " + std::to_string(created->number);
  if (const auto* deleted = std::get_if<RespVarDeleted>(&r))
    return "Deleted " + std::to_string(deleted->count);
  if (std::holds_alternative<RespVarInfoType>(r))
    return "Type";
  if (const auto* count = std::get_if<RespVarInfoNumChildren>(&r))
    return "Children " + std::to_string(count->count);
  if (const auto* shown = std::get_if<RespVarShowFormat>(&r))
    return "Format " + shown->variable->_varName + " " + formatName(shown->variable->_varFormat);
  if (const auto* set = std::get_if<RespVarSetFormat>(&r))
    return "Format " + set->variable->_varName + " " + formatName(set->variable->_varFormat);
  if (const auto* changes = std::get_if<RespChangeList>(&r)) {
    std::string text;
    for (const auto& changed : changes->changed)
      text += (text.empty() ? "" : ",") + changed->changedVar._varName;
    return "Changes " +
           std::string(changes->printValues == PrintValues::AllValues ? "all" : "other") + " [" +
           text + "]";
  }
  // Two formats are printed: first the option the answer carries, or "none", then the one stored
  // in the object. "Eval x hexadecimal natural" therefore means that the option applied to this
  // evaluation and the object kept its natural format.
  if (const auto* evaluated = std::get_if<RespVarEvalExpression>(&r))
    return "Eval " + evaluated->variable->_varName + " " +
           (evaluated->format ? formatName(*evaluated->format) : "none") + " " +
           formatName(evaluated->variable->_varFormat);
  if (const auto* expression = std::get_if<RespVarInfoExpression>(&r))
    return "Expression " + expression->variable->_varName;
  if (const auto* path = std::get_if<RespVarInfoPathExpression>(&r))
    return "Path " + path->variable->_varName;
  if (const auto* attributes = std::get_if<RespVarShowAttributes>(&r))
    return "Attributes " + attributes->variable->_varName + " " +
           (attributes->attributes->_varEditable ? "editable" : "fixed");
  if (const auto* assigned = std::get_if<RespVarAssign>(&r))
    return "Assigned " + assigned->variable->_varName;
  // The children come from the parent's edges in the tree, not from a list in the answer. A
  // successor whose label is not a variable is left out of the text.
  if (const auto* listed = std::get_if<RespVarListChildren>(&r)) {
    std::string children;
    for (const auto& [edge, child] : listed->parent->successors)
      if (const auto* object = std::get_if<expression::Variable>(listed->tree->label(child)))
        children += (children.empty() ? "" : ",") + object->_varName;
    // std::get throws if the parent's label is not a variable, so such an answer fails the test
    // instead of being described wrongly.
    const auto& parent = std::get<expression::Variable>(listed->parent->label);
    std::string range = "none";
    // The range is printed as the answer carries it and does not filter the names above: a pair of
    // 0 and 1 gives "0-1" even beside four children.
    if (listed->range)
      range = std::to_string(listed->range->first) + "-" + std::to_string(listed->range->second);
    // SimpleValues alone has a name here; a listing with AllValues or NoValues reads "other".
    return "Listed " +
           std::string(listed->printValues == PrintValues::SimpleValues ? "simple" : "other") +
           " " + parent._varName + " [" + children + "] " + range;
  }
  return "answer " + std::to_string(answer.index());
}

Expression expr(std::string_view text) { return expression::test::parsedText(text); }

// The text is parsed here, before the command is sent, so the executor receives a ready
// expression. Callers that give no frame get a floating one.
VarCreate create(std::string name, std::string_view text,
                 expression::EvalFrame frame = expression::Floating{}) {
  return VarCreate{std::move(name),
                   std::make_shared<const expression::EvalFrame>(std::move(frame)),
                   {common::Language::C, expr(text)}};
}

// The tables as the kernel held them after the last command.
struct Tables {
  // Tests compare these pointers, not the contents: equal pointers mean that the kernel still
  // holds the very same table object. A saved copy also keeps the old table alive, so a new table
  // cannot turn up at its address and look unchanged.
  std::shared_ptr<const Variables> console;
  std::shared_ptr<const std::map<lua::LuaId, Variables>> lua;
};

class VariableCommands : public CommandExecutor {
protected:
  // The handlers are put in place before the session starts, so they are there for a test's first
  // command. The second one captures the fixture and must not run after it is gone.
  void SetUp() override {
    // Two commands that these tests do not otherwise need are borrowed as hooks. Sent through ask
    // like any other command, they let a test change or read the kernel's state from inside a
    // handler.
    extraHandlers_ = [this](kernel::DispatchTable& table) {
      // Loads the typed program's debug information.
      kernel::setHandler<EnablePrettyPrinting>(table, [](const kernel::CommandRun& run,
                                                         const EnablePrettyPrinting&,
                                                         kernel::KernelState& state) {
        state = kernel::withField<&kernel::KernelState::_debugInfo>(
            std::move(state), expression::test::variableProgram());
        run.answers.sendAnswer(RespDone{});
      });
      // Lends the fixture the tables.
      kernel::setHandler<ListTargetFeatures>(table, [this](const kernel::CommandRun& run,
                                                           const ListTargetFeatures&,
                                                           kernel::KernelState& state) {
        // The tables are stored before the answer goes out, because tables() reads them as soon as
        // it has that answer. In the other order it could return the previous pair.
        tables_ = Tables{state._variables, state._luaVariables};
        run.answers.sendAnswer(RespDone{});
      });
    };
    start(true, false);
    addProgram({onCore()});
  }

  void loadTypes() { EXPECT_EQ(ask(EnablePrettyPrinting{}), "Done"); }

  Tables tables() {
    EXPECT_EQ(ask(ListTargetFeatures{}), "Done");
    return tables_;
  }
  std::string consoleNames() { return names(*tables().console); }
  // The names of the instance's table, or "none" without one.
  std::string luaNames(std::int64_t instance) {
    // The local pointer keeps the map alive while the iterator into it is in use.
    const auto lua = tables().lua;
    const auto entry = lua->find(lua::LuaId{instance});
    return entry == lua->end() ? "none" : names(entry->second);
  }

  // The default token carries neither a channel nor a frame, so the command counts as the
  // console's.
  std::string ask(Command command, Token token = {}) {
    return describe(answerOf(std::move(command), std::move(token)));
  }

  // The answer of a command that Lua instance n sends through its own
  // channel, which must be followed by the marker there.
  std::string askAs(std::int64_t instance, Command command) {
    // The first command of an instance creates its channel and Lua state, and later ones reuse
    // them. The state is made with the same id that luaNames looks up.
    auto& [channel, state] = instances_[instance];
    if (!channel) {
      channel = std::make_shared<debugger::TChan<TokenResponse>>();
      state = std::make_shared<const lua::KeptLuaState>(lua::newLuaState(lua::LuaId{instance}));
    }
    Token token;
    token.tokenResponseChannel = std::pair{channel, state};
    send(std::move(command), token);
    std::vector<Response> answers;
    // Waiting for two responses, the answer and the marker, leaves nothing behind for the
    // instance's next command to mistake for its own. The deadline turns a missing response into a
    // failure rather than a hang.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (answers.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      for (const TokenResponse& answer : debugger::target::test_support::takeResponses(*channel))
        answers.push_back(answer.second);
      std::this_thread::sleep_for(2ms);
    }
    // A third response taken in the same batch fails here too. The function returns a string, so
    // it cannot use a fatal assertion; the early return protects the indexing below.
    if (answers.size() != 2) {
      ADD_FAILURE() << "answers: " << answers.size();
      return "no answer";
    }
    EXPECT_TRUE(std::holds_alternative<AcceptingCommands>(answers[1].response));
    EXPECT_TRUE(takeAnswers().empty()) << "a Lua instance's answer reached the kernel's channel";
    return describe(answers[0]);
  }

  Tables tables_;
  std::map<std::int64_t, std::pair<std::shared_ptr<debugger::TChan<TokenResponse>>,
                                   std::shared_ptr<const lua::KeptLuaState>>>
      instances_;
};

TEST_F(VariableCommands, ConsoleAndEachLuaInstanceHaveTablesOfTheirOwn) {
  // The console's x exists first, so the refusals that follow show separate tables and not merely
  // empty ones.
  EXPECT_EQ(ask(create("x", "1+1")), "Var x 0");
  EXPECT_EQ(askAs(1, VarInfoType{"x"}), "Error undefined variable: x");
  EXPECT_EQ(askAs(2, VarShowFormat{"x"}), "Error undefined variable: x");
  // Failing first commands leave no table for the instances.
  EXPECT_EQ(luaNames(1), "none");
  EXPECT_EQ(luaNames(2), "none");
  EXPECT_EQ(consoleNames(), "[x]");

  // And the reverse: an instance's objects are its own.
  EXPECT_EQ(askAs(1, create("y", "2")), "Var y 0");
  EXPECT_EQ(askAs(1, VarInfoType{"y"}), "Type");
  EXPECT_EQ(ask(VarInfoType{"y"}), "Error undefined variable: y");
  EXPECT_EQ(askAs(2, VarInfoType{"y"}), "Error undefined variable: y");
  EXPECT_EQ(luaNames(1), "[y]");
  EXPECT_EQ(luaNames(2), "none");
  EXPECT_EQ(consoleNames(), "[x]");

  // One name in two tables names two objects.
  EXPECT_EQ(askAs(1, create("x", "3")), "Var x 0");
  // The console and instance 1 both have an x at this point; only the console's goes.
  EXPECT_EQ(ask(VarDelete{false, "x"}), "Deleted 1");
  EXPECT_EQ(luaNames(1), "[x,y]");
  EXPECT_EQ(consoleNames(), "[]");
}

TEST_F(VariableCommands, ConsoleCommandsNeverTouchTheLuaTables) {
  const auto before = tables().lua;
  EXPECT_EQ(ask(create("x", "1")), "Var x 0");
  EXPECT_EQ(ask(VarShowFormat{"x"}), "Format x natural");
  EXPECT_EQ(ask(VarDelete{false, "x"}), "Deleted 1");
  // Pointer equality: the map of Lua tables was not even replaced by an equal copy.
  EXPECT_EQ(tables().lua, before);
}

// A deletion finds its object first: one of a name that no object has is
// refused, and as a failing first command leaves the instance no table.
TEST_F(VariableCommands, ALuaInstancesFirstDeletionOfNoObjectIsRefused) {
  EXPECT_EQ(askAs(3, VarDelete{false, "nothing"}), "Error Variable object not found");
  EXPECT_EQ(luaNames(3), "none");
}

TEST_F(VariableCommands, LookupsOfAnUnknownNameAnswerUndefinedAndChangeNothing) {
  EXPECT_EQ(ask(create("x", "1")), "Var x 0");
  const auto before = tables().console;
  // These twelve commands share one refusal text. VarUpdate and VarDelete word theirs differently
  // and are checked apart below.
  const std::vector<Command> lookups = {
      VarAssign{"q", expr("1")},    VarInfoType{"q"},
      VarInfoNumChildren{"q"},      VarSetFormat{"q", Format::FormatHexadecimal},
      VarShowFormat{"q"},           VarSetFrozen{"q", true},
      VarSetUpdateRange{"q", 0, 2}, VarEvalExpression{std::nullopt, "q"},
      VarInfoExpression{"q"},       VarInfoPathExpression{"q"},
      VarShowAttributes{"q"},       VarListChildren{PrintValues::NoValues, "q", std::nullopt},
  };
  for (const Command& command : lookups)
    EXPECT_EQ(ask(command), "Error undefined variable: q") << "command " << command.index();
  EXPECT_EQ(tables().console, before);
  const std::string update = ask(VarUpdate{PrintValues::NoValues, "q"});
  // Only the start of the message is compared; the text after the colon is left open.
  EXPECT_EQ(update.rfind("Error no such variable: ", 0), 0u) << update;
  EXPECT_EQ(ask(VarDelete{false, "q"}), "Error Variable object not found");
  EXPECT_EQ(consoleNames(), "[x]");
}

TEST_F(VariableCommands, ReadOnlyCommandsKeepTheStateAsItWas) {
  // Without the debug information sv would be an unknown symbol and have no members to count.
  loadTypes();
  EXPECT_EQ(ask(create("s", "sv")), "Var s 2");
  const Tables before = tables();
  EXPECT_EQ(ask(VarInfoType{"s"}), "Type");
  EXPECT_EQ(ask(VarInfoNumChildren{"s"}), "Children 2");
  EXPECT_EQ(ask(VarShowFormat{"s"}), "Format s natural");
  EXPECT_EQ(ask(VarInfoExpression{"s"}), "Expression s");
  EXPECT_EQ(ask(VarInfoPathExpression{"s"}), "Path s");
  EXPECT_EQ(ask(VarShowAttributes{"s"}), "Attributes s editable");
  const Tables after = tables();
  EXPECT_EQ(after.console, before.console);
  EXPECT_EQ(after.lua, before.lua);
}

TEST_F(VariableCommands, ChildrenAreListedWithTheCommandsOptionsAndDeletedApart) {
  loadTypes();
  EXPECT_EQ(ask(create("s", "sv")), "Var s 2");
  EXPECT_EQ(ask(create("a", "arr")), "Var a 4");
  EXPECT_EQ(ask(VarListChildren{PrintValues::SimpleValues, "a", std::pair{0, 1}}),
            "Listed simple a [a.0,a.1,a.2,a.3] 0-1");
  // A second listing keeps the children it made.
  EXPECT_EQ(ask(VarListChildren{PrintValues::SimpleValues, "a", std::nullopt}),
            "Listed simple a [a.0,a.1,a.2,a.3] none");
  EXPECT_EQ(ask(VarListChildren{PrintValues::AllValues, "s", std::nullopt}),
            "Listed other s [s.a,s.b] none");
  // Listing has put the children into the table as objects of their own, under dotted names.
  EXPECT_EQ(consoleNames(), "[a,a.0,a.1,a.2,a.3,s,s.a,s.b]");
  // With the flag set, only the children go: s.a and s.b count 2 and s stays. Without it the
  // object goes too, so a and its four elements count 5.
  EXPECT_EQ(ask(VarDelete{true, "s"}), "Deleted 2");
  EXPECT_EQ(consoleNames(), "[a,a.0,a.1,a.2,a.3,s]");
  EXPECT_EQ(ask(VarDelete{false, "s"}), "Deleted 1");
  EXPECT_EQ(ask(VarDelete{false, "a"}), "Deleted 5");
  EXPECT_EQ(consoleNames(), "[]");
}

TEST_F(VariableCommands, SettingsAnswerDoneAndAreKept) {
  EXPECT_EQ(ask(create("x", "1")), "Var x 0");
  EXPECT_EQ(ask(VarSetFrozen{"x", true}), "Done");
  // "Done" says nothing about the flag, so it is read from the table itself: name to node, then
  // node to label. An object without a frozen flag counts as false and fails the check.
  const auto table = tables().console;
  EXPECT_TRUE(debugger::varFrozen(*table->_varTree.label(table->_varMap.at("x"))).value_or(false));
  EXPECT_EQ(ask(VarSetUpdateRange{"x", 0, 3}), "Done");
  EXPECT_EQ(ask(VarSetFormat{"x", Format::FormatHexadecimal}), "Format x hexadecimal");
  EXPECT_EQ(ask(VarShowFormat{"x"}), "Format x hexadecimal");
}

TEST_F(VariableCommands, EvaluationAnswersTheFormatOptionAsGivenAndKeepsTheStoredOne) {
  EXPECT_EQ(ask(create("x", "1")), "Var x 0");
  EXPECT_EQ(ask(VarEvalExpression{std::nullopt, "x"}), "Eval x none natural");
  EXPECT_EQ(ask(VarEvalExpression{Format::FormatHexadecimal, "x"}), "Eval x hexadecimal natural");
  EXPECT_EQ(ask(VarShowFormat{"x"}), "Format x natural");
}

TEST_F(VariableCommands, UpdateAndAssignmentGoThroughTheServices) {
  EXPECT_EQ(ask(create("x", "1+1")), "Var x 0");
  // The value of 1+1 cannot change, so updating the whole table or x alone reports an empty list.
  EXPECT_EQ(ask(VarUpdate{PrintValues::AllValues, std::nullopt}), "Changes all []");
  EXPECT_EQ(ask(VarUpdate{PrintValues::AllValues, "x"}), "Changes all []");
  EXPECT_EQ(ask(VarAssign{"x", expr("3")}), "Error variable not an lvalue");
}

TEST_F(VariableCommands, EvaluatingWithoutDebugInformationUsesTheGlobalScope) {
  // No program is loaded: the name is not found anywhere, and literals
  // evaluate.
  EXPECT_EQ(ask(create("v", "arr")), "Error unknown symbol: arr");
  // The failed creation did not take the name v, so it can be used again here.
  EXPECT_EQ(ask(create("v", "2*3")), "Var v 0");
  EXPECT_EQ(ask(VarEvalExpression{std::nullopt, "v"}), "Eval v none natural");
  loadTypes();
  EXPECT_EQ(ask(create("w", "arr")), "Var w 4");
}

TEST_F(VariableCommands, TheFrameStepRefusesBeforeAnythingIsCreated) {
  // The expression 1 needs no frame, so the refusal comes from the frame in the token, and the
  // empty table afterwards shows that no object was made first.
  Token missingFrame;
  missingFrame.tokenFrame = debugger::FrameId{7};
  EXPECT_EQ(ask(create("x", "1"), missingFrame), "Error no such frame: 7");
  EXPECT_EQ(consoleNames(), "[]");
}

class VariableCommandsWithoutCore : public VariableCommands {
protected:
  // This replaces the base SetUp without calling it, so the two borrowed handlers are not
  // installed and tests of this fixture cannot use loadTypes() or tables().
  void SetUp() override {
    start(true, false);
    addProgram({ThreadSpec{std::nullopt, std::nullopt}});
  }
};

TEST_F(VariableCommandsWithoutCore, AThreadWithoutACoreIsRefused) {
  EXPECT_EQ(ask(create("x", "1")), "Error thread not bound to a core");
  // No x was created, yet the answer is not "undefined variable": the core is checked before the
  // name is looked up.
  EXPECT_EQ(ask(VarInfoType{"x"}), "Error thread not bound to a core");
}

} // namespace
} // namespace variable_commands_test
} // namespace vornale::e2e
