/*
 * Checks the queries on small hand-built memories and sections, mostly as tables of inputs and
 * expected results. The builders at the top fill only the fields a query reads and leave the rest
 * value-initialized, so a query that starts reading another field needs its builder extended. Much
 * of the checking is about order: names, sections and messages are placed so that sorting them,
 * dropping repeats or putting a tail first would change the result.
 */
#include "linker/description/placement_queries.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::linker {
namespace placement_queries_test {
namespace {

// The templates leave the relocation kind open, and nothing tested here looks into it, so an empty
// type is enough.
struct NoReloc {};
using Mem = Memory<NoReloc>;

// The highest address stands at the edge of wrap-around and would be -1 if read as signed, so it
// exposes signed comparisons.
constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
// Symbol names that begin with these bytes can be read as directives by directiveSymbol;
// "plain_name" below lacks them.
const Bytes prefix = "_O\x03";

MemoryId key(const std::string& name) { return MemoryId{name, std::nullopt}; }

// Leaving out the range gives an entry that sets no address, which addressedEntryNames must pass
// over.
SectionDesc entry(std::vector<Bytes> names, std::optional<Range> range = std::nullopt) {
  return SectionDesc{std::move(names), std::move(range)};
}

Placement group(const std::string& name, std::vector<SectionDesc> entries) {
  return Placement{key(name), {}, std::move(entries)};
}

Mem memory(const std::string& name, std::vector<SectionDesc> entries = {},
           std::vector<Placement> groups = {}) {
  // Value-initialization leaves m_scatterTo unset, so a memory scatters only where a test says so.
  Mem m{};
  m.m_key = key(name);
  m.m_sectionNames = std::move(entries);
  m.m_placementGroups = std::move(groups);
  return m;
}

Section section(const Bytes& name, std::uint64_t location = 0, std::uint16_t index = 0) {
  Section s{};
  s.s_header.sh_name = name;
  // The size follows from the index, 1 giving 3 and 2 giving 5, so a size can be traced back to
  // its section and is not mistaken for the index.
  s.s_size = 2 * index + 1;
  s.s_location = location;
  // lowestSection returns this index, so sections that must be told apart in a result need
  // different ones.
  s.s_index = file::elf::SectionIndexPlus{{0}, file::elf::SectionIndexNumber{index}};
  return s;
}

// The rows cover capitals, small letters and a mix of both. Seventeen digits lose their leading 1
// and give 0, sixteen F fill the whole value, no digits leave the start as it is, and "3" after
// 0x12 gives 0x123.
TEST(HexDigitsValue, ShiftsInEachDigitKeepingTheLastSixteen) {
  const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> rows{
      {"1F", 0, 0x1F},
      {"ff", 0, 0xFF},
      {"aB", 0, 0xAB},
      {"09", 0, 0x09},
      {"10000000000000000", 0, 0},
      {"FFFFFFFFFFFFFFFF", 0, top},
      {"", 0x42, 0x42},
      {"3", 0x12, 0x123},
  };
  for (const auto& [digits, start, expected] : rows)
    EXPECT_EQ(hexDigitsValue(digits, start), expected) << digits;
}

// The same row serves both functions, though firstAddress takes the values as starts and
// lastAddress as ends one past the fragment. With nothing above 0 the last address wraps to the
// top. In the last row 1 is the smallest and the top address the largest, which holds only for
// unsigned comparison.
TEST(FragmentExtent, FirstIsTheSmallestLastIsTheLargestMinusOne) {
  struct Row {
    std::uint64_t start;
    std::vector<std::uint64_t> rest;
    std::uint64_t first;
    std::uint64_t last;
  };
  const std::vector<Row> rows{
      {0x200, {0x180, 0x400}, 0x180, 0x3FF},
      {0x200, {}, 0x200, 0x1FF},
      {0, {}, 0, top},
      {0, {0}, 0, top},
      {top, {1}, 1, top - 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(firstAddress(row.start, row.rest), row.first) << row.start;
    EXPECT_EQ(lastAddress(row.start, row.rest), row.last) << row.start;
  }
}

TEST(LowestSection, TheLowestPlacedWinsTheEarlierOnATie) {
  // "b" and "c" share the lowest address, so index 2 must win over 3. The expected section is
  // built only for its index; its name and location play no part.
  EXPECT_EQ(lowestSection({section("a", 0x300, 1), section("b", 0x100, 2), section("c", 0x100, 3)}),
            section("", 0, 2).s_index);
  // A lone section at the highest address must still be found, which a search starting from that
  // address as its bound with a strict comparison would miss.
  EXPECT_EQ(lowestSection({section("a", top, 7)}), section("", 0, 7).s_index);
  EXPECT_THROW(lowestSection({}), common::MyException);
}

// The third row has the higher first address but the lower last one, and the first address
// decides. The fourth puts the top address against 0, where a signed comparison would answer less.
TEST(CompareMemoryRange, FirstAddressThenLastAddress) {
  const auto ranged = [](std::uint64_t first, std::uint64_t last) {
    Mem m = memory("m");
    m.m_range = AddressRange{first, last};
    return m;
  };
  using std::strong_ordering;
  const std::vector<std::tuple<Mem, Mem, strong_ordering>> rows{
      {ranged(0x100, 0x1FF), ranged(0x100, 0x2FF), strong_ordering::less},
      {ranged(0x100, 0x1FF), ranged(0x100, 0x1FF), strong_ordering::equal},
      {ranged(0x200, 0x200), ranged(0x100, 0xFFF), strong_ordering::greater},
      {ranged(top, top), ranged(0, top), strong_ordering::greater},
  };
  for (const auto& [a, b, expected] : rows)
    EXPECT_EQ(compareMemoryRange(a, b), expected);
}

TEST(ScatterPartition, ScatteringMemoriesFirstBothInOrder) {
  Mem a = memory("a"), b = memory("b"), c = memory("c");
  // Only the presence of a target counts for the split; no memory in these lists is called "ROM".
  b.m_scatterTo = "ROM";
  // When nothing scatters, the first part is empty and the second is the whole input.
  const auto noneScatter = scatterPartition(std::vector<Mem>{a, c});
  EXPECT_TRUE(noneScatter.first.empty());
  EXPECT_EQ(noneScatter.second, (std::vector<Mem>{a, c}));
  const auto mixed = scatterPartition(std::vector<Mem>{a, b, c});
  EXPECT_EQ(mixed.first, std::vector<Mem>{b});
  EXPECT_EQ(mixed.second, (std::vector<Mem>{a, c}));
}

// The names repeat across entries and groups on purpose, since the queries must keep every
// repetition. A memory's own entries and its groups' entries are separate sources: "d" and "e"
// never show up among the group names.
TEST(DescriptionSectionNames, OwnEntriesAddressedEntriesAndGroupNames) {
  const Range at = StartVal{0x10};
  const std::vector<Mem> memories{
      memory("ROM", {entry({"a", "b"}, at), entry({"c"})},
             {group("P1", {entry({"a", "b"}), entry({"c"})}), group("P2", {entry({"a"})})}),
      memory("RAM", {entry({"d"})}),
      memory("IO", {entry({"e"}, at)}, {group("P3", {entry({"a"})})}),
  };
  EXPECT_EQ(allSectionEntries(memories),
            (std::vector<SectionDesc>{entry({"a", "b"}, at), entry({"c"}), entry({"d"}),
                                      entry({"e"}, at)}));
  EXPECT_EQ(entrySectionNames(memories), (std::vector<Bytes>{"a", "b", "c", "d", "e"}));
  // "c" and "d" fall out because their entries set no address.
  EXPECT_EQ(addressedEntryNames(memories), (std::vector<Bytes>{"a", "b", "e"}));
  EXPECT_EQ(placementGroupSectionNames(memories), (std::vector<Bytes>{"a", "b", "c", "a", "a"}));
  // This is the overload for a plain list of groups; given only the first memory's, it stops
  // before the "a" of "P3".
  EXPECT_EQ(placementGroupSectionNames(memories[0].m_placementGroups),
            (std::vector<Bytes>{"a", "b", "c", "a"}));
  // The pairs run parallel to the group names above: "a" appears three times, under "P1", "P2" and
  // "P3", so a lookup by name can meet several groups.
  const std::vector<std::pair<std::string, std::vector<MemoryId>>> keys{{"a", {key("P1")}},
                                                                        {"b", {key("P1")}},
                                                                        {"c", {key("P1")}},
                                                                        {"a", {key("P2")}},
                                                                        {"a", {key("P3")}}};
  EXPECT_EQ(placementGroupKeysByName(memories), keys);

  // Neither memory has an addressed entry or a group, so all three queries must give empty lists
  // even though names exist.
  const std::vector<Mem> ungrouped{memory("RAM", {entry({"d"})}), memory("ROM", {entry({"x"})})};
  EXPECT_TRUE(addressedEntryNames(ungrouped).empty());
  EXPECT_TRUE(placementGroupSectionNames(ungrouped).empty());
  EXPECT_TRUE(placementGroupKeysByName(ungrouped).empty());
}

TEST(SectionLists, NamesSizesAndSectionsByMapKey) {
  const SectionGroup g{{section("x", 0, 1), section("y", 0, 2)}, std::nullopt};
  // The sizes 3 and 5 come from the indices 1 and 2 through the section builder, and the tail's
  // pair follows unchanged.
  EXPECT_EQ(sectionNameSizes(g, {{"t", 9}}),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"x", 3}, {"y", 5}, {"t", 9}}));

  // Key 2 is written first but the map walks its keys in ascending order, so "late" comes after
  // the list of key 1. Within that list "b" stays before "a", as lists are not sorted.
  const std::map<int, std::vector<Section>> byKey{{2, {section("late")}},
                                                  {1, {section("b"), section("a")}}};
  std::vector<std::string> names;
  for (const auto& [name, s] : sectionsByName(byKey, {{"tail", section("tail")}}))
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "late", "tail"}));
}

TEST(QualifierList, DeclarationOrderWhateverTheBuildOrder) {
  // The set is filled out of order; iteration then follows the enumeration's values. The tail is
  // appended and not merged into that order, so Near stays last.
  const std::set<Qualifier> set{Qualifier::MacFunction, Qualifier::Volatile, Qualifier::Const};
  EXPECT_EQ(qualifierList(set, {Qualifier::Near}),
            (std::vector<Qualifier>{Qualifier::Const, Qualifier::Volatile, Qualifier::MacFunction,
                                    Qualifier::Near}));
  EXPECT_EQ(qualifierList({}, {Qualifier::Far}), std::vector<Qualifier>{Qualifier::Far});
}

// Only the identifier and the size are compared. The two kinds differ in both, so a kind lifted
// under the wrong key would be noticed.
TEST(LiftRelocationMap, SameKeysEachKindLifted) {
  const auto kind = [](std::uint8_t number, std::uint64_t size) {
    RelocationDesc desc{};
    desc.relID = RelID{number};
    desc.relSize = common::StorageSize{size};
    return desc;
  };
  const std::map<int, RelocationDesc> kinds{{7, kind(1, 2)}, {3, kind(4, 1)}};
  const auto lifted = liftRelocationMap(kinds);
  // The size is asserted first because the loop looks up the source's keys only and would not
  // notice an extra one.
  ASSERT_EQ(lifted.size(), 2u);
  for (const auto& [key, desc] : kinds) {
    ASSERT_TRUE(lifted.contains(key));
    EXPECT_EQ(lifted.at(key).relID, desc.relID);
    EXPECT_EQ(lifted.at(key).relSize, desc.relSize);
  }
}

// Key 2 comes before key 5, so "x" and "y_z" precede "late", and the accumulator goes last even
// though it is the first parameter. An argument may itself contain an underscore: "keep_y_z"
// yields "y_z".
TEST(DirectiveSymbolArguments, ArgumentsInKeyAndListOrderThenTheAccumulator) {
  const auto symbol = [](const Bytes& name) {
    file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus> s{};
    s.st_name = name;
    return LinkSymbolTableEntry{s};
  };
  // This holds the other alternative of the table entry, so the query finds no symbol in it and
  // must skip it without ending the list.
  const LinkSymbolTableEntry op =
      file::elf::SectionOperatorEntry<Bytes>{{SectionOperatorKind::SectionStart, "text"}};
  using Tables = std::map<int, std::vector<std::pair<int, LinkSymbolTableEntry>>>;
  EXPECT_EQ(directiveSymbolArguments({"acc"}, Tables{}), std::vector<Bytes>{"acc"});
  const Tables tables{
      {5, {{0, symbol(prefix + "require_late")}}},
      {2,
       {{0, symbol(prefix + "require_x")},
        {1, symbol("plain_name")},
        {2, symbol(prefix + "nodirective")},
        {3, op},
        {4, symbol(prefix + "keep_y_z")}}},
  };
  EXPECT_EQ(directiveSymbolArguments({"acc"}, tables),
            (std::vector<Bytes>{"x", "y_z", "late", "acc"}));
}

TEST(PartitionByShadowing, PlainSectionsFirstBothInOrder) {
  Section shadowing = section("s");
  // One shadowed section is enough to move "s" to the second part; the split asks only whether the
  // list is empty.
  shadowing.s_shadows.emplace_back(section("under"), 4);
  const auto empty = partitionByShadowing({});
  EXPECT_TRUE(empty.first.empty() && empty.second.empty());
  const auto parts = partitionByShadowing({section("a"), shadowing, section("b")});
  std::vector<std::string> plain, shadows;
  for (const Section& s : parts.first)
    plain.push_back(sectionName(s));
  for (const Section& s : parts.second)
    shadows.push_back(sectionName(s));
  EXPECT_EQ(plain, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(shadows, std::vector<std::string>{"s"});
}

// An entry here already has the shape keyedEntries expects from keysOf, a first key and an
// optional second, so the function passed can return it as it is.
TEST(KeyedEntries, OnePairPerKeyFirstKeyFirst) {
  using Entry = std::pair<Bytes, std::optional<Bytes>>;
  const std::vector<Entry> entries{{"k1", std::nullopt}, {"k2", "k3"}, {"k4", std::nullopt}};
  const auto pairs = keyedEntries(entries, [](const Entry& e) { return e; });
  // "k2" and "k3" both carry the whole second entry, one after the other, before the third entry
  // has its turn.
  const std::vector<std::pair<Bytes, Entry>> expected{
      {"k1", entries[0]}, {"k2", entries[1]}, {"k3", entries[1]}, {"k4", entries[2]}};
  EXPECT_EQ(pairs, expected);
}

TEST(PlacementStateSteps, StepsThreadTheStateAndMessagesGoLast) {
  using State = PlacementState;
  using Step = std::function<std::pair<int, State>(State)>;
  // The first list holds the warnings and the second the errors, as the checks below rely on.
  const State initial{{"w"}, {"e"}};
  // With no steps the state comes back as it went in.
  EXPECT_EQ(runSteps(std::vector<Step>{}, initial).ps_errors, initial.ps_errors);
  const auto adding = [](std::string message) {
    return Step([message](State s) {
      // The 0 stands for a step's result, which runSteps drops; only the second member is passed
      // on to the next step.
      return std::pair{0, appendMessages({message}, std::move(s))};
    });
  };
  // The state is passed by value, so initial stays intact for the comparisons that follow. Step
  // "2" receives the errors "e" and "1" and adds its own behind them.
  const State after = runSteps(std::vector<Step>{adding("1"), adding("2")}, initial);
  EXPECT_EQ(after.ps_errors, (std::vector<std::string>{"e", "1", "2"}));
  EXPECT_EQ(after.ps_warnings, initial.ps_warnings);
  EXPECT_EQ(appendMessages({}, initial).ps_errors, initial.ps_errors);
  EXPECT_EQ(appendMessages({"x", "y"}, initial).ps_errors,
            (std::vector<std::string>{"e", "x", "y"}));
}

} // namespace
} // namespace placement_queries_test
} // namespace vornale::translator::linker
