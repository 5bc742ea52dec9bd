#pragma once
// Range checks: the description of the values an encoded field admits, the
// decision of a check once its expression is a value, and the helpers around
// them.

#include "object/expr/expr.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vornale::translator::expr {

using Display = std::function<std::int64_t(std::int64_t)>;

// Fields of width n bits (the field mask is 2^n - 1, all ones from 64 bits):
// signed -2^(n-1) .. 2^(n-1)-1, unsigned 0 .. 2^n-1, and mixed -2^(n-1) ..
// 2^n-1 for fields that take both spellings of a bit pattern. All three mask
// an accepted value to the field.
RangeInfo signedRangeCheck(std::int64_t width, Display display);
RangeInfo unsignedRangeCheck(std::int64_t width, Display display);
RangeInfo mixedRangeCheck(std::int64_t width, Display display);

// 0 .. hi without masking.
RangeInfo arbitraryRangeCheck(std::int64_t hi, Display display);
// 0 .. hi masked with hi, which must be of the form 2^k - 1 (checked when the
// mask is first used).
RangeInfo rangeCheck(std::int64_t hi, Display display);

std::pair<std::int64_t, std::int64_t> rcRange(const RangeInfo& info);
bool rcInRange(const RangeInfo& info, std::int64_t v);
std::int64_t rcMasked(const RangeInfo& info, std::int64_t v);

// The decision of a range check on a value: the masked value, or the
// RangeError with the message (the out-of-range text when none is given).
std::expected<std::int64_t, ExprError> decideValueRange(const RangeInfo& info, std::int64_t v,
                                                        const std::optional<std::string>& message);

// The decision of a RangeCheck node whose checked expression has been
// reduced: the masked value, a Bottom with the out-of-range RangeError, or
// the node unchanged while the expression is not a value yet. Any other node
// is returned unchanged.
Expr decideRangeCheck(const Expr& node);

// "value V is out of range, allowed range is L to H", each part in its text
// form (numbers in decimal).
template <typename V, typename L, typename H>
std::string outOfRangeMessage(const V& value, const L& lowest, const H& highest) {
  return "value " + common::show(value) + " is out of range, allowed range is " +
         common::show(lowest) + " to " + common::show(highest);
}

// The unsigned n-bit pattern of a plain value, unchecked; widths of 64 or
// more leave it as it is. Anything but a Value is a programming error.
Expr restrictValueRange(std::int64_t width, const Expr& e);

// True when the root of the expression is a Bottom.
bool bottomp(const Expr& e);

} // namespace vornale::translator::expr
