/*
 * Checks the list headings byte by byte, from the whole banner down to single cells. Most tests
 * build a Header or call a piece directly, split the bytes into lines with linesOf and compare
 * them with lines written out from spaces and hashes, so each count of spaces is a width worked
 * out by hand. The summary tests run summarize on small size maps and strip the title box first.
 * The last tests go through mainHeader with a real configuration, and one of them changes the
 * environment and the process locale and puts both back.
 */
#include "translator/list/header.hpp"

#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vornale::translator::list {
namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }
std::string hashes(std::size_t n) { return std::string(n, '#'); }

// Takes a Header, so a test can pass any alternative directly and it converts to the variant.
std::string bytesOf(const Header& header) { return textHeader(header).bytes(); }

// The text of lines, each followed by a line feed.
std::string textOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// The lines of a text, each without its line feed; the text ends with one.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `end` is found in the loop condition, and `start` moves just past each line feed. A text of a
  // single line feed gives one empty line; an empty text gives none.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Holds only if nothing follows the last line feed. The check is not fatal: the unfinished rest
  // is reported and left out of the result.
  EXPECT_EQ(start, text.size()) << "text does not end with a line feed";
  return lines;
}

// The date is fixed, so the expected banner does not depend on the clock.
MainHeader banner(std::vector<std::string> arguments) {
  return MainHeader{"Vornale assembler for Hewlett-Packard Nut", "version 5.16",
                    "07/Mar/2024  14:05:09", std::move(arguments)};
}

// The lines of the framed command-line part of a banner.
std::vector<std::string> commandLineOf(std::vector<std::string> arguments) {
  return linesOf(commandLineLines(arguments).bytes());
}

// The arguments join to 18 characters, so with the 14 of the label the filler is 75 - 32 = 43. The
// final empty string stands for the line feed that framedBox adds after the box.
TEST(MainBanner, IsSevenFramedLinesAndAnEmptyLine) {
  EXPECT_EQ(bytesOf(banner({"-l", "prog.lst", "prog.s"})),
            textOf({hashes(79), "#" + spaces(77) + "#",
                    "# Vornale assembler for Hewlett-Packard Nut" + spaces(22) + "version 5.16 #",
                    "# " + spaces(54) + "07/Mar/2024  14:05:09 #",
                    "# Command line: -l prog.lst prog.s" + spaces(43) + " #",
                    "#" + spaces(77) + "#", hashes(79), ""}));
}

// One line fewer than with arguments: the empty framed line moves up to index 4, directly after
// the date.
TEST(MainBanner, WithoutArgumentsHasNoCommandLine) {
  const std::vector<std::string> lines = linesOf(bytesOf(banner({})));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2].substr(0, 10), "# Vornale ");
  EXPECT_EQ(lines[3], "# " + spaces(54) + "07/Mar/2024  14:05:09 #");
  EXPECT_EQ(lines[4], "#" + spaces(77) + "#");
  EXPECT_EQ(lines[6], "");
}

// 40 + 35 fills the 75 bytes exactly, and 40 + 36 makes the gap -1, which yields no spaces. The
// second line is therefore 80 bytes long, one more than its box.
TEST(MainBanner, TitleAndVersionTooWideStandBackToBack) {
  const std::string title(40, 't');
  const std::string exact(35, 'v');
  const std::string over(36, 'v');
  EXPECT_EQ(linesOf(bytesOf(MainHeader{title, exact, "d", {}}))[2], "# " + title + exact + " #");
  EXPECT_EQ(linesOf(bytesOf(MainHeader{title, over, "d", {}}))[2], "# " + title + over + " #");
}

TEST(CommandLine, WordsFillTheBudgetExactly) {
  // Six words of nine characters cost 6 * 10 = 60, the whole budget.
  const std::vector<std::string> six(6, "abcdefghi");
  const std::string joined = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";
  // The words and their five spaces take 59 characters, so 75 - 14 - 59 = 2 spaces of filler
  // remain on a full line.
  EXPECT_EQ(commandLineOf(six),
            (std::vector<std::string>{"# Command line: " + joined + spaces(2) + " #"}));
  std::vector<std::string> seven = six;
  // Even a one-letter word costs 2 and no room is left, so it opens a continuation line with 75 -
  // 14 - 1 = 60 spaces of filler.
  seven.push_back("x");
  EXPECT_EQ(commandLineOf(seven),
            (std::vector<std::string>{"# Command line: " + joined + spaces(2) + " #",
                                      "# " + spaces(14) + "x" + spaces(60) + " #"}));
}

// A word of 59 costs 60, the largest cost that still counts as fitting; it stays on the labelled
// line and leaves no room for "b".
TEST(CommandLine, WordOf59CharactersFillsALineAlone) {
  const std::string w59(59, 'a');
  EXPECT_EQ(commandLineOf({w59, "b"}),
            (std::vector<std::string>{"# Command line: " + w59 + spaces(2) + " #",
                                      "# " + spaces(14) + "b" + spaces(60) + " #"}));
}

// A word of 60 costs 61 and fits no line. The still empty first line is emitted ahead of it, with
// the label and 75 - 14 = 61 spaces, and "x" has to start a line of its own.
TEST(CommandLine, OverlongWordStandsAloneAfterAnEmptyFirstLine) {
  const std::string w60(60, 'a');
  const std::string w70(70, 'b');
  EXPECT_EQ(commandLineOf({w60, "x"}),
            (std::vector<std::string>{"# Command line: " + spaces(61) + " #",
                                      "# " + spaces(14) + w60 + spaces(1) + " #",
                                      "# " + spaces(14) + "x" + spaces(60) + " #"}));
  // Two in a row leave an empty continuation line between them; a line too
  // wide for the banner gets no filler.
  EXPECT_EQ(commandLineOf({"-v", w70, w70}),
            (std::vector<std::string>{"# Command line: -v" + spaces(59) + " #",
                                      "# " + spaces(14) + w70 + " #", "# " + spaces(75) + " #",
                                      "# " + spaces(14) + w70 + " #"}));
}

TEST(CommandLine, WrapsByCharactersButFillsByBytes) {
  // 29 two-byte characters cost 30 of the budget, not 59: two such words
  // share a line (too wide in bytes for any filler).
  std::string accented;
  for (int i = 0; i < 29; ++i)
    accented += "\xC3\xA9";
  // The content is 14 + 58 + 1 + 58 = 131 bytes, far over 75, although the two words spend just
  // the 60 of the budget.
  EXPECT_EQ(commandLineOf({accented, accented}),
            (std::vector<std::string>{"# Command line: " + accented + " " + accented + " #"}));
  // The filler counts bytes: the line is 79 bytes but 78 characters wide.
  EXPECT_EQ(commandLineOf({"caf\xC3\xA9"}),
            (std::vector<std::string>{"# Command line: caf\xC3\xA9" + spaces(56) + " #"}));
  EXPECT_TRUE(commandLineOf({}).empty());
}

TEST(TitleBoxes, FrameEachTitleExactly) {
  const std::string crossReference =
      textOf({hashes(19), "#" + spaces(17) + "#", "# Cross reference #", "#" + spaces(17) + "#",
              hashes(19), ""});
  EXPECT_EQ(bytesOf(XRefSectionHeader{}), crossReference);

  struct Case {
    Header header;
    std::string title;
  };
  const std::vector<Case> cases = {
      {SizeHeader{}, "Memory sizes (decimal)"},  {MemoriesHeader{}, "Memories summary"},
      {SectionsHeader{}, "Sections summary"},    {XROMHeader{}, "XROM allocation summary"},
      {XRefObjectsHeader{}, "Object files"},     {XRefSectionHeader{}, "Cross reference"},
      {XRefTopLevelHeader{}, "Placement rules"},
  };
  for (const Case& c : cases) {
    // The four extra bytes are the "# " and " #" around the title.
    const std::size_t width = c.title.size() + 4;
    const std::vector<std::string> lines = linesOf(bytesOf(c.header));
    EXPECT_EQ(lines, (std::vector<std::string>{hashes(width), "#" + spaces(width - 2) + "#",
                                               "# " + c.title + " #", "#" + spaces(width - 2) + "#",
                                               hashes(width), ""}))
        << c.title;
    // The second rendering must equal the first, which would fail if using the shared box changed
    // it.
    EXPECT_EQ(bytesOf(c.header), bytesOf(c.header)) << c.title;
  }
  // Five lines of 26 bytes, each with a line feed, and one empty line: 5 * 27 + 1 = 136. For
  // "Object files" it is 5 * 17 + 1 = 86.
  EXPECT_EQ(bytesOf(SizeHeader{}).size(), 136u);
  EXPECT_EQ(bytesOf(XRefObjectsHeader{}).size(), 86u);
}

TEST(Headers, NoHeaderIsNothingAndNewLineHeaderOneLineFeed) {
  EXPECT_EQ(bytesOf(NoHeader{}), "");
  EXPECT_EQ(bytesOf(NewLineHeader{}), "\n");
}

// This line has neither closing frame nor filler, and with an empty name the blank after the colon
// stays.
TEST(Headers, MemoryHeaderIsOneBareLine) {
  EXPECT_EQ(bytesOf(memoryHeader("ROM page 8")), "# Memory: ROM page 8\n");
  EXPECT_EQ(bytesOf(memoryHeader("")), "# Memory: \n");
}

// At width 2 the inner filler is 0 and at width 0 it is -2; both give "##" for the empty framed
// line, while the border shrinks to a bare line feed at width 0.
TEST(Pieces, FramedBoxOfTinyWidths) {
  EXPECT_EQ(framedBox(2, common::ByteBuilder()).bytes(), "##\n##\n##\n##\n\n");
  EXPECT_EQ(framedBox(0, common::ByteBuilder("x\n")).bytes(), "\n##\nx\n##\n\n\n");
}

TEST(Pieces, PaddedCellsCountCharactersAndNeverCut) {
  EXPECT_EQ(paddedCell(Alignment::AlignLeft, 6, "ab").bytes(), "ab    ");
  EXPECT_EQ(paddedCell(Alignment::AlignRight, 6, "ab").bytes(), "    ab");
  // The accented letter is two bytes but one character, so two spaces are added; counting bytes
  // would add one.
  EXPECT_EQ(paddedCell(Alignment::AlignRight, 3, "\xC3\xA9").bytes(), "  \xC3\xA9");
  EXPECT_EQ(paddedCell(Alignment::AlignLeft, 0, "text").bytes(), "text");
  EXPECT_EQ(paddedCell(Alignment::AlignRight, 2, "text").bytes(), "text");
  EXPECT_EQ(spacesFiller(-3).bytes(), "");
}

TEST(Pieces, UnitWordAndPlural) {
  EXPECT_EQ(std::string(unitWord(8)) + std::string(pluralSuffix("1")), " byte");
  EXPECT_EQ(std::string(unitWord(8)) + std::string(pluralSuffix("2")), " bytes");
  EXPECT_EQ(std::string(unitWord(10)) + std::string(pluralSuffix("1")), " word");
  EXPECT_EQ(std::string(unitWord(10)) + std::string(pluralSuffix("10")), " words");
  // Only the exact text "1" is singular, so zero takes the plural.
  EXPECT_EQ(pluralSuffix("0"), "s");
}

using common::SectionType;
using common::options::Qualifier;

// The configuration of a target with these opcode and data widths: a
// shorter data unit halves executable sizes.
assembler::AsConfig<assembler::testing::Reg> config(std::int64_t opcodeSize,
                                                    std::int64_t dataSize) {
  return assembler::testing::configFor({.opcode = opcodeSize, .data = dataSize});
}

// The lines of a summary after its title box.
std::vector<std::string> summaryLines(const assembler::AsConfig<assembler::testing::Reg>& config,
                                      const SizeMap& sizes) {
  const std::string text = summarize(config, sizes).bytes();
  const std::string box = bytesOf(SizeHeader{});
  // The box is checked here once for all callers, which then compare only the rows.
  EXPECT_EQ(text.substr(0, box.size()), box);
  return linesOf(text.substr(box.size()));
}

// The label column is 16 + 1 = 17 wide, the note column 6 + 1 = 7 and the size column 4 + 1 = 5.
// No row has a qualifier, so that column vanishes. With equal opcode and data sizes 1234 is shown
// unconverted.
TEST(Summary, AlignsItsColumnsAndCountsWords) {
  const SizeMap sizes = {{{SectionType::TEXT, std::nullopt}, 1234},
                         {{SectionType::BSS, std::nullopt}, 12},
                         {{SectionType::DATA, std::nullopt}, 1}};
  EXPECT_EQ(summaryLines(config(10, 10), sizes),
            (std::vector<std::string>{"Executable" + spaces(7) + " (Text)" + ": 1234 words",
                                      "Zero initialized " + spaces(2) + "(BSS)" + ":   12 words",
                                      "Data" + spaces(13) + spaces(7) + ":    1 word"}));
}

// The TEXT sizes add up to 11 and are halved to 5, and Plain joins the unqualified DATA as 4 + 3 =
// 7. Near on BSS is kept and opens a qualifier column of 7, which the other rows fill with spaces.
// The two zero sizes give no rows.
TEST(Summary, MergesExecutableAndPlainSizesAndShowsOtherQualifiers) {
  const SizeMap sizes = {{{SectionType::TEXT, std::nullopt}, 6},
                         {{SectionType::TEXT, Qualifier::Near}, 5},
                         {{SectionType::BSS, Qualifier::Near}, 2},
                         {{SectionType::DATA, std::nullopt}, 4},
                         {{SectionType::DATA, Qualifier::Plain}, 3},
                         {{SectionType::RODATA, Qualifier::PlainFunction}, 0},
                         {{SectionType::NOINIT, Qualifier::Far}, 0}};
  EXPECT_EQ(
      summaryLines(config(8, 4), sizes),
      (std::vector<std::string>{"Executable" + spaces(7) + spaces(7) + " (Text)" + ": 5 bytes",
                                "Zero initialized __near   (BSS): 2 bytes",
                                "Data" + spaces(13) + spaces(7) + spaces(7) + ": 7 bytes"}));
}

// PlainFunction counts as unqualified, so both sizes meet under one key: 2 + (2^64 - 1) wraps to
// 1, which also selects the singular.
TEST(Summary, SumsWrapAround) {
  const SizeMap sizes = {{{SectionType::DATA, std::nullopt}, 2},
                         {{SectionType::DATA, Qualifier::PlainFunction}, UINT64_MAX}};
  EXPECT_EQ(summaryLines(config(8, 8), sizes), (std::vector<std::string>{"Data : 1 byte"}));
}

// One unit of executable size halves to 0 but was not zero when rows were dropped, so its row
// stays; the NOINIT size was zero and goes.
TEST(Summary, DropsZeroSizesBeforeTheConversion) {
  const SizeMap sizes = {{{SectionType::TEXT, std::nullopt}, 1},
                         {{SectionType::NOINIT, std::nullopt}, 0}};
  EXPECT_EQ(summaryLines(config(16, 8), sizes),
            (std::vector<std::string>{"Executable  (Text): 0 words"}));
}

TEST(Summary, NeedsTheAddressConversionOnlyForExecutableSizes) {
  // 24-bit opcodes over 8-bit data have no program-memory scale.
  const auto unscalable = config(24, 8);
  EXPECT_EQ(summaryLines(unscalable, {{{SectionType::DATA, std::nullopt}, 3}}),
            (std::vector<std::string>{"Data : 3 words"}));
  try {
    summarize(unscalable, {{{SectionType::TEXT, std::nullopt}, 3}});
    // ADD_FAILURE records a failure without throwing, so the handler below cannot swallow it.
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "internal error: unsupported opcodeSize/dataSize configuration");
  }
}

// An empty map and a map of zero sizes both leave no rows; 136 is the size of the title box alone.
TEST(Summary, WithoutRowsIsTheTitleBoxAlone) {
  EXPECT_EQ(summarize(config(8, 8), {}).bytes(), bytesOf(SizeHeader{}));
  EXPECT_EQ(summarize(config(8, 8), {{{SectionType::DATA, std::nullopt}, 0}}).bytes().size(), 136u);
}

// RODATA and NOINIT have only zero sizes in the summaries above and so never reach a printed row;
// their labels are checked directly here.
TEST(Summary, LabelsAndNotesOfEveryKind) {
  EXPECT_EQ(sectionKindLabel(SectionType::RODATA), "Constant");
  EXPECT_EQ(sectionKindLabel(SectionType::NOINIT), "Non-initialized");
  EXPECT_EQ(sectionKindNote(SectionType::TEXT), "(Text)");
  EXPECT_EQ(sectionKindNote(SectionType::BSS), "(BSS)");
  EXPECT_EQ(sectionKindNote(SectionType::NOINIT), "");
}

// The core type with which Options and Configuration are instantiated in the mainHeader tests.
enum class TestCore : std::uint8_t { Plain };

// `argv` ends up in the configuration, from which mainHeader passes it on as the command-line
// arguments of the banner.
common::Configuration<TestCore> assemblerRun(std::vector<std::string> argv) {
  const common::ToolArch gorvel =
      common::newToolArch({translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                          common::Tool::Assembler, "gorvel");
  return common::configurationAt<TestCore>({}, gorvel, std::move(argv), "/opt/t/bin/gorvel",
                                           "/work");
}

// The suppressed heading is still a valid Header that renders to no bytes, so it can be appended
// like the others.
TEST(MainHeader, IsNoHeaderWhenSuppressed) {
  auto options = common::options::defaultOptions(TestCore::Plain);
  options._optNoListHeader = true;
  // A tool without a long name would fail if the header were made.
  auto run = assemblerRun({"x.s"});
  run.toolArch = common::newToolArch(
      {translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"}, common::Tool::Burs, "burs");
  const Header header = mainHeader(options, run);
  EXPECT_TRUE(std::holds_alternative<NoHeader>(header));
  EXPECT_EQ(bytesOf(header), "");
}

// Sets an environment variable for the lifetime of the guard.
class EnvironmentGuard {
public:
  EnvironmentGuard(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string at once, since the pointer from getenv may no longer
    // be valid after setenv.
    if (const char* old = std::getenv(name))
      old_ = old;
    setenv(name, value, 1);
  }
  ~EnvironmentGuard() {
    // The optional tells a variable that was unset from one that was empty: the first is removed
    // again, the second set back to "".
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the guard, as the string literals used
  // below do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(MainHeader, FillsTheBannerOfTheRunWithAnEnglishDateWhateverTheLocale) {
  const EnvironmentGuard lang("LANG", "de_DE.UTF-8");
  const EnvironmentGuard time("LC_TIME", "fr_FR.UTF-8");
  // Copied because the buffer setlocale returns may be overwritten by the next call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // An empty name takes the locale from the environment, so this must come after both guards are
  // set up.
  std::setlocale(LC_ALL, "");
  const Header header =
      mainHeader(common::options::defaultOptions(TestCore::Plain), assemblerRun({"-l", "x.s"}));
  // Put back as soon as the header is made, before std::get or a check can end the test and leave
  // later tests in another locale.
  std::setlocale(LC_ALL, previous.c_str());

  const MainHeader& banner = std::get<MainHeader>(header);
  EXPECT_EQ(banner.headerTitle, "Vornale assembler for Hewlett-Packard Nut");
  // Bound to common::version, so this text has to change along with it.
  EXPECT_EQ(banner.versionText, "version 5.16");
  EXPECT_EQ(banner.headerOptions, (std::vector<std::string>{"-l", "x.s"}));
  // regex_match must cover the whole text, which fixes the length at 11 + 2 + 8 = 21 characters.
  // The 54 spaces in the line check below rely on that.
  EXPECT_TRUE(std::regex_match(banner.datetime,
                               std::regex("[0-3][0-9]/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                                          "Nov|Dec)/[0-9]{4}  [0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << banner.datetime;
  EXPECT_EQ(linesOf(bytesOf(header))[3], "# " + spaces(54) + banner.datetime + " #");
}

} // namespace
} // namespace vornale::translator::list
