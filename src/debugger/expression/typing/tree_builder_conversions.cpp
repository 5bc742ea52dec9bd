/*
 * Ranks integer types and supplies the types and cast kinds that the header's templates put on
 * their Cast nodes. convertPromoted weighs two integer operands by integerRank, and
 * convertFloating picks the winning side through isUnnamedLongDouble and floatSize. These read the
 * type without its typedefs, so a typedef counts as its target. What depends on the target's int
 * is kept in OperandConversions, while the double is one static object that does not vary with the
 * target.
 */
#include "debugger/expression/typing/tree_builder_conversions.hpp"

#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "translator/compiler/type_show.hpp"

#include <cstddef>
#include <string_view>

namespace vornale::debugger::expression {

namespace c = translator::compiler;
using translator::clang::CastKind;

namespace {

// Whether the word is one of the text's words, which white space parts.
// Scanned in place: integer promotions ask this of nearly every operand.
bool hasWord(std::string_view text, std::string_view word) {
  constexpr std::string_view space = " \t\n\v\f\r";
  for (std::size_t begin = text.find_first_not_of(space); begin != std::string_view::npos;) {
    const std::size_t end = text.find_first_of(space, begin);
    // For the last word end is npos, and substr clips the length to what is left.
    if (text.substr(begin, end - begin) == word)
      return true;
    begin = end == std::string_view::npos ? end : text.find_first_not_of(space, end);
  }
  return false;
}

} // namespace

int integerRank(const TypeLookup& lookup, const DQT& type) {
  const c::XType<TypeAnnotation> part = c::desugar(type).rawTypePart;
  // Tested before the size, as an 8-bit Bool would otherwise rank 20 instead of 10.
  if (std::holds_alternative<c::Bool>(part))
    return 10;
  const std::int64_t size = lookup.typeSize(type);
  // Size comes before the words: a 64-bit long gets 60, not 50, and ties with a 64-bit long long.
  if (size == 64)
    return 60;
  if (size == 8)
    return 20;
  const std::string text = c::showType("", part);
  if (hasWord(text, "long"))
    return 50;
  if (hasWord(text, "short"))
    return 30;
  return 40;
}

// The lambdas copy the members intType_, lookup_ and intSize_, so these must stay declared ahead
// of the lazy members that capture them.
OperandConversions::OperandConversions(DQT intType, TypeLookup lookup)
    : intType_(std::move(intType)), lookup_(std::move(lookup)),
      intSize_([type = intType_, lookup = lookup_] { return lookup.typeSize(type); }),
      intRank_([type = intType_, lookup = lookup_] { return integerRank(lookup, type); }),
      intCast_{intType_, CastKind::IntegralCast}, unsignedIntCast_([size = intSize_] {
        return c::il::QTKind<DQT>{
            mkdqt(c::Unsigned{common::BitSize{size.get()},
                              translator::clang::IntegerKind::IntegerUInt, std::nullopt}),
            CastKind::IntegralCast};
      }) {}

const DQT& internalDouble() { return doubleCast().type; }

const c::il::QTKind<DQT>& doubleCast() {
  // Static, so the references that this and internalDouble return stay valid.
  static const c::il::QTKind<DQT> cast{
      mkdqt(c::Float{common::BitSize{64}, translator::clang::FloatKind::FloatingPointDouble,
                     std::nullopt}),
      CastKind::FloatingCast};
  return cast;
}

namespace conversion_detail {

std::optional<std::int64_t> floatSize(const DQT& type) {
  const c::XType<TypeAnnotation> part = c::desugar(type).rawTypePart;
  if (const auto* floating = std::get_if<c::Float>(&part))
    return floating->size.unBitSize;
  return std::nullopt;
}

bool isUnnamedLongDouble(const DQT& type) {
  const c::XType<TypeAnnotation> part = c::desugar(type).rawTypePart;
  const auto* floating = std::get_if<c::Float>(&part);
  return floating && floating->size.unBitSize == 64 &&
         floating->kind == translator::clang::FloatKind::FloatingPointLongDouble &&
         !floating->ownName;
}

CastKind toFloatingKind(const DQT& source) {
  if (c::floatType(source))
    return CastKind::FloatingCast;
  if (c::integralType(source))
    return CastKind::IntegralToFloating;
  // Neither floating nor integer: the operand still gets its Cast node, marked NoOp.
  return CastKind::NoOp;
}

std::expected<DQT, std::string> unsignedCounterpart(const TypeLookup& lookup, const DQT& type) {
  const std::int64_t size = lookup.typeSize(type);
  // A 24-bit type, for example, ends here with an error.
  if (size != 8 && size != 16 && size != 32 && size != 64 && size != 128)
    return std::unexpected("no unsigned type of " + std::to_string(size) + " bits for " +
                           quotedType(type));
  return mkdqt(c::integralSizeType<TypeAnnotation>(false, common::BitSize{size}));
}

} // namespace conversion_detail

} // namespace vornale::debugger::expression
