/*
 * Checks the errors for contradictory memory descriptions, comparing the exact texts and their
 * order. Memories are built by hand with only the fields a check reads, and a PlacementState is
 * passed in to see what is added to it. The cases cover one error per name or memory, the
 * precedence between the two checks of one memory, and states that must come back unchanged.
 */
#include "linker/description/description_errors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace description_errors_test {
namespace {

using ::testing::ElementsAre;

// Empty, because the checks use nothing of the kind; it only fills in the template parameter of
// Memory.
struct Kind32 {};
using Mem = Memory<Kind32>;

Mem memoryNamed(const std::string& name) {
  Mem m{};
  m.m_key = MemoryId{name, std::nullopt};
  return m;
}

// The values do not matter here: the check asks only whether a memory has a checksum.
ChecksumDef checksum() { return ChecksumDef{0xFFF, 1, {}, std::nullopt}; }

TEST(DescriptionErrors, DuplicateMemoryNamesGiveOneErrorPerNameInNameOrder) {
  // Three memories called RAM still give one error, and RAM comes before ROM although it is
  // written second, since the map sorts its keys.
  const std::map<std::string, std::vector<Mem>> names = {
      {"ROM", {memoryNamed("ROM"), memoryNamed("ROM")}},
      {"RAM", {memoryNamed("RAM"), memoryNamed("RAM"), memoryNamed("RAM")}},
  };
  // The state starts with an entry in each list, to show that errors are appended after "e" and
  // that warnings stay as they are.
  const PlacementState state = duplicateMemoryNameErrors(names, PlacementState{{"w"}, {"e"}});
  EXPECT_THAT(state.ps_warnings, ElementsAre("w"));
  EXPECT_THAT(state.ps_errors,
              ElementsAre("e", "duplicate memory name: 'RAM'", "duplicate memory name: 'ROM'"));
}

TEST(DescriptionErrors, RestrictedGroupMembersInByteOrder) {
  // Byte order puts B (0x42) before a (0x61) and b (0x62).
  const std::set<Bytes> sections = {"b", "B", "a\n"};
  EXPECT_THAT(
      restrictedGroupMemberErrors(sections, {}).ps_errors,
      ElementsAre("section 'B' is both placement address restricted and part of a placement "
                  "group, not allowed",
                  "section 'a\\x0a' is both placement address restricted and part of a "
                  "placement group, not allowed",
                  "section 'b' is both placement address restricted and part of a placement "
                  "group, not allowed"));
}

TEST(DescriptionErrors, FillAndScatterChecksPerMemory) {
  struct Case {
    std::string label;
    bool filler;
    bool hasChecksum;
    std::optional<std::string> scatterTo;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> fill = {
      "you must specify a 'fill' in order to 'checksum' memory: 'M'"};
  const std::vector<std::string> scatter = {
      "scatter-to cannot be made to section in the same memory: 'M'"};
  // In the first case both faults are present, and only the missing fill is reported because the
  // scatter-to check is the else branch.
  const std::vector<Case> cases = {
      {"checksum without fill, own scatter target: fill only", false, true, ".own2", fill},
      {"checksum with fill", true, true, std::nullopt, {}},
      {"fill without checksum", true, false, std::nullopt, {}},
      {"neither", false, false, std::nullopt, {}},
      {"scatter to an own entry", true, false, ".own2", scatter},
      {"scatter to a section of another memory", false, false, ".other", {}},
      {"names compare exactly", false, false, ".OWN2", {}},
  };
  for (const Case& c : cases) {
    Mem memory = memoryNamed("M");
    // Zero counts as a fill value: the check looks at whether a filler is set and not at its
    // value.
    if (c.filler)
      memory.m_filler = 0;
    if (c.hasChecksum)
      memory.m_checksum = checksum();
    memory.m_scatterTo = c.scatterTo;
    // The target .own2 is the first name of the last entry, behind an entry without names, so the
    // search has to pass over an empty entry and go beyond the first.
    memory.m_sectionNames = {SectionDesc{{".own1"}, std::nullopt}, SectionDesc{{}, std::nullopt},
                             SectionDesc{{".own2", ".own3"}, std::nullopt}};
    // No section is placed: the check reads the memory's own entries.
    EXPECT_EQ(memoryFillAndScatterErrors(std::vector<Mem>{memory}, {}).ps_errors, c.expected)
        << c.label;
  }
}

TEST(DescriptionErrors, FillAndScatterErrorsKeepTheOrderOfTheMemoryList) {
  // Z is put ahead of A, so sorting by name would show; B has neither fault and adds nothing
  // between them.
  Mem second = memoryNamed("Z");
  second.m_checksum = checksum();
  Mem first = memoryNamed("A");
  first.m_scatterTo = "x";
  first.m_sectionNames = {SectionDesc{{"x"}, std::nullopt}};
  EXPECT_THAT(
      memoryFillAndScatterErrors(std::vector<Mem>{second, memoryNamed("B"), first}, {}).ps_errors,
      ElementsAre("you must specify a 'fill' in order to 'checksum' memory: 'Z'",
                  "scatter-to cannot be made to section in the same memory: 'A'"));
}

TEST(DescriptionErrors, EmptyInputsLeaveTheStateUnchanged) {
  const PlacementState state{{"w"}, {"e"}};
  EXPECT_EQ(duplicateMemoryNameErrors(std::map<std::string, std::vector<Mem>>{}, state), state);
  EXPECT_EQ(restrictedGroupMemberErrors({}, state), state);
  EXPECT_EQ(memoryFillAndScatterErrors(std::vector<Mem>{}, state), state);
}

} // namespace
} // namespace description_errors_test
} // namespace vornale::translator::linker
