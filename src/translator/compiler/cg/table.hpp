#pragma once
// The value types that pass between a target's rewrite-rule tables and the
// instruction-selection driver: the non-terminals of the rewrite grammar, the
// register needs of a rule step, the resources allocated for a step and the
// pair of spill and fill locations.

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

// The non-terminals of the rewrite grammar, over an operand payload S and a
// register-class key K. Ordered by alternative first, then by field.
template <typename S, typename K> struct Goal {
  bool operator==(const Goal&) const = default;
  auto operator<=>(const Goal&) const = default;
};
template <typename S, typename K> struct RegOperand {
  K key;
  bool operator==(const RegOperand&) const = default;
  auto operator<=>(const RegOperand&) const = default;
};
template <typename S, typename K> struct Operand {
  S payload;
  bool operator==(const Operand&) const = default;
  auto operator<=>(const Operand&) const = default;
};
template <typename S, typename K> struct Subst {
  std::int64_t index;
  bool operator==(const Subst&) const = default;
  auto operator<=>(const Subst&) const = default;
};
template <typename S, typename K> struct CombSubst {
  std::int64_t index;
  bool operator==(const CombSubst&) const = default;
  auto operator<=>(const CombSubst&) const = default;
};
template <typename S, typename K> struct Combinator {
  S payload;
  bool operator==(const Combinator&) const = default;
  auto operator<=>(const Combinator&) const = default;
};

template <typename S, typename K>
using NonTerminal = std::variant<Goal<S, K>, RegOperand<S, K>, Operand<S, K>, Subst<S, K>,
                                 CombSubst<S, K>, Combinator<S, K>>;

template <typename S, typename K> void showsPrec(std::string& out, int, const Goal<S, K>&) {
  out += "Goal";
}
template <typename S, typename K>
void showsPrec(std::string& out, int prec, const RegOperand<S, K>& v) {
  common::showConstructor(out, prec, "RegOperand", v.key);
}
template <typename S, typename K>
void showsPrec(std::string& out, int prec, const Operand<S, K>& v) {
  common::showConstructor(out, prec, "Operand", v.payload);
}
template <typename S, typename K> void showsPrec(std::string& out, int prec, const Subst<S, K>& v) {
  common::showConstructor(out, prec, "Subst", v.index);
}
template <typename S, typename K>
void showsPrec(std::string& out, int prec, const CombSubst<S, K>& v) {
  common::showConstructor(out, prec, "CombSubst", v.index);
}
template <typename S, typename K>
void showsPrec(std::string& out, int prec, const Combinator<S, K>& v) {
  common::showConstructor(out, prec, "Combinator", v.payload);
}

// The alternatives of a rule step's moves that chain into a combination.
struct CombStart {
  bool operator==(const CombStart&) const = default;
};
struct CombInner {
  std::int64_t index;
  bool operator==(const CombInner&) const = default;
};
struct CombEnd {
  std::int64_t index;
  bool operator==(const CombEnd&) const = default;
};
using Comb = std::variant<CombStart, CombInner, CombEnd>;

enum class MoveStyle : std::uint8_t { RegVarRule, NormalRule };

// The move a rule step performs, over a register-set type G.
template <typename G> struct Move {
  MoveStyle style;
  std::optional<RegPart> part;
  G first;
  G second;
};
template <typename G> struct MComb { Comb comb; };
template <typename G> struct NotMove {};
template <typename G> using MoveComb = std::variant<Move<G>, MComb<G>, NotMove<G>>;

// What a rule step defines, releases, precolours or trashes, over a
// register-class key K and a register-set type G.
template <typename K, typename G> struct Defines { G regs; };
template <typename K, typename G> struct Releases { G regs; };
template <typename K, typename G> struct Precolored { G regs; };
template <typename K, typename G> struct Trashes { K key; };
template <typename K, typename G>
using DefinesReleases =
    std::variant<Defines<K, G>, Releases<K, G>, Precolored<K, G>, Trashes<K, G>>;

// The register needs of one rule step.
template <typename K, typename G> struct RegAllocTuple {
  std::vector<K> allocations;
  std::optional<K> leftAllocation;
  std::optional<G> allocPattern;
  std::vector<G> modifies;
  std::vector<G> includes;
  std::vector<DefinesReleases<K, G>> definesReleases;
  std::optional<MoveComb<G>> move;
};

// The resources allocated for a rule step: none, or one per class key of the
// step's (leftAllocation, allocations).
template <typename A> struct AllocNone {};
template <typename A> struct AllocResources {
  std::optional<A> left;
  std::vector<A> resources;
};
template <typename A> using AllocResource = std::variant<AllocNone<A>, AllocResources<A>>;

// Applies f to every resource, keeping an absent one absent and the list's
// order and length.
template <typename F, typename A>
auto mapAllocResource(F&& f, const AllocResource<A>& r)
    -> AllocResource<std::decay_t<std::invoke_result_t<F&, const A&>>> {
  using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
  if (std::holds_alternative<AllocNone<A>>(r))
    return AllocNone<B>{};
  const auto& full = std::get<AllocResources<A>>(r);
  AllocResources<B> mapped;
  if (full.left)
    mapped.left = f(*full.left);
  mapped.resources.reserve(full.resources.size());
  for (const auto& a : full.resources)
    mapped.resources.push_back(f(a));
  return mapped;
}

// Replaces every resource by one value.
template <typename B, typename A>
AllocResource<B> replaceAllocResource(const B& value, const AllocResource<A>& r) {
  return mapAllocResource([&](const A&) { return value; }, r);
}

struct SpillFillLocations {
  std::int64_t fillLocation;
  std::int64_t spillLocation;
};
void showsPrec(std::string& out, int prec, const SpillFillLocations& v);

} // namespace vornale::translator::compiler::cg
