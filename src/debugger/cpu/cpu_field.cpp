#include "debugger/cpu/cpu.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace vornale::debugger::target::nut {

namespace {

// A 64-bit word holds digits 0 to 15; digit 16 is the first that holds
// nothing. Keeping the ends within 0 to 16 keeps every shift defined and
// changes no result: a digit beyond 16 is 0 like digit 16, and digit 16
// already settles a carry or borrow that runs past the word.
constexpr std::int64_t digitLimit = 16;

// The bits of digits 0 to d - 1; all ones from d = 16 on.
constexpr Word digitsBelow(std::int64_t d) {
  return d >= digitLimit ? ~Word{0} : (Word{1} << (4 * d)) - 1;
}

// Digits lo to hi. A low digit below 0 counts as 0; a high digit below 0
// selects nothing.
constexpr FieldData digits(std::int64_t lo, std::int64_t hi) {
  FieldData f;
  const std::int64_t low = std::clamp<std::int64_t>(lo, 0, digitLimit);
  f.shift = static_cast<std::uint8_t>(4 * low);
  f.lo = static_cast<std::int8_t>(low);
  if (hi < 0)
    return f;
  const std::int64_t high = std::min(hi, digitLimit);
  f.maskValue = digitsBelow(high + 1) & ~digitsBelow(low);
  f.hi = static_cast<std::int8_t>(high);
  return f;
}

// The field's digits for the pointers; Field_NIL is an internal error.
constexpr FieldData fieldDigits(std::int64_t p, std::int64_t q, std::int64_t pt, Field field) {
  switch (field) {
  case Field::Field_PT: return digits(pt, pt);
  case Field::Field_X: return digits(0, 2);
  case Field::Field_WPT: return digits(0, pt);
  case Field::Field_W: return digits(0, 13);
  case Field::Field_PQ: return digits(p, q >= p ? q : 13);
  case Field::Field_XS: return digits(2, 2);
  case Field::Field_M: return digits(3, 12);
  case Field::Field_S: return digits(13, 13);
  case Field::Field_PT2: return digits(pt, std::min(pt, digitLimit) + 1);
  case Field::Field_ADR: return digits(3, 6);
  case Field::Field_KY: return digits(3, 4);
  case Field::Field_ST: return digits(0, 1);
  case Field::Field_NIL: break;
  }
  common::internalError("fieldData: the field Field_NIL selects no digits");
}

} // namespace

namespace field_detail {

FieldData computedFieldData(std::int64_t p, std::int64_t q, std::int64_t pt, Field field) {
  return fieldDigits(p, q, pt, field);
}

constinit const FieldTable fieldTable = [] {
  FieldTable t;
  for (std::size_t p = 0; p < tabledPointers; ++p) {
    const auto pointer = static_cast<std::int64_t>(p);
    for (std::size_t f = 0; f < tabledFields; ++f)
      t.byPointer[f][p] = fieldDigits(pointer, pointer, pointer, static_cast<Field>(f));
    for (std::size_t q = 0; q < tabledPointers; ++q)
      t.pq[p][q] = fieldDigits(pointer, static_cast<std::int64_t>(q), pointer, Field::Field_PQ);
  }
  return t;
}();

} // namespace field_detail

void notARegister(std::string_view selector, Reg r) {
  common::internalError(std::string(selector) +
                        ": no such register: " + std::string(common::enumName(r)));
}

std::uint16_t addressField(const NutState& state) {
  const FieldData f = fieldData(state, Field::Field_ADR);
  return static_cast<std::uint16_t>(f.offsetR(f.mask(state._c)));
}

std::uint8_t& rl8(Reg r, NutState& state) {
  switch (r) {
  case Reg::Reg_G: return state._g;
  case Reg::Reg_ST: return state._stl;
  case Reg::Reg_T: return state._t;
  default: notARegister("rl8", r);
  }
}

std::uint8_t rl8(Reg r, const NutState& state) { return rl8(r, const_cast<NutState&>(state)); }

} // namespace vornale::debugger::target::nut
