#pragma once
// The debugger's address vocabulary: a target address is a number within one
// memory space (program code, data memory, storage inside the CPU) and, for
// bank-switched memory, a bank. Header-only, so that the file readers and
// the simulator build full addresses without linking the debugger.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/show.hpp"

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vornale::debugger {

// An address number within its memory space (not the translator's Address).
// It behaves as its unsigned 64-bit number: every operation wraps modulo
// 2^64, except that the successor of the largest and the predecessor of 0
// are internal errors.
struct Address {
  std::uint64_t _unAddress = 0;

  friend constexpr auto operator<=>(const Address&, const Address&) = default;

  static Address fromInteger(const common::Integer& n) { return {common::lowUint64(n)}; }

  friend constexpr Address operator+(Address a, Address b) { return {a._unAddress + b._unAddress}; }
  friend constexpr Address operator-(Address a, Address b) { return {a._unAddress - b._unAddress}; }
  friend constexpr Address operator*(Address a, Address b) { return {a._unAddress * b._unAddress}; }
  friend constexpr Address operator-(Address a) { return {0 - a._unAddress}; }
  friend constexpr Address abs(Address a) { return a; }
  friend constexpr Address signum(Address a) { return {a._unAddress == 0 ? 0u : 1u}; }

  friend Address succ(Address a) {
    if (a._unAddress == std::numeric_limits<std::uint64_t>::max())
      common::internalError("succ{Address}: tried to take `succ' of maxBound");
    return {a._unAddress + 1};
  }
  friend Address pred(Address a) {
    if (a._unAddress == 0)
      common::internalError("pred{Address}: tried to take `pred' of minBound");
    return {a._unAddress - 1};
  }
};

// The number of a bank of bank-switched memory.
struct Bank {
  std::int64_t unBank = 0;
  friend constexpr auto operator<=>(const Bank&, const Bank&) = default;
};

enum class MemoryKind : std::uint8_t {
  Code,        // program memory
  Data,        // data memory
  CpuInternal, // storage inside the CPU
};

} // namespace vornale::debugger

// The member names, which the parse form reads; MemoryKind is displayed by
// words of its own.
template <> struct vornale::common::EnumInfo<vornale::debugger::MemoryKind> {
  static constexpr std::string_view typeName = "MemoryKind";
  static constexpr std::array<std::string_view, 3> names = {"Code", "Data", "CpuInternal"};
  static constexpr bool textForm = false;
};

namespace vornale::debugger {

// Equality and order go field by field: the number (unsigned), then the memory
// kind in declaration order, then the bank, an absent bank first. So addresses
// of different memory kinds interleave by number in ordered maps. Any
// combination of the fields is a valid address.
struct FullAddress {
  Address _address;
  MemoryKind _memory = MemoryKind::Code;
  std::optional<Bank> _bank;
  friend constexpr auto operator<=>(const FullAddress&, const FullAddress&) = default;
};

// The addresses from the start to the end number, both included, in the
// memory space and bank of the start.
struct FullAddressRange {
  FullAddress _addressRangeStart;
  Address _addressRangeEnd;
  friend constexpr bool operator==(const FullAddressRange&, const FullAddressRange&) = default;
};

// An address with a flag, ordered by the flag (false first), then the address.
template <typename A> struct RelocatableAddress {
  bool flag = false;
  A address;
  friend constexpr auto operator<=>(const RelocatableAddress&, const RelocatableAddress&) = default;
};

// --- The partial order: only addresses of one memory space and bank compare ---

// Unordered for addresses of different memory kinds or banks (an absent bank
// agrees only with an absent one); otherwise the order of the numbers.
constexpr std::partial_ordering partialCompare(const FullAddress& a, const FullAddress& b) {
  if (a._memory != b._memory || a._bank != b._bank)
    return std::partial_ordering::unordered;
  return a._address._unAddress <=> b._address._unAddress;
}
constexpr bool comparable(const FullAddress& a, const FullAddress& b) {
  return partialCompare(a, b) != std::partial_ordering::unordered;
}
constexpr bool incomparable(const FullAddress& a, const FullAddress& b) {
  return !comparable(a, b);
}
constexpr bool atMost(const FullAddress& a, const FullAddress& b) {
  return std::is_lteq(partialCompare(a, b));
}
constexpr bool atLeast(const FullAddress& a, const FullAddress& b) {
  return std::is_gteq(partialCompare(a, b));
}
constexpr bool strictlyLess(const FullAddress& a, const FullAddress& b) {
  return std::is_lt(partialCompare(a, b));
}
constexpr bool strictlyGreater(const FullAddress& a, const FullAddress& b) {
  return std::is_gt(partialCompare(a, b));
}

// Whether the address lies in the range's memory space and bank and between
// its ends, both included: a range ending below its start holds nothing.
constexpr bool addressInRange(const FullAddressRange& range, const FullAddress& address) {
  const FullAddress& start = range._addressRangeStart;
  return address._memory == start._memory && address._bank == start._bank &&
         start._address <= address._address && address._address <= range._addressRangeEnd;
}

// A builder of the full addresses of one memory kind, and the creator that
// gives a target's builder for a kind, where it has one.
using AddressBuilder = std::function<FullAddress(Address, std::optional<Bank>)>;
using AddressCreator = std::function<std::optional<AddressBuilder>(MemoryKind)>;

// The creator's builder applied to the number and bank, or the plain record
// when the creator has no builder for the kind. Any checking is the
// builder's.
inline FullAddress safeCreateAddress(const AddressCreator& creator, MemoryKind memory,
                                     Address number, std::optional<Bank> bank) {
  if (const std::optional<AddressBuilder> builder = creator(memory))
    return (*builder)(number, bank);
  return FullAddress{number, memory, bank};
}

// --- Moving address-like values by offsets -------------------------------------
//
// An address-like type A offers `addAddress(a, k)`, which moves a forward by
// the offset k (back for a negative k), `subAddress(a, k)`, which moves it
// back, and `addressBits<T>(a)`, a as a number of the integer type T. The
// offset is of any integer type or an Integer; code that walks memory (the
// instruction decoder) is written against these three.

template <typename K>
concept AddressOffset =
    (std::integral<K> && !std::same_as<K, bool>) || std::same_as<K, common::Integer>;

// The number types of a fixed width that serve as addresses, wrapping in
// two's complement; other modules add their own word types.
template <typename A> inline constexpr bool isAddressWord = false;
template <> inline constexpr bool isAddressWord<std::int16_t> = true;
template <> inline constexpr bool isAddressWord<std::int32_t> = true;

template <typename A>
concept AddressWord = std::integral<A> && isAddressWord<A>;

namespace address_detail {

// The offset reduced modulo 2^64.
template <AddressOffset K> std::uint64_t offsetBits(const K& k) {
  if constexpr (std::same_as<K, common::Integer>)
    return common::lowUint64(k);
  else
    return static_cast<std::uint64_t>(k);
}

// The offset negated in its own type: for an unsigned type that is its
// complement to the type's range, and the smallest signed value stays.
template <AddressOffset K> K negateOffset(const K& k) {
  if constexpr (std::same_as<K, common::Integer>) {
    return -k;
  } else {
    using Unsigned = std::make_unsigned_t<K>;
    return static_cast<K>(static_cast<Unsigned>(Unsigned{0} - static_cast<Unsigned>(k)));
  }
}

// A number as the integer type T: fixed-width types keep the low-order
// bits in two's complement.
template <typename T, std::integral N> T numberAs(N n) {
  if constexpr (std::same_as<T, common::Integer>) {
    if constexpr (std::is_signed_v<N>)
      return common::integerFromInt64(n);
    else
      return common::integerFromUint64(n);
  } else {
    return static_cast<T>(n);
  }
}

} // namespace address_detail

template <AddressOffset K> Address addAddress(Address a, const K& k) {
  return {a._unAddress + address_detail::offsetBits(k)};
}
template <AddressOffset K> FullAddress addAddress(FullAddress a, const K& k) {
  a._address = addAddress(a._address, k);
  return a;
}
template <AddressWord A, AddressOffset K> A addAddress(A a, const K& k) {
  return static_cast<A>(static_cast<std::uint64_t>(a) + address_detail::offsetBits(k));
}

// Moving back is moving forward by the offset negated in its own type.
template <typename A, AddressOffset K>
requires requires(const A& a, const K& k) { addAddress(a, k); }
A subAddress(const A& a, const K& k) { return addAddress(a, address_detail::negateOffset(k)); }

template <typename T> T addressBits(Address a) { return address_detail::numberAs<T>(a._unAddress); }
template <typename T> T addressBits(const FullAddress& a) { return addressBits<T>(a._address); }
// A signed word is sign-extended, an unsigned one is not.
template <typename T, AddressWord A> T addressBits(A a) { return address_detail::numberAs<T>(a); }

// --- Text forms --------------------------------------------------------------

// "Address {_unAddress = 5}", parenthesised as a constructor argument.
inline void showsPrec(std::string& out, int prec, Address a) {
  common::showRecord(out, prec, "Address", common::field("_unAddress", a._unAddress));
}

// "Bank {unBank = -1}", parenthesised as a constructor argument.
inline void showsPrec(std::string& out, int prec, Bank b) {
  common::showRecord(out, prec, "Bank", common::field("unBank", b.unBank));
}

// The words by which users and scripts name memory kinds, never in
// parentheses.
constexpr std::string_view memoryKindWord(MemoryKind memory) {
  switch (memory) {
  case MemoryKind::Code: return "code";
  case MemoryKind::Data: return "data";
  case MemoryKind::CpuInternal: return "internal";
  }
  return {};
}
inline void showsPrec(std::string& out, int, MemoryKind memory) { out += memoryKindWord(memory); }

// "FullAddress {_address = Address {...}, _memory = code, _bank = Nothing}".
inline void showsPrec(std::string& out, int prec, const FullAddress& a) {
  common::showRecord(out, prec, "FullAddress", common::field("_address", a._address),
                     common::field("_memory", a._memory), common::field("_bank", a._bank));
}

} // namespace vornale::debugger
