// Fuzz target of the debug-information load: each of the first eight bytes
// says how often (0 to 3 times, its low two bits) one of the eight section
// names is present, bit 0 of the ninth chooses the byte order, and the rest
// is split evenly among the sections, in name order. Any bytes give a record
// whose every field is set, or failure texts that each name the program,
// never a crash, a hang or an exception.

#include "debugger/kernel/debug_info.hpp"
#include "fuzz_check.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/options.hpp"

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
         const debugger::info::SourceFiles& files, const std::string& name) {
        debugger::info::SourceFiles entered = files;
        entered._fileInfo.try_emplace(name);
        return entered;
      };
  const auto loaded = debugger::kernel::createDebugInfo<Reg>(
      file::dwarf::registerOfOrdinal<Reg>, config, "P", sections, code, {}, {}, addFile, {});
  if (loaded) {
    const auto& r = **loaded;
    check(r._sourceLineInfo && r._dies && r._entries && r._vendorInfo && r._addressTables &&
          r._cfiLookup && r._compileDirectory && r._sourceFiles && r._debugInfoEndian &&
          r.rawLocationLists);
    check(*r._debugInfoEndian == config.endian);
  } else {
    check(!loaded.error().empty());
    for (const std::string& text : loaded.error())
      check(text.starts_with("cannot read debug info for P: "));
  }
  return 0;
}
