#pragma once
// The value types that pass between a target's rewrite-rule tables and the
// instruction-selection driver: the non-terminals of the rewrite grammar, the
// register needs of a rule step, the resources allocated for a step and the
// pair of spill and fill locations; and BursTables, the record of tables and
// functions in which a target hands its rewrite rules to the selection.

#include "common/base_types.hpp"
#include "common/show.hpp"
#include "translator/compiler/burs/common.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/int_map.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {
template <typename T> struct CGState;
template <typename T> struct CState;
} // namespace vornale::translator::compiler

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

template <typename S, typename K>
void showsPrec(std::string& out, int prec, const NonTerminal<S, K>& v) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, v);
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

// The rule tables of a target, over the code generator's traits T (see
// cg_state.hpp) and four names of the rule language:
//   T::OperandPayload  the payload of operand non-terminals
//   T::NodeData        the node data of rule patterns
//   T::LeafKey         how a leaf is classified for matching
//   T::TerminalKey     the terminal key of a node
template <typename T> struct BursTables {
  using Key = typename T::RegClassKey;
  using Operand = typename T::Operand;
  using NT = NonTerminal<typename T::OperandPayload, Key>;
  using OperatorKey = std::pair<NodeLabel, std::optional<typename T::TerminalKey>>;
  // The patterns that register-set functions and code actions see: no
  // constant classes, the target's node data, and for register sets a pair
  // of register sets at every operand.
  using SetPattern =
      burs::MatchPattern<std::monostate, typename T::NodeData, std::pair<IntSet, IntSet>>;
  using CodePattern = burs::MatchPattern<std::monostate, typename T::NodeData, Operand>;
  using RegisterSets = std::function<IntSet(const AllocResource<IntSet>&, const SetPattern&)>;
  // Generates the code of one rule step; it reads and writes both states.
  using CodeAction = std::function<Operand(CGState<T>&, CState<T>&, const AllocResource<Operand>&,
                                           const CodePattern&)>;
  // A step's register needs (none when it needs no registers of its own)
  // and its code.
  using RuleStep = std::pair<std::optional<RegAllocTuple<Key, RegisterSets>>, CodeAction>;
  // For a derivable non-terminal: the non-terminals of the node's sub-trees
  // and the steps to apply.
  using Reduction = std::pair<std::vector<NT>, std::vector<RuleStep>>;

  // The state of a leaf, by its label and leaf key.
  std::map<std::pair<NodeLabel, typename T::LeafKey>, std::int64_t> leaves;
  // The state of a node from its operator key and two child states.
  std::function<std::int64_t(const OperatorKey&, std::int64_t, std::int64_t)> labeler;
  // The reduction of a node in a state to a non-terminal; nothing when the
  // state does not derive it. May perform input and output, and throw.
  std::function<std::optional<Reduction>(std::int64_t, const NT&)> reducer;
  std::set<OperatorKey> attrTerminals;
  // The state of a constant of a width and value, when the target has one.
  std::function<std::optional<std::int64_t>(common::BitSize, std::uint64_t)> initialConstClassState;
  std::function<bool(NodeLabel)> hasAsgForm;
  std::function<bool(NodeLabel)> hasOptionalTerminal;
};

} // namespace vornale::translator::compiler::cg
