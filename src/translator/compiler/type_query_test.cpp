/*
 * Checks the type queries on small hand-built types. Builders wrap a type part into a level whose
 * annotation is a readable name, so an expectation on rawAnnotation shows at which level a query
 * stopped. The class tests run a table of types through the predicates, the extraction tests take
 * pointers, arrays and functions apart with and without typedefs, and the last tests cover memory
 * qualifiers and the variadic split. Failing preconditions are compared by their full message,
 * which also pins the text form of the type quoted in it.
 */
#include "translator/compiler/type.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace type_query_test {
namespace {

using clang::FloatKind;
using clang::IntegerKind;
using common::options::Qualifier;

// Every level annotated with a text, to see which level a query returns.
using Ann = XQualType<std::string>;
using S = std::string;

// Builds one level of a type; the annotation has no effect on the queries and serves only to
// recognise the level afterwards.
Ann level(XType<S> part, std::string annotation, QualifierSet qualifiers = {}) {
  return {std::move(qualifiers), std::move(part), std::move(annotation)};
}

const Signed signedInt{common::BitSize{32}, IntegerKind::IntegerInt, std::nullopt};
// The shared leaf of most types below: a plain int without qualifiers, recognisable by "int".
const Ann intLevel = level(signedInt, "int");

// The qualifiers of the pointer level itself stay empty; those of the pointee travel inside it.
Ann pointerTo(Ann pointee, std::string annotation = "pointer") {
  return level(Pointer<S>{std::move(pointee)}, std::move(annotation));
}

// Nested calls give several dimensions, the outer call being the outermost: arrayOf(2, arrayOf(3,
// intLevel)) is int[2][3].
Ann arrayOf(std::uint64_t count, Ann element, std::string annotation = "array",
            QualifierSet qualifiers = {}) {
  return level(Array<S>{ArraySizeConst{count}, ArraySizeModifier::ArrayNormal, std::move(element)},
               std::move(annotation), std::move(qualifiers));
}

// The typedef's name doubles as its annotation, so a result annotated "t" stopped at the typedef t
// and not at what it stands for.
Ann alias(std::string name, Ann aliased, QualifierSet qualifiers = {}) {
  return level(Typedef<S>{name, std::move(aliased)}, name, std::move(qualifiers));
}

// Always returns int, takes no parameters and is not variadic; only the attributes vary.
Ann functionOf(std::set<Attribute> attributes) {
  return level(FunType<S>{intLevel, {}, IsPrototyped{true}, IsVariadic{}, std::move(attributes)},
               "function");
}

// Passes only when the call throws a MyException with exactly this text; an exception of another
// type is not caught here and fails the test through the framework.
template <typename R> void expectFailure(const std::function<R()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << text;
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// The names of the tests that hold for the type.
std::set<std::string> classesOf(const Ann& type) {
  // The predicates are instantiated for the annotation type S, as a template name alone could not
  // be stored in a std::function.
  const std::vector<std::pair<std::string, std::function<bool(const Ann&)>>> tests{
      {"scalar", scalarType<S>},   {"arithmetic", arithmeticType<S>}, {"integral", integralType<S>},
      {"record", recordType<S>},   {"signed", isSigned<S>},           {"unsigned", isUnsigned<S>},
      {"pointer", pointerType<S>}, {"reference", referenceType<S>},   {"function", functionType<S>},
      {"array", arrayType<S>},     {"float", floatType<S>},
  };
  std::set<std::string> holding;
  for (const auto& [name, test] : tests)
    if (test(type))
      holding.insert(name);
  return holding;
}

// Comparing the whole set of names also catches a predicate that holds where it should not. As
// isUnsigned negates isSigned, each row lists exactly one of "signed" and "unsigned", even for
// void and arrays.
TEST(TypeClasses, FollowTheAlternativeOfTheResolvedTypePart) {
  const Tag tag{TagIdent{1}, "t"};
  const struct {
    Ann type;
    std::set<std::string> classes;
  } rows[] = {
      {intLevel, {"scalar", "arithmetic", "integral", "signed"}},
      {level(Unsigned{common::BitSize{8}, IntegerKind::IntegerUChar, std::nullopt}, "u"),
       {"scalar", "arithmetic", "integral", "unsigned"}},
      {level(Float{common::BitSize{32}, FloatKind::FloatingPointFloat, std::nullopt}, "f"),
       {"scalar", "arithmetic", "signed", "float"}},
      {level(Void{}, "v"), {"unsigned"}},
      {level(Bool{}, "b"), {"scalar", "arithmetic", "integral", "unsigned"}},
      {pointerTo(intLevel), {"scalar", "unsigned", "pointer"}},
      {level(Reference<S>{intLevel}, "r"), {"scalar", "arithmetic", "unsigned", "reference"}},
      {functionOf({}), {"unsigned", "function"}},
      {arrayOf(2, intLevel), {"unsigned", "array"}},
      {level(Struct{tag}, "s"), {"record", "unsigned"}},
      {level(Union{tag}, "u"), {"record", "unsigned"}},
      {level(Class{tag}, "c"), {"record", "unsigned"}},
      {level(Enum<S>{tag, {}, std::nullopt}, "e"),
       {"scalar", "arithmetic", "integral", "unsigned"}},
      // Through typedefs: a typedef of a pointer is a pointer, a pointer to
      // a typedef of an array is no array.
      {alias("p_t", pointerTo(intLevel)), {"scalar", "unsigned", "pointer"}},
      {alias("outer_t", alias("inner_t", arrayOf(2, intLevel))), {"unsigned", "array"}},
      {pointerTo(alias("a_t", arrayOf(2, intLevel))), {"scalar", "unsigned", "pointer"}},
  };
  for (const auto& row : rows) {
    // Names the row by its C text when an expectation fails, as the loop's line is the same for
    // all rows.
    SCOPED_TRACE(common::show(row.type));
    EXPECT_EQ(classesOf(row.type), row.classes);
  }
}

// The const sits once below a typedef and the volatile once on the typedef itself, as both places
// belong to the outer chain. A const on the pointee leaves the pointer itself non-const.
TEST(TypeClasses, ConstAndVolatileCountOnTheTypedefChainButNotInside) {
  EXPECT_TRUE(isConst(alias("c_t", level(signedInt, "int", {Qualifier::Const}))));
  EXPECT_FALSE(isVolatile(alias("c_t", level(signedInt, "int", {Qualifier::Const}))));
  EXPECT_TRUE(isVolatile(alias("v_t", intLevel, {Qualifier::Volatile})));
  EXPECT_FALSE(isConst(pointerTo(level(signedInt, "int", {Qualifier::Const}))));
  EXPECT_FALSE(isConst(intLevel));
}

TEST(KindNames, GiveTheOwnNameOrTheKindsCName) {
  using enum IntegerKind;
  // Lists the fourteen kinds, so a name moved to the wrong place in the array shows up. Both plain
  // char kinds share "char", whatever their signedness.
  const std::pair<IntegerKind, std::string> integers[] = {
      {IntegerChar_S, "char"},
      {IntegerChar_U, "char"},
      {IntegerSChar, "signed char"},
      {IntegerUChar, "unsigned char"},
      {IntegerShort, "short"},
      {IntegerUShort, "unsigned short"},
      {IntegerInt, "int"},
      {IntegerUInt, "unsigned int"},
      {IntegerLong, "long"},
      {IntegerULong, "unsigned long"},
      {IntegerLongLong, "long long"},
      {IntegerULongLong, "unsigned long long"},
      {IntegerInt128, "__int128_t"},
      {IntegerUInt128, "__uint128_t"},
  };
  for (const auto& [kind, name] : integers) {
    EXPECT_EQ(integerName(kind, std::nullopt), name);
    // The own name replaces the C name for every kind, not just for int.
    EXPECT_EQ(integerName(kind, "word"), "word");
  }
  using enum FloatKind;
  EXPECT_EQ(floatName(FloatingPointFloat, std::nullopt), "float");
  EXPECT_EQ(floatName(FloatingPointDouble, std::nullopt), "double");
  EXPECT_EQ(floatName(FloatingPointLongDouble, std::nullopt), "long double");
  EXPECT_EQ(floatName(FloatingPointDouble, "real"), "real");
}

// The pointee is a const typedef of int, so "t" in the result proves that the query resolved the
// outer p_t but left the pointee's own typedef alone.
TEST(Extraction, PointeesAndReferencedTypesAsStored) {
  const Ann pointee = alias("t", intLevel, {Qualifier::Const});
  const Ann pointer = alias("p_t", pointerTo(pointee));
  // Asserted, not expected, because the next lines dereference the optional.
  ASSERT_TRUE(pointerToType(pointer));
  EXPECT_EQ(pointerToType(pointer)->rawAnnotation, "t");
  EXPECT_EQ(eltType(pointer)->rawAnnotation, "t");
  EXPECT_FALSE(referenceToType(pointer));

  const Ann reference = level(Reference<S>{pointee}, "r");
  EXPECT_EQ(referenceToType(reference)->rawAnnotation, "t");
  EXPECT_EQ(eltType(reference)->rawAnnotation, "t");
  EXPECT_FALSE(pointerToType(reference));

  // Neither an int nor a function has an element, so the result is absent and no error is raised.
  EXPECT_FALSE(eltType(intLevel));
  EXPECT_FALSE(eltType(functionOf({})));
}

// Runs one 2 by 3 grid in three forms: plain, with a typedef around the rows, and with a typedef
// around the whole. The queries that go through to the innermost element must not tell them apart.
TEST(Extraction, ArrayElementsAndDimensions) {
  const Ann grid =
      arrayOf(2, arrayOf(3, intLevel, "row", {Qualifier::Volatile}), "grid", {Qualifier::Const});
  // The same through a typedef level around the rows.
  const Ann viaTypedef = arrayOf(2, alias("row_t", arrayOf(3, intLevel, "row")), "grid");
  for (const Ann& type : {grid, viaTypedef, alias("grid_t", grid)}) {
    SCOPED_TRACE(common::show(type));
    const auto element = eltType(type);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->rawAnnotation, "int");
    // The const of the grid and the volatile of the row belong to array levels and must not reach
    // the int.
    EXPECT_TRUE(element->rawQualifiers.empty());
    EXPECT_TRUE(std::holds_alternative<Signed>(element->rawTypePart));
    const std::vector<ArraySize> dimensions = arrayDimensions(type);
    ASSERT_EQ(dimensions.size(), 2u);
    // Outermost first: 2 is the grid's count, 3 the row's.
    EXPECT_EQ(std::get<ArraySizeConst>(dimensions[0]).elementCount, 2u);
    EXPECT_EQ(std::get<ArraySizeConst>(dimensions[1]).elementCount, 3u);
    EXPECT_EQ(arrayEltTypeBase(type).rawAnnotation, "int");
  }
  // Only one level is taken off, so the row comes back with its own volatile, and in the typedef
  // form as row_t, unresolved.
  EXPECT_EQ(arrayEltTypeNext(grid).rawAnnotation, "row");
  EXPECT_EQ(arrayEltTypeNext(grid).rawQualifiers, QualifierSet{Qualifier::Volatile});
  EXPECT_EQ(arrayEltTypeNext(viaTypedef).rawAnnotation, "row_t");
  EXPECT_TRUE(arrayDimensions(intLevel).empty());
  // The walk starts at the type itself, so a pointer to an array has no dimensions.
  EXPECT_TRUE(arrayDimensions(pointerTo(grid)).empty());
}

// The descent stops at T because it resolves to an int and not to an array. The base is then
// returned as stored, with the typedef and its const intact.
TEST(Extraction, InnermostElementKeepsATypedefOfANonArray) {
  const Ann element = alias("T", intLevel, {Qualifier::Const});
  const Ann array = arrayOf(4, element);
  const Ann base = arrayEltTypeBase(array);
  EXPECT_EQ(base.rawAnnotation, "T");
  EXPECT_EQ(base.rawQualifiers, QualifierSet{Qualifier::Const});
  EXPECT_TRUE(std::holds_alternative<Typedef<S>>(base.rawTypePart));
  EXPECT_EQ(arrayEltTypeNext(array).rawAnnotation, "T");
  // eltType resolves the element's typedef chain.
  EXPECT_TRUE(std::holds_alternative<Signed>(eltType(array)->rawTypePart));
  // Resolving T replaces the type part by int but keeps the typedef's const and its annotation,
  // hence "T" and not "int".
  EXPECT_EQ(eltType(array)->rawQualifiers, QualifierSet{Qualifier::Const});
  EXPECT_EQ(eltType(array)->rawAnnotation, "T");
}

// Unlike eltType, which answers with an absent value, these two raise an error that names the
// operation and quotes the type.
TEST(Extraction, ArrayOperationsOnANonArrayAreInternalErrors) {
  expectFailure<Ann>([] { return arrayEltTypeBase(intLevel); },
                     "internal error: arrayEltTypeBase: not an array type: int");
  // A pointer to an array is no array either. Its text puts the bounds right after the element and
  // the star last: int, [2], then *.
  expectFailure<Ann>([] { return arrayEltTypeNext(pointerTo(arrayOf(2, intLevel))); },
                     "internal error: arrayEltTypeNext: not an array type: int[2]*");
}

// Only typedefs are looked through: f_t yields the attributes, a pointer to the same function
// yields nothing.
TEST(Extraction, FunctionAttributesOfFunctionTypesOnly) {
  const std::set<Attribute> attributes{Task{}, Root{}};
  EXPECT_EQ(functionAttributes(alias("f_t", functionOf(attributes))), attributes);
  EXPECT_FALSE(functionAttributes(pointerTo(functionOf(attributes))));
}

TEST(TypeMemory, GivesTheOneMemoryQualifierOfTheChain) {
  // Const and volatile are no memory qualifiers, so they neither count as a hit nor collide with
  // each other.
  EXPECT_EQ(typeMemory(level(signedInt, "int", {Qualifier::Const, Qualifier::Volatile})),
            std::nullopt);
  EXPECT_EQ(typeMemory(level(signedInt, "int", {Qualifier::Const, Qualifier::Near})),
            Qualifier::Near);
  // NearFunction is left out as well, so VRAM is the single hit and no error arises.
  EXPECT_EQ(typeMemory(alias("f_t", intLevel, {Qualifier::NearFunction, Qualifier::VRAM})),
            Qualifier::VRAM);
  // The two qualifiers sit on different typedef layers; the layers are merged before the search,
  // so the conflict is still found.
  expectFailure<std::optional<Qualifier>>(
      [] {
        return typeMemory(
            alias("outer_t", alias("n_t", intLevel, {Qualifier::Near}), {Qualifier::Far}));
      },
      "internal error: multiple memory qualifiers: __near and __far");
}

// Calls the function with a chosen interest set, which shows that the caller's set decides what
// counts: Const is a candidate here, Near is not.
TEST(PointerQualifier, NamesEveryMemberOfTheIntersectionWhenThereAreSeveral) {
  const QualifierSet interest{Qualifier::Const, Qualifier::Far, Qualifier::Huge};
  EXPECT_EQ(pointerQualifier(interest, {Qualifier::Volatile}), std::nullopt);
  EXPECT_EQ(pointerQualifier(interest, {Qualifier::Huge, Qualifier::Near}), Qualifier::Huge);
  // The qualifiers are passed as Huge, Const, Far, yet the message lists them in the order of the
  // set.
  expectFailure<std::optional<Qualifier>>(
      [&] {
        return pointerQualifier(interest, {Qualifier::Huge, Qualifier::Const, Qualifier::Far});
      },
      "internal error: multiple memory qualifiers: const, __far and __huge");
}

// The flag holds the number of fixed parameters. With three items, 2 cuts them into {1, 2} and
// {3}, an absent flag fixes all three, 5 is clamped to 3 and -1 to 0.
TEST(SplitAtIsVariadic, CutsAfterTheFixedParameters) {
  using V = std::vector<int>;
  const V three{1, 2, 3};
  const struct {
    IsVariadic flag;
    V fixed;
    V rest;
  } rows[] = {
      {IsVariadic{2}, {1, 2}, {3}},    {IsVariadic{}, {1, 2, 3}, {}},
      {IsVariadic{0}, {}, {1, 2, 3}},  {IsVariadic{5}, {1, 2, 3}, {}},
      {IsVariadic{-1}, {}, {1, 2, 3}},
  };
  for (const auto& row : rows) {
    const auto [fixed, rest] = splitAtIsVariadic(row.flag, three);
    EXPECT_EQ(fixed, row.fixed);
    EXPECT_EQ(rest, row.rest);
  }
  // An empty list stays empty on both sides, although the flag asks for one fixed parameter.
  EXPECT_EQ(splitAtIsVariadic(IsVariadic{1}, V{}), (std::pair<V, V>{}));
}

} // namespace
} // namespace type_query_test
} // namespace vornale::translator::compiler
