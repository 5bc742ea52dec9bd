/*
 * Checks member reads on a simulated Nut whose RAM is filled by hand, so that each expected value
 * can be worked out from the units written. Most cases go from source text through the type
 * checker and the evaluator; others build a tree directly, or call the hoisting and the bit-field
 * helpers alone. The cast addresses in the texts have to agree with the addresses the RAM is
 * written to, 0x140 for the shared helper.
 */
#include "debugger/expression/evaluation/evaluate_member.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_bit_field.hpp"
#include "debugger/expression/evaluation/evaluate_nut_test_support.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_member_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using target::nut::testing::dataAt;
using test::FoldTarget;
using test::textOnNut;
using test::treeOnNut;
using translator::clang::IntegerKind;
using A = ExpressionAttribute;

const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  // Built on the first call and then shared by the tests that use it.
  static const auto info = test::typedProgram();
  return info;
}

// The typed program on a core whose RAM holds the units from 0x140 on.
FoldTarget withRam(const std::vector<std::uint64_t>& ram) {
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  // EXPECT and not ASSERT, because the fatal gtest macros can only be used in functions that
  // return void.
  EXPECT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x140), ram));
  return FoldTarget{program(), core, frame::ViewFunction(target::nut::targetViewNut)};
}

// struct S { int a; char b; }: b at offset 4.
const std::vector<std::uint64_t> recordS = {0, 0, 0, 7, 0x41};

TEST(MemberAccess, ReadsAMemberAtItsOffsetThroughAPointer) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // With the record at 0x140, a is the big-endian word 0, 0, 0, 7, and b is the unit at 0x144,
  // 0x41 or 65. The address of b is 0x144, which is 324.
  const Case cases[] = {
      {"((struct S *)0x140)->b", "char 65"},
      {"((struct S *)0x140)->a", "int 7"},
      // Prepared into one read of the member.
      {"(*(struct S *)0x140).b", "char 65"},
      {"&((struct S *)0x140)->b", "char* address 324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textOnNut(c.text, withRam(recordS)), c.expected);
  }
}

TEST(MemberAccess, TheDereferencedChainIsOneReadOfTheOutermostMember) {
  // Typing alone leaves a FieldAccess over a Deref, which the assertions below establish before
  // the hoisting is tried.
  const auto typed = buildTree(test::nutTarget(), test::foldContext(withRam(recordS)),
                               *test::parsedText("(*(struct S *)0x140).b"));
  ASSERT_TRUE(typed.has_value()) << typed.error();
  const auto access = il::matchFieldAccess(typed->tree);
  ASSERT_TRUE(access.has_value());
  ASSERT_TRUE(il::matchDeref(std::get<1>(*access)).has_value());
  // The callback returns its argument unchanged, so the result shows the hoisting alone, without
  // any evaluation of the pointer.
  const auto hoisted = hoistMemberAccess(
      evaluatorValues(test::nutTarget(), Endian::BigEndian, std::nullopt, std::nullopt,
                      test::foldContext(withRam(recordS))),
      [](const ExpressionTree& t) -> std::expected<ExpressionTree, std::string> { return t; },
      typed->tree);
  // Two layers are checked: the optional says that the tree was taken, the expected inside it that
  // preparing did not fail.
  ASSERT_TRUE(hoisted.has_value() && hoisted->has_value());
  const auto read = il::matchDeref(**hoisted);
  ASSERT_TRUE(read.has_value());
  // The new outer Deref must carry the type of the member, not that of the struct it was read from
  // before.
  EXPECT_EQ(common::show(std::get<0>(*read)), common::show(std::get<0>(*access)));
  EXPECT_TRUE(il::matchFieldAccess(std::get<1>(*read)).has_value());
  // Without debug information the tree keeps its form.
  EXPECT_FALSE(
      hoistMemberAccess(
          evaluatorValues(test::nutTarget(), Endian::BigEndian, std::nullopt, std::nullopt,
                          test::foldContext(FoldTarget{})),
          [](const ExpressionTree& t) -> std::expected<ExpressionTree, std::string> { return t; },
          typed->tree)
          .has_value());
}

// struct S { int a; int b; } sv at 0x160, and ps at 0x168 pointing to it.
TEST(MemberAccess, ThroughVariablesReadsAtTheVariablesAddressPlusTheOffset) {
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  // Eight units, 0x160 to 0x167: a is 1 and b is 2, so a wrong offset shows as the wrong number.
  ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x160), {0, 0, 0, 1, 0, 0, 0, 2}));
  // The pointer takes two units, high one first: 0x01, 0x60 is 0x160, the address of sv.
  ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x168), {0x01, 0x60}));
  const FoldTarget variables{test::variableProgram(), core,
                             frame::ViewFunction(target::nut::targetViewNut)};
  struct Case {
    const char* text;
    std::string expected;
  };
  // The dot, the arrow and the explicit dereference must all end at 0x164, which is 356, when they
  // name b.
  const Case cases[] = {
      {"sv.b", "int 2"},
      {"sv.a", "int 1"},
      {"ps->b", "int 2"},
      {"(*ps).b", "int 2"},
      {"&sv.b", "int* address 356"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textOnNut(c.text, variables), c.expected);
  }
}

// The last unit of the big-endian int holds the low bits. With 0x07 the three bits are 111, whose
// top bit is the sign, giving -1.
TEST(MemberAccess, ABitFieldIsCutFromItsUnitWithItsSign) {
  // struct B { int bf : 3; }: the unit is an int; bf takes its low bits.
  EXPECT_EQ(textOnNut("((struct B *)0x140)->bf", withRam({0, 0, 0, 0x07})), "int -1");
  // Here the bits are 011; the sign bit is clear and the value stays 3.
  EXPECT_EQ(textOnNut("((struct B *)0x140)->bf", withRam({0, 0, 0, 0x03})), "int 3");
}

// The units at offset 0 hold 1 and those at offset 4 hold 9, so losing the offset of the anonymous
// union on the way to z would read 1.
TEST(MemberAccess, AnonymousMembersAreReachedLinkByLink) {
  // struct T { int x; union { int y; struct { int z; }; }; ... }: z at 4.
  EXPECT_EQ(textOnNut("((struct T *)0x140)->z", withRam({0, 0, 0, 1, 0, 0, 0, 9})), "int 9");
}

// An operand that points to no record is left to the later equations,
// which take no member access.
TEST(MemberAccess, AnOperandThatPointsToNoRecordIsTheEvaluationFailure) {
  const DQT intType = test::signedOf(32, IntegerKind::IntegerInt);
  // The operand is a pointer to int, which has no record layout, so reduceMemberAccess answers
  // nullopt for the access. The text p->a is only the label that the failure message shows.
  const ExpressionTree tree = p::Deref<A>(
      intType,
      p::FieldAccess<A>(intType,
                        p::LoadConst<A>(test::pointerTo(intType), translator::expr::Value{0x140}),
                        0, false));
  EXPECT_EQ(treeOnNut("p->a", tree, withRam(recordS)), "failed to evaluate: p->a");
}

TEST(BitField, ExtractsAndSignExtends) {
  const DQT signedType = test::signedOf(8, IntegerKind::IntegerSChar);
  const DQT unsignedType = test::unsignedOf(8, IntegerKind::IntegerUChar);
  const DQT enumType = test::made(c::Enum<TypeAnnotation>{});
  struct Case {
    const char* what;
    DQT type;
    std::int64_t unit, width, offset, expected;
  };
  // 0xE0 is 1110 0000, so its three bits from 5 up are 111: 7 as unsigned, -1 as signed. The
  // negative unit shifted by 64 is still all ones, and its low four bits give 15. Widths 0 and 64
  // are the ends of the range: no bits, and the whole unit unchanged.
  const Case cases[] = {
      {"signed 3 bits at 5 of 0xE0", signedType, 0xE0, 3, 5, -1},
      {"unsigned 3 bits at 5 of 0xE0", unsignedType, 0xE0, 3, 5, 7},
      {"an enum is never sign-extended", enumType, 0b11, 2, 0, 3},
      {"a width of 64", signedType, -5, 64, 0, -5},
      {"an offset of 64 over a negative unit", unsignedType, -5, 4, 64, 15},
      {"a width of 0", signedType, 0xFF, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Extraction yields the raw bits first; the type decides only afterwards whether their top bit
    // is a sign.
    EXPECT_EQ(signExtendBitField(c.type, c.width, extractBitField(c.unit, c.width, c.offset)),
              c.expected);
  }
}

} // namespace
} // namespace evaluate_member_test
} // namespace vornale::debugger::expression
