#pragma once
// The lexical scopes open at a code location, innermost first, as the
// expression front end looks names up in them: each scope opened by a
// debugging-information entry with the entries it offers, then the global
// names of the program and last the names of its other files.

#include "debugger/location.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {

// The names that the program makes visible in every file.
struct GlobalContext {
  friend bool operator==(const GlobalContext&, const GlobalContext&) = default;
};

// The names of the other compile units, file-local ones included.
struct OtherFileContexts {
  friend bool operator==(const OtherFileContexts&, const OtherFileContexts&) = default;
};

// One scope opened by an entry (a lexical block, a subprogram or a compile
// unit): the entry's node, the entry, and the entries it offers for lookup
// with their nodes, in child order.
struct DIEContext {
  file::dwarf::RefDIE node;
  file::dwarf::XDIE<file::dwarf::RefDIE> entry;
  std::vector<std::pair<file::dwarf::RefDIE, file::dwarf::XDIE<file::dwarf::RefDIE>>> visible;
  friend bool operator==(const DIEContext&, const DIEContext&) = default;
};

using ScopeContextLevel = std::variant<GlobalContext, OtherFileContexts, DIEContext>;

struct ScopeContext {
  std::vector<ScopeContextLevel> scopes;
  std::optional<Location> scopeLocation;
};

// The context of no code location: the global names, then the other files'.
inline ScopeContext globalContext() {
  return {{GlobalContext{}, OtherFileContexts{}}, std::nullopt};
}

} // namespace vornale::debugger::expression
