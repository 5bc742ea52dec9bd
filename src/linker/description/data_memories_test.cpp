/*
 * Builds memories, sections and descriptions by hand and checks how they are shown, compared,
 * given placement groups and filled with section names. A test takes a bare memory from
 * memoryNamed or memoryAccepting, sets the fields it is about, and compares the outcome as exact
 * text or with operator==. Equality of memories looks at seven fields, so a test about any other
 * field has to read that field itself. The attachment tests share a fixture with ready-made
 * sections of the different kinds, while the last group feeds whole lists of memories to the slot
 * map and to simple placement.
 */
#include "linker/core/data.hpp"

#include "linker/core/initialize_sections.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::linker {
namespace data_memories_test {
namespace {

using assembler::FragmentAttribute;
using common::show;
using common::showPrec;
using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using ::testing::ElementsAre;
using enum SectionType;

// The largest 64-bit address, used as the end of a range to show that it is accepted and printed
// in full.
constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// Fills the relocation-type parameter of Memory and TopLevel. Its showsPrec lets a load-time
// relocation be printed, as in "loadRelocType = Reloc32".
struct Kind32 {};
void showsPrec(std::string& out, int, const Kind32&) { out += "Reloc32"; }

using Mem = Memory<Kind32>;
using Desc = TopLevel<Kind32>;

MemoryId key(const std::string& name) { return MemoryId{name, std::nullopt}; }

// A memory as the rules-file reader starts it.
Mem memoryNamed(const std::string& name, std::int64_t entry = 1) {
  // Value initialisation leaves optional fields empty and lists without elements, so the tests
  // name just the fields that matter to them.
  Mem m{};
  m.m_key = key(name);
  m.m_relocIndex = MemoryRelocIndex{entry};
  m.m_prefix = AddressPrefix{std::nullopt, std::nullopt, name};
  return m;
}

Mem memoryAccepting(const std::string& name, PlacementKey placementKey) {
  Mem m = memoryNamed(name);
  m.m_placementKey = std::move(placementKey);
  return m;
}

// Size and location stay 0 unless a test sets them. The index matters where SectionQualifiers is
// involved, because sections are looked up there by s_index and two with the default index 0 would
// share one entry.
Section sectionNamed(const Bytes& name, ELFSectionType type = ELFSectionType::SHT_PROGBITS,
                     std::vector<SectionAttributeFlags> flags = {}, std::uint16_t index = 0) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_header.sh_flags = std::move(flags);
  s.s_index = file::elf::SectionIndexPlus{{0}, file::elf::SectionIndexNumber{index}};
  s.s_filepath = "main.o";
  s.s_strfun = [](std::uint64_t) { return Bytes{}; };
  return s;
}

// The form of description that placement extends with new names, as opposed to one bound to an
// address or range.
SectionDesc unlocated(std::vector<Bytes> names) {
  return SectionDesc{std::move(names), std::nullopt};
}

// --- Ranges ----------------------------------------------------------------------------------

TEST(SectionRanges, AnEndBeforeTheStartIsRefusedWhereTheRangeIsBuilt) {
  // The result holds either a range or an error text. A range includes its end, so 16 to 16 is one
  // word long and accepted, while 16 to 15 is refused.
  const auto backwards = RangeVal::of(16, 15);
  ASSERT_FALSE(backwards);
  EXPECT_EQ(backwards.error(), "end address 15 before start address 16 in a section range");
  ASSERT_TRUE(RangeVal::of(16, 16));
  EXPECT_EQ(RangeVal::of(16, 16)->bounds(), (AddressRange{16, 16}));
  EXPECT_TRUE(RangeVal::of(0, top));
}

TEST(MemoryRanges, NoRangeIsDistinctFromTheOneWordRangeAtZero) {
  Mem none = memoryNamed("ram");
  Mem oneWord = none;
  // One word at address 0 is a real range. The optional keeps it apart from a missing range, which
  // a pair of zeros alone could not do.
  oneWord.m_originalRange = AddressRange{0, 0};
  EXPECT_FALSE(none.m_originalRange);
  EXPECT_NE(none, oneWord);
  EXPECT_FALSE(memoryShowRange(none));
  EXPECT_EQ(memoryShowRange(oneWord), (AddressRange{0, 0}));
}

// --- Text forms ------------------------------------------------------------------------------

TEST(DescriptionText, EmptyDescriptionIsTheHeadingAndTwoLineFeeds) {
  // The two line feeds part memories from blocks and blocks from bases, so they remain when the
  // lists are empty. The file name is not shown.
  EXPECT_EQ(show(Desc{"rules.scm", {}, {}, {}}), "Memory description \n\n");
}

TEST(DescriptionText, MemoryEntriesBlocksAndBases) {
  Mem ram = memoryAccepting("ram", PlacementKey{std::nullopt, {TEXT, DATA}});
  // With two different ranges set, the entry shows m_range, hence (0,4095) and not (16,4095). When
  // m_range is absent, memoryShowRange gives the original range, as the one-word test above relies
  // on.
  ram.m_range = AddressRange{0, 4095};
  ram.m_originalRange = AddressRange{16, 4095};
  ram.m_sectionNames = {unlocated({"text"}), SectionDesc{{"vectors"}, StartVal{0}}};
  ram.m_placementGroups = {Placement{key("fast"), PlacementKey{Qualifier::Far, {}}, {}}};
  Mem rom = memoryNamed("rom", 2);
  // A negative number gets its own parentheses as an argument, which gives "Just (ScatterIdentity
  // (-1))" in the key.
  rom.m_key.instance = ScatterIdentity{-1};
  const Desc description{"rules.scm",
                         {ram, rom, memoryNamed("io", 3)},
                         {Block{"stack", 256, Alignment{1}}, Block{"heap", 16, Alignment{2}}},
                         {BaseAddress{"zp", "ram", 16}}};
  EXPECT_EQ(
      show(description),
      R"(Memory description Memory ("ram",Nothing) key (Nothing,[TEXT,DATA]) range (0,4095))"
      R"( sections: SectionDesc ["text"] NothingSectionDesc ["vectors"] (Just (StartVal 0)))"
      R"(Placement ("fast",Nothing) (Just Far,[]) [])"
      R"(Memory ("rom",Just (ScatterIdentity (-1))) key (Nothing,[]) range Nothing sections: )"
      R"(Memory ("io",Nothing) key (Nothing,[]) range Nothing sections: )"
      "\n"
      R"(Block {b_name = "stack", b_size = 256, b_align = Alignment {alignTo = 1}})"
      R"(Block {b_name = "heap", b_size = 16, b_align = Alignment {alignTo = 2}})"
      "\n"
      R"(BaseAddress {baseAddressName = "zp", baseMemory = "ram", baseOffset = 16})");
  // Precedence 11 asks for the form of a constructor argument. A description ignores it, whereas
  // Placement and Memory put themselves in parentheses.
  EXPECT_EQ(showPrec(11, Desc{"", {}, {}, {}}), "Memory description \n\n");
}

TEST(DescriptionText, MemoryNamesAreEscaped) {
  // The name has a quote, a backslash and a two-byte UTF-8 character. That character shows as the
  // single escape \233, its code point, so the name is decoded before it is escaped and not
  // escaped byte by byte.
  Mem odd = memoryNamed("a\"b\\\xC3\xA9");
  odd.m_range = AddressRange{0, 0};
  EXPECT_EQ(show(Desc{"", {odd}, {}, {}}),
            "Memory description Memory (\"a\\\"b\\\\\\233\",Nothing) key (Nothing,[]) range (0,0)"
            " sections: \n\n");
}

TEST(PlacementText, DerivedFormParenthesisedAsAnArgument) {
  const Placement group{MemoryId{"fast", ScatterIdentity{2}},
                        PlacementKey{Qualifier::Near, {TEXT}},
                        {unlocated({"a", "b"}), SectionDesc{{}, *RangeVal::of(0, top)}}};
  const std::string form =
      R"(Placement ("fast",Just (ScatterIdentity 2)) (Just Near,[TEXT]) )"
      R"([SectionDesc ["a","b"] Nothing,SectionDesc [] (Just (Range (0,18446744073709551615)))])";
  // The form gains parentheses at precedence 11 and inside Just, but not as an element of a list,
  // where commas already part the values.
  EXPECT_EQ(show(group), form);
  EXPECT_EQ(showPrec(11, group), "(" + form + ")");
  EXPECT_EQ(show(std::optional{group}), "Just (" + form + ")");
  EXPECT_EQ(show(std::vector<Placement>{Placement{key("g"), emptyPlacementKey, {}}}),
            R"([Placement ("g",Nothing) (Nothing,[]) []])");
  EXPECT_EQ(show(ScatterIdentity{-1}), "ScatterIdentity (-1)");
}

TEST(SectionGroupText, SectionsJoinedAsWordsAndThePlacementGroup) {
  Section a = sectionNamed("data");
  a.s_size = 16;
  a.s_location = 4096;
  Section b = sectionNamed("b\"");
  // One backslash in the path shows as two, because the path is written as an escaped literal. The
  // section name between single quotes is not escaped, so b" keeps its bare quote.
  b.s_filepath = "x\\y.o";
  const Section c = sectionNamed("c");
  const std::string sa = R"(section 'data' size 16 location 4096 from "main.o")";
  const std::string sb = R"(section 'b"' size 0 location 0 from "x\\y.o")";
  const std::string sc = R"(section 'c' size 0 location 0 from "main.o")";
  const Placement near{MemoryId{"f\"ast", ScatterIdentity{1}},
                       PlacementKey{Qualifier::Near, {TEXT}},
                       {unlocated({"data"})}};
  struct Case {
    SectionGroup group;
    std::string form;
  };
  // Two sections are joined by "and" alone, three by a comma and then "and". With no sections, the
  // space after the heading meets the one before "placed:", which leaves two spaces in the
  // expected text.
  const std::vector<Case> cases = {
      {{{}, std::nullopt}, "section-group "},
      {{{a}, std::nullopt}, "section-group " + sa},
      {{{a, b}, std::nullopt}, "section-group " + sa + " and " + sb},
      {{{a, b, c}, std::nullopt}, "section-group " + sa + ", " + sb + " and " + sc},
      {{{}, near}, "section-group  placed: 'f\"ast' key(Just Near,[TEXT])"},
      {{{a}, near}, "section-group " + sa + " placed: 'f\"ast' key(Just Near,[TEXT])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(c.group), c.form);
    EXPECT_EQ(showPrec(11, c.group), c.form);
  }
}

TEST(MemoryText, RecordFormShowsEveryField) {
  Mem ram = memoryNamed("ram", 3);
  ram.m_addressSpace = AddressSpace::RAM;
  // Negative on purpose of the text form: the filler then shows as "Just (-1)", with parentheses
  // round the number.
  ram.m_filler = -1;
  ram.m_range = AddressRange{0, 4095};
  ram.m_originalRange = AddressRange{0, 4095};
  ram.m_freeList = {{16, 4095}};
  // A single byte of value 1, which the text form writes with the named escape \SOH rather than as
  // a number.
  ram.m_contents = "\x01";
  ram.m_placementGroupVisited = {key("g")};
  // The innermost braces are one load-time relocation at offset 2 against "ram", with a
  // value-initialised Kind32 as its type. The format that keys the map shows as "hunk", in lower
  // case.
  ram.m_relocOutput = {{OutputFormat::Hunk, RelocOutput<Kind32>{"", {{2, "ram", {}}}}}};
  ram.m_scatterTo = "rom";
  ram.m_generateInstances = true;
  const std::string form =
      R"(Memory {m_key = ("ram",Nothing), m_placementKey = (Nothing,[]), )"
      R"(m_addressSpace = Just RAM, m_relocIndex = MemoryRelocIndex {unMemoryRelocIndex = 3}, )"
      R"(m_filler = Just (-1), m_checksum = Nothing, )"
      R"(m_prefix = AddressPrefix {adrLoadReloc = Nothing, adrBank = Nothing, adrMemory = "ram"}, )"
      R"(m_range = Just (0,4095), m_originalRange = Just (0,4095), m_freeList = [(16,4095)], )"
      R"(m_sectionNames = [], m_placementGroups = [], m_placementParent = Nothing, )"
      R"(m_placementGroupVisited = fromList [("g",Nothing)], m_sections = [], )"
      R"(m_contents = "\SOH", m_relocOutput = fromList [(hunk,RelocOutput {relocContents = "", )"
      R"(loadTimeRelocs = [LoadReloc {loadRelocOffset = 2, loadRelocIndex = "ram", )"
      R"(loadRelocType = Reloc32}]})], m_vectorArea = False, m_hasFixedAddressBindings = False, )"
      R"(m_scatterTo = Just "rom", m_generateInstances = True})";
  EXPECT_EQ(show(ram), form);
  EXPECT_EQ(showPrec(11, ram), "(" + form + ")");
}

// --- Equality --------------------------------------------------------------------------------

TEST(MemoryEquality, ComparesTheSevenDescribingFieldsOnly) {
  // Two kinds and two groups are needed so that the rows which change their order produce a
  // different value. The range and section names are set so that changing or removing them can be
  // seen.
  Mem base = memoryAccepting("ram", PlacementKey{Qualifier::Near, {TEXT, RODATA}});
  base.m_range = base.m_originalRange = AddressRange{0, 4095};
  base.m_sectionNames = {unlocated({"a"})};
  base.m_placementGroups = {Placement{key("g"), emptyPlacementKey, {}},
                            Placement{key("h"), emptyPlacementKey, {}}};
  // A row changes one field of a copy of `base`, and `equal` says whether the copy must still
  // compare equal. A field added to Memory is covered here only once it has a row.
  struct Case {
    const char* field;
    std::function<void(Mem&)> change;
    bool equal;
  };
  // The false rows cover the key, placement key, address space, original range, section names,
  // groups and parent. Order counts in kinds and groups. The range in m_range does not count while
  // m_originalRange does, so a memory whose m_range starts at 100 instead of 0 still equals its
  // former self.
  const std::vector<Case> cases = {
      {"m_key name", [](Mem& m) { m.m_key.name = "RAM"; }, false},
      {"m_key instance", [](Mem& m) { m.m_key.instance = ScatterIdentity{0}; }, false},
      {"m_placementKey qualifier", [](Mem& m) { m.m_placementKey.qualifier = Qualifier::Far; },
       false},
      {"m_placementKey kind order",
       [](Mem& m) {
         m.m_placementKey.kinds = {RODATA, TEXT};
       },
       false},
      {"m_addressSpace", [](Mem& m) { m.m_addressSpace = AddressSpace::ROM; }, false},
      {"m_originalRange end",
       [](Mem& m) {
         m.m_originalRange = AddressRange{0, 4094};
       },
       false},
      {"m_originalRange absent", [](Mem& m) { m.m_originalRange.reset(); }, false},
      {"m_sectionNames",
       [](Mem& m) {
         m.m_sectionNames = {SectionDesc{{"a"}, StartVal{0}}};
       },
       false},
      {"m_placementGroups order",
       [](Mem& m) { std::swap(m.m_placementGroups[0], m.m_placementGroups[1]); }, false},
      {"m_placementParent", [](Mem& m) { m.m_placementParent = key("rom"); }, false},
      {"m_relocIndex", [](Mem& m) { m.m_relocIndex = MemoryRelocIndex{9}; }, true},
      {"m_filler", [](Mem& m) { m.m_filler = 0xFF; }, true},
      {"m_checksum",
       [](Mem& m) {
         m.m_checksum = ChecksumDef{0xFFF, 1, {}, std::nullopt};
       },
       true},
      {"m_prefix", [](Mem& m) { m.m_prefix.adrBank = 2; }, true},
      {"m_range",
       [](Mem& m) {
         m.m_range = AddressRange{100, 4095};
       },
       true},
      {"m_freeList",
       [](Mem& m) {
         m.m_freeList = {{100, 4095}};
       },
       true},
      {"m_placementGroupVisited", [](Mem& m) { m.m_placementGroupVisited = {key("g")}; }, true},
      {"m_sections", [](Mem& m) { m.m_sections = {sectionNamed("a")}; }, true},
      {"m_contents", [](Mem& m) { m.m_contents = "xyz"; }, true},
      {"m_relocOutput",
       [](Mem& m) {
         m.m_relocOutput[OutputFormat::Hunk] = RelocOutput<Kind32>{"z", {}};
       },
       true},
      {"m_vectorArea", [](Mem& m) { m.m_vectorArea = true; }, true},
      {"m_hasFixedAddressBindings", [](Mem& m) { m.m_hasFixedAddressBindings = true; }, true},
      {"m_scatterTo", [](Mem& m) { m.m_scatterTo = "rom"; }, true},
      {"m_generateInstances", [](Mem& m) { m.m_generateInstances = true; }, true},
  };
  for (const Case& c : cases) {
    // A new copy for each row keeps one change from hiding or adding to the next.
    Mem changed = base;
    c.change(changed);
    EXPECT_EQ(changed == base, c.equal) << c.field;
    EXPECT_EQ(changed != base, !c.equal) << c.field;
  }
}

TEST(DescriptionEquality, ComparesEveryFieldWithMemoryEquality) {
  const Mem a = memoryNamed("a", 1), b = memoryNamed("b", 2);
  // Differs from `a` in its sections and free list, which memory equality leaves out, so a
  // description that holds it must still equal the one that holds `a`.
  Mem placedA = a;
  placedA.m_sections = {sectionNamed("x")};
  placedA.m_freeList = {{4, 9}};
  const Desc description{
      "rules.scm", {a, b}, {Block{"stack", 256, Alignment{1}}}, {BaseAddress{"zp", "a", 0}}};
  Desc placed = description;
  placed.memories = {placedA, b};
  EXPECT_EQ(description, placed);
  Desc reordered = description;
  // The same memories in another order make a different description: the lists are compared
  // element by element.
  reordered.memories = {b, a};
  EXPECT_NE(description, reordered);
  Desc renamed = description;
  renamed.descfilename = "other.scm";
  EXPECT_NE(description, renamed);
  Desc blocks = description;
  blocks.blocks[0].b_align = Alignment{2};
  EXPECT_NE(description, blocks);
  Desc bases = description;
  // Repeats the base that is already there. The lists now differ in length, so the descriptions
  // differ although no new base was named.
  bases.bases.push_back(BaseAddress{"zp", "a", 0});
  EXPECT_NE(description, bases);
}

// --- Section classification -------------------------------------------------------------------

TEST(SectionClassification, SplitsByExactNamesKeepingInputOrder) {
  Mem ram = memoryNamed("ram");
  // A name counts as listed whether or not its description has a location. Naming "code" twice
  // here, and again in rom, does not multiply it in the result.
  ram.m_sectionNames = {SectionDesc{{"code", "code"}, StartVal{0}}, unlocated({})};
  Mem rom = memoryNamed("rom");
  rom.m_sectionNames = {unlocated({"code", "data"})};
  const Desc description{"", {ram, rom, memoryNamed("io")}, {}, {}};
  struct Case {
    Desc description;
    std::vector<Bytes> names, listed, unlisted;
  };
  // Code, cod, codes and "data " with its trailing blank stay unlisted, so names must match
  // exactly, with case and length. The input has "code" twice, and so the listed half has it
  // twice. A default description lists nothing and leaves the names as they came.
  const std::vector<Case> cases = {
      {Desc{}, {"a", "b"}, {}, {"a", "b"}},
      {Desc{"", {memoryNamed("io")}, {}, {}}, {"a"}, {}, {"a"}},
      {description, {}, {}, {}},
      {description,
       {"x", "code", "Code", "data", "cod", "codes", "code", "data ", "y"},
       {"code", "data", "code"},
       {"x", "Code", "cod", "codes", "data ", "y"}},
  };
  for (const Case& c : cases) {
    const auto [listed, unlisted] = classifySections(c.description, c.names);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(unlisted, c.unlisted);
  }
}

// --- Placement-group attachment ----------------------------------------------------------------

struct NoCore {};

// Supplies addPlacementGroups with options, rules and one section for each case of the
// classification. The sections have the distinct indexes 1 to 7 so that a table of qualifiers can
// tell them apart.
struct Attachment : ::testing::Test {
  using enum SectionAttributeFlags;
  using enum ELFSectionType;

  common::options::Options<NoCore> options = hosted();
  // The predicate goes by name and accepts just "copied", a writable SHT_PROGBITS section. That
  // section shows that the copy rule wins over the section's own type.
  InitializeSections rules{1, {}, {}, {}, [](const std::string& n) { return n == "copied"; }};
  Section bss = sectionNamed("bss", SHT_NOBITS, {SHF_ALLOC, SHF_WRITE}, 1);
  // Writable and without bits, but with the NoInit attribute. It ends up in no derived group, not
  // even with the zeroed sections, although the first test's memory accepts NOINIT.
  Section noinit = withNoInit(sectionNamed("noinit", SHT_NOBITS, {SHF_WRITE}, 2));
  Section data = sectionNamed("data", SHT_PROGBITS, {SHF_ALLOC, SHF_WRITE}, 3);
  Section copied = sectionNamed("copied", SHT_PROGBITS, {SHF_WRITE}, 4);
  Section text = sectionNamed("text", SHT_PROGBITS, {SHF_ALLOC, SHF_EXECINSTR}, 5);
  Section rodata = sectionNamed("rodata", SHT_PROGBITS, {SHF_ALLOC}, 6);
  // Being executable decides here: the section goes to the -text group despite its SHT_NOBITS type
  // and its NoInit attribute.
  Section noinitCode = withNoInit(sectionNamed("ncode", SHT_NOBITS, {SHF_WRITE, SHF_EXECINSTR}, 7));

  static common::options::Options<NoCore> hosted() {
    common::options::Options<NoCore> o{};
    o._optHosted = true;
    return o;
  }
  static Section withNoInit(Section s) {
    s.s_attributes = {FragmentAttribute::NoInit};
    return s;
  }
  // `all` holds the memories whose placement keys say which qualifiers are declared, which decides
  // whether a section with a qualifier of its own is dropped.
  Mem attach(const Mem& memory, const CandidateSections& candidates,
             const SectionQualifiers& qualifiers = {}, std::vector<Mem> all = {}) {
    return addPlacementGroups(options, rules, candidates, qualifiers, all, memory);
  }
};

TEST_F(Attachment, EachKindBecomesAGroupNamedAfterTheMemory) {
  Mem ram =
      memoryAccepting("ram", PlacementKey{Qualifier::Near, {TEXT, RODATA, NOINIT, BSS, DATA}});
  ram.m_key.instance = ScatterIdentity{4};
  // A group that the memory already has must survive and stand after the derived ones.
  const Placement former{key("old"), emptyPlacementKey, {}};
  ram.m_placementGroups = {former};
  // The sections bss and text occur under both keys, yet their names appear once in the groups.
  // The kind TEXT in the second key does not keep bss out, since candidates are matched by
  // qualifier.
  const CandidateSections candidates{
      {PlacementKey{Qualifier::Near, {}}, {copied, bss, data, text, rodata, noinit, noinitCode}},
      {PlacementKey{Qualifier::Near, {TEXT}}, {bss, text}},
  };
  const Mem out = attach(ram, candidates);
  const auto group = [&](const char* name, SectionType kind, std::vector<Bytes> names) {
    return Placement{MemoryId{name, ScatterIdentity{4}},
                     PlacementKey{Qualifier::Near, {kind}},
                     {unlocated(std::move(names))}};
  };
  EXPECT_THAT(out.m_placementGroups, ElementsAre(group("ram-bits", DATA, {"data"}),
                                                 group("ram-nobits", BSS, {"bss", "copied"}),
                                                 group("ram-text", TEXT, {"text", "ncode"}),
                                                 group("ram-const", RODATA, {"rodata"}), former));
  // The kinds have passed from the memory to its groups and the qualifier stays. With no kinds
  // left, a second call derives nothing, so attaching twice gives the same groups as attaching
  // once.
  EXPECT_EQ(out.m_placementKey, (PlacementKey{Qualifier::Near, {}}));
  EXPECT_EQ(out.m_key, ram.m_key);
  const Mem again = attach(out, candidates);
  EXPECT_EQ(again.m_placementGroups, out.m_placementGroups);
}

TEST_F(Attachment, KindsWithoutSectionsGiveNoGroupExceptBss) {
  // Has a qualifier but accepts no kind, so nothing is derived whatever the candidates are.
  const Mem unchanged = memoryAccepting("ram", PlacementKey{Qualifier::Far, {}});
  const Mem same = attach(unchanged, {{emptyPlacementKey, {data, text}}});
  EXPECT_TRUE(same.m_placementGroups.empty());
  EXPECT_EQ(same.m_placementKey, unchanged.m_placementKey);

  // There are no candidates at all, and still BSS gives a group with an empty list of names.
  const Mem bssOnly = attach(memoryAccepting("ram", PlacementKey{std::nullopt, {BSS}}), {});
  EXPECT_THAT(bssOnly.m_placementGroups,
              ElementsAre(Placement{
                  key("ram-nobits"), PlacementKey{std::nullopt, {BSS}}, {unlocated({})}}));
  const Mem dataOnly = attach(memoryAccepting("ram", PlacementKey{std::nullopt, {DATA}}),
                              {{emptyPlacementKey, {text}}});
  EXPECT_TRUE(dataOnly.m_placementGroups.empty());
  // The kinds are cleared even though DATA found no section and so gave no group.
  EXPECT_EQ(dataOnly.m_placementKey, emptyPlacementKey);
}

TEST_F(Attachment, CandidatesAndOwnQualifiersFollowTheMemorysQualifier) {
  Section nearText = sectionNamed("neartext", SHT_PROGBITS, {SHF_EXECINSTR}, 10);
  Section farText = sectionNamed("fartext", SHT_PROGBITS, {SHF_EXECINSTR}, 11);
  // The section neartext is also offered under Far, so a Far memory meets a section whose own
  // qualifier is Near.
  const CandidateSections candidates{
      {emptyPlacementKey, {text}},
      {PlacementKey{Qualifier::Near, {}}, {nearText}},
      {PlacementKey{Qualifier::Far, {}}, {farText, nearText}},
  };
  const SectionQualifiers own{{nearText.s_index, Qualifier::Near},
                              {farText.s_index, Qualifier::Far}};
  const Mem far = memoryAccepting("rom", PlacementKey{Qualifier::Far, {TEXT}});
  const auto textNames = [](const Mem& m) {
    // Using at() makes a missing group or description throw and fail the test, where plain
    // indexing would read past the end.
    return m.m_placementGroups.at(0).sections.at(0).names;
  };

  // Just Far is declared, so the Near qualifier of neartext counts for nothing and it stays. The
  // section text is absent because its key has no qualifier and the memory asks for Far.
  EXPECT_THAT(textNames(attach(far, candidates, own, {far})), ElementsAre("fartext", "neartext"));
  const Mem nearDeclared = memoryAccepting("ram", PlacementKey{Qualifier::Near, {}});
  // Now a memory declares Near, even though it accepts no kinds, and the Far memory gives neartext
  // up.
  EXPECT_THAT(textNames(attach(far, candidates, own, {far, nearDeclared})), ElementsAre("fartext"));

  const Mem any = memoryAccepting("any", PlacementKey{std::nullopt, {TEXT}});
  // Without a qualifier the memory draws from all three keys, in their order. The name neartext is
  // met under Near and again under Far, and keeps its first place.
  EXPECT_THAT(textNames(attach(any, candidates, own, {any})),
              ElementsAre("text", "neartext", "fartext"));
  // Far is now declared, and a memory without a qualifier differs from it, so fartext goes. Nobody
  // declares Near, so neartext stays.
  EXPECT_THAT(textNames(attach(any, candidates, own, {any, far})), ElementsAre("text", "neartext"));
}

// --- Placement-key map -------------------------------------------------------------------------

TEST(PlacementKeyMap, SlotsListTheLastOfferFirst) {
  // TEXT is listed twice, so this memory is offered twice in each TEXT slot that it reaches.
  Mem a = memoryAccepting("a", PlacementKey{std::nullopt, {TEXT, TEXT}});
  a.m_placementGroups = {Placement{key("g"), PlacementKey{Qualifier::Far, {TEXT, DATA}}, {}},
                         Placement{key("none"), emptyPlacementKey, {}}};
  const Mem b = memoryAccepting("b", PlacementKey{Qualifier::Near, {TEXT}});
  // Offers are made by b, then by a, then by the group in a, and each goes to the front. For
  // (Near,TEXT) that gives a, a, b; for (Far,TEXT) the group, a, a. Memory b has the qualifier
  // Near and so is missing from Far. The group "none" has no kinds and makes no slot.
  const auto maps = memoryPlacementMap({Qualifier::Far, Qualifier::Near}, std::vector{b, a});
  ASSERT_TRUE(maps);
  const auto& [memories, slots] = *maps;
  EXPECT_EQ(memories.size(), 2u);
  EXPECT_EQ(memories.begin()->first, key("a"));
  std::vector<std::string> shown;
  for (const auto& [slot, locations] : slots)
    shown.push_back(show(slot) + " " + show(locations));
  EXPECT_THAT(shown,
              ElementsAre(R"((Near,TEXT) [MemoryName ("a",Nothing),MemoryName ("a",Nothing),)"
                          R"(MemoryName ("b",Nothing)])",
                          R"((Far,TEXT) [PlacementInMemory ("a",Nothing) ("g",Nothing),)"
                          R"(MemoryName ("a",Nothing),MemoryName ("a",Nothing)])",
                          R"((Far,DATA) [PlacementInMemory ("a",Nothing) ("g",Nothing)])"));

  const auto noQualifiers = memoryPlacementMap({}, std::vector{a});
  ASSERT_TRUE(noQualifiers);
  // With no qualifiers given, the memory itself is offered nowhere. The two slots left, (Far,TEXT)
  // and (Far,DATA), come from its group, which has a qualifier of its own.
  EXPECT_EQ(noQualifiers->second.size(), 2u);
}

TEST(PlacementKeyMap, DuplicateMemoryAndGroupKeysAreErrorsNamingBoth) {
  Mem first = memoryNamed("ram", 1);
  Mem second = memoryNamed("ram", 3);
  // The middle group has the same name but an instance, so it is a different key. The clash is
  // between the first and third, which the message counts from 1.
  second.m_placementGroups = {Placement{key("g"), emptyPlacementKey, {}},
                              Placement{MemoryId{"g", ScatterIdentity{1}}, emptyPlacementKey, {}},
                              Placement{key("g"), emptyPlacementKey, {}}};
  // Shares name and entry number with `first`. Its instance makes the key different, so no error
  // names it in the first check.
  Mem copy = memoryNamed("ram", 1);
  copy.m_key.instance = ScatterIdentity{1};
  const auto maps = memoryPlacementMap({}, std::vector{first, memoryNamed("rom", 2), copy, second});
  ASSERT_FALSE(maps);
  EXPECT_THAT(maps.error(),
              ElementsAre(R"(duplicate memory "ram": memory entries 1 and 3)",
                          R"(duplicate placement group "g" in memory "ram": groups 1 and 3)"));
  // The same check guards simpleMemoryPlacement, and it reports the clash even when there are no
  // qualifiers and no sections to place.
  const auto placed = simpleMemoryPlacement(std::vector{copy, copy}, {}, {});
  ASSERT_FALSE(placed);
  EXPECT_THAT(placed.error(),
              ElementsAre(R"(duplicate memory "ram" instance 1: memory entries 1 and 1)"));
}

TEST(SimplePlacement, NamesGoToTheMemoriesAndGroupsOfTheirSlot) {
  Mem b = memoryAccepting("b", PlacementKey{std::nullopt, {TEXT}});
  // The description at an address must not grow. The other one already holds x and held, which
  // also arrive with the Near sections and must not be added again.
  b.m_sectionNames = {SectionDesc{{"fixed"}, StartVal{0}}, unlocated({"x", "held"})};
  Mem a = memoryAccepting("a", PlacementKey{Qualifier::Near, {TEXT, RODATA}});
  a.m_placementGroups = {Placement{key("g"), PlacementKey{Qualifier::Near, {TEXT}}, {}}};
  Mem located = memoryAccepting("c", PlacementKey{Qualifier::Far, {DATA}});
  // Has no description without a location, so placement has to append one for "fd" and leave this
  // one as it is.
  located.m_sectionNames = {SectionDesc{{"v"}, *RangeVal::of(0, 15)}};
  const Mem idle = memoryAccepting("d", emptyPlacementKey);
  // Names reach a slot through a key with a qualifier and exactly one kind. So "unqualified",
  // "two" and "nokind" go nowhere, and neither does "nobody", because no memory offers
  // (Huge,DATA).
  const std::map<PlacementKey, std::vector<Section>> sections{
      {PlacementKey{std::nullopt, {TEXT}}, {sectionNamed("unqualified")}},
      {PlacementKey{Qualifier::Near, {TEXT}},
       {sectionNamed("x"), sectionNamed("y"), sectionNamed("x"), sectionNamed("held")}},
      {PlacementKey{Qualifier::Near, {RODATA}}, {sectionNamed("ro")}},
      {PlacementKey{Qualifier::Near, {TEXT, RODATA}}, {sectionNamed("two")}},
      {PlacementKey{Qualifier::Near, {}}, {sectionNamed("nokind")}},
      {PlacementKey{Qualifier::Far, {TEXT}}, {sectionNamed("far")}},
      {PlacementKey{Qualifier::Far, {DATA}}, {sectionNamed("fd")}},
      {PlacementKey{Qualifier::Huge, {DATA}}, {sectionNamed("nobody")}},
  };
  const auto placed = simpleMemoryPlacement(std::vector{b, a, located, idle},
                                            {Qualifier::Near, Qualifier::Far}, sections);
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 4u);
  // The memories come back sorted by key, not in the order b, a, c, d in which they were passed.
  const Mem &pa = (*placed)[0], &pb = (*placed)[1], &pc = (*placed)[2], &pd = (*placed)[3];
  EXPECT_EQ(pa.m_key, key("a"));
  EXPECT_THAT(pa.m_sectionNames, ElementsAre(unlocated({"ro", "x", "y", "held"})));
  // The group and its memory both offer (Near,TEXT), so the names x, y and held go to both. The
  // repeated x is dropped, and "ro" stays with the memory because the group accepts no RODATA.
  EXPECT_THAT(pa.m_placementGroups.at(0).sections, ElementsAre(unlocated({"x", "y", "held"})));
  // Memory b has no qualifier and is offered under Near and Far alike, so it gains "far" as well
  // as "y" behind the names it already had.
  EXPECT_THAT(pb.m_sectionNames, ElementsAre(SectionDesc{{"fixed"}, StartVal{0}},
                                             unlocated({"x", "held", "far", "y"})));
  EXPECT_THAT(pc.m_sectionNames,
              ElementsAre(SectionDesc{{"v"}, *RangeVal::of(0, 15)}, unlocated({"fd"})));
  EXPECT_TRUE(pd.m_sectionNames.empty());
}

} // namespace
} // namespace data_memories_test
} // namespace vornale::translator::linker
