#pragma once
// Conversions between C types: the cast kind of each conversion, trees
// wrapped in a cast to a type, and the removal of casts that do not change
// a value at the root of a tree.

#include "common/exception.hpp"
#include "common/options/qualifier.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/il/cast_config.hpp"
#include "translator/compiler/il/normalize.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_derive.hpp"
#include "translator/compiler/type_query.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

namespace cast_detail {

// The memory a pointer type points into, absent when its target names
// none; a type that is no pointer has none of these values.
template <typename A>
std::optional<std::optional<common::options::Qualifier>> pointerMemory(const XQualType<A>& type) {
  if (const auto pointee = pointerToType(type))
    return typeMemory(*pointee);
  return std::nullopt;
}

} // namespace cast_detail

// The kind of the conversion from the source type to the target: floating
// and integral conversions by their classes; otherwise NoOp when both point
// into one memory (or neither names one) or neither is a pointer, else
// AddressSpaceConversion. Any annotation: the debugger's types convert by
// the same kinds as the compiler's.
template <typename A>
clang::CastKind castKind(const XQualType<A>& target, const XQualType<A>& source) {
  using clang::CastKind;
  if (floatType(target) && floatType(source))
    return CastKind::FloatingCast;
  if (floatType(target) && integralType(source))
    return CastKind::IntegralToFloating;
  if (integralType(target) && floatType(source))
    return CastKind::FloatingToIntegral;
  if (integralType(target) && integralType(source))
    return CastKind::IntegralCast;
  return cast_detail::pointerMemory(target) == cast_detail::pointerMemory(source)
             ? CastKind::NoOp
             : CastKind::AddressSpaceConversion;
}

// The tree converted to the target by a conversion of the kind: as it is
// when it has the type already, for NoOp and ToVoid, and for a floating
// tree of the target's size; retyped when it is integral of the target's
// size; an integer constant converted to a type that is not floating in
// the target's canonical form; else wrapped in a cast.
template <typename A>
Tree<A> castWithKind(const CastConfig<A>& config, const QualType& target, clang::CastKind kind,
                     const Tree<A>& tree) {
  const QualType type = nodeType(tree);
  if (target == type || kind == clang::CastKind::NoOp || kind == clang::CastKind::ToVoid)
    return tree;
  if (integralType(target) && integralType(type) &&
      config.typeSize("cwk0", target) == config.typeSize("cwk7", type))
    return setNodeType(tree, target);
  // A floating constant holds its bit pattern, which no integer conversion
  // may fold into a number or out of one.
  if (const auto constant = matchLoadConst(tree); constant && !floatType(target)) {
    const auto& [constantType, value] = *constant;
    if (value.template is<expr::Value>() && !floatType(constantType))
      return pattern::LoadConst<A>(target,
                                   normalizeReduceForCast(config, target, constantType)(value));
  }
  if (floatType(target) && floatType(type) &&
      config.typeSize("cwk1", target) == config.typeSize("cwk2", type))
    return tree;
  return pattern::Cast<A>(target, kind, tree);
}

// The tree converted to the target by the conversion castKind names.
template <typename A>
Tree<A> cast(const CastConfig<A>& config, const QualType& target, const Tree<A>& tree) {
  return castWithKind(config, target, castKind(target, nodeType(tree)), tree);
}

namespace cast_detail {

using clang::CastKind;

// Same-size integral types: the sizes with the label "c1".
template <typename A>
bool sameIntegralSize(const CastConfig<A>& config, const std::vector<QualType>& types) {
  for (const QualType& type : types)
    if (!integralType(type))
      return false;
  for (std::size_t i = 1; i < types.size(); ++i)
    if (config.typeSize("c1", types[i]) != config.typeSize("c1", types.front()))
      return false;
  return true;
}

// The operand of an integral cast that changes nothing in a node of type
// `node`: the cast, its operand and the types of `others` all integral of
// one size. The types are read only below such a cast.
template <typename A>
std::optional<Tree<A>> sameSizeIntegralOperand(const CastConfig<A>& config, const A& node,
                                               const Tree<A>& operand,
                                               const std::vector<const Tree<A>*>& others) {
  const auto cast = matchCast(operand);
  if (!cast || std::get<1>(*cast) != CastKind::IntegralCast)
    return std::nullopt;
  const auto& [castType, kind, inner] = *cast;
  std::vector<QualType> types{castType, typeOf(node), nodeType(inner)};
  for (const Tree<A>* other : others)
    types.push_back(nodeType(*other));
  if (!sameIntegralSize(config, types))
    return std::nullopt;
  return inner;
}

// Rule for binary nodes: the left operand loses same-size integral casts,
// then the right operand loses one, except under ScaleVLA.
template <typename A>
std::optional<Tree<A>> elimBinary(const CastConfig<A>& config, const Binary<A>& binary) {
  Tree<A> left = binary.left;
  Tree<A> right = binary.right;
  bool changed = false;
  while (auto stripped = sameSizeIntegralOperand(config, binary.attr, left, {&right})) {
    left = *std::move(stripped);
    changed = true;
  }
  if (binary.label != NodeLabel::ScaleVLA)
    if (auto stripped = sameSizeIntegralOperand(config, binary.attr, right, {&left})) {
      right = *std::move(stripped);
      changed = true;
    }
  if (!changed)
    return std::nullopt;
  return Binary<A>{binary.label, binary.attr, std::move(left), std::move(right)};
}

// Rule for the unary nodes other than casts: the operand loses a same-size
// integral cast.
template <typename A>
std::optional<Tree<A>> elimUnary(const CastConfig<A>& config, const Unary<A>& unary) {
  auto inner = sameSizeIntegralOperand(config, unary.attr, unary.child, {});
  if (!inner)
    return std::nullopt;
  return Unary<A>{unary.label, unary.attr, *std::move(inner)};
}

template <typename A>
std::optional<Tree<A>> elimBitCast(const CastConfig<A>& config, const QualType& target,
                                   const Tree<A>& operand) {
  if (const auto constant = matchLoadConst(operand)) {
    const auto& [type, value] = *constant;
    if (config.typeSize("cst1", target) == config.typeSize("cst1", type))
      return pattern::LoadConst<A>(target, value);
  }
  if (const auto access = matchFieldAccess(operand)) {
    const auto& [type, record, field, extracted] = *access;
    if (sameBitsAndSize(config.addressSpaceConversion(target, type)))
      return pattern::FieldAccess<A>(target, record, field, extracted);
  }
  if (const auto decay = matchDecay(operand))
    return pattern::Decay<A>(target, std::get<1>(*decay));
  return std::nullopt;
}

template <typename A> std::optional<Tree<A>> elimFunctionDecay(const Tree<A>& operand) {
  if (matchRefFun(operand))
    return operand;
  if (const auto deref = matchLDeref(operand); deref && functionType(std::get<0>(*deref)))
    return std::get<1>(*deref);
  return std::nullopt;
}

// An integer widened by an integral cast and then converted to a pointer or
// a floating type is converted itself; for a pointer only when the
// widened type is narrower than the pointer. A signed integer widened to an
// unsigned type changes its value and keeps its widening.
template <typename A>
std::optional<Tree<A>> elimWidening(const CastConfig<A>& config, const QualType& target,
                                    CastKind kind, const Tree<A>& operand, bool belowTarget) {
  const auto cast = matchCast(operand);
  if (!cast || std::get<1>(*cast) != CastKind::IntegralCast)
    return std::nullopt;
  const auto& [widened, integral, inner] = *cast;
  const common::BitSize size = config.typeSize("cst0", widened);
  if (belowTarget && !(size < config.typeSize("cst0", target)))
    return std::nullopt;
  const QualType innerType = nodeType(inner);
  if (!(size > config.typeSize("cst0", innerType)) || (isSigned(innerType) && !isSigned(widened)))
    return std::nullopt;
  return pattern::Cast<A>(target, kind, inner);
}

// The address-space conversions below the root that can go: the inner
// conversions that keep size and bits are dropped, the others kept, down to
// an operand whose memory converts when dereferenced. Nothing when the
// bottom operand's memory does not.
template <typename A>
std::optional<Tree<A>> throughAddressSpaces(const CastConfig<A>& config, const QualType& target,
                                            const Tree<A>& operand) {
  std::vector<QualType> kept;
  const Tree<A>* current = &operand;
  while (const auto cast = matchCast(*current)) {
    const auto& [type, kind, inner] = *cast;
    if (kind != CastKind::AddressSpaceConversion)
      break;
    if (!sameBitsAndSize(config.addressSpaceConversion(target, type)))
      kept.push_back(type);
    current = &inner;
  }
  const auto memory = pointerTypeMemory(nodeType(*current));
  if (!memory || !config.derefAddressSpaceConversion(*memory))
    return std::nullopt;
  Tree<A> rebuilt = *current;
  for (std::size_t i = kept.size(); i-- > 0;)
    rebuilt = pattern::Cast<A>(kept[i], CastKind::AddressSpaceConversion, std::move(rebuilt));
  return rebuilt;
}

// A variable reference, or its decay, whose pointer type names a memory
// other than the default one.
template <typename A> bool outsideDefaultMemory(const CastConfig<A>& config, const Tree<A>& tree) {
  const Tree<A> reference = skipDecay(tree);
  const auto var = matchRefVar(reference);
  if (!var)
    return false;
  const auto defaultMemory = config.targetTypeConfig.defaultMemory;
  return pointerTypeMemory(std::get<0>(*var)).value_or(defaultMemory) != defaultMemory;
}

// A conversion that keeps size and bits goes: the operand takes the target
// type. A variable outside the default memory keeps its conversion.
template <typename A>
std::optional<Tree<A>> elimAddressSpace(const CastConfig<A>& config, const QualType& target,
                                        const Tree<A>& operand) {
  if (!sameBitsAndSize(config.addressSpaceConversion(target, nodeType(operand))) ||
      outsideDefaultMemory(config, operand))
    return std::nullopt;
  return setNodeType(operand, target);
}

template <typename A>
std::optional<Tree<A>> elimAddressSpaceChain(const CastConfig<A>& config, const QualType& target,
                                             const Tree<A>& operand) {
  if (auto through = throughAddressSpaces(config, target, operand))
    return pattern::Cast<A>(target, CastKind::AddressSpaceConversion, *std::move(through));
  if (const auto cast = matchCast(operand);
      cast && std::get<1>(*cast) == CastKind::AddressSpaceConversionRefVar) {
    const Tree<A>& reference = std::get<2>(*cast);
    if (target == nodeType(reference))
      return reference;
    return pattern::Cast<A>(target, CastKind::AddressSpaceConversion, reference);
  }
  return elimAddressSpace(config, target, operand);
}

// One cast of a chain of directly nested casts: its target type, where an
// enumeration counts as the target's int, and its kind. Its operand is kept
// beside it.
struct ChainCast {
  QualType type;
  CastKind kind;
};

// A cast that is dropped, or that retypes its operand when it only changes
// the signedness of a value that allows it.
template <typename A>
Tree<A> elim1(const CastConfig<A>& config, const QualType& target, CastKind kind,
              const Tree<A>& operand) {
  const QualType type = nodeType(operand);
  if (target == type)
    return operand;
  if (integralType(target) && integralType(type) &&
      config.typeSize("cast0", target) == config.typeSize("cast0", type) &&
      safeSignednessChange(operand))
    return setNodeType(operand, isVolatile(type)
                                    ? addQualifier(common::options::Qualifier::Volatile, target)
                                    : target);
  return pattern::Cast<A>(target, kind, operand);
}

// An integral cast over a chain of casts: while the outermost and the next
// cast are integral and the outermost is no wider, the next one goes; the
// outermost then goes too where it changes nothing (elim1).
template <typename A> Tree<A> elimIntegralChain(const CastConfig<A>& config, const Tree<A>& root) {
  std::vector<ChainCast> chain;
  std::vector<const Tree<A>*> operands;
  const Tree<A>* current = &root;
  while (const auto cast = matchCast(*current)) {
    const auto& [type, kind, inner] = *cast;
    if (std::holds_alternative<Enum<NoAnnotation>>(typePart(type))) {
      const QualType& replacement = config.targetTypeConfig.intType;
      if (std::holds_alternative<Enum<NoAnnotation>>(typePart(replacement)))
        common::internalError("elimCast: the target's int is an enumeration");
      chain.push_back({replacement, kind});
    } else
      chain.push_back({type, kind});
    operands.push_back(&inner);
    current = &inner;
  }
  if (chain.empty())
    common::internalError("elimCastSeq: empty chain");
  const ChainCast& first = chain.front();
  if (chain.size() == 1)
    return elim1(config, first.type, first.kind, *operands.front());
  // `second` is the inner cast whose operand the outermost may take; the
  // casts between them are gone.
  for (std::size_t second = 1;;) {
    const QualType& secondType = chain[second].type;
    if (!integralType(first.type) || !integralType(secondType) ||
        config.typeSize("cast1", first.type) > config.typeSize("cast1", secondType))
      return pattern::Cast<A>(first.type, first.kind, *operands.front());
    const Tree<A>& belowSecond = *operands[second];
    if (second + 1 == chain.size())
      return elim1(config, first.type, first.kind, belowSecond);
    const QualType& thirdType = chain[second + 1].type;
    if (!integralType(thirdType) ||
        config.typeSize("cast1", first.type) > config.typeSize("cast1", thirdType))
      return pattern::Cast<A>(first.type, first.kind, belowSecond);
    ++second;
  }
}

} // namespace cast_detail

// The tree without the casts at its root that do not change its value:
// same-size integral casts of the operands of a binary or unary node, and
// at a cast root the kind's own rule. Only the root and the casts right
// below it are looked at.
template <typename A> Tree<A> elimCast(const CastConfig<A>& config, const Tree<A>& tree) {
  using clang::CastKind;
  using namespace cast_detail;
  Tree<A> current = tree;
  // A floating cast of its own size hands on to the cast below it.
  for (;;) {
    if (const auto* binary = std::get_if<Binary<A>>(&current.node()))
      return elimBinary(config, *binary).value_or(current);
    const auto cast = matchCast(current);
    if (!cast) {
      const auto* unary = std::get_if<Unary<A>>(&current.node());
      if (!unary || unary->label == NodeLabel::Cast)
        return current;
      return elimUnary(config, *unary).value_or(current);
    }
    const auto& [target, kind, operand] = *cast;
    std::optional<Tree<A>> simpler;
    switch (kind) {
    case CastKind::NoOp:
    case CastKind::ToVoid: return operand;
    case CastKind::BitCast: simpler = elimBitCast(config, target, operand); break;
    case CastKind::FunctionToPointerDecay: simpler = elimFunctionDecay(operand); break;
    case CastKind::IntegralToPointer:
      simpler = elimWidening(config, target, kind, operand, true);
      break;
    case CastKind::IntegralToFloating:
      simpler = elimWidening(config, target, kind, operand, false);
      break;
    case CastKind::IntegralCast: return elimIntegralChain(config, current);
    case CastKind::FloatingCast:
      if (config.typeSize("fc1", target) != config.typeSize("fc2", nodeType(operand)))
        return current;
      if (!matchCast(operand))
        return operand;
      current = Tree<A>(operand);
      continue;
    case CastKind::AddressSpaceConversion:
      simpler = elimAddressSpaceChain(config, target, operand);
      break;
    case CastKind::AddressSpaceConversionRefVar:
      simpler = elimAddressSpace(config, target, operand);
      break;
    default: break;
    }
    return simpler.value_or(current);
  }
}

} // namespace vornale::translator::compiler::il
