// Fuzz target of the debug-information load: each of the first eight bytes
// says how often (0 to 3 times, its low two bits) one of the eight section
// names is present, bit 0 of the ninth chooses the byte order, and the rest
// is split evenly among the sections, in name order. Any bytes give a record
// whose every field is set, or failure texts that each name the program,
// never a crash, a hang or an exception. The symbol, function and location
// queries of a loaded record then run on addresses and a name taken from the
// section bytes.

#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debugee_options.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace vornale;
using debugger::FullAddress;
using translator::target::nut::Reg;

namespace {

FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, debugger::MemoryKind::Code, {}};
}

constexpr std::array<std::string_view, 8> names = {
    file::elf::debugInfoName,     file::elf::debugAbbrevName,   file::elf::debugAddrName,
    file::elf::debugRngListsName, file::elf::debugLocListsName, file::elf::debugFrameName,
    file::elf::vendorConfigName,  file::elf::debugLineName};

constexpr std::size_t headerSize = names.size() + 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < headerSize)
    return 0;
  auto config = translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  config.endian = (data[names.size()] & 1) != 0 ? translator::clang::Endian::BigEndian
                                                : translator::clang::Endian::LittleEndian;
  std::size_t count = 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    count += data[i] & 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + headerSize), size - headerSize);
  const std::size_t share = count == 0 ? 0 : rest.size() / count;

  debugger::kernel::DebugSections sections;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (int copy = 0; copy < (data[i] & 3); ++copy) {
      file::elf::NamedSectionHeader header{};
      header.sh_name = std::string(names[i]);
      header.sh_data = std::string(rest.substr(taken, share));
      taken += share;
      sections[header.sh_name].push_back(std::move(header));
    }
  }

  // Source files are entered by name only: the load never searches the disk.
  const debugger::info::AddSourceFile addFile =
      [](const debugger::kernel::EnvironmentDirectories&, bool, const std::string&,
         const debugger::info::SourceFiles& files, const std::string& name,
         const std::string& directory) {
        debugger::info::SourceFiles entered = files;
        entered._fileInfo.try_emplace(debugger::info::SourceFileKey{name, directory});
        return entered;
      };
  // One symbol and one absolute value named by the first bytes of the input.
  const std::string name(rest.substr(0, 8));
  std::uint64_t number = 0;
  for (const char c : rest.substr(0, 8))
    number = number << 8 | static_cast<std::uint8_t>(c);
  const FullAddress address{debugger::Address{number}, debugger::MemoryKind::Code,
                            (number & 1) != 0 ? std::optional(debugger::Bank{1}) : std::nullopt};
  const debugger::kernel::SymbolTable symbols{
      {name, {code(number / 2), translator::Public{}, translator::SymFunc{}}}};
  const debugger::kernel::SymbolValues values{{name, static_cast<std::int64_t>(number)}};
  const auto loaded =
      debugger::kernel::createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, config, "P",
                                             sections, code, symbols, values, addFile, {});
  if (loaded) {
    const auto& r = **loaded;
    check(r._sourceLineInfo && r._dies && r._entries && r._vendorInfo && r._addressTables &&
          r._cfiLookup && r._compileDirectory && r._sourceFiles && r._debugInfoEndian &&
          r.rawLocationLists);
    check(*r._debugInfoEndian == config.endian);
    check(r._sourceLanguage && r._typeMap && r._typeMap->empty());
    check(r._symbolAddress && r._symbolValue && r._locationSymbol && r._locationSymbolLE &&
          r._locationAllSymbolsLE && r._lookupSymbolFromValue && r._functionAt &&
          r._sourceLocationFunction && r._scopeContext && r._findLocations);
    const auto symbol = translator::mkSymbol(name);
    check(r._symbolValue(symbol) == static_cast<std::int64_t>(number));
    check(r._symbolAddress(symbol).has_value());
    check(r._lookupSymbolFromValue(static_cast<std::int64_t>(number)).has_value());
    for (const FullAddress& at : {address, code(number / 2), code(number)}) {
      (void)r._functionAt(at);
      (void)r._locationSymbol(at);
      (void)r._locationSymbolLE(at);
      (void)r._locationAllSymbolsLE(at);
      (void)r._sourceLocationFunction(debugger::basicLocation(at));
      for (const debugger::kernel::EntryPredicate& accept :
           {debugger::kernel::EntryPredicate(debugger::kernel::isVar),
            debugger::kernel::EntryPredicate(debugger::kernel::isFuncOrVarOrEnumerator)}) {
        const auto context = r._scopeContext(accept, debugger::basicLocation(at));
        check(context.scopes.size() >= 2);
        (void)debugger::kernel::lookupObjectByName(r, accept, name, context);
      }
    }
    (void)debugger::kernel::lookupObjectByName(r, debugger::kernel::isVarOrEnumerator, name,
                                               debugger::expression::globalContext());
    (void)debugger::kernel::debugeeOptions(
        debugger::kernel::coreNames<translator::target::nut::CPU>(),
        translator::target::nut::defaultOptionsNut(), &r);
    for (const auto& [node, unit] : debugger::kernel::compileUnitEntries(*r._entries))
      (void)r._findLocations(unit, {static_cast<std::int64_t>(number)});
  } else {
    check(!loaded.error().empty());
    for (const std::string& text : loaded.error())
      check(text.starts_with("cannot read debug info for P: "));
  }
  return 0;
}
