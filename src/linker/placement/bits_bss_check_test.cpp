/*
 * Exercises the bits against BSS check at three levels: the error added for two ready-made lists,
 * the walk over memories and their placement groups, and the lookup of an entry's names.
 */
#include "linker/placement/bits_bss_check.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace bits_bss_check_test {
namespace {

using namespace testing;

std::vector<Section> sections(const std::vector<Bytes>& names, ELFSectionType type) {
  std::vector<Section> out;
  for (const Bytes& name : names)
    out.push_back(section(name, type));
  return out;
}

TEST(CheckBitsBssMix, OneMessageWhenBothKindsAreThereEachNameOnce) {
  struct Row {
    std::vector<Bytes> bits;
    std::vector<Bytes> bss;
    std::vector<std::string> errors;
  };
  // The first two rows hold one kind only and expect no error. In the third, data occurs twice but
  // is named once; the fourth shows the comma and the closing "and" for three names.
  const std::vector<Row> rows{
      {{}, {"zero"}, {}},
      {{"code"}, {}, {}},
      {{"code", "data", "data"},
       {"zero"},
       {"cannot mix sections providing bits ('code' and 'data') with BSS ('zero') in the same "
        "memory"}},
      {{"a", "b", "c"},
       {"z", "z"},
       {"cannot mix sections providing bits ('a', 'b' and 'c') with BSS ('z') in the same "
        "memory"}},
      {{"a"},
       {"y", "z"},
       {"cannot mix sections providing bits ('a') with BSS ('y' and 'z') in the same memory"}},
  };
  for (const Row& row : rows) {
    // The state starts with a warning and an error, to show that both are kept and that a new
    // error goes after the old one.
    const PlacementState state = checkBitsBssMix({sections(row.bits, ELFSectionType::SHT_PROGBITS),
                                                  sections(row.bss, ELFSectionType::SHT_NOBITS)},
                                                 PlacementState{{"w"}, {"before"}});
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), row.errors.begin(), row.errors.end());
    EXPECT_EQ(state, (PlacementState{{"w"}, expected})) << row.bits.size();
  }
}

const SectionsByGroupName table{
    {"text", {section("text")}},
    {"bss", {section("bss", ELFSectionType::SHT_NOBITS)}},
    {"data", {section("data"), section("data")}},
    // A group found under its first name brings its other sections too.
    {"lead", {section("lead"), section("tail", ELFSectionType::SHT_NOBITS)}},
};

TEST(BitsMixCheck, ChecksOwnEntriesThenEachPlacementGroupByItself) {
  // In rom the two kinds sit in separate entries of one list and still clash, while split passes
  // because its BSS is only in a placement group. The groups memory gives three errors, one for
  // its own entries and one for each group; g2 names only lead, whose table entry brings the BSS
  // section tail. Unknown names, an entry without names and a memory without entries give none.
  const std::vector<Mem> memories{
      memoryOf("rom", {entry({"text"}), entry({"bss"})}),
      memoryOf("split", {entry({"text", "data"})}, {placementOf("g", {entry({"bss"})})}),
      memoryOf("groups", {entry({"data", "bss"})},
               {placementOf("g1", {entry({"text", "bss"})}), placementOf("g2", {entry({"lead"})})}),
      memoryOf("unknown", {entry({"missing"}), entry({})}),
      memoryOf("empty"),
  };
  const PlacementState state = bitsMixCheck(memories, table, emptyPlacementState);
  EXPECT_EQ(state.ps_errors,
            (std::vector<std::string>{
                "cannot mix sections providing bits ('text') with BSS ('bss') in the same memory",
                "cannot mix sections providing bits ('data') with BSS ('bss') in the same memory",
                "cannot mix sections providing bits ('text') with BSS ('bss') in the same memory",
                "cannot mix sections providing bits ('lead') with BSS ('tail') in the same memory",
            }));
  EXPECT_TRUE(state.ps_warnings.empty());
}

TEST(BitsMixCheck, ASectionOfAnotherTypeIsAnErrorNamingItsObjectNotACrash) {
  // The note section gets the error even though text beside it is ordinary bits. The object name
  // holds a raw escape byte, which the message must show as readable characters.
  const SectionsByGroupName odd{
      {"note", {section("note", ELFSectionType::SHT_NOTE, 0, "bad\x1b.o")}},
      {"text", {section("text")}},
  };
  const PlacementState state = bitsMixCheck(
      std::vector<Mem>{memoryOf("rom", {entry({"note", "text"})})}, odd, emptyPlacementState);
  EXPECT_EQ(state.ps_errors,
            (std::vector<std::string>{"bad\\x1b.o: section 'note' of type SHT_NOTE: unexpected ELF "
                                      "bits type doing sanity checking"}));
}

TEST(NamedSections, TheListsOfTheEntrysNamesInNameOrder) {
  const std::vector<Section> found = namedSections(entry({"bss", "missing", "data"}), table);
  // bss gives one section, missing none and data two, hence three; the assertion stops the test
  // before an index could pass the end.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].s_header.sh_name, "bss");
  EXPECT_EQ(found[2].s_header.sh_name, "data");
}

} // namespace
} // namespace bits_bss_check_test
} // namespace vornale::translator::linker
