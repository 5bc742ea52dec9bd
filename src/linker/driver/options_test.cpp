/*
 * Checks the linker's option entries from two sides. The listing tests walk the parser tree of an
 * entry to read out its names and help, without parsing any arguments. The reader tests run
 * argument lists through a complete grammar and compare the resulting record, or the error
 * message, with what is expected. Most tests use a core type of their own, so the header's
 * templates are instantiated here; one uses the Nut's real CPU type, whose instantiation lives in
 * options.cpp. The constant `defaults` is both the record that parsing starts from and the value
 * that an empty command line must give back.
 */
#include "linker/driver/options.hpp"

#include "common/cli/run.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace options_test {
namespace {

using ::testing::StartsWith;

// A core type for these tests alone. The extern template declarations name only the Nut's CPU, so
// with this type linkerOptions is compiled from the header as this file sees it.
enum class TestCore : std::uint8_t { Plain };
using TestOptions = common::options::Options<TestCore>;
using common::options::GenerateFile;
using common::options::WithBaseName;
using common::options::WithThisName;
using F = OutputFormat;

// Handed to optionsParser as the starting record, and returned by parsed when a parse fails.
const TestOptions defaults = common::options::defaultOptions(TestCore::Plain);

// linkOptions reads only the arch of this description, to choose the size options; the names
// passed along with it do not change the entries.
common::ToolArch linkerFor(clang::Arch arch, std::string toolName = "morkin") {
  return common::newToolArch({arch, "Nut", "Hewlett-Packard Nut"}, common::Tool::Linker,
                             std::move(toolName));
}

// Seventeen entries: two for the list file, thirteen fixed ones of the link, and one for each
// format list, as neither list is empty. The Nut adds no sizes. The extra formats hold only MOD2,
// so MOD1 is valid for --output-format but not for --extra-output-formats.
std::vector<OptionEntry<TestCore>> nutEntries() {
  return linkerOptions<TestCore>(linkerFor(clang::Arch::ArchNut), {F::Mod1File, F::Mod2File},
                                 F::Mod1File, {F::Mod2File});
}

// With both format lists empty, whatever follows the fifteen fixed entries is a size option, which
// lets the size test slice the listing at index 15.
std::vector<OptionEntry<TestCore>> entriesOf(clang::Arch arch) {
  return linkerOptions<TestCore>(linkerFor(arch), {}, std::nullopt, {});
}

// Parsing starts from `defaults`, so a field that no argument touches keeps its value from there,
// and a test can look at just the fields it set.
common::cli::Parser<TestOptions> grammar(std::vector<OptionEntry<TestCore>> entries) {
  return common::cli::withHelp(common::optionsParser(entries, defaults));
}

// For arguments that should be accepted. A usage error is recorded as a test failure with its
// message, but the function still returns `defaults`, so the caller's own comparisons go on and
// may fail as well. The Nut's entries are built anew for each call that passes none.
TestOptions parsed(const std::vector<std::string>& args,
                   std::vector<OptionEntry<TestCore>> entries = nutEntries()) {
  const auto result = common::cli::parse(grammar(std::move(entries)), args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result)) {
    ADD_FAILURE() << error->message;
    return defaults;
  }
  return std::get<TestOptions>(result);
}

// The counterpart of parsed, for arguments that should be refused: here acceptance is the failure.
// ADD_FAILURE does not end the test, so a loop over many cases still reports the later ones.
std::string errorOf(const std::vector<std::string>& args,
                    std::vector<OptionEntry<TestCore>> entries = nutEntries()) {
  const auto result = common::cli::parse(grammar(std::move(entries)), args);
  if (const auto* error = std::get_if<common::cli::UsageError>(&result))
    return error->message;
  ADD_FAILURE() << "accepted";
  return {};
}

// What the help listing shows of one entry: its command-line element's names
// and texts, and whether the element may be given more than once.
struct Shown {
  std::string written; // "-l" or "--name"
  std::string metavar;
  std::string help;
  // Takes part in the comparison below, so an entry that wrongly becomes repeatable, or stops
  // being so, fails the listing test even when its texts are unchanged.
  bool repeatable = false;
  bool operator==(const Shown&) const = default;
};

// GoogleTest prints a Shown with this operator when a comparison fails; without it the message
// would show raw bytes instead of the entry's name and help.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.written << " " << s.metavar << (s.repeatable ? " (repeatable) " : " ") << '"'
             << s.help << '"';
}

// Goes down the tree to the first leaf and copies its texts to `out`; the result tells whether
// there was one. Map and Many are passed through to their child, Alt is searched left to right,
// and a node of any other kind ends that branch with false.
bool collectShown(const common::cli::detail::NodePtr& node, Shown& out) {
  using namespace common::cli::detail;
  return std::visit(
      common::overloaded{
          [&](const Leaf& leaf) {
            const common::cli::Mods& m = leaf.mods;
            // The short name wins if a leaf has both. The braces matter: they select the
            // initializer-list constructor, so '-' and 'l' give "-l", whereas parentheses would
            // take '-' as a count and repeat the letter 45 times.
            out.written = m.shortName != '\0' ? std::string{'-', m.shortName} : "--" + m.longName;
            out.metavar = m.metavar;
            out.help = m.help;
            return true;
          },
          [&](const Map& map) { return collectShown(map.child, out); },
          [&](const Many& many) {
            // Set on the way down, because the leaf below knows nothing of the node that repeats
            // it.
            out.repeatable = true;
            return collectShown(many.element, out);
          },
          [&](const Alt& alt) {
            // The right side is searched only when the left has no leaf, so a leaf found on the
            // left is not overwritten.
            return collectShown(alt.left, out) || collectShown(alt.right, out);
          },
          [](const auto&) { return false; },
      },
      node->content);
}

// An entry without a leaf is reported, yet its blank Shown is still added. Positions therefore
// match those of `entries`, and one bad entry does not shift the comparison of those after it.
std::vector<Shown> shownOf(const std::vector<OptionEntry<TestCore>>& entries) {
  std::vector<Shown> out;
  for (const auto& entry : entries) {
    Shown shown;
    EXPECT_TRUE(collectShown(entry.node(), shown));
    out.push_back(shown);
  }
  return out;
}

std::vector<std::string> writtenNames(const std::vector<OptionEntry<TestCore>>& entries) {
  std::vector<std::string> names;
  for (const Shown& s : shownOf(entries))
    names.push_back(s.written);
  return names;
}

// ---- The list: order, names, arguments and help texts ------------------------

TEST(LinkerOptionList, NutEntriesInOrderWithTheirHelp) {
  // Compared by position, so moving an entry in linkOptions fails here even if its texts stay the
  // same. Rows without a fourth value stand for options that may be given once. The help in the
  // third row is a placeholder, replaced in the comparison further down.
  const std::vector<Shown> expected = {
      {"-l", "", "Generate a list file, named like the module file with extension '.lst'"},
      {"--list-file", "LIST-FILE", "Generate list file, using given name"},
      {"--memories-expression", "EXPRESSION", "(checked below)"},
      {"--program-root", "SYMBOL", "Program root point, defaults to '__program_root_section'"},
      {"--root-symbol", "SYMBOL", "Add a root symbol", true},
      {"--program-start", "SYMBOL", "Program start symbol, defaults to '__program_start'"},
      {"--copy-initialize", "SECTION", "Override default and initialize this section by copying",
       true},
      {"--no-copy-initialize", "SECTION",
       "Override default and do not initialize this section by copying", true},
      {"--no-automatic-placement-rules", "", "Do not add rules to a .scm linker rules file"},
      {"--raw-multiple-memories", "", "Allow multiple memories for raw style output format"},
      {"--no-merge-raw-memories", "", "Never attempt to merge raw memories"},
      {"--force-output", "", "Ignore (some) errors and attempt to generate output"},
      {"--no-auto-libraries", "", "Do not automatically add runtime libraries"},
      {"--cstartup", "VALUE",
       "Define the C startup to be used, synonym to '--rtattr cstartup=VALUE'"},
      {"--no-tree-shaking", "",
       "Do not perform tree shaking and keep unused section fragment in output"},
      {"--output-format", "FORMAT",
       "Format, one of 'MOD1' or 'MOD2', defaults to 'MOD1' (in addition to the ELF/DWARF "
       "output)"},
      {"--extra-output-formats", "FORMAT", "Format, only accepted argument is 'MOD2'", true},
  };
  std::vector<Shown> shown = shownOf(nutEntries());
  // Must be fatal: the lines below index shown[2] and run over expected.size() elements, which
  // would read past the end of a shorter list.
  ASSERT_EQ(shown.size(), expected.size());
  // The help of --memories-expression goes on to say what a rules file may use.
  EXPECT_THAT(shown[2].help, StartsWith("Expression that extracts the list of memory "
                                        "descriptions from the .scm file, defaults to "
                                        "'memories'"));
  // The help has had its own check by now. Copying the placeholder over it lets the loop compare
  // this entry like the others, so its name, metavar and repeatable flag are still tested.
  shown[2].help = expected[2].help;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(shown[i], expected[i]) << "entry " << i + 1;
}

TEST(LinkerOptionList, ListFileHelpSaysTheListIsNamedLikeTheModuleFile) {
  EXPECT_EQ(listFileHelp(),
            "Generate a list file, named like the module file with extension '.lst'");
}

TEST(LinkerOptionList, FormatListsDecideTheFormatEntries) {
  struct Case {
    std::vector<OutputFormat> formats;
    std::optional<OutputFormat> defaultFormat;
    std::vector<OutputFormat> extraFormats;
    std::vector<std::string> lastNames; // the entries after --no-tree-shaking
  };
  // Each list decides on its own entry alone: extra formats without main ones give only
  // --extra-output-formats, and the reverse gives only --output-format. A missing default does not
  // remove an entry.
  const Case cases[] = {
      {{F::Mod1File, F::Mod2File},
       F::Mod1File,
       {F::Mod2File},
       {"--output-format", "--extra-output-formats"}},
      {{}, std::nullopt, {F::Mod2File}, {"--extra-output-formats"}},
      {{F::Mod1File}, std::nullopt, {}, {"--output-format"}},
      {{}, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> names = writtenNames(linkerOptions<TestCore>(
        linkerFor(clang::Arch::ArchNut), c.formats, c.defaultFormat, c.extraFormats));
    // Two list file entries and thirteen fixed link entries make fifteen, so index 14 is the last
    // fixed one. The check is fatal because names[14] and begin() + 15 need that many elements. A
    // new fixed entry in linkOptions means changing these numbers here and in the size test.
    ASSERT_GE(names.size(), 15u);
    EXPECT_EQ(names[14], "--no-tree-shaking");
    // Parentheses are needed: they build a vector of strings from the range, while braces would
    // build a vector holding the two iterators.
    EXPECT_EQ(std::vector(names.begin() + 15, names.end()), c.lastNames);
  }
}

TEST(LinkerOptionList, FormatHelpTexts) {
  EXPECT_EQ(
      outputFormatHelp({F::Mod1File, F::Mod2File}, F::Mod1File),
      "Format, one of 'MOD1' or 'MOD2', defaults to 'MOD1' (in addition to the ELF/DWARF output)");
  // The same formats as above without a default: only the "defaults to" clause goes, and the
  // closing remark on ELF/DWARF stays.
  EXPECT_EQ(outputFormatHelp({F::Mod1File, F::Mod2File}, std::nullopt),
            "Format, one of 'MOD1' or 'MOD2' (in addition to the ELF/DWARF output)");
  EXPECT_EQ(outputFormatHelp({F::Raw}, std::nullopt),
            "Format, only accepted argument is 'raw' (in addition to the ELF/DWARF output)");
  EXPECT_EQ(outputFormatHelp({F::IntelHex}, F::IntelHex),
            "Format, only accepted argument is 'intel-hex', defaults to 'intel-hex' (in addition "
            "to the ELF/DWARF output)");
  // Three names show the joining rule: a comma between the earlier ones and "or" before the last,
  // with no comma in front of it.
  EXPECT_EQ(
      outputFormatHelp({F::IntelHex, F::SREC, F::Raw}, std::nullopt),
      "Format, one of 'intel-hex', 'S-record' or 'raw' (in addition to the ELF/DWARF output)");
  // The extra formats share the choice wording with the main option but have neither a default nor
  // the ELF/DWARF remark.
  EXPECT_EQ(extraOutputFormatsHelp({F::IntelHex, F::SREC, F::Raw}),
            "Format, one of 'intel-hex', 'S-record' or 'raw'");
  EXPECT_EQ(extraOutputFormatsHelp({F::Mod2File}), "Format, only accepted argument is 'MOD2'");
}

TEST(LinkerOptionList, SizeOptionsByArchitecture) {
  struct Case {
    clang::Arch arch;
    std::vector<Shown> sizes;
  };
  const Shown cstack{"--cstack-size", "SIZE",
                     "C stack size override (overrides size defined in the .scm file)"};
  const Shown sstack{"--sstack-size", "SIZE",
                     "Supervisor stack size override (overrides size defined in the .scm file)"};
  const Shown stack{"--stack-size", "SIZE",
                    "Stack size override (overrides size defined in the .scm file)"};
  const Shown heap{"--heap-size", "SIZE",
                   "Heap size override (size normally defined in the .scm file)"};
  // The Z80 and the 65816 have no case of their own in sizeOptionsOf and stand for its default
  // branch. The 6502 and the M68K each put one extra stack size in front of the common two.
  const Case cases[] = {
      {clang::Arch::ArchNut, {}},
      {clang::Arch::Arch6502, {cstack, stack, heap}},
      {clang::Arch::ArchM68K, {sstack, stack, heap}},
      {clang::Arch::ArchZ80, {stack, heap}},
      {clang::Arch::Arch65816, {stack, heap}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::show(c.arch));
    const std::vector<Shown> shown = shownOf(entriesOf(c.arch));
    ASSERT_GE(shown.size(), 15u);
    EXPECT_EQ(std::vector(shown.begin() + 15, shown.end()), c.sizes);
  }
  // With format lists the sizes come last.
  const auto mos = linkerOptions<TestCore>(linkerFor(clang::Arch::Arch6502), {F::Raw}, std::nullopt,
                                           {F::IntelHex});
  // Both format lists hold an entry here, so the formats take positions 15 and 16 and the three
  // sizes of the 6502 follow, twenty entries in all.
  const std::vector<std::string> names = writtenNames(mos);
  EXPECT_EQ(std::vector(names.begin() + 15, names.end()),
            (std::vector<std::string>{"--output-format", "--extra-output-formats", "--cstack-size",
                                      "--stack-size", "--heap-size"}));
}

// ---- What the readers accept and reject --------------------------------------

TEST(LinkerOptionReaders, NoOptionsKeepTheDefaults) { EXPECT_EQ(parsed({}), defaults); }

// Runs the real Nut core with the tool description from toolsNut, where the other reader tests use
// the test core. The parser is used without withHelp, as the argument list is empty.
TEST(LinkerOptionReaders, NutLinkerDefaultsChooseNoOutputFormat) {
  using namespace target::nut;
  const auto tool = common::plainConfiguration<CPU>(toolsNut().linkerTool).toolArch;
  const auto entries =
      linkerOptions<CPU>(tool, {F::Mod1File, F::Mod2File}, F::Mod1File, {F::Mod2File});
  const auto result = common::cli::parse(common::optionsParser(entries, defaultOptionsNut()), {});
  ASSERT_TRUE(std::holds_alternative<NutOptions>(result));
  const NutOptions& o = std::get<NutOptions>(result);
  // This shows only that parsing changed nothing. The checks of single fields below pin the
  // default values themselves, so that a change in defaultOptionsNut does not pass unnoticed.
  EXPECT_EQ(o, defaultOptionsNut());
  // The help names MOD1 as the default, but the record says no format was chosen.
  EXPECT_FALSE(o._optOutputFormat.has_value());
  EXPECT_TRUE(o._optExtraOutputFormats.empty());
  EXPECT_FALSE(o._optListFile.has_value());
  EXPECT_EQ(o._optMemoriesExpression, "memories");
  EXPECT_EQ(o._optProgramRoot, "__program_root_section");
  EXPECT_EQ(o._optProgramStart, "__program_start");
  EXPECT_TRUE(o._optRTAttr.empty());
  EXPECT_EQ(listFileHelp(),
            "Generate a list file, named like the module file with extension '.lst'");
}

TEST(LinkerOptionReaders, FormatNames) {
  struct Case {
    std::vector<std::string> args;
    std::optional<OutputFormat> format;
    std::vector<OutputFormat> extraFormats;
  };
  // Letter case is ignored and the field receives the enumerator, so the spelling the user chose
  // is not kept. The joined form with '=' reads like the separate one. Giving the same extra
  // format twice stores it twice: duplicates are not merged.
  const Case cases[] = {
      {{"--output-format", "mod2"}, F::Mod2File, {}},
      {{"--output-format", "Mod1"}, F::Mod1File, {}},
      {{"--output-format", "MOD1"}, F::Mod1File, {}},
      {{"--output-format=mOd2"}, F::Mod2File, {}},
      {{"--extra-output-formats", "MOD2"}, std::nullopt, {F::Mod2File}},
      {{"--extra-output-formats", "MOD2", "--extra-output-formats", "mod2"},
       std::nullopt,
       {F::Mod2File, F::Mod2File}},
      {{"--extra-output-formats", "MOD2", "--output-format", "MOD1"}, F::Mod1File, {F::Mod2File}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const TestOptions o = parsed(c.args);
    EXPECT_EQ(o._optOutputFormat, c.format);
    EXPECT_EQ(o._optExtraOutputFormats, c.extraFormats);
  }
}

TEST(LinkerOptionReaders, ExtraFormatsListTheLastGivenFirst) {
  const auto entries = linkerOptions<TestCore>(linkerFor(clang::Arch::ArchNut), {}, std::nullopt,
                                               {F::IntelHex, F::Raw});
  // The format given last comes out first: intel-hex followed by raw gives raw, intel-hex. The
  // duplicates in the test above could not show this. Root symbols behave differently and keep the
  // order of the command line.
  EXPECT_EQ(
      parsed({"--extra-output-formats", "intel-hex", "--extra-output-formats", "raw"}, entries)
          ._optExtraOutputFormats,
      (std::vector{F::Raw, F::IntelHex}));
}

TEST(LinkerOptionReaders, ListFileNamePrevailsOverTheSwitch) {
  // The last two rows give both options in either order and expect the same result, so the name
  // wins because it is a name, not because it came later. The switch alone asks for a file named
  // after the module.
  const std::pair<std::vector<std::string>, std::optional<GenerateFile>> cases[] = {
      {{"-l"}, GenerateFile{WithBaseName{}}},
      {{"--list-file", "out.lst"}, GenerateFile{WithThisName{"out.lst"}}},
      {{"--list-file=a.txt"}, GenerateFile{WithThisName{"a.txt"}}},
      {{"--list-file", "out.lst", "-l"}, GenerateFile{WithThisName{"out.lst"}}},
      {{"-l", "--list-file", "out.lst"}, GenerateFile{WithThisName{"out.lst"}}},
  };
  for (const auto& [args, listFile] : cases)
    EXPECT_EQ(parsed(args)._optListFile, listFile) << args.size() << " words";
}

TEST(LinkerOptionReaders, TextsAreTakenAsGiven) {
  const TestOptions o =
      parsed({"--root-symbol", "a", "--root-symbol", "b", "--root-symbol", "a", "--copy-initialize",
              "d1", "--copy-initialize", "d2", "--no-copy-initialize", " d3 ", "--program-root", "",
              "--program-start", "Main", "--memories-expression", "(car x)"});
  // Order and duplicates both survive: a, b, a comes back as three elements, not as a set of two.
  EXPECT_EQ(o._optExtraRoots, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(o._optCopyInitialize, (std::vector<std::string>{"d1", "d2"}));
  // The blanks around d3 are kept; section names are not trimmed.
  EXPECT_EQ(o._optNoCopyInitialize, std::vector<std::string>{" d3 "});
  EXPECT_EQ(o._optProgramRoot, "");
  EXPECT_EQ(o._optProgramStart, "Main");
  EXPECT_EQ(o._optMemoriesExpression, "(car x)");
}

TEST(LinkerOptionReaders, SwitchesSetTheirFields) {
  // All six switches are given at once, which also shows that none of them excludes another.
  const TestOptions o = parsed({"--no-automatic-placement-rules", "--raw-multiple-memories",
                                "--no-merge-raw-memories", "--force-output", "--no-auto-libraries",
                                "--no-tree-shaking"});
  // One expectation covers all six fields, so a failure says that some switch had no effect but
  // not which.
  EXPECT_TRUE(o._optNoAutomaticPlacementRules && o._optRawMultipleMemories &&
              o._optNoMergeRawMemories && o._optForceOutput && o._optNoAutoLibraries &&
              o._optNoTreeShake);
}

TEST(LinkerOptionReaders, CStartupIsARuntimeAttribute) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The option has no field of its own: it becomes a pair with the fixed key "cstartup" in the
  // list of runtime attributes. A single pair is expected because that list starts out empty.
  EXPECT_EQ(parsed({"--cstartup", "X"})._optRTAttr, (Pairs{{"cstartup", "X"}}));
  // The value is stored whole, not split at a blank or at '=', so "a b=" arrives unchanged.
  EXPECT_EQ(parsed({"--cstartup", "a b="})._optRTAttr, (Pairs{{"cstartup", "a b="}}));
}

TEST(LinkerOptionReaders, Rejections) {
  const std::string formats = "expecting \"MOD1\" or \"MOD2\"\n";
  // The rows cover three kinds of refusal. A bad format name is reported by the reader: mod3 is
  // quoted as a word, intel-hex only by its first letter, and text after a complete name as
  // "expecting end of input". A second use of an option that may be given once is reported as
  // "Invalid option", the same words an unknown option gets. The size options are unknown here
  // because the Nut has none, and the last four rows name options that are not among the linker's
  // entries.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--output-format", "MOD3"}, "option --output-format: unexpected \"MOD3\"\n" + formats},
      {{"--output-format", "mod3"}, "option --output-format: unexpected \"mod3\"\n" + formats},
      {{"--output-format", "intel-hex"}, "option --output-format: unexpected 'i'\n" + formats},
      {{"--output-format", ""}, "option --output-format: unexpected end of input\n" + formats},
      {{"--output-format", " MOD1"}, "option --output-format: unexpected space\n" + formats},
      {{"--output-format", "MOD1x"},
       "option --output-format: unexpected 'x'\nexpecting end of input\n"},
      {{"--output-format", "MOD1 "},
       "option --output-format: unexpected space\nexpecting end of input\n"},
      {{"--extra-output-formats", "MOD1"},
       "option --extra-output-formats: unexpected \"MOD1\"\nexpecting \"MOD2\"\n"},
      {{"--output-format"}, "The option `--output-format` expects an argument."},
      {{"--output-format", "MOD1", "--output-format", "MOD2"}, "Invalid option `--output-format'"},
      {{"-l", "-l"}, "Invalid option `-l'"},
      {{"--list-file", "a", "--list-file", "b"}, "Invalid option `--list-file'"},
      {{"--list-file", ""}, "option --list-file: the file name is empty"},
      {{"-l", "--list-file="}, "option --list-file: the file name is empty"},
      {{"--program-root", "a", "--program-root", "b"}, "Invalid option `--program-root'"},
      {{"--force-output", "--force-output"}, "Invalid option `--force-output'"},
      {{"--cstartup", "X", "--cstartup", "Y"}, "Invalid option `--cstartup'"},
      {{"--stack-size", "1"}, "Invalid option `--stack-size'"},
      {{"--heap-size", "1"}, "Invalid option `--heap-size'"},
      {{"--hosted"}, "Invalid option `--hosted'"},
      {{"--rom-code"}, "Invalid option `--rom-code'"},
      {{"--initialize-large-data"}, "Invalid option `--initialize-large-data'"},
      {{"--load-address", "2049"}, "Invalid option `--load-address'"},
  };
  // The first and last words of the arguments label a failing row, as many rows share the same
  // option.
  for (const auto& [args, message] : cases)
    EXPECT_EQ(errorOf(args), message) << args.front() << " " << args.back();
}

TEST(LinkerOptionReaders, SizeArguments) {
  // The 6502 is used because it has --heap-size; with the Nut's entries each of these arguments
  // would be refused as an invalid option before its number was read.
  const auto mos = entriesOf(clang::Arch::Arch6502);
  // The prefix chooses the base: 0x for hexadecimal, 0b for binary, and a leading 0 for octal, so
  // 017 is 8 + 7 = 15. Values of 2^64 and above are accepted and wrap: 10^20 less five times 2^64
  // leaves 7766279631452241920.
  const std::pair<const char*, std::uint64_t> accepted[] = {
      {"0x100", 256},
      {"0X100", 256},
      {"256", 256},
      {"0b100", 4},
      {"0B101", 5},
      {"017", 15},
      {"0", 0},
      {"18446744073709551617", 1},                     // 2^64 + 1
      {"100000000000000000000", 7766279631452241920u}, // 10^20 mod 2^64
  };
  for (const auto& [text, value] : accepted)
    EXPECT_EQ(parsed({"--heap-size", text}, mos)._optHeapSize, value) << text;
  // In 08 the leading 0 has already chosen octal, where 8 is not a digit. A prefix needs at least
  // one digit after it, and signs, leading blanks and unit letters such as k are refused.
  const std::pair<const char*, const char*> rejected[] = {
      {"08", "option --heap-size: unexpected '8'"},
      {"12k", "option --heap-size: unexpected 'k'"},
      {"0x", "option --heap-size: unexpected end of input"},
      {"-1", "option --heap-size: unexpected '-'"},
      {" 1", "option --heap-size: unexpected space"},
      {"", "option --heap-size: unexpected end of input"},
  };
  // Only the start of the message is compared, which leaves open what the reader lists as expected
  // after it.
  for (const auto& [text, message] : rejected)
    EXPECT_THAT(errorOf({"--heap-size", text}, mos), StartsWith(message)) << text;
  // Each size goes to a field of its own. The heap size, not given here, stays without a value,
  // which is distinct from a given size of 0.
  const TestOptions sizes = parsed({"--cstack-size", "0x10", "--stack-size", "32"}, mos);
  EXPECT_EQ(sizes._optCStackSize, 16u);
  EXPECT_EQ(sizes._optStackSize, 32u);
  EXPECT_FALSE(sizes._optHeapSize.has_value());
  EXPECT_EQ(errorOf({"--sstack-size", "1"}, mos), "Invalid option `--sstack-size'");
  EXPECT_EQ(errorOf({"--heap-size", "1", "--heap-size", "2"}, mos), "Invalid option `--heap-size'");
  // The M68K has --sstack-size in the place where the 6502 has --cstack-size, and each refuses the
  // other's option as unknown.
  const auto m68k = entriesOf(clang::Arch::ArchM68K);
  EXPECT_EQ(parsed({"--sstack-size", "0x10"}, m68k)._optSStackSize, 16u);
  EXPECT_EQ(errorOf({"--cstack-size", "1"}, m68k), "Invalid option `--cstack-size'");
}

} // namespace
} // namespace options_test
} // namespace vornale::translator::linker
