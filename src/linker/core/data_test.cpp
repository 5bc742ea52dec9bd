/*
 * Exercises the linker's core data model: inclusive address ranges, packing and scattering of
 * section groups, placement-key matching, section classification, copy-initialization choices and
 * printed text. Small builders such as sectionOf, groupOf, memoryNamed and objectWith produce
 * minimal values, and a test then changes just the fields it is about. Results that can fail are
 * checked for a value before it is read, and failure cases look for the section or object named in
 * the message. The tests share no mutable state, so they can run in any order, but some tests
 * change a local value step by step and depend on the order of their own lines.
 */
#include "linker/core/data.hpp"

#include "linker/core/initialize_sections.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::linker {
namespace data_test {
namespace {

using assembler::FragmentAttribute;
using common::show;
using common::showPrec;
using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using ::testing::HasSubstr;

// Highest 64-bit address. The range {0, top} holds 2^64 addresses, one more than a 64-bit count
// can express, so cases built on it expose wraparound.
constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// --- Address ranges -------------------------------------------------------------

struct OverlapCase {
  // Both bounds belong to the range. A last address below the first, as in {4, 3}, denotes an
  // empty range.
  AddressRange a, b;
  bool overlaps;
};

TEST(AddressRanges, OverlapNeedsASharedAddressAndNoEmptyRange) {
  // Neighbours {0, 9} and {10, 19} share no address, while {0, 9} and {9, 9} share 9. {50, 49}
  // lies within {0, 100} numerically but is empty, so it overlaps nothing.
  const std::vector<OverlapCase> cases = {
      {{0, 9}, {10, 19}, false},  {{0, 9}, {9, 9}, true},       {{0, 9}, {9, 20}, true},
      {{4, 3}, {0, 100}, false},  {{0, 100}, {50, 49}, false},  {{0, top}, {5, 5}, true},
      {{0, top}, {0, top}, true}, {{top, top}, {0, top}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(overlappingRange(c.a, c.b), c.overlaps) << show(c.a) << " against " << show(c.b);
}

TEST(AddressRanges, BoundsAreInclusive) {
  EXPECT_TRUE(inRange(10, {10, 10}));
  EXPECT_FALSE(inRange(9, {10, 20}));
  EXPECT_FALSE(inRange(21, {10, 20}));
  EXPECT_TRUE(inRange(top, {0, top}));
}

TEST(AddressRanges, SizeCountsAddressesWithoutWrapping) {
  EXPECT_EQ(rangeSize({0x1000, 0x1FFF}), 0x1000);
  EXPECT_EQ(rangeSize({7, 6}), 0);
  EXPECT_EQ(rangeSize({5, 5}), 1);
  // The size of the full range is 2^64, which has no 64-bit literal, so the comparison is made on
  // decimal text. The result type of rangeSize must therefore be wider than an address.
  EXPECT_EQ(common::integerText(rangeSize({0, top})), "18446744073709551616");
}

TEST(AddressRanges, LargestRangeIsTheLastOfTheLargest) {
  // {0, 9} and {20, 29} tie at 10 addresses and the later one wins, giving start 20. {40, 44}
  // comes last but has only 5 addresses, so position matters only between equals.
  const auto [size, start] = largestRange({{0, 9}, {20, 29}, {40, 44}});
  EXPECT_EQ(size, 10);
  EXPECT_EQ(start, 20u);
  const auto single = largestRange({{100, 199}});
  EXPECT_EQ(single.first, 100);
  EXPECT_EQ(single.second, 100u);
  EXPECT_EQ(common::integerText(largestRange({{0, 9}, {0, top}}).first), "18446744073709551616");
  // With no ranges there is no largest one to return, so the call throws; callers need at least
  // one range.
  EXPECT_THROW(largestRange({}), common::MyException);
}

// Builds a memory whose key and prefix carry the same name and whose key has no scatter instance.
// Ranges, section names and placement groups stay at their defaults until a test sets them.
Memory<int> memoryNamed(const std::string& name) {
  Memory<int> m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_relocIndex = MemoryRelocIndex{1};
  m.m_prefix = AddressPrefix{std::nullopt, std::nullopt, name};
  return m;
}

TEST(MemoryQueries, ShowRangeIsTheDeclaredOneUnlessDerivedFromAGroup) {
  Memory<int> rom = memoryNamed("ROM");
  rom.m_originalRange = AddressRange{0x0000, 0x0FFF};
  rom.m_range = AddressRange{0x0100, 0x0FFF};
  EXPECT_EQ(memoryShowRange(rom), (AddressRange{0x0000, 0x0FFF}));
  // The copy keeps both ranges of rom. The switch from the declared range to m_range therefore
  // comes from the new key and parent, not from different addresses.
  Memory<int> group = rom;
  group.m_key = MemoryId{"G", std::nullopt};
  group.m_placementParent = rom.m_key;
  EXPECT_EQ(memoryShowRange(group), (AddressRange{0x0100, 0x0FFF}));
  EXPECT_EQ(memoryName(group), "G");
}

// --- Section groups ---------------------------------------------------------------

Section sectionOf(const std::string& name, std::uint64_t alignment, std::uint64_t size) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = ELFSectionType::SHT_PROGBITS;
  s.s_header.sh_addralign = Alignment{alignment};
  s.s_size = size;
  s.s_filepath = "a.o";
  // The content callback yields no bytes whatever the size, so s_size alone determines how much
  // room a section takes in the placement tests.
  s.s_strfun = [](std::uint64_t) { return Bytes{}; };
  return s;
}

SectionGroup groupOf(std::vector<Section> sections) {
  return SectionGroup{std::move(sections), std::nullopt};
}

TEST(SectionGroups, BindPacksSectionsEachAtItsOwnAlignment) {
  Section a = sectionOf("A", 4, 3);
  a.s_shadows = {SectionShadow{sectionOf("S", 1, 1), 0}};
  // From 0x101, A aligns up to 0x104 and its 3 bytes end at 0x107. B needs alignment 2, so it
  // starts at 0x108 and its 5 bytes end at 0x10D. The first result is that next free address; the
  // second holds the sections with their locations filled in.
  const auto bound =
      sectionGroupBind({}, groupOf({sectionOf("A", 4, 3), sectionOf("B", 2, 5)}), 0x101);
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(bound->first, 0x10Du);
  ASSERT_EQ(bound->second.size(), 2u);
  EXPECT_EQ(bound->second[0].s_location, 0x104u);
  EXPECT_EQ(bound->second[1].s_location, 0x108u);

  const auto single = sectionGroupBind({}, groupOf({a}), 0x101);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->second[0].s_location, 0x104u);
  // The bound section comes back without its shadows, and the shadow adds nothing to the space
  // used: the end is 0x104 + 3 = 0x107.
  EXPECT_TRUE(single->second[0].s_shadows.empty());
  EXPECT_EQ(single->first, 0x107u);
}

TEST(SectionGroups, BindingAnEmptyGroupKeepsTheStart) {
  // The odd start 0x123 comes back unchanged, since without sections there is no alignment to
  // apply.
  const auto bound = sectionGroupBind({}, groupOf({}), 0x123);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->first, 0x123u);
  EXPECT_TRUE(bound->second.empty());
}

TEST(SectionGroups, AlignmentIsTheLeastCommonMultiple) {
  EXPECT_EQ(
      alignSectionGroup(groupOf({sectionOf("a", 2, 1), sectionOf("b", 4, 1), sectionOf("c", 8, 1)}),
                        0x1001),
      0x1008u);
  // The least common multiple of 4 and 6 is 12, so 13 rounds up to 24. Taking just the larger
  // alignment, 6, would give 18, which is not a multiple of 4.
  EXPECT_EQ(alignSectionGroup(groupOf({sectionOf("a", 4, 1), sectionOf("b", 6, 1)}), 13), 24u);
  // Alignment 0 counts as no constraint. It has to be kept out of the multiple and the rounding,
  // where it would lead to a division by zero.
  EXPECT_EQ(alignSectionGroup(groupOf({sectionOf("a", 0, 1)}), 13), 13u);
}

TEST(SectionGroups, AligningOrEndingPastTheTopOfTheAddressSpaceIsAnError) {
  // top - 3 ends in 0xFC, and the next multiple of 16 would be 2^64. That address does not fit in
  // 64 bits, so an error naming the section is expected instead of a wrap to 0.
  const auto aligned = alignSectionGroup(groupOf({sectionOf("hi", 16, 1)}), top - 3);
  ASSERT_FALSE(aligned);
  EXPECT_THAT(aligned.error(), HasSubstr("section 'hi'"));
  // The start is already aligned, but 0x20 bytes from an address ending in 0xF0 run past the top.
  // The message gives the size in decimal, hence 32.
  const auto ends = sectionGroupBind({}, groupOf({sectionOf("big", 1, 0x20)}), top - 0xF);
  ASSERT_FALSE(ends);
  EXPECT_THAT(ends.error(), HasSubstr("section 'big' of size 32"));
  // 0xF bytes from the same start end exactly at top, which is still representable as the next
  // free address, so binding succeeds.
  const auto fits = sectionGroupBind({}, groupOf({sectionOf("fits", 1, 0xF)}), top - 0xF);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->first, top);
}

// Makes a section whose address is computed from the bound location of the group's leading
// section. The offset is captured by value because the callback outlives this call.
Section scattered(const std::string& name, std::uint64_t size, std::uint64_t offset) {
  Section s = sectionOf(name, 1, size);
  s.s_scatterMemory = ScatterMemory{"RAM", [offset](const Section& leading, const ScatterContext&) {
                                      return leading.s_location + offset;
                                    }};
  return s;
}

TEST(SectionGroups, ScatterGroupEndsAfterItsHighestMember) {
  Section lead = scattered("lead", 4, 0);
  lead.s_header.sh_addralign = Alignment{0x10};
  // The lead aligns from 0x1001 to 0x1010, which puts far at 0x1110 and near at 0x1020. Far ends
  // at 0x1118 and near at 0x1022, so the group's end is the maximum over its members, not the end
  // of the last one listed. The results keep the input order even though the addresses do not
  // ascend.
  const auto bound = sectionGroupBind(
      {}, groupOf({lead, scattered("far", 8, 0x100), scattered("near", 2, 0x10)}), 0x1001);
  ASSERT_TRUE(bound) << bound.error();
  ASSERT_EQ(bound->second.size(), 3u);
  EXPECT_EQ(bound->second[0].s_location, 0x1010u);
  EXPECT_EQ(bound->second[1].s_location, 0x1110u);
  EXPECT_EQ(bound->second[2].s_location, 0x1020u);
  EXPECT_EQ(bound->first, 0x1118u);
}

TEST(SectionGroups, ASingleScatteredSectionIsPlacedLikeAnyOther) {
  Section lone = sectionOf("lone", 4, 2);
  // The callback fails the test if it runs. A group of one is placed by ordinary alignment, 0x101
  // to 0x104, and ends 2 bytes later at 0x106.
  lone.s_scatterMemory = ScatterMemory{"RAM", [](const Section&, const ScatterContext&) {
                                         ADD_FAILURE() << "binding called";
                                         return std::uint64_t{0};
                                       }};
  const auto bound = sectionGroupBind({}, groupOf({lone}), 0x101);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->second[0].s_location, 0x104u);
  EXPECT_EQ(bound->first, 0x106u);
}

TEST(SectionGroups, NamesAndShadows) {
  // \xC3 opens a two-byte UTF-8 sequence that never gets its second byte. sectionGroupName keeps
  // the raw byte, while sectionGroupNameString puts the replacement character U+FFFD (EF BF BD) in
  // its place, so only the latter is valid UTF-8 text.
  Section a = sectionOf("text\xC3", 1, 1);
  a.s_shadows = {SectionShadow{sectionOf("S", 1, 1), 2}};
  const SectionGroup one = singletonSectionGroup(a, std::nullopt);
  EXPECT_EQ(sectionGroupName(one), "text\xC3");
  EXPECT_EQ(sectionGroupNameString(one), "text\xEF\xBF\xBD");
  ASSERT_EQ(sectionGroupShadows(one).size(), 1u);
  EXPECT_EQ(sectionGroupShadows(one).front().second, 2u);
  EXPECT_TRUE(sectionGroupShadows(groupOf({sectionOf("a", 1, 1), sectionOf("b", 1, 1)})).empty());
  // Shadows are readable only from a group of one. With two sections the answer is an empty list
  // if neither has shadows, and an exception if one does, so that they are not dropped silently.
  EXPECT_THROW(sectionGroupShadows(groupOf({a, sectionOf("b", 1, 1)})), common::MyException);
  EXPECT_THROW(firstSection(groupOf({})), common::MyException);
}

// --- Placement keys -----------------------------------------------------------------

TEST(PlacementKeys, AcceptTable) {
  using enum SectionType;
  using Q = Qualifier;
  struct Case {
    // Qualifiers that a container without a qualifier of its own may take in.
    std::set<Qualifier> s;
    PlacementKey item, container;
    bool accepts;
  };
  // An item with a qualifier and exactly one kind fits if its kind is in the container's list and
  // the qualifiers agree, or the container has none and the item's is in s. So Near TEXT enters an
  // unqualified {TEXT, RODATA} only when s holds Near. Other items need an equal key: unqualified
  // TEXT is refused by {TEXT, RODATA}, and {TEXT, DATA} is refused by {DATA, TEXT} because order
  // counts.
  const std::vector<Case> cases = {
      {{}, {Q::Near, {TEXT}}, {std::nullopt, {TEXT, RODATA}}, false},
      {{Q::Near}, {Q::Near, {TEXT}}, {std::nullopt, {TEXT, RODATA}}, true},
      {{}, {Q::Near, {BSS}}, {Q::Near, {TEXT, RODATA}}, false},
      {{}, {Q::Near, {RODATA}}, {Q::Near, {TEXT, RODATA}}, true},
      {{Q::Far}, {Q::Near, {TEXT}}, {std::nullopt, {TEXT}}, false},
      {{}, {std::nullopt, {TEXT}}, {std::nullopt, {TEXT}}, true},
      {{}, {std::nullopt, {TEXT}}, {std::nullopt, {TEXT, RODATA}}, false},
      {{}, {std::nullopt, {TEXT}}, {Q::Near, {TEXT}}, false},
      {{}, {std::nullopt, {}}, {std::nullopt, {}}, true},
      {{}, {Q::Far, {}}, {Q::Far, {}}, true},
      {{}, {Q::Far, {}}, {Q::Far, {TEXT}}, false},
      {{Q::Far}, {Q::Far, {}}, {std::nullopt, {}}, false},
      {{}, {Q::Far, {TEXT, DATA}}, {Q::Far, {TEXT, DATA}}, true},
      {{}, {Q::Far, {TEXT, DATA}}, {Q::Far, {DATA, TEXT}}, false},
      {{Q::Far}, {Q::Far, {TEXT, DATA}}, {std::nullopt, {TEXT, DATA}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(placementKeyAccept(c.s, c.item, c.container), c.accepts)
        << show(c.item.qualifier) << show(c.item.kinds) << " in " << show(c.container.qualifier)
        << show(c.container.kinds);
}

TEST(PlacementKeys, QueriesOverMemoriesLookIntoPlacementGroups) {
  Memory<int> ram = memoryNamed("RAM");
  // The qualifier and the section name appear only inside this placement group, so a positive
  // answer proves that the queries descend into groups.
  ram.m_placementGroups = {Placement{{"fast", std::nullopt},
                                     {Qualifier::Near, {SectionType::DATA}},
                                     {SectionDesc{{"zp"}, std::nullopt}}}};
  const std::vector<Memory<int>> memories{memoryNamed("ROM"), ram};
  EXPECT_TRUE(hasPlacementOf(Qualifier::Near, memories));
  EXPECT_FALSE(hasPlacementOf(Qualifier::Far, memories));
  EXPECT_TRUE(hasSectionPlacementOf("zp", memories));
  // Names must match in full; "zp" being a prefix of "zp2" is not enough.
  EXPECT_FALSE(hasSectionPlacementOf("zp2", memories));
  EXPECT_FALSE(hasSectionPlacementOf("zp", std::vector<Memory<int>>{}));
}

TEST(PlacementKeys, ApplyOnSuitableElementPrefersEarlierPredicates) {
  const auto large = [](int e) { return e >= 100; };
  const auto any = [](int) { return true; };
  // Returns the value to hand back and the element that replaces the chosen one.
  const auto update = [](int x, int e) { return std::pair{e, e + x}; };
  const std::vector<std::function<bool(int)>> predicates{large, any};
  // The first predicate is tried on the whole list before the second gets a turn, so 100 is picked
  // although 1 stands earlier and satisfies any. The update gives 100 + 1 = 101 in the same
  // position, and the neighbours stay as they were.
  const auto chosen =
      applyOnSuitableElement(update, predicates, std::pair{1, std::vector{1, 100, 2}});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first, 100);
  EXPECT_EQ(chosen->second, (std::vector{1, 101, 2}));
  // Nothing reaches 100, so the second predicate takes the first element and 1 becomes 2.
  const auto fallback = applyOnSuitableElement(update, predicates, std::pair{1, std::vector{1, 2}});
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->second, (std::vector{2, 2}));
  EXPECT_FALSE(applyOnSuitableElement(update, predicates, std::pair{1, std::vector<int>{}}));
}

TEST(TargetHooks, DefaultsChangeNothing) {
  // The default hooks hand the description back with its single memory and offer no description,
  // placement key or qualifier of their own, so a target overrides just what it needs.
  const MetaRules<int> rules = noMetaRules<int>();
  TopLevel<int> description{"nut.scm", {memoryNamed("ROM")}, {}, {}};
  EXPECT_EQ(rules.bindSectionsToMemories({}, {}, description, {}, {}, {}, {}).memories.size(), 1u);
  EXPECT_FALSE(rules.getDefaultDescription({}));
  EXPECT_TRUE(rules.internalSectionBindTable({}, {}).empty());
  EXPECT_FALSE(rules.initializerPlacementKey({}));
  EXPECT_EQ(
      rules.postBindInternalSection(sectionOf("a", 1, 1), {}, {}, description).memories.size(), 1u);
  EXPECT_TRUE(rules.unspecifiedMemoryAccepts.empty());
  EXPECT_TRUE(rules.possibleBlockSections.empty());
  EXPECT_TRUE(rules.priorityPlaceSections.empty());
  // The input is deliberately out of alphabetical order; getting "b" first shows that the default
  // ordering does not sort.
  const auto ordered =
      rules.orderSectionGroups({groupOf({sectionOf("b", 1, 1)}), groupOf({sectionOf("a", 1, 1)})});
  EXPECT_EQ(sectionGroupName(ordered[0]), "b");
  EXPECT_FALSE(rules.qualifierForSpecificSection("text"));
}

// --- Section kinds -------------------------------------------------------------------

Section kindOf(ELFSectionType type, std::vector<SectionAttributeFlags> flags,
               std::vector<FragmentAttribute> attributes = {}) {
  // The name "s" matters to CopyInitializationDecisions, where rulesCopying("s") has to match the
  // header built here.
  Section s = sectionOf("s", 1, 1);
  s.s_header.sh_type = type;
  s.s_header.sh_flags = std::move(flags);
  s.s_attributes = std::move(attributes);
  return s;
}

TEST(SectionKinds, PredicatesByTypeFlagsAndAttributes) {
  using enum SectionAttributeFlags;
  using enum ELFSectionType;
  struct Case {
    const char* what;
    Section section;
    // The last two fields hold the answers of needsInitialization with true and with false as its
    // first argument. With true only zero-filled sections count; with false writable data counts
    // too.
    bool progbits, data, exec, bss, noInit, initZeroOnly, initAll;
  };
  // The noinit row differs from bss only by its attribute, yet it loses both the bss
  // classification and the need for initialization. Executable nobits lacks the write flag, so it
  // is not bss either.
  const std::vector<Case> cases = {
      {"read-only data", kindOf(SHT_PROGBITS, {SHF_ALLOC}), true, false, false, false, false, false,
       false},
      {"writable data", kindOf(SHT_PROGBITS, {SHF_ALLOC, SHF_WRITE}), true, true, false, false,
       false, false, true},
      {"bss", kindOf(SHT_NOBITS, {SHF_WRITE}), false, false, false, true, false, true, true},
      {"noinit", kindOf(SHT_NOBITS, {SHF_WRITE}, {FragmentAttribute::NoInit}), false, false, false,
       false, true, false, false},
      {"executable nobits", kindOf(SHT_NOBITS, {SHF_EXECINSTR}), false, false, true, false, false,
       false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progbitsSection(c.section), c.progbits) << c.what;
    EXPECT_EQ(dataSection(c.section), c.data) << c.what;
    EXPECT_EQ(execSection(c.section), c.exec) << c.what;
    EXPECT_EQ(bssSection(c.section), c.bss) << c.what;
    EXPECT_EQ(noInitSection(c.section), c.noInit) << c.what;
    EXPECT_EQ(needsInitialization(true, c.section), c.initZeroOnly) << c.what;
    EXPECT_EQ(needsInitialization(false, c.section), c.initAll) << c.what;
  }
}

// Options is a template over a core-specific type. The decisions tested here use none of that
// part, so an empty type is enough.
struct NoCore {};

// Builds rules whose name predicate holds for exactly one section name. The lambda keeps its own
// copy, since the parameter is gone once the function returns.
InitializeSections rulesCopying(std::string always) {
  return InitializeSections{1, {}, {}, {}, [always](const std::string& n) { return n == always; }};
}

TEST(SectionKinds, CopyInitializationDecisions) {
  using enum SectionAttributeFlags;
  const LinkSectionHeader data = kindOf(ELFSectionType::SHT_PROGBITS, {SHF_WRITE}).s_header;
  LinkSectionHeader named = data;
  named.sh_name = "vars";
  common::options::Options<NoCore> options{};
  const InitializeSections none = rulesCopying("");

  // The same options object is changed from here to the end of the test, so an expectation depends
  // on the assignments above it. Moving a block changes what it checks.
  options._optTarget = Target::TargetEmbedded;
  EXPECT_TRUE(copyInitializeData(options, none, data));
  options._optTarget = Target::TargetSNES;
  EXPECT_TRUE(copyInitializeData(options, none, data));
  options._optTarget = Target::TargetC64;
  EXPECT_FALSE(copyInitializeData(options, none, data));
  options._optTarget = Target::TargetAmiga;
  EXPECT_FALSE(copyInitializeData(options, none, data));
  // The target is still Amiga, which does not copy by default; a match in the rules' predicate
  // overrides that.
  EXPECT_TRUE(copyInitializeData(options, rulesCopying("s"), data));

  // An explicit hosted setting outranks the target default in both directions: false makes Amiga
  // copy, and true stops the embedded target from copying.
  options._optHosted = false;
  EXPECT_TRUE(copyInitializeData(options, none, data));
  options._optHosted = true;
  options._optTarget = Target::TargetEmbedded;
  EXPECT_FALSE(copyInitializeData(options, none, data));

  // Being listed by name as not copied beats the unhosted setting, which would otherwise copy.
  options._optNoCopyInitialize = {"vars"};
  options._optHosted = false;
  EXPECT_FALSE(copyInitializeData(options, none, named));
  // "vars" is now in both lists and hosted is true, yet it is copied: the copy list has the
  // highest rank of these settings.
  options._optCopyInitialize = {"vars"};
  options._optHosted = true;
  EXPECT_TRUE(copyInitializeData(options, none, named));
  EXPECT_FALSE(copyInitializeData(options, rulesCopying("vars"),
                                  kindOf(ELFSectionType::SHT_PROGBITS, {}).s_header));
}

// Builds an object whose vendor information holds a single table, the one for fragment entries,
// keyed by entry number. The path is set because error messages are expected to start with it.
file::elf::ELFObject
objectWith(std::map<std::int64_t, file::dwarf::XDIE<std::uint64_t>> fragments) {
  file::elf::ELFObject object{};
  object.eo_filepath = "lib/x.o";
  object.eo_vendorInfo = file::dwarf::VendorInfo{{file::dwarf::DW_Tag::DW_TAG_fragment, fragments}};
  return object;
}

file::dwarf::DIE_Fragment fragmentFor(file::elf::SectionIndex index) {
  file::dwarf::DIE_Fragment f{};
  f._fs_section = index;
  return f;
}

TEST(FragmentAttributes, ReadFromTheObjectsFragmentEntries) {
  using file::elf::SectionIndexInitializer;
  using file::elf::SectionIndexNumber;
  // The fragment flags have three states. True and false give opposite attributes, such as Reorder
  // and NoReorder, and an unset flag gives none, which is why _fs_root leaves no trace in the
  // first result.
  file::dwarf::DIE_Fragment three = fragmentFor(SectionIndexNumber{3});
  three._fs_reorder = false;
  three._fs_noinit = true;
  file::dwarf::DIE_Fragment threeAgain = fragmentFor(SectionIndexNumber{3});
  threeAgain._fs_root = true;
  threeAgain._fs_reorder = true;
  file::dwarf::DIE_Fragment init = fragmentFor(SectionIndexInitializer{2});
  init._fs_root = false;
  const auto object = objectWith({{20, three}, {10, init}});
  EXPECT_EQ(fragmentAttributes(object, 3),
            (std::vector{FragmentAttribute::NoReorder, FragmentAttribute::NoInit}));
  // An initializer index is found through a plain section number as well:
  // SectionIndexInitializer{2} answers to 65523.
  EXPECT_EQ(fragmentAttributes(object, 65523), (std::vector{FragmentAttribute::NoRoot}));
  EXPECT_EQ(fragmentAttributes(object, 4), std::vector<FragmentAttribute>{});
  // Two entries describe section 3. The one with key 30 replaces the one with key 20 instead of
  // merging with it, so NoInit disappears from the result.
  EXPECT_EQ(fragmentAttributes(objectWith({{20, three}, {30, threeAgain}}), 3),
            (std::vector{FragmentAttribute::Root, FragmentAttribute::Reorder}));
  file::elf::ELFObject bare = object;
  // An object without vendor information is normal and gives an empty list, not an error.
  bare.eo_vendorInfo.reset();
  EXPECT_EQ(fragmentAttributes(bare, 3), std::vector<FragmentAttribute>{});
}

TEST(FragmentAttributes, MalformedEntriesAreAnErrorNamingTheObject) {
  const auto otherKind = fragmentAttributes(objectWith({{10, file::dwarf::DIE_NoDIE{}}}), 1);
  ASSERT_FALSE(otherKind);
  EXPECT_THAT(otherKind.error(), HasSubstr("lib/x.o: malformed vendor information"));
  // A fragment entry that names no section cannot be assigned to one, so the whole lookup fails,
  // whichever section was asked for.
  const auto noSection = fragmentAttributes(objectWith({{10, file::dwarf::DIE_Fragment{}}}), 1);
  ASSERT_FALSE(noSection);
  EXPECT_THAT(noSection.error(), HasSubstr("lib/x.o"));
  EXPECT_THAT(noSection.error(), HasSubstr("names no section"));
}

TEST(FragmentAttributes, HeaderDecisionReadsVendorInformationOnlyForWritableNobits) {
  using enum SectionAttributeFlags;
  // Works as a probe: reading this object's vendor information gives an error, so a plain true or
  // false shows that the decision was made from the header alone.
  const auto malformed = objectWith({{10, file::dwarf::DIE_NoDIE{}}});
  const LinkSectionHeader data = kindOf(ELFSectionType::SHT_PROGBITS, {SHF_WRITE}).s_header;
  EXPECT_EQ(needsInitializationHeader(false, 1, data, malformed), true);
  EXPECT_EQ(needsInitializationHeader(true, 1, data, malformed), false);
  const LinkSectionHeader bss = kindOf(ELFSectionType::SHT_NOBITS, {SHF_WRITE}).s_header;
  // Checks that the result holds no value, not that it holds false. Writable nobits may be marked
  // noinit, so the vendor information has to be read here, and it is malformed.
  EXPECT_FALSE(needsInitializationHeader(true, 1, bss, malformed));
  file::dwarf::DIE_Fragment noinit = fragmentFor(file::elf::SectionIndexNumber{1});
  noinit._fs_noinit = true;
  EXPECT_EQ(needsInitializationHeader(true, 1, bss, objectWith({{10, noinit}})), false);
  // The noinit entry belongs to section 1. Section 2 has none, so it counts as ordinary bss and
  // needs clearing.
  EXPECT_EQ(needsInitializationHeader(true, 2, bss, objectWith({{10, noinit}})), true);
}

TEST(SectionKinds, NamesAndAddressMasks) {
  Section s = sectionOf("ok\xFF", 1, 3);
  EXPECT_EQ(sectionName(s), "ok\xEF\xBF\xBD");
  s.s_location = 4096;
  s.s_filepath = "dir/\"a\".o";
  s.s_header.sh_name = "code";
  EXPECT_EQ(show(s), R"(section 'code' size 3 location 4096 from "dir/\"a\".o")");
  // Precedence 11 adds no parentheses here, unlike for the other types, because a section prints
  // as descriptive text rather than as a constructor expression.
  EXPECT_EQ(showPrec(11, s), show(s));
  EXPECT_EQ(addressMaskFun<std::int64_t>(0)(12345), 0);
  EXPECT_EQ(addressMaskFun<std::int64_t>(10)(0x7FF), 0x3FF);
  // Width 64 must keep all the bits. Building the mask with a shift by the full width would be
  // undefined in C++, so this width is an edge case of its own.
  EXPECT_EQ(addressMaskFun<std::uint64_t>(64)(top), top);
}

// --- Memory keys and locations --------------------------------------------------

TEST(MemoryIds, OrderByNameThenInstance) {
  // The name decides first, then a missing instance sorts before any number, and numbers compare
  // as signed values. RAMB without an instance therefore follows RAM with instance 5. The loop
  // compares neighbours only.
  const std::vector<MemoryId> ascending = {
      {"RAM", std::nullopt},       {"RAM", ScatterIdentity{-1}}, {"RAM", ScatterIdentity{0}},
      {"RAM", ScatterIdentity{5}}, {"RAMB", std::nullopt},       {"ROM", std::nullopt}};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(ascending[i], ascending[i + 1]) << show(ascending[i]) << show(ascending[i + 1]);
  EXPECT_NE((MemoryId{"G", std::nullopt}), (MemoryId{"G", ScatterIdentity{0}}));
}

TEST(MemoryLocations, EditOnlyTheEntriesTheLocationDenotes) {
  const SectionDesc added{{"new"}, std::nullopt};
  const auto append = [&](std::vector<SectionDesc> descs) {
    descs.push_back(added);
    return descs;
  };
  Memory<int> rom = memoryNamed("ROM");
  const MemoryId g{"G", std::nullopt};
  // The first and third groups share one key, and the second differs only in its scatter instance.
  // Editing location G must reach both equal keys and skip the other. The edits return a new map,
  // so the later calls start again from the unedited one.
  rom.m_placementGroups = {Placement{g, emptyPlacementKey, {}},
                           Placement{{"G", ScatterIdentity{0}}, emptyPlacementKey, {}},
                           Placement{g, emptyPlacementKey, {}}};
  const std::map<MemoryId, Memory<int>> memories{{rom.m_key, rom}};

  const auto inGroups = fmapMemoryLocation(append, PlacementInMemory{rom.m_key, g}, memories);
  const Memory<int>& edited = inGroups.at(rom.m_key);
  EXPECT_EQ(edited.m_placementGroups[0].sections, std::vector{added});
  EXPECT_TRUE(edited.m_placementGroups[1].sections.empty());
  EXPECT_EQ(edited.m_placementGroups[2].sections, std::vector{added});
  EXPECT_TRUE(edited.m_sectionNames.empty());

  const auto own = fmapMemoryLocation(append, MemoryName{rom.m_key}, memories);
  EXPECT_EQ(own.at(rom.m_key).m_sectionNames, std::vector{added});

  // A location that names an unknown memory, or an unknown group further down, leaves the entries
  // as they are; nothing is created and nothing fails.
  const auto elsewhere =
      fmapMemoryLocation(append, MemoryName{MemoryId{"RAM", std::nullopt}}, memories);
  EXPECT_TRUE(elsewhere.at(rom.m_key).m_sectionNames.empty());
  const auto noGroup = fmapMemoryLocation(
      append, PlacementInMemory{rom.m_key, MemoryId{"H", std::nullopt}}, memories);
  for (const Placement& p : noGroup.at(rom.m_key).m_placementGroups)
    EXPECT_TRUE(p.sections.empty());
}

TEST(MemoryLocations, SectionEntriesOfPlacementGroupsInOrder) {
  const SectionDesc a{{"a"}, std::nullopt}, b{{"b"}, StartVal{0}}, c{{"c"}, std::nullopt};
  EXPECT_EQ(placementSectionDescs({Placement{{"G", std::nullopt}, emptyPlacementKey, {a, b}},
                                   Placement{{"H", std::nullopt}, emptyPlacementKey, {c}}}),
            (std::vector{a, b, c}));
}

// --- Equality ----------------------------------------------------------------------------

TEST(Equality, RecordsCompareFieldByField) {
  // A start address and a one-address range are different alternatives, so they stay unequal even
  // with the same number. Likewise, having no range differs from starting at 0.
  EXPECT_NE(Range{StartVal{16}}, (Range{*RangeVal::of(16, 16)}));
  EXPECT_NE((SectionDesc{{"a"}, std::nullopt}), (SectionDesc{{"a"}, StartVal{0}}));
  EXPECT_NE((SectionDesc{{"a", "b"}, std::nullopt}), (SectionDesc{{"b", "a"}, std::nullopt}));
  EXPECT_NE(RTReason{RTboardSupport{"F256"}}, RTReason{RTboardSupport{"f256"}});
  EXPECT_EQ(RTReason{RTselectedTarget{Target::TargetC64}},
            RTReason{RTselectedTarget{Target::TargetC64}});
  EXPECT_NE(RTReason{RTfromCommandLine{}}, RTReason{RTsemiHosted{}});
  EXPECT_EQ((Block{"stack", 256, Alignment{1}}), (Block{"stack", 256, Alignment{1}}));
  EXPECT_NE((BaseAddress{"b", "RAM", 1}), (BaseAddress{"b", "RAM", 2}));
}

// --- Text forms -------------------------------------------------------------------------

struct Kind32 {};
// Supplies the text of the relocation type for the RelocatedOutput test. The precedence is ignored
// because a single word never needs parentheses.
void showsPrec(std::string& out, int, const Kind32&) { out += "Reloc32"; }

TEST(TextForms, MemoryKeysAndLocations) {
  EXPECT_EQ(show(MemoryId{"ROM", std::nullopt}), R"(("ROM",Nothing))");
  EXPECT_EQ(show(ScatterIdentity{7}), "ScatterIdentity 7");
  // The output follows Haskell's derived Show: a constructor with arguments is parenthesised when
  // it is itself an argument, and so is a negative number. Precedence 11 asks for that argument
  // form directly.
  EXPECT_EQ(show(std::optional{ScatterIdentity{7}}), "Just (ScatterIdentity 7)");
  EXPECT_EQ(show(ScatterIdentity{-7}), "ScatterIdentity (-7)");
  EXPECT_EQ(show(std::optional{ScatterIdentity{-7}}), "Just (ScatterIdentity (-7))");
  EXPECT_EQ(show(MemoryId{"ram", ScatterIdentity{2}}), R"(("ram",Just (ScatterIdentity 2)))");
  // Control characters print under their ASCII names. \SO followed by H needs the empty escape \&
  // in between, since \SOH would read back as the single character 1.
  EXPECT_EQ(show(MemoryId{"a\"\\\x07\x0E"
                          "H",
                          std::nullopt}),
            R"(("a\"\\\a\SO\&H",Nothing))");
  EXPECT_EQ(show(std::vector<MemoryId>{}), "[]");
  EXPECT_EQ(show(MemoryLocation{PlacementInMemory{{"ROM", std::nullopt}, {"G", std::nullopt}}}),
            R"(PlacementInMemory ("ROM",Nothing) ("G",Nothing))");
  EXPECT_EQ(show(MemoryLocation{MemoryName{{"ram", std::nullopt}}}),
            R"(MemoryName ("ram",Nothing))");
  EXPECT_EQ(showPrec(11, MemoryLocation{MemoryName{{"ram", std::nullopt}}}),
            R"((MemoryName ("ram",Nothing)))");
}

TEST(TextForms, SectionEntriesAndRanges) {
  EXPECT_EQ(show(Range{StartVal{4096}}), "StartVal 4096");
  EXPECT_EQ(show(Range{*RangeVal::of(0, top)}), "Range (0,18446744073709551615)");
  EXPECT_EQ(show(SectionDesc{{"text", "rodata"}, std::nullopt}),
            R"(SectionDesc ["text","rodata"] Nothing)");
  EXPECT_EQ(show(SectionDesc{{"vectors"}, StartVal{0}}),
            R"(SectionDesc ["vectors"] (Just (StartVal 0)))");
  EXPECT_EQ(show(SectionDesc{{}, *RangeVal::of(0, 15)}), "SectionDesc [] (Just (Range (0,15)))");
  // The stray byte is printed as its decimal escape, 0xC3 being 195, so no information is lost,
  // whereas sectionName substitutes a replacement character.
  EXPECT_EQ(show(SectionDesc{{"\xC3"}, std::nullopt}), R"(SectionDesc ["\195"] Nothing)");
  EXPECT_EQ(show(AddressSpace::EEPROM), "EEPROM");
}

TEST(TextForms, BlocksBasesAndInitEntries) {
  const Block stack{"stack", 256, Alignment{1}};
  EXPECT_EQ(show(stack),
            R"(Block {b_name = "stack", b_size = 256, b_align = Alignment {alignTo = 1}})");
  // Record syntax is wrapped as an argument too, but the Alignment nested in a field is not,
  // because the braces already delimit it.
  EXPECT_EQ(showPrec(11, stack),
            R"((Block {b_name = "stack", b_size = 256, b_align = Alignment {alignTo = 1}}))");
  EXPECT_EQ(
      show(std::vector{Block{"", top, Alignment{2}}}),
      R"([Block {b_name = "", b_size = 18446744073709551615, b_align = Alignment {alignTo = 2}}])");
  EXPECT_EQ(show(BaseAddress{"zp", "RAM", 16}),
            R"(BaseAddress {baseAddressName = "zp", baseMemory = "RAM", baseOffset = 16})");
  EXPECT_EQ(show(Init{InitData{"a", "b"}}), R"(InitData "a" "b")");
  EXPECT_EQ(show(Init{InitBSS{"\xC3"}}), R"(InitBSS "\195")");
  EXPECT_EQ(showPrec(11, Init{InitBSS{"bss"}}), R"((InitBSS "bss"))");
}

TEST(TextForms, RuntimeReasons) {
  EXPECT_EQ(show(RTReason{RTselectedTarget{Target::TargetEmbedded}}),
            "RTselectedTarget embedded/ROM");
  EXPECT_EQ(showPrec(11, RTReason{RTselectedTarget{Target::TargetEmbedded}}),
            "(RTselectedTarget embedded/ROM)");
  EXPECT_EQ(showPrec(11, RTReason{RTboardSupport{"F256"}}), R"((RTboardSupport "F256"))");
  // A reason without arguments stays bare even at precedence 11, where RTboardSupport with its
  // string is wrapped.
  EXPECT_EQ(showPrec(11, RTReason{RTbuiltInDefault{}}), "RTbuiltInDefault");
  EXPECT_EQ(show(RTReason{RTfromCommandLineLargeData{}}), "RTfromCommandLineLargeData");
}

TEST(TextForms, RelocatedOutput) {
  const RelocOutput<Kind32> none{"\x01z", {}};
  EXPECT_EQ(show(none), R"(RelocOutput {relocContents = "\SOHz", loadTimeRelocs = []})");
  // The same entry is used twice below to show that list elements are joined by a comma without a
  // space, while record fields have one after the comma.
  const LoadReloc<Kind32> r{4, "ROM", {}};
  EXPECT_EQ(
      show(RelocOutput<Kind32>{"", {r, r}}),
      R"(RelocOutput {relocContents = "", loadTimeRelocs = [LoadReloc {loadRelocOffset = 4, loadRelocIndex = "ROM", loadRelocType = Reloc32},LoadReloc {loadRelocOffset = 4, loadRelocIndex = "ROM", loadRelocType = Reloc32}]})");
}

} // namespace
} // namespace data_test
} // namespace vornale::translator::linker
