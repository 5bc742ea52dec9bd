// Creating breakpoints from break commands: the refused option
// combinations, the numbers taken, the options' effects, conditions and
// pending breakpoints; and the kernel's answers on where the current thread
// stands without debug information. Resolving locations in a loaded
// program is tested end to end (tests/e2e/break_creation_test.cpp).

#include "debugger/kernel/state.hpp"

#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace state_break_test {
namespace {

using expression::test::nutTarget;
using expression::test::parsedText;
using target::test_support::newDriver;

FullAddress at(std::uint64_t address, MemoryKind memory = MemoryKind::Code,
               std::optional<Bank> bank = std::nullopt) {
  return FullAddress{Address{address}, memory, bank};
}

// A plain address needs no symbols, so this location resolves without a loaded program.
const LocationDesc specific{SpecificLocation{at(0x123)}};
const LocationDesc unknownSymbol{SymbolLocation{common::Symbol("nowhere")}};

// The refusal of a creation; "" when it succeeded.
std::string refusalOf(const CreationResult& result) {
  return result.first ? std::string() : result.first.error();
}

BreakpointCreateAttribute condition(std::string_view text) {
  return BreakpointCondition{writtenCondition(text, parsedText(text))};
}

class BreakCreation : public ::testing::Test {
protected:
  // The outer optional says whether to override the initial setting at all, and the inner one is
  // the setting itself. Passing an empty std::optional<bool> therefore stores an unset value,
  // which is not the same as passing nothing.
  KernelState state(std::optional<std::optional<bool>> pending = std::nullopt) const {
    KernelState s;
    // The state gets a copy of the driver, yet both reach the same rendezvous, so the tests can
    // inspect through driver_ what a creation did.
    s._driver = std::make_shared<const target::Driver>(driver_);
    s._valueHistory = std::make_shared<const ValueHistory>();
    Parameters parameters =
        initialParameters(translator::target::nut::toolsNut().debuggerTool,
                          interaction::Interpreter::Console, "/tmp", nutTarget(), "(tavrel) ");
    if (pending) {
      const Parameter setting = BreakpointPending{*pending};
      // An entry already present under this key has to be replaced; a plain insert would keep it.
      parameters.insert_or_assign(parameterKey(setting), setting);
    }
    s._parameters = std::make_shared<const Parameters>(std::move(parameters));
    return s;
  }

  CreationResult create(const std::vector<BreakpointCreateAttribute>& options,
                        const LocationDesc& location, KernelState s) const {
    // Hands the state back unchanged with no thread or frame, so every location must resolve
    // without them.
    const ContextStep noContext = [](KernelState k) {
      return std::pair{interaction::noCommandContext, std::move(k)};
    };
    return setBreakpoint(nutTargetFacilities(nutTarget()), noContext, options, location, nullptr,
                         std::move(s));
  }
  CreationResult create(const std::vector<BreakpointCreateAttribute>& options,
                        const LocationDesc& location = specific) const {
    // Each call starts from a new state whose counter begins at 1, while the breakpoint table in
    // driver_ is shared by all creations of a test.
    return create(options, location, state());
  }

  // The framework builds a new fixture for each test, so no breakpoints carry over from one test
  // to the next.
  target::Driver driver_ = newDriver();
};

TEST_F(BreakCreation, RefusesRepeatedAndUnsupportedOptionsInOrder) {
  // Most cases break more than one rule to show which check comes first: repeated threads and
  // repeated ignore counts together answer with -i, although a thread is listed first. Naming the
  // same thread twice still counts as repeated.
  const struct {
    std::vector<BreakpointCreateAttribute> options;
    std::string refusal;
  } cases[] = {
      {{condition("1"), TracePoint{}, condition("2")}, "multiple -c options"},
      {{BreakpointSpecificThread{1}, BreakpointIgnore{1}, BreakpointSpecificThread{2},
        BreakpointIgnore{2}},
       "multiple -i options"},
      {{BreakpointSpecificThread{1}, BreakpointSpecificThread{1}}, "multiple -p options"},
      {{TracePoint{}, HardwareBreakpoint{}}, "tracepoints not implemented"},
      {{HardwareBreakpoint{}, AllowPendingBreakpoint{}}, "hardware breakpoints not implemented"},
  };
  for (const auto& c : cases) {
    const CreationResult result = create(c.options);
    EXPECT_EQ(refusalOf(result), c.refusal);
    // A refused command must not use up a number.
    EXPECT_EQ(result.second._breakpointCounter.first(), BPNo{1});
  }
  // Read after all the cases, since they share one driver: none of them may have left an entry in
  // the table.
  EXPECT_TRUE(target::getCurrentBreakpoints(driver_).empty());
}

TEST_F(BreakCreation, TemporaryAndDisabledOptionsShapeTheBreakpoint) {
  const CreationResult result = create({TemporaryBreakpoint{}, DisabledBreakpoint{}});
  ASSERT_TRUE(result.first) << result.first.error();
  const Breakpoint& made = result.first->breakpoint;
  EXPECT_EQ(made.bpKeepStatus, BreakpointKeepStatus::BreakpointDelete);
  EXPECT_FALSE(made.bpActive);
  EXPECT_EQ(made.bpAddress, at(0x123));
  // No ignore option was given, so the count is the default.
  EXPECT_EQ(made.bpIgnoreCount, 0);
  EXPECT_TRUE(result.first->breakpoints.contains(BPNo{1}));
  // The flag can only be read inside a transaction. It is raised by the insertion itself.
  const bool updated =
      atomically([&](Transaction& tx) { return driver_.rendezvous->breakpointsUpdated.read(tx); });
  EXPECT_TRUE(updated);
}

TEST_F(BreakCreation, SuccessiveBreakpointsTakeSuccessiveNumbers) {
  CreationResult first = create({});
  ASSERT_TRUE(first.first);
  // The state returned by the first creation is passed on. A new state would hand out number 1
  // again.
  CreationResult second = create({BreakpointIgnore{3}}, specific, first.second);
  ASSERT_TRUE(second.first);
  EXPECT_EQ(first.first->breakpoint.bpId, BPId{BPNo{1}});
  EXPECT_EQ(second.first->breakpoint.bpId, BPId{BPNo{2}});
  // The list holds the second breakpoint alone, because each creation replaces it.
  EXPECT_EQ(*second.second._lastDefinedBreakpoints, std::vector<BPId>{BPNo{2}});
  EXPECT_EQ(second.second._breakpointCounter.first(), BPNo{3});
  EXPECT_EQ(first.first->breakpoint.bpIgnoreCount, 0);
  EXPECT_EQ(second.first->breakpoint.bpIgnoreCount, 3);
  // The table returned with the second creation includes the first breakpoint as well.
  EXPECT_EQ(second.first->breakpoints.size(), 2u);
}

TEST_F(BreakCreation, AnAddressInDataSpaceBecomesTheSameAddressInCode) {
  const LocationDesc data{SpecificLocation{at(0x42, MemoryKind::Data, Bank{1})}};
  const CreationResult result = create({}, data);
  ASSERT_TRUE(result.first);
  // Only the memory kind changes on the way to the breakpoint; address 0x42 and bank 1 are kept.
  EXPECT_EQ(result.first->breakpoint.bpAddress, at(0x42, MemoryKind::Code, Bank{1}));
  const auto& recorded = result.first->breakpoint.bpOriginalLocation->desc;
  // The recorded location still says data space, as the command did.
  EXPECT_EQ(std::get<SpecificLocation>(recorded).address, at(0x42, MemoryKind::Data, Bank{1}));
}

TEST_F(BreakCreation, AConditionIsCheckedAtTheAddress) {
  const CreationResult checked = create({condition("7")});
  ASSERT_TRUE(checked.first) << checked.first.error();
  ASSERT_TRUE(checked.first->breakpoint.bpCondition);
  // The pointers may differ, so the expressions themselves are compared.
  EXPECT_EQ(*checked.first->breakpoint.bpCondition->parsed, *parsedText("7"));

  // No debug information is loaded, so the name cannot be typed. The refusal comes after the
  // number was read but before the counter moved, which leaves it at 1.
  const CreationResult unknown = create({condition("notvisible == 1")});
  ASSERT_FALSE(unknown.first);
  EXPECT_EQ(unknown.second._breakpointCounter.first(), BPNo{1});
  // The same condition is accepted once a pending breakpoint is allowed. It stays untyped: the
  // attribute is kept while bpCondition and bpAddress remain empty.
  const CreationResult pending = create({condition("notvisible == 1"), AllowPendingBreakpoint{}});
  ASSERT_TRUE(pending.first) << pending.first.error();
  EXPECT_FALSE(pending.first->breakpoint.bpAddress);
  EXPECT_FALSE(pending.first->breakpoint.bpCondition);
  EXPECT_TRUE(pending.first->breakpoint._bpAttributes._conditionExprAttr);
}

TEST_F(BreakCreation, AnUnresolvedLocationIsAnErrorOrPendingByTheSetting) {
  const CreationResult refused = create({}, unknownSymbol);
  EXPECT_EQ(refusalOf(refused), "unknown label: nowhere");
  EXPECT_EQ(refused.second._breakpointCounter.first(), BPNo{1});

  // Temporary, disabled and ignore are asked for on purpose, so the checks below can show that a
  // pending breakpoint does not apply them yet.
  const std::vector<BreakpointCreateAttribute> asked = {
      AllowPendingBreakpoint{}, TemporaryBreakpoint{}, DisabledBreakpoint{}, BreakpointIgnore{4}};
  // The unset value and an explicit true must behave alike. Both rounds get number 1 because each
  // starts from a new state.
  for (const std::optional<bool> setting : {std::optional<bool>{}, std::optional<bool>{true}}) {
    const CreationResult pending = create(asked, unknownSymbol, state(setting));
    ASSERT_TRUE(pending.first) << pending.first.error();
    const Breakpoint& made = pending.first->breakpoint;
    EXPECT_EQ(made.bpId, BPId{BPNo{1}});
    EXPECT_FALSE(made.bpAddress);
    EXPECT_TRUE(made.bpActive);
    EXPECT_EQ(made.bpKeepStatus, BreakpointKeepStatus::BreakpointKeep);
    EXPECT_EQ(made.bpIgnoreCount, 0);
    // The count of 4 is stored with the attributes, while bpIgnoreCount is still 0.
    EXPECT_EQ(made._bpAttributes._ignoreCountAttr, 4);
    EXPECT_FALSE(made.bpCondition);
    EXPECT_TRUE(locationDescEqual(*made.bpOriginalLocation, unknownSymbol));
    EXPECT_EQ(*pending.second._lastDefinedBreakpoints, std::vector<BPId>{BPNo{1}});
  }
  // With the setting at false the original refusal comes through, even though the command allowed
  // a pending breakpoint.
  const CreationResult off = create(asked, unknownSymbol, state(std::optional<bool>{false}));
  EXPECT_EQ(refusalOf(off), "unknown label: nowhere");
}

// A program whose symbols are the entries, looked up as a loaded one's.
std::shared_ptr<const ProgramDebugInfo> programWith(SymbolEntries entries) {
  // Both lookup functions capture this pointer by value, so the names live as long as either
  // function does.
  const auto names = std::make_shared<const SymbolNames>(std::move(entries), SymbolValueTable{});
  ProgramDebugInfo info;
  info._symbolAddress = [names](const common::Symbol& name) { return names->symbolAddress(name); };
  info._symbolAddresses = [names](const common::Symbol& name) {
    return names->symbolAddresses(name);
  };
  return std::make_shared<const ProgramDebugInfo>(std::move(info));
}

// Local labels of one name in two objects (two.s's at 0x0c first in the
// table), a name of one function and one data object, and one of two data
// objects.
const SymbolEntries sameNames{
    {"clear", {at(0x0c), translator::Local{}, translator::SymFunc{}}},
    {"clear", {at(0x07), translator::Local{}, translator::SymFunc{}}},
    {"main", {at(0x02), translator::Public{}, translator::SymFunc{}}},
    {"mixed", {at(0x30), translator::Local{}, translator::SymObject{}}},
    {"mixed", {at(0x20), translator::Public{}, translator::SymFunc{}}},
    {"table", {at(0x40), translator::Local{}, translator::SymObject{}}},
    {"table", {at(0x50), translator::Local{}, translator::SymObject{}}},
};

TEST_F(BreakCreation, ASymbolTakesEveryFunctionOfItsNameOrItsOneSymbol) {
  const auto program = programWith(sameNames);
  // `clear` gives both functions in address order, not table order. `mixed` has one function, at
  // 0x20, which wins over the object listed before it. `table` has no function at all, so its
  // first entry, 0x40, is taken.
  const struct {
    const char* name;
    std::vector<FullAddress> addresses;
  } cases[] = {
      {"clear", {at(0x07), at(0x0c)}}, {"main", {at(0x02)}}, {"mixed", {at(0x20)}},
      {"table", {at(0x40)}},           {"nowhere", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(symbolBreakpointAddresses(program.get(), common::intern(c.name)), c.addresses)
        << c.name;
  // Without a program the answer is an empty list, not an error.
  EXPECT_TRUE(symbolBreakpointAddresses(nullptr, common::intern("clear")).empty());
}

TEST_F(BreakCreation, ABreakpointOnTwoFunctionsOfOneNameIsOneBreakpointAtBoth) {
  KernelState s = state();
  s._debugInfo = programWith(sameNames);
  // The label has two addresses, and the ignore count is given to see that it is set once for the
  // whole breakpoint.
  const CreationResult result =
      create({BreakpointIgnore{2}}, LocationDesc{SymbolLocation{common::intern("clear")}}, s);
  ASSERT_TRUE(result.first) << result.first.error();
  const Breakpoint& made = result.first->breakpoint;
  EXPECT_EQ(made.bpId, BPId{BPNo{1}});
  EXPECT_EQ(breakpointAddresses(made), (std::vector<FullAddress>{at(0x07), at(0x0c)}));
  EXPECT_EQ(made.bpIgnoreCount, 2);
  // Two addresses use one number: the counter moves from 1 to 2, not to 3.
  EXPECT_EQ(result.second._breakpointCounter.first(), BPNo{2});
  EXPECT_EQ(result.first->breakpoints.size(), 1u);
}

TEST_F(BreakCreation, FacilitiesCompareOptionsByKindAndPayload) {
  const TargetFacilities facilities = nutTargetFacilities(nutTarget());
  EXPECT_TRUE(facilities.optionEqual(TracePoint{}, TracePoint{}));
  EXPECT_FALSE(facilities.optionEqual(TracePoint{}, HardwareBreakpoint{}));
  EXPECT_TRUE(facilities.optionEqual(BreakpointIgnore{2}, BreakpointIgnore{2}));
  EXPECT_FALSE(facilities.optionEqual(BreakpointIgnore{2}, BreakpointIgnore{3}));
  // The two texts differ only in spacing and parse to the same expression.
  EXPECT_TRUE(facilities.optionEqual(condition("1+x"), condition("1 + x")));
  // A breakpoint at a selected caller's frame relies on this: it refuses unless exactly one
  // register is named pc.
  EXPECT_EQ(std::ranges::count_if(facilities.registers,
                                  [&](auto reg) { return facilities.registerName(reg) == "pc"; }),
            1);
}

// --- Queries without a loaded program ---------------------------------------

TEST_F(BreakCreation, WithoutDebugInformationQueriesAnswerTheDefaults) {
  const KernelState s = state();
  EXPECT_FALSE(currentSourceLocation(s));
  // Only the address is filled in, as for a thread stopped where no symbols or source lines are
  // known.
  const Location somewhere{at(0x10), {}, {}, {}, {}, {}};
  // Without debug information no local scope can be added, so the number of scopes matches the
  // global context.
  EXPECT_EQ(locationLexicalScopeContext(s, somewhere).scopes.size(),
            expression::globalContext().scopes.size());
  const ConditionEvalContext context = evalContextThread(s, somewhere);
  EXPECT_EQ(context.debugInfo, nullptr);
  // C is the answer when no source position gives a language.
  EXPECT_EQ(currentLanguage(s), common::Language::C);
  EXPECT_EQ(debugSourceFiles(s), nullptr);
}

} // namespace
} // namespace state_break_test
} // namespace vornale::debugger::kernel
