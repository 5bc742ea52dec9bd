/*
 * Feeds hand-built lists of specifiers and pointer declarators to resolveTypeName and checks
 * either the complete type that comes back or the exact error text. Small builders turn words,
 * qualifiers, names and tags into the input, and each test picks an environment with the test
 * program's debug information or one with none. Types made by the debugger are compared through
 * expectExactly, which looks at kind, width, own name and qualifiers. Types of the loaded program
 * are instead compared by the debug entry they refer to. The environments shared by the tests are
 * built on first use and handed out as const, so the tests do not depend on their order.
 */
#include "debugger/expression/typing/tree_builder_type_names.hpp"

#include "common/enum.hpp"
#include "common/options/qualifier.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree_test_support.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_type_names_test {
namespace {

namespace c = translator::compiler;
using common::options::Qualifier;
using test::floatOf;
using test::made;
using test::signedOf;
using test::unsignedOf;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;

using Specifiers = std::vector<SpecifierQualifier>;
using Declarators = std::vector<AbstractDeclarator>;

// Built on the first call and kept until the process ends, so the returned reference can be held
// by whoever asks for it.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = test::programWithTypes();
  return info;
}

// A 16-bit int, with and without the program loaded.
const TreeBuilderEnv& withProgram() {
  // Has to be static: the case tables below hold a reference to the environment, not a copy, and a
  // plain local would be gone once this function returned.
  static const TreeBuilderEnv env = test::indexedRun(c::typeConfig16, program());
  return env;
}
const TreeBuilderEnv& withoutProgram() {
  // The null program is the session before anything is loaded. Basic words and the target's size
  // types must still resolve here, while each lookup of a program name must end in the ordinary
  // error.
  static const TreeBuilderEnv env = test::indexedRun(c::typeConfig16, nullptr);
  return env;
}

// The basic words of the text, in its order.
Specifiers words(const std::string& text) {
  // Extraction splits at white space, and the loop ends when no word is left, so an empty text
  // gives an empty list. Each word becomes a BasicSpecifier whatever it says; a qualifier or a
  // name has to come from the builders below instead.
  std::istringstream in(text);
  Specifiers specifiers;
  for (std::string word; in >> word;)
    specifiers.emplace_back(BasicSpecifier{word});
  return specifiers;
}

// This builder and the next two return the general specifier type, so that their results can stand
// side by side in one braced list, in the order in which a user would write them.
SpecifierQualifier qualifier(Qualifier q) { return BasicQualifier{q}; }
SpecifierQualifier typedefName(std::string name) { return TypedefSpecifier{std::move(name)}; }
SpecifierQualifier tagged(TagKeyword keyword, std::string name) {
  return TaggedSpecifier{TaggedName{keyword, std::move(name)}};
}
// Stands for one "*". The set qualifies the pointer itself and not what it points to:
// pointer({Qualifier::Const}) over int is "int* const", not "const int*".
AbstractDeclarator pointer(c::QualifierSet qualifiers = {}) { return {std::move(qualifiers)}; }

// A basic type part in full: alternative, size, kind and own name.
std::string described(const DQT& type) {
  const auto number = [](std::string_view alternative, common::BitSize size, auto kind,
                         const std::optional<std::string>& name) {
    // A type that carries no own name reads "(unnamed)", so losing the name shows up as a
    // difference from a type that has one.
    return std::string(alternative) + " " + std::to_string(size.unBitSize) + " " +
           std::string(common::enumName(kind)) + " " + name.value_or("(unnamed)");
  };
  // The generic lambda takes each alternative that is not one of the three number types. Void and
  // _Bool therefore both read "other" and cannot be told apart by this text; the equality check in
  // expectExactly has to do that.
  return std::visit(
      common::overloaded{
          [&](const c::Signed& s) { return number("Signed", s.size, s.kind, s.ownName); },
          [&](const c::Unsigned& u) { return number("Unsigned", u.size, u.kind, u.ownName); },
          [&](const c::Float& f) { return number("Float", f.size, f.kind, f.ownName); },
          [](const auto&) { return std::string("other"); },
      },
      type.rawTypePart);
}

// The same type part, kind and own name included, with the same qualifiers.
void expectExactly(const DQT& actual, const DQT& expected) {
  // The text comparison makes kind and own name count by themselves, whatever the equality of DQT
  // takes into account. It also makes a failure readable, as it names the part that differs.
  EXPECT_EQ(described(actual), described(expected));
  EXPECT_EQ(actual, expected) << common::show(actual) << " vs " << common::show(expected);
  EXPECT_EQ(actual.rawQualifiers, expected.rawQualifiers) << common::show(actual);
}

// Each row pairs a spelling with the one type it must give. The own name repeats the words in
// their written order, so "unsigned int" and "int unsigned" agree in kind and width but not in
// name.
TEST(ResolveTypeName, RecognisesBasicWordsInAnyOrderNamedAsWritten) {
  // A target with a 32-bit int, a 64-bit long and a 128-bit long double. A resolver that asked the
  // target for the width of long would answer 64 here instead of the expected 32, and the rows for
  // wide would fail.
  const c::TypeConfiguration wideTarget{{8}, {16}, {32}, {64}, {64}, {32}, {64}, {128}};
  const TreeBuilderEnv wide = test::indexedRun(wideTarget, nullptr);
  struct Case {
    // A reference, so the environment must outlive the table. The local one above does, as it is
    // declared before the table and destroyed after it.
    const TreeBuilderEnv& env;
    std::string text;
    DQT expected;
  };
  // Words are counted, not matched as a phrase: "long int long" has two longs and one int and so
  // is a long long. Plain "char" is unsigned with a kind of its own, distinct from that of "char
  // unsigned". The int rows show the width following the run: "signed" gives 16 bits in one
  // environment and "int" gives 32 in the other.
  const Case cases[] = {
      {withoutProgram(), "unsigned int", unsignedOf(16, IntegerKind::IntegerUInt, "unsigned int")},
      {withoutProgram(), "int unsigned", unsignedOf(16, IntegerKind::IntegerUInt, "int unsigned")},
      {withoutProgram(), "unsigned", unsignedOf(16, IntegerKind::IntegerUInt, "unsigned")},
      {withoutProgram(), "signed", signedOf(16, IntegerKind::IntegerInt, "signed")},
      {wide, "int", signedOf(32, IntegerKind::IntegerInt, "int")},
      {withoutProgram(), "long long int",
       signedOf(64, IntegerKind::IntegerLongLong, "long long int")},
      {withoutProgram(), "int long long",
       signedOf(64, IntegerKind::IntegerLongLong, "int long long")},
      {withoutProgram(), "long int long",
       signedOf(64, IntegerKind::IntegerLongLong, "long int long")},
      {withoutProgram(), "unsigned long long int",
       unsignedOf(64, IntegerKind::IntegerULongLong, "unsigned long long int")},
      {withoutProgram(), "char", unsignedOf(8, IntegerKind::IntegerChar_U, "char")},
      {withoutProgram(), "signed char", signedOf(8, IntegerKind::IntegerSChar, "signed char")},
      {withoutProgram(), "char unsigned",
       unsignedOf(8, IntegerKind::IntegerUChar, "char unsigned")},
      {withoutProgram(), "int short signed",
       signedOf(16, IntegerKind::IntegerShort, "int short signed")},
      {withoutProgram(), "short unsigned",
       unsignedOf(16, IntegerKind::IntegerUShort, "short unsigned")},
      // long and long double keep their table widths on a target whose own
      // long is 64 bits and long double 128.
      {withoutProgram(), "long", signedOf(32, IntegerKind::IntegerLong, "long")},
      {wide, "long", signedOf(32, IntegerKind::IntegerLong, "long")},
      {wide, "long unsigned int", unsignedOf(32, IntegerKind::IntegerULong, "long unsigned int")},
      {wide, "long double", floatOf(64, FloatKind::FloatingPointLongDouble, "long double")},
      {withoutProgram(), "double", floatOf(64, FloatKind::FloatingPointDouble, "double")},
      {withoutProgram(), "float", floatOf(32, FloatKind::FloatingPointFloat, "float")},
      {withoutProgram(), "void", made(c::Void{})},
      {withoutProgram(), "_Bool", made(c::Bool{})},
  };
  for (const Case& each : cases) {
    const auto resolved = resolveTypeName(each.env, words(each.text), {});
    // Has to stop the test on an error, because the lines after it read the value, and an expected
    // that holds an error has none.
    ASSERT_TRUE(resolved) << each.text << ": " << resolved.error();
    expectExactly(*resolved, each.expected);
    // The type comes from the debugger itself and not from an entry of a program, and its
    // annotation must say so.
    EXPECT_TRUE(std::holds_alternative<InternalQT>(resolved->rawAnnotation)) << each.text;
  }
}

// Most rows run with the program loaded, so that a refusal cannot be put down to missing debug
// information. In "unsigned size_t" both parts are known by themselves, and only their combination
// is wrong.
TEST(ResolveTypeName, RefusesEveryTypeNameThatNamesNothingWithItsQuotedText) {
  struct Case {
    const TreeBuilderEnv& env;
    Specifiers specifiers;
    Declarators declarators;
    std::string message;
  };
  // The expected texts also fix how a type name is written back. Specifiers keep their order with
  // one blank between them, then the declarators follow. For "unsigned float" with a const pointer
  // and a plain one, the first level adds "* const" directly after the word and the second adds "
  // *", which gives "unsigned float* const *".
  const Case cases[] = {
      {withProgram(), words("long long long"), {}, "invalid type name \"long long long\""},
      {withProgram(), words("signed unsigned"), {}, "invalid type name \"signed unsigned\""},
      {withProgram(), words("short char"), {}, "invalid type name \"short char\""},
      {withProgram(), words("long float"), {}, "invalid type name \"long float\""},
      {withProgram(), words("signed _Bool"), {}, "invalid type name \"signed _Bool\""},
      {withProgram(), words("unsigned void"), {}, "invalid type name \"unsigned void\""},
      {withProgram(), words("int int"), {}, "invalid type name \"int int\""},
      {withProgram(), {qualifier(Qualifier::Const)}, {}, "invalid type name \"const\""},
      {withProgram(), {}, {pointer()}, "invalid type name \"*\""},
      // Basic words and a name never go together, even a known one.
      {withProgram(),
       {BasicSpecifier{"unsigned"}, typedefName("size_t")},
       {},
       "invalid type name \"unsigned size_t\""},
      {withProgram(),
       {typedefName("size_t"), BasicSpecifier{"int"}},
       {},
       "invalid type name \"size_t int\""},
      {withProgram(), {typedefName("no_such_t")}, {}, "invalid type name \"no_such_t\""},
      {withProgram(),
       {typedefName("size_t"), typedefName("ptrdiff_t")},
       {},
       "invalid type name \"size_t ptrdiff_t\""},
      {withProgram(),
       {tagged(TagKeyword::Struct, "s"), tagged(TagKeyword::Struct, "t")},
       {},
       "invalid type name \"struct s struct t\""},
      {withProgram(),
       {tagged(TagKeyword::Struct, "s"), typedefName("size_t")},
       {},
       "invalid type name \"struct s size_t\""},
      {withProgram(),
       {tagged(TagKeyword::Union, "nowhere")},
       {},
       "invalid type name \"union nowhere\""},
      // Without a program no name of a program is found, and no internal
      // failure arises.
      {withoutProgram(), {typedefName("intptr")}, {}, "invalid type name \"intptr\""},
      {withoutProgram(),
       {qualifier(Qualifier::Const), tagged(TagKeyword::Struct, "s")},
       {pointer()},
       "invalid type name \"const struct s*\""},
      // The first declarator follows the last word without a blank.
      {withProgram(),
       words("unsigned float"),
       {pointer({Qualifier::Const}), pointer()},
       "invalid type name \"unsigned float* const *\""},
      // "invalid type name" wins over the memory qualifier check.
      {withProgram(),
       {BasicSpecifier{"long"}, qualifier(Qualifier::Near), qualifier(Qualifier::Far),
        BasicSpecifier{"float"}},
       {},
       "invalid type name \"long __near __far float\""},
  };
  for (const Case& each : cases) {
    const auto resolved = resolveTypeName(each.env, each.specifiers, each.declarators);
    // The streamed text is evaluated only if the assertion fails, which is when a type is present,
    // so reading *resolved there is valid.
    ASSERT_FALSE(resolved) << each.message << " resolved to " << common::show(*resolved);
    EXPECT_EQ(resolved.error(), each.message);
  }
}

// Position and repetition of a qualifier must not matter: const stands both before and after int
// in the first type name and still counts once.
TEST(ResolveTypeName, CollectsTheQualifiersWrittenAnywhereOnce) {
  const auto constVolatile =
      resolveTypeName(withoutProgram(),
                      {qualifier(Qualifier::Const), qualifier(Qualifier::Volatile),
                       BasicSpecifier{"int"}, qualifier(Qualifier::Const)},
                      {});
  ASSERT_TRUE(constVolatile);
  // The own name is just "int": the qualifiers are kept in the set and do not become part of the
  // name.
  expectExactly(*constVolatile, made(c::Signed{common::BitSize{16}, IntegerKind::IntegerInt, "int"},
                                     {Qualifier::Const, Qualifier::Volatile}));
  // A qualifier after the basic word has the same effect as one in front of it.
  const auto intConst =
      resolveTypeName(withoutProgram(), {BasicSpecifier{"int"}, qualifier(Qualifier::Const)}, {});
  ASSERT_TRUE(intConst);
  EXPECT_EQ(intConst->rawQualifiers, c::QualifierSet{Qualifier::Const});
  expectExactly(*intConst, made(c::Signed{common::BitSize{16}, IntegerKind::IntegerInt, "int"},
                                {Qualifier::Const}));
}

// size_t and ptrdiff_t are the target's own: a session without a program
// knows them from the type configuration (16 bits wide, the width of int).
TEST(ResolveTypeName, KnowsTheTargetsSizeTypesWithoutAProgram) {
  const auto size = resolveTypeName(withoutProgram(), {typedefName("size_t")}, {});
  ASSERT_TRUE(size) << size.error();
  // Equal to unsigned int in kind and width, but the own name stays "size_t", so the type can be
  // shown under the name the user typed.
  expectExactly(*size, made(c::Unsigned{common::BitSize{16}, IntegerKind::IntegerUInt, "size_t"}));
  // The qualifiers are gathered around a name just as they are around basic words, even when the
  // type system supplies the type.
  const auto difference = resolveTypeName(
      withoutProgram(), {qualifier(Qualifier::Const), typedefName("ptrdiff_t")}, {});
  ASSERT_TRUE(difference) << difference.error();
  expectExactly(*difference,
                made(c::Signed{common::BitSize{16}, IntegerKind::IntegerInt, "ptrdiff_t"},
                     {Qualifier::Const}));
}

// With a program loaded the result must keep its link to the program's entry. The first row
// matters most: size_t is also known to the type system, and the program's own definition has to
// win.
TEST(ResolveTypeName, FindsTypedefNamesAndTagsOfTheLoadedProgram) {
  struct Case {
    Specifiers specifiers;
    test::ProgramTypeNode entry;
    std::string text;
    c::QualifierSet qualifiers;
  };
  // The text is what common::show prints, not what was typed: const is written before "enum color"
  // in the last row but is shown after it.
  const Case cases[] = {
      {{typedefName("size_t")}, test::sizeTNode, "size_t", {}},
      {{typedefName("intptr"), qualifier(Qualifier::Volatile)},
       test::intptrNode,
       "intptr volatile",
       {Qualifier::Volatile}},
      {{tagged(TagKeyword::Struct, "s")}, test::sNode, "struct s", {}},
      {{qualifier(Qualifier::Const), tagged(TagKeyword::Enum, "color")},
       test::colorNode,
       "enum color const",
       {Qualifier::Const}},
  };
  for (const Case& each : cases) {
    const auto resolved = resolveTypeName(withProgram(), each.specifiers, {});
    ASSERT_TRUE(resolved) << each.text << ": " << resolved.error();
    EXPECT_EQ(common::show(*resolved), each.text);
    EXPECT_EQ(resolved->rawQualifiers, each.qualifiers) << each.text;
    // Checked before refDIE is asked for the entry, so that a type without one ends the test here
    // with the name of the failing row.
    ASSERT_TRUE(std::holds_alternative<HasDIE>(resolved->rawAnnotation)) << each.text;
    // Qualifiers do not change the entry: const enum color still refers to the entry of the plain
    // enum.
    EXPECT_EQ(refDIE(resolved->rawAnnotation), file::dwarf::RefDIE{each.entry}) << each.text;
  }
  // The table above compares text and entry only. These two lookups add that the tag leads to the
  // matching kind of type part.
  const auto record = resolveTypeName(withProgram(), {tagged(TagKeyword::Struct, "s")}, {});
  ASSERT_TRUE(record);
  EXPECT_TRUE(std::holds_alternative<c::Struct>(record->rawTypePart));
  const auto colour = resolveTypeName(withProgram(), {tagged(TagKeyword::Enum, "color")}, {});
  ASSERT_TRUE(colour);
  EXPECT_TRUE(std::holds_alternative<c::Enum<TypeAnnotation>>(colour->rawTypePart));
}

// The first declarator wraps the base and the last one ends up outermost, so the result is taken
// apart in the reverse order of the input.
TEST(ResolveTypeName, WrapsOnePointerLevelPerDeclaratorNearestTheBaseFirst) {
  // int * const *: a plain pointer to a const pointer to int.
  const auto resolved =
      resolveTypeName(withoutProgram(), words("int"), {pointer({Qualifier::Const}), pointer()});
  ASSERT_TRUE(resolved);
  // The outermost level comes from the second declarator, which has no qualifiers. Finding const
  // here would mean that the levels were applied the wrong way round.
  EXPECT_TRUE(resolved->rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(resolved->rawAnnotation));
  const auto inner = c::pointerToType(*resolved);
  ASSERT_TRUE(inner);
  // One step inwards is the first declarator, the const pointer that directly holds the address of
  // an int.
  EXPECT_EQ(inner->rawQualifiers, c::QualifierSet{Qualifier::Const});
  EXPECT_TRUE(std::holds_alternative<InternalQT>(inner->rawAnnotation));
  const auto base = c::pointerToType(*inner);
  ASSERT_TRUE(base);
  expectExactly(*base, signedOf(16, IntegerKind::IntegerInt, "int"));
  // Over a type of the program every level is still made by the debugger.
  const auto overEntry = resolveTypeName(withProgram(), {typedefName("size_t")}, {pointer()});
  ASSERT_TRUE(overEntry);
  // Wrapping must not hand the annotation of the base outwards: the pointer has no entry in the
  // program, while the size_t below it keeps its own.
  EXPECT_TRUE(std::holds_alternative<InternalQT>(overEntry->rawAnnotation));
  EXPECT_TRUE(std::holds_alternative<HasDIE>(c::pointerToType(*overEntry)->rawAnnotation));
}

TEST(ResolveTypeName, ChecksTheMemoryQualifiersOfTheBaseAndOfEachPointerLevel) {
  // The order in the message is fixed and does not follow the input: the first row writes Far
  // before Near and still expects "Near and Far".
  const std::string nearAndFar = "cannot apply multiple memory qualifiers: Near and Far";
  struct Case {
    const TreeBuilderEnv& env;
    Specifiers specifiers;
    Declarators declarators;
  };
  // The rows place the clash on a basic type, on a name of the program, on the only pointer level
  // and on the second of three levels.
  const Case cases[] = {
      {withoutProgram(),
       {qualifier(Qualifier::Far), BasicSpecifier{"int"}, qualifier(Qualifier::Near)},
       {}},
      {withProgram(),
       {qualifier(Qualifier::Near), qualifier(Qualifier::Far), typedefName("size_t")},
       {}},
      {withoutProgram(), words("char"), {pointer({Qualifier::Near, Qualifier::Far})}},
      // The levels are checked in order: the failing first stops before a
      // later one is looked at.
      {withoutProgram(),
       words("char"),
       {pointer(), pointer({Qualifier::Near, Qualifier::Far}),
        pointer({Qualifier::Plain, Qualifier::Huge})}},
  };
  for (const Case& each : cases) {
    const auto resolved = resolveTypeName(each.env, each.specifiers, each.declarators);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), nearAndFar);
  }
  // Far on the int and Near on the pointer do not clash, since each level is checked by itself.
  // Const next to Near is no clash either, as only memory qualifiers exclude each other.
  const auto oneEach =
      resolveTypeName(withoutProgram(), {qualifier(Qualifier::Far), BasicSpecifier{"int"}},
                      {pointer({Qualifier::Near, Qualifier::Const})});
  ASSERT_TRUE(oneEach) << oneEach.error();
  // The result carries the qualifiers of the pointer alone; the Far of the int must not appear at
  // this level.
  EXPECT_EQ(oneEach->rawQualifiers, (c::QualifierSet{Qualifier::Const, Qualifier::Near}));
}

} // namespace
} // namespace tree_builder_type_names_test
} // namespace vornale::debugger::expression
