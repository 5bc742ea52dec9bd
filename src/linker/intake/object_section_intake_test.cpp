/*
 * Checks how one object's sections become placement sections, on small objects built by hand. The
 * conversion tests pass a single header to convertObjectSection and look at the relocations left
 * over, the sections, the start-up entry and the errors. The intake tests fill a whole object and
 * check the order and grouping that objectSectionIntake gives. Unless a test sets another unit, it
 * is two bytes, so 10 bytes count as 5.
 */
#include "linker/intake/object_section_intake.hpp"

#include "common/exception.hpp"
#include "linker/intake/intake_test_objects.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace object_section_intake_test {
namespace {

using namespace testing;
using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using ::testing::ElementsAre;
using enum ELFSectionType;

constexpr auto W = SectionAttributeFlags::SHF_WRITE;
constexpr auto A = SectionAttributeFlags::SHF_ALLOC;
constexpr auto X = SectionAttributeFlags::SHF_EXECINSTR;

// The predicate ignores the header and gives one answer for every section. With it left at true,
// the conversion itself must still rule out sections such as read-only code.
SectionIntakeSettings settings(std::uint64_t unitSize = 2, bool copied = true) {
  return {unitSize, [copied](const LinkSectionHeader&) { return copied; }};
}

// Reads the object's shared values on each call, so the object must be complete before it is
// passed. Unreadable fragment entries would make value() throw here.
std::pair<PendingRelocations, ConvertedSection>
convert(const SectionIntakeSettings& settings, const file::elf::ELFObject& object,
        PendingRelocations relocations, std::int64_t index, const LinkSectionHeader& header) {
  return convertObjectSection(settings, objectSectionValues(object).value(), std::move(relocations),
                              index, header);
}

std::string initText(const std::optional<Init>& init) {
  return init ? common::show(*init) : "none";
}

// The rows work in contrasts: data with and without copying, cleared memory with and without the
// no-init fragment, NOBITS with and without the write flag. Only the copied section becomes two.
TEST(ObjectSectionConversion, ClassifiesByTypeFlagsCopyingAndNoInit) {
  struct Case {
    const char* what;
    LinkSectionHeader header;
    bool copied;
    bool noInit;
    std::vector<std::string> names;
    std::vector<ELFSectionType> types;
    std::string init;
  };
  const std::vector<Case> cases = {
      {"copied data splits",
       sectionHeader(".data", SHT_PROGBITS, {A, W}),
       true,
       false,
       {"i.data", ".data"},
       {SHT_PROGBITS, SHT_NOBITS},
       R"(InitData ".data" "i.data")"},
      {"data not copied stays",
       sectionHeader(".data", SHT_PROGBITS, {A, W}),
       false,
       false,
       {".data"},
       {SHT_PROGBITS},
       "none"},
      {"read-only code stays",
       sectionHeader(".text", SHT_PROGBITS, {A, X}),
       true,
       false,
       {".text"},
       {SHT_PROGBITS},
       "none"},
      {"writable bss is cleared",
       sectionHeader(".bss", SHT_NOBITS, {A, W}),
       true,
       false,
       {".bss"},
       {SHT_NOBITS},
       R"(InitBSS ".bss")"},
      {"no-init bss is not",
       sectionHeader(".bss", SHT_NOBITS, {A, W}),
       true,
       true,
       {".bss"},
       {SHT_NOBITS},
       "none"},
      {"read-only nobits is not",
       sectionHeader(".rbss", SHT_NOBITS, {A}),
       true,
       false,
       {".rbss"},
       {SHT_NOBITS},
       "none"},
      {"configuration stays",
       sectionHeader(".cfg", SHT_VENDOR_CONFIG_INFO, {W}),
       true,
       false,
       {".cfg"},
       {SHT_VENDOR_CONFIG_INFO},
       "none"},
  };
  for (const Case& c : cases) {
    auto object = emptyObject();
    // The fragment has to name section 7, the index converted below, or its no-init mark would not
    // reach that section.
    if (c.noInit)
      addFragment(object, 7, false, true);
    const auto [rest, converted] = convert(settings(2, c.copied), object, {}, 7, c.header);
    EXPECT_EQ(namesOf(converted.sections), c.names) << c.what;
    std::vector<ELFSectionType> types;
    for (const Section& s : converted.sections)
      types.push_back(s.s_header.sh_type);
    EXPECT_EQ(types, c.types) << c.what;
    EXPECT_EQ(initText(converted.init), c.init) << c.what;
    EXPECT_TRUE(converted.errors.empty()) << c.what;
  }
}

TEST(ObjectSectionConversion, SplitGivesTheImageTheRelocationsAndTheRamSectionTheName) {
  auto object = emptyObject();
  PendingRelocations relocations{{5, {relocationTo("x", 0), relocationTo("y", 2)}},
                                 {6, {relocationTo("z", 0)}}};
  // The flags are listed out of order and with W twice. The image is expected to carry A, W, while
  // the RAM section keeps the header's list as it is.
  const LinkSectionHeader data = sectionHeader(".data", SHT_PROGBITS, {W, A, W}, 10);
  const auto [rest, converted] = convert(settings(), object, relocations, 5, data);
  EXPECT_EQ(rest, (PendingRelocations{{6, {relocationTo("z", 0)}}}));
  ASSERT_EQ(converted.sections.size(), 2u);
  const Section& image = converted.sections[0];
  const Section& ram = converted.sections[1];

  EXPECT_EQ(image.s_header.sh_name, "i.data");
  EXPECT_EQ(image.s_header.sh_flags, (Flags{A, W}));
  EXPECT_EQ(image.s_header.sh_data, data.sh_data);
  // The image gets an index of its own kind built from 5, while the RAM section keeps the plain
  // number 5. Equal indexes would let one replace the other in a table keyed by section index.
  EXPECT_EQ(image.s_index, (SectionIndexPlus{intakeUnit, SectionIndexInitializer{5}}));
  // The bytes to patch lie in the image, so it takes the relocations and the RAM section needs
  // none.
  EXPECT_EQ(image.s_relocation, sectionRelocations(relocations.at(5)));

  EXPECT_EQ(ram.s_header.sh_name, ".data");
  EXPECT_EQ(ram.s_header.sh_type, SHT_NOBITS);
  EXPECT_EQ(ram.s_header.sh_flags, data.sh_flags);
  EXPECT_EQ(ram.s_header.sh_data, data.sh_data);
  EXPECT_EQ(ram.s_index, numbered(5));
  EXPECT_TRUE(ram.s_relocation.empty());

  for (const Section& s : converted.sections) {
    EXPECT_EQ(s.s_size, 5u);
    EXPECT_EQ(s.s_location, 0u);
    EXPECT_EQ(s.s_filepath, "obj/a.o");
    EXPECT_EQ(s.s_strfun(1), ".text");
    // The low 32 bits of this offset are 1, so a lookup that cut the offset to 32 bits would find
    // .text again instead of the expected empty name.
    EXPECT_EQ(s.s_strfun(0x100000001), "");
    EXPECT_TRUE(s.s_shadows.empty());
    EXPECT_TRUE(s.s_relocOutput.empty());
    EXPECT_FALSE(s.s_scatterMemory);
  }
}

TEST(ObjectSectionConversion, RelocationsAreTakenInOffsetOrderThoseOfOneOffsetAsListed) {
  // The offsets run 8, 4, 8, 4. Sorting puts a and b (offset 4) before c and d (offset 8), and
  // each pair keeps its listed order, which an unstable sort would not guarantee.
  const std::vector<ReadSectionRelocation> listed{relocationTo("c", 8), relocationTo("a", 4),
                                                  relocationTo("d", 8), relocationTo("b", 4)};
  std::vector<std::string> order;
  for (const SectionRelocation& r : sectionRelocations(listed))
    order.push_back(std::get<file::elf::ObjectSymbol>(r.r_symtab_index).st_name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(ObjectSectionConversion, SizeInUnitsAndAPartUnitIsAnErrorNamingObjectAndSection) {
  struct Case {
    std::uint64_t bytes;
    std::uint64_t unit;
    std::uint64_t units;
    std::string error;
    // A part unit is padded with zeros to the whole units it is counted as.
    std::uint64_t paddedBytes;
  };
  // Sizes round up: 11 bytes in units of 2 are 6 units, padded to 12 bytes, and 10 bytes in units
  // of 4 are 3 units, again 12 bytes. An empty section is 0 units and no error.
  const std::vector<Case> cases = {
      {10, 2, 5, "", 10},
      {10, 1, 10, "", 10},
      {0, 2, 0, "", 0},
      {11, 2, 6,
       "obj/a.o: section '.text' is 11 bytes long, which is no whole number of 2-byte units", 12},
      {10, 4, 3,
       "obj/a.o: section '.text' is 10 bytes long, which is no whole number of 4-byte units", 12},
  };
  for (const Case& c : cases) {
    for (const auto type : {ELFSectionType::SHT_PROGBITS, ELFSectionType::SHT_NOBITS}) {
      const auto [rest, converted] = convert(settings(c.unit), emptyObject(), {}, 1,
                                             sectionHeader(".text", type, {A}, c.bytes));
      ASSERT_EQ(converted.sections.size(), 1u);
      const LinkSectionHeader& header = converted.sections[0].s_header;
      EXPECT_EQ(converted.sections[0].s_size, c.units) << c.bytes << "/" << c.unit;
      EXPECT_EQ(header.sh_size, c.paddedBytes);
      if (type == ELFSectionType::SHT_PROGBITS) {
        EXPECT_EQ(header.sh_data.size(), c.paddedBytes);
      }
      EXPECT_EQ(converted.errors,
                c.error.empty() ? std::vector<std::string>{} : std::vector{c.error});
    }
  }
}

// Neither header carries a flag, unlike the allocated sections of the test above. 49 and 199 are
// no multiples of 2, yet the size must stay as it was, with no padding and no message.
TEST(ObjectSectionConversion, AnInformationSectionOfAPartUnitIsNoError) {
  for (const auto& header : {sectionHeader(".vornale_config_info", SHT_VENDOR_CONFIG_INFO, {}, 49),
                             sectionHeader(".debug_line", SHT_PROGBITS, {}, 199)}) {
    const auto [rest, converted] = convert(settings(2), emptyObject(), {}, 1, header);
    ASSERT_EQ(converted.sections.size(), 1u);
    EXPECT_EQ(converted.sections[0].s_header.sh_size, header.sh_size);
    EXPECT_EQ(converted.errors, std::vector<std::string>{}) << header.sh_name;
  }
}

// 65537 is 65536 + 1, so its low sixteen bits are 1. The relocations must be looked up by the full
// index, or the section would take those listed for section 1.
TEST(ObjectSectionConversion, LargeIndexFindsItsRelocationsButKeepsSixteenBits) {
  const PendingRelocations relocations{{1, {relocationTo("low", 0)}},
                                       {65537, {relocationTo("high", 0)}}};
  const auto [rest, converted] = convert(settings(), emptyObject(), relocations, 65537,
                                         sectionHeader("far", SHT_PROGBITS, {A}));
  EXPECT_EQ(rest, (PendingRelocations{{1, {relocationTo("low", 0)}}}));
  EXPECT_EQ(converted.sections.at(0).s_index, numbered(1));
  EXPECT_EQ(converted.sections.at(0).s_relocation, sectionRelocations(relocations.at(65537)));

  const auto [untouched, plain] =
      convert(settings(), emptyObject(), relocations, 9, sectionHeader("none", SHT_PROGBITS, {A}));
  EXPECT_EQ(untouched, relocations);
  EXPECT_TRUE(plain.sections.at(0).s_relocation.empty());
}

TEST(ObjectSectionIntake, MalformedFragmentEntriesAreOneErrorNotAnInternalFailure) {
  auto object = emptyObject();
  addSection(object, 1, sectionHeader(".bss", SHT_NOBITS, {W}));
  addSection(object, 2, sectionHeader(".zero", SHT_NOBITS, {A, W}, 3));
  object.eo_vendorInfo = file::dwarf::VendorInfo{
      {file::dwarf::DW_Tag::DW_TAG_fragment, {{4, file::dwarf::DIE_Fragment{}}}}};
  const ObjectSectionIntake intake = objectSectionIntake(settings(), object);
  // The fragment error comes first, then the one for the 3 bytes of .zero. Both sections are still
  // taken, and as neither can carry a no-init attribute, both are entered for clearing.
  ASSERT_EQ(intake.errors.size(), 2u);
  EXPECT_THAT(intake.errors[0], ::testing::StartsWith("obj/a.o: malformed vendor information"));
  EXPECT_THAT(intake.errors[1], ::testing::StartsWith("obj/a.o: section '.zero' is 3 bytes"));
  EXPECT_EQ(namesOf(intake.sections), (std::vector<std::string>{".bss", ".zero"}));
  EXPECT_EQ(intake.inits.size(), 2u);
}

// A zero unit breaks a precondition of the settings and is no fault of the object, so it is thrown
// and does not appear among the conversion's errors.
TEST(ObjectSectionConversion, UnitSizeZeroIsAnInternalError) {
  EXPECT_THROW(convert(settings(0), emptyObject(), {}, 1, sectionHeader(".text", SHT_PROGBITS)),
               common::MyException);
}

TEST(ObjectSectionIntake, TakesConfigurationThenInitialisedThenZeroInitialisedSections) {
  auto object = emptyObject();
  // The indexes interleave the types: configuration is 3, initialised are 2 and 4,
  // zero-initialised are 1 and 6. The result groups by type and keeps ascending indexes within a
  // group; the symbol table at 5 is not taken.
  addSection(object, 1, sectionHeader(".bss", SHT_NOBITS, {W}));
  addSection(object, 2, sectionHeader(".data", SHT_PROGBITS, {W}));
  addSection(object, 3, sectionHeader(".cfg", SHT_VENDOR_CONFIG_INFO));
  addSection(object, 4, sectionHeader(".text", SHT_PROGBITS, {X}));
  addSection(object, 5, sectionHeader(".symtab", SHT_SYMTAB));
  addSection(object, 6, sectionHeader(".zero", SHT_NOBITS, {W}));
  object.eo_relas = {{2, {relocationTo("d", 0)}}, {4, {relocationTo("t", 0)}}};
  const ObjectSectionIntake intake = objectSectionIntake(settings(), object);
  EXPECT_EQ(namesOf(intake.sections),
            (std::vector<std::string>{".cfg", "i.data", ".data", ".text", ".bss", ".zero"}));
  std::vector<std::string> inits;
  for (const Init& init : intake.inits)
    inits.push_back(common::show(init));
  EXPECT_THAT(inits, ElementsAre(R"(InitData ".data" "i.data")", R"(InitBSS ".bss")",
                                 R"(InitBSS ".zero")"));
  // Sections 2 and 4 took both lists, and with nothing left over the report hands the state back
  // unchanged.
  EXPECT_TRUE(intake.leftover.empty());
  EXPECT_EQ(reportUnmatchedRelocations(object.eo_filepath, intake, emptyPlacementState),
            emptyPlacementState);
}

TEST(ObjectSectionIntake, UnmatchedRelocationsGiveOneWarningPerObject) {
  const std::string text = ": failed to find matching text section for relocation section";
  auto a = emptyObject();
  addSection(a, 2, sectionHeader(".text", SHT_PROGBITS, {X}));
  // Section 2 exists and takes its list. 7 and 8 match no section of the object, so both are left
  // over, yet they give one warning together.
  a.eo_relas = {
      {2, {relocationTo("t", 0)}}, {7, {relocationTo("i", 0)}}, {8, {relocationTo("j", 0)}}};
  auto b = emptyObject();
  // The line break in the path must show as \x0a, which keeps the warning on one line.
  b.eo_filepath = "lib/b\n.o";
  b.eo_relas = {{1, {relocationTo("k", 0)}}};

  const ObjectSectionIntake first = objectSectionIntake(settings(), a);
  const ObjectSectionIntake second = objectSectionIntake(settings(), b);
  EXPECT_EQ(first.leftover, (PendingRelocations{{7, a.eo_relas.at(7)}, {8, a.eo_relas.at(8)}}));
  EXPECT_TRUE(second.sections.empty());
  EXPECT_TRUE(second.inits.empty());
  EXPECT_EQ(second.leftover, b.eo_relas);

  // An error already in the state shows that the reports add warnings and leave earlier errors
  // alone.
  PlacementState state = addPlacementError(emptyPlacementState, "earlier");
  state = reportUnmatchedRelocations(a.eo_filepath, first, std::move(state));
  state = reportUnmatchedRelocations(b.eo_filepath, second, std::move(state));
  EXPECT_EQ(state.ps_warnings, (std::vector<std::string>{"obj/a.o" + text, "lib/b\\x0a.o" + text}));
  EXPECT_EQ(state.ps_errors, (std::vector<std::string>{"earlier"}));
}

} // namespace
} // namespace object_section_intake_test
} // namespace vornale::translator::linker
