#include "linker/placement/memory_instances.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::linker {
namespace memory_instances_test {
namespace {

using namespace testing;

Mem generating(const std::string& name, AddressRange range, std::vector<Bytes> names,
               bool marked = true) {
  Mem m = memoryOf(name, {entry(std::move(names))});
  m.m_range = range;
  m.m_originalRange = range;
  m.m_generateInstances = marked;
  m.m_sections = {section("placed")};
  m.m_placementGroupVisited = {key("visited")};
  return m;
}

MemoryMap<NoReloc> tableOf(const std::vector<Mem>& memories) {
  MemoryMap<NoReloc> table;
  for (const Mem& m : memories)
    table.emplace(m.m_key, m);
  return table;
}

MemoryId instanceKey(const std::string& name, std::int64_t number) {
  return MemoryId{name, ScatterIdentity{number}};
}

TEST(GenerateMemoryInstances, AMarkedMemoryGetsOneInstanceWhenAPendingSectionFits) {
  struct Row {
    const char* what;
    Mem memory;
    std::vector<SectionGroup> pending;
    bool instance;
  };
  const std::vector<Row> rows{
      {"nothing listed is pending",
       generating("m", {0, 59}, {"other"}),
       {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 1)})},
       false},
      {"every pending section too large",
       generating("m", {0, 59}, {"a"}),
       {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 61)})},
       false},
      {"the smallest of one name counts",
       generating("m", {0, 59}, {"a"}),
       {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 100)}),
        groupOf({section("a", ELFSectionType::SHT_PROGBITS, 50)})},
       true},
      {"an exact fit",
       generating("m", {0x10, 0x4F}, {"a"}),
       {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 0x40)})},
       true},
      {"unmarked",
       generating("m", {0, 59}, {"a"}, false),
       {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 1)})},
       false},
      // A range over every address holds any section.
      {"the whole address space",
       generating("m", {0, std::numeric_limits<std::uint64_t>::max()}, {"a"}),
       {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 1)})},
       true},
  };
  for (const Row& row : rows) {
    const auto generated =
        generateMemoryInstances(InstanceNumbers{5}, tableOf({row.memory}), row.pending);
    ASSERT_EQ(generated.has_value(), row.instance) << row.what;
    if (generated) {
      EXPECT_EQ(generated->first, InstanceNumbers{6}) << row.what;
      EXPECT_TRUE(generated->second.contains(instanceKey("m", 5))) << row.what;
      EXPECT_EQ(generated->second.size(), 2u) << row.what;
    }
  }
}

TEST(GenerateMemoryInstances, TheInstanceIsAnEmptyCopyWithItsNumber) {
  const Mem model = generating("ram", {0x100, 0x1FF}, {"a"});
  const auto generated =
      generateMemoryInstances(InstanceNumbers{4}, tableOf({model}),
                              {groupOf({section("a", ELFSectionType::SHT_PROGBITS, 8)})});
  ASSERT_TRUE(generated);
  const Mem& instance = generated->second.at(instanceKey("ram", 4));
  EXPECT_EQ(instance.m_range, model.m_range);
  EXPECT_EQ(instance.m_sectionNames, model.m_sectionNames);
  EXPECT_EQ(instance.m_freeList, (std::vector<AddressRange>{{0x100, 0x1FF}}));
  EXPECT_TRUE(instance.m_sections.empty());
  EXPECT_TRUE(instance.m_placementGroupVisited.empty());
  EXPECT_TRUE(instance.m_generateInstances);
  // The model itself is unchanged.
  EXPECT_EQ(generated->second.at(key("ram")).m_sections.size(), 1u);
}

TEST(GenerateMemoryInstances, LargerKeysTakeTheSmallerNumbersAndInstancesMakeInstances) {
  const std::vector<SectionGroup> pending{groupOf({section("a", ELFSectionType::SHT_PROGBITS, 1)})};
  const auto first = generateMemoryInstances(
      InstanceNumbers{4}, tableOf({generating("a", {0, 9}, {"a"}), generating("b", {0, 9}, {"a"})}),
      pending);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->second.contains(instanceKey("b", 4)));
  EXPECT_TRUE(first->second.contains(instanceKey("a", 5)));
  const auto second = generateMemoryInstances(first->first, first->second, pending);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->second.size(), 8u);
  EXPECT_EQ(second->first, InstanceNumbers{10});
}

TEST(GenerateMemoryInstances, NumbersOfTheFirstRunStartAfterItsMemories) {
  EXPECT_EQ(instanceNumbers(3), InstanceNumbers{4});
  EXPECT_EQ(instanceNumbers(0), InstanceNumbers{1});
  EXPECT_FALSE(noMemoryInstances<NoReloc>(
      InstanceNumbers{1}, tableOf({generating("m", {0, 9}, {"a"})}), {groupOf({section("a")})}));
}

} // namespace
} // namespace memory_instances_test
} // namespace vornale::translator::linker
