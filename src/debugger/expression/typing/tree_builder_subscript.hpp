#pragma once
// Array subscripts and pointer offsets as address arithmetic: an index
// becomes a byte offset in the pointer's index type, the element size a
// constant multiplied in, and a[i] the dereference of the address of a's
// first element plus that offset. The evaluator never sees a typed pointer
// operation.

#include "debugger/expression/data.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

namespace vornale::debugger::expression {

// The byte offset of the index into the elements the pointer type points
// to, in the index type T the target configuration gives for that pointer
// (typedefs and qualifiers of the pointer kept): Cast T (Mul T (Cast T
// index) (the element size as a constant of T)). Both conversions are made
// whatever the index's own type, and the size is multiplied in even when it
// is 1. A type that is no pointer after typedefs is an internal failure.
template <typename A>
translator::compiler::il::Tree<A>
scaleIndex(const TreeBuilderEnv& env, translator::compiler::il::Tree<A> index, const DQT& pointer) {
  namespace il = translator::compiler::il;
  const auto element = translator::compiler::pointerToType(pointer);
  if (!element)
    treeBuilderInternalError(tree_builder_line::pointerElementType, "Just eltqt");
  const DQT indexType = env.targetTypeConfig().indexType(pointer);
  const auto size = static_cast<std::int64_t>(env.typeLookup().sizeOf(*element));
  const il::QTKind<DQT> conversion{indexType, translator::clang::CastKind::IntegralCast};
  il::Tree<A> product = il::pattern::Mul<A>(
      indexType, il::Unary<A>{il::NodeLabel::Cast, conversion, std::move(index)},
      il::pattern::LoadConst<A>(indexType, translator::expr::Value{size}));
  return il::Unary<A>{il::NodeLabel::Cast, conversion, std::move(product)};
}

// base[index] as an lvalue, for an index of integer type: Deref E (Add P
// address (scaleIndex index P)). For a base of pointer type Q to E, any
// pointer value (a variable, a cast, an address, a sum) is the address and
// P is Q as annotated, so that p[i] is *(p + i). For a base that is an
// lvalue node Deref Q a of an array of E, P is a plain pointer to E made
// here and the address is a retyped to P, the base's Deref dropped.
// Nothing when the operands do not fit; the caller tries the other order.
template <typename A>
std::optional<translator::compiler::il::Tree<A>>
buildSubscript(const TreeBuilderEnv& env, const translator::compiler::il::Tree<A>& base,
               const translator::compiler::il::Tree<A>& index) {
  namespace c = translator::compiler;
  namespace il = translator::compiler::il;
  if (!c::integralType(il::nodeType(index)))
    return std::nullopt;
  const DQT baseType = il::nodeType(base);
  const c::XType<TypeAnnotation> part = c::typePart(baseType);
  if (const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&part))
    return il::pattern::Deref<A>(
        DQT(*pointer->pointee),
        il::pattern::Add<A>(baseType, base, scaleIndex<A>(env, index, baseType)));
  const auto lvalue = il::matchDeref(base);
  const auto* array = std::get_if<c::Array<TypeAnnotation>>(&part);
  if (!lvalue || !array)
    return std::nullopt;
  const DQT element = *array->element;
  const DQT elementPointer = pdqt(element);
  return il::pattern::Deref<A>(
      element,
      il::pattern::Add<A>(elementPointer, il::setNodeType(std::get<1>(*lvalue), elementPointer),
                          scaleIndex<A>(env, index, elementPointer)));
}

} // namespace vornale::debugger::expression
