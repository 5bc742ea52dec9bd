// The tables behind the operations of the debug-information record, and
// their queries.

#include "debugger/symbols/debug_info.hpp"

namespace vornale::debugger::kernel {

// Builds the function table first, while dies and rangeLists can still be dereferenced, and only
// then moves both into scopes_; neither may be null. Members are initialised in the order the
// class declares them, so functions_ has to be declared before scopes_, which also copies it.
DebugTables::DebugTables(
    std::shared_ptr<const file::dwarf::DIEGraph> dies, const file::dwarf::TagIndex& entries,
    std::shared_ptr<const file::dwarf::ListTables<file::dwarf::Range>> rangeLists,
    std::shared_ptr<const file::dwarf::ListTables<file::dwarf::LocationListEntry>> locationLists,
    std::shared_ptr<const std::optional<info::SourceLineInfo>> lines, const SymbolEntries& symbols,
    const SymbolValueTable& values)
    : functions_(std::make_shared<const FunctionTable>(*dies, entries, *rangeLists)),
      names_(symbols, values,
             [lines = std::move(lines)](const FullAddress& address) -> std::optional<FullAddress> {
               // Two cases mean that there are no source lines: a null pointer and a pointer to an
               // empty optional. Both must be ruled out before the double dereference below.
               if (!lines || !*lines)
                 return std::nullopt;
               return info::sourceCodeStart(**lines, address);
             }),
      scopes_(std::move(dies), std::move(rangeLists),
              [functions = functions_](const FullAddress& address) {
                // The lambda shares ownership of the function table and does not capture this, so
                // it does not depend on where the DebugTables object lives.
                return functions->functionAt(address);
              }),
      locationLists_(std::move(locationLists)) {}

std::optional<SymbolEntry> DebugTables::symbolAddress(const common::Symbol& name) const {
  return names_.symbolAddress(name);
}

std::vector<SymbolEntry> DebugTables::symbolAddresses(const common::Symbol& name) const {
  return names_.symbolAddresses(name);
}

std::optional<std::int64_t> DebugTables::symbolValue(const common::Symbol& name) const {
  return names_.symbolValue(name);
}

std::optional<common::Symbol> DebugTables::locationSymbol(const FullAddress& address) const {
  return names_.locationSymbol(address);
}

std::optional<SymbolOffset> DebugTables::locationSymbolLE(const FullAddress& address) const {
  // The function table is passed along because functions can name an address too. With f covering
  // [0x100, 0x110) and a symbol start at 0x100, address 0x103 gives f with offset 3.
  return names_.locationSymbolLE(*functions_, address);
}

std::optional<SymbolOffset> DebugTables::locationAllSymbolsLE(const FullAddress& address) const {
  return names_.locationAllSymbolsLE(address);
}

std::optional<common::Symbol> DebugTables::lookupSymbolFromValue(std::int64_t value) const {
  return names_.lookupSymbolFromValue(value);
}

std::optional<FunctionHit> DebugTables::functionAt(const FullAddress& address) const {
  return functions_->functionAt(address);
}

Location DebugTables::sourceLocationFunction(const Location& location) const {
  return names_.sourceLocationFunction(*functions_, location);
}

expression::ScopeContext DebugTables::scopeContext(const EntryPredicate& accept,
                                                   const Location& location) const {
  return scopes_(accept, location);
}

std::vector<file::dwarf::LocationListEntry>
DebugTables::findLocations(const ScopeEntry& unit, file::dwarf::LocationListIndex index) const {
  // The qualification is needed: inside the class the plain name would find this member and not
  // the free function.
  return kernel::findLocations(*locationLists_, unit, index);
}

} // namespace vornale::debugger::kernel
