#pragma once
// The debug information of a loaded program: one immutable record built once
// from the executable's debugging and vendor configuration sections, shared
// by every reader of it. Every section is read before the record is
// returned, so that a load either yields the whole record or every failure
// text of its readers.

#include "common/address.hpp"
#include "common/clang/endian.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/debug_scopes.hpp"
#include "debugger/symbols/debug_symbols.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/symbols/source_file.hpp"
#include "file/elf/names.hpp"
#include "file/elf/read.hpp"
#include "file/elf/vendor_info_read.hpp"
#include "object/assembler/as_config.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

// The sections of an executable by name, each name with every section that
// bears it, in file order.
using DebugSections = std::map<std::string, std::vector<file::elf::NamedSectionHeader>>;

// The compilation directories of a program, each with the names of the units
// compiled there.
using CompileDirectories = std::map<std::string, std::set<std::string>>;

// The program's symbols by name bytes: address, binding and type (absent for
// a label), several objects' local symbols of one name each; and the values
// of its absolute symbols.
using SymbolTable = std::multimap<std::string, std::tuple<FullAddress, translator::SymbolBinding,
                                                          std::optional<translator::SymbolType>>>;
using SymbolValues = std::map<std::string, std::int64_t>;

// The vendor configuration of one ".vornale_config_info" section.
using VendorConfiguration = file::dwarf::VendorInfo;

// The lookup that finds no frame row at any address, for a program without
// usable frame information.
template <typename R> file::dwarf::CfiLookup<R> noFrameInformation() { return {}; }

// The tables that the record's operations answer from: the symbols, the code
// ranges of the subprograms, the lexical scopes and the location lists. They
// are built once per load and shared by a record and all its copies.
class DebugTables {
public:
  DebugTables(
      std::shared_ptr<const file::dwarf::DIEGraph> dies, const file::dwarf::TagIndex& entries,
      std::shared_ptr<const file::dwarf::ListTables<file::dwarf::Range>> rangeLists,
      std::shared_ptr<const file::dwarf::ListTables<file::dwarf::LocationListEntry>> locationLists,
      std::shared_ptr<const std::optional<info::SourceLineInfo>> lines,
      const SymbolEntries& symbols, const SymbolValueTable& values);

  std::optional<SymbolEntry> symbolAddress(const common::Symbol& name) const;
  std::vector<SymbolEntry> symbolAddresses(const common::Symbol& name) const;
  std::optional<std::int64_t> symbolValue(const common::Symbol& name) const;
  std::optional<common::Symbol> locationSymbol(const FullAddress& address) const;
  std::optional<SymbolOffset> locationSymbolLE(const FullAddress& address) const;
  std::optional<SymbolOffset> locationAllSymbolsLE(const FullAddress& address) const;
  std::optional<common::Symbol> lookupSymbolFromValue(std::int64_t value) const;
  std::optional<FunctionHit> functionAt(const FullAddress& address) const;
  Location sourceLocationFunction(const Location& location) const;
  expression::ScopeContext scopeContext(const EntryPredicate& accept,
                                        const Location& location) const;
  std::vector<file::dwarf::LocationListEntry>
  findLocations(const ScopeEntry& unit, file::dwarf::LocationListIndex index) const;

private:
  std::shared_ptr<const FunctionTable> functions_;
  SymbolNames names_;
  LexicalScopes scopes_;
  std::shared_ptr<const file::dwarf::ListTables<file::dwarf::LocationListEntry>> locationLists_;
};

// An operation of the record: one query of the shared tables. Its `tables`
// tell which tables a record's operation answers from.
template <auto Query> struct TablesQuery {
  std::shared_ptr<const DebugTables> tables;
  template <typename... Arguments> auto operator()(const Arguments&... arguments) const {
    return std::invoke(Query, *tables, arguments...);
  }
};

// The record: values shared through pointers and operations that share
// their tables, so that a copy with one field assigned shares the other
// fields with the record it was copied from.
template <typename R> struct DebugInfo {
  // The symbol of that name: its address, binding and type; of several,
  // the first public or weak one, else the first.
  std::function<std::optional<SymbolEntry>(const common::Symbol&)> _symbolAddress;
  // Every symbol of that name: several objects may each have a local one.
  std::function<std::vector<SymbolEntry>(const common::Symbol&)> _symbolAddresses;
  // The value of the absolute symbol of that name.
  std::function<std::optional<std::int64_t>(const common::Symbol&)> _symbolValue;
  // The public or weak function symbol that starts exactly at the address.
  std::function<std::optional<common::Symbol>(const FullAddress&)> _locationSymbol;
  // The function that contains the address, with the address's offset in it.
  std::function<std::optional<SymbolOffset>(const FullAddress&)> _locationSymbolLE;
  // The nearest symbol of any kind at or below the address, with the offset.
  std::function<std::optional<SymbolOffset>(const FullAddress&)> _locationAllSymbolsLE;
  // The absolute symbol of the value.
  std::function<std::optional<common::Symbol>(std::int64_t)> _lookupSymbolFromValue;
  std::shared_ptr<const std::optional<info::SourceLineInfo>> _sourceLineInfo;
  std::shared_ptr<const file::dwarf::DIEGraph> _dies;
  std::shared_ptr<const file::dwarf::TagIndex> _entries;
  // One entry index per vendor configuration section, in section order.
  std::shared_ptr<const std::vector<VendorConfiguration>> _vendorInfo;
  std::shared_ptr<const TypeMap> _typeMap;
  std::shared_ptr<const file::dwarf::AddressTables> _addressTables;
  std::shared_ptr<const file::dwarf::CfiLookup<R>> _cfiLookup;
  std::shared_ptr<const CompileDirectories> _compileDirectory;
  std::shared_ptr<const info::SourceFiles> _sourceFiles;
  std::shared_ptr<const common::Language> _sourceLanguage;
  std::shared_ptr<const translator::clang::Endian> _debugInfoEndian;
  // The subprogram whose code contains the address.
  FunctionLookup _functionAt;
  // The location with its function filled in.
  std::function<Location(const Location&)> _sourceLocationFunction;
  // The lexical scopes open at the location, innermost first.
  std::function<expression::ScopeContext(const EntryPredicate&, const Location&)> _scopeContext;
  // One location list of a compile unit.
  std::function<std::vector<file::dwarf::LocationListEntry>(const ScopeEntry&,
                                                            file::dwarf::LocationListIndex)>
      _findLocations;
  std::shared_ptr<const file::dwarf::ListTables<file::dwarf::LocationListEntry>> rawLocationLists;
  // The code of the function that contains the address, from its first word
  // through the last its symbol spans, where the target's program gives the
  // functions' extents; null where it gives none.
  std::function<std::optional<FullAddressRange>(const FullAddress&)> _functionCode = nullptr;
  // The code of each of the program's units, the words that its functions
  // span, one range for the functions whose code overlaps, in the order of
  // their memory kind, bank and address; null where the target's program
  // gives the functions' extents none.
  std::shared_ptr<const std::vector<FullAddressRange>> _codeUnits;
};

// The kinds of entry that a name may denote, for the callers' questions.
inline bool isVar(const ScopeEntry& entry) {
  return std::holds_alternative<file::dwarf::DIE_Variable<file::dwarf::RefDIE>>(entry);
}
inline bool isVarOrEnumerator(const ScopeEntry& entry) {
  return isVar(entry) ||
         std::holds_alternative<file::dwarf::DIE_Enumerator<file::dwarf::RefDIE>>(entry);
}
inline bool isFuncOrVarOrEnumerator(const ScopeEntry& entry) {
  return isVarOrEnumerator(entry) ||
         std::holds_alternative<file::dwarf::DIE_SubProgram<file::dwarf::RefDIE>>(entry);
}

// The variable, function or enumeration constant that the name denotes in
// the context, among the entries `accept` admits.
template <typename R>
std::optional<FoundObject> lookupObjectByName(const DebugInfo<R>& info,
                                              const EntryPredicate& accept, const std::string& name,
                                              const expression::ScopeContext& context) {
  return lookupObjectInScopes(*info._dies, *info._entries, accept, name, context);
}

// What the section readers of one load gave: the kept values and every
// failure message in the order entries, addresses, range lists, location
// lists, frame, vendor configuration.
struct SectionContents {
  file::dwarf::InfoEntries entries;
  file::dwarf::AddressTables addressTables;
  file::dwarf::ListTables<file::dwarf::Range> rangeLists;
  file::dwarf::ListTables<file::dwarf::LocationListEntry> locationLists;
  std::vector<VendorConfiguration> vendorInfo;
  CompileDirectories compileDirectories;
};

// The tags whose entries the entry index files, by code.
std::set<std::int64_t> indexedEntryTags();

// The one section of that name, or nothing when the name is absent or borne
// by several sections.
const file::elf::NamedSectionHeader* singleSection(const DebugSections& sections,
                                                   std::string_view name);

// Reads the entry, address, list and vendor sections, appending the messages
// of the entry, address and list readers to `messages`. The vendor messages
// go to `vendorMessages`, since the frame messages come between them.
SectionContents readSectionContents(translator::clang::Endian endian,
                                    const file::dwarf::AddressConverter& toFullAddress,
                                    const DebugSections& sections,
                                    std::vector<std::string>& messages,
                                    std::vector<std::string>& vendorMessages);

// The compile-unit entries of the index, by node.
file::dwarf::CompileUnitEntries compileUnitEntries(const file::dwarf::TagIndex& entries);

// Each directory the units name, with the names of the units compiled there.
CompileDirectories compileDirectoryMap(const file::dwarf::CompileUnitEntries& units);

// The symbols of the table with their types as the symbol queries take them.
SymbolEntries symbolEntries(const SymbolTable& symbols);

// The text a failed load reports for one reader message.
std::string debugInfoFailureText(const std::string& name, const std::string& message);

// A reader's message with the section it read: "in .debug_addr: ...".
std::string sectionFailureText(std::string_view section, const std::string& message);

// The record of a program with what its readers could read, and the
// failure text of every reader that could not, in the order entries,
// addresses, range lists, location lists, frame, vendor configuration, line
// tables. A section that failed contributes its empty value.
template <typename R> struct DebugInfoRead {
  std::shared_ptr<const DebugInfo<R>> info;
  std::vector<std::string> failures;
};

// Builds the record of the executable `name` from its sections (the symbol
// tables serve the symbol queries), keeping what every reader could read.
// The line tables are read first; when they fail, the program has no line
// information.
template <typename R>
DebugInfoRead<R>
readDebugInfo(const file::dwarf::RegisterConversion<R>& registers,
              const translator::assembler::AsConfig<R>& config, const std::string& name,
              const DebugSections& sections, const file::dwarf::AddressConverter& toFullAddress,
              const SymbolTable& symbols, const SymbolValues& values,
              const info::AddSourceFile& addSourceFile, const EnvironmentDirectories& directories) {
  std::vector<std::string> messages;
  std::vector<std::string> vendorMessages;
  SectionContents contents =
      readSectionContents(config.endian, toFullAddress, sections, messages, vendorMessages);

  std::optional<info::LineInfoResult> lines;
  if (const auto found = sections.find(std::string(file::elf::debugLineName));
      found != sections.end()) {
    EnvironmentDirectories lineDirectories = directories;
    lineDirectories.cdir = contents.compileDirectories;
    lines = info::newSourceLineInfo(config, toFullAddress, addSourceFile, lineDirectories,
                                    found->second);
  }

  file::dwarf::CfiLookup<R> frame = noFrameInformation<R>();
  if (const auto* section = singleSection(sections, file::elf::debugFrameName)) {
    auto read = file::dwarf::readDebugFrame(registers, config, toFullAddress, section->sh_data);
    if (read)
      frame = std::move(*read);
    else
      messages.push_back(sectionFailureText(file::elf::debugFrameName, read.error()));
  }
  messages.insert(messages.end(), vendorMessages.begin(), vendorMessages.end());
  if (lines && !*lines) {
    for (const std::string& message : lines->error())
      messages.push_back(sectionFailureText(file::elf::debugLineName, message));
    lines.reset();
  }
  for (std::string& message : messages)
    message = debugInfoFailureText(name, message);

  DebugInfo<R> record;
  record._sourceLineInfo = std::make_shared<const std::optional<info::SourceLineInfo>>(
      lines ? std::optional(std::move((**lines).first)) : std::nullopt);
  record._dies = std::make_shared<const file::dwarf::DIEGraph>(std::move(contents.entries.graph));
  record._entries =
      std::make_shared<const file::dwarf::TagIndex>(std::move(contents.entries.entries));
  record._vendorInfo =
      std::make_shared<const std::vector<VendorConfiguration>>(std::move(contents.vendorInfo));
  record._addressTables =
      std::make_shared<const file::dwarf::AddressTables>(std::move(contents.addressTables));
  record._cfiLookup = std::make_shared<const file::dwarf::CfiLookup<R>>(std::move(frame));
  record._compileDirectory =
      std::make_shared<const CompileDirectories>(std::move(contents.compileDirectories));
  record._sourceFiles = std::make_shared<const info::SourceFiles>(
      lines ? std::move((**lines).second) : info::newSourceFiles);
  record._sourceLanguage = std::make_shared<const common::Language>(
      sourceLanguage(compileUnitEntries(*record._entries)));
  record._typeMap =
      newTypeMap(record._dies, *record._sourceLanguage, *record._entries, indexedEntryTags());
  record._debugInfoEndian = std::make_shared<const translator::clang::Endian>(config.endian);
  record.rawLocationLists =
      std::make_shared<const file::dwarf::ListTables<file::dwarf::LocationListEntry>>(
          std::move(contents.locationLists));

  const auto tables = std::make_shared<const DebugTables>(
      record._dies, *record._entries,
      std::make_shared<const file::dwarf::ListTables<file::dwarf::Range>>(
          std::move(contents.rangeLists)),
      record.rawLocationLists, record._sourceLineInfo, symbolEntries(symbols), values);
  record._symbolAddress = TablesQuery<&DebugTables::symbolAddress>{tables};
  record._symbolAddresses = TablesQuery<&DebugTables::symbolAddresses>{tables};
  record._symbolValue = TablesQuery<&DebugTables::symbolValue>{tables};
  record._locationSymbol = TablesQuery<&DebugTables::locationSymbol>{tables};
  record._locationSymbolLE = TablesQuery<&DebugTables::locationSymbolLE>{tables};
  record._locationAllSymbolsLE = TablesQuery<&DebugTables::locationAllSymbolsLE>{tables};
  record._lookupSymbolFromValue = TablesQuery<&DebugTables::lookupSymbolFromValue>{tables};
  record._functionAt = TablesQuery<&DebugTables::functionAt>{tables};
  record._sourceLocationFunction = TablesQuery<&DebugTables::sourceLocationFunction>{tables};
  record._scopeContext = TablesQuery<&DebugTables::scopeContext>{tables};
  record._findLocations = TablesQuery<&DebugTables::findLocations>{tables};
  return {std::make_shared<const DebugInfo<R>>(std::move(record)), std::move(messages)};
}

// The record, or the failure text of every reader that failed.
template <typename R>
std::expected<std::shared_ptr<const DebugInfo<R>>, std::vector<std::string>>
createDebugInfo(const file::dwarf::RegisterConversion<R>& registers,
                const translator::assembler::AsConfig<R>& config, const std::string& name,
                const DebugSections& sections, const file::dwarf::AddressConverter& toFullAddress,
                const SymbolTable& symbols, const SymbolValues& values,
                const info::AddSourceFile& addSourceFile,
                const EnvironmentDirectories& directories) {
  DebugInfoRead<R> read = readDebugInfo(registers, config, name, sections, toFullAddress, symbols,
                                        values, addSourceFile, directories);
  if (!read.failures.empty())
    return std::unexpected(std::move(read.failures));
  return std::move(read.info);
}

} // namespace vornale::debugger::kernel
