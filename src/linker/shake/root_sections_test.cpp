// The root sections, requirements, formatter use and data-initialisation
// need of one object.

#include "linker/shake/root_sections.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace root_sections_test {
namespace {

using file::dwarf::DIE_Fragment;
using file::dwarf::DW_LANG;
using file::dwarf::DW_Tag;
using file::elf::ELFObject;
using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;

// The headers made here differ only in type and flags. The 2 among the zeros matches the length of
// the two-byte contents at the end, so change the two together.
file::elf::NamedSectionHeader header(ELFSectionType type,
                                     std::vector<SectionAttributeFlags> flags = {}) {
  return {"s", type, std::move(flags), 0, 0, 2, 0, 0, Alignment{1}, 0, std::string(2, '\0')};
}

// Unit 5 is the index that object() stores in eo_tuIndex. The two must stay the same, or the
// expected entries below would no longer equal those built from the object.
SectionIndexPlus key(std::uint16_t section) { return {TUIndex{5}, SectionIndexNumber{section}}; }

// The root flag has three states: true, false, and absent for a fragment that records nothing
// either way.
DIE_Fragment fragment(std::uint16_t section, std::optional<bool> root) {
  DIE_Fragment f{};
  f._fs_section = SectionIndexNumber{section};
  f._fs_root = root;
  return f;
}

// Sections 2, 3 and 4; fragments: 2 a root, 3 marked as no root, and one
// without a section; the language given, if any.
ELFObject object(std::optional<DW_LANG::Name> language, int roots = 1) {
  ELFObject o{};
  o.eo_tuIndex = TUIndex{5};
  o.eo_filepath = "o.o";
  // The section table is keyed by type code and holds pairs of section number and header. Section
  // 2 is executable, section 3 writable and section 4 neither; the data-initialisation
  // expectations below rest on section 3 being the writable one.
  o.eo_shMap[file::elf::elfSectionTypeCode(ELFSectionType::SHT_PROGBITS)] = {
      {2, header(ELFSectionType::SHT_PROGBITS, {SectionAttributeFlags::SHF_EXECINSTR})},
      {3, header(ELFSectionType::SHT_PROGBITS, {SectionAttributeFlags::SHF_WRITE})},
      {4, header(ELFSectionType::SHT_PROGBITS)}};
  o.eo_vendorInfo = file::dwarf::VendorInfo{};
  auto& info = *o.eo_vendorInfo;
  // The entries get the keys 0, 1 and so on. With roots = 2 the object has two root entries, a
  // case in which the whole object is expected even though the language is assembly.
  for (int i = 0; i < roots; ++i)
    info[DW_Tag::DW_TAG_vendor_info_root][i] =
        file::dwarf::DIE_InfoRoot{language ? std::optional(DW_LANG(*language)) : std::nullopt};
  info[DW_Tag::DW_TAG_fragment][10] = fragment(2, true);
  info[DW_Tag::DW_TAG_fragment][11] = fragment(3, false);
  // This fragment is marked as a root but names no section, so it must add nothing to an expected
  // list.
  DIE_Fragment noSection{};
  noSection._fs_root = true;
  info[DW_Tag::DW_TAG_fragment][12] = noSection;
  // Section 4 has a fragment without a flag. It is what separates {2} from {2, 4} in the assembly
  // cases: it is not a root, yet it is not ruled out as section 3 is.
  info[DW_Tag::DW_TAG_fragment][13] = fragment(4, std::nullopt);
  return o;
}

std::vector<std::uint16_t> roots(bool noTreeShake, const ELFObject& o) {
  const auto entries = rootSections(noTreeShake, false, o);
  // A failure is recorded without ending the helper, because a fatal assertion cannot be used in a
  // function that returns a value. The error text is read only when the check fails.
  EXPECT_TRUE(entries) << entries.error();
  std::vector<std::uint16_t> numbers;
  // An error result is replaced by an empty list, so the caller's comparison still runs after the
  // failure above.
  for (const SectionEntry& e : entries.value_or(std::vector<SectionEntry>{}))
    numbers.push_back(std::get<SectionIndexNumber>(e.key.sip_index).number);
  return numbers;
}

TEST(RootSections, PrunableObjectsStartFromTheirRootFragments) {
  using L = DW_LANG::Name;
  const std::vector<std::uint16_t> whole{2, 3, 4};
  // With one root entry, assembly and C99 start from section 2 alone. Without tree shaking C99
  // takes the whole object, while assembly still leaves out section 3, whose fragment is marked
  // false. Another language, a second root entry or no language gives the whole object even with
  // tree shaking on.
  const struct {
    ELFObject object;
    bool noTreeShake;
    std::vector<std::uint16_t> roots;
  } cases[] = {
      {object(L::DW_LANG_ASSEMBLY), false, {2}}, {object(L::DW_LANG_ASSEMBLY), true, {2, 4}},
      {object(L::DW_LANG_C99), false, {2}},      {object(L::DW_LANG_C99), true, whole},
      {object(L::DW_LANG_RPN), false, whole},    {object(L::DW_LANG_ASSEMBLY, 2), false, whole},
      {object(std::nullopt), false, whole},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roots(c.noTreeShake, c.object), c.roots) << c.noTreeShake;
  // Without vendor information there are no fragments to choose from, so the whole object is
  // expected.
  ELFObject bare = object(L::DW_LANG_ASSEMBLY);
  bare.eo_vendorInfo.reset();
  EXPECT_EQ(roots(false, bare), whole);
}

TEST(RootSections, SectionEntriesAreProgramSectionsThenZeroInitialisedOnes) {
  ELFObject o = object(DW_LANG::DW_LANG_ASSEMBLY);
  // The number 1 is lower than those of the program sections, so its place at the end of the
  // expected list shows that the order goes by type first and not by number.
  o.eo_shMap[file::elf::elfSectionTypeCode(ELFSectionType::SHT_NOBITS)] = {
      {1, header(ELFSectionType::SHT_NOBITS)}};
  // Section 6 is a symbol table and must not appear in either expected list.
  o.eo_shMap[file::elf::elfSectionTypeCode(ELFSectionType::SHT_SYMTAB)] = {
      {6, header(ELFSectionType::SHT_SYMTAB)}};
  EXPECT_EQ(sectionEntries(false, o),
            (std::vector<SectionEntry>{
                {key(2), false}, {key(3), true}, {key(4), false}, {key(1), false}}));
  // With the first argument true, section 3 loses its mark although it is still writable; the
  // sections and their order stay the same.
  EXPECT_EQ(sectionEntries(true, o),
            (std::vector<SectionEntry>{
                {key(2), false}, {key(3), false}, {key(4), false}, {key(1), false}}));
  // This object has no entry for program sections in its table, which must count as an empty group
  // and not as a failure.
  ELFObject onlyNobits{};
  onlyNobits.eo_tuIndex = TUIndex{5};
  onlyNobits.eo_shMap[file::elf::elfSectionTypeCode(ELFSectionType::SHT_NOBITS)] = {
      {7, header(ELFSectionType::SHT_NOBITS)}};
  EXPECT_EQ(sectionEntries(false, onlyNobits), (std::vector<SectionEntry>{{key(7), false}}));
}

TEST(RootSections, DataInitialisationIsNeededByAKeptInitialisedSection) {
  // Keeping sections 2 and 4 needs no initialisation, keeping the writable section 3 does. With
  // the first argument true the answer is yes even when no section is kept.
  const ELFObject o = object(DW_LANG::DW_LANG_ASSEMBLY);
  EXPECT_EQ(needsDataInit(false, false, {key(2), key(4)}, o), false);
  EXPECT_EQ(needsDataInit(false, false, {key(3)}, o), true);
  EXPECT_EQ(needsDataInit(true, false, {}, o), true);
}

TEST(RootSections, RequirementsAndFormatterUseComeFromTheVendorEntries) {
  ELFObject o = object(DW_LANG::DW_LANG_ASSEMBLY);
  auto& info = *o.eo_vendorInfo;
  // A requirement entry without a list adds no names. The names of entry 2 come before the "x"
  // handed in by the caller.
  info[DW_Tag::DW_TAG_require_symbols][1] = file::dwarf::DIE_Requires{std::nullopt};
  info[DW_Tag::DW_TAG_require_symbols][2] =
      file::dwarf::DIE_Requires{std::vector<std::string>{"foo", "bar"}};
  info[DW_Tag::DW_TAG_formatters_used][3] =
      file::dwarf::DIE_FormattersUsed{std::vector<std::pair<std::string, Formatter>>{
          {"f", Formatter::PrintFloat}, {"g", Formatter::ReadMedium}}};
  EXPECT_EQ(requiredSymbols({"x"}, o), (std::vector<common::Bytes>{"foo", "bar", "x"}));
  EXPECT_EQ(requiredSymbols({}, ELFObject{}), std::vector<common::Bytes>{});
  // The first result is fed back in to show that uses are appended and not merged: after two
  // rounds each name holds its formatter twice.
  const auto once = addFormatterUse({}, o);
  EXPECT_EQ(addFormatterUse(once, o), (NameMap<std::vector<Formatter>>{
                                          {"f", {Formatter::PrintFloat, Formatter::PrintFloat}},
                                          {"g", {Formatter::ReadMedium, Formatter::ReadMedium}}}));
}

TEST(RootSections, BrokenInvariantsAreInternalErrors) {
  // The entry at key 20 sits under the fragment tag but holds requirements, which must raise an
  // exception and not be skipped.
  ELFObject wrongKind = object(DW_LANG::DW_LANG_ASSEMBLY);
  (*wrongKind.eo_vendorInfo)[DW_Tag::DW_TAG_fragment][20] = file::dwarf::DIE_Requires{};
  EXPECT_THROW(fragmentsByRootFlag(wrongKind, true), common::MyException);
  ELFObject defined = object(DW_LANG::DW_LANG_ASSEMBLY);
  // The definition lies in section 3, so looking up "d" gives that index. The name "e" is not
  // defined, and its lookup must throw.
  defined.eo_defs["d"] = {"d", 0, 0, Public{}, std::nullopt, key(3), "o.o"};
  EXPECT_EQ(definitionSection("d", defined), file::elf::SectionIndex{SectionIndexNumber{3}});
  EXPECT_THROW(definitionSection("e", defined), common::MyException);
}

} // namespace
} // namespace root_sections_test
} // namespace vornale::translator::linker
