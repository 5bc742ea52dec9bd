#pragma once
// A register set for the tests of the calling conventions, with the types,
// requests and allocation states they are built from.
//
// Registers (CcReg): A8, B8, C8 and D8 are indivisible 8-bit registers, X16
// and Y16 indivisible 16-bit ones, E64 an indivisible 64-bit one. AB is the
// 16-bit pair of A8 (low) and B8 (high), CD that of C8 and D8, and Q32 the
// 32-bit register of AB (low) and CD (high). Z16 is an indivisible 16-bit
// register that names A8 as its low half and has no high half. Each
// elementary register is one target register (CcTarget) of its own.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "object/alignment.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/cg/calling_convention_data.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::cc::cc_test {

enum class CcReg : std::uint8_t { A8, B8, C8, D8, X16, Y16, E64, AB, CD, Q32, Z16 };
enum class CcTarget : std::uint8_t { tA, tB, tC, tD, tX, tY, tE, tZ };
enum class CcClass : std::uint8_t { Args, Result };

} // namespace vornale::translator::compiler::cg::cc::cc_test

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::cc::cc_test::CcReg> {
  static constexpr std::string_view typeName = "CcReg";
  static constexpr std::array<std::string_view, 11> names = {"A8",  "B8", "C8", "D8",  "X16", "Y16",
                                                             "E64", "AB", "CD", "Q32", "Z16"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::cc::cc_test::CcTarget> {
  static constexpr std::string_view typeName = "CcTarget";
  static constexpr std::array<std::string_view, 8> names = {"tA", "tB", "tC", "tD",
                                                            "tX", "tY", "tE", "tZ"};
};

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::cc::cc_test::CcClass> {
  static constexpr std::string_view typeName = "CcClass";
  static constexpr std::array<std::string_view, 2> names = {"Args", "Result"};
};

namespace vornale::translator::compiler::cg::cc::cc_test {

inline std::vector<CcReg> regParts1(CcReg r) {
  using enum CcReg;
  switch (r) {
  case AB: return {A8, B8};
  case CD: return {C8, D8};
  case Q32: return {AB, CD};
  default: return {r};
  }
}
inline std::optional<CcReg> lowRegPart(CcReg r) {
  using enum CcReg;
  switch (r) {
  case AB:
  case Z16: return A8;
  case CD: return C8;
  case Q32: return AB;
  default: return std::nullopt;
  }
}
inline std::optional<CcReg> highRegPart(CcReg r) {
  using enum CcReg;
  switch (r) {
  case AB: return B8;
  case CD: return D8;
  case Q32: return CD;
  default: return std::nullopt;
  }
}
inline std::int64_t regWidth(CcReg r) {
  using enum CcReg;
  switch (r) {
  case A8:
  case B8:
  case C8:
  case D8: return 8;
  case E64: return 64;
  case Q32: return 32;
  default: return 16;
  }
}

// The target register of each elementary register.
inline std::vector<CcTarget> targetRegisters(CcReg r) {
  using enum CcReg;
  switch (r) {
  case A8: return {CcTarget::tA};
  case B8: return {CcTarget::tB};
  case C8: return {CcTarget::tC};
  case D8: return {CcTarget::tD};
  case X16: return {CcTarget::tX};
  case Y16: return {CcTarget::tY};
  case E64: return {CcTarget::tE};
  case Z16: return {CcTarget::tZ};
  default: return {};
  }
}

using State = SAState<CcReg, CcTarget>;
using Alloc = Allocation<CcReg>;

inline QualType signedType(std::int64_t bits, clang::IntegerKind kind) {
  return type_test::plain(Signed{common::BitSize{bits}, kind, std::nullopt});
}
inline const QualType shortType = signedType(16, clang::IntegerKind::IntegerShort);
inline const QualType longType = signedType(32, clang::IntegerKind::IntegerLong);
inline const QualType voidType = type_test::plain(Void{});
// A struct whose size in bytes is its tag's number.
inline QualType structOf(std::int64_t bytes) {
  return type_test::plain(Struct{Tag{TagIdent{bytes}, "s" + std::to_string(bytes)}});
}

// The test target's type sizes in bytes: integers and floats by their
// width, a pointer 2, a bool and an enum 1, a struct its tag's number,
// anything else 0.
inline common::StorageSize sizeOfType(const QualType& type) {
  const Type& part = typePart(type);
  if (const auto* s = std::get_if<Signed>(&part))
    return {static_cast<std::uint64_t>(s->size.unBitSize / 8)};
  if (const auto* u = std::get_if<Unsigned>(&part))
    return {static_cast<std::uint64_t>(u->size.unBitSize / 8)};
  if (const auto* f = std::get_if<Float>(&part))
    return {static_cast<std::uint64_t>(f->size.unBitSize / 8)};
  if (std::holds_alternative<Pointer<NoAnnotation>>(part))
    return {2};
  if (std::holds_alternative<Bool>(part) || std::holds_alternative<Enum<NoAnnotation>>(part))
    return {1};
  if (const auto* s = std::get_if<Struct>(&part))
    return {static_cast<std::uint64_t>(s->tag.tagIdent.unTagIdent)};
  return {0};
}

inline common::StorageSize bitsToBytes(common::BitSize bits) {
  return {static_cast<std::uint64_t>(bits.unBitSize / 8)};
}

// A request of the type at its size, with the bit width of its registers
// when `exact`.
inline Request requestOf(const QualType& type, std::uint64_t align = 1, bool exact = false,
                         bool variadic = false) {
  const common::StorageSize width = sizeOfType(type);
  std::optional<common::BitSize> bits;
  if (exact)
    bits = common::BitSize{static_cast<std::int64_t>(width.unStorageSize * 8)};
  return {width, bits, type, Alignment{align}, variadic};
}

// The state at the start of a run: no register list, an empty parameter
// block.
inline State startState(clang::Endian endian = clang::Endian::LittleEndian) {
  return {
      std::nullopt,
      StackBlock<CcTarget>{StackRegionIdent::ParametersIn, Slots{{0}}, Alignment{2}, std::nullopt},
      sizeOfType, bitsToBytes, endian};
}

inline State withList(std::vector<CcReg> registers) {
  State state = startState();
  state.registerList = std::move(registers);
  return state;
}

// The position of a stack allocation within its block.
inline std::int64_t stackPosition(const Alloc& allocation) {
  const auto& location = std::get<AllocStack>(allocation).location;
  EXPECT_EQ(location.second, StackRegionIdent::ParametersIn);
  return location.first.get<expr::Value>()->value;
}

inline std::uint64_t slotPointerOf(const State& state) {
  return slotPointer(state.paramBlock.blockSlots).unStorageSize;
}

} // namespace vornale::translator::compiler::cg::cc::cc_test
