/*
 * Compares the trees that scaleIndex and buildSubscript make with trees put together by hand from
 * the pattern constructors. The helpers offset and element write the expected arithmetic out, so a
 * mistake in the code under test cannot cancel itself in the expectation. The runs use one target
 * configuration in which an int and a pointer take 2 bytes, a long 4 and a char 1; the expected
 * sizes rest on that. Refusals are checked as well: an empty result for operands that do not fit,
 * and an internal failure for a type that is no pointer.
 */
#include "debugger/expression/typing/tree_builder_subscript.hpp"

#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/typed_tree_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vornale::debugger::expression {
namespace tree_builder_subscript_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::options::Qualifier;
using test::alias;
using test::boolT;
using test::charT;
using test::constant;
using test::enumT;
using test::farIndex;
using test::int16Run;
using test::intT;
using test::longT;
using test::made;
using test::nearIndex;
using test::pointerTo;
using test::variable;
using test::variableAddress;
using translator::clang::CastKind;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using Attr = test::TreeAttr;
using T = test::TypedTree;

// A floating type, to show that an index of it is refused.
const DQT floatT = made(c::Float{common::BitSize{32}, FloatKind::FloatingPointFloat, std::nullopt});
// The index types of the two data memories.

DQT arrayOf(std::int64_t count, const DQT& element, c::QualifierSet qualifiers = {}) {
  // The type carries no size of its own. That is enough where the array is the base, since scaling
  // then asks for the size of the element and not of the array.
  return made(c::Array<TypeAnnotation>{c::ArraySizeConst{static_cast<std::uint64_t>(count)},
                                       c::ArraySizeModifier::ArrayNormal, element},
              std::move(qualifiers));
}

// An array type read from the program's debug information, which gives its
// size; the debugger sizes no array it made itself.
DQT programArray(std::int64_t count, const DQT& element, std::uint64_t bytes) {
  // Needed where an array is itself the element being stepped over. The caller gives the size in
  // bytes and nothing checks it against the count: 4 ints of 2 bytes are 8, 3 such rows are 24.
  DQT type = arrayOf(count, element);
  file::dwarf::DIE_ArrayType<file::dwarf::RefDIE> entry{};
  entry._array_byte_size = bytes;
  type.rawAnnotation = HasDIE{file::dwarf::RefDIE{90}, entry};
  return type;
}

// The offset scaleIndex makes, written out by hand.
T offset(const DQT& indexType, T index, std::int64_t size) {
  // The inner cast brings the index to the index type before it is multiplied; the outer one is
  // expected although the product has that type already, because trees are compared node by node.
  return pattern::Cast(indexType, CastKind::IntegralCast,
                       pattern::Mul(indexType,
                                    pattern::Cast(indexType, CastKind::IntegralCast, index),
                                    constant(indexType, size)));
}

// The expected a[i] when the pointer has the near index type; a far pointer would need offset with
// farIndex instead. The address must come in already typed as the pointer, since nothing is
// retyped here.
T element(const DQT& type, const DQT& pointer, T address, T index, std::int64_t size) {
  return pattern::Deref(type, pattern::Add(pointer, address, offset(nearIndex, index, size)));
}

TEST(ScaleIndex, ConvertsTheIndexMultipliesByTheElementSizeAndConvertsTheProduct) {
  const T i = variable(intT, 1);
  struct Case {
    std::string name;
    T index;
    DQT pointer;
    T expected;
  };
  // Each expected size is that of the pointee, not of the pointer: 2 for int, 4 for long, 1 for
  // char, and 2 for a pointer to pointers.
  const Case cases[] = {
      {"int index into int", i, pointerTo(intT), offset(nearIndex, i, 2)},
      // The index's own type is not looked at: a short is converted too.
      {"short index", variable(nearIndex, 2), pointerTo(longT),
       offset(nearIndex, variable(nearIndex, 2), 4)},
      {"size 1", i, pointerTo(charT), offset(nearIndex, i, 1)},
      {"pointer elements", i, pointerTo(pointerTo(charT)), offset(nearIndex, i, 2)},
      // The pointee's memory qualifier chooses the index type.
      {"far pointee", i, pointerTo(made(intT.rawTypePart, {Qualifier::Far})),
       offset(farIndex, i, 2)},
      {"typedef of a pointer", i, alias("longp", pointerTo(longT)), offset(nearIndex, i, 4)},
  };
  for (const Case& each : cases)
    EXPECT_EQ(scaleIndex<Attr>(int16Run(), each.index, each.pointer), each.expected) << each.name;
  // The index type as the configuration gives it: a 16-bit short, not int.
  const T scaled = scaleIndex<Attr>(int16Run(), i, pointerTo(intT));
  // Comparing with nearIndex shows that both sides agree, not which type that is, so the outer
  // cast is opened and its integer kind read.
  const auto cast = il::matchCast(scaled);
  ASSERT_TRUE(cast);
  const auto* index = std::get_if<c::Signed>(&std::get<0>(*cast).rawTypePart);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->kind, IntegerKind::IntegerShort);
}

TEST(ScaleIndex, AnOperandThatIsNoPointerIsAnInternalFailure) {
  const std::string failure = "Debugger/Expression/TreeBuilder:347: Just eltqt";
  EXPECT_EQ(internalErrorOf([] { scaleIndex<Attr>(int16Run(), constant(intT, 1), intT); }),
            failure);
  // An array is refused too: scaleIndex does not turn it into a pointer, so buildSubscript has to
  // make the element pointer before calling it.
  EXPECT_EQ(
      internalErrorOf([] { scaleIndex<Attr>(int16Run(), constant(intT, 1), arrayOf(2, intT)); }),
      failure);
}

TEST(BuildSubscript, IndexesAnArrayThroughItsAddressRetypedToPointToTheElement) {
  const T i = variable(intT, 2);
  const DQT intPointer = pointerTo(intT);
  // int a[10]: a[i].
  const T a = variable(arrayOf(10, intT), 1);
  // The expected address is the array variable's own, with the node's type changed from pointer to
  // array into pointer to int; no cast node is added for that.
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), a, i),
            element(intT, intPointer,
                    il::setNodeType(variableAddress(arrayOf(10, intT), 1), intPointer), i, 2));
  // char s[8]: s[i] multiplies by 1.
  const T s = variable(arrayOf(8, charT), 3);
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), s, i),
            element(charT, pointerTo(charT),
                    il::setNodeType(variableAddress(arrayOf(8, charT), 3), pointerTo(charT)), i,
                    1));
  // The pointer made for an array has no qualifiers, whatever the array's.
  const T fixed = variable(arrayOf(4, longT, {Qualifier::Const}), 4);
  // The sum is taken out of the Deref and its type examined directly: no qualifiers, although the
  // array is const, and an annotation that marks a type made by the debugger.
  const auto fixedElement = buildSubscript<Attr>(int16Run(), fixed, i);
  ASSERT_TRUE(fixedElement);
  const auto sum = il::matchAdd(std::get<1>(*il::matchDeref(*fixedElement)));
  ASSERT_TRUE(sum);
  EXPECT_TRUE(std::get<0>(*sum).rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(std::get<0>(*sum).rawAnnotation));
}

TEST(BuildSubscript, IndexesAPointerFromItsValueTypedAsAnnotated) {
  const DQT longPointer = pointerTo(longT);
  const T p = variable(longPointer, 1);
  const T three = constant(intT, 3);
  // With a long of 4 bytes, p[3] lies 3 * 4 = 12 bytes past the value of p.
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), p, three), element(longT, longPointer, p, three, 4));
  // A typedef of a pointer types the sum; the element comes from under it.
  const DQT named = alias("longp", longPointer);
  const T q = variable(named, 2);
  const auto viaTypedef = buildSubscript<Attr>(int16Run(), q, three);
  EXPECT_EQ(viaTypedef, element(longT, named, q, three, 4));
  ASSERT_TRUE(viaTypedef);
  EXPECT_EQ(common::show(il::nodeType(std::get<1>(*il::matchDeref(*viaTypedef)))), "longp");
  EXPECT_EQ(common::show(il::nodeType(*viaTypedef)), "long");
}

// A pointer that is no object of the program, a cast or a sum, is indexed
// from its value as a pointer variable is: p[i] is *(p + i).
TEST(BuildSubscript, IndexesAPointerValueThatIsNoLvalue) {
  const DQT intPointer = pointerTo(intT);
  const T three = constant(intT, 3);
  const T cast = pattern::Cast(intPointer, CastKind::NoOp, constant(intT, 64));
  const T sum = pattern::Add(intPointer, variable(intPointer, 2), three);
  // Both bases have pointer type but are no Deref node, so this passes only if the pointer case is
  // tried before an lvalue is asked for. The swapped order fails at once, as a pointer is no
  // integer index.
  for (const T& base : {cast, sum}) {
    EXPECT_EQ(buildSubscript<Attr>(int16Run(), base, three),
              element(intT, intPointer, base, three, 2));
    EXPECT_EQ(buildSubscript<Attr>(int16Run(), three, base), std::nullopt);
  }
}

TEST(BuildSubscript, NestsByRowThenByElement) {
  const T i = variable(intT, 2);
  const T j = variable(intT, 3);
  // int m[3][4]: a row is 8 bytes.
  const DQT row = programArray(4, intT, 8);
  const DQT matrix = programArray(3, row, 24);
  const T m = variable(matrix, 1);
  // The first subscript gives a Deref of row type, which is again an array lvalue. The second can
  // therefore drop that Deref and go on from the row's address without loading anything.
  const auto inner = buildSubscript<Attr>(int16Run(), m, i);
  const T rowAddress =
      pattern::Add(pointerTo(row), il::setNodeType(variableAddress(matrix, 1), pointerTo(row)),
                   offset(nearIndex, i, 8));
  EXPECT_EQ(inner, pattern::Deref(row, rowAddress));
  ASSERT_TRUE(inner);
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), *inner, j),
            element(intT, pointerTo(intT), il::setNodeType(rowAddress, pointerTo(intT)), j, 2));
  // char **pp: pp[i][j] steps by a pointer's size, then by 1.
  const DQT charPointer = pointerTo(charT);
  const T pp = variable(pointerTo(charPointer), 4);
  const auto first = buildSubscript<Attr>(int16Run(), pp, i);
  EXPECT_EQ(first, element(charPointer, pointerTo(charPointer), pp, i, 2));
  ASSERT_TRUE(first);
  // Unlike the matrix row, the first result stays whole as the address, Deref included, because
  // pp[i] is a pointer whose value has to be loaded before j is added.
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), *first, j), element(charT, charPointer, *first, j, 1));
}

TEST(BuildSubscript, AcceptsOnlyAnIntegerIndexAndAnArrayLvalueOrPointerBase) {
  const DQT intPointer = pointerTo(intT);
  const T a = variable(arrayOf(10, intT), 1);
  const T p = variable(intPointer, 2);
  const T three = constant(intT, 3);
  // 3[a] is a[3] by the second order only.
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), three, a), std::nullopt);
  EXPECT_EQ(buildSubscript<Attr>(int16Run(), a, three),
            element(intT, intPointer,
                    il::setNodeType(variableAddress(arrayOf(10, intT), 1), intPointer), three, 2));
  // Bool and enumeration indexes count as integers.
  for (const DQT& indexType : {boolT, enumT}) {
    const T index = variable(indexType, 5);
    EXPECT_EQ(buildSubscript<Attr>(int16Run(), p, index), element(intT, intPointer, p, index, 2))
        << common::show(indexType);
  }
  struct Case {
    std::string name;
    T first;
    T second;
  };
  // The first two cases fail on the index type in either order. The last two have an integer index
  // and fail later, because the base is neither a pointer nor an array.
  const Case cases[] = {
      {"floating index", p, variable(floatT, 3)},
      {"pointer index", p, p},
      {"integer base", variable(intT, 6), three},
      {"constant base", three, three},
  };
  // Trying both orders shows that no exchange of the operands by the caller would make these pairs
  // fit.
  for (const Case& each : cases) {
    EXPECT_EQ(buildSubscript<Attr>(int16Run(), each.first, each.second), std::nullopt) << each.name;
    EXPECT_EQ(buildSubscript<Attr>(int16Run(), each.second, each.first), std::nullopt) << each.name;
  }
}

} // namespace
} // namespace tree_builder_subscript_test
} // namespace vornale::debugger::expression
