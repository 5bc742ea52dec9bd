/*
 * Runs Nut output plans over two small pages and reads the written files back, to show that the
 * module file decodes to the pages put in and that the executable holds the same bytes. The
 * fixture writes the description and builds memories and plan; the plan takes its settings from
 * `options_`, so a test changes the options first and calls `plan()` after. The failure tests look
 * at the exception, the error text and the files left behind.
 */
#include "linker/nut/nut_module_writer.hpp"

#include "common/cli/run.hpp"
#include "common/exception.hpp"
#include "linker/nut/nut_output_plan.hpp"
#include "linker/nut/nut_writer_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace {

namespace fs = std::filesystem;
using common::options::OutputFormat;
using testing::Mem;
using testing::ModulePage;
using testing::NutTestLink;
using testing::NutWriterRun;
using testing::pageMemory;

TEST(ModuleImageSegment, HoldsTheModuleBytesWithEightKilobytesPerMemory) {
  EXPECT_EQ(moduleImageSegment("abc", 2),
            (file::elf::Segment{0x70000000, 0, 0, 0, 3, 16384, 5, 0, "abc"}));
  EXPECT_EQ(moduleImageSegment("", 0).p_memsz, 0u);
}

// Describes pages P1 and P2 in a file, while the memories are listed as P2, P1, so a test that
// finds P1 first shows that page order follows the description.
class NutModuleFiles : public testing::LinkRunDirectory {
protected:
  void SetUp() override {
    LinkRunDirectory::SetUp();
    testing::writeTextFile("m.moddesc", testing::moduleDescription({"P1", "P2"}));
  }

  // The two pages, in the order of their memories' relocation indices.
  std::vector<Mem> memories() const {
    return {pageMemory("P2", 1, ModulePage{}.set(0, 7).set(4095, 0x3FF)),
            pageMemory("P1", 0, ModulePage{}.set(0, 5).set(1, 0x123))};
  }

  LinkOutputPlan<NutTestLink> plan() {
    auto result = nutOutputPlan<NutTestLink>(linkerListContext(4), configuration_, {"m.moddesc"},
                                             options_, targetConfig_);
    // A fatal assertion cannot stand in a function that returns a value, so a failed plan is only
    // recorded here before the dereference.
    EXPECT_TRUE(result);
    return std::move(*result);
  }

  target::nut::NutOptions options_ = [] {
    target::nut::NutOptions o = target::nut::defaultOptionsNut();
    o._optCrossReference = false;
    return o;
  }();
  // Must be declared after `options_`, from which it is initialized. The writers keep a reference
  // to it, so a plan must not be run once the fixture is gone.
  NutTestLink::TargetConfig targetConfig_ = target::nut::configNut(options_);
};

// Reads four bytes from `at`, highest first: 00 00 40 00 gives 0x4000 = 16384. `at()` throws when
// the bytes end too early, so a short file fails the test instead of reading past the end.
std::uint32_t bigEndianWord(const common::Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Without an output format the main module is MOD1, hence the first case pairs `nullopt` with the
// MOD1 record size.
struct FormatCase {
  std::optional<OutputFormat> outputFormat;
  std::size_t recordSize;
};

TEST_F(NutModuleFiles, TheExecutableSegmentIsTheModuleFile) {
  for (const FormatCase& c : {FormatCase{std::nullopt, file::nut::mod1RecordSize},
                              FormatCase{OutputFormat::Mod2File, file::nut::mod2RecordSize}}) {
    options_._optOutputFormat = c.outputFormat;
    // The plan is made anew for each case because the format is fixed in the writers when they are
    // created.
    NutWriterRun(memories()).write(plan());
    const common::Bytes module = common::readFileBytes("m.mod");
    ASSERT_EQ(module.size(), file::nut::headerSize + 2 * c.recordSize);
    const auto decoded = file::nut::decodeModuleFile("m.mod", module);
    ASSERT_TRUE(decoded) << decoded.error();
    const auto& pages = file::nut::modfile(*decoded).pages;
    ASSERT_EQ(pages.size(), 2u);
    // Words are matched to pages by memory name: P1 holds the words of the memory that was listed
    // second.
    EXPECT_EQ(pages[0].pageName, "P1");
    EXPECT_EQ(pages[0].pageImage, ModulePage{}.set(0, 5).set(1, 0x123).words);
    EXPECT_EQ(pages[1].pageImage, ModulePage{}.set(0, 7).set(4095, 0x3FF).words);

    const common::Bytes elf = common::readFileBytes("m.elf");
    // The module image starts at 84, after the 52-byte ELF header and one 32-byte program header.
    ASSERT_GE(elf.size(), 84 + module.size());
    // The two fields are 16 bits wide and adjacent, at 42 and 44, so one word read at 42 holds the
    // entry size in its upper half and the count in its lower half.
    EXPECT_EQ(bigEndianWord(elf, 42) >> 16, 32u);          // e_phentsize
    EXPECT_EQ(bigEndianWord(elf, 42) & 0xFFFF, 1u);        // e_phnum
    EXPECT_EQ(bigEndianWord(elf, 52), 0x70000000u);        // p_type
    EXPECT_EQ(bigEndianWord(elf, 52 + 4), 84u);            // p_offset
    EXPECT_EQ(bigEndianWord(elf, 52 + 16), module.size()); // p_filesz
    EXPECT_EQ(bigEndianWord(elf, 52 + 20), 16384u);        // p_memsz
    EXPECT_EQ(bigEndianWord(elf, 52 + 24), 5u);            // p_flags
    EXPECT_EQ(elf.substr(84, module.size()), module);
  }
}

TEST_F(NutModuleFiles, Mod2AsAnExtraFormatKeepsTheMainModuleMod1) {
  options_._optExtraOutputFormats = {OutputFormat::Mod2File};
  NutWriterRun(memories()).write(plan());
  EXPECT_EQ(fs::file_size("m.mod"), file::nut::headerSize + 2 * file::nut::mod1RecordSize);
  EXPECT_EQ(fs::file_size("m.mod2"), file::nut::headerSize + 2 * file::nut::mod2RecordSize);
  // The extra MOD2 file must not change the executable's image, which is encoded in the main
  // format, here MOD1.
  EXPECT_EQ(common::readFileBytes("m.elf").substr(84, fs::file_size("m.mod")),
            common::readFileBytes("m.mod"));
}

struct FailureCase {
  std::string what;
  std::string description;
  std::vector<Mem> memories;
  std::string messages;
};

// Each failure ends the run at the module writer: nothing of the run is
// written, and the outputs of an earlier run stay as they were.
TEST_F(NutModuleFiles, FailuresEndTheRunBeforeAnythingIsWritten) {
  const std::vector<FailureCase> cases = {
      {"a description that cannot be read", "<ModFile", memories(),
       "m.moddesc: cannot parse module description\n"},
      {"two memories of one name", testing::moduleDescription({"P1", "P2"}),
       [this] {
         // The numbers 0 and 2 in the expected message are those handed to `pageMemory`, not
         // vector positions: the first P1 stands at position 1.
         std::vector<Mem> m = memories();
         m.push_back(pageMemory("P1", 2, ModulePage{}));
         return m;
       }(),
       "duplicate memory name \"P1\": memory entries 0 and 2\n"},
      {"a memory without a page", testing::moduleDescription({"P1"}), memories(),
       "no page defined for memory \"P2\"\n"},
  };
  options_._optListFile = common::options::WithBaseName{};
  // Making the plan reads no description, so even the malformed one gets past `plan()` and fails
  // only when the first writer runs. The stale `m.elf` is rewritten for each case to show that a
  // failed run leaves it alone.
  for (const FailureCase& c : cases) {
    testing::writeTextFile("m.moddesc", c.description);
    testing::writeTextFile("m.elf", "stale");
    const auto thePlan = plan();
    ::testing::internal::CaptureStderr();
    try {
      NutWriterRun(c.memories, outputPaths(thePlan)).write(thePlan);
      ADD_FAILURE() << c.what << ": the run went on";
    } catch (const common::cli::ExitRequest& exit) {
      EXPECT_EQ(exit.status, 1) << c.what;
    }
    // The capture is closed outside the `try`, so it ends whether or not the run was stopped, and
    // the next case can start its own.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.messages + "Terminating due to errors\n")
        << c.what;
    EXPECT_EQ(common::readFileBytes("m.elf"), "stale") << c.what;
    for (const char* path : {"m.mod", "m.lst"})
      EXPECT_FALSE(fs::exists(path)) << c.what << ": " << path;
  }
}

// The first writer of the plan is the module writer. It is called directly, and its guard comes
// before any reading of sources, so the internal error is what surfaces.
TEST_F(NutModuleFiles, BoardSupportIsAnInternalErrorNamingTheWriter) {
  const auto thePlan = plan();
  NutWriterRun run(memories());
  run.noBoard = BoardSupport{};
  common::StagedFiles outputs;
  try {
    (void)thePlan.writers.front().second(outputs, run.inputs);
    ADD_FAILURE() << "written";
  } catch (const common::MyException& e) {
    ASSERT_TRUE(std::holds_alternative<common::InternalError>(e.alternative()));
    EXPECT_EQ(std::get<common::InternalError>(e.alternative()).message,
              "moduleWriter: a Nut link has no board support");
  }
}

} // namespace
} // namespace vornale::translator::linker
