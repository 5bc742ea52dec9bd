#include "translator/object_writer/object_symbols.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "file/elf/symbol_table_layout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace vornale::file::elf {

namespace {

using translator::RelSymbol;
using translator::assembler::FragmentID;
using translator::expr::Expr;

std::uint32_t count(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max())
    common::internalError("too many symbols for an ELF32 object");
  return static_cast<std::uint32_t>(n);
}

// The (section, value) of an entry defined in a section of the file:
// relocations name places there only, never an absolute value.
std::optional<std::pair<SectionIndex, std::uint64_t>> placeOf(const NamedSymbolEntry& entry) {
  if (!relocSectionIndex(entry.st_shndx))
    return std::nullopt;
  return std::pair{entry.st_shndx, entry.st_value};
}

std::optional<SymbolIdent> symbolAt(const TargetContext& context, const ExtensionSymTab& table,
                                    SectionIndex section, std::uint64_t offset) {
  if (const SymbolIdent* ident = context.symbols.locations.find({section, offset}))
    return *ident;
  if (const auto it = table.symtabMap.find(ExtSymKeyLoc{section, offset});
      it != table.symtabMap.end())
    return it->second;
  return std::nullopt;
}

// The place a section-relative target names.
std::pair<SectionIndex, std::uint64_t> placeOf(const TargetContext& context,
                                               const RelSymbol& target) {
  if (const auto* s = std::get_if<translator::RelSection>(&target))
    return {fragmentSection(context.fragments, s->fragment), s->offset};
  const auto& d = std::get<translator::RelDebugSection>(target);
  const auto& names = context.sectionNames;
  const auto it = std::find(names.rbegin(), names.rend(), d.section);
  if (it == names.rend())
    common::internalError("relocation to the missing section " + common::show(d.section));
  const auto index = static_cast<std::uint16_t>(names.rend() - it - 1);
  return {SectionIndexNumber{index}, d.offset};
}

std::pair<ExtensionSymTab, SymbolIdent> symbolOfPlace(const TargetContext& context,
                                                      ExtensionSymTab table, SectionIndex section,
                                                      std::uint64_t offset) {
  if (const SymbolIdent* ident = context.symbols.locations.find({section, offset}))
    return {std::move(table), *ident};
  return extensionSymbol(context.symbols, std::move(table), ExtSymKeyLoc{section, offset});
}

std::int32_t addend32(std::int64_t addend, const common::Pos<>& position) {
  if (addend < std::numeric_limits<std::int32_t>::min() ||
      addend > std::numeric_limits<std::int32_t>::max())
    common::fatalError(position, "relocation addend " + std::to_string(addend) +
                                     " does not fit the object file's 32-bit addend");
  return static_cast<std::int32_t>(addend);
}

bool isSection(const RelSymbol& target) {
  return std::holds_alternative<translator::RelSection>(target);
}

} // namespace

SectionIndex fragmentSection(const FragmentMap& fragments, FragmentID id) {
  const auto it = fragments.find(id);
  if (it == fragments.end())
    common::internalError("unable to look up fragment id " + std::to_string(id.unFragmentID));
  return it->second;
}

SymbolList namedSymbols(const translator::assembler::Environment& environment) {
  SymbolList out;
  translator::assembler::forEachPlainSymbol(
      environment,
      [&](const common::Symbol& name, const translator::assembler::SymbolValue& value) {
        out.push_back({name, value});
      });
  return out;
}

namespace {

// Why the value of a symbol that other objects read cannot stand in the
// table, if it cannot: the entry holds 32 bits, which the linker reads back
// as a signed number, and a label (`.equlab`) is an address of the
// target's address space.
std::optional<std::string> unheldValue(common::Symbol name,
                                       const translator::assembler::SymbolValue& symbol,
                                       std::int64_t value, std::int64_t addressBits) {
  const std::optional<translator::SymbolType> type = symbol.svType;
  if (type && std::holds_alternative<translator::SymFunc>(*type)) {
    const std::int64_t last = addressBits >= 63 ? INT64_MAX : (std::int64_t{1} << addressBits) - 1;
    if (value < 0 || value > last)
      return fmt::format("label '{}' at {} is outside the address space 0 to {}", name.text(),
                         value, last);
    return std::nullopt;
  }
  if (value < INT32_MIN || value > INT32_MAX)
    return fmt::format("value {} of symbol '{}' does not fit an object file's symbol, allowed "
                       "range is {} to {}",
                       value, name.text(), INT32_MIN, INT32_MAX);
  return std::nullopt;
}

} // namespace

ObjectSymbols objectSymbols(const SymbolList& symbols, const FragmentMap& fragments,
                            bool weakSymbols, std::int64_t addressBits) {
  ObjectSymbols out;
  const auto isLocal = [](const translator::assembler::SymbolValue& value) {
    return value.svBinding.is<translator::Local>();
  };
  const auto localCount = static_cast<std::size_t>(std::count_if(
      symbols.begin(), symbols.end(), [&](const NamedSymbol& s) { return isLocal(s.value); }));
  out.locals.reserve(localCount);
  out.globals.reserve(symbols.size() - localCount);
  for (const auto& [name, value] : symbols) {
    // An external symbol stays undefined, at 0.
    NamedSymbolEntry entry{name, undefSI, 0, &value};
    if (!value.svBinding.is<translator::Extern>()) {
      if (!value.svValue) {
        common::internalError("empty non-external expression cannot be represented in ELF " +
                              common::show(name.text()));
      } else if (const auto* constant = value.svValue->get<translator::expr::Value>()) {
        if (!isLocal(value)) {
          if (auto refused = unheldValue(name, value, constant->value, addressBits)) {
            out.diagnostics.push_back({value.svPos, std::move(*refused)});
            out.omitted.push_back(name);
            continue;
          }
        }
        entry.st_value = static_cast<std::uint64_t>(constant->value);
        entry.st_shndx = absoluteSI;
      } else if (const auto* location = value.svValue->get<translator::expr::Reloc>()) {
        entry.st_shndx = fragmentSection(fragments, location->fragment);
        entry.st_value = location->offset;
      } else {
        if (!isLocal(value))
          out.diagnostics.push_back(
              {value.svPos, "expression cannot be represented in object file format: " +
                                common::show(*value.svValue)});
        out.omitted.push_back(name);
        continue;
      }
    }
    (isLocal(value) ? out.locals : out.globals).push_back(entry);
  }
  // Table order, locals first: of two entries at one place the later counts.
  std::vector<std::pair<std::pair<SectionIndex, std::uint64_t>, SymbolIdent>> locations;
  locations.reserve(out.locals.size() + out.globals.size());
  for (std::size_t i = 0; i < out.locals.size(); ++i)
    if (const auto place = placeOf(out.locals[i]))
      locations.emplace_back(*place, SymbolLocal{count(i + 1)});
  for (std::size_t i = 0; i < out.globals.size(); ++i)
    if (const auto place = placeOf(out.globals[i]);
        place && encodeBinding(weakSymbols, out.globals[i].symbol->svBinding) != 2)
      locations.emplace_back(*place, SymbolGlobal{count(i + 1)});
  out.locations =
      SortedTable<std::pair<SectionIndex, std::uint64_t>, SymbolIdent>(std::move(locations));
  return out;
}

std::optional<SymbolIdent> namedSymbolIdent(const ObjectSymbols& symbols, common::Symbol name) {
  // The number of the name's entry in a part, from 1; 0 when not there.
  const auto numberIn = [&](const std::vector<NamedSymbolEntry>& part) -> std::uint32_t {
    const auto it = std::lower_bound(
        part.begin(), part.end(), name,
        [](const NamedSymbolEntry& e, const common::Symbol& n) { return e.st_name < n; });
    return it != part.end() && it->st_name == name
               ? count(static_cast<std::size_t>(it - part.begin()) + 1)
               : 0;
  };
  if (const std::uint32_t local = numberIn(symbols.locals))
    return SymbolLocal{local};
  if (const std::uint32_t global = numberIn(symbols.globals))
    return SymbolGlobal{global};
  return std::nullopt;
}

std::pair<ExtensionSymTab, SymbolIdent>
extensionSymbol(const ObjectSymbols& symbols, ExtensionSymTab table, const ExtSymKey& key) {
  if (const auto it = table.symtabMap.find(key); it != table.symtabMap.end())
    return {std::move(table), it->second};
  const SymbolIdent ident = SymbolLocal{count(symbols.locals.size() + 1 + table.symtabList.size())};
  table.symtabMap.emplace(key, ident);
  table.symtabList.push_back(key);
  return {std::move(table), ident};
}

std::pair<ExtensionSymTab, SymbolIdent>
resolveTarget(const TargetContext& context, ExtensionSymTab table, const RelSymbol& target) {
  return std::visit(
      common::overloaded{
          [&](const translator::RelNamedSymbol& s) -> std::pair<ExtensionSymTab, SymbolIdent> {
            const std::optional<SymbolIdent> ident = namedSymbolIdent(context.symbols, s.name);
            if (!ident)
              common::internalError("symbol not found during object file pass: " +
                                    translator::showSymbol(s.name));
            return {std::move(table), *ident};
          },
          [&](const translator::RelSpecialSymbol& s) {
            return extensionSymbol(context.symbols, std::move(table), ExtSymKeySpec{s.name});
          },
          [&](const auto&) {
            const auto [section, offset] = placeOf(context, target);
            return symbolOfPlace(context, std::move(table), section, offset);
          },
      },
      target);
}

void appendNodeRelocations(const TargetContext& context, ExtensionSymTab& table,
                           std::uint64_t nodeOffset, std::int64_t opcodeByteSize,
                           const std::vector<translator::RelocationExpr>& requests,
                           const common::Pos<>& position, std::vector<ObjectRelocation>& out) {
  const auto entry = [&](const translator::RelocationExpr& request) {
    const auto relocatable = translator::relocationExpression(request);
    if (!relocatable)
      common::fatalError(position,
                         "too complex expression, cannot be represented in object format: " +
                             common::show(request.relExpr));
    const auto& [constant, target] = *relocatable;
    SymbolIdent symbol = SymbolLocal{0};
    std::int64_t addend = constant;
    if (constant != 0 || !isSection(target)) {
      std::tie(table, symbol) = resolveTarget(context, std::move(table), target);
    } else {
      const auto [section, offset] = placeOf(context, target);
      if (const auto existing = symbolAt(context, table, section, offset)) {
        symbol = *existing;
      } else if (context.arch == translator::clang::Arch::ArchNut) {
        std::tie(table, symbol) =
            extensionSymbol(context.symbols, std::move(table), ExtSymKeyLoc{section, offset});
      } else {
        std::tie(table, symbol) = symbolOfPlace(context, std::move(table), section, 0);
        addend = static_cast<std::int64_t>(offset);
      }
    }
    const std::uint64_t place =
        nodeOffset + request.relOffset * static_cast<std::uint64_t>(opcodeByteSize);
    out.push_back(
        ObjectRelocation{place, symbol, request.relDesc->relID, addend32(addend, position)});
  };
  // In offset order, requests at one offset in their own order. Most nodes
  // hold their requests in that order already, often a single one.
  const auto byOffset = [](const translator::RelocationExpr& a,
                           const translator::RelocationExpr& b) {
    return a.relOffset < b.relOffset;
  };
  if (std::is_sorted(requests.begin(), requests.end(), byOffset)) {
    std::for_each(requests.begin(), requests.end(), entry);
  } else {
    std::vector<std::reference_wrapper<const translator::RelocationExpr>> ordered(requests.begin(),
                                                                                  requests.end());
    std::stable_sort(ordered.begin(), ordered.end(), byOffset);
    std::for_each(ordered.begin(), ordered.end(), entry);
  }
}

std::pair<ExtensionSymTab, std::vector<ObjectRelocation>>
nodeRelocations(const TargetContext& context, ExtensionSymTab table, std::uint64_t nodeOffset,
                std::int64_t opcodeByteSize,
                const std::vector<translator::RelocationExpr>& requests,
                const common::Pos<>& position) {
  std::vector<ObjectRelocation> out;
  out.reserve(requests.size());
  appendNodeRelocations(context, table, nodeOffset, opcodeByteSize, requests, position, out);
  return {std::move(table), std::move(out)};
}

translator::RelocationExpr shadowRequest(const std::optional<translator::RelID>& shadowRelID,
                                         const translator::RelocationTable& relocations,
                                         const Expr& expr) {
  const auto it = shadowRelID ? relocations.find(*shadowRelID) : relocations.end();
  if (it == relocations.end())
    common::internalError("unable to find shadow relocation");
  return translator::RelocationExpr{std::nullopt, it->second, 0, expr, 0};
}

std::pair<ExtensionSymTab, ObjectRelocation>
addressRelocation(const TargetContext& context, translator::RelID addressRelID,
                  std::uint64_t offset, const RelSymbol& target, ExtensionSymTab table) {
  auto [next, symbol] = resolveTarget(context, std::move(table), target);
  return {std::move(next), ObjectRelocation{offset, symbol, addressRelID, 0}};
}

std::uint32_t firstGlobalIndex(const ObjectSymbols& symbols, const ExtensionSymTab& table) {
  return symbolTableInfo(symbols.locals.size() + table.symtabList.size());
}

std::vector<std::string_view> symbolTableNames(const ObjectSymbols& symbols,
                                               const ExtensionSymTab& table) {
  std::vector<std::string_view> names;
  names.reserve(symbolTableSize(symbols, table));
  names.emplace_back();
  for (const NamedSymbolEntry& e : symbols.locals)
    names.emplace_back(e.st_name.text());
  for (const ExtSymKey& key : table.symtabList) {
    const auto* special = std::get_if<ExtSymKeySpec>(&key);
    names.push_back(special != nullptr ? std::string_view(special->name.text())
                                       : std::string_view());
  }
  for (const NamedSymbolEntry& e : symbols.globals)
    names.emplace_back(e.st_name.text());
  return names;
}

void forEachSymbolTableEntry(const ObjectSymbols& symbols, const ExtensionSymTab& table,
                             std::span<const std::uint32_t> nameOffsets,
                             const std::function<void(const ObjectSymbolEntry&)>& take) {
  if (nameOffsets.size() < symbolTableSize(symbols, table))
    common::internalError("ELF encode: a symbol table entry without a name offset");
  std::size_t index = 0;
  take(nullSymbolEntry());
  auto named = [&](const NamedSymbolEntry& e) {
    take(ObjectSymbolEntry{nameOffsets[++index],
                           e.st_value,
                           0,
                           e.symbol->svBinding,
                           e.symbol->svType,
                           e.st_shndx,
                           {}});
  };
  std::for_each(symbols.locals.begin(), symbols.locals.end(), named);
  for (const ExtSymKey& key : table.symtabList) {
    const std::uint32_t name = nameOffsets[++index];
    take(std::visit(
        common::overloaded{
            [&](const ExtSymKeyLoc& k) {
              return ObjectSymbolEntry{
                  name, k.offset, 0, translator::Local{}, translator::SymSection{}, k.section, {}};
            },
            [&](const ExtSymKeySpec&) {
              return ObjectSymbolEntry{name, 0, 0, translator::Extern{}, std::nullopt, undefSI, {}};
            },
        },
        key));
  }
  std::for_each(symbols.globals.begin(), symbols.globals.end(), named);
}

std::vector<ObjectSymbolTableEntry> symbolTableEntries(const ObjectSymbols& symbols,
                                                       const ExtensionSymTab& table,
                                                       std::span<const std::uint32_t> nameOffsets,
                                                       const std::string& filepath) {
  std::vector<ObjectSymbolTableEntry> out;
  out.reserve(symbolTableSize(symbols, table));
  forEachSymbolTableEntry(symbols, table, nameOffsets, [&](const ObjectSymbolEntry& entry) {
    ObjectSymbolEntry withPath = entry;
    withPath.st_filepath = filepath;
    out.emplace_back(std::move(withPath));
  });
  return out;
}

std::size_t symbolTableSize(const ObjectSymbols& symbols, const ExtensionSymTab& table) {
  return 1 + symbols.locals.size() + table.symtabList.size() + symbols.globals.size();
}

common::Bytes encodeRelocations(const PutRecord& put, std::uint32_t locals,
                                const std::vector<ObjectRelocation>& relocations) {
  common::Bytes out;
  out.reserve(relocations.size() * static_cast<std::size_t>(szRelocationEntry));
  for (const auto& r : relocations) {
    const std::uint32_t index = unSymbolIdent(locals, r.r_symtab_index);
    if (index > 0xFFFFFF)
      common::internalError("symbol index " + std::to_string(index) +
                            " does not fit an ELF32 relocation entry");
    put.putAddr(out, static_cast<std::uint32_t>(r.r_offset));
    put.putWord(out, (index << 8) | r.r_reloc_type.unRelID);
    put.putWord(out, static_cast<std::uint32_t>(r.r_addend));
  }
  return out;
}

} // namespace vornale::file::elf
