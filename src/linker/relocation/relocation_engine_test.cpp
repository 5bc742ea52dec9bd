/*
 * Runs the section relocation engine on small hand-made sections and checks the new bytes, the
 * messages and the load-time relocations. The fixture relocator adds the addends of a group to the
 * pattern's value and leaves a trace of each call among the warnings, such as "@4+2+1" for addends
 * 2 and 1 at offset 4. The warnings therefore show which relocations were applied together and in
 * what order, while the errors come from the engine itself.
 */
#include "linker/relocation/relocation_engine.hpp"

#include "linker/relocation/relocation_test_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace relocation_engine_test {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The defaults give big-endian two-byte units and a table in which numbers 1, 2 and 3 have fields
// of one, two and three units, so a test passes only what it changes.
std::pair<RelocatedBytes<NoReloc>, PlacementState>
relocate(const Section& section, const PatternCoding& coding = wordCoding(),
         const LinkRelocationTable& table = relocationKinds(), PlacementState state = {}) {
  return relocateSectionBytes<NoReloc>(table, coding, addingRelocator(), section, std::move(state));
}

TEST(RelocationEngine, ASectionWithoutRelocationsComesBackUnchanged) {
  // The state starts with a warning and an error, so the comparison below also shows that earlier
  // messages are kept.
  const PlacementState before{{"w"}, {"e"}};
  const auto [relocated, state] =
      relocate(sectionWith(".text", "\x01\x02\x03", {}), wordCoding(), relocationKinds(), before);
  EXPECT_EQ(relocated.bytes, "\x01\x02\x03");
  EXPECT_THAT(relocated.loadTimeRelocs, IsEmpty());
  EXPECT_EQ(state, before);
}

TEST(RelocationEngine, RelocationsMustComeInOffsetOrder) {
  const Bytes bytes(12, '\0');
  // Offset 4 comes after the site at 8 and stops the link, whereas the equal offsets in the next
  // call form one run and are accepted.
  EXPECT_EQ(failureOf([&] {
              relocate(sectionWith(".text", bytes, {relocationAt(8, 1, 1), relocationAt(4, 1, 2)}));
            }),
            "internal error: unordered relocations");
  const auto [relocated, state] = relocate(sectionWith(
      ".text", bytes, {relocationAt(4, 1, 1), relocationAt(4, 1, 2), relocationAt(8, 1, 3)}));
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end. Addends 1 and 2 add up to 3 in bytes 4 and 5, and the site at 8 gets its own 3.
  EXPECT_EQ(relocated.bytes, Bytes("\0\0\0\0\0\x03\0\0\0\x03\0\0", 12));
  EXPECT_THAT(state.ps_warnings, ElementsAre("@4+2+1", "@8+3"));
}

// The pattern of a site: its field size in units times the unit's bytes,
// or in bytes for the address relocation.
TEST(RelocationEngine, PatternSizeFollowsTheFieldSizeAndTheAddressRelocation) {
  // The bytes 0xAA and 0xBB lie outside both patterns, which start at offset 1, so a pattern cut
  // at the wrong place or too long would show in them.
  const Bytes bytes("\xAA\x00\x01\x00\x02\x00\x03\xBB", 8);
  struct Case {
    const char* name;
    PatternCoding coding;
    LinkRelocationTable table;
    std::uint8_t number;
    std::int32_t addend;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      // Three 10-bit Nut words, most significant first: 0x001, 0x002, 0x003
      // hold 0x100803; adding 0x3FD carries into the middle word.
      {"three Nut words", nutCoding(), relocationKinds(), 3, 0x3FD,
       Bytes("\xAA\x00\x01\x00\x03\x00\x00\xBB", 8)},
      // Three bytes, little-endian: 0x000100 plus 0xFF is 0x0001FF.
      {"three-byte address",
       patternCoding(common::BitSize{16}, 2, clang::Endian::LittleEndian),
       {{addressRel, relocationKind(0, 3)}},
       0,
       0xFF,
       Bytes("\xAA\xFF\x01\x00\x02\x00\x03\xBB", 8)},
  };
  for (const Case& c : cases) {
    const auto [relocated, state] = relocate(
        sectionWith(".text", bytes, {relocationAt(1, c.number, c.addend)}), c.coding, c.table);
    EXPECT_EQ(relocated.bytes, c.expected) << c.name;
    EXPECT_THAT(state.ps_errors, IsEmpty()) << c.name;
  }
}

// Offset 2 is the end of the two-byte section, yet an empty pattern fits there because zero bytes
// do not exceed the zero that remain. The relocator still runs, as its trace shows.
TEST(RelocationEngine, AFieldOfSizeZeroRewritesNothing) {
  PatternCoding coding = wordCoding();
  // The encoder must write nothing here, since the new pattern has to be as long as the old one,
  // which is zero bytes.
  coding.encodeUnit = [](common::ByteBuilder&, const assembler::ExtraBits&, RelID,
                         common::StorageSize, std::int64_t) {};
  const auto [relocated, state] =
      relocate(sectionWith(".text", "\x01\x02", {relocationAt(2, 4, 7)}), coding,
               {{RelID{4}, relocationKind(4, 0)}});
  EXPECT_EQ(relocated.bytes, "\x01\x02");
  EXPECT_THAT(state.ps_warnings, ElementsAre("@2+7"));
  EXPECT_THAT(state.ps_errors, IsEmpty());
}

TEST(RelocationEngine, RelocationsOfOneSizeAtOneOffsetShareOnePattern) {
  // The group adds 3, 2 and 1 to 0x0010, giving 0x0016. Number 2 has another field size, so it
  // waits for a second pass over offset 0, and the failure there does not undo the first pass.
  const auto [relocated, state] =
      relocate(sectionWith(".text", Bytes("\x00\x10", 2),
                           {relocationAt(0, 1, 1), relocationAt(0, 2, 100), relocationAt(0, 1, 2),
                            relocationAt(0, 1, 3)}));
  // The two-unit relocation would need four bytes: it is applied on its own
  // and reaches past the end; the others are one group, the lead last.
  EXPECT_EQ(relocated.bytes, Bytes("\x00\x16", 2));
  EXPECT_THAT(state.ps_warnings, ElementsAre("@0+3+2+1"));
  EXPECT_THAT(state.ps_errors,
              ElementsAre("relocation of 4 bytes at byte offset 0 reaches past the end of section "
                          "'.text' (2 bytes) in a.o"));
}

TEST(RelocationEngine, ASecondSizeAtOneOffsetDecodesWhatTheFirstWrote) {
  const auto [relocated, state] =
      relocate(sectionWith(".text", Bytes("\x00\x01\x00\x02\x00\x00", 6),
                           {relocationAt(2, 2, 0x10), relocationAt(2, 1, 0x20),
                            relocationAt(2, 1, 0x40), relocationAt(2, 2, 0x80)}));
  // First pass: the two-unit pair (0x00020000 + 0x90), the lead last; then
  // the one-unit pair, led by the last of them, on the high unit as the
  // first pass left it (0x0002 + 0x60).
  EXPECT_EQ(relocated.bytes, Bytes("\x00\x01\x00\x62\x00\x90", 6));
  EXPECT_THAT(state.ps_warnings, ElementsAre("@2+128+16", "@2+32+64"));
  // Each pass over an offset counts as a site of its own here, so the second pass's 32 and 64
  // precede the first pass's 128 and 16.
  EXPECT_THAT(loadRelocNames(relocated.loadTimeRelocs), ElementsAre("32", "64", "128", "16"));
}

// An unknown number joins neither the group nor the leftovers, so no later pass meets it again.
// Its place in the list does not matter: the first known relocation leads even when an unknown one
// precedes it.
TEST(RelocationEngine, UnknownNumbersAreReportedOnceAndTheKnownOnesStillApplied) {
  struct Case {
    const char* name;
    std::vector<SectionRelocation> relocations;
    std::vector<std::string> errors;
    std::vector<std::string> applied;
    Bytes expected;
  };
  // In the last case offset 0 has no group, so its 0x0010 is neither decoded nor written, and the
  // engine goes on to offset 2, where 0x0020 plus 2 gives 0x0022.
  const std::vector<Case> cases = {
      {"unknown lead",
       {relocationAt(0, 42, 9), relocationAt(0, 1, 1), relocationAt(2, 1, 2)},
       {"unknown relocation: 42"},
       {"@0+1", "@2+2"},
       Bytes("\x00\x11\x00\x22", 4)},
      {"unknown after a known lead",
       {relocationAt(0, 1, 1), relocationAt(0, 43, 9), relocationAt(2, 1, 2)},
       {"unknown relocation: 43"},
       {"@0+1", "@2+2"},
       Bytes("\x00\x11\x00\x22", 4)},
      {"only unknown numbers at an offset",
       {relocationAt(0, 42, 9), relocationAt(0, 44, 9), relocationAt(2, 1, 2)},
       {"unknown relocation: 42", "unknown relocation: 44"},
       {"@2+2"},
       Bytes("\x00\x10\x00\x22", 4)},
  };
  for (const Case& c : cases) {
    const auto [relocated, state] =
        relocate(sectionWith(".text", Bytes("\x00\x10\x00\x20", 4), c.relocations));
    EXPECT_EQ(state.ps_errors, c.errors) << c.name;
    EXPECT_EQ(state.ps_warnings, c.applied) << c.name;
    EXPECT_EQ(relocated.bytes, c.expected) << c.name;
  }
}

TEST(RelocationEngine, APatternOutsideTheSectionIsAnErrorAndLeftUnapplied) {
  const auto [relocated, state] =
      relocate(sectionWith("bad\nname", Bytes("\x00\x01\x00\x02", 4),
                           {relocationAt(0, 1, 1), relocationAt(3, 1, 5), relocationAt(9, 1, 6)}));
  EXPECT_EQ(relocated.bytes, Bytes("\x00\x02\x00\x02", 4));
  EXPECT_THAT(state.ps_warnings, ElementsAre("@0+1"));
  // The newline in the section name appears escaped, so each message stays on one line.
  EXPECT_THAT(state.ps_errors,
              ElementsAre("relocation of 2 bytes at byte offset 3 reaches past the end of section "
                          "'bad\\x0aname' (4 bytes) in a.o",
                          "relocation of 2 bytes at byte offset 9 reaches past the end of section "
                          "'bad\\x0aname' (4 bytes) in a.o"));
}

TEST(RelocationEngine, AnEncodingOfAnotherLengthIsAnInternalError) {
  PatternCoding coding = wordCoding();
  // Three bytes are written for a two-byte pattern; putting them in place would lengthen the
  // section.
  coding.encodeUnit = [](common::ByteBuilder& out, const assembler::ExtraBits&, RelID,
                         common::StorageSize, std::int64_t) { out.append("abc"); };
  EXPECT_EQ(failureOf([&] {
              relocate(sectionWith(".text", Bytes(2, '\0'), {relocationAt(0, 1, 1)}), coding);
            }),
            "internal error: relocation pattern size mismatch ");
}

TEST(RelocationEngine, LoadTimeRelocationsComeLastSiteFirst) {
  const auto [relocated, state] =
      relocate(sectionWith(".text", Bytes(6, '\0'),
                           {relocationAt(0, 1, 1), relocationAt(0, 1, 2), relocationAt(4, 1, 3)}));
  // Site 4 comes before site 0. Within site 0 the order is 2, 1 because the group lists the last
  // relocation first; the engine reverses the sites, not their contents.
  EXPECT_THAT(loadRelocNames(relocated.loadTimeRelocs), ElementsAre("3", "2", "1"));
}

} // namespace
} // namespace relocation_engine_test
} // namespace vornale::translator::linker
