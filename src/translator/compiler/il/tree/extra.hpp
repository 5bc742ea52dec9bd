#pragma once
// Queries and small rewrites on intermediate trees: the search of all
// nodes, chains of field accesses, side effects and volatile reads,
// constants, casts that only change signedness, lvalues and rvalues the
// target addresses directly, and the split of an address into its base
// and the offsets added to it. The type of a tree is nodeType (tree_attribute.hpp).

#include "common/base_types.hpp"
#include "common/exception.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_query.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

// What the queries read of the back end's configuration.
template <typename A> struct TreeQueryConfig {
  // The size of a type in bits; the label names the caller in the failure
  // of a type it does not size.
  std::function<common::BitSize(std::string_view label, const TypeOf<A>& type)> typeSize;
  // Whether an element at a constant index from a base of the type is
  // addressed directly ...
  std::function<bool(const TypeOf<A>& type)> acceptIndexAddressing;
  // ... and at the index tree.
  std::function<bool(const TypeOf<A>& type, const Tree<A>& index)> acceptRegisterIndexAddressing;
};

// What a simple lvalue designates: a variable or a constant address.
template <typename V> struct LValueVarIdent {
  V var;
  friend bool operator==(const LValueVarIdent&, const LValueVarIdent&) = default;
};
struct LValueConstPtr {
  friend bool operator==(const LValueConstPtr&, const LValueConstPtr&) = default;
};
template <typename V> using LValueKind = std::variant<LValueVarIdent<V>, LValueConstPtr>;

// --- Field-access chains ------------------------------------------------------------

// The innermost field access of the chain of directly nested field accesses
// at the root; any other tree as it is.
template <typename A> Tree<A> drillDownFieldAccess(const Tree<A>& tree) {
  const Tree<A>* current = &tree;
  while (const auto access = matchFieldAccess(*current)) {
    const Tree<A>& child = std::get<1>(*access);
    if (!matchFieldAccess(child))
      break;
    current = &child;
  }
  return *current;
}

// The field accesses of the chain at the root, outermost first, and the
// first node below them that is none.
template <typename A>
std::pair<std::vector<Tree<A>>, Tree<A>> fieldAccessTrail(const Tree<A>& tree) {
  std::vector<Tree<A>> trail;
  const Tree<A>* current = &tree;
  while (const auto access = matchFieldAccess(*current)) {
    trail.push_back(*current);
    current = &std::get<1>(*access);
  }
  return {std::move(trail), *current};
}

// --- Searching -------------------------------------------------------------------

// Whether some node, the root included, answers the predicate: the nodes
// are asked in pre-order (a node before its children, the children in
// order) and the walk stops at the first that answers; walked from a list,
// so that trees of any depth are searched.
template <typename A, typename P> bool anySubtree(const Tree<A>& tree, P&& predicate) {
  std::vector<const Tree<A>*> pending{&tree};
  std::vector<const Tree<A>*> children;
  while (!pending.empty()) {
    const Tree<A>* current = pending.back();
    pending.pop_back();
    if (predicate(*current))
      return true;
    children.clear();
    forEachChild(*current, [&](const Tree<A>& child) { children.push_back(&child); });
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return false;
}

// --- Effects ---------------------------------------------------------------------

// Whether reinterpreting the tree's integer value with the other signedness
// keeps it: not for right shifts, divisions, remainders, comparisons, casts
// and the assignments that shift or divide. Only the root is looked at.
template <typename A> bool safeSignednessChange(const Tree<A>& tree) {
  return !(matchShr(tree) || matchDiv(tree) || matchMod(tree) || matchCmp(tree) ||
           matchCast(tree) || matchShlAsg(tree) || matchShrAsg(tree) || matchDivAsg(tree) ||
           matchModAsg(tree));
}

// Whether the root node itself has an effect: a store or move, a call, an
// allocation or release of a variable-length array, inline assembly, or a
// read of a volatile object.
template <typename A> bool sideEffect(const Tree<A>& tree) {
  if (const auto deref = matchDeref(tree))
    return isVolatile(std::get<0>(*deref));
  return matchStore(tree) || matchMoveLong(tree) || matchMovePart(tree) || matchCall(tree) ||
         matchCallIntrinsic(tree) || matchAllocVLA(tree) || matchDropVLA(tree) ||
         matchDropVLA0(tree) || matchInlineAssembly(tree);
}

// Whether any node has an effect.
template <typename A> bool hasSideEffect(const Tree<A>& tree) {
  return anySubtree(tree, [](const Tree<A>& node) { return sideEffect(node); });
}

// Whether some node reads through an address of a volatile type.
template <typename A> bool hasVolatileRead(const Tree<A>& tree) {
  return anySubtree(tree, [](const Tree<A>& node) {
    const auto deref = matchDeref(node);
    return deref && isVolatile(nodeType(std::get<1>(*deref)));
  });
}

// The function a call names directly; absent for a call through a pointer.
template <typename A> std::optional<FunctionOf<A>> callFdecl(const Tree<A>& call) {
  const auto parts = matchCall(call);
  if (!parts)
    common::internalError("callFdecl: not a call node");
  if (const auto function = matchRefFun(std::get<3>(*parts)))
    return std::get<1>(*function);
  return std::nullopt;
}

// --- Constants ---------------------------------------------------------------------

// An integer constant or a reference to an enumeration constant.
template <typename A> bool isLoadConst(const Tree<A>& tree) {
  return matchLoadConst(tree) || matchRefEnumConst(tree);
}

// A reference to an enumeration constant as the integer constant of its
// value, with the reference's type; any other tree as it is.
template <typename A> Tree<A> toLoadConst(const Tree<A>& tree) {
  if (const auto reference = matchRefEnumConst(tree)) {
    const auto& [type, constant] = *reference;
    return pattern::LoadConst<A>(type, constant.value);
  }
  return tree;
}

// An integer constant cast to a pointer as the constant of the pointer's
// type; any other tree as it is.
template <typename A> Tree<A> skipIntegralToPointer(const Tree<A>& tree) {
  if (const auto cast = matchCast(tree)) {
    const auto& [type, kind, operand] = *cast;
    if (kind == clang::CastKind::IntegralToPointer)
      if (const auto loaded = matchLoadConst(operand))
        return pattern::LoadConst<A>(type, std::get<1>(*loaded));
  }
  return tree;
}

// --- Casts that change only the signedness ------------------------------------------

// Wraps a tree in the cast that signChangingCast found.
template <typename A> using CastRebuild = std::function<Tree<A>(Tree<A>)>;

// An integral cast of an integral operand to a type of the same size (by
// typeSize with the label "useRef"): the cast's rebuilder and its operand.
// The target type is not asked to be integral.
template <typename A>
std::optional<std::pair<CastRebuild<A>, Tree<A>>> signChangingCast(const TreeQueryConfig<A>& config,
                                                                   const Tree<A>& tree) {
  const auto cast = matchCast(tree);
  if (!cast)
    return std::nullopt;
  const auto& [type, kind, operand] = *cast;
  const TypeOf<A> operandType = nodeType(operand);
  if (kind != clang::CastKind::IntegralCast || !integralType(operandType) ||
      config.typeSize("useRef", operandType) != config.typeSize("useRef", type))
    return std::nullopt;
  CastRebuild<A> rebuild = [type](Tree<A> x) {
    return pattern::Cast<A>(type, clang::CastKind::IntegralCast, std::move(x));
  };
  return std::pair{std::move(rebuild), operand};
}

// The operand of a sign-changing cast; any other tree as it is.
template <typename A>
Tree<A> skipSignChangeCast(const TreeQueryConfig<A>& config, const Tree<A>& tree) {
  if (auto found = signChangingCast(config, tree))
    return std::move(found->second);
  return tree;
}

// --- Simple lvalues and rvalues --------------------------------------------------------

namespace extra_detail {

template <typename A> bool isConstant(const Tree<A>& tree) {
  return matchLoadConst(tree).has_value();
}

// The target addresses an element of a base of the type at the index.
template <typename A>
bool indexAccepted(const TreeQueryConfig<A>& config, const TypeOf<A>& type, const Tree<A>& index) {
  if (isConstant(index))
    return config.acceptIndexAddressing(type);
  return config.acceptRegisterIndexAddressing(type, index);
}

// The address that a read or a decay (matched as type and operand) takes
// its base from, when the target indexes that base's type at the index.
template <typename A, typename M>
const Tree<A>* indexedBase(const TreeQueryConfig<A>& config, const M& match, const Tree<A>& index) {
  if (match && indexAccepted(config, std::get<0>(*match), index))
    return &std::get<1>(*match);
  return nullptr;
}

// The innermost field access of the chain at `access` and its operand.
template <typename A> std::pair<TypeOf<A>, Tree<A>> innermostAccess(const Tree<A>& access) {
  const Tree<A> innermost = drillDownFieldAccess(access);
  const auto parts = matchFieldAccess(innermost);
  if (!parts)
    common::internalError("lvalueSimple: not a field access");
  return {std::get<0>(*parts), std::get<1>(*parts)};
}

// What the address designates when the target reaches it directly. Each
// rule either answers or goes on with a part of the address; a rule whose
// test passed answers for good. A pointer addition or subtraction goes on
// below a read it indexes; an addition also answers for a constant base it
// indexes and goes on below a decay it indexes; both go on with their left
// operand at any other constant index.
template <typename A>
std::optional<LValueKind<VariableOf<A>>> addressDesignation(const TreeQueryConfig<A>& config,
                                                            Tree<A> address) {
  using Kind = LValueKind<VariableOf<A>>;
  for (;;) {
    if (const auto var = matchRefVar(address); var && !isVolatile(std::get<0>(*var)))
      return Kind{LValueVarIdent<VariableOf<A>>{std::get<2>(*var)}};
    const Tree<A> skipped = skipIntegralToPointer(address);
    if (const auto loaded = matchLoadConst(skipped); loaded && !isVolatile(std::get<0>(*loaded)))
      return Kind{LValueConstPtr{}};
    const auto sum = matchAddPtr(address);
    const auto difference = matchSubPtr(address);
    if (sum || difference) {
      const Tree<A>& left = sum ? std::get<2>(*sum) : std::get<1>(*difference);
      const Tree<A>& index = sum ? std::get<3>(*sum) : std::get<2>(*difference);
      if (const Tree<A>* base = indexedBase(config, matchDeref(left), index)) {
        address = Tree<A>(*base);
        continue;
      }
      if (sum) {
        if (const auto loaded = matchLoadConst(left);
            loaded && indexAccepted(config, std::get<0>(*loaded), index)) {
          if (isVolatile(std::get<0>(*loaded)))
            return std::nullopt;
          return Kind{LValueConstPtr{}};
        }
        if (const Tree<A>* base = indexedBase(config, matchDecay(left), index)) {
          address = Tree<A>(*base);
          continue;
        }
      }
      if (!isConstant(index))
        return std::nullopt;
      address = Tree<A>(left);
      continue;
    }
    if (matchFieldAccess(address)) {
      const auto [type, operand] = innermostAccess(address);
      const auto deref = matchDeref(operand);
      address = deref && config.acceptIndexAddressing(type) ? std::get<1>(*deref) : operand;
      continue;
    }
    return std::nullopt;
  }
}

} // namespace extra_detail

// The variable or constant address through which the target reaches the
// lvalue directly; absent when it cannot, and for a volatile read.
template <typename A>
std::optional<LValueKind<VariableOf<A>>> lvalueSimple(const TreeQueryConfig<A>& config,
                                                      const Tree<A>& tree) {
  if (const auto deref = matchDeref(tree)) {
    if (isVolatile(std::get<0>(*deref)))
      return std::nullopt;
    return extra_detail::addressDesignation(config, std::get<1>(*deref));
  }
  if (matchFieldAccess(tree)) {
    const auto [type, operand] = extra_detail::innermostAccess(tree);
    if (const auto deref = matchDeref(operand); deref && config.acceptIndexAddressing(type))
      return extra_detail::addressDesignation(config, std::get<1>(*deref));
    return lvalueSimple(config, operand);
  }
  return extra_detail::addressDesignation(config, tree);
}

// A constant, a function read through its reference, or a read of a
// simple lvalue.
template <typename A> bool rvalueSimple(const TreeQueryConfig<A>& config, const Tree<A>& tree) {
  if (matchLoadConst(tree))
    return true;
  const auto deref = matchDeref(tree);
  if (!deref)
    return false;
  const Tree<A>& operand = std::get<1>(*deref);
  return matchRefFun(operand) || lvalueSimple(config, operand).has_value();
}

// --- Addresses ---------------------------------------------------------------------

// The base of an address and the offsets added to or taken from it, the
// innermost first. A field access's operand is a base; a decay is looked
// through, but a cast right below it is the base.
template <typename A>
std::pair<Tree<A>, std::vector<Tree<A>>> underlyingAdrExpr(const Tree<A>& tree) {
  std::vector<Tree<A>> offsets;
  const Tree<A>* current = &tree;
  bool belowDecay = false;
  for (;;) {
    if (belowDecay && matchCast(*current))
      break;
    belowDecay = false;
    if (const auto sum = matchAddPtr(*current)) {
      offsets.push_back(std::get<3>(*sum));
      current = &std::get<2>(*sum);
    } else if (const auto difference = matchSubPtr(*current)) {
      offsets.push_back(std::get<2>(*difference));
      current = &std::get<1>(*difference);
    } else if (const auto access = matchFieldAccess(*current)) {
      current = &std::get<1>(*access);
      break;
    } else if (const auto decay = matchDecay(*current)) {
      current = &std::get<1>(*decay);
      belowDecay = true;
    } else
      break;
  }
  return {*current, std::vector<Tree<A>>(offsets.rbegin(), offsets.rend())};
}

} // namespace vornale::translator::compiler::il
