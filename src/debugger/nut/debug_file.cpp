/*
 * Translates a linked program's packed addresses to where its module landed in the ROM, and
 * derives symbol tables and function extents from them. unpackAddress is the base of both
 * conversions. functionCode looks a function up by its converted address, so sizes and function
 * must come from the same allocation. The other functions decode the module image, word the load
 * messages and take a module out again.
 */
#include "debugger/nut/debug_file.hpp"

#include "object/nut/packed_address.hpp"

#include <algorithm>
#include <cstddef>
#include <set>

namespace vornale::debugger::target::nut {

namespace {

using translator::target::nut::packedBank;
using translator::target::nut::packedIndex;
using translator::target::nut::packedLinked;

// Whether the module placed that bank of a banked page at the ROM page.
bool placesBank(const PageAllocation& allocation, std::uint64_t page, std::int64_t bank) {
  // A placement without a bank never matches, as an empty optional differs from every number.
  return std::ranges::any_of(allocation, [&](const auto& placed) {
    return static_cast<std::uint64_t>(placed.second.page) == page && placed.second.bank == bank;
  });
}

} // namespace

FullAddress unpackAddress(const PageAllocation& allocation, std::uint64_t packed) {
  const std::uint64_t linked = packedLinked(packed);
  const std::int64_t index = packedIndex(packed);
  const std::int64_t linkedBank = packedBank(packed);
  FullAddress address{Address{linked}, MemoryKind::Code, std::nullopt};
  // For example 0x01009004 has index 0, bank 1 and linked address 0x9004: it gets bank 1 only if
  // some placement is page 9, bank 1. Otherwise the address stays without a bank.
  if (index == 0) {
    if (linkedBank != 0 && placesBank(allocation, linked >> 12, linkedBank))
      address._bank = Bank{linkedBank};
    return address;
  }
  const auto placed = allocation.find(index);
  if (placed == allocation.end())
    return address;
  // With index 1 placed at page 0xC, 0x10003456 becomes 0xC000 | 0x456 = 0xC456. The linked page
  // number is dropped.
  address._address._unAddress =
      (static_cast<std::uint64_t>(placed->second.page) << 12) | (linked & 0xFFF);
  // The bank comes from the placement here, and the one in the packed address is ignored.
  if (placed->second.bank)
    address._bank = Bank{*placed->second.bank};
  return address;
}

std::optional<std::string>
unrecordedBanks(const std::string& path, const PageAllocation& allocation,
                const std::multimap<std::string, file::elf::TypedSymbol>& symbols) {
  std::set<std::uint64_t> bankedPages;
  for (const auto& [index, placed] : allocation)
    if (placed.bank)
      bankedPages.insert(static_cast<std::uint64_t>(placed.page));
  std::set<std::uint64_t> unbanked;
  for (const auto& [name, symbol] : symbols) {
    const std::uint64_t packed = std::get<0>(symbol);
    // Relocatable symbols get their bank from the placement, so they tell nothing about how the
    // program was linked.
    if (packedIndex(packed) != 0)
      continue;
    // One absolute symbol with a bank shows that banks were recorded, which cancels any pages
    // collected so far.
    if (packedBank(packed) != 0)
      return std::nullopt;
    if (const std::uint64_t page = packedLinked(packed) >> 12; bankedPages.contains(page))
      unbanked.insert(page);
  }
  if (unbanked.empty())
    return std::nullopt;
  std::vector<std::string> pages;
  for (const std::uint64_t page : unbanked)
    pages.push_back(std::to_string(page));
  return path + ": the program records no bank for the symbols and lines of banked page" +
         (pages.size() > 1 ? "s " : " ") + common::intercalateCommaAnd(pages) +
         ", which name no function there and are broken on in bank 1";
}

FunctionSizes convertFunctionSizes(const PageAllocation& allocation,
                                   const std::map<std::uint64_t, std::uint64_t>& sizes) {
  FunctionSizes converted;
  // All sizes 0 means that none were recorded. Keeping them would shrink each function to one word
  // in functionCode; an empty map gives it the rest of its page.
  if (std::ranges::none_of(sizes, [](const auto& entry) { return entry.second != 0; }))
    return converted;
  for (const auto& [packed, size] : sizes)
    converted.emplace(unpackAddress(allocation, packed), size);
  return converted;
}

// A start of 0x0010 with size 8 ends at 0x0017, the end being inclusive. Size 0 is raised to 1, as
// the end would otherwise fall before the start, and an extent past the page is cut at 0x0FFF.
FullAddressRange functionCode(const FunctionSizes& sizes, const FullAddress& function) {
  const std::uint64_t start = function._address._unAddress;
  const std::uint64_t pageEnd = start | 0xFFF;
  const auto sized = sizes.find(function);
  // A label without a size, at the end of its section, names its own word.
  const std::uint64_t end =
      sized == sizes.end()
          ? pageEnd
          : std::min(pageEnd, start + std::max<std::uint64_t>(sized->second, 1) - 1);
  return FullAddressRange{function, Address{end}};
}

bool inFunctionMemory(const FunctionSizes& sizes, const FullAddress& function,
                      const FullAddress& place) {
  FullAddressRange code = functionCode(sizes, function);
  // A place of the page and bank is judged by its number, whatever memory
  // kind it names.
  code._addressRangeStart._memory = place._memory;
  return addressInRange(code, place);
}

ConvertedSymbolTable
convertSymbols(const PageAllocation& allocation,
               const std::multimap<std::string, file::elf::TypedSymbol>& symbols) {
  ConvertedSymbolTable converted;
  for (const auto& [name, symbol] : symbols) {
    const auto& [value, binding, type] = symbol;
    // The source is already sorted by name, so the end hint makes each insertion cheap and keeps
    // symbols of equal name in their order.
    converted.emplace_hint(converted.end(), name,
                           std::tuple{unpackAddress(allocation, value), binding, type});
  }
  return converted;
}

std::expected<file::nut::Plugin, std::string>
moduleOfProgram(const std::string& path, const file::elf::ProgramImage& program) {
  const auto segments = program.segmentMap.find(moduleSegmentType);
  if (segments == program.segmentMap.end())
    return std::unexpected(std::string("no module file found in ELF file"));
  // An entry with an empty list also ends here, so front() below has an element.
  if (segments->second.size() != 1)
    return std::unexpected(std::string("expecting only one loadable segment in ELF file"));
  return file::nut::decodeModuleFile(path, segments->second.front().p_contents);
}

std::string joinDistinctMessages(const std::vector<std::string>& messages) {
  std::vector<std::string> distinct;
  for (const std::string& message : messages)
    if (std::ranges::find(distinct, message) == distinct.end())
      distinct.push_back(message);
  std::string text;
  for (std::size_t i = 0; i < distinct.size(); ++i)
    text += (i == 0 ? "" : "\n") + distinct[i];
  return text;
}

void unloadModule(LockedCell<NutState>& cell,
                  const std::optional<simulator::AttachedPlugin>& handle) {
  if (!handle)
    return;
  // The removal works on a copy, so `before` stays whole if unloadModuleM throws.
  cell.modify([&handle](const NutState& before) {
    NutState state = before;
    unloadModuleM(*handle, state);
    return state;
  });
}

} // namespace vornale::debugger::target::nut
