#pragma once
// The C type that a typedef name or a struct, union or enum tag stands for
// at a place of the program: the entry that declares it in the innermost
// scope of the context that declares it, else among the file-scope entries
// of all compile units in unit order. The names of other files are never
// searched.

#include "common/language.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/debug_scopes.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_tree.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

// A type part and its annotation, to which the caller adds qualifiers. The
// annotation is always the declaring entry.
using FoundType =
    std::pair<translator::compiler::XType<expression::TypeAnnotation>, expression::TypeAnnotation>;

namespace type_lookup_detail {
struct Sources {
  const file::dwarf::DIEGraph& dies;
  const file::dwarf::TagIndex& entries;
  common::Language language;
};
std::optional<FoundType>
findTypeInContext(const Sources& sources, const EntryPredicate& accept,
                  const std::vector<expression::ScopeContextLevel>& levels);
std::optional<FoundType> knownTypedefName(const Sources& sources,
                                          const expression::ScopeContext& context,
                                          const std::string& name);
std::optional<FoundType>
knownTaggedType(const Sources& sources, const expression::ScopeContext& context,
                const translator::compiler::XType<expression::TypeAnnotation>& type);
std::vector<std::string> typedefNames(const file::dwarf::TagIndex& entries);

template <typename R> Sources sources(const DebugInfo<R>& info) {
  return {*info._dies, *info._entries, *info._sourceLanguage};
}
} // namespace type_lookup_detail

// The type of the first entry that `accept` admits, through the levels in
// order: the visible entries of a scope level in their order, then, at the
// global level, the children of the compile units; the global level ends
// the search. An enumeration comes without its constants and its underlying
// type; a typedef with its target converted.
template <typename R>
std::optional<FoundType>
findTypeInContext(const DebugInfo<R>& info, const EntryPredicate& accept,
                  const std::vector<expression::ScopeContextLevel>& levels) {
  return type_lookup_detail::findTypeInContext(type_lookup_detail::sources(info), accept, levels);
}

// The typedef of that name (exactly), among the typedefs with a target.
template <typename R>
std::optional<FoundType> knownTypedefName(const DebugInfo<R>& info,
                                          const expression::ScopeContext& context,
                                          const std::string& name) {
  return type_lookup_detail::knownTypedefName(type_lookup_detail::sources(info), context, name);
}

// The declaration of the tag that a struct, union, class or enum type
// carries: the first record or enumeration whose tag name is the tag's,
// whatever its kind. Nothing, without a search, for an anonymous tag or a
// type of any other kind.
template <typename R>
std::optional<FoundType>
knownTaggedType(const DebugInfo<R>& info, const expression::ScopeContext& context,
                const translator::compiler::XType<expression::TypeAnnotation>& type) {
  return type_lookup_detail::knownTaggedType(type_lookup_detail::sources(info), context, type);
}

// The names of the program's typedefs that have a target, in any scope,
// each once and in name order: the names an expression may use as types.
template <typename R> std::vector<std::string> typedefNames(const DebugInfo<R>& info) {
  return type_lookup_detail::typedefNames(*info._entries);
}

} // namespace vornale::debugger::kernel
