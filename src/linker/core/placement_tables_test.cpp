/*
 * These tests build small tables from literal pairs and compare the whole result, so a wrong key,
 * a wrong order and a stray entry all show up. The helpers make memory keys, memories and
 * placement groups with just the parts that the table code reads. Lists whose items tell their
 * pair of origin reveal the joining order, and keys that compare equal but differ in content
 * reveal which of them a table keeps.
 */
#include "linker/core/placement_tables.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::linker {
namespace placement_tables_test {
namespace {

using Ints = std::vector<int>;
using IntLists = NameTable<Ints>;

// The table code never looks at the kind, so an empty type is enough to instantiate the templates.
struct Kind32 {};
using Mem = Memory<Kind32>;

// Leaving `instance` out gives a key without an instance, which is a different key from one with
// instance 0.
MemoryId key(const std::string& name, std::optional<std::int64_t> instance = std::nullopt) {
  return MemoryId{name, instance ? std::optional{ScatterIdentity{*instance}} : std::nullopt};
}

Section sectionNamed(const Bytes& name) {
  Section s{};
  s.s_header.sh_name = name;
  return s;
}

// A memory that holds one section unless `empty`, with an optional parent.
Mem memory(MemoryId id, std::optional<MemoryId> parent = std::nullopt, bool empty = false) {
  Mem m{};
  m.m_key = std::move(id);
  m.m_placementParent = std::move(parent);
  // The content of the section does not matter here: memoryPlacementFamilies only asks whether the
  // list is empty.
  if (!empty)
    m.m_sections = {sectionNamed("s")};
  return m;
}

// Reads the keys in iteration order, so comparing the result with a vector checks the sorting,
// which a comparison of two maps with the same comparator would not show.
template <typename Table> std::vector<typename Table::key_type> keysOf(const Table& table) {
  std::vector<typename Table::key_type> keys;
  for (const auto& entry : table)
    keys.push_back(entry.first);
  return keys;
}

// --- Per name and per text ------------------------------------------------------------

TEST(KeyedTables, NameListsJoinInInputOrderOrNewestFirst) {
  const KeyValuePairs<Bytes, Ints> pairs{{"a", {1, 2}}, {"b", {7}}, {"a", {3}}, {"a", {4, 5}}};
  EXPECT_EQ(collectNameLists<int>({}, pairs), (IntLists{{"a", {1, 2, 3, 4, 5}}, {"b", {7}}}));
  // For "a" the list grows from {1, 2} to {3, 1, 2} and then to {4, 5, 3, 1, 2}: the pairs are
  // reversed, but the items within one pair keep their order.
  EXPECT_EQ(collectNameListsNewestFirst<int>({}, pairs),
            (IntLists{{"a", {4, 5, 3, 1, 2}}, {"b", {7}}}));
  EXPECT_EQ(collectNameLists<int>({}, {}), IntLists{});
  // With no pairs the starting table comes back unchanged.
  EXPECT_EQ(collectNameListsNewestFirst<int>({{"z", {9}}}, {}), (IntLists{{"z", {9}}}));
}

TEST(KeyedTables, TextListsGoNewestFirst) {
  const auto table =
      collectTextListsNewestFirst<std::string>({}, {{"t", {"a"}}, {"u", {"c"}}, {"t", {"b"}}});
  EXPECT_EQ(table, (TextTable<std::string>{{"t", {"b", "a"}}, {"u", {"c"}}}));
}

TEST(KeyedTables, UnionsAndMinimumsCombineEveryValueOfAName) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(collectNameUnions({}, {{"n", {1}}, {"m", {4}}, {"n", {1, 2}}}),
            (NameUnionTable{{"m", {4}}, {"n", {1, 2}}}));
  struct Case {
    KeyValuePairs<Bytes, std::uint64_t> pairs;
    std::uint64_t minimum;
  };
  // The smallest value stands last, in the middle, first and alone. Zero against `top` is tried in
  // both orders because a signed comparison would read `top` as -1 and choose it.
  for (const Case& c :
       {Case{{{"n", 7}, {"n", 3}, {"n", 5}}, 3}, Case{{{"n", 5}, {"n", 3}}, 3},
        Case{{{"n", 0}, {"n", top}}, 0}, Case{{{"n", top}, {"n", 0}}, 0}, Case{{{"n", 9}}, 9}})
    EXPECT_EQ(collectNameMinimums({}, c.pairs), (NameMinimumTable{{"n", c.minimum}}));
}

TEST(KeyedTables, NamesSortByUnsignedBytesWithAPrefixFirst) {
  // The name with a zero byte needs an explicit length, since a plain literal would end at that
  // byte and become a second "ab".
  const auto table = collectNameMinimums(
      {}, {{"ab\x80", 1}, {"abc", 2}, {"ab", 3}, {"abz", 4}, {"B", 5}, {Bytes("ab\0", 3), 6}});
  // Byte 0x80 comes after "z" (0x7A) only when bytes compare as unsigned; as a signed char it
  // would be negative and sort before "c".
  EXPECT_EQ(keysOf(table),
            (std::vector<Bytes>{"B", "ab", Bytes("ab\0", 3), "abc", "abz", "ab\x80"}));
}

TEST(KeyedTables, SetMembershipAndIntersection) {
  EXPECT_EQ(intersectNameSets({"a", "b", "c"}, {"b", "c", "d"}), (std::set<Bytes>{"b", "c"}));
  EXPECT_TRUE(intersectNameSets({"a"}, {}).empty());
  EXPECT_TRUE(memberText("ab", {"ab", "abc"}));
  EXPECT_FALSE(memberText("a", {"ab"}));

  struct Case {
    std::string name;
    std::optional<ScatterIdentity> instance;
    std::set<MemoryId> keys;
    bool member;
  };
  const std::optional<ScatterIdentity> none;
  const std::optional<ScatterIdentity> zero = ScatterIdentity{0};
  // An absent instance and instance 0 must not match each other in either direction, and -1 must
  // not match 1. The last case has a name that merely begins with the stored one.
  for (const Case& c : {
           Case{"m", none, {key("m", 0)}, false},
           Case{"m", zero, {key("m"), key("m", 0)}, true},
           Case{"m", zero, {key("m")}, false},
           Case{"m", none, {key("m"), key("m", -1)}, true},
           Case{"m", ScatterIdentity{-1}, {key("m", 1), key("m", -1)}, true},
           Case{"m", ScatterIdentity{2}, {key("m", 1), key("m", 3)}, false},
           Case{"mm", none, {key("m")}, false},
       })
    EXPECT_EQ(memberMemoryKey(c.name, c.instance, c.keys), c.member) << c.name;
}

TEST(KeyedTables, AnEqualKeyUnderTheCallersOrderTakesTheLatestKey) {
  // Keys compared by their first component only.
  struct FirstLess {
    // The character takes no part, so 'x', 'y' and 'z' with the same number are one key to the
    // table, yet the test can still see which was stored.
    bool operator()(const std::pair<int, char>& a, const std::pair<int, char>& b) const {
      return a.first < b.first;
    }
  };
  using Table = std::map<std::pair<int, char>, Ints, FirstLess>;
  // The key type is deduced from both the key and the table, so the pair has to be exactly a pair
  // of int and char.
  Table table = insertOrderedAppend(std::pair{1, 'x'}, Ints{1}, Table{});
  table = insertOrderedAppend(std::pair{1, 'y'}, Ints{2}, std::move(table));
  table = insertOrderedCombine(
      [](const std::pair<int, char>&, Ints added, Ints old) {
        old.insert(old.end(), added.begin(), added.end());
        return old;
      },
      std::pair{1, 'z'}, Ints{3}, std::move(table));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->first, (std::pair{1, 'z'}));
  // The second call puts its items in front, giving {2, 1}; the third uses the rule passed in,
  // which adds 3 at the end.
  EXPECT_EQ(table.begin()->second, (Ints{2, 1, 3}));
}

// --- Placement families ---------------------------------------------------------------------

TEST(MemoryPlacementFamilies, FamiliesGatherUnderTheParentInMemoryListOrder) {
  // "childA" stands before its parent to show that a parent gets no special place in its family.
  // "silent" holds no sections but is named as a parent by "orphan", which does hold one.
  const std::vector<Mem> memories{
      memory(key("childA"), key("parent")),           memory(key("lone")),
      memory(key("empty"), std::nullopt, true),       memory(key("parent")),
      memory(key("emptyChild"), key("parent"), true), memory(key("childB"), key("parent")),
      memory(key("orphan"), key("silent")),           memory(key("silent"), std::nullopt, true)};
  // The walk from the end meets "childB", then "parent", then "childA", and putting each in front
  // restores the list order.
  const auto families = memoryPlacementFamilies(memories);
  std::map<MemoryId, std::vector<MemoryId>> members;
  for (const auto& [family, list] : families)
    for (const Mem& m : list)
      members[family].push_back(m.m_key);
  // "empty" and "emptyChild" are left out for lack of sections. "silent" still names a family
  // because its key comes from the child, though it is no member itself.
  EXPECT_EQ(members, (std::map<MemoryId, std::vector<MemoryId>>{
                         {key("lone"), {key("lone")}},
                         {key("parent"), {key("childA"), key("parent"), key("childB")}},
                         {key("silent"), {key("orphan")}}}));
}

TEST(MemoryPlacementFamilies, KeysSortByNameThenAbsentInstanceFirstThenSignedInstance) {
  const std::vector<Mem> memories{memory(key("ram", 1)), memory(key("ram", -2)),
                                  memory(key("ram")),    memory(key("ROM")),
                                  memory(key("ra")),     memory(key("rom"))};
  // Upper case sorts before lower case by character code, so "ROM" leads and stays apart from
  // "rom". Among the "ram" keys the one without an instance comes first, then -2 before 1.
  EXPECT_EQ(keysOf(memoryPlacementFamilies(memories)),
            (std::vector<MemoryId>{key("ROM"), key("ra"), key("ram"), key("ram", -2), key("ram", 1),
                                   key("rom")}));
  EXPECT_TRUE(memoryPlacementFamilies(std::vector<Mem>{}).empty());
  EXPECT_TRUE(
      memoryPlacementFamilies(std::vector<Mem>{memory(key("a"), std::nullopt, true)}).empty());
}

// --- Placement keys and groups ---------------------------------------------------------------

using common::SectionType;
using common::options::Qualifier;

TEST(PlacementKeyOrder, QualifierFirstThenKindsWithAPrefixFirst) {
  struct Case {
    PlacementKey lower;
    PlacementKey higher;
  };
  // The first and last cases give the lower key a section kind and the higher key none, so
  // comparing kinds before qualifiers would turn them round.
  for (const Case& c : {
           Case{{std::nullopt, {SectionType::BSS}}, {Qualifier::Const, {}}},
           Case{{Qualifier::Near, {SectionType::TEXT}},
                {Qualifier::Near, {SectionType::TEXT, SectionType::TEXT}}},
           Case{{Qualifier::Near, {SectionType::DATA}}, {Qualifier::Near, {SectionType::RODATA}}},
           Case{emptyPlacementKey, {std::nullopt, {SectionType::TEXT}}},
           Case{{Qualifier::VRAM, {SectionType::NOINIT}}, {Qualifier::MacFunction, {}}},
       }) {
    EXPECT_LT(c.lower, c.higher);
    EXPECT_GT(c.higher, c.lower);
    EXPECT_EQ(std::min(c.lower, c.higher), c.lower);
    EXPECT_EQ(std::max(c.lower, c.higher), c.higher);
  }
  EXPECT_EQ((PlacementKey{std::nullopt, {}}), emptyPlacementKey);
}

// `names` goes into the section entry, which the group order ignores; groups that differ only
// there compare equal but can be told apart.
Placement group(MemoryId id, PlacementKey placementKey, std::vector<Bytes> names = {}) {
  return Placement{std::move(id), std::move(placementKey), {SectionDesc{std::move(names), {}}}};
}

TEST(PlacementKeyOrder, OptionalGroupsOrderAbsentThenKeyThenPlacementKey) {
  const PlacementKey text{Qualifier::Near, {SectionType::TEXT}};
  // Each neighbour pair isolates one rule. "A" with the fuller placement key precedes "a" with the
  // empty one, so the memory key decides first, and "a" without an instance precedes "a" with -1
  // for the same reason.
  const std::vector<std::optional<Placement>> ascending{
      std::nullopt,
      group(key("A"), text),
      group(key("a"), emptyPlacementKey),
      group(key("a"), text),
      group(key("a", -1), emptyPlacementKey),
      group(key("a", 0), emptyPlacementKey),
      group(key("ab"), emptyPlacementKey),
  };
  // Both directions are checked, since a comparison that answered "less" both ways would break the
  // strict order that std::map relies on.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_EQ(comparePlacementGroups(ascending[i], ascending[i + 1]), std::strong_ordering::less)
        << i;
    EXPECT_EQ(comparePlacementGroups(ascending[i + 1], ascending[i]), std::strong_ordering::greater)
        << i;
  }
  EXPECT_EQ(comparePlacementGroups(group(key("a"), text, {"x"}), group(key("a"), text, {"y"})),
            std::strong_ordering::equal);
  EXPECT_EQ(comparePlacementGroups(std::nullopt, std::nullopt), std::strong_ordering::equal);
}

TEST(PlacementKeyTables, ListsOfOneKeyGoNewestFirstAndTablesRunInKeyOrder) {
  const PlacementKey k1{Qualifier::Far, {}};
  const PlacementKey k2{std::nullopt, {SectionType::DATA}};
  // k1 is given first, but k2 has no qualifier and therefore leads in the table.
  const auto byKey =
      groupByPlacementKey<char>({}, {{k1, {'a'}}, {k2, {'x'}}, {k1, {'b'}}, {k1, {'c', 'd'}}});
  EXPECT_EQ(keysOf(byKey), (std::vector<PlacementKey>{k2, k1}));
  // The three lists of k1 are joined from the last pair back, {'c', 'd'}, {'b'}, {'a'}, with 'c'
  // still before 'd'.
  EXPECT_EQ(byKey.at(k1), (std::vector<char>{'c', 'd', 'b', 'a'}));
  EXPECT_TRUE(groupByPlacementKey<char>({}, {}).empty());

  // The two "g" groups differ only in their section names, so they fall under one entry, and the
  // absent group is a key of its own.
  const auto byGroup = groupByPlacementGroup<char>({}, {{group(key("g"), k1, {"first"}), {'a'}},
                                                        {std::nullopt, {'n'}},
                                                        {group(key("g"), k1, {"latest"}), {'b'}}});
  ASSERT_EQ(byGroup.size(), 2u);
  EXPECT_FALSE(byGroup.begin()->first.has_value());
  const auto& [heldGroup, items] = *std::next(byGroup.begin());
  // The entry was opened by the pair with "first", but joinNewestFirst follows `latestKey` when it
  // stores the key, so the names must be those of the last pair.
  EXPECT_EQ(heldGroup, group(key("g"), k1, {"latest"}));
  EXPECT_EQ(items, (std::vector<char>{'b', 'a'}));
}

} // namespace
} // namespace placement_tables_test
} // namespace vornale::translator::linker
