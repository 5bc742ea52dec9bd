#include "debugger/expression/evaluation/evaluate_compound.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_nut_test_support.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_dispatch_test {
namespace {

namespace p = translator::compiler::il::pattern;
using target::nut::testing::dataAt;
using test::FoldTarget;
using test::textOnNut;
using test::treeOnNut;
using translator::clang::IntegerKind;
using A = ExpressionAttribute;

const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = test::variableProgram();
  return info;
}

target::Core freshCore() { return target::nut::testing::coreOf(target::nut::testing::newState()); }

FoldTarget on(const target::Core& core) {
  return FoldTarget{program(), core, frame::ViewFunction(target::nut::targetViewNut)};
}

std::vector<std::uint64_t> units(const target::Core& core, std::uint64_t at, std::int64_t count) {
  return *target::nut::targetViewNut(core).readMemory(dataAt(at), count);
}

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }

// g is the int at 0x120; the pointer p is `*(int **)0x140`, the char c
// `*(char *)0x144`.
constexpr const char* pointerP = "*(int **)0x140";

// An expression, the value it yields and the units it leaves in memory.
struct StoreCase {
  std::string text;
  std::string value;
  std::vector<std::uint64_t> stored;
};

TEST(CompoundAssignment, WritesBackAndYieldsTheNewOrTheOldValue) {
  const StoreCase cases[] = {
      {"g += 2", "int 7", {0, 0, 0, 7}},   {"g++", "int 5", {0, 0, 0, 6}},
      {"++g", "int 6", {0, 0, 0, 6}},      {"g--", "int 5", {0, 0, 0, 4}},
      {"--g", "int 4", {0, 0, 0, 4}},      {"g -= 7", "int -2", {0xFF, 0xFF, 0xFF, 0xFE}},
      {"g *= 3", "int 15", {0, 0, 0, 15}}, {"g /= 2", "int 2", {0, 0, 0, 2}},
      {"g %= 3", "int 2", {0, 0, 0, 2}},   {"g <<= 4", "int 80", {0, 0, 0, 0x50}},
      {"g >>= 1", "int 2", {0, 0, 0, 2}},  {"g &= 6", "int 4", {0, 0, 0, 4}},
      {"g |= 8", "int 13", {0, 0, 0, 13}}, {"g ^= 1", "int 4", {0, 0, 0, 4}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = freshCore();
    ASSERT_EQ(textOnNut("g = 5", on(core)), "int 5");
    EXPECT_EQ(textOnNut(c.text, on(core)), c.value);
    EXPECT_EQ(units(core, 0x120, 4), c.stored);
  }
}

// The step of a pointer increment is the size of what it points to; the
// operand of a compound assignment is scaled by the type checker.
TEST(CompoundAssignment, APointerStepsByThePointeesSize) {
  const std::string p = pointerP;
  const StoreCase cases[] = {
      {"(" + p + ")++", "int* address 256", {0, 0, 0x01, 0x04}},
      {"++(" + p + ")", "int* address 260", {0, 0, 0x01, 0x04}},
      {"(" + p + ")--", "int* address 256", {0, 0, 0x00, 0xFC}},
      {p + " += 1", "int* address 260", {0, 0, 0x01, 0x04}},
      {p + " -= 2", "int* address 248", {0, 0, 0x00, 0xF8}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = freshCore();
    ASSERT_EQ(textOnNut(p + " = (int *)0x100", on(core)), "int* address 256");
    EXPECT_EQ(textOnNut(c.text, on(core)), c.value);
    EXPECT_EQ(units(core, 0x140, 4), c.stored);
  }
}

TEST(CompoundAssignment, AFailedOperationOrReadStoresNothing) {
  const target::Core core = freshCore();
  ASSERT_EQ(textOnNut("g = 5", on(core)), "int 5");
  EXPECT_EQ(textOnNut("g /= 0", on(core)), "division by zero");
  EXPECT_EQ(textOnNut("g %= 0", on(core)), "division by zero");
  EXPECT_EQ(units(core, 0x120, 4), (std::vector<std::uint64_t>{0, 0, 0, 5}));

  const FoldTarget noCore{program(), std::nullopt, frame::ViewFunction(target::nut::targetViewNut)};
  for (const char* text : {"g++", "++g", "g--", "g += 1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(textOnNut(text, noCore), noCoreMessage);
  }
}

// The operation is done in int; the target is read as what it holds, and
// the value answered is the char now held (a plain char is unsigned here).
// The units around the char hold other values, which a read of an int
// would take in.
TEST(CompoundAssignment, TheValueIsTheTargetsTypeNotTheOperations) {
  struct Case {
    const char* text;
    std::string value;
    std::uint64_t stored;
  };
  const Case cases[] = {
      {"*(signed char *)0x144 += 1", "signed char -128", 0x80},
      {"*(signed char *)0x144 *= 2", "signed char -2", 0xFE},
      {"*(signed char *)0x144 -= 255", "signed char -128", 0x80},
      {"*(char *)0x144 += 1", "char 128", 0x80},
      {"*(unsigned char *)0x144 += 200", "unsigned char 71", 0x47},
      {"(*(signed char *)0x144)++", "signed char 127", 0x80},
      {"++(*(signed char *)0x144)", "signed char -128", 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = freshCore();
    ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x144), {127, 0x56, 0x56, 0x56}));
    EXPECT_EQ(textOnNut(c.text, on(core)), c.value);
    EXPECT_EQ(units(core, 0x144, 1), std::vector<std::uint64_t>{c.stored});
  }
}

// One expression for each equation of the reduction, in their order, on a
// core where g = 5, the struct sv = {3, 4} and ps = &sv.
TEST(ReduceNode, EachNodeReachesItsEquation) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"7", "int 7"},
      {"(int *)0x50", "int* address 80"},
      {"1.5f", "float 1.5"},
      {"2.5", "double 2.5"},
      {"sv", "struct S record"},
      {"0 && g", "int 0"},
      {"$cfa", "no location - cannot obtain CFA"},
      {"g", "int 5"},
      {"*ps", "struct S record"},
      {"&arr[2] - &arr[0]", "ptrdiff_t 2"},
      {"ps + 1", "struct S* address 360"},
      {"ps - 1", "struct S* address 344"},
      {"1 ? g : 2", "int 5"},
      {"ps->b", "int 4"},
      {"g + 1", "int 6"},
      {"g - 1", "int 4"},
      {"g * 2", "int 10"},
      {"g & 4", "int 4"},
      {"g | 2", "int 7"},
      {"g ^ 1", "int 4"},
      {"g << 2", "int 20"},
      {"g >> 1", "int 2"},
      {"g / 2", "int 2"},
      {"g % 2", "int 1"},
      {"~g", "int -6"},
      {"-g", "int -5"},
      {"!g", "int 0"},
      {"g && 1", "int 1"},
      {"0 || g", "int 1"},
      {"(char)g", "char 5"},
      {"g < 6", "int 1"},
      {"(1, g)", "int 5"},
      {"g = 9", "int 9"},
      {"g += 1", "int 6"},
      {"sizeof(struct S)", "size_t 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = freshCore();
    ASSERT_EQ(textOnNut("g = 5", on(core)), "int 5");
    ASSERT_EQ(textOnNut("sv.a = 3", on(core)), "int 3");
    ASSERT_EQ(textOnNut("sv.b = 4", on(core)), "int 4");
    ASSERT_EQ(textOnNut("ps = &sv", on(core)), "struct S* address 352");
    EXPECT_EQ(textOnNut(c.text, on(core)), c.expected);
  }
}

// A variable's address (`&g`, g at 0x120) is a value of its own as an
// operand of a comparison, of !, && and || and of the condition of ?:, as
// it is of an addition.
TEST(ReduceNode, AVariablesAddressIsAnOperandOfComparisonsAndTruthTests) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"&g == &g", "int 1"},
      {"!&g", "int 0"},
      {"&g && 1", "int 1"},
      {"&g == 0", "int 0"},
      {"&g != 0", "int 1"},
      {"1 && &g", "int 1"},
      {"0 || &g", "int 1"},
      {"!&g || 0", "int 0"},
      {"&g ? 1 : 2", "int 1"},
      {"&g == (int *)0x120", "int 1"},
      {"&g < &arr[0]", "int 1"},
      {"&g + 1 > &g", "int 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textOnNut(c.text, on(freshCore())), c.expected);
  }
}

// A pointer plus an operand that is not constant is no address the
// evaluator forms, and a list node no equation takes: both end in the
// evaluation failure, after the compound-assignment test.
TEST(ReduceNode, NodesNoEquationTakesEndInTheEvaluationFailure) {
  const target::Core core = freshCore();
  const ExpressionTree pointer = p::LoadAddress<A>(
      test::pointerTo(intType()), FullAddress{Address{0x100}, MemoryKind::Data, std::nullopt});
  const ExpressionTree notConstant = test::variableLeaf(*program(), test::gNode);
  EXPECT_EQ(
      treeOnNut("p + g", p::Add<A>(test::pointerTo(intType()), pointer, notConstant), on(core)),
      "failed to evaluate: p+g");
  const ExpressionTree list = p::InitList<A>(
      intType(), std::nullopt, {p::LoadConst<A>(intType(), translator::expr::Value{1})});
  EXPECT_EQ(treeOnNut("g", list, on(core)), "failed to evaluate: g");
}

TEST(ReduceNode, AFunctionCallIsRefusedByItsOwnMessage) {
  const target::Core core = freshCore();
  const ExpressionTree call =
      p::Call<A>(intType(), translator::compiler::il::NoHidden{}, std::nullopt,
                 test::variableLeaf(*program(), test::fNode), {});
  EXPECT_EQ(treeOnNut("f", call, on(core)),
            "function calls in expressions not currently supported");
}

} // namespace
} // namespace evaluate_dispatch_test
} // namespace vornale::debugger::expression
