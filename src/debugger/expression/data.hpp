#pragma once
// The debugger's computed values: an integer, a single or double floating
// number, a target address or the words of a record, each with the qualified
// C type it has. Generic over the register type (of the register an integer
// was read from) and the type annotation T (the debugger's qualified C type),
// which nothing here looks inside. Header-only, so that the DWARF evaluator
// of the file readers computes values without linking the debugger.

#include "debugger/address.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {

template <typename R, typename T> struct IntegralValue {
  // The register the value was read from, when it was read from one.
  std::optional<R> fromRegister;
  T type;
  std::int64_t integer = 0;
};

template <typename T> struct FloatValue {
  T type;
  float number = 0;
};

template <typename T> struct DoubleValue {
  T type;
  double number = 0;
};

template <typename T> struct AddressValue {
  T type;
  FullAddress address;
};

template <typename T> struct RecordValue {
  T type;
  std::vector<std::uint64_t> words;
};

// The alternatives in declaration order.
template <typename R, typename T>
using Value = std::variant<IntegralValue<R, T>, FloatValue<T>, DoubleValue<T>, AddressValue<T>,
                           RecordValue<T>>;

// The qualified type `void *` in the annotation type T; the C type model
// specialises it with a static `value()`.
template <typename T> struct VoidPointerOf;

template <typename T> T voidPointer() { return VoidPointerOf<T>::value(); }

// The value moved by n, in its own alternative, type and register: an integer
// with 64-bit wrap-around, a float or double by n in that precision, an
// address by n modulo 2^64 in the same memory kind and bank. A record has no
// such rule: nothing.
template <typename R, typename T>
std::optional<Value<R, T>> addToValue(const Value<R, T>& v, std::int64_t n) {
  using Out = std::optional<Value<R, T>>;
  if (const auto* i = std::get_if<IntegralValue<R, T>>(&v))
    return Out(
        IntegralValue<R, T>{i->fromRegister, i->type,
                            static_cast<std::int64_t>(static_cast<std::uint64_t>(i->integer) +
                                                      static_cast<std::uint64_t>(n))});
  if (const auto* f = std::get_if<FloatValue<T>>(&v))
    return Out(FloatValue<T>{f->type, f->number + static_cast<float>(n)});
  if (const auto* d = std::get_if<DoubleValue<T>>(&v))
    return Out(DoubleValue<T>{d->type, d->number + static_cast<double>(n)});
  if (const auto* a = std::get_if<AddressValue<T>>(&v)) {
    FullAddress moved = a->address;
    moved._address._unAddress += static_cast<std::uint64_t>(n);
    return Out(AddressValue<T>{a->type, moved});
  }
  return std::nullopt;
}

// The value's 64-bit pattern: an integer in two's complement, a float's IEEE
// 754 single pattern with the upper 32 bits zero, a double's IEEE 754 pattern,
// an address's number. A record has none: nothing.
template <typename R, typename T> std::optional<std::uint64_t> rawValueBits(const Value<R, T>& v) {
  if (const auto* i = std::get_if<IntegralValue<R, T>>(&v))
    return static_cast<std::uint64_t>(i->integer);
  if (const auto* f = std::get_if<FloatValue<T>>(&v))
    return std::bit_cast<std::uint32_t>(f->number);
  if (const auto* d = std::get_if<DoubleValue<T>>(&v))
    return std::bit_cast<std::uint64_t>(d->number);
  if (const auto* a = std::get_if<AddressValue<T>>(&v))
    return a->address._address._unAddress;
  return std::nullopt;
}

} // namespace vornale::debugger::expression
