/*
 * Gives the register tests small inputs whose results can be worked out by hand. The key types
 * differ in how number, order and array position relate, so that code mixing these up gives a
 * wrong answer for some key type. A Unit is its own single part, so the list passed to units() is
 * also the part set of the class. unitInfo builds a description from such classes, and forestText
 * turns its class trees into strings to compare. The extern lines at the end refer to definitions
 * in separate source files.
 */
#pragma once
// Class keys, indivisible registers and helpers that the tests of the register
// description share.

#include "translator/compiler/cg/register_info.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_info_test {

// Class keys of the tests. Acb lists its keys in the order A, C, B, so that
// class C lies between A and B in array order.
enum class Key8 : std::uint8_t { A, B, C, D, E, F, G, H };
// The declaration order sets the key order, and with it the order of labels and siblings in the
// expected forests. Moving a key changes those texts.
enum class TreeKey : std::uint8_t { P, Q, R, S, U };
enum class Acb : std::uint8_t { A, C, B };
// Keys numbered 5 to 9.
enum class FarKey : std::uint8_t { a, b, c, d, e };

// A key type of its own whose numbers fall while its order rises.
struct RevKey {
  // The defaulted comparison goes by position and also supplies ==. So rev3 is less than rev4,
  // although their numbers are 7 and 6.
  int position;
  friend auto operator<=>(const RevKey&, const RevKey&) = default;
};
// The precedence argument is ignored, since a text such as "rev3" needs no parentheses. The
// function stands in the namespace of RevKey so that argument-dependent lookup finds it.
inline void showsPrec(std::string& out, int, const RevKey& k) {
  out += "rev" + std::to_string(k.position);
}

} // namespace vornale::translator::compiler::cg::register_info_test

// A specialization has to be declared in a namespace that encloses its template, so the test
// namespace is closed before it and opened again later. The names follow the declaration order of
// the enum.
template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::Key8> {
  static constexpr std::string_view typeName = "Key8";
  static constexpr std::array<std::string_view, 8> names = {"A", "B", "C", "D", "E", "F", "G", "H"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::TreeKey> {
  static constexpr std::string_view typeName = "TreeKey";
  static constexpr std::array<std::string_view, 5> names = {"P", "Q", "R", "S", "U"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::Acb> {
  static constexpr std::string_view typeName = "Acb";
  // In the order of the enum, A, C, B, and not alphabetical; sorting this list would swap the
  // texts of B and C.
  static constexpr std::array<std::string_view, 3> names = {"A", "C", "B"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::FarKey> {
  static constexpr std::string_view typeName = "FarKey";
  static constexpr std::array<std::string_view, 5> names = {"a", "b", "c", "d", "e"};
  // One code for each name, in the same order: a has number 5 and e has 9. The key number
  // therefore differs from the position in the enum, which is 0 for a.
  static constexpr std::array<std::int64_t, 5> codes = {5, 6, 7, 8, 9};
};

template <>
struct vornale::translator::compiler::cg::ClassKeyTraits<
    vornale::translator::compiler::cg::register_info_test::RevKey> {
  using RevKey = vornale::translator::compiler::cg::register_info_test::RevKey;
  // Position 3 has number 7 and position 4 has number 6. fromNumber undoes this: 10 - 7 is 3
  // again. The two must stay inverse to each other.
  static std::int64_t number(RevKey k) { return 10 - k.position; }
  static RevKey fromNumber(std::int64_t n) { return {static_cast<int>(10 - n)}; }
  // Counts along the key order and not along the numbers: from rev3, rev5 has index 2, although
  // its number is smaller by 2. There is no range check, so a key below low gives a negative
  // index.
  static std::int64_t index(RevKey low, RevKey k) { return k.position - low.position; }
  static std::int64_t rangeSize(RevKey low, RevKey high) {
    // Both ends count, so rev3 to rev5 has size 3. With low above high the difference could fall
    // below zero, as 3 - 5 + 1 = -1 does, and an empty range must have size 0.
    return std::max(0, high.position - low.position + 1);
  }
  // Yields as many keys as rangeSize says, in rising order, so the key at place i is the one with
  // index i. With low above high the loop does not run and the list is empty.
  static std::vector<RevKey> keysFromTo(RevKey low, RevKey high) {
    std::vector<RevKey> keys;
    for (int p = low.position; p <= high.position; ++p)
      keys.push_back({p});
    return keys;
  }
};

namespace vornale::translator::compiler::cg::register_info_test {

// Has to come after the specialization above: checking the concept may instantiate the traits, and
// a specialization declared after that would be ill-formed.
static_assert(RegClassKey<RevKey>);

// --- Indivisible registers u0 .. u7, for classes over given part sets.

enum class Unit : std::uint8_t { u0, u1, u2, u3, u4, u5, u6, u7 };

} // namespace vornale::translator::compiler::cg::register_info_test

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::register_info_test::Unit> {
  static constexpr std::string_view typeName = "Unit";
  static constexpr std::array<std::string_view, 8> names = {"u0", "u1", "u2", "u3",
                                                            "u4", "u5", "u6", "u7"};
};

namespace vornale::translator::compiler::cg::register_info_test {

// A unit is its own only part and has no low or high half. Two units therefore never overlap, and
// classes overlap exactly when they have a unit in common.
inline std::vector<Unit> regParts1(Unit u) { return {u}; }
inline std::optional<Unit> lowRegPart(Unit) { return std::nullopt; }
inline std::optional<Unit> highRegPart(Unit) { return std::nullopt; }
inline std::int64_t regWidth(Unit) { return 8; }

// The position in this list is the register number, so u3 has number 3 and part sets can be
// written with the same numbers that go to units().
inline const std::vector<Unit> allUnits = {Unit::u0, Unit::u1, Unit::u2, Unit::u3,
                                           Unit::u4, Unit::u5, Unit::u6, Unit::u7};

// The units with the given numbers: a class whose alias-part set is that set.
inline std::vector<Unit> units(std::initializer_list<int> numbers) {
  // Keeps the given order and any repeats. The cast does not check the range, so the numbers must
  // lie in 0 to 7, or the result is a Unit that allUnits does not contain.
  std::vector<Unit> out;
  for (int n : numbers)
    out.push_back(static_cast<Unit>(n));
  return out;
}

template <typename K> using UnitDefs = std::vector<RegClassDef<K, Unit>>;

// Each description covers all eight units, whether or not a class uses them. The split map is
// empty unless a test passes one.
template <typename K> auto unitInfo(UnitDefs<K> defs, IntMap<SplitRegClass<K, Unit>> split = {}) {
  return newRegisterInfo<K, Unit>(allUnits, std::move(defs), {}, {}, std::move(split));
}

// The text of a tree: the label's keys joined by ",", then the children in
// brackets, e.g. "P[U[S,Q][R]]".
template <typename K> std::string treeText(const ClassTreePtr<K>& t) {
  // Writes a vertex before its children and recurses into each child, so brackets nest as deep as
  // the tree. A leaf adds no brackets: a vertex with the label S, Q and no children gives just
  // "S,Q".
  std::string out;
  for (std::size_t i = 0; i < t->label.size(); ++i)
    out += (i > 0 ? "," : "") + common::show(t->label[i]);
  for (const auto& child : t->children)
    out += "[" + treeText(child) + "]";
  return out;
}

// One string for each tree, in forest order, so a test also checks which tree comes first. An
// empty forest gives an empty list.
template <typename K> std::vector<std::string> forestText(const RegClassTrees<K>& trees) {
  std::vector<std::string> out;
  for (const auto& t : trees.rctClassTrees)
    out.push_back(treeText(t));
  return out;
}

} // namespace vornale::translator::compiler::cg::register_info_test

// The descriptions over the keys and registers above, compiled once in
// register_info_test_support.cpp and register_info_units_test_support.cpp (over
// the units) and register_info_letters_test_support.cpp (over the letters).
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::register_info_test::Key8,
                               vornale::translator::compiler::cg::register_info_test::Unit);
VORNALE_REGISTER_INFO_INSTANCE(extern,
                               vornale::translator::compiler::cg::register_info_test::TreeKey,
                               vornale::translator::compiler::cg::register_info_test::Unit);
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::register_info_test::Acb,
                               vornale::translator::compiler::cg::register_info_test::Unit);
VORNALE_REGISTER_INFO_INSTANCE(extern,
                               vornale::translator::compiler::cg::register_info_test::FarKey,
                               vornale::translator::compiler::cg::register_info_test::Unit);
// This line and the two after it have their definitions in register_info_letters_test_support.cpp.
// A new pair of key and register type needs an extern line here and one definition in a source
// file, or linking can fail.
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::register_info_test::Key8,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
VORNALE_REGISTER_INFO_INSTANCE(extern,
                               vornale::translator::compiler::cg::register_info_test::RevKey,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
VORNALE_REGISTER_INFO_INSTANCE(extern,
                               vornale::translator::compiler::cg::register_info_test::FarKey,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
