/*
 * Turns the storage unit read through a bit-field address into the field's own value. The operand
 * supplies width and offset, the read supplies the number; extractBitField moves the bits down to
 * bit 0, then signExtendBitField applies the type's sign. A read that doesn't fit this pattern
 * comes back as it was.
 */
#include "debugger/expression/evaluation/evaluate_bit_field.hpp"

#include "common/coercion.hpp"
#include "common/util.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <variant>

namespace vornale::debugger::expression {

namespace c = translator::compiler;
namespace il = translator::compiler::il;

std::int64_t extractBitField(std::int64_t unit, std::int64_t width, std::int64_t offset) {
  // A damaged record may give a negative offset or width: no bit lies there.
  const std::int64_t shifted =
      offset >= 64 ? (unit < 0 ? -1 : 0) : unit >> std::max<std::int64_t>(offset, 0);
  if (width <= 0)
    return 0;
  // A shift by 64 would be undefined in the mask below, so full widths leave here.
  if (width >= 64)
    return shifted;
  // Unit 0xB4, offset 4, width 3: the shift gives 0xB, and the mask 7 leaves 3.
  return common::toSigned(common::toUnsigned(shifted) & ((std::uint64_t{1} << width) - 1));
}

std::int64_t signExtendBitField(const DQT& type, std::int64_t width, std::int64_t bits) {
  const auto& part = c::typePart(type);
  const bool signedField =
      std::holds_alternative<c::Signed>(part) || std::holds_alternative<c::Float>(part);
  if (!signedField || width < 1 || width > 64)
    return bits;
  // Width 3 and bits 5 (binary 101) have bit 2 set, so the result is -3; an unsigned field keeps
  // 5.
  return common::signExtend(static_cast<int>(width), bits);
}

ExpressionTree loadBitField(const ExpressionTree& operand, const ExpressionTree& read) {
  const auto* field = leafAttribute<il::AttrAddressField<DQT>>(operand, il::NodeLabel::LoadAddress);
  const auto constant = il::matchLoadConst(read);
  if (!field || !constant)
    return read;
  const auto& [type, value] = *constant;
  const auto* number = value.template get<translator::expr::Value>();
  if (!number)
    return read;
  const std::int64_t width = field->size.unBitSize;
  const std::int64_t bits = extractBitField(number->value, width, field->offset);
  return il::pattern::LoadConst<ExpressionAttribute>(
      type, translator::expr::Value{signExtendBitField(type, width, bits)});
}

} // namespace vornale::debugger::expression
