#include "linker/output/default_output_plan.hpp"

#include "common/file_io.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/driver/linker_driver.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::translator::linker {
namespace default_output_plan_test {
namespace {

namespace fs = std::filesystem;
using common::options::OutputFormat;
using common::options::WithBaseName;
using common::options::WithThisName;
using file::elf::SectionAttributeFlags;
using target::nut::NutOptions;
using testing::Mem;

// Two rows share ".prg", and the two module formats fall to the default ".hex", the same as Intel
// HEX.
TEST(OutputFileExtension, NamesTheExtensionOfEachFormat) {
  const std::vector<std::pair<OutputFormat, std::string>> table = {
      {OutputFormat::IntelHex, ".hex"}, {OutputFormat::SREC, ".srec"},
      {OutputFormat::S19, ".s19"},      {OutputFormat::S28, ".s28"},
      {OutputFormat::S37, ".s37"},      {OutputFormat::Raw, ".raw"},
      {OutputFormat::PRG, ".prg"},      {OutputFormat::PGZ, ".pgz"},
      {OutputFormat::Hunk, ".hunk"},    {OutputFormat::TOS, ".prg"},
      {OutputFormat::Mod1File, ".hex"}, {OutputFormat::Mod2File, ".hex"}};
  for (const auto& [format, extension] : table)
    EXPECT_EQ(outputFileExtension(format), extension) << common::show(format);
}

// One row of the naming table: the three options that decide the names, and the names expected
// from them.
struct NamesCase {
  // Becomes the suffix of the test's name, so GoogleTest needs it to be unique and made of
  // letters, digits and underscores.
  std::string name;
  std::optional<std::string> outputFile;
  std::optional<common::options::GenerateFile> listFile;
  std::optional<OutputFormat> format;
  DefaultOutputNames expected;
};

class DefaultNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(DefaultNames, FollowTheOptionsAndTheToolName) {
  const NamesCase& c = GetParam();
  // Starts from the Nut's defaults and sets all three deciding options, so an empty optional in a
  // row really means that the option is absent.
  NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFile = c.outputFile;
  options._optListFile = c.listFile;
  options._optOutputFormat = c.format;
  EXPECT_EQ(defaultOutputNames(options, "morkin"), c.expected);
}

// Without an output file the two names fall back differently: the S37 row gives "aout.elf" for the
// executable but "morkin.s37", after the tool, for the extra image. A list file with its own name
// is taken as it is, with no extension forced on it. In the last row the only dot belongs to the
// directory, so the extension is appended and "dir.v1" is not cut.
INSTANTIATE_TEST_SUITE_P(Table, DefaultNames,
                         ::testing::Values(NamesCase{"NoOptions",
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     {"aout.elf", std::nullopt, std::nullopt}},
                                           NamesCase{"OutputFileWithIntelHex",
                                                     "prog.elf",
                                                     std::nullopt,
                                                     OutputFormat::IntelHex,
                                                     {"prog.elf", std::nullopt, "prog.hex"}},
                                           NamesCase{"OutputFileWithTOS",
                                                     "prog.elf",
                                                     std::nullopt,
                                                     OutputFormat::TOS,
                                                     {"prog.elf", std::nullopt, "prog.prg"}},
                                           NamesCase{"S37WithoutOutputFileIsNamedAfterTheTool",
                                                     std::nullopt,
                                                     std::nullopt,
                                                     OutputFormat::S37,
                                                     {"aout.elf", std::nullopt, "morkin.s37"}},
                                           NamesCase{"ListFileWithoutName",
                                                     std::nullopt,
                                                     WithBaseName{},
                                                     std::nullopt,
                                                     {"aout.elf", "morkin.lst", std::nullopt}},
                                           NamesCase{"ListFileWithName",
                                                     std::nullopt,
                                                     WithThisName{"listing.txt"},
                                                     std::nullopt,
                                                     {"aout.elf", "listing.txt", std::nullopt}},
                                           NamesCase{
                                               "DirectoriesKeepTheirDots",
                                               "dir.v1/prog",
                                               std::nullopt,
                                               OutputFormat::IntelHex,
                                               {"dir.v1/prog", std::nullopt, "dir.v1/prog.hex"}}),
                         [](const auto& info) { return info.param.name; });

// Makes one section for each flag list, numbered by its position. The range 0x4000 to 0x4fff
// includes its last address and so spans 0x1000 bytes. No contents are set here; tests that need
// some assign them afterwards.
Mem memoryWith(std::vector<std::vector<SectionAttributeFlags>> sectionFlags) {
  Mem m = testing::memory("M", testing::nearData);
  m.m_range = AddressRange{0x4000, 0x4fff};
  for (std::size_t i = 0; i < sectionFlags.size(); ++i)
    m.m_sections.push_back(testing::fragment("s", 0, static_cast<std::uint16_t>(i),
                                             file::elf::ELFSectionType::SHT_PROGBITS,
                                             sectionFlags[i]));
  return m;
}

TEST(MemorySegment, FlagsSayReadWriteAndExecute) {
  using enum SectionAttributeFlags;
  // Read is always there and counts 4, a writable section adds 2 and one with instructions adds 1.
  // The last row has the two flags on different sections and still gives 4 + 2 + 1 = 7, so the
  // flags are joined over the memory; two sections of the same kind add nothing more.
  const std::vector<std::pair<std::vector<std::vector<SectionAttributeFlags>>, std::uint32_t>>
      table = {{{}, 4},
               {{{SHF_ALLOC}, {SHF_ALLOC}}, 4},
               {{{SHF_ALLOC, SHF_EXECINSTR}}, 5},
               {{{SHF_WRITE, SHF_ALLOC}}, 6},
               {{{SHF_WRITE, SHF_ALLOC}, {SHF_ALLOC, SHF_EXECINSTR}}, 7}};
  // A failing row is told apart by its number of sections.
  for (const auto& [flags, expected] : table)
    EXPECT_EQ(memorySegment(memoryWith(flags)).p_flags, expected) << flags.size();
}

// The size in the file follows the contents, 3 for "abc", while the size in memory follows the
// range: 0x4fff - 0x4000 + 1 = 0x1000.
TEST(MemorySegment, SpansTheRangeWhateverTheContents) {
  Mem m = memoryWith({});
  m.m_contents = "abc";
  const file::elf::Segment segment = memorySegment(m);
  EXPECT_EQ(segment, (file::elf::Segment{1, 0, 0x4000, 0x4000, 3, 0x1000, 4, 0, "abc"}));
}

// Storing the hook in a `std::function` checks that its empty result converts to the optional a
// caller expects. The post step is called with arguments of mixed types to show that those after
// the first don't matter.
TEST(NoDescriptionHook, GivesNothing) {
  const std::function<std::optional<int>(int, int, int, int, int, int)> hook = noDescriptionHook;
  EXPECT_EQ(hook(1, 2, 3, 4, 5, 6), std::nullopt);
  EXPECT_EQ(acceptPostStep(7, "ignored", 9.0), (std::expected<int, std::string>(7)));
}

// What the executable writer reads of placement's result.
struct LinkResultStandIn {
  // The last test fills this struct by position, so the order of the fields matters: headers,
  // memories, names, symbols.
  std::vector<LinkSectionHeader> infoSectionHeaders;
  // Each memory becomes one segment, in this order, and must have an address range.
  std::vector<Mem> finalMemories;
  std::set<common::Bytes> outputNameSet;
  file::elf::ExecutableSymbolMap outputSymbols;
};

// The types that the plan's templates ask for. The post step is a `std::function` on plain
// integers, which the generic `acceptPostStep` fits, so a test can call it with numbers instead of
// a real link outcome.
struct GenericLink {
  using Core = target::nut::CPU;
  using TargetConfig = assembler::AsConfig<target::nut::Reg>;
  using Kind = testing::NoReloc;
  using Outcome = std::pair<LinkResultStandIn, PlacementState>;
  using Writer = OutputWriter<WriterInputs<Kind, LinkResultStandIn>>;
  using PostStep = std::function<std::expected<int, std::string>(int, int)>;
};

// Gives each test an empty directory of its own and removes it afterwards, together with the
// options, configuration and target configuration that a plan is made from.
class GenericPlan : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    // Clearing it first removes what an earlier run with the same id may have left behind.
    dir_ = fs::temp_directory_path() / ("vornale-generic-plan-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Both makers note what they were asked for and return a default-constructed writer, so plans
  // made with them are inspected and these writers are not run. The lambdas capture the fixture,
  // so the makers must not outlive it.
  GenericWriterMakers<GenericLink> makers() {
    return {[this](const auto&, const auto&, const auto&, const auto&, const std::string& path) {
              made_.push_back("list " + path);
              return GenericLink::Writer();
            },
            [this](const auto&, const auto&, const auto&, OutputFormat format,
                   const std::string& path) {
              made_.push_back(common::show(format) + " " + path);
              return GenericLink::Writer();
            }};
  }

  fs::path dir_;
  // The calls to the makers in the order they came, which shows the order in which the plan asked
  // for its writers.
  std::vector<std::string> made_;
  // Must stay declared before `targetConfig_`, which is initialised from it: members are
  // initialised in the order of their declaration.
  NutOptions options_ = target::nut::defaultOptionsNut();
  // The tool's name inside this configuration is what the list file and the extra image are called
  // after when no output file is given.
  common::Configuration<target::nut::CPU> configuration_ =
      common::plainConfiguration<target::nut::CPU>(target::nut::toolsNut().linkerTool);
  // The executable writer keeps a reference to this object, so it has to live as long as any plan
  // made from it. As a member of the fixture it outlasts the plans local to the tests.
  GenericLink::TargetConfig targetConfig_ = target::nut::configNut(options_);
};

// The other options are valid, so the unexpected files alone make the plan fail. The error names
// both files.
TEST_F(GenericPlan, UnexpectedInputFilesAreItsFailure) {
  const auto plan = defaultOutputPlan(makers(), linkerListContext(4), configuration_,
                                      {"a.c", "b.c"}, options_, targetConfig_);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "unexpected input files: a.c and b.c");
}

// The executable shows up in the paths but not among the recorded calls, because the plan makes
// that writer itself. The post step gives back the first of its two arguments, 3.
TEST_F(GenericPlan, WritesTheExecutableThenTheListFileThenTheExtraFormat) {
  options_._optListFile = WithBaseName{};
  options_._optOutputFormat = OutputFormat::S37;
  const auto plan = defaultOutputPlan(makers(), linkerListContext(4), configuration_, {}, options_,
                                      targetConfig_);
  ASSERT_TRUE(plan);
  std::vector<std::string> paths = outputPaths(*plan);
  EXPECT_EQ(paths, (std::vector<std::string>{"aout.elf", "morkin.lst", "morkin.s37"}));
  EXPECT_EQ(made_, (std::vector<std::string>{"list morkin.lst", "S37 morkin.s37"}));
  EXPECT_EQ(plan->postStep(3, 4), (std::expected<int, std::string>(3)));
}

// Writes two memories over the same range, one with code and four bytes of contents and one
// without sections or contents, and then checks the raw headers. The path goes in as the output
// file, so the executable lands in the fixture's directory.
TEST_F(GenericPlan, TheExecutableHoldsOneSegmentPerMemory) {
  const std::string path = (dir_ / "prog.elf").string();
  options_._optOutputFile = path;
  const auto plan = defaultOutputPlan(makers(), linkerListContext(4), configuration_, {}, options_,
                                      targetConfig_);
  ASSERT_TRUE(plan);
  Mem code = memoryWith({{SectionAttributeFlags::SHF_ALLOC, SectionAttributeFlags::SHF_EXECINSTR}});
  code.m_contents = "abcd";
  const TreeShakeSelection shaken{};
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  const auto inputs =
      writerInputs<testing::NoReloc>(options_, translator::clang::Arch::ArchNut, termination,
                                     shaken, LinkResultStandIn{{}, {code, memoryWith({})}, {}, {}});
  common::StagedFiles outputs;
  // Neither a list file nor an extra format is asked for, so the executable's writer is the only
  // one.
  ASSERT_EQ(plan->writers.size(), 1u);
  ASSERT_TRUE(plan->writers.front().second(outputs, inputs));
  outputs.commit();
  const common::Bytes bytes = common::readFileBytes(path);
  // Puts four bytes together with the highest first. The cast to unsigned char matters: where char
  // is signed, a byte of 0x80 or more would otherwise be sign-extended and overwrite the bits
  // gathered so far. Reading past the end throws through `at`.
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) // the Nut's files are big-endian
      value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
  };
  // A 32-bit ELF header takes 52 bytes and each program header 32, so the two end at byte 116.
  // Checking the length first makes a short file fail here.
  ASSERT_GE(bytes.size(), 52u + 64u);
  // The count is a 16-bit field at byte 44. Reading the word from byte 42 puts it in the low half,
  // and the mask drops the field before it.
  EXPECT_EQ(word(42) & 0xffff, 2u); // e_phnum
  // Program header 1 (p_type, p_vaddr, p_filesz, p_memsz, p_flags), then 2.
  EXPECT_EQ(word(52), 1u);
  EXPECT_EQ(word(52 + 8), 0x4000u);
  EXPECT_EQ(word(52 + 16), 4u);
  EXPECT_EQ(word(52 + 20), 0x1000u);
  // Read and execute, 4 + 1, from the one section with instructions.
  EXPECT_EQ(word(52 + 24), 5u);
  // The second header starts at 52 + 32 = 84. Its memory has no contents, so it takes no bytes in
  // the file, and with no sections its flags are just read.
  EXPECT_EQ(word(84 + 16), 0u);
  EXPECT_EQ(word(84 + 24), 4u);
  // The first memory's contents follow the program headers directly.
  EXPECT_EQ(bytes.substr(116, 4), "abcd");
}

} // namespace
} // namespace default_output_plan_test
} // namespace vornale::translator::linker
