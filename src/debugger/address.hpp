#pragma once
// The debugger's address vocabulary: a target address is a number within one
// memory space (program code, data memory, storage inside the CPU) and, for
// bank-switched memory, a bank. Header-only, so that the file readers build
// full addresses without linking the debugger.

#include "common/enum.hpp"
#include "common/show.hpp"

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::debugger {

// An address number within its memory space (not the translator's Address).
struct Address {
  std::uint64_t _unAddress = 0;
  friend constexpr auto operator<=>(const Address&, const Address&) = default;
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

// Equality and order go field by field: the number (unsigned), then the memory
// kind in declaration order, then the bank, an absent bank first. So addresses
// of different memory kinds interleave by number in ordered maps.
struct FullAddress {
  Address _address;
  MemoryKind _memory = MemoryKind::Code;
  std::optional<Bank> _bank;
  friend constexpr auto operator<=>(const FullAddress&, const FullAddress&) = default;
};

// The addresses from a start through an end number (inclusive), in the
// start's memory space and bank. An end below the start holds no address.
struct FullAddressRange {
  FullAddress _addressRangeStart;
  Address _addressRangeEnd;
  friend constexpr bool operator==(const FullAddressRange&, const FullAddressRange&) = default;
};

// Whether the address lies in the range: same memory kind, same bank (both
// absent or equal), and a number from the start's through the end.
constexpr bool addressInRange(const FullAddressRange& range, const FullAddress& address) {
  const FullAddress& start = range._addressRangeStart;
  return address._memory == start._memory && address._bank == start._bank &&
         start._address <= address._address && address._address <= range._addressRangeEnd;
}

// The address operations of an address-like type A, one specialisation per
// type: `addAddress(a, k)` and `subAddress(a, k)` move a by k words forward
// and back (k of any integer type), `addressBits<T>(a)` gives a as a number
// of the integer type T. Code that walks memory (the instruction decoder)
// is written against these.
template <typename A> struct MemoryAddress;

// Address numbers move modulo 2^64.
template <> struct MemoryAddress<Address> {
  template <std::integral K> static constexpr Address addAddress(Address a, K k) {
    return Address{a._unAddress + static_cast<std::uint64_t>(k)};
  }
  // The offset's value is subtracted: negating it in its own type first
  // would move forward by 2^32 - 1 for an unsigned 32-bit 1.
  template <std::integral K> static constexpr Address subAddress(Address a, K k) {
    return Address{a._unAddress - static_cast<std::uint64_t>(k)};
  }
  template <std::integral T> static constexpr T addressBits(Address a) {
    return static_cast<T>(a._unAddress);
  }
};

// A full address moves within its memory space and bank.
template <> struct MemoryAddress<FullAddress> {
  template <std::integral K> static constexpr FullAddress addAddress(FullAddress a, K k) {
    a._address = MemoryAddress<Address>::addAddress(a._address, k);
    return a;
  }
  template <std::integral K> static constexpr FullAddress subAddress(FullAddress a, K k) {
    a._address = MemoryAddress<Address>::subAddress(a._address, k);
    return a;
  }
  template <std::integral T> static constexpr T addressBits(const FullAddress& a) {
    return MemoryAddress<Address>::addressBits<T>(a._address);
  }
};

} // namespace vornale::debugger

// The member names; MemoryKind is displayed by words of its own.
template <> struct vornale::common::EnumInfo<vornale::debugger::MemoryKind> {
  static constexpr std::string_view typeName = "MemoryKind";
  static constexpr std::array<std::string_view, 3> names = {"Code", "Data", "CpuInternal"};
  static constexpr bool textForm = false;
};

namespace vornale::debugger {

// Diagnostic texts: "Address {_unAddress = 5}", "Bank {unBank = -1}", the
// memory kinds as "code", "data" and "internal", and "FullAddress {_address =
// Address {_unAddress = 5}, _memory = code, _bank = Just (Bank {unBank = 1})}".
// Addresses and banks are parenthesised as constructor arguments.
inline void showsPrec(std::string& out, int prec, const Address& a) {
  common::showRecord(out, prec, "Address", common::field("_unAddress", a._unAddress));
}
inline void showsPrec(std::string& out, int prec, const Bank& b) {
  common::showRecord(out, prec, "Bank", common::field("unBank", b.unBank));
}
inline void showsPrec(std::string& out, int, MemoryKind kind) {
  switch (kind) {
  case MemoryKind::Code: out += "code"; return;
  case MemoryKind::Data: out += "data"; return;
  case MemoryKind::CpuInternal: out += "internal"; return;
  }
}
inline void showsPrec(std::string& out, int prec, const FullAddress& a) {
  common::showRecord(out, prec, "FullAddress", common::field("_address", a._address),
                     common::field("_memory", a._memory), common::field("_bank", a._bank));
}

} // namespace vornale::debugger
