/*
 * Finds the type that a typedef name or a tag denotes by searching the debug entries, and pairs it
 * with the entry that declares it. The two lookups by name each build a predicate and pass it to
 * findTypeInContext, which goes through the scope levels in the order given. The first entry
 * admitted goes to makeType, which builds the compiler's form of the type. The graph, the tag
 * index and the language come from the Sources passed along.
 */
#include "debugger/symbols/debug_type_lookup.hpp"

#include "common/overloaded.hpp"
#include "file/dwarf/tag.hpp"

#include <set>
#include <variant>

namespace vornale::debugger::kernel::type_lookup_detail {

namespace {

using namespace file::dwarf;
using expression::HasDIE;
using expression::TypeAnnotation;
namespace tc = translator::compiler;

// The type that the entry declares; nothing for a typedef without a name or
// a target, and for kinds that declare no type name.
std::optional<FoundType> makeType(const Sources& sources, common::Node node,
                                  const DebugEntry& entry) {
  const RefDIE ref{node};
  // The node is the tag's identity, so two entries with the same tag name remain different types.
  const auto tag = [&](const std::optional<std::string>& name) {
    return tc::Tag{tc::TagIdent{node}, tagNameOf(sources.language, name)};
  };
  const auto found = [&](tc::XType<TypeAnnotation> type) -> std::optional<FoundType> {
    return FoundType{std::move(type), HasDIE{ref, entry}};
  };
  return std::visit(
      common::overloaded{
          [&](const DIE_EnumerationType<RefDIE>& d) {
            return found(tc::Enum<TypeAnnotation>{tag(d._enum_type_name), {}, std::nullopt});
          },
          [&](const DIE_Typedef<RefDIE>& d) -> std::optional<FoundType> {
            // Both members are dereferenced below, so a typedef lacking either one gives no type.
            if (!d._typedef_name || !d._typedef_ref_type)
              return std::nullopt;
            return found(tc::Typedef<TypeAnnotation>{
                *d._typedef_name,
                types_detail::dqtFromRef(sources.dies, sources.language, *d._typedef_ref_type)});
          },
          [&](const DIE_Record<RefDIE>& d) {
            return found(recordType(d._record_kind, tag(d._record_name)));
          },
          [](const auto&) -> std::optional<FoundType> { return std::nullopt; },
      },
      entry);
}

// The first child of the compile units, in unit order, that `accept` admits.
std::optional<FoundType> findGlobally(const Sources& sources, const EntryPredicate& accept) {
  // Only direct children of a unit are tried, so types declared inside a function are not found
  // here. The first admitted entry ends the search even if makeType gives nothing for it, so a
  // predicate should admit only entries that can become a type.
  const auto units = sources.entries.find(DW_Tag(DW_Tag::DW_TAG_compile_unit).code());
  if (units == sources.entries.end())
    return std::nullopt;
  for (const auto& [unit, unitEntry] : units->second)
    for (const auto& [node, entry] : childrenDIEsOf(unit, sources.dies))
      if (accept(entry))
        return makeType(sources, node, entry);
  return std::nullopt;
}

// Names pass through tagNameOf, as they do in makeType, so that both sides of a comparison are
// formed alike.
std::optional<std::string> declaredTagName(common::Language language, const DebugEntry& entry) {
  if (const auto* record = std::get_if<DIE_Record<RefDIE>>(&entry))
    return tagNameOf(language, record->_record_name);
  if (const auto* enumeration = std::get_if<DIE_EnumerationType<RefDIE>>(&entry))
    return tagNameOf(language, enumeration->_enum_type_name);
  return std::nullopt;
}

// The pointer refers into the argument and is valid only as long as that lives. It is null for
// types without a tag.
const tc::Tag* tagOf(const tc::XType<TypeAnnotation>& type) {
  return std::visit(common::overloaded{
                        [](const tc::Struct& t) { return &t.tag; },
                        [](const tc::Union& t) { return &t.tag; },
                        [](const tc::Class& t) { return &t.tag; },
                        [](const tc::Enum<TypeAnnotation>& t) { return &t.tag; },
                        [](const auto&) -> const tc::Tag* { return nullptr; },
                    },
                    type);
}

} // namespace

std::optional<FoundType>
findTypeInContext(const Sources& sources, const EntryPredicate& accept,
                  const std::vector<expression::ScopeContextLevel>& levels) {
  for (const auto& level : levels) {
    // The global level ends the search, found or not; levels after it are never reached.
    if (std::holds_alternative<expression::GlobalContext>(level))
      return findGlobally(sources, accept);
    if (const auto* scope = std::get_if<expression::DIEContext>(&level))
      for (const auto& [ref, entry] : scope->visible)
        if (accept(entry))
          return makeType(sources, ref.refNode, entry);
  }
  return std::nullopt;
}

std::optional<FoundType> knownTypedefName(const Sources& sources,
                                          const expression::ScopeContext& context,
                                          const std::string& name) {
  return findTypeInContext(
      sources,
      [&](const DebugEntry& entry) {
        // Requiring a target here keeps a typedef that makeType would refuse from hiding a usable
        // one further on. An absent name compares unequal to any string.
        const auto* alias = std::get_if<DIE_Typedef<RefDIE>>(&entry);
        return alias && alias->_typedef_ref_type && alias->_typedef_name == name;
      },
      context.scopes);
}

std::vector<std::string> typedefNames(const TagIndex& entries) {
  // The set sorts the names and drops duplicates, which occur when several units declare the same
  // typedef.
  std::set<std::string> names;
  if (const auto typedefs = entries.find(DW_Tag(DW_Tag::DW_TAG_typedef).code());
      typedefs != entries.end())
    for (const auto& [node, entry] : typedefs->second)
      if (const auto* alias = std::get_if<DIE_Typedef<RefDIE>>(&entry);
          alias && alias->_typedef_name && alias->_typedef_ref_type)
        names.insert(*alias->_typedef_name);
  return {names.begin(), names.end()};
}

std::optional<FoundType> knownTaggedType(const Sources& sources,
                                         const expression::ScopeContext& context,
                                         const tc::XType<TypeAnnotation>& type) {
  const tc::Tag* wanted = tagOf(type);
  // This check is essential: declaredTagName gives nothing for entries that are neither records
  // nor enumerations, and two empty optionals compare equal, so an untagged type would match the
  // first such entry.
  if (!wanted || !wanted->tagName)
    return std::nullopt;
  return findTypeInContext(
      sources,
      [&](const DebugEntry& entry) {
        // Only the names are compared, not the kinds, so a wanted struct can be answered by a
        // union or an enumeration with the same tag.
        return declaredTagName(sources.language, entry) == wanted->tagName;
      },
      context.scopes);
}

} // namespace vornale::debugger::kernel::type_lookup_detail
