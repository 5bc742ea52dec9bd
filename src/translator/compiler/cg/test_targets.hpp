#pragma once
// Register descriptions for the tests of the compiler's back end. Each
// target names its class key type `Key` and register type `Reg` and gives
// its register list and class definitions:
//
// - PairTarget: single registers r0-r3 (8 bits) and the pairs p01 and p23
//   (16 bits, low half first: p01 is r0 low and r1 high); class S holds the
//   four singles, P the two pairs, R0-R3 one single each.
// - SplitTarget: 16-bit registers x0-x3 and the 32-bit w01 and w23 made of
//   them (low half first); class W of the 32-bit registers is split into
//   the part classes L (the low halves x0, x2) and H (the high halves x1,
//   x3).
// - NestedTarget: the letter registers A-D, AB, CD and W in classes over
//   three levels: Wide {W}, Pairs {AB, CD} and Singles {A-D} share one
//   vertex, PairAB {AB} and PairCD {CD} lie below it, SingleA {A} below
//   PairAB, SingleC {C} and SingleD {D} below PairCD.
// - Broken descriptions over the letter registers: a class naming a
//   register the list lacks, a class without registers, and a class whose
//   register decomposes without end.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/int_map.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vornale::translator::compiler::cg::test_targets {

enum class PairReg : std::uint8_t { r0, r1, r2, r3, p01, p23 };
enum class PairClass : std::uint8_t { S, P, R0, R1, R2, R3 };

enum class SplitReg : std::uint8_t { x0, x1, x2, x3, w01, w23 };
enum class SplitClass : std::uint8_t { W, L, H };

// A, B, C, D and Y are indivisible; AB is A (high) and B (low), CD is C
// and D, W is AB (high) and CD (low); X is made of Y twice and has no
// halves; N is made of nothing; U and V are made of each other; R is a
// register that no description lists.
enum class LetterReg : std::uint8_t { A, B, C, D, AB, CD, W, X, Y, N, R, U, V };
enum class LetterClass : std::uint8_t { k1, k2, k3, k4 };
enum class NestedClass : std::uint8_t {
  Wide,
  Pairs,
  Singles,
  PairAB,
  PairCD,
  SingleA,
  SingleC,
  SingleD
};

} // namespace vornale::translator::compiler::cg::test_targets

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::PairReg> {
  static constexpr std::string_view typeName = "PairReg";
  static constexpr std::array<std::string_view, 6> names = {"r0", "r1", "r2", "r3", "p01", "p23"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::PairClass> {
  static constexpr std::string_view typeName = "PairClass";
  static constexpr std::array<std::string_view, 6> names = {"S", "P", "R0", "R1", "R2", "R3"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::SplitReg> {
  static constexpr std::string_view typeName = "SplitReg";
  static constexpr std::array<std::string_view, 6> names = {"x0", "x1", "x2", "x3", "w01", "w23"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::SplitClass> {
  static constexpr std::string_view typeName = "SplitClass";
  static constexpr std::array<std::string_view, 3> names = {"W", "L", "H"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::LetterReg> {
  static constexpr std::string_view typeName = "LetterReg";
  static constexpr std::array<std::string_view, 13> names = {"A", "B", "C", "D", "AB", "CD", "W",
                                                             "X", "Y", "N", "R", "U",  "V"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::LetterClass> {
  static constexpr std::string_view typeName = "LetterClass";
  static constexpr std::array<std::string_view, 4> names = {"k1", "k2", "k3", "k4"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::test_targets::NestedClass> {
  static constexpr std::string_view typeName = "NestedClass";
  static constexpr std::array<std::string_view, 8> names = {
      "Wide", "Pairs", "Singles", "PairAB", "PairCD", "SingleA", "SingleC", "SingleD"};
};

namespace vornale::translator::compiler::cg::test_targets {

// --- PairTarget's registers

inline std::vector<PairReg> regParts1(PairReg r) {
  switch (r) {
  case PairReg::p01: return {PairReg::r0, PairReg::r1};
  case PairReg::p23: return {PairReg::r2, PairReg::r3};
  default: return {r};
  }
}
inline std::optional<PairReg> lowRegPart(PairReg r) {
  switch (r) {
  case PairReg::p01: return PairReg::r0;
  case PairReg::p23: return PairReg::r2;
  default: return std::nullopt;
  }
}
inline std::optional<PairReg> highRegPart(PairReg r) {
  switch (r) {
  case PairReg::p01: return PairReg::r1;
  case PairReg::p23: return PairReg::r3;
  default: return std::nullopt;
  }
}
inline std::int64_t regWidth(PairReg r) { return r == PairReg::p01 || r == PairReg::p23 ? 16 : 8; }

struct PairTarget {
  using Key = PairClass;
  using Reg = PairReg;
  static std::vector<PairReg> registers() {
    using enum PairReg;
    return {r0, r1, r2, r3, p01, p23};
  }
  static std::vector<RegClassDef<PairClass, PairReg>> classDefs() {
    using enum PairReg;
    return {{PairClass::S, {r0, r1, r2, r3}},
            {PairClass::P, {p01, p23}},
            {PairClass::R0, {r0}},
            {PairClass::R1, {r1}},
            {PairClass::R2, {r2}},
            {PairClass::R3, {r3}}};
  }
};

// --- SplitTarget's registers

inline std::vector<SplitReg> regParts1(SplitReg r) {
  switch (r) {
  case SplitReg::w01: return {SplitReg::x0, SplitReg::x1};
  case SplitReg::w23: return {SplitReg::x2, SplitReg::x3};
  default: return {r};
  }
}
inline std::optional<SplitReg> lowRegPart(SplitReg r) {
  switch (r) {
  case SplitReg::w01: return SplitReg::x0;
  case SplitReg::w23: return SplitReg::x2;
  default: return std::nullopt;
  }
}
inline std::optional<SplitReg> highRegPart(SplitReg r) {
  switch (r) {
  case SplitReg::w01: return SplitReg::x1;
  case SplitReg::w23: return SplitReg::x3;
  default: return std::nullopt;
  }
}
inline std::int64_t regWidth(SplitReg r) {
  return r == SplitReg::w01 || r == SplitReg::w23 ? 32 : 16;
}

struct SplitTarget {
  using Key = SplitClass;
  using Reg = SplitReg;
  static std::vector<SplitReg> registers() {
    using enum SplitReg;
    return {x0, x1, x2, x3, w01, w23};
  }
  static std::vector<RegClassDef<SplitClass, SplitReg>> classDefs() {
    using enum SplitReg;
    return {{SplitClass::W, {w01, w23}}, {SplitClass::L, {x0, x2}}, {SplitClass::H, {x1, x3}}};
  }
  // The 32-bit register of a low and a high half; any other pair of parts
  // makes none.
  static SplitReg mergeHalves(const std::vector<SplitReg>& parts) {
    using enum SplitReg;
    if (parts == std::vector{x0, x1})
      return w01;
    if (parts == std::vector{x2, x3})
      return w23;
    common::internalError("SplitTarget: no register is made of " + common::show(parts));
  }
  // W into L and H, keyed by W's enumeration number.
  static IntMap<SplitRegClass<SplitClass, SplitReg>> splitRCs() {
    return IntMap<SplitRegClass<SplitClass, SplitReg>>().insert(
        keyNumber(SplitClass::W), {{SplitClass::L, SplitClass::H}, mergeHalves});
  }
};

// --- The letter registers

inline std::vector<LetterReg> regParts1(LetterReg r) {
  using enum LetterReg;
  switch (r) {
  case AB: return {A, B};
  case CD: return {C, D};
  case W: return {AB, CD};
  case X: return {Y, Y};
  case N: return {};
  case U: return {V};
  case V: return {U};
  default: return {r};
  }
}
inline std::optional<LetterReg> lowRegPart(LetterReg r) {
  using enum LetterReg;
  switch (r) {
  case AB: return B;
  case CD: return D;
  case W: return CD;
  default: return std::nullopt;
  }
}
inline std::optional<LetterReg> highRegPart(LetterReg r) {
  using enum LetterReg;
  switch (r) {
  case AB: return A;
  case CD: return C;
  case W: return AB;
  default: return std::nullopt;
  }
}
inline std::int64_t regWidth(LetterReg r) {
  using enum LetterReg;
  switch (r) {
  case AB:
  case CD:
  case X: return 16;
  case W: return 32;
  default: return 8;
  }
}

struct NestedTarget {
  using Key = NestedClass;
  using Reg = LetterReg;
  static std::vector<LetterReg> registers() {
    using enum LetterReg;
    return {A, B, C, D, AB, CD, W};
  }
  static std::vector<RegClassDef<NestedClass, LetterReg>> classDefs() {
    using enum LetterReg;
    return {{NestedClass::Wide, {W}},
            {NestedClass::Pairs, {AB, CD}},
            {NestedClass::Singles, {A, B, C, D}},
            {NestedClass::PairAB, {AB}},
            {NestedClass::PairCD, {CD}},
            {NestedClass::SingleA, {A}},
            {NestedClass::SingleC, {C}},
            {NestedClass::SingleD, {D}}};
  }
};

// Class k2 names R, which the register list lacks.
struct UnknownRegisterTarget {
  using Key = LetterClass;
  using Reg = LetterReg;
  static std::vector<LetterReg> registers() { return {LetterReg::A, LetterReg::B}; }
  static std::vector<RegClassDef<LetterClass, LetterReg>> classDefs() {
    return {{LetterClass::k1, {LetterReg::A, LetterReg::B}},
            {LetterClass::k2, {LetterReg::A, LetterReg::R}}};
  }
};

// Class k2 has no registers.
struct EmptyClassTarget {
  using Key = LetterClass;
  using Reg = LetterReg;
  static std::vector<LetterReg> registers() { return {LetterReg::A, LetterReg::B}; }
  static std::vector<RegClassDef<LetterClass, LetterReg>> classDefs() {
    return {{LetterClass::k1, {LetterReg::A}}, {LetterClass::k2, {}}};
  }
};

// Class k2's register U decomposes into V, V into U, and so on.
struct CyclicPartsTarget {
  using Key = LetterClass;
  using Reg = LetterReg;
  static std::vector<LetterReg> registers() { return {LetterReg::A, LetterReg::U, LetterReg::V}; }
  static std::vector<RegClassDef<LetterClass, LetterReg>> classDefs() {
    return {{LetterClass::k1, {LetterReg::A}}, {LetterClass::k2, {LetterReg::U}}};
  }
};

} // namespace vornale::translator::compiler::cg::test_targets

// The register descriptions of the targets above, compiled once in
// test_targets_test_support.cpp and test_targets_letters_test_support.cpp.
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::test_targets::PairClass,
                               vornale::translator::compiler::cg::test_targets::PairReg);
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::test_targets::SplitClass,
                               vornale::translator::compiler::cg::test_targets::SplitReg);
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::test_targets::NestedClass,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
VORNALE_REGISTER_INFO_INSTANCE(extern, vornale::translator::compiler::cg::test_targets::LetterClass,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
