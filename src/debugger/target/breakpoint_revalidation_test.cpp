/*
 * Runs revalidateBreakpointExpressions against scripted answers and compares the breakpoint table
 * and the posted notifications with what is expected. A test fills the maps of the fixture and of
 * the scripted checker, writes the table with setTable, calls revalidate, and then reads messages,
 * modified and table. The scripting has to come before revalidate, because the maps are consulted
 * during that call. An expression or a file line without an entry makes map::at throw, so leaving
 * one unscripted also checks that the step needing it is not taken. The builder from() derives a
 * breakpoint's old address and enabled state from its number, which is where many expected values
 * come from.
 */
#include "debugger/target/breakpoint_revalidation.hpp"

#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace breakpoint_revalidation_test {
namespace {

using namespace kernel::interaction;
using kernel::BPExit;
using kernel::BPId;
using kernel::BPNo;
using kernel::BPSemiHosting;
using kernel::BPStep;
using kernel::Breakpoint;
using kernel::CompiledCondition;
using kernel::WrittenCondition;
using test_support::placeholder;
using translator::clang::Endian;
using Type = expression::DQT;
namespace builders = expression::test;

FullAddress code(std::uint64_t address) { return FullAddress{{address}, MemoryKind::Code, {}}; }

// The number decides the state before revalidation: the address is 0x100 plus the number, and even
// numbers are enabled. Number 4 gives 0x104 enabled, number 11 gives 0x10B disabled. An address
// such as code(0x102) in an expectation therefore means that breakpoint 2 has not moved.
Breakpoint from(std::int64_t number, LocationDesc location) {
  Breakpoint b;
  b.bpId = BPNo{number};
  b.bpAddress = code(0x100 + number);
  b.bpActive = number % 2 == 0;
  b.bpOriginalLocation = std::make_shared<const LocationDesc>(std::move(location));
  return b;
}

// Leaves bpOriginalLocation unset, unlike from(), and uses 0x200, which lies outside the addresses
// from() gives to the small numbers used here.
Breakpoint special(BPId id) {
  Breakpoint b;
  b.bpId = id;
  b.bpAddress = code(0x200);
  b.bpActive = true;
  return b;
}

// The type checker and evaluator until the expression modules exist: each
// parsed expression gets the answer scripted for it; every context handed
// to the checker is recorded, and the context function's stand-in records
// the addresses it was asked for.
struct ScriptedChecker {
  // Keyed by the address of the parsed node and not by its contents, so that many expressions can
  // all be the symbol x and still have their own answers.
  std::map<const ParsedTargetExpression*, std::expected<TypedTreePtr, std::string>> trees;
  // Filled only for expressions made by evaluating(). One made by checking() has no entry here, so
  // evaluating it throws.
  std::map<const ParsedTargetExpression*, std::expected<ConditionValue, std::string>> values;
  // Holds the addresses of the contexts, which lets a test compare identity: the very context
  // stored with the breakpoint must be the one passed on.
  std::vector<const kernel::ConditionEvalContext*> checkedIn;
  std::vector<FullAddress> contextsAskedAt;
  std::vector<ConditionContextPtr> contextsMade;
  std::function<void()> duringEvaluation = [] {};

  // The three functions capture this checker by pointer, so it must outlive the services and stay
  // where it is while they are used.
  ExpressionServices services() {
    ExpressionServices s;
    s.typeCheck = [this](const DebuggerConfig&, const kernel::ConditionEvalContext& context,
                         const ParsedTargetExpression& parsed) {
      checkedIn.push_back(&context);
      return trees.at(&parsed);
    };
    s.evaluate = [this](const DebuggerConfig&, Endian, const frame::ViewFunction&,
                        const kernel::ConditionEvalContext&, const ParsedTargetExpression& parsed,
                        const TypedTreePtr&) {
      duringEvaluation();
      return values.at(&parsed);
    };
    // Ignores the context function it is given and makes a new placeholder for each request.
    // Keeping that placeholder in contextsMade lets a test check that the same one ends up in the
    // compiled condition.
    s.contextAt = [this](const std::function<kernel::ConditionEvalContext(FullAddress)>&,
                         const FullAddress& address) {
      contextsAskedAt.push_back(address);
      contextsMade.push_back(placeholder<kernel::ConditionEvalContext>());
      return contextsMade.back();
    };
    return s;
  }
};

// An expression with the type checker's answer for it.
builders::Ptr checking(ScriptedChecker& checker, std::expected<TypedTreePtr, std::string> tree) {
  builders::Ptr parsed = builders::sym("x");
  checker.trees.emplace(parsed.get(), std::move(tree));
  return parsed;
}

// Scripts both steps: the type check succeeds with a placeholder tree, so that the evaluator is
// reached and gives the value or error passed in.
builders::Ptr evaluating(ScriptedChecker& checker,
                         std::expected<ConditionValue, std::string> value) {
  builders::Ptr parsed = checking(checker, placeholder<expression::TypedTree>());
  checker.values.emplace(parsed.get(), std::move(value));
  return parsed;
}

// A value that is no address, for expressions that evaluate well but cannot place a breakpoint.
ConditionValue integer(std::int64_t n) {
  return expression::IntegralValue<TargetRegister, Type>{std::nullopt, builders::intType(), n};
}

ConditionValue address(FullAddress a) {
  return expression::AddressValue<Type>{expression::voidPointer<Type>(), a};
}

// The context is the one the expression is to be checked in again; null stands for an expression
// that has none.
LocationDesc addressExpression(builders::Ptr parsed, ConditionContextPtr context) {
  return LocationDesc{AddressLocation{std::move(parsed), std::move(context)}};
}

LocationDesc symbol(std::string_view name) {
  return LocationDesc{SymbolLocation{common::intern(name)}};
}

kernel::ConditionContextFunction someContextFunction() {
  kernel::ConditionContextFunction f;
  f.emplace();
  return f;
}

// GoogleTest makes a new fixture for each test, so the driver, the scripted answers and the
// collected notifications start empty every time. Within one test, posted and modified keep
// growing over several calls of revalidate.
class Revalidation : public testing::Test {
protected:
  // Replaces the whole table in one transaction. It writes the table directly and not through
  // insertBreakpoint, so that breakpointsEdited does not run and set up other state before the
  // test begins.
  void setTable(const std::vector<Breakpoint>& breakpoints) const {
    atomically([&](Transaction& tx) {
      BreakpointTable table;
      for (const Breakpoint& b : breakpoints)
        table.emplace(b.bpId, b);
      driver.rendezvous->currentBreakpoints.write(tx, std::move(table));
    });
  }

  // Revalidates with symbol lookup (when the program has debug
  // information) and line resolver over the scripted symbols and lines.
  void revalidate(bool withDebugInformation = true) {
    // An empty optional means that there is no debug information at all, while a lookup that
    // returns no addresses means that the symbol is unknown. The two lead to different messages.
    std::optional<SymbolAddressLookup> lookup;
    if (withDebugInformation)
      lookup = [this](const common::Symbol& name) -> std::vector<FullAddress> {
        if (const auto found = symbols.find(name.text()); found != symbols.end())
          return found->second;
        return {};
      };
    const LineResolver resolver =
        [this](const std::string& file,
               std::int64_t line) -> std::expected<std::vector<FullAddress>, std::string> {
      // A pair that was not scripted throws here. A breakpoint on a line without a file has no
      // entry in the map, so asking the resolver about it would fail the test.
      const std::expected<FullAddress, std::string>& found = lines.at({file, line});
      if (!found)
        return std::unexpected(found.error());
      return std::vector<FullAddress>{*found};
    };
    // Gives the reason of the first unreachable address in the order of the list, and nothing when
    // all can be reached. For 0x7 and 0x90 with only 0x90 listed, the answer is the reason for
    // 0x90.
    const ReachabilityCheck check = [this](const std::vector<FullAddress>& addresses) {
      std::optional<std::string> why;
      for (const FullAddress& address : addresses)
        if (const auto found = unreachable.find(address); !why && found != unreachable.end())
          why = found->second;
      return why;
    };
    // The endianness passed here is little, while the conditions stored in the tests are big
    // endian; that difference shows which of the two a condition ends up with.
    revalidateBreakpointExpressions(checker.services(), config, driver, lookup,
                                    Endian::LittleEndian, resolver, check);
    // Splits the notifications into the two lists. A modified breakpoint must have a number:
    // std::get throws for a special one, so telling a change of a step or exit breakpoint fails
    // the test.
    for (auto& [token, notification] : test_support::takeNotifications(driver)) {
      EXPECT_EQ(token, noTokenPlus.token);
      if (const auto* moved = std::get_if<NotifyBreakpointModified>(&notification.notification))
        modified.push_back(std::get<BPNo>(moved->breakpoint.bpId).number);
      else
        posted.push_back(std::move(notification));
    }
  }

  // The console messages posted.
  std::vector<std::string> messages() const {
    // Expects stream output alone in posted; std::get throws on another kind of notification, so
    // an unexpected one cannot go unnoticed in a test that calls this.
    std::vector<std::string> texts;
    for (const Notification& notification : posted) {
      const auto& out = std::get<StreamOutput>(notification.notification);
      EXPECT_EQ(out.stream, Stream::ConsoleStream);
      texts.push_back(out.text);
    }
    return texts;
  }

  // What was posted besides the breakpoints whose addresses changed.
  std::vector<Notification> posted;
  // Those breakpoints' numbers, in the order they were posted.
  std::vector<std::int64_t> modified;

  // Gives a copy taken in its own transaction. Keep it in a variable before holding a reference to
  // a record in it.
  BreakpointTable table() const { return getCurrentBreakpoints(driver); }

  Driver driver = test_support::newDriver();
  DebuggerConfig config;
  ScriptedChecker checker;
  std::map<std::string, std::vector<FullAddress>> symbols;
  std::map<std::pair<std::string, std::int64_t>, std::expected<FullAddress, std::string>> lines;
  // The addresses where a breakpoint would never be reached, with the reason.
  std::map<FullAddress, std::string> unreachable;
};

TEST_F(Revalidation, EachKindOfLocationIsResolvedAgain) {
  // Shared by all the address expressions, so that the contexts recorded by the checker can be
  // compared with this one pointer.
  const ConditionContextPtr fixed = placeholder<kernel::ConditionEvalContext>();
  // Data memory on purpose: the result expected for breakpoints 1 and 6 is the same number and
  // bank in code memory.
  const FullAddress dataWithBank{{0x4321}, MemoryKind::Data, Bank{2}};
  lines[{"main.c", 12}] = dataWithBank;
  lines[{"main.c", 40}] = std::unexpected(std::string("no code at line 40"));
  symbols["loop"] = {code(0x777)};
  // Breakpoints 2, 7, 11 and 12 have locations that are not looked up again: a line without a
  // file, an expression without a context, a fixed address and a place already reached. The
  // expression z of breakpoint 7 is not scripted, so checking it would throw.
  setTable({
      from(1, {FileLocation{"main.c", 12}}),
      from(2, {FileLocation{std::nullopt, 5}}),
      from(3, symbol("gone")),
      from(4, addressExpression(evaluating(checker, integer(5)), fixed)),
      from(5, addressExpression(checking(checker, std::unexpected(std::string("no symbol \"y\""))),
                                fixed)),
      from(6, addressExpression(evaluating(checker, address(dataWithBank)), fixed)),
      from(7, addressExpression(builders::sym("z"), nullptr)),
      from(8, {FileLocation{"main.c", 40}}),
      from(9, symbol("loop")),
      from(10, addressExpression(
                   evaluating(checker, std::unexpected(std::string("cannot read memory"))), fixed)),
      from(11, {SpecificLocation{code(0x55)}}),
      from(12, {BreakHere{code(0x66)}}),
  });
  // Taken before the call, since the enabled state expected afterwards depends on the state each
  // breakpoint had.
  const BreakpointTable before = table();
  revalidate();

  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "disabling breakpoint 3: symbol no longer exists",
                            "disabling breakpoint 4: requires address expression argument",
                            "disabling breakpoint 5: no symbol \"y\"",
                            "disabling breakpoint 8: no code at line 40",
                            "disabling breakpoint 10: cannot read memory",
                        }));
  // Each breakpoint whose address changed is told once, in number order.
  EXPECT_EQ(modified, (std::vector<std::int64_t>{1, 3, 4, 5, 6, 8, 9, 10}));
  const FullAddress codeWithBank{{0x4321}, MemoryKind::Code, Bank{2}};
  // Breakpoints that failed lose their address. Those not looked up keep the one from the builder:
  // 2 stays at 0x102, 7 at 0x107, 11 at 0x10B and 12 at 0x10C. The addresses 0x55 and 0x66 in the
  // locations of 11 and 12 are not used.
  const std::map<std::int64_t, std::optional<FullAddress>> addresses = {
      {1, codeWithBank}, {2, code(0x102)},   {3, std::nullopt}, {4, std::nullopt},
      {5, std::nullopt}, {6, codeWithBank},  {7, code(0x107)},  {8, std::nullopt},
      {9, code(0x777)},  {10, std::nullopt}, {11, code(0x10B)}, {12, code(0x10C)}};
  const BreakpointTable after = table();
  ASSERT_EQ(after.size(), before.size());
  // Those told disabled are listed so; the others keep their state.
  const std::set<std::int64_t> disabled = {3, 4, 5, 8, 10};
  // Resolving a location again must not enable anything: 1 and 9 move but stay disabled because
  // they were so before, while 6 moves and stays enabled.
  for (const auto& [number, expected] : addresses) {
    SCOPED_TRACE(number);
    EXPECT_EQ(after.at(BPNo{number}).bpAddress, expected);
    EXPECT_EQ(after.at(BPNo{number}).bpActive,
              !disabled.contains(number) && before.at(BPNo{number}).bpActive);
  }
  // The four checks are those of breakpoints 4, 5, 6 and 10. Breakpoint 7 adds none.
  EXPECT_EQ(checker.checkedIn, (std::vector<const kernel::ConditionEvalContext*>(4, fixed.get())));
}

// An address expression that reads the machine gave the address of the
// machine as it stood at the set; a load reads it in no machine (the
// evaluator answers that it has no core) and the address stays, planted
// where the new program reaches it. A pending breakpoint whose location
// the new program does not resolve either stays pending, untold and
// enabled; one that it resolves where it is never reached is told and
// disabled.
TEST_F(Revalidation, AMachineReadKeepsItsAddressAndAPendingOneStaysPendingUntold) {
  const ConditionContextPtr fixed = placeholder<kernel::ConditionEvalContext>();
  // The text of the error matters: the failure "cannot read memory" in the test above takes the
  // address away, while this message leaves it.
  const std::string noCore(expression::noCoreMessage);
  unreachable[code(0x90)] = "0x90 is never reached";
  lines[{"main.c", 40}] = std::unexpected(std::string("no code at line 40"));
  lines[{"main.c", 3}] = code(0x90);
  // Clears the address and enables the breakpoint whatever its number, because from() gives odd
  // numbers a disabled state and the test must see that pending ones stay enabled.
  const auto pending = [](Breakpoint breakpoint) {
    breakpoint.bpAddress.reset();
    breakpoint.bpActive = true;
    return breakpoint;
  };
  // Enabled by hand, since number 1 would start disabled and the check that it stays enabled would
  // fail.
  Breakpoint kept = from(1, addressExpression(evaluating(checker, std::unexpected(noCore)), fixed));
  kept.bpActive = true;
  Breakpoint keptUnreachable =
      from(2, addressExpression(evaluating(checker, std::unexpected(noCore)), fixed));
  // Puts the old address where the new program never arrives, so that an address which is kept has
  // to pass the reachability check as well.
  keptUnreachable.bpAddress = code(0x90);
  setTable({
      kept,
      keptUnreachable,
      pending(from(3, symbol("gone"))),
      pending(from(4, {FileLocation{"main.c", 40}})),
      pending(from(5, addressExpression(evaluating(checker, integer(5)), fixed))),
      pending(from(6, addressExpression(evaluating(checker, std::unexpected(noCore)), fixed))),
      pending(from(7, {FileLocation{"main.c", 3}})),
  });
  revalidate();
  // Of the pending breakpoints only 7 is told, since its line resolves, to 0x90. Breakpoints 3 to
  // 6 fail in ways that would be told or would keep an address if they had been planted.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "disabling breakpoint 2: 0x90 is never reached",
                            "disabling breakpoint 7: 0x90 is never reached",
                        }));
  // Breakpoint 7 is disabled too, but it had no address before and has none after, so only 2
  // counts as changed.
  EXPECT_EQ(modified, (std::vector<std::int64_t>{2}));
  const BreakpointTable after = table();
  EXPECT_EQ(after.at(BPNo{1}).bpAddress, code(0x101));
  EXPECT_TRUE(after.at(BPNo{1}).bpActive);
  for (const std::int64_t number : {2, 7}) {
    EXPECT_EQ(after.at(BPNo{number}).bpAddress, std::nullopt) << number;
    EXPECT_FALSE(after.at(BPNo{number}).bpActive) << number;
  }
  // Breakpoint 5 evaluates to the integer 5, which disables a planted breakpoint with a message;
  // pending, it stays as it was.
  for (const std::int64_t number : {3, 4, 5, 6}) {
    EXPECT_EQ(after.at(BPNo{number}).bpAddress, std::nullopt) << number;
    EXPECT_TRUE(after.at(BPNo{number}).bpActive) << number;
  }
}

// A location that now resolves where the breakpoint would never be reached
// (among several addresses, too; the check sees code addresses) leaves it
// unplanted with the check's reason; elsewhere it is planted.
TEST_F(Revalidation, ABreakpointResolvedWhereItIsNeverReachedIsDisabled) {
  const ConditionContextPtr fixed = placeholder<kernel::ConditionEvalContext>();
  // The keys are code addresses, and std::map finds an entry only for an equal address, memory
  // kind and bank included.
  unreachable[code(0x80)] = "0x80 is never reached";
  unreachable[code(0x90)] = "0x90 is never reached";
  // Resolves to data memory at 0x80. The reason scripted for code 0x80 is found only if the
  // address is turned into a code address before the check.
  lines[{"main.c", 3}] = FullAddress{{0x80}, MemoryKind::Data, {}};
  lines[{"main.c", 4}] = code(0x81);
  // One unreachable address among several is enough: breakpoint 3 is expected at neither 0x90 nor
  // 0x7.
  symbols["both"] = {code(0x7), code(0x90)};
  setTable({
      from(1, {FileLocation{"main.c", 3}}),
      from(2, {FileLocation{"main.c", 4}}),
      from(3, symbol("both")),
      from(4, addressExpression(evaluating(checker, address(code(0x90))), fixed)),
  });
  revalidate();
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "disabling breakpoint 1: 0x80 is never reached",
                            "disabling breakpoint 3: 0x90 is never reached",
                            "disabling breakpoint 4: 0x90 is never reached",
                        }));
  const BreakpointTable after = table();
  for (const std::int64_t number : {1, 3, 4})
    EXPECT_TRUE(kernel::breakpointAddresses(after.at(BPNo{number})).empty()) << number;
  // The control case: 0x81 has no entry in unreachable, so breakpoint 2 moves there from 0x102.
  EXPECT_EQ(after.at(BPNo{2}).bpAddress, code(0x81));
}

// A symbol that several functions bear puts the breakpoint at each; one
// that only one bears now keeps the breakpoint at that one alone; a symbol
// gone leaves it at none.
TEST_F(Revalidation, ASymbolBreakpointTakesEveryAddressTheLookupGives) {
  symbols["clear"] = {code(0x7), code(0xc)};
  symbols["wipe"] = {code(0x9)};
  // Starts at two addresses, 0x102 and 0x20, while the lookup now gives 0x9 alone. Both old ones
  // must go, the additional one included.
  Breakpoint several = from(2, symbol("wipe"));
  several.bpMoreAddresses = {code(0x20)};
  // Also has an additional address, so that the test notices if only bpAddress is cleared and 0x30
  // stays behind.
  Breakpoint gone = from(4, symbol("gone"));
  gone.bpMoreAddresses = {code(0x30)};
  setTable({from(1, symbol("clear")), several, gone});
  revalidate();
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"disabling breakpoint 4: symbol no longer exists"}));
  const BreakpointTable after = table();
  // The order of the lookup is kept: 0x7 comes before 0xc.
  EXPECT_EQ(kernel::breakpointAddresses(after.at(BPNo{1})),
            (std::vector<FullAddress>{code(0x7), code(0xc)}));
  EXPECT_EQ(kernel::breakpointAddresses(after.at(BPNo{2})), (std::vector<FullAddress>{code(0x9)}));
  EXPECT_TRUE(kernel::breakpointAddresses(after.at(BPNo{4})).empty());
}

TEST_F(Revalidation, SymbolBreakpointWithoutDebugInformationIsDisabled) {
  // The symbol is scripted, yet the lookup that would find it is not handed over; the message must
  // name the missing debug information and not a missing symbol.
  symbols["loop"] = {code(0x777)};
  setTable({from(3, symbol("loop"))});
  revalidate(false);
  EXPECT_EQ(messages(), (std::vector<std::string>{"disabling breakpoint 3: no debug information"}));
  EXPECT_EQ(table().at(BPNo{3}).bpAddress, std::nullopt);
}

TEST_F(Revalidation, ConditionIsCheckedAgainInItsOwnContext) {
  const ConditionContextPtr stored = placeholder<kernel::ConditionEvalContext>();
  const TypedTreePtr oldTree = placeholder<expression::TypedTree>();
  const TypedTreePtr newTree = placeholder<expression::TypedTree>();
  // A line without a file keeps its address, so whatever changes here comes from the condition.
  // The expression has a type check answer but no value, so evaluating the condition would throw.
  Breakpoint keeping = from(1, {FileLocation{std::nullopt, 3}});
  keeping.bpCondition = CompiledCondition{Endian::BigEndian, checking(checker, newTree),
                                          "count  >  2", oldTree, stored};
  // Differs from the first only in that its type check fails.
  Breakpoint losing = from(2, {FileLocation{std::nullopt, 3}});
  losing.bpCondition = CompiledCondition{
      Endian::BigEndian, checking(checker, std::unexpected(std::string("bad operand"))), "x",
      oldTree, stored};
  setTable({keeping, losing});
  revalidate();

  EXPECT_EQ(messages(),
            (std::vector<std::string>{"removing condition for breakpoint 2: bad operand"}));
  // Copied out of the temporary table; a reference into it would dangle after this statement.
  const std::optional<CompiledCondition> kept = table().at(BPNo{1}).bpCondition;
  ASSERT_TRUE(kept.has_value());
  // Only the tree is new. The condition keeps its own endianness though the revalidation is passed
  // the little one, its text with the double spaces, its parsed expression and its context.
  EXPECT_EQ(kept->endian, Endian::BigEndian);
  EXPECT_EQ(kept->parsed, keeping.bpCondition->parsed);
  EXPECT_EQ(kept->text, "count  >  2");
  EXPECT_EQ(kept->tree, newTree);
  EXPECT_EQ(kept->context, stored);
  EXPECT_FALSE(table().at(BPNo{2}).bpCondition.has_value());
  // Losing the condition does not unplant the breakpoint: it stays at 0x102.
  EXPECT_EQ(table().at(BPNo{2}).bpAddress, code(0x102));
}

TEST_F(Revalidation, FailingLocationAndConditionGiveTwoMessagesLocationFirst) {
  // Its location and its condition both fail. Breakpoint 9 follows to show that the messages are
  // grouped by breakpoint, and not all locations first and then all conditions.
  Breakpoint failing = from(8, symbol("gone"));
  failing.bpCondition =
      CompiledCondition{Endian::BigEndian, checking(checker, std::unexpected(std::string("bad"))),
                        "x", nullptr, placeholder<kernel::ConditionEvalContext>()};
  setTable({failing, from(9, symbol("gone"))});
  revalidate();
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "disabling breakpoint 8: symbol no longer exists",
                            "removing condition for breakpoint 8: bad",
                            "disabling breakpoint 9: symbol no longer exists",
                        }));
}

TEST_F(Revalidation, ConditionGivenAtCreationIsCompiledWhereItNowTypeChecks) {
  const TypedTreePtr tree = placeholder<expression::TypedTree>();
  symbols["loop"] = {code(0x777)};
  // Has the condition as written but no compiled one. Its address moves from 0x101 to 0x777 in the
  // same call, which shows at which address the context is asked for.
  Breakpoint gaining = from(1, symbol("loop"));
  gaining._bpAttributes._conditionExprAttr.emplace(
      WrittenCondition{"count  ==  1", checking(checker, tree)}, someContextFunction());
  // Fails its type check. In contrast to a compiled condition that stops checking, this is not
  // told.
  Breakpoint failing = from(2, {FileLocation{std::nullopt, 3}});
  failing._bpAttributes._conditionExprAttr.emplace(
      WrittenCondition{"x", checking(checker, std::unexpected(std::string("bad")))},
      someContextFunction());
  // Without an address there is no place to build a context at, so the condition is not tried.
  Breakpoint unplanted = from(3, {FileLocation{std::nullopt, 3}});
  unplanted.bpAddress.reset();
  unplanted._bpAttributes._conditionExprAttr.emplace(WrittenCondition{"x", checking(checker, tree)},
                                                     someContextFunction());
  // Planted and well typed, but without a context function, so no context is asked for either.
  Breakpoint withoutFunction = from(4, {FileLocation{std::nullopt, 3}});
  withoutFunction._bpAttributes._conditionExprAttr.emplace(
      WrittenCondition{"x", checking(checker, tree)}, std::nullopt);
  setTable({gaining, failing, unplanted, withoutFunction});
  revalidate();

  EXPECT_TRUE(messages().empty());
  // The context is built at the address the location step found.
  EXPECT_EQ(checker.contextsAskedAt, (std::vector<FullAddress>{code(0x777), code(0x102)}));
  const std::optional<CompiledCondition> gained = table().at(BPNo{1}).bpCondition;
  ASSERT_TRUE(gained.has_value());
  // A condition compiled now takes the endianness passed to the revalidation, unlike one that was
  // compiled before.
  EXPECT_EQ(gained->endian, Endian::LittleEndian);
  EXPECT_EQ(gained->parsed, gaining._bpAttributes._conditionExprAttr->first.parsed);
  EXPECT_EQ(gained->text, "count  ==  1");
  EXPECT_EQ(gained->tree, tree);
  EXPECT_EQ(gained->context, checker.contextsMade.front());
  // Three different reasons: 2 fails its type check, 3 has no address and 4 has no context
  // function.
  for (std::int64_t number : {2, 3, 4})
    EXPECT_FALSE(table().at(BPNo{number}).bpCondition.has_value()) << number;
}

TEST_F(Revalidation, SpecialBreakpointsPassUnchangedAndAnEmptyTablePostsNothing) {
  // The table of a new driver is empty, which covers the case without breakpoints.
  revalidate();
  EXPECT_TRUE(table().empty());
  EXPECT_TRUE(messages().empty());

  // Even at a symbol the new program lacks.
  Breakpoint exit = special(BPExit{});
  exit.bpOriginalLocation = std::make_shared<const LocationDesc>(symbol("gone"));
  setTable({special(BPStep{}), exit, special(BPSemiHosting{})});
  revalidate();
  EXPECT_TRUE(messages().empty());
  const BreakpointTable after = table();
  ASSERT_EQ(after.size(), 3U);
  // A numbered breakpoint at the symbol "gone" would lose its address; the exit breakpoint must
  // keep 0x200 just like the two without a location.
  for (const auto& [id, breakpoint] : after) {
    EXPECT_EQ(breakpoint.bpAddress, code(0x200)) << common::show(id);
    EXPECT_FALSE(breakpoint.bpCondition.has_value());
  }
}

TEST_F(Revalidation, MessagesArePostedOnlyWithTheTableWriteAndEditsMadeMeanwhileStay) {
  // An address expression is needed here, since the hook runs only when something is evaluated.
  Breakpoint moving = from(1, addressExpression(evaluating(checker, address(code(0x900))),
                                                placeholder<kernel::ConditionEvalContext>()));
  setTable({moving, from(2, symbol("gone")), from(3, symbol("gone"))});
  // The evaluation runs between the table's read and its write: nothing is
  // posted or written yet, and the user deletes 3, sets 20 and disables 1.
  bool unchangedDuringEvaluation = false;
  checker.duringEvaluation = [&] {
    // Looks at the notifications and the table in one transaction, so both belong to the same
    // moment. Breakpoint 1 must still be at its old address, 0x101.
    unchangedDuringEvaluation = atomically([&](Transaction& tx) {
      return test_support::takeNotifications(tx, driver).empty() &&
             driver.rendezvous->currentBreakpoints.read(tx).at(BPNo{1}).bpAddress == code(0x101);
    });
    // Both edits become visible together, as one transaction of the user's.
    atomically([&](Transaction& tx) {
      removeBreakpoint(tx, driver, BPNo{3});
      updateBreakpoint(
          tx,
          [](const Breakpoint& b) -> std::optional<Breakpoint> {
            Breakpoint disabled = b;
            disabled.bpActive = false;
            return disabled;
          },
          driver, BPNo{1});
    });
    // Stands outside the block above because insertBreakpoint opens a transaction of its own.
    insertBreakpoint(driver, from(20, {FileLocation{std::nullopt, 1}}));
  };
  revalidate();

  EXPECT_TRUE(unchangedDuringEvaluation);
  const BreakpointTable after = table();
  // The results must be applied to the table as it is at the write: putting back the one read at
  // the start would bring 3 back and drop 20.
  EXPECT_FALSE(after.contains(BPNo{3}));
  EXPECT_TRUE(after.contains(BPNo{20}));
  EXPECT_FALSE(after.at(BPNo{1}).bpActive);
  // The new address reaches breakpoint 1 although its record was edited during the evaluation.
  EXPECT_EQ(after.at(BPNo{1}).bpAddress, code(0x900));
  EXPECT_EQ(after.at(BPNo{2}).bpAddress, std::nullopt);
}

} // namespace
} // namespace breakpoint_revalidation_test
} // namespace vornale::debugger::target
