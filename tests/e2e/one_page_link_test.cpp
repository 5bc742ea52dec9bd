// Placement of a one-page module: objects that gorvel assembles from
// tests/fixtures/one_page (a header with its function address table and the
// table's end, two code sections, an RPN section and a tail) placed by the
// rules file there into one 4K page, relocated, imaged and checksummed.

#include "run_program.hpp"

#include "common/exception.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/description/description.hpp"
#include "linker/driver/placement_driver.hpp"
#include "linker/image/memory_units.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/nut/nut_link.hpp"
#include "linker/nut/nut_relocation_hook.hpp"
#include "linker/placement/placement_failure_report.hpp"
#include "object/checksum.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace one_page_link_test {
namespace {

namespace fs = std::filesystem;
namespace linker = translator::linker;
namespace nut = translator::target::nut;

// Absolute, since gorvel runs in a scratch directory.
const fs::path fixtures = fixturePath("one_page");

// The module writer needs no load-time relocation kind; the Nut link's
// memories carry none.
using ModuleReloc = linker::NutLink::Kind;
using Memory = linker::Memory<ModuleReloc>;

// The pair holds the placement's outputs first and its state, with errors and warnings, second.
// The diagnostics are the text that the placement failure reporter wrote during that run.
struct Link {
  std::pair<linker::PlacementOutputs<ModuleReloc>, linker::PlacementState> result;
  std::string diagnostics;
};

// A test may assemble more objects or change options_ before it calls link(), which reads the
// rules and the objects afresh each time.
class OnePageLink : public ::testing::Test {
protected:
  void SetUp() override { assemble({"hdr", "a", "b", "r", "t"}); }

  // Assembles the fixtures of those names, in order, into the link's objects.
  void assemble(const std::vector<std::string>& names, const std::vector<std::string>& flags = {}) {
    // The object lands in the scratch directory because gorvel runs there. The assertion returns
    // at the first source that fails, so the names after it are not assembled.
    for (const std::string& name : names) {
      std::vector<std::string> args = flags;
      args.push_back((fixtures / name).string() + ".s");
      const Outcome assembled = runIn(scratch_.path(), "gorvel", args);
      ASSERT_EQ(assembled.status, 0) << assembled.err;
      const std::string path = (scratch_ / (name + ".o")).string();
      // Assembling a name again overwrites its object file, and the path is listed once, so the
      // same sections never enter the link twice. The order of first assembly is kept.
      if (std::ranges::find(paths_, path) == paths_.end())
        paths_.push_back(path);
    }
  }

  // Units are numbered from 1 in the order of paths_. With five objects they take 1 to 5, and
  // link() passes 6, the next free number, to the placement.
  std::vector<file::elf::ELFObject> objects() const {
    std::vector<file::elf::TUIndex> numbers;
    for (std::size_t k = 0; k < paths_.size(); ++k)
      numbers.push_back(file::elf::TUIndex{static_cast<std::int64_t>(k + 1)});
    std::vector<file::elf::ELFObject> out;
    for (auto& input : linker::loadLinkInputsIn(scratch_.path().string(),
                                                file::elf::objectTarget(config_), numbers, paths_)) {
      EXPECT_TRUE(input.has_value()) << input.error();
      out.push_back(std::get<linker::ObjObject>(*input).object);
    }
    return out;
  }

  Link link(const std::string& rulesFile) const {
    auto description = linker::readDescription<ModuleReloc>(options_, (fixtures / rulesFile).string());
    EXPECT_TRUE(description.has_value());
    // Declared before the inputs because the failure reporter writes to it during the placement;
    // its text is read after the run has finished.
    std::ostringstream diagnostics;
    // Pads to at least four hexadecimal digits, so 0x40 is shown as 0040.
    const linker::AddressFormatter hex = [](std::uint64_t v) { return fmt::format("{:04x}", v); };
    // The fields are given by position, so their order must follow the declaration of
    // PlacementInputs. The first callback returns an empty optional for any vector.
    const linker::PlacementInputs<linker::NutLink> inputs{
        [](const translator::Vector&) { return std::optional<std::uint64_t>{}; },
        {},
        [](const nut::NutOptions&) { return linker::noMetaRules<ModuleReloc>(); },
        false,
        true,
        {file::elf::TUIndex{static_cast<std::int64_t>(paths_.size() + 1)}},
        hex,
        config_,
        options_,
        linker::nutInitializeSections(options_, config_),
        linker::nutRelocationHook,
        {linker::searchEngine<ModuleReloc>(),
         linker::placementFailureReporter<nut::CPU, ModuleReloc>(diagnostics)},
        *description,
        objects()};
    auto result = linker::runPlacement(inputs);
    return {std::move(result), diagnostics.str()};
  }

  // Joins the byte image into 16-bit words according to the configuration: 0x2000 bytes give the
  // 0x1000 words of a 4K page.
  std::vector<std::uint16_t> words(const Memory& memory) const {
    return linker::memoryContents<std::uint16_t>(config_, memory);
  }

  ScratchDirectory scratch_{"one-page-link-"};
  std::vector<std::string> paths_;
  // Must stay above config_, which is built from it as members are initialised in order of
  // declaration. A test that changes options_ later does not change config_.
  nut::NutOptions options_ = nut::defaultOptionsNut();
  translator::assembler::AsConfig<nut::Reg> config_ = nut::configNut(options_);
};

// The words of the object's section as gorvel assembled them.
std::vector<std::uint16_t> sequence(std::uint16_t first, std::size_t count, std::uint16_t last) {
  // The result has count words: first + 1 up to first + count - 1, then last. For 0x100, 0x10 and
  // 0x3e0 that is 0x101 to 0x10F followed by 0x3E0.
  std::vector<std::uint16_t> out;
  for (std::size_t k = 1; k < count; ++k)
    out.push_back(static_cast<std::uint16_t>(first + k));
  out.push_back(last);
  return out;
}

void expectWords(std::span<const std::uint16_t> page, std::size_t at,
                 const std::vector<std::uint16_t>& expected, const char* what) {
  // Checked before the iterators are formed, since a range past the end of the page would be
  // undefined behaviour.
  ASSERT_LE(at + expected.size(), page.size()) << what;
  EXPECT_EQ(std::vector<std::uint16_t>(page.begin() + at, page.begin() + at + expected.size()),
            expected)
      << what;
}

// The expected pieces join without gaps: c2 ends at 0x027, r1 at 0x03F, c1 at 0x04F, the fill at
// 0xFF3 and the tail at 0xFFE. With the checksum in 0xFFF, each word of the page is compared.
TEST_F(OnePageLink, PlacesRelocatesAndChecksumsThePageWordForWord) {
  const Link placed = link("demo.scm");
  const auto& [outputs, state] = placed.result;
  EXPECT_EQ(state.ps_errors, std::vector<std::string>{});
  EXPECT_EQ(state.ps_warnings, std::vector<std::string>{});
  ASSERT_EQ(outputs.finalMemories.size(), 1u);
  const Memory& page = outputs.finalMemories.front();
  EXPECT_EQ(page.m_contents.size(), 0x2000u);
  const std::vector<std::uint16_t> all = words(page);
  ASSERT_EQ(all.size(), 0x1000u);

  expectWords(all, 0x000, {0x005, 0x002}, "HEADER");
  // Each FAT entry holds its function's address: bits 11-8, then bits 7-0.
  expectWords(all, 0x002, {0x000, 0x040, 0x000, 0x008}, "FAT");
  // Two zero words close the table after its two entries.
  expectWords(all, 0x006, {0x000, 0x000}, "FATEND");
  expectWords(all, 0x008, sequence(0x200, 0x20, 0x3e0), "c2");
  expectWords(all, 0x028, sequence(0x300, 0x18, 0x318), "r1");
  expectWords(all, 0x040, sequence(0x100, 0x10, 0x3e0), "c1");
  expectWords(all, 0x050, std::vector<std::uint16_t>(0xFF4 - 0x050, 0), "fill");
  expectWords(all, 0xFF4, sequence(0x0f0, 11, 0x0fb), "TAIL");
  // The sum covers the first 0xFFF words and leaves out its own place. The check against zero
  // below tells a computed checksum from a word that merely kept the fill value.
  const std::span<const std::uint16_t> summed(all.data(), 0xFFF);
  EXPECT_EQ(all[0xFFF], translator::negSumCarry(summed));
  EXPECT_NE(all[0xFFF], 0);

  EXPECT_EQ(outputs.description, outputs.boundDescription);
  EXPECT_TRUE(outputs.outputNameSet.contains("FIRST"));
  const auto& first = std::get<file::elf::SymbolEntry<std::string, file::elf::SectionIndex>>(
      outputs.outputSymbols.at("FIRST"));
  // The low 12 bits are the offset in the page, here the start of c1, which is also the address in
  // the first table entry.
  EXPECT_EQ(first.st_value & 0xFFF, 0x040u);
  EXPECT_EQ(first.st_shndx, file::elf::absoluteSI);
}

// This error is collected in the placement state and runPlacement returns normally, unlike the
// unbound section in the last test, which throws.
TEST_F(OnePageLink, AChecksumWithoutAFillIsAnErrorOfTheLink) {
  const Link placed = link("no-fill.scm");
  EXPECT_EQ(placed.result.second.ps_errors,
            std::vector<std::string>{
                "you must specify a 'fill' in order to 'checksum' memory: 'DEMO'"});
}

TEST_F(OnePageLink, WithoutAutomaticRulesTheBoundDescriptionIsTheRulesFilesAndThePageTheSame) {
  // Linked before the option is changed, so it serves as the reference page. words() returns its
  // own vector, which remains valid once the temporary link result is gone.
  const std::vector<std::uint16_t> automatic = words(link("demo.scm").result.first.finalMemories.at(0));
  options_._optNoAutomaticPlacementRules = true;
  const Link placed = link("demo.scm");
  EXPECT_EQ(placed.result.second.ps_errors, std::vector<std::string>{});
  EXPECT_EQ(placed.result.first.boundDescription, placed.result.first.description);
  EXPECT_EQ(words(placed.result.first.finalMemories.at(0)), automatic);
}

TEST_F(OnePageLink, DebugInformationIsKeptOnlyWhenAskedFor) {
  // Overwrites the five objects from SetUp with versions that carry debug sections, while paths_
  // stays as it was.
  assemble({"hdr", "a", "b", "r", "t"}, {"-g"});
  // A set, since several objects may bring a section of the same name.
  const auto names = [](const Link& placed) {
    std::set<std::string> out;
    for (const auto& header : placed.result.first.infoSectionHeaders)
      out.insert(header.sh_name);
    return out;
  };
  const Link plain = link("demo.scm");
  EXPECT_EQ(plain.result.second.ps_errors, std::vector<std::string>{});
  // The objects already hold debug sections here, so their absence shows that the link drops them
  // unless its own option asks for them.
  EXPECT_EQ(names(plain), std::set<std::string>{".vornale_config_info"});
  options_._optDebugInfo = true;
  const Link debug = link("demo.scm");
  EXPECT_EQ(debug.result.second.ps_errors, std::vector<std::string>{});
  EXPECT_TRUE(names(debug).contains(".debug_info"));
  EXPECT_TRUE(names(debug).contains(".debug_line"));
  EXPECT_TRUE(debug.result.first.outputNameSet.contains(".debug_info"));
}

TEST_F(OnePageLink, ASectionThatNoEntryNamesStopsTheLink) {
  // Adds a sixth object to the five from SetUp; its section Extra has no place in demo.scm.
  assemble({"extra"});
  try {
    (void)link("demo.scm");
    // Reached when no exception was thrown. An exception of another type is not caught here, and
    // gtest reports it as a failure.
    FAIL() << "the link went on";
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()),
              "fatal error: Failed to place 'Extra' as it is not bound to any memory");
  }
}

} // namespace
} // namespace one_page_link_test
} // namespace vornale::e2e
