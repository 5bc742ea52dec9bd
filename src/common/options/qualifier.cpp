/*
 * Gives a qualifier's C keyword from a local table and its type and constructor names from
 * EnumInfo, and converts between qualifiers and one-based constructor indices.
 */
#include "common/options/qualifier.hpp"

namespace vornale::common::options {

namespace {

// Indexed by ordinal, so the entries must keep the declaration order of Qualifier: VRAM, ordinal
// 24, finds "__vram".
constexpr std::array<std::string_view, 30> keywords = {
    "const",       "restrict",     "volatile",      "atomic",      "__plain",   "__near",
    "__far",       "__far24",      "__huge",        "__zpage",     "__tiny",    "__chip",
    "__data16",    "__data20",     "__data32",      "__tinyflash", "__flash",   "__farflash",
    "__hugeflash", "__plainfunc",  "__banked",      "__nearfunc",  "__farfunc", "__internal",
    "__vram",      "__non_banked", "__simple_call", "__compact",   "__iigs",    "__mac"};

} // namespace

std::string_view showQualifier(Qualifier qualifier) {
  return keywords[static_cast<std::size_t>(ordinal(qualifier))];
}

std::string_view dataTypeName(Qualifier) { return EnumInfo<Qualifier>::typeName; }

std::string_view constructorName(Qualifier qualifier) { return enumName(qualifier); }

std::span<const std::string_view> constructorFieldNames(Qualifier) { return {}; }

int constructorIndex(Qualifier qualifier) { return static_cast<int>(ordinal(qualifier)) + 1; }

Qualifier qualifierFromConstructorIndex(int index) {
  // Checked first because toEnum throws for a tag out of range; index 0 would become tag -1.
  if (index < 1 || index > enumCount<Qualifier>())
    return Qualifier::MacFunction;
  return toEnum<Qualifier>(index - 1);
}

} // namespace vornale::common::options
