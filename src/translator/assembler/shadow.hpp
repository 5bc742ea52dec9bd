#pragma once
// The checks of ".shadow" chains after code reduction: a fragment that
// shadows another location must not name a section of its own name, the
// chain of shadows must not loop, and the alignments along a chain must be
// compatible with the offsets. The checks only report.

#include "common/exception.hpp"
#include "object/alignment.hpp"
#include "object/assembler/section.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"
#include "translator/assembler/reduce_code.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

namespace shadow_detail {

template <typename Instr> struct Entry {
  const Section<OpCode<Instr>>* section;
  const Fragment<OpCode<Instr>>* fragment;
};

// A fragment's shadow that the checks follow: its own identifier, the target
// fragment, the offset and the position of its ".shadow".
struct Link {
  expr::FragmentID own;
  expr::FragmentID target;
  std::uint64_t offset;
  common::SourcePos position;
};

template <typename Instr> std::optional<Link> linkOf(const Fragment<OpCode<Instr>>& fragment) {
  if (!fragment.fragmentShadow)
    return std::nullopt;
  const auto* shadow = std::get_if<ShadowNode<Instr>>(&*fragment.fragmentShadow);
  if (!shadow)
    return std::nullopt;
  const auto* target = shadow->expr.template get<expr::Reloc>();
  if (!target)
    return std::nullopt;
  const std::optional<common::SourcePos> position =
      reduce_code_detail::firstPosition(nodeContext(shadow->node));
  if (!position)
    common::internalError("findShadowErrors: a .shadow without a source position");
  return Link{shadow->fragment, target->fragment, target->offset, *position};
}

// The errors of a unit's shadows; one chain walk per shadowing fragment.
template <typename Instr> class ShadowChecker {
public:
  explicit ShadowChecker(const std::vector<Section<OpCode<Instr>>>& sections) {
    for (const auto& section : sections)
      for (const auto& fragment : section.sectionFragments)
        table_.emplace(fragment.fragmentId, Entry<Instr>{&section, &fragment});
  }

  // The errors of one shadowing fragment, in front of those of the later
  // fragments.
  std::deque<Diagnostic> fragmentErrors(const Fragment<OpCode<Instr>>& fragment, const Link& link,
                                        std::deque<Diagnostic> later) const {
    const Entry<Instr>& target = entry(link.target);
    if (const auto own = table_.find(link.own);
        own != table_.end() && own->second.section->sectionName == target.section->sectionName) {
      later.emplace_front(link.position,
                          ".shadow cannot directly refer to a section with the same name");
      return later;
    }
    std::set<expr::FragmentID> visited;
    std::deque<Diagnostic> errors =
        check(fragment.fragmentAlign.alignTo, link, visited, std::move(later)).errors;
    visited = {link.target};
    const Fragment<OpCode<Instr>>* at = target.fragment;
    while (const std::optional<Link> next = linkOf<Instr>(*at)) {
      if (visited.contains(next->target)) {
        errors.emplace_front(next->position, ".shadow directives form a loop");
        return errors;
      }
      errors = check(at->fragmentAlign.alignTo, *next, visited, std::move(errors)).errors;
      visited.insert(next->target);
      at = entry(next->target).fragment;
    }
    return errors;
  }

private:
  struct Checked {
    std::uint64_t alignment;
    std::uint64_t offset;
    std::deque<Diagnostic> errors;
  };

  const Entry<Instr>& entry(expr::FragmentID id) const {
    const auto found = table_.find(id);
    if (found == table_.end())
      common::internalError("findShadowErrors: a shadow target outside the unit");
    return found->second;
  }

  // The combined alignment and offset of the chain from the link, with the
  // alignment conflicts found on it. The chain is followed link by link and
  // combined from its far end back, so that a long chain needs no deep
  // recursion.
  Checked check(std::uint64_t align, const Link& link, std::set<expr::FragmentID> visited,
                std::deque<Diagnostic> errors) const {
    std::vector<std::pair<std::uint64_t, Link>> chain{{align, link}};
    std::uint64_t a = 0;
    for (;;) {
      const Link& last = chain.back().second;
      const auto found = table_.find(last.target);
      if (found == table_.end() || visited.contains(last.target)) {
        a = chain.back().first;
        chain.pop_back();
        if (chain.empty())
          return {a, 0, std::move(errors)};
        // The innermost link yields (its alignment, 0) unchecked; resume
        // combining with the link before it.
        return combine(std::move(chain), a, 0, std::move(errors));
      }
      visited.insert(last.target);
      const Fragment<OpCode<Instr>>& next = *found->second.fragment;
      const std::optional<Link> further = linkOf<Instr>(next);
      if (!further)
        return combine(std::move(chain), next.fragmentAlign.alignTo, 0, std::move(errors));
      chain.emplace_back(next.fragmentAlign.alignTo, *further);
    }
  }

  // Folds the links from the innermost outwards with what lies beyond
  // them: (A, O) of the rest of the chain.
  static Checked combine(std::vector<std::pair<std::uint64_t, Link>> chain, std::uint64_t a,
                         std::uint64_t o, std::deque<Diagnostic> errors) {
    while (!chain.empty()) {
      const auto& [aX, link] = chain.back();
      const std::uint64_t sum = link.offset + o;
      if (a > 1 && aX > 1 && sum % std::gcd(a, aX) != 0)
        errors.emplace_front(link.position,
                             "alignment constraints makes it impossible for this .shadow to work");
      a = combinedAlignment({Alignment{a}, Alignment{aX}}).alignTo;
      o = sum;
      chain.pop_back();
    }
    return {a, o, std::move(errors)};
  }

  std::map<expr::FragmentID, Entry<Instr>> table_;
};

} // namespace shadow_detail

// The errors of the unit's ".shadow" chains, in the order of the sections
// and of their fragments.
template <typename Instr>
std::vector<Diagnostic> findShadowErrors(const std::vector<Section<OpCode<Instr>>>& sections) {
  const shadow_detail::ShadowChecker<Instr> checker(sections);
  std::vector<std::pair<const Fragment<OpCode<Instr>>*, shadow_detail::Link>> shadowing;
  for (const auto& section : sections)
    for (const auto& fragment : section.sectionFragments)
      if (const auto link = shadow_detail::linkOf<Instr>(fragment))
        shadowing.emplace_back(&fragment, *link);
  std::deque<Diagnostic> errors;
  for (auto it = shadowing.rbegin(); it != shadowing.rend(); ++it)
    errors = checker.fragmentErrors(*it->first, it->second, std::move(errors));
  return {errors.begin(), errors.end()};
}

} // namespace vornale::translator::assembler
