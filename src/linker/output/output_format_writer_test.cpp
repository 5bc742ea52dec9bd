/*
 * Tests the image writer from the choice of memories to the bytes on disk. The fixture builds a
 * result by hand, runs writeOutputFormat into staged files and commits them only on success, so
 * each test can compare both the returned error and the files that exist afterwards. Memories come
 * from small builders that differ in just the properties the selection looks at. The last test
 * reaches the same writer through the generic output plan instead of calling it directly.
 */
#include "linker/output/output_format_writer.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/show.hpp"
#include "linker/driver/linker_driver.hpp"
#include "linker/output/default_output_plan.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace vornale::translator::linker {
namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;
using common::options::OutputFormat;
using testing::Mem;

// What the writer reads of placement's result.
struct Result {
  std::vector<LinkSectionHeader> infoSectionHeaders;
  // May be in any order, since the writer sorts its own copy of the program memories by first
  // address.
  std::vector<Mem> finalMemories;
  std::set<common::Bytes> outputNameSet;
  HunkSymbolTable symbolMap;
  // The start and root addresses are looked up here by symbol name.
  file::elf::ExecutableSymbolMap outputSymbols;
};

// A memory of the range whose first section has the type.
Mem placed(const std::string& name, std::uint64_t first, std::uint64_t last,
           const common::Bytes& contents = "",
           file::elf::ELFSectionType type = file::elf::ELFSectionType::SHT_PROGBITS) {
  Mem m = testing::memoryOf(name);
  m.m_range = AddressRange{first, last};
  // The type of this first section decides whether the memory counts as a program memory. The
  // contents are independent of the range, so a test can give a large range and a few bytes, or
  // none.
  m.m_sections.push_back(testing::fragment(".text", 0, 1, type));
  m.m_contents = contents;
  return m;
}

// Fails the selection for want of a section. It sets no range: programMemories insists on one only
// after a memory has been selected.
Mem sectionless(const std::string& name) {
  Mem m = testing::memoryOf(name);
  m.m_contents = "x";
  return m;
}

// Its first section does hold program bits, so m_scatterTo alone keeps it out of the selection.
Mem scattering(const std::string& name) {
  Mem m = placed(name, 0x100, 0x1ff, "x");
  m.m_scatterTo = "ROM";
  return m;
}

class OutputFormatWriter : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    // Clearing it first removes what a crashed run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("vornale-output-format-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes and, when that works, commits the files.
  std::expected<void, std::string> write(OutputFormat format, std::vector<Mem> memories,
                                         const std::string& output = "out/p.bin") {
    Result result{};
    result.finalMemories = std::move(memories);
    result.outputSymbols = symbols_;
    common::StagedFiles outputs;
    auto written = writeOutputFormat(outputs, options_, asConfig_, configuration_, format,
                                     path(output), board_, result);
    // On a refusal the staged files go out of scope uncommitted, which is what the tests for "no
    // file" depend on. An exception from the writer skips the commit as well.
    if (written)
      outputs.commit();
    return written;
  }

  // Lists regular files below the test directory by relative path. Directory iteration has no
  // fixed order, so the names are sorted before they are compared.
  std::vector<std::string> filesWritten() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file())
        names.push_back(fs::relative(entry.path(), dir_).string());
    std::ranges::sort(names);
    return names;
  }

  fs::path dir_;
  target::nut::NutOptions options_ = target::nut::defaultOptionsNut();
  common::Configuration<target::nut::CPU> configuration_ =
      common::plainConfiguration<target::nut::CPU>(target::nut::toolsNut().linkerTool);
  // Built from options_, so it must stay declared after it: members are initialised in declaration
  // order. Changes a test makes to options_ later do not reach this configuration.
  assembler::AsConfig<target::nut::Reg> asConfig_ = target::nut::configNut(options_);
  std::optional<BoardSupport> board_;
  file::elf::ExecutableSymbolMap symbols_;
};

// One row of the layout table: the memories to write, the format, and the expected outcome.
struct LayoutCase {
  std::string name;
  OutputFormat format;
  std::vector<Mem> memories;
  // The error text, or nothing for a layout that is written.
  std::optional<std::string> error;
};

const std::string rom = "'ROM' range ((4096,8191),Nothing,[])";

TEST_F(OutputFormatWriter, ChecksTheLayoutForTheFormat) {
  // Overlaps ROM from 0x1800 to 0x1fff, which would be refused if ROM were not its placement
  // parent.
  Mem child = placed("RAM", 0x1800, 0x27ff);
  child.m_placementParent = testing::key("ROM");
  // The first row gives C, A, B, but its message runs A-B, A-C, B-C, because the memories are
  // sorted by address before they are paired. The shared-address row pins that ranges are
  // inclusive: both hold 0x1fff. NoProgramMemoryForHex offers one memory for each way to fail the
  // selection: a first section without bits, no section at all, and a scatter target.
  const std::vector<LayoutCase> table = {
      {"ThreePairsInOrder",
       OutputFormat::IntelHex,
       {placed("C", 0x1400, 0x1fff), placed("A", 0x1000, 0x1fff), placed("B", 0x1200, 0x1fff)},
       "overlapping memory ranges not possible in intel-hex output: "
       "memory 'A' range ((4096,8191),Nothing,[]) compared to memory 'B' range "
       "((4608,8191),Nothing,[]), memory 'A' range ((4096,8191),Nothing,[]) compared to memory "
       "'C' range ((5120,8191),Nothing,[]) and memory 'B' range ((4608,8191),Nothing,[]) compared "
       "to memory 'C' range ((5120,8191),Nothing,[])"},
      {"SharingOneAddressOverlaps",
       OutputFormat::S19,
       {placed("ROM", 0x1000, 0x1fff), placed("RAM", 0x1fff, 0x2fff)},
       "overlapping memory ranges not possible in S19 output: memory " + rom +
           " compared to memory 'RAM' range ((8191,12287),Nothing,[])"},
      {"TouchingRangesDoNotOverlap",
       OutputFormat::IntelHex,
       {placed("ROM", 0x1000, 0x1fff), placed("RAM", 0x2000, 0x2fff)},
       std::nullopt},
      {"AnEmptyRangeNeverOverlaps",
       OutputFormat::IntelHex,
       {placed("ROM", 0x1000, 0x1fff), placed("E", 0x1800, 0x17ff)},
       std::nullopt},
      {"AParentAndItsChildDoNotOverlap",
       OutputFormat::IntelHex,
       {placed("ROM", 0x1000, 0x1fff), child},
       std::nullopt},
      {"RawIsNotCheckedForOverlapsButTakesOneMemory",
       OutputFormat::Raw,
       {placed("ROM", 0x1000, 0x1fff), placed("RAM", 0x1800, 0x27ff)},
       "multiple program areas not allowed in raw output, if you want multiple output files use "
       "--raw-multiple-memories"},
      {"PrgTakesOneMemory",
       OutputFormat::PRG,
       {placed("ROM", 0x1000, 0x1fff), placed("RAM", 0x1800, 0x27ff)},
       "multiple program areas not allowed in prg output, if you want multiple output files use "
       "--raw-multiple-memories"},
      {"HunkIsNotCheckedForOverlaps",
       OutputFormat::Hunk,
       {placed("ROM", 0x1000, 0x1fff), placed("RAM", 0x1800, 0x27ff)},
       std::nullopt},
      {"TwoMemoriesMakeOneHexFile",
       OutputFormat::IntelHex,
       {placed("ROM", 0x1000, 0x1fff), placed("RAM", 0x4000, 0x4fff)},
       std::nullopt},
      {"NoProgramMemoryForHex",
       OutputFormat::IntelHex,
       {placed("B", 0, 0xff, "", file::elf::ELFSectionType::SHT_NOBITS), sectionless("S"),
        scattering("C")},
       "no memory exists that provides program bits"},
      {"NoProgramMemoryForTos",
       OutputFormat::TOS,
       {sectionless("S")},
       "no memory exists that provides program bits"},
      {"NoProgramMemoryForHunk",
       OutputFormat::Hunk,
       {scattering("C")},
       "no memory exists that provides program bits"},
      {"NoProgramMemoryForRaw",
       OutputFormat::Raw,
       {},
       "no memory exists that provides program bits"},
  };
  for (const LayoutCase& c : table) {
    SCOPED_TRACE(c.name);
    // Each row starts with an empty output directory; otherwise the file of an earlier successful
    // row would count against a later refusal.
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    const auto written = write(c.format, c.memories);
    if (c.error) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), *c.error);
      EXPECT_EQ(filesWritten(), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(written) << written.error();
      EXPECT_EQ(filesWritten(), std::vector<std::string>{"out/p.bin"});
    }
  }
}

TEST(DescribeMemory, ShowsParentIdentityAndGroups) {
  // A negative identity is shown in parentheses and a positive one without, as the two
  // expectations below pin.
  const MemoryId parent{"ROM", ScatterIdentity{-2}};
  EXPECT_EQ(describeMemory("RAM", {0, 15}, parent, {}),
            "'RAM' range ((0,15),Just (\"ROM\",Just (ScatterIdentity (-2))),[])");
  EXPECT_EQ(describeMemory("RAM", {0, 15}, MemoryId{"ROM", ScatterIdentity{3}}, {}),
            "'RAM' range ((0,15),Just (\"ROM\",Just (ScatterIdentity 3)),[])");
  const Placement group = testing::placementOf("fast", {});
  // The group's own text is taken from common::show, so this pins only how the list is joined,
  // with a comma and no space.
  EXPECT_EQ(describeMemory("RAM", {0, 15}, std::nullopt, {group, group}),
            "'RAM' range ((0,15),Nothing,[" + common::show(group) + "," + common::show(group) +
                "])");
}

TEST(OutputFormatNames, ListIsBracketedWithoutSpaces) {
  EXPECT_EQ(common::show(std::vector{OutputFormat::Raw, OutputFormat::Hunk}), "[raw,hunk]");
  EXPECT_EQ(common::show(OutputFormat::SREC), "S-record");
  EXPECT_EQ(common::show(std::vector<OutputFormat>{}), "[]");
}

// Memory A has the lowest address, so it is number 1 after sorting and takes the output path
// although C is listed first. B and C become raw files without a load address.
TEST_F(OutputFormatWriter, PerMemoryPrgPutsTheLoadAddressOnTheFirstFileOnly) {
  options_._optRawMultipleMemories = true;
  options_._optLoadAddress = 2049;
  ASSERT_TRUE(write(OutputFormat::PRG,
                    {placed("C", 0x3000, 0x30ff, "ccc"), placed("A", 0x1000, 0x10ff, "aa"),
                     placed("B", 0x2000, 0x20ff, "b")},
                    "out/p.prg"));
  EXPECT_EQ(filesWritten(), (std::vector<std::string>{"out/B.raw", "out/C.raw", "out/p.prg"}));
  // 2049 is 0x0801, stored low byte first as 01 08. The literal is split because "a" is a hex
  // digit and would otherwise be read as part of the \x08 escape.
  EXPECT_EQ(common::readFileBytes(path("out/p.prg")), "\x01\x08"
                                                      "aa");
  EXPECT_EQ(common::readFileBytes(path("out/B.raw")), "b");
  EXPECT_EQ(common::readFileBytes(path("out/C.raw")), "ccc");
}

// The per-memory branch returns before the check for an empty selection, so this succeeds with no
// files, whereas the same layout without the option is an error.
TEST_F(OutputFormatWriter, PerMemoryOutputWithoutProgramMemoriesWritesNothing) {
  options_._optRawMultipleMemories = true;
  EXPECT_TRUE(write(OutputFormat::Raw, {sectionless("S")}));
  EXPECT_EQ(filesWritten(), std::vector<std::string>{});
}

// The option is consulted only for raw and PRG; here both memories still go into the one file.
TEST_F(OutputFormatWriter, PerMemoryOutputHasNoEffectOnOtherFormats) {
  options_._optRawMultipleMemories = true;
  EXPECT_TRUE(
      write(OutputFormat::IntelHex, {placed("A", 0x1000, 0x10ff), placed("B", 0x2000, 0x20ff)}));
  EXPECT_EQ(filesWritten(), std::vector<std::string>{"out/p.bin"});
}

// Both kinds of refusal come from memoryFileNames, which runs before an image is made or staged.
// In the last row, "p" yields "out/p.raw", the path already taken by the first memory.
TEST_F(OutputFormatWriter, RefusesMemoryNamesThatMakeNoSafeFileBeforeWriting) {
  options_._optRawMultipleMemories = true;
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"A", "a/b"}, "memory name 'a/b' cannot be used as a file name"},
      {{"A", "../x"}, "memory name '../x' cannot be used as a file name"},
      {{"A", ".."}, "memory name '..' cannot be used as a file name"},
      {{"A", ""}, "memory name '' cannot be used as a file name"},
      {{"A", "B", "B"}, "per-memory output files collide: " + path("out/B.raw")},
      {{"A", "p"}, "per-memory output files collide: " + path("out/p.raw")},
  };
  for (const auto& [names, error] : table) {
    SCOPED_TRACE(error);
    std::vector<Mem> memories;
    // Rising addresses keep the memories in the order of the row, so "A" stays the first memory,
    // whose name is not checked.
    for (std::size_t i = 0; i < names.size(); ++i)
      memories.push_back(placed(names[i], 0x1000 * (i + 1), 0x1000 * (i + 1) + 0xff, "z"));
    const auto written = write(OutputFormat::Raw, memories, "out/p.raw");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), error);
    EXPECT_EQ(filesWritten(), std::vector<std::string>{});
  }
}

TEST(MemoryFileName, ReplacesTheBaseNameAndTakesRaw) {
  EXPECT_EQ(memoryFileName("build/prog.prg", 1, "BOOT"), "build/prog.prg");
  EXPECT_EQ(memoryFileName("build/prog.prg", 2, "BANK1"), "build/BANK1.raw");
  EXPECT_EQ(memoryFileName("prog.prg", 3, "bank1"), "bank1.raw");
  // The dot in "dir.v1" is no extension, so none is added to "x.y" and its own ".y" is replaced by
  // ".raw".
  EXPECT_EQ(memoryFileName("dir.v1/prog", 2, "x.y"), "dir.v1/x.raw");
}

TEST_F(OutputFormatWriter, PrgLoadsAtTheRootSymbolWithoutAnOtherAddress) {
  file::elf::SymbolEntry<common::Bytes, file::elf::SectionIndex> root{};
  root.st_value = 0x4000;
  symbols_.emplace(common::Bytes(options_._optProgramRoot), root);
  ASSERT_TRUE(write(OutputFormat::PRG, {placed("A", 0x1000, 0x10ff, "ab")}));
  // The address 0x4000 comes from the symbol, not from the memory, which starts at 0x1000. The s
  // suffix is needed because a plain literal would end at its leading NUL.
  EXPECT_EQ(common::readFileBytes(path("out/p.bin")), "\x00\x40"s + "ab");
}

// This case leaves the writer as an exception, not as an error text, so it is caught and the
// alternative it carries is examined.
TEST_F(OutputFormatWriter, PrgWithoutAnyLoadAddressIsFatal) {
  try {
    (void)write(OutputFormat::PRG, {placed("A", 0x1000, 0x10ff, "ab")});
    FAIL() << "no fatal error";
  } catch (const common::MyException& error) {
    const auto* fatal = std::get_if<common::FatalError>(&error.alternative());
    ASSERT_NE(fatal, nullptr);
    EXPECT_EQ(fatal->message, "Cannot write PRG output, no entry point");
  }
  EXPECT_EQ(filesWritten(), std::vector<std::string>{});
}

// A PRG load address takes two bytes, so 0x12345 cannot be held. Unlike a missing address, this
// comes back as an error value.
TEST_F(OutputFormatWriter, WriterErrorsLeaveNoFile) {
  options_._optLoadAddress = 0x12345;
  const auto written = write(OutputFormat::PRG, {placed("A", 0x1000, 0x10ff, "ab")});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "load address 0x12345 does not fit prg output");
  EXPECT_EQ(filesWritten(), std::vector<std::string>{});
}

// The layout itself is fine; the format alone triggers the internal error, before the memories are
// looked at.
TEST_F(OutputFormatWriter, ModuleFormatsAreNotImageFormats) {
  EXPECT_THROW((void)write(OutputFormat::Mod1File, {placed("A", 0, 0xff)}), common::MyException);
}

// The writer as the generic output plan makes it.
struct GenericLink {
  using Core = target::nut::CPU;
  using TargetConfig = assembler::AsConfig<target::nut::Reg>;
  using Kind = testing::NoReloc;
  using Outcome = std::pair<Result, PlacementState>;
  using Writer = OutputWriter<WriterInputs<Kind, Result>>;
  using PostStep = std::function<std::expected<int, std::string>(int, int)>;
};

TEST_F(OutputFormatWriter, TheGenericPlanWritesTheRawImage) {
  options_._optOutputFormat = OutputFormat::Raw;
  options_._optOutputFile = path("out/prog.elf");
  // The first maker stands for the executable's writer and returns an empty function, so only the
  // second writer of the plan may be called here.
  const GenericWriterMakers<GenericLink> makers{
      [](const auto&, const auto&, const auto&, const auto&, const std::string&) {
        return GenericLink::Writer();
      },
      outputFormatWriter<GenericLink>};
  // The image writer copies the options but keeps references to the target configuration and the
  // link configuration, so both must outlive the plan; as fixture members they do.
  const auto plan =
      defaultOutputPlan(makers, linkerListContext(4), configuration_, {}, options_, asConfig_);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->writers.size(), 2u);
  // The image path is the executable's path with its extension replaced by the format's.
  ASSERT_EQ(plan->writers[1].first, path("out/prog.raw"));
  Result result{};
  result.finalMemories = {placed("A", 0x1000, 0x10ff, "\x00\x11\x22\x33"s)};
  const TreeShakeSelection shaken{};
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  const auto inputs = writerInputs<testing::NoReloc>(options_, translator::clang::Arch::ArchNut,
                                                     termination, shaken, result);
  common::StagedFiles outputs;
  ASSERT_TRUE(plan->writers[1].second(outputs, inputs));
  outputs.commit();
  // The file holds just the four content bytes, the leading NUL included, and is not padded to the
  // 256 addresses of the range.
  EXPECT_EQ(common::readFileBytes(path("out/prog.raw")), std::string("\x00\x11\x22\x33", 4));
}

} // namespace
} // namespace vornale::translator::linker
