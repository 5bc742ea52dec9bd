#pragma once
// The symbol side of the relocatable object writer: which symbols an
// object's symbol table holds, in which order and with which numbers; the
// extension symbols made for relocation targets without a symbol of their
// own; how a relocation target becomes a symbol and an addend; and the
// encoding of the relocation entries.

#include "common/bytes.hpp"
#include "common/clang/arch.hpp"
#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "file/elf/data.hpp"
#include "file/elf/encode.hpp"
#include "file/elf/put.hpp"
#include "file/elf/section_record.hpp"
#include "object/assembler/section.hpp"
#include "object/relocation.hpp"
#include "translator/assembler/environment.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::elf {

// One of the unit's named symbols, its value read where the unit keeps it.
struct NamedSymbol {
  common::Symbol name;
  const translator::assembler::SymbolValue& value;
};
// The unit's named symbols, in ascending symbol (interning) order, each
// name once.
using SymbolList = std::vector<NamedSymbol>;
// Each program section's fragment to its section index.
using FragmentMap = std::map<translator::assembler::FragmentID, SectionIndex>;
using ObjectRelocation = Relocation<SymbolIdent>;

// An input error found while the object is written, at its source position.
struct ObjectDiagnostic {
  common::SourcePos position;
  std::string message;
  bool operator==(const ObjectDiagnostic&) const = default;
};

// The section index of a fragment; an internal error ("unable to look up
// fragment id " and the id) for a fragment without a section.
SectionIndex fragmentSection(const FragmentMap& fragments, translator::assembler::FragmentID id);

// Keys to values, held as pairs sorted by key and found by binary search:
// the object's symbol tables are built once and then only read, so they
// take one block each instead of a node per entry.
template <typename Key, typename Value> class SortedTable {
public:
  using Entry = std::pair<Key, Value>;

  SortedTable() = default;
  // The table of the pairs, in any order; of two pairs with one key the
  // later one counts.
  explicit SortedTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
    if (!std::is_sorted(entries_.begin(), entries_.end(), byKey))
      std::stable_sort(entries_.begin(), entries_.end(), byKey);
    // Keeps the last pair of each run of one key.
    auto kept = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const auto next = std::next(it);
      if (next == entries_.end() || next->first != it->first)
        *kept++ = std::move(*it);
    }
    entries_.erase(kept, entries_.end());
  }

  // The value of the key, or null.
  const Value* find(const Key& key) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, const Key& k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
  }
  // The value of the key; std::out_of_range for a key not in the table.
  const Value& at(const Key& key) const {
    if (const Value* value = find(key))
      return *value;
    throw std::out_of_range("SortedTable::at: a key not in the table");
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

private:
  static bool byKey(const Entry& a, const Entry& b) { return a.first < b.first; }
  std::vector<Entry> entries_;
};

// A named symbol's entry of the table, its name still as a symbol. Its
// binding and type are read from the symbol's value where the unit keeps
// it, which outlives the entries.
struct NamedSymbolEntry {
  common::Symbol st_name;
  SectionIndex st_shndx;
  std::uint64_t st_value;
  const translator::assembler::SymbolValue* symbol;
};

// The symbols of the table: the local part (SymbolLocal 1, 2, ...) and the
// global part (SymbolGlobal 1, 2, ...), each in ascending symbol order.
struct ObjectSymbols {
  std::vector<NamedSymbolEntry> locals;
  std::vector<NamedSymbolEntry> globals;
  // The symbols left out of the table, in ascending symbol order; the
  // string table still holds their names.
  std::vector<common::Symbol> omitted;
  // (section, value) of the entries defined in a section of the file to the
  // last such entry in table order. Weak definitions are left out: the
  // linker may replace them, which would move a relocation's target.
  SortedTable<std::pair<SectionIndex, std::uint64_t>, SymbolIdent> locations;
  // Non-local symbols whose value cannot be represented; they are left out.
  std::vector<ObjectDiagnostic> diagnostics;
};

// The named symbols of an environment, read in place; local and anonymous
// labels are left out.
SymbolList namedSymbols(const translator::assembler::Environment& environment);

// A public or external symbol whose value the table cannot hold (outside
// 32 signed bits, or a label outside the `addressBits` address space) is
// reported and left out.
ObjectSymbols objectSymbols(const SymbolList& symbols, const FragmentMap& fragments,
                            bool weakSymbols, std::int64_t addressBits);

// The number of a named symbol of the table, found in its part; nothing for
// a symbol left out or not named.
std::optional<SymbolIdent> namedSymbolIdent(const ObjectSymbols& symbols, common::Symbol name);

// What relocation targets are resolved against.
struct TargetContext {
  const ObjectSymbols& symbols;
  const FragmentMap& fragments;
  // The names of the sections that debug relocations may name, by index.
  const std::vector<common::Bytes>& sectionNames;
  translator::clang::Arch arch;
};

// The symbol of the key, made (SymbolLocal after the local entries and the
// extension symbols made before it) when it does not exist yet.
std::pair<ExtensionSymTab, SymbolIdent>
extensionSymbol(const ObjectSymbols& symbols, ExtensionSymTab table, const ExtSymKey& key);

// The symbol a relocation target refers to.
std::pair<ExtensionSymTab, SymbolIdent> resolveTarget(const TargetContext& context,
                                                      ExtensionSymTab table,
                                                      const translator::RelSymbol& target);

// The relocation entries of a node's requests, sorted by offset (stable),
// for a node starting at `nodeOffset` in its section.
std::pair<ExtensionSymTab, std::vector<ObjectRelocation>>
nodeRelocations(const TargetContext& context, ExtensionSymTab table, std::uint64_t nodeOffset,
                std::int64_t opcodeByteSize,
                const std::vector<translator::RelocationExpr>& requests,
                const common::Pos<>& position);

// nodeRelocations' entries appended to `out`, the extension symbols they
// make added to `table`.
void appendNodeRelocations(const TargetContext& context, ExtensionSymTab& table,
                           std::uint64_t nodeOffset, std::int64_t opcodeByteSize,
                           const std::vector<translator::RelocationExpr>& requests,
                           const common::Pos<>& position, std::vector<ObjectRelocation>& out);

// The request of a fragment's shadow; an internal error ("unable to find
// shadow relocation") when the target has no shadow relocation.
translator::RelocationExpr shadowRequest(const std::optional<translator::RelID>& shadowRelID,
                                         const translator::RelocationTable& relocations,
                                         const translator::expr::Expr& expr);

// The relocation of an address field of a debug or vendor section.
std::pair<ExtensionSymTab, ObjectRelocation>
addressRelocation(const TargetContext& context, translator::RelID addressRelID,
                  std::uint64_t offset, const translator::RelSymbol& target, ExtensionSymTab table);

// The name of each entry of the symbol table, in table order: the empty
// name for the null entry and the section symbols.
std::vector<std::string_view> symbolTableNames(const ObjectSymbols& symbols,
                                               const ExtensionSymTab& table);

// The symbol table's entries handed to `take` one by one, in table order:
// the null entry, the local part, the extension symbols in creation order,
// the global part. `nameOffsets` holds the string-table offset of each
// entry's name, in table order; the entries carry no file path.
void forEachSymbolTableEntry(const ObjectSymbols& symbols, const ExtensionSymTab& table,
                             std::span<const std::uint32_t> nameOffsets,
                             const std::function<void(const ObjectSymbolEntry&)>& take);

// The number of entries of the symbol table.
std::size_t symbolTableSize(const ObjectSymbols& symbols, const ExtensionSymTab& table);

// The symbol table's entries, in table order, each with the file path.
std::vector<ObjectSymbolTableEntry> symbolTableEntries(const ObjectSymbols& symbols,
                                                       const ExtensionSymTab& table,
                                                       std::span<const std::uint32_t> nameOffsets,
                                                       const std::string& filepath);

// The index of the first global entry: 1 + local entries + extension symbols.
std::uint32_t firstGlobalIndex(const ObjectSymbols& symbols, const ExtensionSymTab& table);

// The 12-byte Rela entries; a global's index is its number plus `locals`
// (the local entries and the extension symbols).
common::Bytes encodeRelocations(const PutRecord& put, std::uint32_t locals,
                                const std::vector<ObjectRelocation>& relocations);

} // namespace vornale::file::elf
