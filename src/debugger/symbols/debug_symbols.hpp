#pragma once
// The debug information's answers about names: the source language, the
// function whose code contains an address, the symbols that name an address
// and the address or value of a name, and a unit's location lists. Every
// table is built once, when the record is loaded, and only read afterwards.

#include "common/address.hpp"
#include "common/language.hpp"
#include "common/symbol.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::debugger::kernel {

// One symbol of the table by name: where it is, its binding and its ELF type
// (absent for a symbol that has none).
struct SymbolEntry {
  FullAddress address;
  translator::SymbolBinding binding;
  std::optional<translator::SymbolType> type;
  friend bool operator==(const SymbolEntry&, const SymbolEntry&) = default;
};

// A symbol and an address's distance from it, modulo 2^64.
struct SymbolOffset {
  common::Symbol symbol;
  std::uint64_t offset = 0;
  friend bool operator==(const SymbolOffset&, const SymbolOffset&) = default;
};

// The subprogram entry whose code contains an address, and the address's
// distance from the begin of the range that contains it.
struct FunctionHit {
  common::Node node = 0;
  file::dwarf::XDIE<file::dwarf::RefDIE> die;
  std::uint64_t offset = 0;
  friend bool operator==(const FunctionHit&, const FunctionHit&) = default;
};

// The symbols by name bytes, and the values of the absolute symbols. A name
// that local symbols of several objects bear has an entry for each.
using SymbolEntries = std::multimap<std::string, SymbolEntry>;
using SymbolValueTable = std::map<std::string, std::int64_t>;

// The one language of the program: C++ if any unit is C++, else C if any is
// C, else assembly if any is; C when no unit names one of these.
common::Language sourceLanguage(const file::dwarf::CompileUnitEntries& units);

// One code range of a subprogram: begin, end, the subprogram's node and entry.
struct FunctionRange {
  FullAddress begin;
  FullAddress end;
  common::Node node = 0;
  file::dwarf::XDIE<file::dwarf::RefDIE> subprogram;
  friend bool operator==(const FunctionRange&, const FunctionRange&) = default;
};

// The code ranges of the subprogram at `node`, appended to `out`: the range
// lists of the lexical blocks directly below it, in block order, read in the
// range-list table of the unit above it.
void appendSubprogramRanges(const file::dwarf::DIEGraph& dies,
                            const file::dwarf::ListTables<file::dwarf::Range>& rangeLists,
                            common::Node node,
                            const file::dwarf::XDIE<file::dwarf::RefDIE>& subprogram,
                            std::vector<FunctionRange>& out);

// The location list `index` of the unit, or the empty list when the unit has
// no base, its base no table or the index no list. An entry that is not a
// compile unit is an internal error.
const std::vector<file::dwarf::LocationListEntry>&
findLocations(const file::dwarf::ListTables<file::dwarf::LocationListEntry>& locationLists,
              const file::dwarf::XDIE<file::dwarf::RefDIE>& unit,
              file::dwarf::LocationListIndex index);

// A map by address kept whole and split by bank, for the searches of the
// nearest key at or below an address: a banked address sees only the keys of
// its bank, an unbanked one every key.
template <typename V> class BankedMap {
public:
  void insertOrAssign(const FullAddress& key, V value) {
    if (key._bank)
      byBank_[*key._bank].insert_or_assign(key, value);
    all_.insert_or_assign(key, std::move(value));
  }
  const std::map<FullAddress, V>& all() const { return all_; }

  // The greatest key at or below the address among the keys it may see.
  const std::pair<const FullAddress, V>* nearestAtOrBelow(const FullAddress& address) const {
    const std::map<FullAddress, V>* keys = &all_;
    if (address._bank) {
      const auto bank = byBank_.find(*address._bank);
      if (bank == byBank_.end())
        return nullptr;
      keys = &bank->second;
    }
    auto it = keys->upper_bound(address);
    if (it == keys->begin())
      return nullptr;
    return &*std::prev(it);
  }

private:
  std::map<FullAddress, V> all_;
  std::map<Bank, std::map<FullAddress, V>> byBank_;
};

// The ranges of every subprogram by begin; of ranges with one begin the
// last in subprogram order stays.
class FunctionTable {
public:
  FunctionTable() = default;
  FunctionTable(const file::dwarf::DIEGraph& dies, const file::dwarf::TagIndex& entries,
                const file::dwarf::ListTables<file::dwarf::Range>& rangeLists);

  // The subprogram whose nearest range at or below the address contains it.
  std::optional<FunctionHit> functionAt(const FullAddress& address) const;

private:
  struct Extent {
    FullAddress end;
    common::Node node = 0;
    file::dwarf::XDIE<file::dwarf::RefDIE> subprogram;
  };
  BankedMap<Extent> ranges_;
};

// Where the stretch of code of one source that holds an address begins;
// none where no line information covers the address.
using SourceCodeStart = std::function<std::optional<FullAddress>(const FullAddress&)>;

// The symbol queries of a program: by address, by name and by value.
class SymbolNames {
public:
  SymbolNames() = default;
  // Without a code start every symbol below an address may name it.
  SymbolNames(const SymbolEntries& symbols, const SymbolValueTable& values,
              SourceCodeStart codeStart = {});

  // The function symbol that starts exactly at the address, of any binding;
  // of several there a public or weak one, then the name that sorts last.
  std::optional<common::Symbol> locationSymbol(const FullAddress& address) const;
  // The named subprogram that covers the address, else the nearest function
  // symbol at or below it, chosen at its address as locationSymbol chooses;
  // but none below the start of the address's code: such a symbol is
  // another source's.
  std::optional<SymbolOffset> locationSymbolLE(const FunctionTable& functions,
                                               const FullAddress& address) const;
  // The nearest symbol of any kind at or below the address; of the names
  // there the first public function in descending name order, else the first.
  std::optional<SymbolOffset> locationAllSymbolsLE(const FullAddress& address) const;
  // The location with its function named by locationSymbolLE.
  Location sourceLocationFunction(const FunctionTable& functions, Location location) const;
  // Of the symbols of the name, the first public or weak one, else the
  // first.
  std::optional<SymbolEntry> symbolAddress(const common::Symbol& name) const;
  // Every symbol of the name, in the order of the table.
  std::vector<SymbolEntry> symbolAddresses(const common::Symbol& name) const;
  std::optional<std::int64_t> symbolValue(const common::Symbol& name) const;
  // The absolute symbol of the value; of several, the name that sorts last.
  std::optional<common::Symbol> lookupSymbolFromValue(std::int64_t value) const;

private:
  struct NamedEntry {
    common::Symbol symbol;
    translator::SymbolBinding binding;
    std::optional<translator::SymbolType> type;
  };
  SymbolEntries symbols_;
  SymbolValueTable values_;
  SourceCodeStart codeStart_;
  BankedMap<common::Symbol> functions_;
  BankedMap<std::vector<NamedEntry>> allSymbols_;
  std::map<std::int64_t, common::Symbol> byValue_;
};

} // namespace vornale::debugger::kernel
