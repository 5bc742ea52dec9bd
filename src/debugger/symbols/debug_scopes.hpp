#pragma once
// The lexical scopes open at a code location and the object a name denotes
// in them. The scopes are those of the subprogram whose code holds the
// location: the innermost lexical block that contains it, the blocks around
// it, the subprogram, its compile unit, then the global levels. A name is
// looked up through those levels by C's visibility rules: local scopes first,
// a block-scope `extern` declaration defers to file scope, and external
// objects win over the file-local objects of other files.

#include "common/address.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/debug_symbols.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_tree.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vornale::debugger::kernel {

using ScopeEntry = file::dwarf::XDIE<file::dwarf::RefDIE>;
// The caller's choice of the entries a scope offers or a name may denote.
using EntryPredicate = std::function<bool(const ScopeEntry&)>;
// The subprogram whose code contains an address.
using FunctionLookup = std::function<std::optional<FunctionHit>(const FullAddress&)>;
// An object found by name: its compile unit's entry and its node with its entry.
using FoundObject = file::dwarf::DIEObject<ScopeEntry, file::dwarf::RefDIE>;

// The scopes of a program's code locations, from its entry graph, its range
// lists (which give the lexical blocks' extents) and its function lookup.
class LexicalScopes {
public:
  LexicalScopes(std::shared_ptr<const file::dwarf::DIEGraph> dies,
                std::shared_ptr<const file::dwarf::ListTables<file::dwarf::Range>> rangeLists,
                FunctionLookup functionAt);

  // The scopes at the location's address, each offering the non-block
  // children of its entry that `accept` admits; `globalContext` where no
  // subprogram within a compile unit holds the address. Of sibling blocks
  // that all contain the address the first is entered, after the line
  // "overlapping lexical scopes" on standard error.
  expression::ScopeContext operator()(const EntryPredicate& accept, const Location& location) const;

private:
  std::shared_ptr<const file::dwarf::DIEGraph> dies_;
  std::shared_ptr<const file::dwarf::ListTables<file::dwarf::Range>> rangeLists_;
  FunctionLookup functionAt_;
};

// The first entry that the name denotes through the levels of the context,
// innermost first, among the entries `accept` admits; nothing when no level
// has one. `entries` gives the compile units that the global levels search.
std::optional<FoundObject> lookupObjectInScopes(const file::dwarf::DIEGraph& dies,
                                                const file::dwarf::TagIndex& entries,
                                                const EntryPredicate& accept,
                                                const std::string& name,
                                                const expression::ScopeContext& context);

} // namespace vornale::debugger::kernel
