/*
 * Numbers the definitions of variables, gives each numbered version an identifier and finds the
 * blocks that need phis. nextVersion takes a number from the variable's counter and pushes it on
 * the variable's stack; ssaIdentifierOf maps a variable and version to an identifier. Both take
 * their state by value and return the updated state, which the caller must carry on with. Stacks
 * share unchanging cells, so a copy kept from earlier still shows the earlier versions.
 */
#include "translator/compiler/il/single_assignment.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <deque>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vornale::translator::compiler::il {

namespace {

constexpr std::string_view here = "Translator/Compiler/IL/SingleAssignment";

bool keepsOneVersion(const QualType& type) {
  return std::visit(
      [](const auto& part) {
        using P = std::remove_cvref_t<decltype(part)>;
        return std::is_same_v<P, Void> || std::is_same_v<P, FunType<NoAnnotation>> ||
               std::is_same_v<P, Array<NoAnnotation>> || std::is_same_v<P, Struct> ||
               std::is_same_v<P, Union> || std::is_same_v<P, Class>;
      },
      typePart(desugar(type)));
}

} // namespace

std::pair<std::int64_t, Versions> nextVersion(const RenamingClasses& classes, VarIdent v,
                                              Versions versions) {
  const auto counter = versions.counters.find(v);
  const bool held = counter != versions.counters.end();
  std::int64_t version = 0;
  // For a renamed variable the counter is one ahead: three definitions get 0, 1 and 2 and leave 3.
  if (!classes.exempt.contains(v)) {
    version = held ? counter->second : 0;
    versions.counters[v] = version + 1;
  } else if (!classes.parameters.contains(v)) {
    version = held ? counter->second : exemptIndexSSA;
    versions.counters[v] = version;
  } else {
    // The counter holds the version just given, which tells the definitions apart: absent gives 0,
    // 0 gives 1, and 1 stays 1.
    version = !held ? 0 : counter->second == 0 ? 1 : counter->second;
    versions.counters[v] = version;
  }
  // Pushed even when the version repeats, so the stack's depth counts definitions. The pointer
  // leads into the old map and is read before that map is replaced.
  const VersionStack* stack = versions.stacks.find(v.varKey);
  versions.stacks = versions.stacks.insert(v.varKey, stack ? stack->pushed(version)
                                                           : VersionStack{}.pushed(version));
  return {version, std::move(versions)};
}

struct VersionStack::Cell {
  std::int64_t version;
  std::shared_ptr<const Cell> below;
};

VersionStack::~VersionStack() {
  // The cells no other stack shares go one at a time, so that a deep stack
  // is released without a call per cell.
  while (top_ && top_.use_count() == 1) {
    // Holding the cell beneath first keeps it alive when the assignment frees the top one, so the
    // release does not run down the chain. A cell with another owner ends the loop.
    std::shared_ptr<const Cell> below = top_->below;
    top_ = std::move(below);
  }
}

VersionStack VersionStack::pushed(std::int64_t version) const {
  VersionStack out;
  out.top_ = std::make_shared<const Cell>(Cell{version, top_});
  return out;
}

std::optional<std::int64_t> VersionStack::current() const {
  if (!top_)
    return std::nullopt;
  return top_->version;
}

std::vector<std::int64_t> VersionStack::versions() const {
  std::vector<std::int64_t> out;
  for (const Cell* cell = top_.get(); cell; cell = cell->below.get())
    out.push_back(cell->version);
  return out;
}

std::optional<std::int64_t> currentVersion(const IntMap<VersionStack>& stacks, VarIdent v) {
  const VersionStack* stack = stacks.find(v.varKey);
  return stack ? stack->current() : std::nullopt;
}

Versions parameterVersions(const RenamingClasses& classes,
                           const std::vector<VarIdent>& parameters) {
  Versions versions;
  // The counters start empty, so an exempt parameter gets 0 here and 1 from its next definition
  // on.
  for (auto v = parameters.rbegin(); v != parameters.rend(); ++v)
    versions = nextVersion(classes, *v, std::move(versions)).second;
  return versions;
}

std::pair<VarIdentSSA, SSAIdRecord> ssaIdentifierOf(VarIdent v, std::int64_t version,
                                                    SSAIdRecord record) {
  // Looked up with find, so that a miss leaves no empty entry behind; a version seen before draws
  // nothing from the supply.
  if (const auto inner = record.reverseMapping.find(v); inner != record.reverseMapping.end())
    if (const auto found = inner->second.find(version); found != inner->second.end())
      return {found->second, std::move(record)};
  auto [number, rest] = record.idSSAs.take("SSA identifier supply exhausted");
  const VarIdentSSA id{number};
  // Without storing the rest, the next request would draw from the same supply again.
  record.idSSAs = std::move(rest);
  record.mappingSSA.emplace(id, std::pair{v, version});
  record.reverseMapping[v].emplace(version, id);
  return {id, std::move(record)};
}

VarIdentSet exemptSet(const VarIdentSet& exempt, const VariableTable& functionVariables) {
  VarIdentSet out = exempt;
  for (const auto& [ident, variable] : functionVariables)
    if (variable.varSymbol || keepsOneVersion(variable.varType))
      out.insert(ident);
  return out;
}

namespace single_assignment_detail {

void notEnter() { nonExhaustive(here, "function parameterSet"); }
void outputNotAVariable() { nonExhaustive(here, "function visitOutput"); }
void outputNotAPointer() { nonExhaustive(here, "function applyCopyForm"); }
void noRenamedBlock() { common::internalError("sa insert"); }

// A phi is itself a definition, so its block's frontier must be walked too. With site 1 and
// frontiers 1 to {3} and 3 to {3, 4}, block 1 puts a phi in 3, and 3 puts one in 4 and finds its
// own in place.
void placeVariable(const std::map<compiler::Label, std::set<compiler::Label>>& frontier, VarIdent v,
                   const std::set<compiler::Label>& sites, PhiPlacement& placement) {
  std::deque<compiler::Label> worklist(sites.begin(), sites.end());
  std::set<compiler::Label> hasPhi;
  // Starts with the sites, as their frontiers are walked anyway.
  std::set<compiler::Label> everListed = sites;
  while (!worklist.empty()) {
    const compiler::Label x = worklist.front();
    worklist.pop_front();
    const auto f = frontier.find(x);
    if (f == frontier.end())
      continue;
    // Walked downwards and pushed to the front, so the lowest newly listed label is taken next.
    for (auto y = f->second.rbegin(); y != f->second.rend(); ++y) {
      if (!hasPhi.insert(*y).second)
        continue;
      placement[*y].try_emplace(v);
      // Listed once: a label put back is never on the list twice.
      if (everListed.insert(*y).second)
        worklist.push_front(*y);
    }
  }
}

} // namespace single_assignment_detail

} // namespace vornale::translator::compiler::il
