/*
 * Builds small hand-made memories and failed section groups and compares the rendered failure text
 * with the expected text character by character. The `report` helpers turn the groups into a
 * `placementFailure`, pass it through `placementFailureReport` and print it with `showPretty`.
 * Several cases share the memory from `ram()` and the text `fullForm`, so a change to one needs
 * the matching change to the other. Two cases go further, through `failPlacement` and
 * `placeSectionGroups`, where the same text arrives in a thrown exception and the collected
 * messages arrive in a stream.
 */
#include "linker/placement/placement_failure_report.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"
#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vornale::translator::linker {
namespace placement_failure_report_test {
namespace {

using common::options::Verbosity;
using common::pretty::showPretty;
using namespace testing;

// The options are a template over a core type; no case reads a core field, so an empty type is
// enough.
struct NoCore {};
using Options = common::options::Options<NoCore>;

// Pads to four digits, which is why size 0x400 is expected as 0400 and a total of ten as 000a.
std::string hex4(std::uint64_t value) { return common::hex(4, value); }

// The location matters only for sections put into a memory's `m_sections`; failed sections leave
// it at 0.
Section sizedSection(const Bytes& name, std::uint64_t size, std::uint64_t location = 0) {
  Section s = section(name, file::elf::ELFSectionType::SHT_PROGBITS, size);
  s.s_header.sh_addralign = Alignment{1};
  s.s_location = location;
  return s;
}

// ram 0x000-0x3ff with 0x100-0x1ff taken.
Mem ram() {
  // The free list and the placed section are set by hand and must agree. Range ends are inclusive,
  // so 0-0xff and 0x200-0x3ff hold 0x100 + 0x200 = 0x300 free bytes, and `.data` fills the gap
  // between them. The entry binds `.big` and `.data` alone; a section of another name, such as
  // `.foo`, counts as unbound here and leads to the short form of the report.
  Mem m = memoryOf("ram", {entry({".big", ".data"})});
  m.m_range = AddressRange{0, 0x3ff};
  m.m_originalRange = m.m_range;
  m.m_freeList = {{0, 0xff}, {0x200, 0x3ff}};
  m.m_sections = {sizedSection(".data", 0x100, 0x100)};
  return m;
}

std::string report(const Options& options, const std::vector<Mem>& memories,
                   const std::vector<SectionGroup>& failed, const Desc& shown,
                   const Desc& reference) {
  // The flat list is derived from the groups, so the sections listed and the groups counted cannot
  // disagree.
  std::vector<Section> unplaced;
  for (const SectionGroup& group : failed)
    unplaced.insert(unplaced.end(), group.sg_sections.begin(), group.sg_sections.end());
  return showPretty(placementFailureReport(
      placementFailure(options, memories, hex4, unplaced, failed, memories, shown, reference)));
}

// Passing one description as both the shown and the reference one makes them equal, so no
// description table follows the report.
std::string report(const Options& options, const std::vector<Mem>& memories,
                   const std::vector<SectionGroup>& failed) {
  const Desc rules = description(memories);
  return report(options, memories, failed, rules, rules);
}

// The text for a `.big` of 0x400 bytes against `ram()`: 0x300 bytes are free in total, but the
// largest block has 0x200. The text ends with an empty line, which matters where further text is
// appended to it.
const std::string fullForm =
    "Failed to place 1 section fragment(s):\n"
    ".big     size 0400\n"
    "(total size: 0400)\n"
    "\n"
    "Current allocation:\n"
    "\n"
    "Memory ram 0000-03ff (0300 free, largest block 0200 starting at 0200)\n"
    "Unallocated ranges:\n"
    "    0000-00ff\n"
    "    0200-03ff\n"
    "\n";

// `ram()` does hold a placed `.data`, yet default options leave it out of the text.
TEST(PlacementFailureReport, FullFormListsTheFailedFragmentsAndEveryMemory) {
  EXPECT_EQ(report(Options{}, {ram()}, {groupOf({sizedSection(".big", 0x400)})}), fullForm);
}

TEST(PlacementFailureReport, VerboseFormListsThePlacedFragmentsToo) {
  Options options;
  options._optVerbose = Verbosity::Verbose;
  Mem empty = memoryOf("rom", {entry({".big"})});
  empty.m_range = AddressRange{0x1000, 0x10ff};
  empty.m_freeList = {};
  EXPECT_EQ(report(options, {ram(), empty}, {groupOf({sizedSection(".big", 0x400)})}),
            "Failed to place 1 section fragment(s):\n"
            ".big     size 0400\n"
            "(total size: 0400)\n"
            "\n"
            "Current allocation:\n"
            "\n"
            "Memory ram 0000-03ff (0300 free, largest block 0200 starting at 0200)\n"
            "Placed section fragments:\n"
            "    .data    0100-01ff\n"
            "\n"
            "Unallocated ranges:\n"
            "    0000-00ff\n"
            "    0200-03ff\n"
            "\n"
            "Memory rom 1000-10ff (0000 free)\n"
            "Placed section fragments:\n"
            "    <<none>>\n"
            "\n"
            "Unallocated ranges:\n"
            "    <<none>>\n"
            "\n");
}

// Calls the summary directly, without the failure heading, so the expected text has no line break
// at its end.
TEST(PlacementFailureReport, PlacedShadowTreesNestUnderTheListIndent) {
  Mem m = ram();
  m.m_freeList = {};
  // The 8 is an offset from the start of the shadowed section and is printed as it stands, 0008,
  // not as the address 0108. The shadow's own size of 0x10 does not appear.
  m.m_sections[0].s_shadows = {{sizedSection(".over", 0x10), 8}};
  EXPECT_EQ(showPretty(memoryAllocationSummary(Verbosity::Verbose, hex4,
                                               memoryAllocations(std::vector<Mem>{m}))),
            "Memory ram 0000-03ff (0000 free)\n"
            "Placed section fragments:\n"
            "    .data    0100-01ff\n"
            "        shadowed by\n"
            "            .over    at relative offset 0008\n"
            "\n"
            "Unallocated ranges:\n"
            "    <<none>>");
}

// Guards against treating a non-default verbosity as a request for more detail: Silent must give
// exactly the default text.
TEST(PlacementFailureReport, SilentIsNotVerbose) {
  Options options;
  options._optVerbose = Verbosity::Silent;
  EXPECT_EQ(report(options, {ram()}, {groupOf({sizedSection(".big", 0x400)})}), fullForm);
}

// The heading counts groups, here 2, while the list shows the four sections one by one. The total
// is 2 + 1 + 3 + 4 = 10, printed as 000a. With a single free range the memory heading names no
// largest block, since it would repeat the free total.
TEST(PlacementFailureReport, CountsGroupsAndListsEachOfFourSections) {
  Mem m = memoryOf("ram", {entry({"a", "b", "c", "d"})});
  m.m_range = AddressRange{0, 0x3ff};
  m.m_freeList = {{0, 0x3ff}};
  EXPECT_EQ(report(Options{}, {m},
                   {groupOf({sizedSection("a", 2), sizedSection("b", 1), sizedSection("c", 3)}),
                    groupOf({sizedSection("d", 4)})}),
            "Failed to place 2 section fragment(s):\n"
            "a        size 0002\n"
            "b        size 0001\n"
            "c        size 0003\n"
            "d        size 0004\n"
            "(total size: 000a)\n"
            "\n"
            "Current allocation:\n"
            "\n"
            "Memory ram 0000-03ff (0400 free)\n"
            "Unallocated ranges:\n"
            "    0000-03ff\n"
            "\n");
}

// The fifth section switches the list to one line per name: a is 2 + 3 = 5, c is 4 + 5 = 9, and
// the total is 15, or 000f. A name with a single section, like b, gets no fragment count.
TEST(PlacementFailureReport, FiveOrMoreSectionsAreGroupedByName) {
  Mem m = memoryOf("ram", {entry({"a", "b", "c"})});
  m.m_freeList = {};
  const std::string text =
      report(Options{}, {m},
             {groupOf({sizedSection("a", 2), sizedSection("b", 1), sizedSection("a", 3),
                       sizedSection("c", 4), sizedSection("c", 5)})});
  // Only the heading and the listing are compared. If the marker were absent, `find` would give
  // npos, `substr` would return the whole text and the comparison would fail.
  EXPECT_EQ(text.substr(0, text.find("\n\nCurrent allocation:")),
            "Failed to place 1 section fragment(s):\n"
            "a       0005 from 2 section fragments\n"
            "b       0001\n"
            "c       0009 from 2 section fragments\n"
            "(total size: 000f)");
}

// With no failed group there is no unbound section either, so the full form is used; an empty line
// stands where the listing would be. The range 0000-0fff is the one `memoryOf` sets.
TEST(PlacementFailureReport, NoUnplacedSectionGivesAnEmptyListing) {
  Mem m = memoryOf("ram");
  m.m_freeList = {};
  EXPECT_EQ(report(Options{}, {m}, {}), "Failed to place 0 section fragment(s):\n"
                                        "\n"
                                        "(total size: 0000)\n"
                                        "\n"
                                        "Current allocation:\n"
                                        "\n"
                                        "Memory ram 0000-0fff (0000 free)\n"
                                        "Unallocated ranges:\n"
                                        "    <<none>>\n"
                                        "\n");
}

// The sections of one failed group and the whole text expected for them.
struct UnboundRow {
  std::vector<Section> sections;
  std::string expected;
};

// One unbound section is enough to replace the full form: bound ones such as `.big` and `.data` go
// unmentioned, and so do the memories. `.foo` is named once although it occurs three times with
// another section in between. The last row checks that a control character is printed as an
// escape, not raw.
TEST(PlacementFailureReport, UnboundFormNamesEachUnboundSectionOnce) {
  const std::vector<UnboundRow> rows = {
      {{sizedSection(".foo", 1)}, "Failed to place '.foo' as it is not bound to any memory"},
      {{sizedSection(".foo", 1), sizedSection(".foo", 2), sizedSection(".big", 1),
        sizedSection(".foo", 3)},
       "Failed to place '.foo' as it is not bound to any memory"},
      {{sizedSection("a", 1), sizedSection("b", 1)},
       "Failed to place 'a' and 'b' as they are not bound to any memory"},
      {{sizedSection("a", 1), sizedSection(".data", 1), sizedSection("b", 1), sizedSection("c", 1)},
       "Failed to place 'a', 'b' and 'c' as they are not bound to any memory"},
      {{sizedSection("x\x1b", 1)}, "Failed to place 'x\\x1b' as it is not bound to any memory"},
  };
  for (const UnboundRow& row : rows)
    EXPECT_EQ(report(Options{}, {ram()}, {groupOf(row.sections)}), row.expected) << row.expected;
}

TEST(PlacementFailureReport, DifferingDescriptionsAddTheirTables) {
  Desc shown = description({ram()});
  Desc reference = shown;
  // The file name is the sole difference between the two descriptions, and it is enough to bring
  // the table into the report.
  reference.descfilename = "other.scm";
  const std::string tables =
      "Name Address range  Key\n"
      "----------------------------------------------------------------------\n"
      "ram  0000-03ff      \n"
      "  > .big and .data\n"
      "\n";
  // `fullForm` already ends with an empty line, so the two line breaks before the table widen that
  // gap.
  EXPECT_EQ(report(Options{}, {ram()}, {groupOf({sizedSection(".big", 0x400)})}, shown, reference),
            fullForm + "\n\n" + tables);
  EXPECT_EQ(report(Options{}, {ram()}, {groupOf({sizedSection(".foo", 1)})}, shown, reference),
            "Failed to place '.foo' as it is not bound to any memory\n\n" + tables);
}

// `failPlacement` has to write the collected warnings and errors before it throws, because control
// does not come back to the caller to do so.
TEST(PlacementFailureReport, PlacementStateIsWrittenBeforeTheFatalReport) {
  PlacementState state = addPlacementWarning(emptyPlacementState, "w1");
  state = addPlacementError(std::move(state), "e1");
  std::ostringstream diagnostics;
  const Desc rules = description({ram()});
  const std::vector<SectionGroup> failed = {groupOf({sizedSection(".big", 0x400)})};
  try {
    failPlacement(state, diagnostics,
                  placementFailure(Options{}, std::vector<Mem>{ram()}, hex4, failed[0].sg_sections,
                                   failed, std::vector<Mem>{ram()}, rules, rules));
    // Without this the test would pass if the call returned, as the checks in the handler would be
    // skipped.
    FAIL() << "failPlacement returned";
  } catch (const common::MyException& e) {
    // Stops the test here on another alternative; `std::get` below would otherwise throw out of
    // the handler.
    ASSERT_TRUE(std::holds_alternative<common::FatalError>(e.alternative()));
    EXPECT_FALSE(std::get<common::FatalError>(e.alternative()).position);
    EXPECT_EQ(std::string(e.what()), "fatal error: " + fullForm);
  }
  // Warnings get a prefix, errors are written as they are, and the fatal report itself is not in
  // the stream.
  EXPECT_EQ(diagnostics.str(), "warning: w1\ne1\n");
}

// Reaches the state of `ram()` by way of the engine: `.data` is fixed at 0x100 and takes
// 0x100-0x1ff, which leaves 0x300 bytes in two blocks and no room for the 0x400 of `.big`. The
// report must therefore equal `fullForm`.
TEST(PlacementFailureReport, TheEngineStopsALinkThatCannotBePlacedWithTheReport) {
  Mem m = memoryOf("ram", {entry({".data"}, StartVal{0x100}), entry({".big"})});
  m.m_range = AddressRange{0, 0x3ff};
  m.m_originalRange = m.m_range;
  // The free list starts as the whole range, so the split seen in the report comes from the
  // engine's own placement of `.data`.
  m.m_freeList = {*m.m_range};
  const Desc rules = description({m});
  std::ostringstream diagnostics;
  const AddressFormatter formatAddress = hex4;
  try {
    placeSectionGroups<NoCore, NoReloc, AddressFormatter, int>(
        Options{}, formatAddress, rules, rules, {m},
        {testing::sized(".data", 0x100), testing::sized(".big", 0x400)}, noMetaRules<NoReloc>(),
        [](int, MemoryMap<NoReloc>, const std::vector<SectionGroup>&) {
          return std::optional<std::pair<int, MemoryMap<NoReloc>>>{};
        },
        0, addPlacementWarning(emptyPlacementState, "before"), searchEngine<NoReloc>(),
        placementFailureReporter<NoCore, NoReloc>(diagnostics));
    FAIL() << "the link was not stopped";
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()), "fatal error: " + fullForm);
  }
  // The warning was in the state before placement began, so it must survive the run and still be
  // written when the link stops.
  EXPECT_EQ(diagnostics.str(), "warning: before\n");
}

// The first memory carries an instance, but the heading prints the name alone, so both read ram.
// The second has the single free range 0x200-0x2ff, hence 0100 free and no largest block. The
// empty line separates memories and does not follow the last one.
TEST(PlacementFailureReport, SummaryOfTwoMemoriesKeepsOneEmptyLineBetweenThem) {
  Mem a = ram();
  a.m_key.instance = ScatterIdentity{3};
  Mem b = ram();
  b.m_freeList = {{0x200, 0x2ff}};
  EXPECT_EQ(showPretty(memoryAllocationSummary(Verbosity::NormalOutput, hex4,
                                               memoryAllocations(std::vector<Mem>{a, b}))),
            "Memory ram 0000-03ff (0300 free, largest block 0200 starting at 0200)\n"
            "Unallocated ranges:\n"
            "    0000-00ff\n"
            "    0200-03ff\n"
            "\n"
            "Memory ram 0000-03ff (0100 free)\n"
            "Unallocated ranges:\n"
            "    0200-02ff");
}

} // namespace
} // namespace placement_failure_report_test
} // namespace vornale::translator::linker
