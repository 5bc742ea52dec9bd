// Printing, output, script evaluation, the register listing and the
// auto-display table, run by the session's own executor on the simulated
// HP-41 with the real expression parser, type checker and evaluator.

#include "command_executor_session.hpp"

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/display_expressions.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace print_display_test {
namespace {

namespace kernel = debugger::kernel;
namespace expression = debugger::expression;
using namespace debugger::kernel::interaction;
using expression::test::parsedText;
using translator::target::nut::Reg;

Expression expr(std::string_view text) { return parsedText(text); }

// The result of formatf is dereferenced without a check, so pass a letter it accepts, as the tests
// here do with "x" and "t".
DisplayFormatter format(std::string_view letter) { return *formatf(Interpreter::Console, letter); }

// Values are compared as the console would render them, whichever interpreter the command ran
// under, so one set of expected texts serves both.
std::string shownText(const ShownValuePair& value) {
  return expression::showIndentedMultiline(Interpreter::Console, false, value->shown);
}

// The inner answer of a wrapped one.
const Response& unwrapped(const Response& answer) {
  // Peels one WrapResp per call until another kind of answer is left. The returned reference
  // points into the answer passed in, so it must not outlive that answer.
  if (const auto* wrapped = std::get_if<WrapResp>(&answer.response))
    return unwrapped(*wrapped->response);
  return answer;
}

// "Value n text", "Only text", "As text", "Error text", "Text text",
// "Done", "Displays [n text|<error: reason>,...]", "Info [n on|off,...]",
// or the answer's number.
std::string describe(const Response& wrappedAnswer) {
  // Wrapping is removed before the kind is looked at, so a command sent through wrappedAs and a
  // plain one give the same text for the same inner answer.
  const Response& answer = unwrapped(wrappedAnswer);
  if (const auto* value = std::get_if<RespValue>(&answer.response))
    return "Value " + std::to_string(value->historyNumber) + " " + shownText(value->value);
  if (const auto* value = std::get_if<RespOnlyValue>(&answer.response))
    return "Only " + shownText(value->value);
  if (const auto* value = std::get_if<RespAsValue>(&answer.response))
    return "As " + shownText(value->value);
  if (const auto* error = std::get_if<ErrorMessage>(&answer.response))
    return "Error " + error->message;
  if (const auto* text = std::get_if<RespOnlyText>(&answer.response))
    return "Text " + text->text;
  if (std::holds_alternative<RespDone>(answer.response))
    return "Done";
  if (const auto* displays = std::get_if<RespDisplayExpressions>(&answer.response)) {
    std::string text;
    // Each element holds either a value or the reason it has none. With 1 giving 5 and 2 failing
    // with "division by zero", the text becomes "1 5,2 <error: division by zero>". The comma goes
    // in front of an element once the text is no longer empty, so none trails.
    for (const auto& [number, parsed, value] : displays->expressions)
      text += (text.empty() ? "" : ",") + std::to_string(number) + " " +
              (value ? shownText(*value) : "<error: " + value.error() + ">");
    return "Displays [" + text + "]";
  }
  if (const auto* info = std::get_if<RespInfoDisplayExpressions>(&answer.response)) {
    std::string text;
    // Here the parsed expression and its format are left out; tests that care about them read
    // table() instead.
    for (const auto& [number, entry] : info->expressions)
      text +=
          (text.empty() ? "" : ",") + std::to_string(number) + (entry->deActive ? " on" : " off");
    return "Info [" + text + "]";
  }
  // An answer of a kind not handled above still gives a text, so a comparison fails with the
  // variant's index in the message.
  return "answer " + std::to_string(answer.index());
}

// The two callbacks drop what they are given, because the tests read the answer through answerOf.
// The inner command is moved into a shared constant that the wrapper holds.
Command wrappedAs(Interpreter interpreter, Command inner) {
  return WrapCommand{interpreter, [](const TokenResponse&) {}, [](const TokenNotification&) {},
                     std::make_shared<const Command>(std::move(inner))};
}

class PrintCommands : public CommandExecutor {
protected:
  // Sends one command, waits for its answer and reduces it to text. Tests that need the answer's
  // fields, or a token of their own, call answerOf themselves.
  std::string ask(Command command) { return describe(answerOf(std::move(command))); }

  std::string print(std::string_view text, DisplayFormatter format = {}) {
    return ask(Print{std::move(format), expr(text)});
  }
  std::string printLatest(DisplayFormatter format = {}) {
    // A null expression is what makes the print a bare one, which shows the latest history entry;
    // without any entry it is answered with an error.
    return ask(Print{std::move(format), nullptr});
  }

  // The display table as the rendezvous holds it.
  debugger::target::DisplayExpressionTable table() {
    // The whole table is read in one transaction, so the copy is a consistent state, and it can be
    // kept as the "before" of a later comparison.
    return debugger::atomically([&](debugger::Transaction& tx) {
      return debugger::target::allDisplayExpressions(tx, kernel_->driver);
    });
  }

  // Display entries of these literals numbered 1, 2, 3 ...; the listed
  // ones disabled.
  void displayLiterals(const std::vector<std::string>& texts,
                       const std::vector<std::int64_t>& disabled = {}) {
    // The numbers are 1, 2, 3 only if the table was empty before. The answers are not checked,
    // since an entry such as "$g" without a thread is stored although it shows nothing.
    for (const std::string& text : texts)
      ask(Display{{}, expr(text)});
    // An empty list is not sent: a display command may take no numbers to mean every entry, as the
    // deletion does, while here it means that none is to be disabled.
    if (!disabled.empty()) {
      EXPECT_EQ(ask(DisplayExpressionDisable{disabled}), "Done");
    }
  }
};

TEST_F(PrintCommands, ConsolePrintsAreNumberedAndABarePrintShowsTheLatestAgain) {
  start(true, false);
  EXPECT_EQ(printLatest(), "Error history is empty");
  EXPECT_EQ(print("5"), "Value 1 5");
  EXPECT_EQ(print("6"), "Value 2 6");
  EXPECT_EQ(printLatest(), "Value 2 6");
  // The bare print before this took no number of its own, so 7 becomes entry 3 and not 4.
  EXPECT_EQ(print("7"), "Value 3 7");
  // Reading history entry 1 gives 5, and the result is recorded like any other print, under the
  // new number 4.
  EXPECT_EQ(print("$1"), "Value 4 5");
}

TEST_F(PrintCommands, TheMachineInterfaceRecordsNothing) {
  start(true, false);
  // Number 0 marks a value that was not recorded, which is why the bare print that follows still
  // finds the history empty.
  EXPECT_EQ(ask(wrappedAs(Interpreter::MI, Print{{}, expr("5")})), "Value 0 5");
  EXPECT_EQ(ask(wrappedAs(Interpreter::MI, Print{{}, nullptr})), "Error history is empty");
  EXPECT_EQ(ask(wrappedAs(Interpreter::Console, Print{{}, expr("8")})), "Value 1 8");
  EXPECT_EQ(ask(wrappedAs(Interpreter::MI, Print{{}, expr("9")})), "Value 0 9");
  // The machine interface reads the same history that the console writes: the 9 was never
  // recorded, so the latest entry is still the console's 8 under number 1.
  EXPECT_EQ(ask(wrappedAs(Interpreter::MI, Print{{}, nullptr})), "Value 1 8");
}

TEST_F(PrintCommands, ATokenWithoutInterpreterFollowsTheDebuggersOwn) {
  // Set before start, so that the session has this interpreter from its beginning. Unwrapped
  // commands then run as MI, while a command wrapped for the console is still recorded.
  interpreter_ = Interpreter::MI;
  start(true, false);
  EXPECT_EQ(print("5"), "Value 0 5");
  EXPECT_EQ(printLatest(), "Error history is empty");
  EXPECT_EQ(ask(wrappedAs(Interpreter::Console, Print{{}, expr("6")})), "Value 1 6");
}

TEST_F(PrintCommands, AFailedPrintPassesTheCheckersTextAndTakesNoNumber) {
  start(true, false);
  // The checker is run directly on the same expression to obtain the expected message, so the test
  // does not break when the wording changes.
  const auto checked = expression::buildTree(
      expression::test::nutTarget(),
      expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()}, *expr("nosuchname"));
  // This must hold before checked.error() is read below, as there is an error text only when the
  // check failed.
  ASSERT_FALSE(checked);
  EXPECT_EQ(print("nosuchname"), "Error " + checked.error());
  // The first number is still free after the failure, so numbers are given to successful prints
  // and leave no gaps.
  EXPECT_EQ(print("1"), "Value 1 1");
}

TEST_F(PrintCommands, AFormatShowsTheValueAndABarePrintReshowsItInANewFormat) {
  start(true, false);
  EXPECT_EQ(print("255", format("x")), "Value 1 0xff");
  EXPECT_EQ(print("9"), "Value 2 9");
  EXPECT_EQ(printLatest(format("x")), "Value 2 0x9");
  // The same entry in binary: 9 is 8 + 1, hence 1001. The number stays 2 because a bare print adds
  // nothing.
  EXPECT_EQ(printLatest(format("t")), "Value 2 1001");
  // Without a format the value is back to 9, so the formats given to the two bare prints before it
  // were not stored with the entry.
  EXPECT_EQ(printLatest(), "Value 2 9");
}

TEST_F(PrintCommands, OutputAndScriptEvaluationRecordNothing) {
  start(false, false);
  EXPECT_EQ(print("5"), "Value 1 5");
  EXPECT_EQ(ask(EvalExpr{expr("42")}), "As 42");
  EXPECT_EQ(ask(Output{{}, expr("12")}), "Only 12");
  EXPECT_EQ(ask(Output{format("x"), expr("12")}), "Only 0xc");
  // Searching backwards from position 0 can match only at the very start, so this tests for the
  // prefix and leaves the checker's wording open.
  EXPECT_EQ(ask(Output{{}, expr("nosuchname")}).rfind("Error ", 0), 0u);
  // Still entry 1, and the next print gets 2: neither the script evaluation nor the three outputs
  // left a trace in the history.
  EXPECT_EQ(printLatest(), "Value 1 5");
  EXPECT_EQ(print("6"), "Value 2 6");
}

TEST_F(PrintCommands, EchoAndSilentStopAnswerWithNothingLoaded) {
  start(false, false);
  EXPECT_EQ(ask(Echo{""}), "Text ");
  // Quotes and the newline come back as they went in; nothing is escaped or trimmed on the way.
  EXPECT_EQ(ask(Echo{"a \"b\"\n"}), "Text a \"b\"\n");
  EXPECT_EQ(ask(SilentStop{}), "Done");
}

TEST_F(PrintCommands, RegistersListTheCoresRawRegistersThenItsArrays) {
  start(true, false);
  // Without a thread on a core there are no registers to read. The same command succeeds once
  // addProgram has put a thread on one.
  EXPECT_EQ(ask(Registers{}), "Error thread not bound to a core");
  addProgram({onCore()});
  const debugger::frame::TargetView view = kernel_->driver.targetView(core_);
  using Integer = expression::IntegralValue<Reg, expression::DQT>;
  // A known value is written first, so that the listing is also checked against a number that did
  // not come from reading the registers back.
  ASSERT_TRUE(view.setRegisterValue({Reg::Reg_G, std::nullopt},
                                    Integer{std::nullopt, expression::voidType(), 0xa5}));
  const Response answer = answerOf(Registers{});
  const auto* registers = std::get_if<RespInfoRegisters>(&answer.response);
  ASSERT_NE(registers, nullptr) << describe(answer);
  // The expected values are read from the core after the answer. This works because nothing runs
  // on the core between the two readings.
  const auto values = view.registerValues();
  const auto arrays = view.registerArrays();
  ASSERT_TRUE(values && arrays);
  ASSERT_EQ(registers->registers.size(), values->size());
  for (std::size_t k = 0; k < values->size(); ++k) {
    EXPECT_EQ(registers->registers[k].first.treg, (*values)[k].first.treg);
    // The answer carries plain bits while the view returns typed values, so the view's value is
    // reduced to its raw bits before comparing. The order of the entries must agree too, as both
    // are walked with one index.
    EXPECT_EQ(registers->registers[k].second, *expression::rawValueBits((*values)[k].second));
  }
  const auto g = std::find_if(registers->registers.begin(), registers->registers.end(),
                              [](const auto& entry) { return entry.first.treg == Reg::Reg_G; });
  ASSERT_NE(g, registers->registers.end());
  EXPECT_EQ(g->second, 0xa5u);
  ASSERT_EQ(registers->arrays.size(), arrays->size());
  ASSERT_FALSE(arrays->empty());
  for (std::size_t k = 0; k < arrays->size(); ++k) {
    const auto& listed = registers->arrays[k];
    const auto& read = (*arrays)[k];
    EXPECT_EQ(listed._arrayRegister.treg, read._arrayRegister.treg);
    ASSERT_EQ(listed._valueArray.size(), read._valueArray.size());
    // The elements are looked up by their index, not by position. With equal sizes and every index
    // found, neither side has an element the other lacks.
    for (const auto& [index, value] : read._valueArray)
      EXPECT_EQ(listed._valueArray.at(index), *expression::rawValueBits(value));
    // The line below takes the first element, which exists only in an array that is not empty.
    ASSERT_FALSE(read._valueArray.empty());
    const std::uint64_t first = read._valueArray.begin()->first;
    // The suffix printers are functions and cannot be compared themselves, so their results for
    // one index stand in for them.
    EXPECT_EQ(listed._suffixPrinter(first), read._suffixPrinter(first));
  }
}

TEST_F(PrintCommands, PrintRunsWithoutAThreadInTheGlobalScope) {
  start(true, false);
  EXPECT_EQ(print("5"), "Value 1 5");
  addProgram({onCore()});
  // The history goes on from 1 to 2 when a program is added in between, so it does not belong to
  // the program or its thread.
  EXPECT_EQ(print("6"), "Value 2 6");
}

TEST_F(PrintCommands, ARegisterIsReadFromTheCoreOfTheSelectedThread) {
  start(true, false);
  // There is no core to read from yet, so this fails and takes no number; the same print further
  // down is therefore number 1.
  const std::string withoutCore = print("$g");
  EXPECT_EQ(withoutCore.rfind("Error ", 0), 0u) << withoutCore;
  addProgram({onCore()});
  using Integer = expression::IntegralValue<Reg, expression::DQT>;
  ASSERT_TRUE(kernel_->driver.targetView(core_).setRegisterValue(
      {Reg::Reg_G, std::nullopt}, Integer{std::nullopt, expression::voidType(), 0x5a}));
  EXPECT_EQ(print("$g", format("x")), "Value 1 0x5a");
  // The same register in decimal: 0x5a is 5 * 16 + 10 = 90.
  EXPECT_EQ(ask(EvalExpr{expr("$g")}), "As 90");
  EXPECT_EQ(ask(Display{{}, expr("$g")}), "Displays [1 90]");
}

// ---------------------------------------------------------------------------
// Auto-display

TEST_F(PrintCommands, DisplayStoresAnEntryAndShowsIt) {
  start(true, false);
  EXPECT_EQ(ask(DisplayInfo{}), "Info []");
  EXPECT_EQ(ask(Display{{}, expr("5")}), "Displays [1 5]");
  // A new display answers with its own entry alone; entry 1 is not shown again here, though it is
  // active.
  EXPECT_EQ(ask(Display{format("x"), expr("255")}), "Displays [2 0xff]");
  EXPECT_EQ(ask(DisplayInfo{}), "Info [1 on,2 on]");
  // Shown without an expression: the active entries that evaluate.
  EXPECT_EQ(ask(Display{{}, nullptr}), "Displays [1 5,2 0xff]");
  // Showing displays records nothing in the value history, so a bare print still has nothing to
  // show.
  EXPECT_EQ(printLatest(), "Error history is empty");
}

// A display that does not type-check answers why and is not stored; one
// that the evaluator refuses is stored and shows the evaluator's reason in
// place of its value, now and later. Before the program has a thread, one
// that only the program can evaluate (a register) is stored and shows once
// the thread is there.
TEST_F(PrintCommands, ADisplayThatCannotBeEvaluatedShowsTheReasonAndOneUntypedIsRefused) {
  start(true, false);
  EXPECT_EQ(ask(Display{{}, expr("nosuchname")}), "Error unknown symbol: nosuchname");
  // An empty list instead of an error: the entry is stored but has nothing to show yet, as the
  // listing on the next line confirms.
  EXPECT_EQ(ask(Display{{}, expr("$g")}), "Displays []");
  EXPECT_EQ(ask(DisplayInfo{}), "Info [1 on]");
  addProgram({onCore()});
  using Integer = expression::IntegralValue<Reg, expression::DQT>;
  ASSERT_TRUE(kernel_->driver.targetView(core_).setRegisterValue(
      {Reg::Reg_G, std::nullopt}, Integer{std::nullopt, expression::voidType(), 0x5a}));
  // A division by zero passes the type check and fails in the evaluator, so this entry is kept and
  // takes number 2.
  EXPECT_EQ(ask(Display{{}, expr("1/0")}), "Displays [2 <error: division by zero>]");
  EXPECT_EQ(ask(Display{{}, expr("nosuchname")}), "Error unknown symbol: nosuchname");
  // The refused display just before took no number, so this one is 3. Its value is 0x5a + 1 = 90 +
  // 1 = 91.
  EXPECT_EQ(ask(Display{{}, expr("$g+1")}), "Displays [3 91]");
  EXPECT_EQ(ask(DisplayInfo{}), "Info [1 on,2 on,3 on]");
  // Entry 1, which had nothing to show when it was stored, now gives the register's 90 without
  // having been entered again.
  EXPECT_EQ(ask(Display{{}, nullptr}), "Displays [1 90,2 <error: division by zero>,3 91]");
}

TEST_F(PrintCommands, DisplayWithoutExpressionShowsNothingWhenEveryEntryIsDisabled) {
  start(true, false);
  EXPECT_EQ(ask(Display{{}, nullptr}), "Displays []");
  displayLiterals({"1", "2"}, {1, 2});
  EXPECT_EQ(ask(Display{{}, nullptr}), "Displays []");
  // Both entries are still in the table; being disabled hides them from the bare display but not
  // from the listing.
  EXPECT_EQ(ask(DisplayInfo{}), "Info [1 off,2 off]");
}

TEST_F(PrintCommands, CarriedDisplayExpressionsAreShownActiveOrNotAndTheTableStays) {
  start(true, false);
  const auto entry = [](bool active, std::string_view text) {
    return std::make_shared<const expression::DisplayExpression>(
        expression::DisplayExpression{active, expr(text), std::nullopt});
  };
  // The entries are given as 3, 1, 2 and answered by number. Entry 3 is shown although it is
  // inactive, and entry 2 is dropped without a message because its name is unknown.
  EXPECT_EQ(ask(DisplayExpressions{
                {{3, entry(false, "30")}, {1, entry(true, "10")}, {2, entry(true, "nosuchname")}}}),
            "Displays [1 10,3 30]");
  EXPECT_EQ(ask(DisplayExpressions{{}}), "Displays []");
  // Carried entries are evaluated from the command alone and never enter the session's own table.
  EXPECT_TRUE(table().empty());
}

// The stop record that a stop's displays were handed over with is posted
// once they are answered, also when the frame cannot be selected, so that
// the stop is told whatever the displays give; but only while it waits: a
// run that came before the displays has had it told already.
TEST_F(PrintCommands, CarriedDisplaysPostTheirHeldStopRecordOnceAnswered) {
  start(true, false);
  addProgram({onCore(threeFrames())});
  // The command must carry the very record that waits in the rendezvous, so one shared object is
  // used for both.
  const auto held = std::make_shared<const TokenNotification>(
      numToken(7), Notification{StreamOutput{Stream::ConsoleStream, "held stop"}});
  const auto entry = std::make_shared<const expression::DisplayExpression>(
      expression::DisplayExpression{true, expr("10"), std::nullopt});
  // The thread has three frames, so a frame numbered 7 does not exist and the command fails before
  // any display is evaluated.
  Token badFrame;
  badFrame.tokenFrame = debugger::FrameId{7};
  const struct {
    Token token;
    std::string answer;
  } cases[] = {
      {Token{}, "Displays [1 10]"},
      {badFrame, "Error no such frame: 7"},
  };
  // The session's own start-up notification may come late: only the held
  // record counts here.
  const auto toldRecords = [&] {
    std::vector<std::string> told = takeNotifications();
    std::erase_if(told, [](const std::string& n) { return n.starts_with("SetDebugInfo"); });
    return told;
  };
  // Puts the record in the state a stop leaves behind when it waits for its displays. It has to be
  // repeated for each case, as telling the record ends its waiting.
  const auto hold = [&] {
    debugger::atomically([&](debugger::Transaction& tx) {
      kernel_->driver.rendezvous->heldStopRecord.write(tx, held);
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Taking the notifications also clears them, so whatever came earlier cannot be counted as
    // this case's.
    takeNotifications();
    hold();
    EXPECT_EQ(describe(answerOf(DisplayExpressions{{{1, entry}}, held}, c.token)), c.answer);
    // The kernel is done with the displays once it answers the next command.
    EXPECT_EQ(ask(DisplayInfo{}), "Info []");
    EXPECT_EQ(toldRecords(), std::vector<std::string>{"Console held stop"});
  }
  takeNotifications();
  hold();
  // Plays the part of a run that comes before the displays: it tells the record at once, so it no
  // longer waits.
  debugger::atomically(
      [&](debugger::Transaction& tx) { debugger::target::tellHeldStop(tx, kernel_->driver); });
  EXPECT_EQ(toldRecords(), std::vector<std::string>{"Console held stop"});
  EXPECT_EQ(describe(answerOf(DisplayExpressions{{{1, entry}}, held})), "Displays [1 10]");
  EXPECT_EQ(ask(DisplayInfo{}), "Info []");
  // The displays were answered as usual, yet the record they carried was not told a second time.
  EXPECT_EQ(toldRecords(), std::vector<std::string>{});
}

// A number that names no entry changes nothing and is told, once however
// often it is listed; no number at all names every entry.
TEST_F(PrintCommands, DeletingNamesThatNameNothingChangesNothingAndNoNamesDeletesAll) {
  start(true, false);
  displayLiterals({"1", "2"});
  const auto before = table();
  takeNotifications();
  // 99 is listed twice but told once, and the messages keep the order in which the numbers were
  // first listed. The command still answers Done.
  EXPECT_EQ(ask(DisplayExpressionDelete{{99, 98, 99}}), "Done");
  EXPECT_EQ(takeNotifications(), (std::vector<std::string>{"Console no display number 99",
                                                           "Console no display number 98"}));
  EXPECT_EQ(table(), before);
  EXPECT_EQ(ask(DisplayExpressionDelete{{}}), "Done");
  EXPECT_TRUE(table().empty());
}

TEST_F(PrintCommands, DisablingAndEnablingChangeOnlyTheFlagOfTheListedEntries) {
  start(true, false);
  displayLiterals({"1", "2", "3"});
  ask(Display{format("x"), expr("20")});
  const auto before = table();
  // Listing 2 twice turns it off and not on again, so the flag is set rather than toggled. The
  // unknown 77 does not keep the rest from taking effect.
  EXPECT_EQ(ask(DisplayExpressionDisable{{2, 2, 77}}), "Done");
  EXPECT_EQ(ask(DisplayInfo{}), "Info [1 on,2 off,3 on,4 on]");
  EXPECT_EQ(ask(DisplayExpressionDisable{{2}}), "Done");
  // Entries 1 and 3 are already on; enabling them again changes nothing, and 2 stays off because
  // it is not listed.
  EXPECT_EQ(ask(DisplayExpressionEnable{{1, 3}}), "Done");
  EXPECT_EQ(ask(DisplayInfo{}), "Info [1 on,2 off,3 on,4 on]");
  EXPECT_EQ(ask(DisplayExpressionEnable{{2, 4}}), "Done");
  const auto after = table();
  ASSERT_EQ(after.size(), before.size());
  // Every entry has been on or off in between, and must end up active with the same parsed
  // expression, and with a format exactly if it had one.
  for (const auto& [number, entry] : before) {
    const auto& now = *after.at(number);
    EXPECT_TRUE(now.deActive);
    EXPECT_EQ(now.deParsedExpr, entry->deParsedExpr);
    EXPECT_EQ(now.mDeFormatter.has_value(), entry->mDeFormatter.has_value());
  }
  // Entry 4 kept its hexadecimal format through the changes: 20 is 1 * 16 + 4, shown as 0x14.
  EXPECT_EQ(ask(Display{{}, nullptr}), "Displays [1 1,2 2,3 3,4 0x14]");
}

TEST_F(PrintCommands, ANewEntryAfterADeletionTakesAFreeNumber) {
  start(true, false);
  displayLiterals({"1", "2", "3"});
  const auto before = table();
  EXPECT_EQ(ask(DisplayExpressionDelete{{2}}), "Done");
  const Response answer = answerOf(Display{{}, expr("4")});
  const auto* shown = std::get_if<RespDisplayExpressions>(&answer.response);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->expressions.size(), 1u);
  const std::int64_t number = std::get<0>(shown->expressions.front());
  // Which free number is taken is left open: both the gap at 2 and a new 4 pass, but a number
  // still in use does not.
  EXPECT_TRUE(number != 1 && number != 3) << number;
  const auto after = table();
  EXPECT_EQ(after.at(1)->deParsedExpr, before.at(1)->deParsedExpr);
  EXPECT_EQ(after.at(3)->deParsedExpr, before.at(3)->deParsedExpr);
  // Three entries, less the deleted one, plus the new one. If the new entry had replaced another,
  // there would be two.
  EXPECT_EQ(after.size(), 3u);
}

// Without a thread, the register display is kept for a later stop and
// cannot be evaluated now.
TEST_F(PrintCommands, AnEntryThatCannotBeEvaluatedIsLeftOutWithoutAMessage) {
  start(true, false);
  // The middle entry is stored as number 2 without a value, so the bare display below has to skip
  // over it.
  displayLiterals({"1", "$g", "3"});
  takeNotifications();
  EXPECT_EQ(ask(Display{{}, nullptr}), "Displays [1 1,3 3]");
  EXPECT_TRUE(takeNotifications().empty());
}

TEST_F(PrintCommands, DisplayStoresNothingWhenTheFrameCannotBeSelected) {
  start(true, false);
  addProgram({onCore(threeFrames())});
  Token token;
  token.tokenFrame = debugger::FrameId{7};
  // The expression itself is valid, so the refusal comes from the frame in the token, and it must
  // come before the entry is stored.
  EXPECT_EQ(describe(answerOf(Display{{}, expr("1")}, token)), "Error no such frame: 7");
  EXPECT_TRUE(table().empty());
}

// The display list itself, run on the kernel's state by a handler of the
// test's own: every entry is evaluated, failures keep their texts.
class DisplayList : public PrintCommands {
protected:
  // The handler has to be in extraHandlers_ before start is called. It holds its own copy of the
  // entries, so they are still there when the command arrives after this method has returned.
  void startWithList(debugger::target::DisplayExpressionTable entries) {
    extraHandlers_ = [this, entries = std::move(entries)](kernel::DispatchTable& table) {
      // EnablePrettyPrinting serves here just as a trigger: its normal work is replaced by
      // evaluating the list, and the outcome comes back as plain text.
      kernel::setHandler<EnablePrettyPrinting>(table, [this, entries](const kernel::CommandRun& run,
                                                                      const EnablePrettyPrinting&,
                                                                      kernel::KernelState& state) {
        // No program is loaded, so this address lies in no known scope, and the lookup must fall
        // back to the global one.
        const debugger::Location somewhere = debugger::target::test_support::at(0x42);
        const expression::ScopeContext scope =
            kernel::locationLexicalScopeContext(state, somewhere);
        // Stored before the answer is sent, so a test that has received the answer reads the final
        // value.
        globalScope_ = scope.scopes == expression::globalContext().scopes;
        std::string text;
        for (const auto& [number, parsed, outcome] : kernel::evaluateDisplayList(
                 run.env.config, state, kernel::evalContextThread(state, somewhere),
                 kernel::emptyActiveFrame, false, entries))
          text += (text.empty() ? "" : ",") + std::to_string(number) + " " +
                  (outcome ? shownText(*outcome) : "failed " + outcome.error());
        run.answers.sendAnswer(RespOnlyText{text});
      });
    };
    start(true, false);
  }

  bool globalScope_ = false;
};

TEST_F(DisplayList, EntriesComeInNumberOrderAndFailuresKeepTheirTexts) {
  const auto entry = [](bool active, std::string_view text) {
    return std::make_shared<const expression::DisplayExpression>(
        expression::DisplayExpression{active, expr(text), std::nullopt});
  };
  startWithList({{3, entry(true, "3")}, {2, entry(true, "nosuchname")}, {1, entry(false, "1")}});
  const auto checked = expression::buildTree(
      expression::test::nutTarget(),
      expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()}, *expr("nosuchname"));
  ASSERT_FALSE(checked);
  // Unlike the answer to a display command, the list keeps the failed entry 2 with its reason. It
  // also evaluates entry 1, which is inactive: leaving entries out is up to the callers.
  EXPECT_EQ(ask(EnablePrettyPrinting{}), "Text 1 1,2 failed " + checked.error() + ",3 3");
  EXPECT_TRUE(globalScope_);
}

} // namespace
} // namespace print_display_test
} // namespace vornale::e2e
