#pragma once
// Breakout combinators: a target's hooks that say for which operation sizes
// combinators apply, whether a tree starts or extends one, and which
// resources it then holds. Over the register type R of the trees and the
// target's resource type C.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/show.hpp"
#include "object/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/variable.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace vornale::translator::compiler::il {

enum class CombinatorOrder : std::uint8_t { Low, High };

} // namespace vornale::translator::compiler::il

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::il::CombinatorOrder> {
  static constexpr std::string_view typeName = "CombinatorOrder";
  static constexpr std::array<std::string_view, 2> names = {"Low", "High"};
};

namespace vornale::translator::compiler::il {

// A resource a combinator holds: a half, or one of the target's resources.
// Every Order sorts before every Resource.
struct Order {
  CombinatorOrder order;
  friend bool operator==(const Order&, const Order&) = default;
  friend auto operator<=>(const Order&, const Order&) = default;
};
template <typename C> struct Resource {
  C resource;
  friend bool operator==(const Resource&, const Resource&) = default;
  friend auto operator<=>(const Resource&, const Resource&) = default;
};
template <typename C> using CombinatorResource = std::variant<Order, Resource<C>>;

template <typename C> struct Spine { std::set<CombinatorResource<C>> resources; };
template <typename C> struct Side { std::set<CombinatorResource<C>> resources; };
struct NoCombinator {};
template <typename C> using CombKind = std::variant<Spine<C>, Side<C>, NoCombinator>;

// The storage class of a single-assignment variable, as the caller knows it.
using VariableClassifier = std::function<ClassifiedVariable(const VarIdentSSA&)>;

template <typename R, typename C> struct BreakoutCombinator {
  using Tree = TreeQT<R, VarIdentSSA>;
  std::function<bool(common::BitSize)> combinatorSize;
  std::function<CombKind<C>(const VariableClassifier&, const Tree&)> startCombinator;
  // Given the resources held so far.
  std::function<CombKind<C>(const VariableClassifier&, const Tree&,
                            const std::set<CombinatorResource<C>>&)>
      extendCombinator;
};

// The resources of a Spine or Side, even when there are none; nothing for
// NoCombinator.
template <typename C>
std::optional<std::set<CombinatorResource<C>>> combResource(const CombKind<C>& kind) {
  if (const auto* spine = std::get_if<Spine<C>>(&kind))
    return spine->resources;
  if (const auto* side = std::get_if<Side<C>>(&kind))
    return side->resources;
  return std::nullopt;
}

void showsPrec(std::string& out, int prec, const Order& v);
void showsPrec(std::string& out, int prec, const NoCombinator& v);
template <typename C> void showsPrec(std::string& out, int prec, const Resource<C>& v) {
  common::showConstructor(out, prec, "Resource", v.resource);
}
template <typename C> void showsPrec(std::string& out, int prec, const CombinatorResource<C>& v) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, v);
}
template <typename C> void showsPrec(std::string& out, int prec, const Spine<C>& v) {
  common::showConstructor(out, prec, "Spine", v.resources);
}
template <typename C> void showsPrec(std::string& out, int prec, const Side<C>& v) {
  common::showConstructor(out, prec, "Side", v.resources);
}
template <typename C> void showsPrec(std::string& out, int prec, const CombKind<C>& v) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, v);
}

} // namespace vornale::translator::compiler::il
