/*
 * Checks the data initialisation table against a small made-up target whose entries are two
 * addresses and a length. Helpers build sections, groups and settings with plain defaults, and the
 * two view overloads flatten relocations and groups into tuples and names that can be compared
 * whole. The first tests feed entry maps to the entry functions directly; the later ones go
 * through build, which runs the complete filing and table construction. Failures are compared by
 * their text, obtained through failureOf.
 */
#include "linker/binding/data_init_table.hpp"

#include "common/exception.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/intake/section_groups.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace vornale::translator::linker {
namespace data_init_table_test {
namespace {

using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using enum SectionAttributeFlags;

// Each part as its value in `size` big-endian bytes.
Bytes bigEndian(common::StorageSize size, std::uint64_t value) {
  Bytes out(size.unStorageSize, '\0');
  // Fills from the last byte backwards, and testing before the decrement lets the unsigned index
  // stop after 0. For size 2 and 0x123, out[1] becomes 0x23 and out[0] becomes 0x01. Shorter
  // values keep leading zeros, and bits beyond the size are dropped.
  for (std::size_t i = out.size(); i-- > 0; value >>= 8)
    out[i] = static_cast<char>(value & 0xFF);
  return out;
}

// Entries of two addresses and a length, each of `partSize` bytes; the
// second address `relSize` bytes after the first.
InitializeSections rules(std::uint64_t partSize = 2, std::uint64_t relSize = 2) {
  // The relocation size is set apart from the part size, so a test can move the second address
  // without changing the entry's length. The type 7 comes back as the third field of the expected
  // relocation rows.
  RelocationDesc relocation = unusedRelocation(RelID{7});
  relocation.relSize = common::StorageSize{relSize};
  // With the default part size of 2, an entry takes 2 + 2 + 2 = 6 bytes. The 4 is the table
  // alignment that the section test expects.
  return newInitializeSectionsWith(
      bigEndian, 4, [partSize](DataModel) { return partSize; },
      [partSize](DataModel) { return partSize; }, [relocation](DataModel) { return relocation; });
}

// The test rules ignore which model they are given, but initEntryBuilder insists that there is
// one.
InitializeSectionsContext nearContext() { return {DataModel::DataModelNear, std::nullopt}; }

// Skips the rules and yields just a 2-byte length, whatever entrySize says. Since the bytes do not
// match the entry size, the offsets in a result can only stem from entrySize and relSize.
InitEntryBuilder builder(std::uint64_t entrySize, std::uint64_t relSize) {
  return InitEntryBuilder{
      .entryBytes = [](std::uint64_t size) { return bigEndian(common::StorageSize{2}, size); },
      .entrySize = entrySize,
      .relocationType = RelID{7},
      .secondAddressOffset = relSize,
  };
}

Section section(const Bytes& name, ELFSectionType type, std::vector<SectionAttributeFlags> flags,
                std::uint64_t size = 0x10, const std::string& path = "a.o") {
  // Value initialisation leaves the remaining fields empty or zero, so a section starts without
  // shadows, relocations or attributes.
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_header.sh_flags = std::move(flags);
  s.s_header.sh_addralign = noAlign;
  s.s_size = size;
  s.s_filepath = path;
  return s;
}
// Without file contents and writable: the kind whose copy entry makes it into the table.
Section ram(const Bytes& name, std::uint64_t size = 0x10, const std::string& path = "a.o") {
  return section(name, ELFSectionType::SHT_NOBITS, {SHF_ALLOC, SHF_WRITE}, size, path);
}
// Has file contents, so the filter for copied sections leaves it out of the table, although it is
// filed under its own name.
Section image(const Bytes& name, std::uint64_t size = 0x10) {
  return section(name, ELFSectionType::SHT_PROGBITS, {SHF_ALLOC}, size);
}
Section code(const Bytes& name) {
  return section(name, ELFSectionType::SHT_PROGBITS, {SHF_ALLOC, SHF_EXECINSTR});
}
// Without SHF_ALLOC the section occupies no memory, so its group ends up in unallocated.
Section info(const Bytes& name) { return section(name, ELFSectionType::SHT_PROGBITS, {}); }
// Takes the section by value and gives it a single shadow, which is enough to count as shadowed.
Section shadowed(Section s) {
  s.s_shadows.emplace_back(code("shadow"), 0);
  return s;
}

SectionGroup group(std::vector<Section> sections) {
  return SectionGroup{std::move(sections), std::nullopt};
}

// A relocation as (offset, section whose start it takes, type, addend).
using RelocationView = std::tuple<std::uint64_t, Bytes, std::uint8_t, std::int32_t>;

std::vector<RelocationView> view(const std::vector<SectionRelocation>& relocations) {
  std::vector<RelocationView> out;
  for (const SectionRelocation& r : relocations) {
    // std::get throws when a relocation refers to something other than a section operator, so a
    // wrong kind of reference fails the test too.
    const auto& op =
        std::get<file::elf::SectionOperatorEntry<Bytes>>(r.r_symtab_index).sectionOperator;
    EXPECT_EQ(op.kind, SectionOperatorKind::SectionStart);
    out.emplace_back(r.r_offset, op.section, r.r_reloc_type.unRelID, r.r_addend);
  }
  return out;
}

// Each group as the names of its sections, each followed by the path of its
// object when that is not a.o.
std::vector<std::vector<std::string>> view(const std::vector<SectionGroup>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const SectionGroup& g : groups) {
    auto& names = out.emplace_back();
    // The table section has the path demo.scm, which does not end in .o, so it shows up by its
    // bare name.
    for (const Section& s : g.sg_sections)
      names.push_back(s.s_header.sh_name + (s.s_filepath.ends_with(".o") && s.s_filepath != "a.o"
                                                ? "@" + s.s_filepath
                                                : ""));
  }
  return out;
}

// Two bytes per address unit make the default 6-byte entry three units long, so sizes in bytes and
// in units cannot be mistaken for each other.
DataInitTableSettings settings(bool suppress = false, InitializeSections target = rules()) {
  return DataInitTableSettings{
      .suppress = suppress,
      .rules = std::move(target),
      .context = nearContext(),
      .filepath = "demo.scm",
      .unit = file::elf::TUIndex{9},
      .unitBytes = 2,
  };
}

// The text of the failure that `run` raises.
std::string failureOf(const std::function<void()>& run) {
  // Only MyException is turned into text; any other exception passes through to the test
  // framework. A run that raises nothing gives a text that matches no expected message.
  try {
    run();
  } catch (const common::MyException& e) {
    return e.what();
  }
  return "no exception";
}

// The default maker leaves the table's group without a placement group.
DataInitTable build(const std::vector<GroupsWithInits>& input,
                    const DataInitTableSettings& with = settings()) {
  return buildDataInitTable(with, ungroupedSectionGroup, input);
}

// --- Entries ---------------------------------------------------------------------------

TEST(InitTableEntries, OffsetsStepByTheEntrySizeSecondAddressesByTheRelocationSize) {
  // The sizes 1 to 4 differ so that the length bytes reveal the order in which entries were
  // written.
  const InitGroups copied{
      {"a", {InitData{"a", "ia"}, group({ram("a", 1)})}},
      {"b", {InitData{"b", "ib"}, group({ram("b", 2)})}},
      {"c", {InitData{"c", "ic"}, group({ram("c", 3)})}},
  };
  const InitGroups cleared{{"z", {InitBSS{"z"}, group({ram("z", 4)})}}};
  struct Row {
    const char* what;
    std::uint64_t entrySize, relSize;
    std::vector<RelocationView> relocations;
  };
  // In the first row the three copied sections start at 0, 6 and 12 and the cleared one at 18.
  // With a relocation size of 4 only the second addresses move, to 4, 10 and 16. An entry size of
  // 0 puts all entries at offset 0.
  const std::vector<Row> rows{
      {"entry size 6, relocation size 2",
       6,
       2,
       {{0, "a", 7, 0},
        {2, "ia", 7, 0},
        {6, "b", 7, 0},
        {8, "ib", 7, 0},
        {12, "c", 7, 0},
        {14, "ic", 7, 0},
        {18, "z", 7, 0}}},
      {"the relocation size alone places the second address",
       6,
       4,
       {{0, "a", 7, 0},
        {4, "ia", 7, 0},
        {6, "b", 7, 0},
        {10, "ib", 7, 0},
        {12, "c", 7, 0},
        {16, "ic", 7, 0},
        {18, "z", 7, 0}}},
      {"entry size 0",
       0,
       2,
       {{0, "a", 7, 0},
        {2, "ia", 7, 0},
        {0, "b", 7, 0},
        {2, "ib", 7, 0},
        {0, "c", 7, 0},
        {2, "ic", 7, 0},
        {0, "z", 7, 0}}},
  };
  for (const Row& row : rows) {
    const InitTableEntry table =
        initTableEntries(builder(row.entrySize, row.relSize), {&copied, &cleared});
    EXPECT_EQ(view(table.relocations), row.relocations) << row.what;
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // conversion would stop. The bytes are the same for all rows, as they depend on the group
    // sizes alone.
    EXPECT_EQ(table.bytes, Bytes("\0\1\0\2\0\3\0\4", 8)) << row.what;
  }
  const InitGroups none;
  const InitTableEntry empty = initTableEntries(builder(6, 2), {&none, &none});
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_TRUE(empty.relocations.empty());
}

TEST(InitTableEntries, AGroupOfSeveralSectionsHasOneEntryForItsLaidOutExtent) {
  // Section a takes 0 to 3 and b, aligned to 4, takes 4 to 8. The entry therefore says 8, not the
  // plain sum of 7.
  Section aligned = ram("b", 4);
  aligned.s_header.sh_addralign = Alignment{4};
  const InitTableEntry entry =
      initTableEntry(builder(6, 2), InitBSS{"a"}, group({ram("a", 3), aligned}), 0x20);
  EXPECT_EQ(entry.bytes, Bytes("\0\x08", 2));
  EXPECT_EQ(view(entry.relocations), (std::vector<RelocationView>{{0x20, "a", 7, 0}}));
}

TEST(InitEntryBuilder, EvaluatesTheTargetRulesForTheLinksDataModel) {
  const InitEntryBuilder built = initEntryBuilder(rules(2, 2), nearContext());
  EXPECT_EQ(built.entrySize, 6u);
  EXPECT_EQ(built.relocationType, RelID{7});
  EXPECT_EQ(built.secondAddressOffset, 2u);
  // The two addresses stay zero until relocation, and the length fills the last two bytes.
  EXPECT_EQ(built.entryBytes(0x123), Bytes("\0\0\0\0\x01\x23", 6));
  // A default context has no data model, so the call fails before any rule is evaluated.
  EXPECT_EQ(failureOf([] { initEntryBuilder(rules(), InitializeSectionsContext{}); }),
            "fatal error: cannot create data initializer table as vendor information about used "
            "data model is missing");
}

// --- The table --------------------------------------------------------------------------

TEST(BuildDataInitTable, EmptyInputGivesFourEmptyResults) {
  const DataInitTable table = build({});
  EXPECT_TRUE(table.groups.empty());
  EXPECT_TRUE(table.inits.empty());
  EXPECT_TRUE(table.unallocated.empty());
  EXPECT_TRUE(table.messages.empty());
}

TEST(BuildDataInitTable, GroupsWithoutEntriesKeepTheirInputOrderWithoutTable) {
  // Code groups from both inputs stay in order, and no table is appended because no group was
  // filed under an entry.
  const DataInitTable table = build({{{group({code("A")}), group({code("B")})}, {}},
                                     {{group({code("C")}), group({info(".debug_info")})}, {}}});
  EXPECT_EQ(view(table.groups), (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {"C"}}));
  ASSERT_EQ(table.unallocated.size(), 1u);
  EXPECT_EQ(table.unallocated[0].s_header.sh_name, ".debug_info");
}

// A copied .data (its RAM section and image), a cleared .bss, a code group.
std::vector<GroupsWithInits> copiedAndCleared() {
  // The image is listed before its RAM section on purpose: in the output, .data comes first
  // because filed groups are sorted by name.
  return {{{group({image("i.data", 5)}), group({ram(".data", 5)}), group({code("text")})},
           {InitData{".data", "i.data"}}},
          {{group({ram(".bss", 0x30)})}, {InitBSS{".bss"}}}};
}

TEST(BuildDataInitTable, TheTableSectionCountsItsSizeInAddressUnits) {
  const DataInitTable table = build(copiedAndCleared());
  // The plain group leads, then the copy map in name order, the cleared group and finally the
  // table.
  EXPECT_EQ(view(table.groups),
            (std::vector<std::vector<std::string>>{
                {"text"}, {".data"}, {"i.data"}, {".bss"}, {"data_init_table"}}));
  EXPECT_EQ(table.inits.size(), 2u);
  const SectionGroup& tableGroup = table.groups.back();
  EXPECT_FALSE(tableGroup.sg_placementGroup);
  const Section& s = firstSection(tableGroup);
  const LinkSectionHeader& h = s.s_header;
  EXPECT_EQ(h.sh_name, "data_init_table");
  EXPECT_EQ(h.sh_type, ELFSectionType::SHT_PROGBITS);
  EXPECT_EQ(h.sh_flags, std::vector{SHF_ALLOC});
  EXPECT_EQ(std::tie(h.sh_addr, h.sh_offset, h.sh_link, h.sh_info, h.sh_entsize),
            std::make_tuple(0u, 0u, 0u, 0u, 0u));
  EXPECT_EQ(h.sh_addralign, Alignment{4});
  // Two entries for three filed groups, as the image gets none: length 5 for .data and 0x30 for
  // .bss.
  EXPECT_EQ(h.sh_data, Bytes("\0\0\0\0\0\x05"
                             "\0\0\0\0\0\x30",
                             12));
  EXPECT_EQ(h.sh_size, 12u);
  EXPECT_EQ(s.s_size, 6u);
  EXPECT_EQ(s.s_index, (file::elf::SectionIndexPlus{file::elf::TUIndex{9}, initTableSectionIndex}));
  EXPECT_EQ(s.s_location, 0u);
  // The copy entry has its addresses at 0 and 2, and the cleared one starts at 6, one entry size
  // further on.
  EXPECT_EQ(view(s.s_relocation), (std::vector<RelocationView>{
                                      {0, ".data", 7, 0}, {2, "i.data", 7, 0}, {6, ".bss", 7, 0}}));
  EXPECT_EQ(s.s_strfun(3), "");
  EXPECT_EQ(s.s_filepath, "demo.scm");
  EXPECT_TRUE(s.s_shadows.empty());
  EXPECT_EQ(s.s_attributes, std::vector{assembler::FragmentAttribute::NoInit});
  EXPECT_TRUE(s.s_relocOutput.empty());
  EXPECT_FALSE(s.s_scatterMemory);
}

TEST(BuildDataInitTable, TheSuppressFlagFilesAndMergesButBuildsNoTable) {
  std::vector<GroupsWithInits> input = copiedAndCleared();
  // This input has no entries of its own; its .bss is filed through the entry of an earlier input
  // and merged behind that input's section.
  input.push_back({{group({ram(".bss", 2, "b.o")})}, {}});
  const DataInitTable table = build(input, settings(true));
  EXPECT_EQ(view(table.groups), (std::vector<std::vector<std::string>>{
                                    {"text"}, {".data"}, {"i.data"}, {".bss", ".bss@b.o"}}));
}

TEST(BuildDataInitTable, GroupsOfOneNameMergeWithTheEarlierSectionsFirst) {
  // The entry in the first input covers the .data groups of all three. The two groups named x have
  // no entry and stay separate, since merging happens only among filed groups.
  const DataInitTable table =
      build({{{group({ram(".data", 2, "1.o")}), group({code("x")})}, {InitData{".data", "i.data"}}},
             {{group({code("x")}), group({ram(".data", 3, "2.o")})}, {}},
             {{group({ram(".data", 4, "3.o")})}, {}}});
  EXPECT_EQ(view(table.groups),
            (std::vector<std::vector<std::string>>{
                {"x"}, {"x"}, {".data@1.o", ".data@2.o", ".data@3.o"}, {"data_init_table"}}));
  // One entry for the merged group: 2 + 3 + 4 units.
  EXPECT_EQ(firstSection(table.groups.back()).s_header.sh_data, Bytes("\0\0\0\0\0\x09", 6));
}

TEST(BuildDataInitTable, WhenEveryEntryIsFilteredOutTheTableIsEmpty) {
  // The NoInit attribute keeps the cleared section out of the table, and i.rom is dropped because
  // its first section has contents. Both were filed, though, so a table of zero entries is still
  // built.
  Section noInit = ram(".noinit");
  noInit.s_attributes = {assembler::FragmentAttribute::NoInit};
  const DataInitTable table = build({{{group({noInit}), group({image("i.rom")})},
                                      {InitBSS{".noinit"}, InitData{"rom", "i.rom"}}}});
  EXPECT_EQ(view(table.groups),
            (std::vector<std::vector<std::string>>{{"i.rom"}, {".noinit"}, {"data_init_table"}}));
  const Section& s = firstSection(table.groups.back());
  EXPECT_EQ(s.s_size, 0u);
  EXPECT_EQ(s.s_header.sh_size, 0u);
  EXPECT_TRUE(s.s_header.sh_data.empty());
  EXPECT_TRUE(s.s_relocation.empty());
}

TEST(BuildDataInitTable, TheLastEntryOfANameDecidesHowItIsFiled) {
  // The second input brings no groups, only a clearing entry that replaces the copy entry for v.
  // One relocation instead of two shows that v is cleared.
  const DataInitTable table =
      build({{{group({ram("v")})}, {InitData{"v", "i.v"}}}, {{}, {InitBSS{"v"}}}});
  EXPECT_EQ(view(firstSection(table.groups.back()).s_relocation),
            (std::vector<RelocationView>{{0, "v", 7, 0}}));
}

TEST(BuildDataInitTable, PlainGroupsWithSeveralShadowedSectionsAreReportedInInputOrder) {
  // One shadowed section is below the limit of two; p reports its first shadowed section, not its
  // first section; q has its control character escaped. The r group occupies no memory and the d
  // group has an entry, so neither is reported.
  const DataInitTable table = build({
      {{group({shadowed(code("one"))})}, {}},
      {{group({code("p"), shadowed(code("p1")), shadowed(code("p2")), shadowed(code("p3"))})}, {}},
      {{group({shadowed(code("q\x1b")), shadowed(code("q1"))})}, {}},
      {{group({shadowed(info("r1")), shadowed(info("r2"))})}, {}},
      {{group({shadowed(ram("d1")), shadowed(ram("d2"))})}, {InitBSS{"d1"}}},
  });
  EXPECT_EQ(table.messages, (std::vector<std::string>{
                                "multiple shadowed sections with no-reorder not allowed p1",
                                "multiple shadowed sections with no-reorder not allowed q\\x1b"}));
  EXPECT_EQ(
      view(table.groups),
      (std::vector<std::vector<std::string>>{
          {"one"}, {"p", "p1", "p2", "p3"}, {"q\x1b", "q1"}, {"d1", "d2"}, {"data_init_table"}}));
  // Sections are counted here, not groups: r1 and r2 come from a single group.
  EXPECT_EQ(table.unallocated.size(), 2u);
}

TEST(BuildDataInitTable, TheTableGroupIsMadeByTheCallersMaker) {
  // Only the table's group passes through the maker, so it carries the placement while the input
  // groups remain without one.
  const Placement owner{MemoryId{"RAM", std::nullopt}, {}, {}};
  const DataInitTable table = buildDataInitTable(
      settings(),
      [&](const std::vector<Section>& s) {
        return SectionGroup{s, owner};
      },
      copiedAndCleared());
  EXPECT_EQ(table.groups.back().sg_placementGroup, owner);
  EXPECT_FALSE(table.groups.front().sg_placementGroup);
}

TEST(BuildDataInitTable, TableDataThatDoesNotFillWholeUnitsIsAnInternalError) {
  // Parts of one byte give a single entry of 3 bytes, which leaves a remainder with 2-byte units.
  EXPECT_EQ(failureOf([] {
              build({{{group({ram(".bss", 3)})}, {InitBSS{".bss"}}}}, settings(false, rules(1, 1)));
            }),
            "internal error: the target's initializer entries make a data initializer table of 3 "
            "bytes, not a whole number of 2-byte address units");
}

TEST(BuildDataInitTable, ARunWithoutTableNeverAsksTheTarget) {
  InitializeSections counted = rules();
  int calls = 0;
  // The counter is captured by reference, so calls made through the copies of the rules inside the
  // settings are counted as well.
  counted.initializerEntrySize = [&](DataModel) { return ++calls, std::uint64_t{6}; };
  DataInitTableSettings noModel = settings(false, counted);
  noModel.context = InitializeSectionsContext{};
  // There is no data model here, yet nothing fails, because a link with no filed group returns
  // before the builder is made.
  EXPECT_EQ(build({{{group({code("A")})}, {}}}, noModel).groups.size(), 1u);
  // Suppressing the table leaves the four input groups and likewise skips the target's rules.
  EXPECT_EQ(build(copiedAndCleared(), settings(true, counted)).groups.size(), 4u);
  EXPECT_EQ(calls, 0);
  // With groups to initialise and the table wanted, the absent data model does raise the error;
  // comparing the start of the text is enough to recognise it.
  EXPECT_EQ(failureOf([&] { build(copiedAndCleared(), noModel); }).substr(0, 38),
            "fatal error: cannot create data initia");
}

} // namespace
} // namespace data_init_table_test
} // namespace vornale::translator::linker
