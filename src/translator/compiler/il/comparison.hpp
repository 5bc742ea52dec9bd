#pragma once
// The relation of a comparison node of the intermediate trees: which of the
// six relations holds between its left and its right operand. Comparisons
// are evaluated on values, negated and mirrored; they are ordered by their
// declaration position.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornale::translator::compiler::il {

enum class Comparison : std::uint8_t { GT, LT, GE, LE, EQ, NE };

// ">", "<", ">=", "<=", "==", "!="; never parenthesised.
void showsPrec(std::string& out, int prec, Comparison c);

// The relation that holds exactly where c does not.
Comparison invertCondition(Comparison c);

// The relation that holds with the operands exchanged.
Comparison swapCondition(Comparison c);

// Whether c holds with x on the left and y on the right. EQ and NE use the
// values' equality, the other four their order, so that a type whose
// equality is not derived from its order (floating point) answers as its
// own operators do.
template <typename X> bool compareWith(Comparison c, const X& x, const X& y) {
  switch (c) {
  case Comparison::GT: return x > y;
  case Comparison::LT: return x < y;
  case Comparison::GE: return x >= y;
  case Comparison::LE: return x <= y;
  case Comparison::EQ: return x == y;
  case Comparison::NE: return x != y;
  }
  return false;
}

} // namespace vornale::translator::compiler::il

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::il::Comparison> {
  static constexpr std::string_view typeName = "Comparison";
  static constexpr std::array<std::string_view, 6> names = {"GT", "LT", "GE", "LE", "EQ", "NE"};
  static constexpr bool textForm = false;
};
