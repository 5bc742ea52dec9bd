#include "common/base_types.hpp"

namespace vornale::common {

namespace {

constexpr std::array<std::string_view, 1> storageSizeFields = {"unStorageSize"};
constexpr std::array<std::string_view, 1> bitSizeFields = {"unBitSize"};

} // namespace

void showsPrec(std::string& out, int prec, const StorageSize& v) {
  showRecord(out, prec, "StorageSize", field("unStorageSize", v.unStorageSize));
}

void showsPrec(std::string& out, int, const BitSize& v) { out += std::to_string(v.unBitSize); }

StorageSize storageSizeFromInteger(const Integer& literal) { return {lowUint64(literal)}; }
BitSize bitSizeFromInteger(const Integer& literal) { return {lowInt64(literal)}; }

std::string_view dataTypeName(SectionType) { return EnumInfo<SectionType>::typeName; }
std::string_view constructorName(SectionType v) { return enumName(v); }
std::span<const std::string_view> constructorFieldNames(SectionType) { return {}; }
int constructorIndex(SectionType v) { return static_cast<int>(ordinal(v)) + 1; }

SectionType sectionTypeFromConstructorIndex(int index) {
  return index >= 1 && index <= 4 ? static_cast<SectionType>(index - 1) : SectionType::NOINIT;
}

std::string_view dataTypeName(const StorageSize&) { return "StorageSize"; }
std::string_view constructorName(const StorageSize&) { return "StorageSize"; }
std::span<const std::string_view> constructorFieldNames(const StorageSize&) {
  return storageSizeFields;
}

std::string_view dataTypeName(const BitSize&) { return "BitSize"; }
std::string_view constructorName(const BitSize&) { return "BitSize"; }
std::span<const std::string_view> constructorFieldNames(const BitSize&) { return bitSizeFields; }

} // namespace vornale::common
