/*
 * Decides whether an integer fits an encoded field and cuts it to the field's bits. The builders
 * turn a width or an upper bound into inclusive bounds, a mask and a display function.
 * decideValueRange tests the bounds first and masks second, and decideRangeCheck applies that
 * decision to an expression node, turning a refusal into a Bottom. Nothing is remembered between
 * calls.
 */
#include "object/expr/range.hpp"

#include "common/exception.hpp"

namespace vornale::translator::expr {

namespace {

// 2^n - 1, all ones from 64 bits on.
std::int64_t fieldMask(std::int64_t width) {
  if (width < 0)
    common::internalError("negative field width " + std::to_string(width));
  // Shifting a 64-bit one by 64 or more is undefined, so those widths get -1 directly. Width 8
  // gives 256 - 1 = 255.
  return width >= 64 ? -1 : static_cast<std::int64_t>((std::uint64_t{1} << width) - 1);
}

RangeInfo info(std::int64_t lo, std::int64_t hi, std::int64_t mask, Display display) {
  return {{lo, hi}, mask, std::move(display)};
}

} // namespace

RangeInfo signedRangeCheck(std::int64_t width, Display display) {
  const std::int64_t m = fieldMask(width);
  // Half the mask is the highest signed value: for width 8, 255 >> 1 = 127, and -127 - 1 = -128.
  return info(-(m >> 1) - 1, m >> 1, m, std::move(display));
}

RangeInfo unsignedRangeCheck(std::int64_t width, Display display) {
  const std::int64_t m = fieldMask(width);
  return info(0, m, m, std::move(display));
}

RangeInfo mixedRangeCheck(std::int64_t width, Display display) {
  const std::int64_t m = fieldMask(width);
  return info(-(m >> 1) - 1, m, m, std::move(display));
}

RangeInfo arbitraryRangeCheck(std::int64_t hi, Display display) {
  return info(0, hi, 0, std::move(display));
}

RangeInfo rangeCheck(std::int64_t hi, Display display) {
  return info(0, hi, hi, std::move(display));
}

std::pair<std::int64_t, std::int64_t> rcRange(const RangeInfo& info) { return info.range; }

bool rcInRange(const RangeInfo& info, std::int64_t v) {
  return info.range.first <= v && v <= info.range.second;
}

// Every mask is a run of ones from bit 0; only rangeCheck can be given
// another, which is a programming error found when the mask is first used.
std::int64_t rcMasked(const RangeInfo& info, std::int64_t v) {
  const std::int64_t m = info.mask;
  // A zero mask means no masking; and-ing with it would turn every value into 0.
  if (m == 0)
    return v;
  // A run of ones shares no bit with its successor: 255 & 256 is 0, but 100 & 101 is 100. The
  // unsigned addition keeps INT64_MAX + 1 from overflowing.
  if ((m & static_cast<std::int64_t>(static_cast<std::uint64_t>(m) + 1)) != 0)
    common::internalError("illegal hi value for rangeCheck: " + std::to_string(m));
  return v & m;
}

std::expected<std::int64_t, ExprError> decideValueRange(const RangeInfo& info, std::int64_t v,
                                                        const std::optional<std::string>& message) {
  // The test must see the unmasked value, since 256 cut to 8 bits would pass as 0.
  if (rcInRange(info, v))
    return rcMasked(info, v);
  const auto& d = info.display;
  return std::unexpected(rangeError(
      message ? *message : outOfRangeMessage(d(v), d(info.range.first), d(info.range.second))));
}

Expr decideRangeCheck(const Expr& node) {
  const auto* check = node.get<RangeCheck>();
  const Value* v = check ? check->checked.get<Value>() : nullptr;
  if (!v)
    return node;
  std::expected<std::int64_t, ExprError> decided =
      decideValueRange(check->info, v->value, check->message);
  if (!decided)
    return Bottom{std::nullopt, std::move(decided.error())};
  return Value{*decided};
}

Expr restrictValueRange(std::int64_t width, const Expr& e) {
  const Value* v = e.get<Value>();
  if (!v)
    outsideDomain("restrictValueRange");
  if (width >= 64)
    return e;
  return Value{v->value & fieldMask(width)};
}

bool bottomp(const Expr& e) { return e.is<Bottom>(); }

} // namespace vornale::translator::expr
