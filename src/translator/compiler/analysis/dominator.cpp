#include "translator/compiler/analysis/dominator.hpp"

#include "common/exception.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <vector>

namespace vornale::translator::compiler::analysis {

namespace {

// The dominators that both paths hold, in the old path's order. Where both
// are chains of true dominators this is their longest common end; in a
// graph with a loop of several entries a path may still hold a block that
// a later path drops from its middle, and only the members both share stay
// dominators.
DominatorPath sharedDominators(const DominatorPath& old, const DominatorPath& added) {
  const std::set<Label> members(added.begin(), added.end());
  DominatorPath shared;
  for (const Label l : old)
    if (members.contains(l))
      shared.push_back(l);
  return shared;
}

// The lists from `depth` on, grouped by their element at `depth`: one child
// per distinct element, ascending, each over the lists that go on beyond it.
std::vector<DomTree> grouped(const std::vector<const std::vector<Label>*>& lists,
                             std::size_t depth) {
  std::map<Label, std::vector<const std::vector<Label>*>> groups;
  for (const auto* list : lists)
    if (list->size() > depth) {
      auto& group = groups[(*list)[depth]];
      if (list->size() > depth + 1)
        group.push_back(list);
    }
  std::vector<DomTree> children;
  for (const auto& [label, rest] : groups)
    children.push_back({label, grouped(rest, depth + 1)});
  return children;
}

} // namespace

DataflowLattice<DominatorFact> dominatorLattice() {
  return {"dominators", std::nullopt,
          [](Label, const DominatorFact& old, const DominatorFact& added) {
            if (!old)
              return Joined<DominatorFact>{added.has_value(), added};
            if (!added)
              return Joined<DominatorFact>{false, old};
            DominatorPath joined = sharedDominators(*old, *added);
            const bool changed = joined.size() != old->size();
            return Joined<DominatorFact>{changed, std::move(joined)};
          }};
}

DominatorFact enterDominatorBlock(Label label, const DominatorFact& fact) {
  if (!fact)
    return std::nullopt;
  DominatorPath path{label};
  path.insert(path.end(), fact->begin(), fact->end());
  return path;
}

ImmediateDominators immediateDominators(const DominanceRelation& relation) {
  ImmediateDominators idom;
  for (const auto& [label, fact] : relation)
    if (fact && !fact->empty())
      idom.emplace(label, fact->front());
  return idom;
}

DomTree dominatorTree(const DominanceRelation& relation) {
  std::vector<std::vector<Label>> lists;
  for (const auto& [label, fact] : relation) {
    std::vector<Label> list;
    if (fact)
      list.assign(fact->rbegin(), fact->rend());
    list.push_back(label);
    lists.push_back(std::move(list));
  }
  std::vector<const std::vector<Label>*> all;
  for (const auto& list : lists)
    all.push_back(&list);
  return {DomRoot{}, grouped(all, 0)};
}

DominatorChildren domChildren(Label root, const DomTree& tree) {
  const auto key = [&](const DomTree& t) {
    const Label* label = std::get_if<Label>(&t.node);
    return label ? *label : root;
  };
  DominatorChildren children;
  std::vector<const DomTree*> pending{&tree};
  while (!pending.empty()) {
    const DomTree* t = pending.back();
    pending.pop_back();
    std::vector<Label> keys;
    for (const DomTree& child : t->children)
      keys.push_back(key(child));
    children.insert_or_assign(key(*t), std::move(keys));
    for (auto it = t->children.rbegin(); it != t->children.rend(); ++it)
      pending.push_back(&*it);
  }
  return children;
}

namespace dominator_detail {

void rootUnderLabel() { common::internalError("Dom on non-label node"); }

bool crossesBoundary(const ImmediateDominators& idom, Label y, Label x) {
  const auto it = idom.find(y);
  return it == idom.end() || it->second != x;
}

} // namespace dominator_detail

} // namespace vornale::translator::compiler::analysis
