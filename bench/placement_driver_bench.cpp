// How the whole placement of a link grows with its size: P pages of 4K
// words, each with a zero fill and an HP-41 checksum in its last word, and
// 156 code sections of 6 words per page (10,000 section groups for 64
// pages; 16 pages to a bank), each with 5 address relocations against its own start (50,000
// for 64 pages). The sections come in objects of 100; every page takes the
// code sections, so they fill the pages one after the other. One iteration
// is one run of the placement driver: both object passes, binding, the
// checks, placement, relocation, the images and the output symbols.

#include "linker/driver/placement_driver.hpp"
#include "linker/nut/nut_link.hpp"
#include "linker/nut/nut_relocation_hook.hpp"
#include "linker/placement/placement_failure_report.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vornale;
using namespace vornale::translator::linker;
namespace nut = vornale::translator::target::nut;
namespace elf = vornale::file::elf;

// The Nut link's memories carry no load-time relocation kind.
using ModuleReloc = NutLink::Kind;

constexpr std::int64_t groupsPerPage = 156;
constexpr std::uint64_t wordsPerSection = 6;
constexpr std::uint64_t relocationsPerSection = 5;
constexpr std::int64_t sectionsPerObject = 100;
// The ".low10" relocation: the low ten bits of an address in a data word.
constexpr translator::RelID low10{10};

TopLevel<ModuleReloc> pages(std::int64_t count) {
  TopLevel<ModuleReloc> description{"bench.scm", {}, {}, {}};
  for (std::int64_t k = 0; k < count; ++k) {
    Memory<ModuleReloc> page{};
    const std::string name = "PAGE" + std::to_string(k);
    page.m_key = MemoryId{name, std::nullopt};
    // The Nut addresses 16 pages; the pages beyond go to further banks.
    page.m_prefix = translator::AddressPrefix{std::nullopt, k / 16, name};
    const auto start = static_cast<std::uint64_t>(k % 16) * 0x1000;
    page.m_range = AddressRange{start, start + 0xFFF};
    page.m_originalRange = page.m_range;
    page.m_freeList = {*page.m_range};
    page.m_sectionNames = {SectionDesc{{"Code"}, std::nullopt}};
    page.m_filler = 0;
    const auto hp41 = translator::checksumFunction("hp41");
    page.m_checksum = translator::ChecksumDef{start + 0xFFF, hp41->first, hp41->second, {}};
    description.memories.push_back(std::move(page));
  }
  return description;
}

std::vector<elf::ELFObject> codeObjects(std::int64_t sections) {
  std::vector<elf::ELFObject> objects;
  for (std::int64_t first = 0; first < sections; first += sectionsPerObject) {
    elf::ELFObject object{};
    object.eo_tuIndex = elf::TUIndex{static_cast<std::int64_t>(objects.size()) + 1};
    object.eo_filepath = "code" + std::to_string(objects.size()) + ".o";
    object.eo_strfun = elf::SectionNameTable{std::string("\0Code\0", 6)};
    for (std::int64_t k = 0; k < sectionsPerObject && first + k < sections; ++k) {
      const std::int64_t index = k + 1;
      const LinkSectionHeader header{"Code",
                                     elf::ELFSectionType::SHT_PROGBITS,
                                     {elf::SectionAttributeFlags::SHF_ALLOC,
                                      elf::SectionAttributeFlags::SHF_EXECINSTR},
                                     0,
                                     0,
                                     wordsPerSection * 2,
                                     0,
                                     0,
                                     translator::Alignment{1},
                                     0,
                                     std::string(wordsPerSection * 2, '\0')};
      object.eo_shMap[elf::elfSectionTypeCode(header.sh_type)].emplace_back(index, header);
      const elf::ObjectSymbol start{"s" + std::to_string(first + k),
                                    0,
                                    0,
                                    translator::Local{},
                                    std::nullopt,
                                    {object.eo_tuIndex, elf::SectionIndexNumber{
                                                            static_cast<std::uint16_t>(index)}},
                                    object.eo_filepath};
      auto& relocations = object.eo_relas[index];
      for (std::uint64_t r = 0; r < relocationsPerSection; ++r)
        relocations.push_back({2 * r, start, low10, 0});
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

void placeAndRelocate(benchmark::State& state) {
  const std::int64_t pageCount = state.range(0);
  const nut::NutOptions options = nut::defaultOptionsNut();
  const auto config = nut::configNut(options);
  const auto tables = [&] {
    return newInitializeSectionsWith(
        [](common::StorageSize, std::uint64_t) { return Bytes{}; }, 1,
        [](DataModel) { return std::uint64_t{2}; }, [](DataModel) { return std::uint64_t{2}; },
        [&](DataModel) { return config.relocations.at(config.addressRelID); });
  };
  const std::vector<elf::ELFObject> objects = codeObjects(groupsPerPage * pageCount);
  const PlacementInputs<NutLink> inputs{
      [](const translator::Vector&) { return std::optional<std::uint64_t>{}; },
      {},
      [](const nut::NutOptions&) { return noMetaRules<ModuleReloc>(); },
      false,
      true,
      {elf::TUIndex{static_cast<std::int64_t>(objects.size()) + 1}},
      [](std::uint64_t v) { return std::to_string(v); },
      config,
      options,
      tables(),
      nutRelocationHook,
      {searchEngine<ModuleReloc>(), placementFailureReporter<nut::CPU, ModuleReloc>(std::cerr)},
      pages(pageCount),
      objects};
  for (auto _ : state) {
    auto result = runPlacement(inputs);
    if (!result.second.ps_errors.empty()) {
      state.SkipWithError(result.second.ps_errors.front().c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(pageCount);
}

BENCHMARK(placeAndRelocate)
    ->ArgName("pages")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
