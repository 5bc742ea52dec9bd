#pragma once
// Integer constants in the canonical form of their type's width, floating
// constants as their bit patterns, and function types rewritten for calls:
// arguments and results passed by reference become pointers, and an
// unprototyped or variadic call takes parameter types from its arguments.

#include "common/base_types.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/il/cast_config.hpp"
#include "translator/compiler/type_qualified.hpp"
#include "translator/compiler/type_query.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

using ExprRewrite = std::function<expr::Expr(const expr::Expr&)>;
using TypeSize = std::function<common::BitSize(std::string_view label, const QualType& type)>;
using TypePredicate = std::function<bool(const QualType&)>;

// Brings a constant into the canonical form of the type's width (typeSize
// with the label "normalizeReduce"): the low bits carry the value, and the
// bits above are copies of the top one when the type is integral and
// `signExtends` holds for it, clear otherwise. Widths of 64 bits and more
// keep every bit; a type of more than 64 never sign-extends. The constant
// must reduce to a value. A width of 0 or less is an internal error.
ExprRewrite xnormalizeReduce(const TypePredicate& signExtends, const TypeSize& typeSize,
                             const QualType& type);

// Canonical form with sign extension from the type's top bit, whatever its
// signedness.
template <typename A>
ExprRewrite normalizeReduce(const CastConfig<A>& config, const QualType& type) {
  return xnormalizeReduce([](const QualType&) { return true; }, config.typeSize, type);
}

// The constant read as a value of the source (sign-extended only when the
// source is signed), then in the canonical form of the target.
template <typename A>
ExprRewrite normalizeReduceForCast(const CastConfig<A>& config, const QualType& target,
                                   const QualType& source) {
  ExprRewrite fromSource = xnormalizeReduce([](const QualType& type) { return isSigned(type); },
                                            config.typeSize, source);
  ExprRewrite toTarget = normalizeReduce(config, target);
  return [fromSource = std::move(fromSource), toTarget = std::move(toTarget)](const expr::Expr& e) {
    return toTarget(fromSource(e));
  };
}

namespace normalize_detail {

// The bits of a value above the type's width (typeSize with the label
// "valueBitsPreserved"); none for 64 bits and more. The value must be a
// plain Value.
std::pair<std::uint64_t, std::uint64_t>
valueAndHighBits(const TypeSize& typeSize, const QualType& type, const expr::Expr& value);

} // namespace normalize_detail

// The constant in the type's canonical form when the type's width holds it,
// as an unsigned number or a sign-extended negative one; absent otherwise.
template <typename A>
std::optional<expr::Expr> valueBitsPreserved(const CastConfig<A>& config, const QualType& type,
                                             const expr::Expr& value) {
  const auto [bits, high] = normalize_detail::valueAndHighBits(config.typeSize, type, value);
  if ((bits & high) != 0 && (bits & high) != high)
    return std::nullopt;
  return normalizeReduce(config, type)(value);
}

// The IEEE 754 bit pattern, zero-extended to 64 bits.
expr::Expr floatExprValue(float value);
expr::Expr doubleExprValue(double value);

namespace normalize_detail {

using FunctionType = FunType<NoAnnotation>;

const FunctionType& requireFunction(std::string_view operation, const Type& type);

// The pointer to the type, unqualified.
QualType pointerTo(const QualType& type);

// The function type with its parameters passed by reference where
// `byReference` says so: all, or, after a hidden result parameter, the
// fixed ones.
Type refPassing(const TypePredicate& byReference, const TypePredicate& hiddenReturn,
                const Type& type);

// The function type with a hidden result pointer where `hiddenReturn` says
// so, then with its parameters passed by reference.
Type hidden(const TypePredicate& byReference, const TypePredicate& hiddenReturn, const Type& type);

} // namespace normalize_detail

// A pointer to the type when it is passed by reference, else the type.
template <typename A> QualType mkRefType(const CastConfig<A>& config, const QualType& type) {
  return config.byReference(type) ? normalize_detail::pointerTo(type) : type;
}

// The function type with its parameters passed by reference where the
// configuration says so. A hidden result parameter first stays as it is,
// and so do the parameters that go to "...".
template <typename A> Type refPassingFunType(const CastConfig<A>& config, const Type& type) {
  return normalize_detail::refPassing(config.byReference, config.hiddenReturn, type);
}

// The function type returning a result passed through a hidden pointer as
// that pointer, with the pointer as a new first parameter; then with its
// parameters passed by reference.
template <typename A> Type hiddenType(const CastConfig<A>& config, const Type& type) {
  return normalize_detail::hidden(config.byReference, config.hiddenReturn, type);
}

// The function type a call with the arguments uses: an unprototyped
// function takes the argument types as its parameters, a variadic one
// appends the types of the arguments past its parameters; then with a
// hidden result and by-reference parameters.
template <typename A>
Type knrType(const std::vector<Tree<A>>& arguments, const CastConfig<A>& config, const Type& type) {
  const auto* function = std::get_if<normalize_detail::FunctionType>(&type);
  if (function && !function->isVariadic.unIsVariadic && function->parameters.empty()) {
    normalize_detail::FunctionType unprototyped = *function;
    for (const Tree<A>& argument : arguments)
      unprototyped.parameters.push_back(nodeType(argument));
    return hiddenType(config, unprototyped);
  }
  if (function && function->isVariadic.unIsVariadic) {
    normalize_detail::FunctionType variadic =
        std::get<normalize_detail::FunctionType>(hiddenType(config, type));
    for (std::size_t i = function->parameters.size(); i < arguments.size(); ++i)
      variadic.parameters.push_back(nodeType(arguments[i]));
    return variadic;
  }
  return hiddenType(config, type);
}

} // namespace vornale::translator::compiler::il
