/*
 * Runs the relocation pass and the building of final memories on small hand-made links, then
 * checks bytes, messages and call order. One fixture supplies relocators that write memory,
 * section, offset and addend into the warnings of the placement state, so the warning list traces
 * what was relocated, in which context and in which order. The other supplies an image builder
 * that leaves its trace the same way. Code starts as 00 10 and has its addend added, so bytes
 * relocated twice would show a wrong sum.
 */
#include "linker/relocation/relocation_pass.hpp"

#include "linker/relocation/relocation_test_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace relocation_pass_test {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Relocation inputs whose group relocation notes "MEMORY/SECTION" for the
// link's table and "MEMORY/SECTION/load" for the load-time table, and which
// record the names of the look-up memories of every pass.
struct PassFixture {
  // Told apart from the load-time tables by address, not by contents: both come from
  // `relocationKinds()`, and the tag below is empty only while the pass hands on a reference to
  // this very object.
  LinkRelocationTable table = relocationKinds();
  std::map<OutputFormat, LinkRelocationTable> loadTimeTables;
  std::vector<std::vector<std::string>> lookups;

  // The callbacks capture `this`, so the fixture has to stay alive and in place for as long as the
  // inputs are used.
  RelocationPassInputs<NoReloc> inputs(std::optional<OutputFormat> format = std::nullopt) {
    return RelocationPassInputs<NoReloc>{
        table, loadTimeTables, format, wordCoding(),
        [this](const std::vector<Mem>& memories) -> SectionGroupRelocator<NoReloc> {
          std::vector<std::string>& names = lookups.emplace_back();
          for (const Mem& m : memories)
            names.push_back(memoryName(m));
          return [this](const LinkRelocationTable& with, const Mem& memory, const Section& s) {
            const std::string tag = &with == &table ? "" : "/load";
            return addingRelocator(memoryName(memory) + "/" + sectionName(s) + tag);
          };
        }};
  }
};

Mem memoryWith(const std::string& name, std::vector<Section> sections) {
  Mem m = memoryOf(name);
  m.m_sections = std::move(sections);
  return m;
}

// The length 2 is needed because the first byte is zero and would end a plain C string. The single
// relocation at offset 0 adds its addend to the bytes: addend 2 turns 00 10 into 00 12.
Section codeAt(const Bytes& name, std::int32_t addend) {
  return sectionWith(name, Bytes("\x00\x10", 2), {relocationAt(0, 1, addend)});
}

TEST(RelocationPass, AMemoryWithoutSectionsComesBackUnchanged) {
  PassFixture fixture;
  const PlacementState before{{"w"}, {}};
  const Mem empty = memoryOf("RAM");
  const auto [memories, state] = relocatePlacedMemories(fixture.inputs(), {empty}, before);
  ASSERT_EQ(memories.size(), 1u);
  EXPECT_EQ(memories.front(), empty);
  EXPECT_THAT(memories.front().m_sections, IsEmpty());
  EXPECT_THAT(memories.front().m_relocOutput, IsEmpty());
  EXPECT_EQ(state, before);
}

TEST(RelocationPass, MemoriesAndSectionsAreRelocatedInOrderThroughOneState) {
  PassFixture fixture;
  const std::vector<Mem> placed = {memoryWith("ROM1", {codeAt(".a", 1), codeAt(".b", 2)}),
                                   memoryWith("ROM2", {codeAt(".c", 3)})};
  const auto [memories, state] =
      relocatePlacedMemories(fixture.inputs(), placed, PlacementState{{"seed"}, {}});
  // The state is threaded from section to section, so the seed stays in front and the warnings
  // follow memory order, then section order.
  EXPECT_THAT(state.ps_warnings, ElementsAre("seed", "ROM1/.a@0+1", "ROM1/.b@0+2", "ROM2/.c@0+3"));
  EXPECT_EQ(memories[0].m_sections[1].s_header.sh_data, Bytes("\x00\x12", 2));
  EXPECT_EQ(memories[1].m_sections[0].s_header.sh_data, Bytes("\x00\x13", 2));
  EXPECT_THAT(memories[1].m_sections[0].s_relocOutput, IsEmpty());
  // A single inner list shows that the look-up is built once for the whole pass, from both
  // memories together.
  EXPECT_THAT(fixture.lookups, ElementsAre(ElementsAre("ROM1", "ROM2")));
}

TEST(RelocationPass, ALoadTimeFormatRelocatesASecondCopyFromTheUnrelocatedBytes) {
  PassFixture fixture;
  fixture.loadTimeTables = {{OutputFormat::TOS, relocationKinds()}};
  const Mem placed = memoryWith("ROM", {codeAt(".a", 1), codeAt(".b", 2)});
  const auto [memories, state] =
      relocatePlacedMemories(fixture.inputs(OutputFormat::TOS), {placed}, {});
  // Both relocations of a section happen before the next section starts, the link's first.
  EXPECT_THAT(state.ps_warnings,
              ElementsAre("ROM/.a@0+1", "ROM/.a/load@0+1", "ROM/.b@0+2", "ROM/.b/load@0+2"));
  const Section& a = memories.front().m_sections.front();
  // Linked bytes and load-time copy are both 0x10 + 1. Had the copy started from the linked bytes,
  // it would hold 00 12.
  EXPECT_EQ(a.s_header.sh_data, Bytes("\x00\x11", 2));
  EXPECT_EQ(a.s_relocOutput,
            (std::map<OutputFormat, Bytes>{{OutputFormat::TOS, Bytes("\x00\x11", 2)}}));
  EXPECT_THAT(loadRelocNames(memories.front().m_relocOutput.at(OutputFormat::TOS).loadTimeRelocs),
              ElementsAre("1", "2"));
}

TEST(RelocationPass, WithoutALoadTimeTableForThePrimaryFormatSectionsAreRelocatedOnce) {
  struct Case {
    const char* name;
    std::optional<OutputFormat> primary;
    std::map<OutputFormat, LinkRelocationTable> tables;
  };
  // A load-time copy needs a primary format with load-time relocation and a table under that same
  // format. The Hunk table does not serve TOS, and Raw gets no copy although it has a table.
  const std::vector<Case> cases = {
      {"no table for the format", OutputFormat::TOS, {{OutputFormat::Hunk, relocationKinds()}}},
      {"a format without load-time relocation",
       OutputFormat::Raw,
       {{OutputFormat::Raw, relocationKinds()}}},
      {"no primary format", std::nullopt, {{OutputFormat::TOS, relocationKinds()}}},
  };
  for (const Case& c : cases) {
    PassFixture fixture;
    fixture.loadTimeTables = c.tables;
    Section kept = codeAt(".a", 1);
    // Output that is already there has to pass through untouched; an empty map could not show
    // whether the pass clears it.
    kept.s_relocOutput = {{OutputFormat::Hunk, "old"}};
    const auto [memories, state] =
        relocatePlacedMemories(fixture.inputs(c.primary), {memoryWith("ROM", {kept})}, {});
    EXPECT_THAT(state.ps_warnings, ElementsAre("ROM/.a@0+1")) << c.name;
    EXPECT_EQ(memories.front().m_sections.front().s_relocOutput, kept.s_relocOutput) << c.name;
    EXPECT_THAT(memories.front().m_relocOutput, IsEmpty()) << c.name;
  }
}

TEST(RelocationPass, AScatterCopyIsRelocatedInItsPlaceWithTheMemoryThatHoldsIt) {
  PassFixture fixture;
  Mem data = memoryWith("DATA", {codeAt(".d1", 1), codeAt(".d2", 2)});
  data.m_scatterTo = "ROM";
  // Addend 9 acts as a marker: if the copy's own relocation were applied, it would appear among
  // the warnings.
  Section copy = sectionWith("DATA", Bytes("\x00\x00", 2), {relocationAt(0, 1, 9)});
  copy.s_scatterMemory = ScatterMemory{"DATA", {}};
  const std::vector<Mem> placed = {memoryWith("ROM", {codeAt(".a", 3), copy, codeAt(".b", 4)}),
                                   data};
  const auto [memories, state] = relocatePlacedMemories(fixture.inputs(), placed, {});
  // On reaching the copy, the pass relocates the sections of DATA in its place under the name of
  // ROM, between .a and .b, and later relocates DATA once more as a memory of its own.
  EXPECT_THAT(state.ps_warnings, ElementsAre("ROM/.a@0+3", "ROM/.d1@0+1", "ROM/.d2@0+2",
                                             "ROM/.b@0+4", "DATA/.d1@0+1", "DATA/.d2@0+2"));
  EXPECT_EQ(memories[0].m_sections[1].s_header.sh_data, Bytes("\x00\x00", 2));
  // This is 0x10 + 2: the round made for ROM does not carry over into DATA, which would otherwise
  // read 00 14.
  EXPECT_EQ(memories[1].m_sections[1].s_header.sh_data, Bytes("\x00\x12", 2));
}

TEST(RelocationPass, AScatterMemoryMissingOrCopyingItselfIsAnInternalError) {
  PassFixture fixture;
  Section copy = codeAt("LOOP", 1);
  copy.s_scatterMemory = ScatterMemory{"LOOP", {}};
  // Here ROM is the only memory, so the name LOOP finds nothing. In the second call the memory
  // exists but holds a copy of itself, and following that would never end.
  EXPECT_EQ(
      failureOf([&] { relocatePlacedMemories(fixture.inputs(), {memoryWith("ROM", {copy})}, {}); }),
      "internal error: scatter memory 'LOOP' of section 'LOOP' is not a memory of the link");
  EXPECT_EQ(failureOf([&] {
              relocatePlacedMemories(fixture.inputs(), {memoryWith("LOOP", {copy})}, {});
            }),
            "internal error: scatter reference cycle through memory 'LOOP'");
}

// Notes the memories whose images it builds, in order.
struct FinalFixture {
  std::vector<std::string> built;
  MemoryContentsBuilder<NoReloc> builder() {
    // The state comes in by value and goes back with one more warning, so the warnings added count
    // the images built.
    return [this](const Mem& m, PlacementState state) {
      built.push_back(memoryName(m));
      Mem withImage = m;
      withImage.m_contents = "image of " + memoryName(m);
      return std::pair{withImage, addPlacementWarning(std::move(state), "built " + memoryName(m))};
    };
  }
};

Mem rangedMemory(const std::string& name, AddressRange range) {
  Mem m = memoryWith(name, {codeAt(".text", 0)});
  m.m_range = range;
  m.m_originalRange = range;
  return m;
}

// The three ranges touch, 0x4FFF to 0x5000 and 0x7FFF to 0x8000, so once sorted they fold into a
// single memory that keeps the name of the lowest, LOW. Without folding, the given order HIGH,
// MID, LOW stays.
TEST(FinalMemories, RawAndPrgImagesFoldTheSortedMemoriesUnlessAModuleIsWritten) {
  const std::vector<Mem> relocated = {rangedMemory("HIGH", {0x8000, 0x8FFF}),
                                      rangedMemory("MID", {0x5000, 0x7FFF}),
                                      rangedMemory("LOW", {0x4000, 0x4FFF})};
  struct Case {
    const char* name;
    RequestedOutputs outputs;
    std::vector<std::string> built;
  };
  const std::vector<Case> cases = {
      {"raw", {OutputFormat::Raw, {}, false}, {"LOW"}},
      {"prg among the extra formats",
       {OutputFormat::IntelHex, {OutputFormat::PRG}, false},
       {"LOW"}},
      {"merging switched off", {OutputFormat::Raw, {}, true}, {"HIGH", "MID", "LOW"}},
      {"no raw or prg image",
       {OutputFormat::IntelHex, {OutputFormat::SREC}, false},
       {"HIGH", "MID", "LOW"}},
      {"a module file beside raw",
       {OutputFormat::Mod1File, {OutputFormat::Raw}, false},
       {"HIGH", "MID", "LOW"}},
      {"no format", {std::nullopt, {}, false}, {"HIGH", "MID", "LOW"}},
  };
  for (const Case& c : cases) {
    FinalFixture fixture;
    const auto [final, state] = finalMemories(c.outputs, fixture.builder(), relocated, {});
    EXPECT_EQ(fixture.built, c.built) << c.name;
    EXPECT_EQ(state.ps_warnings.size(), c.built.size()) << c.name;
    ASSERT_EQ(final.size(), c.built.size()) << c.name;
    EXPECT_EQ(final.front().m_contents, "image of " + c.built.front()) << c.name;
  }
}

TEST(FinalMemories, RawMemoriesAreSortedByStartAddressBeforeFolding) {
  FinalFixture fixture;
  // A gap lies between 0x4FFF and 0x8000, so the two memories are not folded into one, yet they
  // are still sorted and built in address order.
  const auto [final, state] = finalMemories<NoReloc>(
      {OutputFormat::Raw, {}, false}, fixture.builder(),
      {rangedMemory("B", {0x8000, 0x8FFF}), rangedMemory("A", {0x4000, 0x4FFF})},
      PlacementState{{"seed"}, {}});
  EXPECT_THAT(fixture.built, ElementsAre("A", "B"));
  EXPECT_THAT(state.ps_warnings, ElementsAre("seed", "built A", "built B"));
  EXPECT_EQ(final[1].m_range, (AddressRange{0x8000, 0x8FFF}));
}

} // namespace
} // namespace relocation_pass_test
} // namespace vornale::translator::linker
