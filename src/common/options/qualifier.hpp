#pragma once
// The qualifiers that the code base attaches to types, storage and
// functions: the four C type qualifiers and the memory and function
// qualifiers of the processor families it describes. The C type model keeps
// qualifier sets as sets of ordinals, so the declaration order is fixed.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vornale::common::options {

enum class Qualifier : std::uint8_t {
  Const,
  Restrict,
  Volatile,
  Atomic,
  Plain,
  Near,
  Far,
  Far24,
  Huge,
  ZPage,
  Tiny,
  Chip,
  Data16,
  Data20,
  Data32,
  TinyFlash,
  Flash,
  FarFlash,
  HugeFlash,
  PlainFunction,
  BankedFunction,
  NearFunction,
  FarFunction,
  BursUseFunction,
  VRAM,
  NonBankedFunction,
  CC_Simple,
  CompactFunction,
  IIgsFunction,
  MacFunction,
};

// The qualifier's keyword as written in C sources ("const", "__far", ...).
std::string_view showQualifier(Qualifier qualifier);

// Generic traversal of the records that hold a qualifier: type and
// constructor names (the text form), no fields; the constructor index counts
// from 1, and rebuilding from any index other than 1 to 30 gives MacFunction.
std::string_view dataTypeName(Qualifier);
std::string_view constructorName(Qualifier qualifier);
std::span<const std::string_view> constructorFieldNames(Qualifier);
int constructorIndex(Qualifier qualifier);
Qualifier qualifierFromConstructorIndex(int index);

} // namespace vornale::common::options

namespace vornale::common {

template <> struct EnumInfo<options::Qualifier> {
  static constexpr std::string_view typeName = "Qualifier";
  static constexpr std::array<std::string_view, 30> names = {"Const",
                                                             "Restrict",
                                                             "Volatile",
                                                             "Atomic",
                                                             "Plain",
                                                             "Near",
                                                             "Far",
                                                             "Far24",
                                                             "Huge",
                                                             "ZPage",
                                                             "Tiny",
                                                             "Chip",
                                                             "Data16",
                                                             "Data20",
                                                             "Data32",
                                                             "TinyFlash",
                                                             "Flash",
                                                             "FarFlash",
                                                             "HugeFlash",
                                                             "PlainFunction",
                                                             "BankedFunction",
                                                             "NearFunction",
                                                             "FarFunction",
                                                             "BursUseFunction",
                                                             "VRAM",
                                                             "NonBankedFunction",
                                                             "CC_Simple",
                                                             "CompactFunction",
                                                             "IIgsFunction",
                                                             "MacFunction"};
};

} // namespace vornale::common
