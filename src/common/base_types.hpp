#pragma once
// The kinds of sections and the two size types the whole toolchain shares:
// StorageSize counts bytes (unsigned 64-bit), BitSize counts bits (signed
// 64-bit). Both wrap around silently; neither converts to the other.

#include "common/bits.hpp"
#include "common/enum.hpp"
#include "common/integer.hpp"
#include "common/show.hpp"

#include <array>
#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vornale::common {

enum class SectionType : std::uint8_t { TEXT, BSS, DATA, RODATA, NOINIT };

template <> struct EnumInfo<SectionType> {
  static constexpr std::string_view typeName = "SectionType";
  static constexpr std::array<std::string_view, 5> names = {"TEXT", "BSS", "DATA", "RODATA",
                                                            "NOINIT"};
};

struct StorageSize {
  std::uint64_t unStorageSize = 0;
  friend constexpr auto operator<=>(const StorageSize&, const StorageSize&) = default;
};

struct BitSize {
  std::int64_t unBitSize = 0;
  friend constexpr auto operator<=>(const BitSize&, const BitSize&) = default;
};

// Things that state their width in bits.
template <typename T>
concept BitSized = requires(const T& v) {
  { bitSizeOf(v) } -> std::same_as<BitSize>;
};

// "StorageSize {unStorageSize = 8}", parenthesised as a constructor argument.
void showsPrec(std::string& out, int prec, const StorageSize& v);
// The signed decimal number alone, never parenthesised.
void showsPrec(std::string& out, int prec, const BitSize& v);

// Literals are taken modulo 2^64 (and read as signed for BitSize).
StorageSize storageSizeFromInteger(const Integer& literal);
BitSize bitSizeFromInteger(const Integer& literal);

// Generic traversal: type, constructor and field names; a section kind's
// constructor index counts from 1, and rebuilding from any index other
// than 1 to 4 gives NOINIT.
std::string_view dataTypeName(SectionType);
std::string_view constructorName(SectionType v);
std::span<const std::string_view> constructorFieldNames(SectionType);
int constructorIndex(SectionType v);
SectionType sectionTypeFromConstructorIndex(int index);

std::string_view dataTypeName(const StorageSize&);
std::string_view constructorName(const StorageSize&);
std::span<const std::string_view> constructorFieldNames(const StorageSize&);

std::string_view dataTypeName(const BitSize&);
std::string_view constructorName(const BitSize&);
std::span<const std::string_view> constructorFieldNames(const BitSize&);

// Arithmetic and bit operations, shared by both size types: computed on the
// 64 bits with wrap-around; shifts by 64 or more give 0 (-1 for a right
// shift of a negative BitSize, which shifts arithmetically).
namespace size_detail {

template <typename T> struct Rep;
template <> struct Rep<StorageSize> {
  using type = std::uint64_t;
  static constexpr type get(StorageSize v) { return v.unStorageSize; }
  static constexpr StorageSize make(std::uint64_t bits) { return {bits}; }
};
template <> struct Rep<BitSize> {
  using type = std::int64_t;
  static constexpr type get(BitSize v) { return v.unBitSize; }
  static constexpr BitSize make(std::uint64_t bits) { return {static_cast<std::int64_t>(bits)}; }
};

template <typename T>
concept Size = requires {
  typename Rep<T>::type;
};

template <Size T> constexpr std::uint64_t bitsOf(T v) {
  return static_cast<std::uint64_t>(Rep<T>::get(v));
}
template <Size T> constexpr T fromBits(std::uint64_t bits) { return Rep<T>::make(bits); }

} // namespace size_detail

template <size_detail::Size T> constexpr T operator+(T a, T b) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) + size_detail::bitsOf(b));
}
template <size_detail::Size T> constexpr T operator-(T a, T b) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) - size_detail::bitsOf(b));
}
template <size_detail::Size T> constexpr T operator*(T a, T b) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) * size_detail::bitsOf(b));
}
template <size_detail::Size T> constexpr T operator-(T a) {
  return size_detail::fromBits<T>(0 - size_detail::bitsOf(a));
}
// The value itself for StorageSize; the most negative BitSize stays itself.
template <size_detail::Size T> constexpr T absoluteValue(T a) {
  if constexpr (std::is_signed_v<typename size_detail::Rep<T>::type>)
    return size_detail::Rep<T>::get(a) < 0 ? -a : a;
  else
    return a;
}
// 0 for 0, 1 above, -1 below.
template <size_detail::Size T> constexpr T signum(T a) {
  if constexpr (std::is_signed_v<typename size_detail::Rep<T>::type>) {
    const auto v = size_detail::Rep<T>::get(a);
    return size_detail::fromBits<T>(static_cast<std::uint64_t>((v > 0) - (v < 0)));
  } else {
    return size_detail::fromBits<T>(size_detail::bitsOf(a) != 0);
  }
}

template <size_detail::Size T> constexpr T operator&(T a, T b) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) & size_detail::bitsOf(b));
}
template <size_detail::Size T> constexpr T operator|(T a, T b) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) | size_detail::bitsOf(b));
}
template <size_detail::Size T> constexpr T operator^(T a, T b) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) ^ size_detail::bitsOf(b));
}
template <size_detail::Size T> constexpr T operator~(T a) {
  return size_detail::fromBits<T>(~size_detail::bitsOf(a));
}
template <size_detail::Size T> constexpr T operator<<(T a, std::int64_t n) {
  return size_detail::fromBits<T>(shiftLeft(size_detail::bitsOf(a), n));
}
template <size_detail::Size T> constexpr T operator>>(T a, std::int64_t n) {
  if constexpr (std::is_signed_v<typename size_detail::Rep<T>::type>)
    return size_detail::fromBits<T>(
        static_cast<std::uint64_t>(shiftRightArithmetic(size_detail::Rep<T>::get(a), n)));
  else
    return size_detail::fromBits<T>(shiftRightLogical(size_detail::bitsOf(a), n));
}
template <size_detail::Size T> constexpr T rotateLeft(T a, std::int64_t n) {
  return size_detail::fromBits<T>(rotateLeft(size_detail::bitsOf(a), n));
}
template <size_detail::Size T> constexpr T rotateRight(T a, std::int64_t n) {
  return size_detail::fromBits<T>(rotateRight(size_detail::bitsOf(a), n));
}
// Bit i for i in 0..63; other indices name no bit.
template <size_detail::Size T> constexpr T setBit(T a, std::int64_t i) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) | shiftLeft(1, i));
}
template <size_detail::Size T> constexpr T clearBit(T a, std::int64_t i) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) & ~shiftLeft(1, i));
}
template <size_detail::Size T> constexpr T complementBit(T a, std::int64_t i) {
  return size_detail::fromBits<T>(size_detail::bitsOf(a) ^ shiftLeft(1, i));
}
template <size_detail::Size T> constexpr bool testBit(T a, std::int64_t i) {
  return (size_detail::bitsOf(a) & shiftLeft(1, i)) != 0;
}
template <size_detail::Size T> constexpr int popCount(T a) {
  return std::popcount(size_detail::bitsOf(a));
}
template <size_detail::Size T> constexpr int finiteBitSize(T) { return 64; }
template <size_detail::Size T> constexpr bool isSigned(T) {
  return std::is_signed_v<typename size_detail::Rep<T>::type>;
}

} // namespace vornale::common
