#include "debugger/symbols/debug_scopes.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "file/dwarf/die_property.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

namespace {

using file::dwarf::DIEGraph;
using file::dwarf::DW_Tag;
using file::dwarf::RefDIE;
using CompileUnit = file::dwarf::DIE_CompileUnit<RefDIE>;
using Block = file::dwarf::DIE_LexicalBlock<RefDIE>;
using Visible = std::vector<std::pair<RefDIE, ScopeEntry>>;

bool isBlock(const ScopeEntry& entry) { return std::holds_alternative<Block>(entry); }
bool isUnit(const ScopeEntry& entry) { return std::holds_alternative<CompileUnit>(entry); }

// The children of the node that a scope offers: no blocks, only what
// `accept` admits, in child order.
Visible visibleChildren(const DIEGraph& dies, common::Node node, const EntryPredicate& accept) {
  Visible visible;
  for (auto& [child, entry] : file::dwarf::childrenDIEsOf(node, dies))
    if (!isBlock(entry) && accept(entry))
      visible.emplace_back(RefDIE{child}, std::move(entry));
  return visible;
}

// Whether one of the block's ranges, read in the unit's range-list table,
// contains the address.
bool inScope(const file::dwarf::ListTables<file::dwarf::Range>& rangeLists, const CompileUnit& unit,
             const Block& block, const FullAddress& address) {
  if (!block._lexical_block_ranges || !unit._cu_rnglists_base)
    return false;
  const auto table = rangeLists.find(*unit._cu_rnglists_base);
  if (table == rangeLists.end())
    return false;
  const std::int64_t index = block._lexical_block_ranges->unRangeListIndex;
  if (index < 0 || static_cast<std::uint64_t>(index) >= table->second.size())
    return false;
  const auto& ranges = table->second[static_cast<std::size_t>(index)];
  return std::ranges::any_of(ranges, [&address](const file::dwarf::Range& range) {
    return range.start <= address && address < range.end;
  });
}

// --- Lookup by name --------------------------------------------------------

using Found = std::pair<std::int64_t, ScopeEntry>;

// Whether the candidate answers the name in the scope of `scope`: admitted,
// so named, and no declaration unless the scope is a block.
bool matches(const EntryPredicate& accept, const std::string& name, const ScopeEntry& candidate,
             const ScopeEntry& scope) {
  return accept(candidate) && file::dwarf::name(candidate) == name &&
         (!file::dwarf::declaration(candidate) || isBlock(scope));
}

// The entry itself if it matches, else the first matching constant of an
// enumeration type.
std::optional<Found> searchEntry(const DIEGraph& dies, const EntryPredicate& accept,
                                 const std::string& name, std::int64_t node,
                                 const ScopeEntry& entry, const ScopeEntry& scope) {
  if (matches(accept, name, entry, scope))
    return Found{node, entry};
  if (std::holds_alternative<file::dwarf::DIE_EnumerationType<RefDIE>>(entry))
    for (auto& child : file::dwarf::childrenDIEsOf(node, dies))
      if (matches(accept, name, child.second, scope))
        return Found{child.first, std::move(child.second)};
  return std::nullopt;
}

// The first level at or after `from` that a compile unit opens.
std::size_t unitLevelFrom(const std::vector<expression::ScopeContextLevel>& levels,
                          std::size_t from) {
  for (std::size_t i = from; i < levels.size(); ++i)
    if (const auto* level = std::get_if<expression::DIEContext>(&levels[i]);
        level && isUnit(level->entry))
      return i;
  common::internalError("no tu in context");
}

// The first child of a compile unit that answers the name; at the global
// level only an enumerator or an external object does.
std::optional<FoundObject> searchUnits(const DIEGraph& dies, const file::dwarf::TagIndex& entries,
                                       const EntryPredicate& accept, const std::string& name,
                                       bool externalOnly) {
  const auto units = entries.find(DW_Tag(DW_Tag::DW_TAG_compile_unit).code());
  if (units == entries.end())
    return std::nullopt;
  for (const auto& [unitNode, unitEntry] : units->second) {
    // The children are read in place: a name is looked for in every
    // typing run, and a unit may have many children.
    for (const common::Node child : file::dwarf::childrenOf(unitNode, dies)) {
      const ScopeEntry* entry = dies.label(child);
      if (!entry)
        continue;
      auto found = searchEntry(dies, accept, name, child, *entry, *entry);
      if (!found)
        continue;
      if (externalOnly &&
          !std::holds_alternative<file::dwarf::DIE_Enumerator<RefDIE>>(found->second) &&
          !file::dwarf::external(found->second))
        continue;
      const ScopeEntry* unit = dies.label(unitNode);
      return FoundObject{unit ? *unit : unitEntry, std::move(*found)};
    }
  }
  return std::nullopt;
}

} // namespace

LexicalScopes::LexicalScopes(
    std::shared_ptr<const DIEGraph> dies,
    std::shared_ptr<const file::dwarf::ListTables<file::dwarf::Range>> rangeLists,
    FunctionLookup functionAt)
    : dies_(std::move(dies)), rangeLists_(std::move(rangeLists)),
      functionAt_(std::move(functionAt)) {}

expression::ScopeContext LexicalScopes::operator()(const EntryPredicate& accept,
                                                   const Location& location) const {
  const FullAddress& address = location.locAdr;
  const auto function = functionAt_(address);
  if (!function || !std::holds_alternative<file::dwarf::DIE_SubProgram<RefDIE>>(function->die))
    return expression::globalContext();
  const auto units =
      file::dwarf::matchParentKind(DW_Tag(DW_Tag::DW_TAG_compile_unit), function->node, *dies_);
  if (units.empty() || !isUnit(units.front().second))
    return expression::globalContext();
  const auto& [unitNode, unitEntry] = units.front();
  const auto& unit = std::get<CompileUnit>(unitEntry);

  // Opened from the subprogram inwards, one block a level; a graph read from
  // a file is a tree, so the descent ends.
  std::vector<expression::ScopeContextLevel> inward;
  common::Node node = function->node;
  ScopeEntry entry = function->die;
  while (true) {
    Visible visible;
    std::vector<std::pair<common::Node, ScopeEntry>> open;
    for (auto& [child, childEntry] : file::dwarf::childrenDIEsOf(node, *dies_)) {
      if (const auto* block = std::get_if<Block>(&childEntry)) {
        if (inScope(*rangeLists_, unit, *block, address))
          open.emplace_back(child, std::move(childEntry));
      } else if (accept(childEntry)) {
        visible.emplace_back(RefDIE{child}, std::move(childEntry));
      }
    }
    inward.push_back(expression::DIEContext{RefDIE{node}, std::move(entry), std::move(visible)});
    if (open.empty())
      break;
    if (open.size() > 1)
      common::reportDiagnostic("overlapping lexical scopes");
    node = open.front().first;
    entry = std::move(open.front().second);
  }

  expression::ScopeContext context{
      {std::make_move_iterator(inward.rbegin()), std::make_move_iterator(inward.rend())}, location};
  context.scopes.push_back(expression::DIEContext{RefDIE{unitNode}, unitEntry,
                                                  visibleChildren(*dies_, unitNode, accept)});
  // Built in place: moving a temporary level in makes GCC 12 warn that the
  // entry alternative's node may be uninitialized.
  context.scopes.emplace_back(std::in_place_type<expression::GlobalContext>);
  context.scopes.emplace_back(std::in_place_type<expression::OtherFileContexts>);
  return context;
}

std::optional<FoundObject> lookupObjectInScopes(const DIEGraph& dies,
                                                const file::dwarf::TagIndex& entries,
                                                const EntryPredicate& accept,
                                                const std::string& name,
                                                const expression::ScopeContext& context) {
  const auto& levels = context.scopes;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const auto* level = std::get_if<expression::DIEContext>(&levels[i]);
    if (!level) {
      const bool global = std::holds_alternative<expression::GlobalContext>(levels[i]);
      if (auto found = searchUnits(dies, entries, accept, name, global))
        return found;
      continue;
    }
    std::optional<Found> found;
    for (const auto& [ref, entry] : level->visible)
      if ((found = searchEntry(dies, accept, name, ref.refNode, entry, level->entry)))
        break;
    if (!found)
      continue;
    if (file::dwarf::declaration(found->second)) {
      // A block-scope declaration names the object of file scope or beyond:
      // go on from the compile unit's level.
      i = unitLevelFrom(levels, i + 1) - 1;
      continue;
    }
    const auto& unit = std::get<expression::DIEContext>(levels[unitLevelFrom(levels, i)]);
    return FoundObject{unit.entry, std::move(*found)};
  }
  return std::nullopt;
}

} // namespace vornale::debugger::kernel
