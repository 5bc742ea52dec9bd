/*
 * Checks where each type of the type system comes from: a fixed width, the target's configuration
 * or the program's debug information. The first test varies the width of int, the second offers no
 * program types, and the third uses a program that defines both size types with a width the
 * configuration does not have.
 */
#include "debugger/expression/type_system.hpp"

#include "common/show.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/target_type_config.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace vornale::debugger::expression {
namespace type_system_test {
namespace {

namespace c = translator::compiler;
using translator::clang::IntegerKind;

TargetTypeConfig assemblerConfig() {
  return translator::assembler::assemblerTargetTypeConfig(
      translator::target::nut::defaultOptionsNut(), TypeAnnotation{InternalQT{}});
}

// The width, signedness and kind of an integer type made by the debugger.
struct Integer {
  // In bits, not bytes.
  std::int64_t bits;
  bool isSigned;
  IntegerKind kind;
  friend bool operator==(const Integer&, const Integer&) = default;
};

// Besides reading the integer, this expects the type to be unqualified and to carry the debugger's
// own annotation, so a type taken from debug information fails here.
Integer integerOf(const DQT& type) {
  EXPECT_TRUE(type.rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(type.rawAnnotation));
  if (const auto* s = std::get_if<c::Signed>(&type.rawTypePart))
    return {s->size.unBitSize, true, s->kind};
  // A type that is neither signed nor unsigned makes std::get throw, which fails the test.
  const auto& u = std::get<c::Unsigned>(type.rawTypePart);
  return {u.size.unBitSize, false, u.kind};
}

TEST(TypeSystem, OnlyIntAndUnsignedIntFollowTheTarget) {
  // The kind is compared as well because widths coincide: at 16 bits int is as wide as short, at
  // 32 bits as wide as long.
  for (const std::int64_t intBits : {16, 32}) {
    const TargetTypeConfig config =
        test::nearFarTypeConfig(intBits == 16 ? c::typeConfig16 : c::typeConfig32);
    const TypeSystem types = typeSystem(config, nullptr);
    EXPECT_EQ(integerOf(types.short_), (Integer{16, true, IntegerKind::IntegerShort}));
    EXPECT_EQ(integerOf(types.int_), (Integer{intBits, true, IntegerKind::IntegerInt}));
    EXPECT_EQ(integerOf(types.long_), (Integer{32, true, IntegerKind::IntegerLong}));
    EXPECT_EQ(integerOf(types.longlong), (Integer{64, true, IntegerKind::IntegerLongLong}));
    EXPECT_EQ(integerOf(types.uint), (Integer{intBits, false, IntegerKind::IntegerUInt}));
    EXPECT_EQ(integerOf(types.ulong), (Integer{32, false, IntegerKind::IntegerULong}));
    EXPECT_EQ(integerOf(types.ulonglong), (Integer{64, false, IntegerKind::IntegerULongLong}));
  }
}

TEST(TypeSystem, SizeTypesAreTheConfigurationsWithoutProgramTypesOfTheirNames) {
  const TargetTypeConfig config = assemblerConfig();
  // The map is empty but present, since typeSystem dereferences it whenever debug information is
  // given.
  kernel::ProgramDebugInfo noTypes;
  noTypes._typeMap = std::make_shared<const kernel::TypeMap>();
  // The cast gives both list elements the same pointer type, without which the type of the braced
  // list could not be deduced.
  for (const kernel::ProgramDebugInfo* info :
       {static_cast<kernel::ProgramDebugInfo*>(nullptr), &noTypes}) {
    const TypeSystem types = typeSystem(config, info);
    EXPECT_EQ(integerOf(types.size_t_), (Integer{32, false, IntegerKind::IntegerUInt}));
    EXPECT_EQ(integerOf(types.ptrdiff_t_), (Integer{32, true, IntegerKind::IntegerInt}));
    // The type is a plain integer, as integerOf has just shown, yet it is displayed under its
    // typedef name.
    EXPECT_EQ(common::show(types.size_t_), "size_t");
    EXPECT_EQ(common::show(types.ptrdiff_t_), "ptrdiff_t");
  }
}

TEST(TypeSystem, SizeTypesAreTheProgramsWhereItNamesThem) {
  const auto program = test::programWithTypes();
  const TypeSystem types = typeSystem(assemblerConfig(), program.get());
  // The cases refer to fields of types, which must outlive them.
  const struct {
    const DQT& type;
    test::ProgramTypeNode node;
    std::string text;
    bool isSigned;
  } cases[] = {
      {types.size_t_, test::sizeTNode, "size_t", false},
      {types.ptrdiff_t_, test::ptrdiffTNode, "ptrdiff_t", true},
  };
  for (const auto& k : cases) {
    // The reference to the program's entry is what tells the two sources apart, since the
    // configuration's types are displayed with the same text.
    EXPECT_EQ(refDIE(k.type.rawAnnotation), file::dwarf::RefDIE{k.node}) << k.text;
    EXPECT_EQ(common::show(k.type), k.text);
    // The 24-bit integer the typedef stands for, unlike the configuration's 32.
    const auto* alias = std::get_if<c::Typedef<TypeAnnotation>>(&k.type.rawTypePart);
    // An assertion rather than an expectation, because alias is dereferenced next.
    ASSERT_NE(alias, nullptr) << k.text;
    const auto& integer = alias->aliased->rawTypePart;
    // Asking for the expected alternative checks the signedness too: std::get throws when the
    // typedef stands for an integer of the other sign.
    EXPECT_EQ(k.isSigned ? std::get<c::Signed>(integer).size : std::get<c::Unsigned>(integer).size,
              common::BitSize{24})
        << k.text;
  }
}

} // namespace
} // namespace type_system_test
} // namespace vornale::debugger::expression
