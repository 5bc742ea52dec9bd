/*
 * Tests the linker's command-line options: which entries an architecture and its output formats
 * give, how arguments change the options record, and the exact text of usage errors and help.
 * `parsed` and `errorOf` both build a grammar from an entry list on top of `defaults`; the first
 * fails the test on a usage error, the second on anything else. Without a list of their own they
 * use the Nut entries.
 */
#include "translator/linker/options.hpp"

#include "common/cli/run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace {

using ::testing::HasSubstr;

enum class TestCore : std::uint8_t { Plain };
using TestOptions = common::options::Options<TestCore>;
using common::options::GenerateFile;

// Parsing starts from this record, and `parsed` also returns it after a usage error so that the
// caller still has something to compare.
const TestOptions defaults = common::options::defaultOptions(TestCore::Plain);

// Only the architecture varies, so differences between two entry lists come from it or from the
// formats. The last argument is the name that the list file help turns into 'morkin.lst'.
common::ToolArch linkerFor(clang::Arch arch) {
  return common::newToolArch({arch, "Nut", "Hewlett-Packard Nut"}, common::Tool::Linker, "morkin");
}

// After the tool come the formats of --output-format, its default, and the formats of
// --extra-output-formats. MOD1 is therefore accepted by the first option and refused by the
// second.
std::vector<OptionEntry<TestCore>> nutEntries() {
  return linkerOptions<TestCore>(linkerFor(clang::Arch::ArchNut),
                                 {OutputFormat::Mod1File, OutputFormat::Mod2File},
                                 OutputFormat::Mod1File, {OutputFormat::Mod2File});
}

common::cli::Parser<TestOptions> grammar(std::vector<OptionEntry<TestCore>> entries) {
  return common::cli::withHelp(common::optionsParser(entries, defaults));
}

TestOptions parsed(const std::vector<std::string>& args,
                   std::vector<OptionEntry<TestCore>> entries = nutEntries()) {
  const auto result = common::cli::parse(grammar(std::move(entries)), args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result)) {
    // Records the failure and carries on; a fatal assertion would not compile here, because it
    // returns without a value.
    ADD_FAILURE() << error->message;
    return defaults;
  }
  // Throws if the result holds anything but options, so the arguments given here must not lead to
  // another outcome.
  return std::get<TestOptions>(result);
}

std::string errorOf(const std::vector<std::string>& args,
                    std::vector<OptionEntry<TestCore>> entries = nutEntries()) {
  const auto result = common::cli::parse(grammar(std::move(entries)), args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    return error->message;
  ADD_FAILURE() << "accepted";
  return {};
}

TEST(LinkerOptions, NoOptionsKeepTheDefaults) { EXPECT_EQ(parsed({}), defaults); }

TEST(LinkerOptions, NutListHasSeventeenEntriesAndNoSizes) {
  // Fifteen fixed entries and one for each of the two format options.
  EXPECT_EQ(nutEntries().size(), 17u);
  EXPECT_EQ(errorOf({"--stack-size", "1"}), "Invalid option `--stack-size'");
  EXPECT_EQ(errorOf({"--hosted"}), "Invalid option `--hosted'");
}

TEST(LinkerOptions, ListFile) {
  EXPECT_EQ(parsed({"-l"})._optListFile, GenerateFile{common::options::WithBaseName{}});
  EXPECT_EQ(parsed({"--list-file", "out.lst"})._optListFile,
            GenerateFile{common::options::WithThisName{"out.lst"}});
  // The list file option may be repeated and the last use wins, so -l discards the name given
  // before it.
  EXPECT_EQ(parsed({"--list-file", "out.lst", "-l"})._optListFile,
            GenerateFile{common::options::WithBaseName{}});
  EXPECT_EQ(listFileHelp(linkerFor(clang::Arch::ArchNut)),
            "Generate a list file, defaults to 'morkin.lst'");
}

TEST(LinkerOptions, SymbolsAndSections) {
  const TestOptions o = parsed({"--root-symbol", "a", "--root-symbol", "b", "--copy-initialize",
                                "d1", "--no-copy-initialize", "d2", "--program-root", "",
                                "--program-start", "main", "--memories-expression", "mems"});
  // Repeated root symbols are collected in command-line order.
  EXPECT_EQ(o._optExtraRoots, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o._optCopyInitialize, std::vector<std::string>{"d1"});
  EXPECT_EQ(o._optNoCopyInitialize, std::vector<std::string>{"d2"});
  EXPECT_EQ(o._optProgramRoot, "");
  EXPECT_EQ(o._optProgramStart, "main");
  EXPECT_EQ(o._optMemoriesExpression, "mems");
}

TEST(LinkerOptions, Switches) {
  const TestOptions o = parsed({"--no-automatic-placement-rules", "--raw-multiple-memories",
                                "--no-merge-raw-memories", "--force-output", "--no-auto-libraries",
                                "--no-tree-shaking"});
  EXPECT_TRUE(o._optNoAutomaticPlacementRules && o._optRawMultipleMemories &&
              o._optNoMergeRawMemories && o._optForceOutput && o._optNoAutoLibraries &&
              o._optNoTreeShake);
  // A switch may be given once; the second use gets the same message as an unknown option.
  EXPECT_EQ(errorOf({"--force-output", "--force-output"}), "Invalid option `--force-output'");
}

TEST(LinkerOptions, CStartupIsARuntimeAttribute) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The value has no field of its own: it becomes a pair keyed by the option's name without the
  // dashes.
  EXPECT_EQ(parsed({"--cstartup", "X"})._optRTAttr, (Pairs{{"cstartup", "X"}}));
  EXPECT_EQ(errorOf({"--cstartup", "X", "--cstartup", "Y"}), "Invalid option `--cstartup'");
}

TEST(LinkerOptions, OutputFormats) {
  // Format names are matched without regard to case, though messages and help show them in one
  // fixed spelling.
  EXPECT_EQ(parsed({"--output-format", "mod2"})._optOutputFormat, OutputFormat::Mod2File);
  EXPECT_EQ(errorOf({"--output-format", "intel-hex"}),
            "option --output-format: unexpected 'i'\nexpecting \"MOD1\" or \"MOD2\"\n");
  // The name must fill the whole argument: MOD1 matches, then the 'x' left over is the error.
  EXPECT_EQ(errorOf({"--output-format", "MOD1x"}),
            "option --output-format: unexpected 'x'\nexpecting end of input\n");
  EXPECT_EQ(errorOf({"--extra-output-formats", "MOD1"}),
            "option --extra-output-formats: unexpected \"MOD1\"\nexpecting \"MOD2\"\n");
  // Duplicates are kept, one element for each use of the option.
  EXPECT_EQ(parsed({"--extra-output-formats", "MOD2", "--extra-output-formats", "mod2"})
                ._optExtraOutputFormats,
            (std::vector{OutputFormat::Mod2File, OutputFormat::Mod2File}));
  // With no primary formats the --output-format entry is left out, which gives fifteen fixed
  // entries and one more.
  const auto two = linkerOptions<TestCore>(linkerFor(clang::Arch::ArchNut), {}, std::nullopt,
                                           {OutputFormat::IntelHex, OutputFormat::Raw});
  EXPECT_EQ(two.size(), 16u);
  // The result runs against the command line: the format given last comes first.
  EXPECT_EQ(parsed({"--extra-output-formats", "intel-hex", "--extra-output-formats", "raw"}, two)
                ._optExtraOutputFormats,
            (std::vector{OutputFormat::Raw, OutputFormat::IntelHex}));
}

TEST(LinkerOptions, FormatHelpTexts) {
  using F = OutputFormat;
  // The help names the default only if there is one, and a single format changes the wording from
  // "one of" to "only accepted argument is".
  EXPECT_EQ(
      outputFormatHelp({F::Mod1File, F::Mod2File}, F::Mod1File),
      "Format, one of 'MOD1' or 'MOD2', defaults to 'MOD1' (in addition to the ELF/DWARF output)");
  EXPECT_EQ(outputFormatHelp({F::Mod1File, F::Mod2File}, std::nullopt),
            "Format, one of 'MOD1' or 'MOD2' (in addition to the ELF/DWARF output)");
  EXPECT_EQ(outputFormatHelp({F::Raw}, std::nullopt),
            "Format, only accepted argument is 'raw' (in addition to the ELF/DWARF output)");
  EXPECT_EQ(extraOutputFormatsHelp({F::IntelHex, F::SREC, F::Raw}),
            "Format, one of 'intel-hex', 'S-record' or 'raw'");
  EXPECT_EQ(extraOutputFormatsHelp({F::Mod2File}), "Format, only accepted argument is 'MOD2'");
}

TEST(LinkerOptions, SizeOptionsByArchitecture) {
  // Without formats the list has the fifteen fixed entries and the sizes.
  const auto sizeOptionCount = [](clang::Arch arch) {
    // The subtraction is unsigned, so a list shorter than fifteen wraps to a huge count and fails
    // the comparisons below.
    return linkerOptions<TestCore>(linkerFor(arch), {}, std::nullopt, {}).size() - 15;
  };
  EXPECT_EQ(sizeOptionCount(clang::Arch::ArchNut), 0u);
  // The three are --cstack-size, --stack-size and --heap-size, as the parses below show;
  // --sstack-size is refused here but accepted for M68K.
  EXPECT_EQ(sizeOptionCount(clang::Arch::Arch6502), 3u);
  EXPECT_EQ(sizeOptionCount(clang::Arch::ArchM68K), 3u);
  EXPECT_EQ(sizeOptionCount(clang::Arch::ArchZ80), 2u);
  const auto mos = linkerOptions<TestCore>(linkerFor(clang::Arch::Arch6502), {}, std::nullopt, {});
  EXPECT_EQ(parsed({"--cstack-size", "0x100", "--stack-size", "256"}, mos)._optCStackSize, 256u);
  // The prefix selects the base: 0b100 is binary 4, and the leading zero of 017 makes it octal, 8
  // + 7 = 15.
  EXPECT_EQ(parsed({"--heap-size", "0b100"}, mos)._optHeapSize, 4u);
  EXPECT_EQ(parsed({"--heap-size", "017"}, mos)._optHeapSize, 15u);
  EXPECT_EQ(parsed({"--heap-size", "0"}, mos)._optHeapSize, 0u);
  // Sizes wrap at 64 bits instead of being refused: this is 2^64 + 1, which leaves 1.
  EXPECT_EQ(parsed({"--heap-size", "18446744073709551617"}, mos)._optHeapSize, 1u);
  // The leading zero selects octal, where 8 is no digit.
  EXPECT_THAT(errorOf({"--heap-size", "08"}, mos), HasSubstr("option --heap-size: unexpected '8'"));
  EXPECT_THAT(errorOf({"--heap-size", "12k"}, mos),
              HasSubstr("option --heap-size: unexpected 'k'"));
  EXPECT_EQ(errorOf({"--sstack-size", "1"}, mos), "Invalid option `--sstack-size'");
  const auto m68k = linkerOptions<TestCore>(linkerFor(clang::Arch::ArchM68K), {}, std::nullopt, {});
  EXPECT_EQ(parsed({"--sstack-size", "0x10"}, m68k)._optSStackSize, 16u);
}

} // namespace
} // namespace vornale::translator::linker
