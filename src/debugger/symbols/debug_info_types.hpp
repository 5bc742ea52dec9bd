#pragma once
// The C types of the loaded program: a DWARF type entry, named by its
// reference, becomes a qualified C type whose levels are annotated with the
// entries they were made from; record types get their member layouts from
// their member entries. A call converts the whole type it names, except the
// members of records, which carry only their tag, so that a record that
// points to itself converts without recursion. Nothing is kept between calls.
//
// The debugging information comes from a file, so every failure to convert
// it (a reference to no entry, a cycle of references, a type the C type
// model cannot express) is a BadDebugInfo whose text the user reads.

#include "common/language.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_tree.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_layout.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

// Debugging information that the debugger cannot turn into C types.
class BadDebugInfo : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using DebugEntry = file::dwarf::XDIE<file::dwarf::RefDIE>;

// The lines "bad DWARF: cannot lookup reference" and "no debug information
// loaded", each written on standard error at most once per run, by
// whichever thread needs it first.
class OnceReports {
public:
  void cannotLookupReference();
  void noDebugInformation();
  // Lets the lines be written again; for tests.
  void reset();

private:
  std::atomic<bool> cannotLookupReference_{false};
  std::atomic<bool> noDebugInformation_{false};
};
OnceReports& onceReports();

// An integer attribute value as a constant: a signed one as it is, an
// unsigned one as the same 64 bits in two's complement. Nothing for any
// other kind of value.
std::optional<translator::expr::Expr>
dwarfToValue(const file::dwarf::DW_Value<file::dwarf::RefDIE>& value);
// The constant of an enumerator entry with a name and an integer value.
std::optional<translator::compiler::EnumConst> enumeratorConstant(const DebugEntry& entry);
std::optional<translator::compiler::EnumConst>
enumeratorConstantOfNode(const std::pair<common::Node, DebugEntry>& node);

// The tag name of a record or enumeration named `name`: the keyword of
// "struct point" dropped, a bare "struct", "union" or "enum" (and "class" in
// C++) anonymous, any other name as it is.
std::optional<std::string> tagNameOf(common::Language language,
                                     const std::optional<std::string>& name);

// The type of one named entry of the program, converted on its first read
// and kept. A conversion that fails keeps nothing: every read tries again
// and raises its failure again.
class NamedType {
public:
  NamedType(std::shared_ptr<const file::dwarf::DIEGraph> dies, common::Language language,
            file::dwarf::RefDIE ref, DebugEntry entry);
  const expression::DQT& type() const;

private:
  std::shared_ptr<const file::dwarf::DIEGraph> dies_;
  common::Language language_;
  file::dwarf::RefDIE ref_;
  DebugEntry entry_;
  mutable std::once_flag converted_;
  mutable std::optional<expression::DQT> type_;
};

// The named entries of the program by name, whatever their kind. Of the
// entries that share a name, the one of the higher tag code wins, and of one
// tag, the one at the higher offset.
using TypeMap = std::map<std::string, NamedType>;

// The map of the entries that the index files under `tags`; no type is
// converted yet.
std::shared_ptr<const TypeMap> newTypeMap(std::shared_ptr<const file::dwarf::DIEGraph> dies,
                                          common::Language language,
                                          const file::dwarf::TagIndex& entries,
                                          const std::set<std::int64_t>& tags);

// The struct, union or class type of that record kind, with the tag.
translator::compiler::XType<expression::TypeAnnotation> recordType(file::dwarf::RecordKind kind,
                                                                   translator::compiler::Tag tag);

namespace types_detail {
expression::DQT dqtFromRef(const file::dwarf::DIEGraph& dies, common::Language language,
                           const file::dwarf::RefDIE& ref);
std::optional<expression::DQT> dqtFromRefSafe(const file::dwarf::DIEGraph& dies,
                                              common::Language language,
                                              const file::dwarf::RefDIE& ref);
expression::DQT dqtFromRef_dieType(const file::dwarf::DIEGraph& dies, common::Language language,
                                   const file::dwarf::RefDIE& ref, const DebugEntry& entry);
std::optional<expression::DQT> dqtFromRef_dieTypeSafe(const file::dwarf::DIEGraph& dies,
                                                      common::Language language,
                                                      const file::dwarf::RefDIE& ref,
                                                      const DebugEntry& entry);
std::optional<translator::compiler::RecordLayout<expression::DQT>>
recordLayout(const expression::TypeSystem& types, const file::dwarf::DIEGraph& dies,
             common::Language language, const expression::DQT& type);
} // namespace types_detail

template <typename R>
translator::compiler::Tag newTag(const DebugInfo<R>& info, const std::optional<std::string>& name,
                                 translator::compiler::TagIdent ident) {
  return {ident, tagNameOf(*info._sourceLanguage, name)};
}

// The type of the entry that the reference names; a kind of entry that
// makes no type gives `void` annotated with the entry, after the line
// "unexpected DWARF DIE type: " and the entry's tag on standard error.
template <typename R>
expression::DQT dqtFromRef(const DebugInfo<R>& info, const file::dwarf::RefDIE& ref) {
  return types_detail::dqtFromRef(*info._dies, *info._sourceLanguage, ref);
}
// Nothing where the reference names no entry or the entry makes no type.
template <typename R>
std::optional<expression::DQT> dqtFromRefSafe(const DebugInfo<R>& info,
                                              const file::dwarf::RefDIE& ref) {
  return types_detail::dqtFromRefSafe(*info._dies, *info._sourceLanguage, ref);
}
// The same for an entry already at hand, `ref` naming it.
template <typename R>
expression::DQT dqtFromRef_dieType(const DebugInfo<R>& info, const file::dwarf::RefDIE& ref,
                                   const DebugEntry& entry) {
  return types_detail::dqtFromRef_dieType(*info._dies, *info._sourceLanguage, ref, entry);
}
template <typename R>
std::optional<expression::DQT> dqtFromRef_dieTypeSafe(const DebugInfo<R>& info,
                                                      const file::dwarf::RefDIE& ref,
                                                      const DebugEntry& entry) {
  return types_detail::dqtFromRef_dieTypeSafe(*info._dies, *info._sourceLanguage, ref, entry);
}

// The entry of the reference, or DIE_NoDIE (after "no debug information
// loaded" without debugging information, "bad DWARF: cannot lookup
// reference" for a reference to no entry).
DebugEntry safeLookupDIE(const file::dwarf::DIEGraph* dies, const file::dwarf::RefDIE& ref);
template <typename R>
DebugEntry safeLookupDIE(const DebugInfo<R>* info, const file::dwarf::RefDIE& ref) {
  return safeLookupDIE(info ? info->_dies.get() : nullptr, ref);
}

// The annotation of the level that the type's typedef layers stand for.
const expression::TypeAnnotation& resolvedAnnotation(const expression::DQT& type);

// The members of the record that the type stands for, through its typedef
// layers: nothing for a type the debugger made itself or one that is no
// record of the debugging information. A member without a type is an `int`
// of `types`.
template <typename R>
std::optional<translator::compiler::RecordLayout<expression::DQT>>
recordLayout(const expression::TypeSystem& types, const DebugInfo<R>& info,
             const expression::DQT& type) {
  return types_detail::recordLayout(types, *info._dies, *info._sourceLanguage, type);
}

} // namespace vornale::debugger::kernel
