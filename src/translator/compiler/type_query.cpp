/*
 * Backs the type queries with two lookups and one set operation that need no template parameter.
 * Type names come from arrays indexed by kind, and class membership from one row of flags per
 * variant alternative, so the arrays must stay in the order of the enums and of the variant. The
 * templates of the header first resolve the typedef chain and then pass only the alternative's
 * index here. Memory qualifiers are found by intersecting two sets, where more than one hit is an
 * internal error.
 */
#include "translator/compiler/type_query.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/util.hpp"

#include <array>
#include <iterator>
#include <type_traits>
#include <variant>

namespace vornale::translator::compiler {

using clang::FloatKind;
using clang::IntegerKind;
using common::options::Qualifier;

namespace type_query {
namespace {

// Indexed by IntegerKind.
constexpr std::array<std::string_view, 14> integerKindNames = {
    "char",       "char",         "signed char", "unsigned char", "short",     "unsigned short",
    "int",        "unsigned int", "long",        "unsigned long", "long long", "unsigned long long",
    "__int128_t", "__uint128_t"};
// A kind added to the enum stops the build here until it has a name.
static_assert(integerKindNames.size() == common::EnumInfo<IntegerKind>::names.size());

// Indexed by FloatKind.
constexpr std::array<std::string_view, 3> floatKindNames = {"float", "double", "long double"};
static_assert(floatKindNames.size() == common::EnumInfo<FloatKind>::names.size());

// One row of the table below, with one flag for each TypeClass.
struct Classes {
  bool scalar;
  bool arithmetic;
  bool integral;
  bool record;
  bool isSigned;
};

// Indexed by the alternative of XType; a Typedef never remains after the
// outer chain is resolved.
constexpr std::array<Classes, 14> classesByAlternative = {{
    // scalar arithmetic integral record signed
    {true, true, true, false, true},     // Signed
    {true, true, true, false, false},    // Unsigned
    {true, true, false, false, true},    // Float
    {false, false, false, false, false}, // Void
    {true, true, true, false, false},    // Bool
    {true, false, false, false, false},  // Pointer
    {true, true, false, false, false},   // Reference
    {false, false, false, false, false}, // FunType
    {false, false, false, false, false}, // Array
    {false, false, false, true, false},  // Struct
    {false, false, false, true, false},  // Union
    {false, false, false, true, false},  // Class
    {true, true, true, false, false},    // Enum
    {false, false, false, false, false}, // Typedef
}};
static_assert(classesByAlternative.size() == std::variant_size_v<Type>);
// The size check alone would accept alternatives added and removed in equal number; fixing Enum at
// index 12 catches such a shift across it.
static_assert(std::is_same_v<std::variant_alternative_t<12, Type>, Enum<NoAnnotation>>);

} // namespace
} // namespace type_query

std::string integerName(IntegerKind kind, const std::optional<std::string>& ownName) {
  // An own name wins even over a kind that it contradicts.
  if (ownName)
    return *ownName;
  // The index is not range-checked, so the kind must be a declared enumerator.
  return std::string(type_query::integerKindNames[common::fromEnum(kind)]);
}

std::string floatName(FloatKind kind, const std::optional<std::string>& ownName) {
  if (ownName)
    return *ownName;
  return std::string(type_query::floatKindNames[common::fromEnum(kind)]);
}

namespace type_detail {

bool inClass(TypeClass typeClass, std::size_t alternative) {
  // An index outside the table, such as that of a valueless variant, throws std::out_of_range.
  const type_query::Classes& classes = type_query::classesByAlternative.at(alternative);
  switch (typeClass) {
  case TypeClass::Scalar: return classes.scalar;
  case TypeClass::Arithmetic: return classes.arithmetic;
  case TypeClass::Integral: return classes.integral;
  case TypeClass::Record: return classes.record;
  case TypeClass::Signed: return classes.isSigned;
  }
  // Reached only by a value that is no declared TypeClass.
  return false;
}

// Must not return: requireArray dereferences its null pointer right after this call.
void notAnArray(std::string_view operation, const std::string& typeText) {
  common::internalError(std::string(operation) + ": not an array type: " + typeText);
}

} // namespace type_detail

std::optional<Qualifier> pointerQualifier(const QualifierSet& interest,
                                          const QualifierSet& qualifiers) {
  QualifierSet found;
  // Needs both sets sorted by the same order; the hits then arrive ascending, which makes the end
  // the right insertion hint.
  std::set_intersection(interest.begin(), interest.end(), qualifiers.begin(), qualifiers.end(),
                        std::inserter(found, found.end()));
  if (found.empty())
    return std::nullopt;
  if (found.size() == 1)
    return *found.begin();
  std::vector<std::string> keywords;
  for (const Qualifier q : found)
    keywords.emplace_back(common::options::showQualifier(q));
  // Near and Far together give "multiple memory qualifiers: __near and __far", in set order.
  common::internalError("multiple memory qualifiers: " + common::intercalateCommaAnd(keywords));
}

} // namespace vornale::translator::compiler
