/*
 * Computes the values of relocated fields, finds the addend and target that an object file can
 * record for a request, and builds the standard descriptors and lookup tables. A checked field
 * value goes through range choice, range test with masking, and then scaling; an unchecked one is
 * reduced and scaled only. Failures of field values travel back as the error of std::expected,
 * while a request that cannot be recorded gives an empty optional. The functions keep no state
 * between calls, and the tables hold their own copies of the descriptors.
 */
#include "object/relocation.hpp"

#include "common/exception.hpp"
#include "common/expression/operator.hpp"
#include "common/overloaded.hpp"
#include "object/expr/reduce.hpp"

namespace vornale::translator {

using common::expression::Op;

namespace relocation_detail {

namespace {

// The field form of a checked value.
std::expected<std::int64_t, expr::ExprError> scaledValue(std::int64_t value,
                                                         const Scaling& scaling) {
  // After a range check the value arrives here already masked, so both functions of the scaling
  // see the field's bits and not the signed number: -2 checked in 8 bits arrives as 254, and
  // halving it gives 127.
  if (!scaling.isValid(value))
    return invalidScaledValue;
  return scaling.scaleValue(value);
}

// The field value of an expression reduced under its range check, or its
// failure.
std::expected<std::int64_t, expr::ExprError> fieldValue(const expr::Expr& reduced,
                                                        const Scaling& scaling) {
  // Reduction can end in three ways: a value goes on to the scaling, a failed evaluation keeps its
  // own error text, and whatever remains, such as an undefined symbol, is unsolvable.
  if (const auto* v = reduced.get<expr::Value>())
    return scaledValue(v->value, scaling);
  if (const auto* bottom = reduced.get<expr::Bottom>())
    return std::unexpected(bottom->bottomText);
  return unsolvableExpression;
}

expr::RangeInfo rangeOf(FieldRange range, std::int64_t width, const expr::Display& display) {
  switch (range) {
  case FieldRange::Signed: return expr::signedRangeCheck(width, display);
  case FieldRange::Unsigned: return expr::unsignedRangeCheck(width, display);
  case FieldRange::SignedOrUnsigned: return expr::mixedRangeCheck(width, display);
  }
  // Reached only when range holds none of the enumerators above.
  common::internalError("unknown field range");
}

} // namespace

// Has two routes that must agree in result and message: a plain value is decided directly,
// anything else is wrapped in a range check node and reduced. A change to one route needs the same
// change in the other.
std::expected<std::int64_t, expr::ExprError> rangeCheckedValue(FieldRange range, std::int64_t width,
                                                               const expr::Expr& e,
                                                               const expr::Display& display,
                                                               const Scaling& scaling) {
  // The range is that of the width the scaling asks for, not of the field: a 7-bit field of halved
  // values may ask for 8 bits and then takes -128 to 127 when signed.
  expr::RangeInfo info = rangeOf(range, scaling.checkedWidth(width), display);
  // Most fields receive a value already: it is checked as the reduction
  // would check it, without building and reducing the check's tree.
  if (const auto* v = e.get<expr::Value>()) {
    // Yields the masked value or the range error. info must still be whole here; it is moved from
    // only on the route below.
    const std::expected<std::int64_t, expr::ExprError> checked =
        expr::decideValueRange(info, v->value, std::nullopt);
    if (!checked)
      return std::unexpected(checked.error());
    return scaledValue(*checked, scaling);
  }
  const expr::Expr checked = expr::RangeCheck{e, std::move(info), std::nullopt};
  return fieldValue(expr::reduceExpr(expr::baseReduce, checked), scaling);
}

// Without a range check node nothing is masked, so the scaling sees the number as it is: -1 stays
// -1.
std::expected<std::int64_t, expr::ExprError> uncheckedValue(const expr::Expr& e,
                                                            const Scaling& scaling) {
  return fieldValue(expr::reduceExpr(expr::baseReduce, e), scaling);
}

} // namespace relocation_detail

namespace {

// The target that a term stands for, when it stands for one.
std::optional<RelSymbol> relocationTarget(const expr::Expr& term) {
  // The generic last case takes every node kind not listed, among them values, sums and errors. A
  // new kind of node therefore counts as no target until it gets a case of its own.
  return expr::visitExpr<std::optional<RelSymbol>>(
      term, common::overloaded{
                [](const expr::Identifier& n) -> std::optional<RelSymbol> {
                  return RelNamedSymbol{n.name};
                },
                [](const expr::IdentifierSwitchLabel& n) -> std::optional<RelSymbol> {
                  return RelNamedSymbol{n.name};
                },
                [](const expr::SpecialIdentifier& n) -> std::optional<RelSymbol> {
                  return RelSpecialSymbol{n.special};
                },
                [](const expr::Reloc& n) -> std::optional<RelSymbol> {
                  return RelSection{n.fragment, n.offset};
                },
                [](const auto&) -> std::optional<RelSymbol> { return std::nullopt; },
            });
}

// Addends wrap around in 64 bits.
std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
  // Signed overflow is undefined in C++, so the sum is formed on unsigned numbers: the largest
  // value plus 1 gives the smallest.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrappingSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Wrapped as std::unexpected so that it converts to the result type of a position value.
std::unexpected<expr::ExprError> placeholderFailure() {
  return std::unexpected(expr::ExprError{expr::ExprErrorKind::ExprError,
                                         "unused (unimplemented) place-holder relocation"});
}

} // namespace

std::optional<std::pair<std::int64_t, RelSymbol>>
relocationExpression(const RelocationExpr& request) {
  // Range checks go first because a check around the symbol, or around the whole sum, would hide
  // the shape that is matched below.
  const expr::Expr e = expr::reduceExpr(expr::eliminateRangeCheck, request.relExpr);
  if (auto target = relocationTarget(e))
    return std::pair{request.relAddend, *target};
  // One level of a target plus or minus a constant on the right.
  const auto* sum = e.get<expr::Binary>();
  // The pointer is tested before the operator is read through it.
  if (sum == nullptr || (sum->op.op != Op::Add && sum->op.op != Op::Sub))
    return std::nullopt;
  // The left side must be a target itself, so a nested sum such as (sym + 1) + 2 is refused, not
  // folded to sym + 3.
  const auto target = relocationTarget(sum->left);
  const auto* constant = sum->right.get<expr::Value>();
  if (!target || constant == nullptr)
    return std::nullopt;
  // The constant is joined with the request's own addend: sym - 4 with addend 2 is recorded as sym
  // with -2.
  const std::int64_t addend = sum->op.op == Op::Add
                                  ? wrappingAdd(request.relAddend, constant->value)
                                  : wrappingSub(request.relAddend, constant->value);
  return std::pair{addend, *target};
}

LoadRelocationDesc liftToLoadReloc(const RelocationDesc& desc) {
  // The position value is captured by copy, so the lifted descriptor stays usable after desc is
  // gone.
  auto lifted = [positionValue = desc.relPositionValue](
                    const RelocationContext& context, const expr::Expr& value,
                    const Addend& addend) -> std::expected<LoadRelocatedValue, expr::ExprError> {
    const auto field = positionValue(context, value, addend);
    if (!field)
      return std::unexpected(field.error());
    return LoadRelocatedValue{*field, std::nullopt};
  };
  // The fields are given by position and must follow the order in which XRelocationDesc declares
  // them.
  return LoadRelocationDesc{desc.relID,        desc.relSize,       desc.relPartSize,
                            std::move(lifted), desc.relValueShift, desc.relLinkerOnly,
                            desc.relDotted,    desc.relUseCheck};
}

// All other parts are valid, so that the descriptor can stand in a table and be read like any
// other; only computing a value fails.
RelocationDesc unusedRelocation(RelID id) {
  return RelocationDesc{{
      .relID = id,
      .relSize = common::StorageSize{1},
      .relPartSize = common::BitSize{8},
      .relPositionValue = [](const RelocationContext&, const expr::Expr&, const Addend&)
          -> std::expected<std::int64_t, expr::ExprError> { return placeholderFailure(); },
      .relValueShift = std::identity{},
      .relLinkerOnly = false,
      .relDotted = {dotted},
      .relUseCheck = noRelUseCheck,
  }};
}

expr::Expr dotted(const expr::Expr&) { return expr::RelocationMarker{}; }

std::optional<RelocationDiagnostic> noRelUseCheck(const Address&, const RelocationUseTarget&) {
  return std::nullopt;
}

RelocationTable relocationTable(const std::vector<RelocationDesc>& descs) {
  RelocationTable table;
  // insert_or_assign replaces an entry that is already there; emplace would keep the first
  // descriptor instead.
  for (const auto& desc : descs)
    table.insert_or_assign(desc.relID, desc);
  return table;
}

std::uint64_t relocationFieldBytes(std::uint64_t unitBytes, RelID addressRelID, RelID kind,
                                   common::StorageSize size) {
  // With 2 bytes per unit and a size of 2, the address kind rewrites 2 bytes and any other kind 4.
  return kind == addressRelID ? size.unStorageSize : unitBytes * size.unStorageSize;
}

std::map<RelID, std::uint64_t> relocationFieldSizes(std::uint64_t unitBytes, RelID addressRelID,
                                                    const RelocationTable& kinds) {
  std::map<RelID, std::uint64_t> sizes;
  // The table's keys are unique, so no emplace is refused here. The key, not the descriptor's
  // relID, decides which kind is the address relocation.
  for (const auto& [number, kind] : kinds)
    sizes.emplace(number, relocationFieldBytes(unitBytes, addressRelID, number, kind.relSize));
  return sizes;
}

DataRelocationTable dataRelocations(const std::vector<RelocationDesc>& descs) {
  DataRelocationTable table;
  // The key is the value's width in bits, so kinds with different numbers but equal width compete
  // for one entry, and the order of descs decides.
  for (const auto& desc : descs)
    table.insert_or_assign(desc.relPartSize.unBitSize, desc);
  return table;
}

} // namespace vornale::translator
