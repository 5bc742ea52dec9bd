/*
 * Checks the location and the address of variables against one hand-made program and a Nut core
 * with known contents. The helpers build evaluator values in which the code address, the core or
 * the debug info can be left out, so that a case reaches one chosen failure. Leaves are built from
 * the shared program even when the values carry no debug info. The first tests look at the choice
 * of location, the next at the address taken from it, and the last one goes through the whole
 * evaluator.
 */
#include "debugger/expression/evaluation/evaluate_variable_location.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/die_property.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_variable_location_test {
namespace {

namespace dwarf = file::dwarf;
using target::nut::testing::dataAt;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using namespace test;

// Built on first use and then shared by the tests. It is const, so no test can disturb another
// through it.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = variableProgram();
  return info;
}

// The type that expected addresses carry. It is put together here independently of the program's
// entries, so a comparison also checks the type that the leaf took from its DWARF entry.
DQT intPointer() { return test::pointerTo(test::signedOf(32, IntegerKind::IntegerInt)); }

// A core stopped with register B, which f's frame rule makes the CFA, at
// 0x110; RAM 0x128 and 0x129 hold 0x20 and 0x01.
target::Core stoppedCore() {
  // The register is set while the state is still a plain value. Memory is written afterwards,
  // through the finished core.
  target::nut::NutState state = target::nut::testing::newState();
  state._b = 0x110;
  const target::Core core = target::nut::testing::coreOf(std::move(state));
  // EXPECT is used because the function returns a value, which the ASSERT macros do not allow.
  EXPECT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x128), {0x20, 0x01}));
  return core;
}

EvaluatorValues valuesAt(std::optional<std::uint64_t> pc, std::optional<target::Core> core,
                         std::shared_ptr<const kernel::ProgramDebugInfo> info = program()) {
  ScopeContext scope = globalContext();
  // Without a pc the scope stays the global one, which is how a stop with no known code address is
  // represented here.
  if (pc) {
    Location location;
    location.locAdr = target::nut::testing::codeAt(*pc);
    scope.scopeLocation = location;
  }
  // The target is made big-endian on purpose: a variable with its own little-endian order then
  // gives a different answer from one that follows the target.
  return evaluatorValues(target::nut::testing::plainDebuggerConfig(), Endian::BigEndian,
                         frame::ViewFunction(target::nut::targetViewNut), std::move(core),
                         EvalContext<Reg>{{}, std::move(info), std::move(scope)});
}

std::expected<DwarfResult, std::string> locationOf(const EvaluatorValues& values,
                                                   VariableProgramNode node) {
  // The leaf comes from program() and not from the values' debug info. This lets a case pass null
  // debug info and still have a variable to ask about.
  return varLocation(values, dwarf::registerOfOrdinal<Reg>, variableLeaf(*program(), node));
}

std::expected<NutValue, std::string> addressOf(const EvaluatorValues& values,
                                               VariableProgramNode node) {
  return varAddress(values, dwarf::registerOfOrdinal<Reg>, variableLeaf(*program(), node));
}

NutValue dataAddress(std::uint64_t n) { return AddressValue<DQT>{intPointer(), dataAt(n)}; }

// f's frame base is the CFA, register B; the value of a location is the
// address it leaves, an integer for a frame offset.
std::int64_t integerOf(const DwarfResult& result) {
  // Both std::get calls throw when the result is a list of pieces or no integer, so a wrong kind
  // of answer cannot pass for a number.
  return std::get<IntegralValue<Reg, DQT>>(std::get<dwarf::ResultValue<Reg, DQT>>(result).value)
      .integer;
}

TEST(VarLocation, TakesTheFirstListEntryThatCoversTheCodeAddressEndExcluded) {
  const std::string outside = "\"l\" has no valid value here";
  struct Case {
    std::optional<std::uint64_t> pc;
    std::expected<std::int64_t, std::string> expected;
  };
  // The list of l covers 0x100 up to 0x110 with the expression frame base plus 4. The frame base
  // is register B, 0x110, so the value is 0x114 at the first and at the last covered address. The
  // end itself, the address just before the start and an absent address all give the same message.
  const Case cases[] = {
      {0x100, 0x114},
      {0x10F, 0x114},
      {0x110, std::unexpected(outside)},
      {0xFF, std::unexpected(outside)},
      {std::nullopt, std::unexpected(outside)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc ? std::to_string(*c.pc) : "no location");
    const auto location = locationOf(valuesAt(c.pc, stoppedCore()), lNode);
    if (c.expected) {
      // ASSERT ends the test here, because the next line reads the value and there must be one.
      ASSERT_TRUE(location.has_value()) << location.error();
      EXPECT_EQ(integerOf(*location), *c.expected);
    } else {
      EXPECT_EQ(location.error(), c.expected.error());
    }
  }
}

TEST(VarLocation, ARangeOfCodeCoversNoDataAddressOfTheSameNumber) {
  ScopeContext scope = globalContext();
  Location location;
  // As a number, 0x105 lies inside the range of l, but it is a data address. The memory kind is
  // compared first, so this address is either below both ends of the code range or below neither.
  // In both cases the range test fails.
  location.locAdr = dataAt(0x105);
  scope.scopeLocation = location;
  // Written out in full because valuesAt places its pc in code memory.
  const EvaluatorValues values =
      evaluatorValues(target::nut::testing::plainDebuggerConfig(), Endian::BigEndian,
                      frame::ViewFunction(target::nut::targetViewNut), stoppedCore(),
                      EvalContext<Reg>{{}, program(), scope});
  EXPECT_EQ(locationOf(values, lNode).error(), "\"l\" has no valid value here");
}

TEST(VarLocation, ReportsAMissingLocationInTheFixedOrderOfItsChecks) {
  struct Case {
    const char* what;
    EvaluatorValues values;
    VariableProgramNode node;
    std::string message;
  };
  // Each case passes the checks before its own. The range of count starts at 0x200, so 0x105
  // misses it. l would be covered at 0x105, but its list cannot be looked up without debug info. x
  // has a single expression and gets as far as the evaluator, which then misses the core. A name
  // is quoted in the message about ranges and bare in the one about a missing location.
  const Case cases[] = {
      {"a list that does not cover pc", valuesAt(0x105, stoppedCore()), countNode,
       "\"count\" has no valid value here"},
      {"a nameless entry without a location", valuesAt(0x105, stoppedCore()), namelessNode,
       "variable has no valid location: with no name?"},
      {"a list without debug info", valuesAt(0x105, stoppedCore(), nullptr), lNode,
       "no debug info loaded"},
      {"an expression without a core", valuesAt(0x105, std::nullopt), xNode,
       "DWARF expression evaluator: " + std::string(noCoreMessage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(locationOf(c.values, c.node).error(), c.message);
  }
}

TEST(VarLocation, AVariablesOwnByteOrderJoinsTheMemoryItsLocationReads) {
  // be lives at the address held little-endian in data 0x128 and 0x129.
  EXPECT_EQ(addressOf(valuesAt(std::nullopt, stoppedCore()), beNode), dataAddress(0x120));
}

TEST(VarAddress, IsTheAddressOfAValueOrOfOneMemoryPiece) {
  struct Case {
    const char* what;
    VariableProgramNode node;
    std::expected<NutValue, std::string> expected;
  };
  // s uses entry 2 of the address table, 0x130, and g uses entry 0, 0x120. x is at 0x110 - 2 =
  // 0x10E. r ends in a register piece and is refused by name. For two, the error arises while the
  // expression is evaluated, so locationAddress is not reached; the next test covers that part by
  // itself.
  const Case cases[] = {
      {"a static at an indexed address", staticNode, dataAddress(0x130)},
      {"a global", gNode, dataAddress(0x120)},
      {"a local two units below the frame base", xNode, dataAddress(0x10E)},
      {"a register", rNode, std::unexpected("cannot load address of register variable: r")},
      // The DWARF evaluator composes no memory pieces.
      {"two memory pieces", twoNode,
       std::unexpected("DWARF expression evaluator: unsupported operation DW_OP_piece")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(addressOf(valuesAt(0x105, stoppedCore()), c.node), c.expected);
  }
}

// The pieces are handed straight to locationAddress, because evaluating an expression does not
// produce a list of memory pieces.
TEST(VarAddress, PiecesHaveAnAddressOnlyWhenThereIsOneInMemory) {
  using Pieces = std::vector<dwarf::DLoc<Reg, DQT>>;
  const IntegralValue<Reg, DQT> at38{std::nullopt, intPointer(), 0x38};
  const dwarf::LocMem<Reg, DQT> memory{1, at38};
  const dwarf::LocReg<Reg> registerG{1, Reg::Reg_G};
  const std::string failed = "failed to figure out address of variable";
  struct Case {
    const char* what;
    std::optional<std::string> name;
    Pieces pieces;
    std::expected<NutValue, std::string> expected;
  };
  // The register comes second in one case to show that the search goes past the first piece, and
  // that it is done before the pieces are counted: the message names rm although there are two of
  // them. An absent name appears as question marks.
  const Case cases[] = {
      {"one memory piece", "one", {memory}, dataAddress(0x38)},
      {"two memory pieces", "two", {memory, memory}, std::unexpected(failed)},
      {"no piece", "none", {}, std::unexpected(failed)},
      {"a register piece second",
       "rm",
       {memory, registerG},
       std::unexpected("cannot load address of register variable: rm")},
      {"an unnamed register",
       std::nullopt,
       {registerG},
       std::unexpected("cannot load address of register variable: ???")},
  };
  // Only the module that builds values is taken from here, so no core is needed.
  const EvaluatorValues values = valuesAt(0x105, std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(locationAddress(values.valueAssembleModule.get(), intPointer(), c.name,
                              dwarf::ResultLocation<Reg, DQT>{c.pieces}),
              c.expected);
  }
}

TEST(VariableLeaf, ABareVariableIsItsAddress) {
  // No scope location is given. g and r both have single expressions, which do not depend on one.
  const EvaluatorModule module =
      evaluator(dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText,
                target::nut::testing::plainDebuggerConfig(), Endian::BigEndian,
                frame::ViewFunction(target::nut::targetViewNut), stoppedCore(),
                EvalContext<Reg>{{}, program(), globalContext()});
  const auto expression = parseExpression(nutRegisterDescription(), nutParserConfig(), "g");
  ASSERT_TRUE(expression.has_value());
  // The result is the address 0x120 itself: a bare variable leaf is not followed by a load from
  // memory.
  EXPECT_EQ(module.evaluate(**expression, variableLeaf(*program(), gNode)), dataAddress(0x120));
  // The parsed text is still g, yet the error names r. The tree decides what is evaluated.
  EXPECT_EQ(module.evaluate(**expression, variableLeaf(*program(), rNode)).error(),
            "cannot load address of register variable: r");
}

} // namespace
} // namespace evaluate_variable_location_test
} // namespace vornale::debugger::expression
