#pragma once
// The widths of the basic C types on a target.

#include "common/base_types.hpp"

#include <vector>

namespace vornale::translator::compiler {

// Widths in bits. Nothing relates them to each other: a target may give
// long fewer bits than int.
struct TypeConfiguration {
  common::BitSize charSize;
  common::BitSize shortSize;
  common::BitSize intSize;
  common::BitSize longSize;
  common::BitSize longlongSize;
  common::BitSize floatSize;
  common::BitSize doubleSize;
  common::BitSize longDoubleSize;
};

// For targets with a 32-bit int, the default.
inline constexpr TypeConfiguration typeConfig32{{8}, {16}, {32}, {32}, {64}, {32}, {64}, {64}};
inline constexpr TypeConfiguration defaultTypeConfiguration = typeConfig32;
// For targets with a 16-bit int.
inline constexpr TypeConfiguration typeConfig16{{8}, {16}, {16}, {32}, {64}, {32}, {64}, {64}};

// The distinct integer widths, in the rank order char, short, int, long,
// long long: a width equal to an earlier one is left out, so the result
// need not be sorted.
std::vector<common::BitSize> integerSizeSequence(const TypeConfiguration& configuration);

} // namespace vornale::translator::compiler
