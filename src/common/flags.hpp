#pragma once
// The condition flags of a processor with a status register of the common
// kind, over the value held per flag: a truth value, a known-or-unknown truth
// value, or a number. The compiler's instruction information joins two such
// records; the Nut simulator keeps its carry in the CPU state instead.

#include "common/show.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common {

template <typename T> struct Flags {
  T _sign;
  T _zero;
  T _carry;
  T _extend;
  T _overflow;
  T _interrupt;
  T _decimal;
  T _mode;
  T _xmode;
  friend constexpr bool operator==(const Flags&, const Flags&) = default;
};

// A reference to one member of a flag record: reads it, or gives a copy of a
// record with it replaced and the other members kept.
template <typename T> struct FlagRef {
  T Flags<T>::*member;
  constexpr const T& get(const Flags<T>& flags) const { return flags.*member; }
  constexpr Flags<T> set(Flags<T> flags, T value) const {
    flags.*member = std::move(value);
    return flags;
  }
};

template <typename T> inline constexpr FlagRef<T> sign{&Flags<T>::_sign};
template <typename T> inline constexpr FlagRef<T> zero{&Flags<T>::_zero};
template <typename T> inline constexpr FlagRef<T> carry{&Flags<T>::_carry};
template <typename T> inline constexpr FlagRef<T> extend{&Flags<T>::_extend};
template <typename T> inline constexpr FlagRef<T> overflow{&Flags<T>::_overflow};
template <typename T> inline constexpr FlagRef<T> interrupt{&Flags<T>::_interrupt};
template <typename T> inline constexpr FlagRef<T> decimal{&Flags<T>::_decimal};
template <typename T> inline constexpr FlagRef<T> mode{&Flags<T>::_mode};
template <typename T> inline constexpr FlagRef<T> xmode{&Flags<T>::_xmode};

// Every flag set to `value`.
template <typename T> constexpr Flags<T> newFlags(const T& value) {
  return {value, value, value, value, value, value, value, value, value};
}

// A truth value as a number: 1 or 0.
template <typename N> constexpr N flagVal(bool flag) { return flag ? N{1} : N{0}; }

// `update` applied to `flags`, with the member that `ref` names put back to
// its value in `flags`.
template <typename T, typename Update>
Flags<T> preserveFlag(const FlagRef<T>& ref, const Update& update, const Flags<T>& flags) {
  return ref.set(update(flags), ref.get(flags));
}

// The known flags among sign, zero, overflow, carry and extend, in that
// order: "s" or "no-s", "z", "v", "cy", "x" likewise.
std::vector<std::string> showFlags(const Flags<std::optional<bool>>& flags);

// "Flags {_sign = ..., ..., _xmode = ...}", parenthesised at precedence 11
// and above.
template <typename T> void showsPrec(std::string& out, int prec, const Flags<T>& flags) {
  using common::field;
  common::showRecord(out, prec, "Flags", field("_sign", flags._sign), field("_zero", flags._zero),
                     field("_carry", flags._carry), field("_extend", flags._extend),
                     field("_overflow", flags._overflow), field("_interrupt", flags._interrupt),
                     field("_decimal", flags._decimal), field("_mode", flags._mode),
                     field("_xmode", flags._xmode));
}

} // namespace vornale::common
