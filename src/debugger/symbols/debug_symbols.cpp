/*
 * Builds sorted tables from the debug entries, range lists and symbols of a program, and answers
 * queries by exact or nearest-key search. FunctionTable gathers code ranges through
 * appendSubprogramRanges and tells which subprogram covers an address. SymbolNames indexes the
 * symbols by address, by name and by value. Its locationSymbolLE joins the two, asking the
 * FunctionTable first and the symbols second. Data that is absent gives an empty answer, while an
 * entry of the wrong kind is an internal error.
 */
#include "debugger/symbols/debug_symbols.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "debugger/symbols/source_file.hpp"

#include <algorithm>
#include <array>
#include <variant>

namespace vornale::debugger::kernel {

namespace {

using file::dwarf::DW_LANG;
using Entry = file::dwarf::XDIE<file::dwarf::RefDIE>;
using CompileUnit = file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>;

// An absent code and a code outside the listed ones both give nothing, so callers can't tell them
// apart.
std::optional<common::Language> unitLanguage(const std::optional<DW_LANG>& code) {
  if (!code)
    return std::nullopt;
  switch (code->name()) {
  case DW_LANG::DW_LANG_C89:
  case DW_LANG::DW_LANG_C:
  case DW_LANG::DW_LANG_C99:
  case DW_LANG::DW_LANG_C11: return common::Language::C;
  case DW_LANG::DW_LANG_C_plus_plus:
  case DW_LANG::DW_LANG_C_plus_plus_03:
  case DW_LANG::DW_LANG_C_plus_plus_11:
  case DW_LANG::DW_LANG_C_plus_plus_14: return common::Language::CPP;
  case DW_LANG::DW_LANG_ASSEMBLY: return common::Language::Assembly;
  default: return std::nullopt;
  }
}

// A name's bytes as an interned symbol; ill-formed UTF-8 reads as U+FFFD.
common::Symbol nameSymbol(const std::string& bytes) {
  return translator::mkSymbol(common::wellFormedUtf8(bytes));
}

// The range-list base of the first compile unit above the node that has one.
std::optional<std::uint64_t> unitRangeBase(const file::dwarf::DIEGraph& dies,
                                           const file::dwarf::DIEGraph::Adjacency& parents) {
  // Goes one edge up only. A unit without a base is passed over and the search continues with the
  // next parent.
  for (const auto& [kind, parent] : parents) {
    const Entry* entry = dies.label(parent);
    if (!entry)
      continue;
    if (const auto* unit = std::get_if<CompileUnit>(entry); unit && unit->_cu_rnglists_base)
      return unit->_cu_rnglists_base;
  }
  return std::nullopt;
}

// The list at a signed index of a table whose indices run from 0.
template <typename T> const T* listAt(const std::vector<T>& lists, std::int64_t index) {
  // With four lists, indices 0 to 3 are valid, while -1 and 4 give null. The pointer returned
  // leads into the table and is valid only as long as that table is unchanged.
  if (index < 0 || static_cast<std::uint64_t>(index) >= lists.size())
    return nullptr;
  return &lists[static_cast<std::size_t>(index)];
}

// Stricter than isGlobal: a weak function does not count here.
bool isPublicFunction(const translator::SymbolBinding& binding,
                      const std::optional<translator::SymbolType>& type) {
  return std::holds_alternative<translator::Public>(binding) && type &&
         std::holds_alternative<translator::SymFunc>(*type);
}

// Whether the binding makes a name visible beyond its object: such a name
// is preferred among the function names of one address.
bool isGlobal(const translator::SymbolBinding& binding) {
  return std::holds_alternative<translator::Public>(binding) ||
         std::holds_alternative<translator::Weak>(binding);
}

} // namespace

common::Language sourceLanguage(const file::dwarf::CompileUnitEntries& units) {
  std::array<bool, 3> seen{}; // CPP, C, Assembly
  for (const auto& [node, entry] : units) {
    const auto* unit = std::get_if<CompileUnit>(&entry);
    if (!unit)
      continue;
    // RPN serves as the marker for "no known language", since unitLanguage never returns it. Such
    // a unit leaves no trace in `seen`.
    switch (unitLanguage(unit->_cu_language).value_or(common::Language::RPN)) {
    case common::Language::CPP: seen[0] = true; break;
    case common::Language::C: seen[1] = true; break;
    case common::Language::Assembly: seen[2] = true; break;
    case common::Language::RPN: break;
    }
  }
  // The order of these tests is the precedence, whatever the order of the units: an assembly unit
  // followed by a C unit gives C.
  if (seen[0])
    return common::Language::CPP;
  if (seen[1])
    return common::Language::C;
  if (seen[2])
    return common::Language::Assembly;
  // Also the answer for a program without any units.
  return common::Language::C;
}

void appendSubprogramRanges(const file::dwarf::DIEGraph& dies,
                            const file::dwarf::ListTables<file::dwarf::Range>& rangeLists,
                            common::Node node, const Entry& subprogram,
                            std::vector<FunctionRange>& out) {
  // The entry and the node are passed separately. The entry's kind is checked here, the node's
  // presence in the graph below; that the two belong together is up to the caller.
  if (!std::holds_alternative<file::dwarf::DIE_SubProgram<file::dwarf::RefDIE>>(subprogram))
    common::internalError("subprogram ranges: the entry is not a subprogram");
  const auto context = dies.context(node);
  if (!context)
    common::internalError("subprogram ranges: node " + std::to_string(node) +
                          " is not in the entry graph");
  // The unit is looked for once, when the first block with ranges needs it.
  std::optional<std::optional<std::uint64_t>> base;
  // Only direct children count. A block nested in another block adds no range of its own.
  for (const auto& [kind, child] : context->successors) {
    if (kind != file::dwarf::EdgeKind::Child)
      continue;
    const Entry* entry = dies.label(child);
    if (!entry)
      continue;
    const auto* block = std::get_if<file::dwarf::DIE_LexicalBlock<file::dwarf::RefDIE>>(entry);
    if (!block || !block->_lexical_block_ranges)
      continue;
    // The outer optional tells whether the search was made, the inner one whether it found a base.
    // A failed search is thus remembered and not repeated for each block.
    if (!base)
      base = unitRangeBase(dies, context->predecessors);
    if (!*base)
      continue;
    // A base without a table, like an index without a list below, skips this block and leaves the
    // others to be read.
    const auto table = rangeLists.find(**base);
    if (table == rangeLists.end())
      continue;
    const auto* list = listAt(table->second, block->_lexical_block_ranges->unRangeListIndex);
    if (!list)
      continue;
    // A block with two ranges yields two elements, each with its own copy of the subprogram's
    // entry.
    for (const auto& range : *list)
      out.push_back(FunctionRange{range.start, range.end, node, subprogram});
  }
}

const std::vector<file::dwarf::LocationListEntry>&
findLocations(const file::dwarf::ListTables<file::dwarf::LocationListEntry>& locationLists,
              const Entry& unit, file::dwarf::LocationListIndex index) {
  // Static, because the function returns a reference: the empty list has to outlive the call. Any
  // other result refers into `locationLists`, which the caller must keep alive.
  static const std::vector<file::dwarf::LocationListEntry> none;
  const auto* compileUnit = std::get_if<CompileUnit>(&unit);
  if (!compileUnit)
    common::internalError("expecting TU, got " + common::show(file::dwarf::dieTag(unit)));
  if (!compileUnit->_cu_loclists_base)
    return none;
  const auto table = locationLists.find(*compileUnit->_cu_loclists_base);
  if (table == locationLists.end())
    return none;
  // The index counts within this unit's table, so the same index may mean different lists in two
  // units.
  const auto* list = listAt(table->second, index.unLocationListIndex);
  return list ? *list : none;
}

FunctionTable::FunctionTable(const file::dwarf::DIEGraph& dies,
                             const file::dwarf::TagIndex& entries,
                             const file::dwarf::ListTables<file::dwarf::Range>& rangeLists) {
  const auto subprograms =
      entries.find(file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_subprogram).code());
  // A program without subprogram entries leaves the table empty, and functionAt then finds
  // nothing.
  if (subprograms == entries.end())
    return;
  std::vector<FunctionRange> found;
  for (const auto& [node, entry] : subprograms->second)
    appendSubprogramRanges(dies, rangeLists, node, entry, found);
  // A later range with the same begin replaces the earlier one, end included. The entry can be
  // moved out because `found` is discarded afterwards.
  for (auto& range : found)
    ranges_.insertOrAssign(range.begin, Extent{range.end, range.node, std::move(range.subprogram)});
}

std::optional<FunctionHit> FunctionTable::functionAt(const FullAddress& address) const {
  // Only the range with the nearest begin is tried. With [0x100, 0x200) and [0x120, 0x130) in the
  // table, 0x150 finds the second, which ends before it, and the result is nothing; there is no
  // step back to the first. The end itself is outside the range.
  const auto* nearest = ranges_.nearestAtOrBelow(address);
  if (!nearest || !(address < nearest->second.end))
    return std::nullopt;
  // The distance is from this range's begin, not from the subprogram's first range: 0x304 in a
  // range that begins at 0x300 gives 4.
  return FunctionHit{nearest->second.node, nearest->second.subprogram,
                     address._address._unAddress - nearest->first._address._unAddress};
}

SymbolNames::SymbolNames(const SymbolEntries& symbols, const SymbolValueTable& values,
                         SourceCodeStart codeStart)
    : symbols_(symbols), values_(values), codeStart_(std::move(codeStart)) {
  // Function names of every binding: a stop in a local function (an
  // assembler label that is not public, an RPN program's global label) is
  // named by it, not by a public name further up.
  std::map<FullAddress, bool> globalAt;
  // The map yields names in ascending byte order. The choices below among several names of one
  // address rely on it.
  for (const auto& [name, entry] : symbols) {
    const common::Symbol symbol = nameSymbol(name);
    const bool function = entry.type && std::holds_alternative<translator::SymFunc>(*entry.type);
    if (function) {
      const bool global = isGlobal(entry.binding);
      // globalAt remembers for each address whether the name kept so far is public or weak.
      const auto [kept, fresh] = globalAt.try_emplace(entry.address, global);
      // A name is replaced unless it is global and the new one is not. For a local "a", a public
      // "b" and a local "c" at one address, "a" is stored first, "b" replaces it, and "c" is
      // refused.
      if (fresh || global || !kept->second) {
        kept->second = global;
        functions_.insertOrAssign(entry.address, symbol);
      }
    }
    // Each address's names go in descending byte order.
    std::vector<NamedEntry> named{NamedEntry{symbol, entry.binding, entry.type}};
    // The new name goes in front of those already held. As names arrive in ascending order, "a"
    // and then "b" end up as "b", "a".
    if (const auto held = allSymbols_.all().find(entry.address); held != allSymbols_.all().end())
      named.insert(named.end(), held->second.begin(), held->second.end());
    allSymbols_.insertOrAssign(entry.address, std::move(named));
  }
  // Names come in ascending order and each overwrites the last, so of "a" and "b" with the value
  // 5, "b" remains.
  for (const auto& [name, value] : values)
    byValue_.insert_or_assign(value, nameSymbol(name));
}

std::optional<common::Symbol> SymbolNames::locationSymbol(const FullAddress& address) const {
  const auto found = functions_.all().find(address);
  if (found == functions_.all().end())
    return std::nullopt;
  return found->second;
}

std::optional<SymbolOffset> SymbolNames::locationSymbolLE(const FunctionTable& functions,
                                                          const FullAddress& address) const {
  // Debug information takes precedence over the symbol table. A subprogram that covers the address
  // but has no name falls through to the symbols.
  if (const auto hit = functions.functionAt(address)) {
    const auto* subprogram =
        std::get_if<file::dwarf::DIE_SubProgram<file::dwarf::RefDIE>>(&hit->die);
    if (subprogram && subprogram->_sub_program_name)
      return SymbolOffset{nameSymbol(*subprogram->_sub_program_name), hit->offset};
  }
  const auto* nearest = functions_.nearestAtOrBelow(address);
  if (!nearest)
    return std::nullopt;
  // The limit applies only if a code start function was given and it knows the address. If the
  // code holding 0x210 starts at 0x200, a nearest symbol at 0x1f0 is rejected; without a known
  // start it would name the address with offset 0x20.
  if (codeStart_)
    if (const std::optional<FullAddress> start = codeStart_(address);
        start && nearest->first._address < start->_address)
      return std::nullopt;
  return SymbolOffset{nearest->second,
                      address._address._unAddress - nearest->first._address._unAddress};
}

std::optional<SymbolOffset> SymbolNames::locationAllSymbolsLE(const FullAddress& address) const {
  const auto* nearest = allSymbols_.nearestAtOrBelow(address);
  if (!nearest)
    return std::nullopt;
  const auto& named = nearest->second;
  // The names are stored in descending order, so the first match is the public function that sorts
  // last.
  const auto chosen = std::ranges::find_if(
      named, [](const NamedEntry& e) { return isPublicFunction(e.binding, e.type); });
  // Taking the front is valid because the constructor never stores an empty list.
  const NamedEntry& entry = chosen == named.end() ? named.front() : *chosen;
  return SymbolOffset{entry.symbol,
                      address._address._unAddress - nearest->first._address._unAddress};
}

Location SymbolNames::sourceLocationFunction(const FunctionTable& functions,
                                             Location location) const {
  const auto named = locationSymbolLE(functions, location.locAdr);
  // A location with no name found has its function cleared, so a value set by an earlier query
  // does not survive.
  location.locFunction =
      named ? std::optional(info::symbolToFunctionInfo(named->symbol)) : std::nullopt;
  return location;
}

std::optional<SymbolEntry> SymbolNames::symbolAddress(const common::Symbol& name) const {
  const auto [first, last] = symbols_.equal_range(name.text());
  if (first == last)
    return std::nullopt;
  // Entries with equal names keep their insertion order in a multimap, so "first" is the order in
  // which the symbols were added.
  const auto global =
      std::find_if(first, last, [](const auto& named) { return isGlobal(named.second.binding); });
  // With no public or weak entry the search ends at `last`, which must not be dereferenced; the
  // first local entry is taken instead.
  return (global == last ? first : global)->second;
}

std::vector<SymbolEntry> SymbolNames::symbolAddresses(const common::Symbol& name) const {
  // Stays empty for an unknown name, so callers get no separate sign of failure.
  std::vector<SymbolEntry> entries;
  const auto [first, last] = symbols_.equal_range(name.text());
  for (auto named = first; named != last; ++named)
    entries.push_back(named->second);
  return entries;
}

std::optional<std::int64_t> SymbolNames::symbolValue(const common::Symbol& name) const {
  const auto found = values_.find(name.text());
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

std::optional<common::Symbol> SymbolNames::lookupSymbolFromValue(std::int64_t value) const {
  const auto found = byValue_.find(value);
  if (found == byValue_.end())
    return std::nullopt;
  return found->second;
}

} // namespace vornale::debugger::kernel
