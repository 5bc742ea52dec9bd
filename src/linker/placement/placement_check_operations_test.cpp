#include "linker/placement/placement_check_operations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_check_operations_test {
namespace {

using file::elf::ELFSectionType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Flag = file::elf::SectionAttributeFlags;

struct NoReloc {};
using Mem = Memory<NoReloc>;

Section section(const Bytes& name, ELFSectionType type, std::vector<Flag> flags = {},
                const std::string& path = "crt.o") {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_header.sh_flags = std::move(flags);
  s.s_filepath = path;
  return s;
}

std::vector<std::string> names(const std::vector<Section>& sections) {
  std::vector<std::string> result;
  for (const Section& s : sections)
    result.push_back(s.s_header.sh_name);
  return result;
}

TEST(SplitBitsNoBits, SortsProgbitsAndNobitsKeepingTheirOrder) {
  const auto empty = splitBitsNoBits({});
  ASSERT_TRUE(empty);
  EXPECT_THAT(empty->first, IsEmpty());
  EXPECT_THAT(empty->second, IsEmpty());

  const auto split = splitBitsNoBits({section("a", ELFSectionType::SHT_PROGBITS),
                                      section("b", ELFSectionType::SHT_NOBITS),
                                      section("c", ELFSectionType::SHT_PROGBITS)});
  ASSERT_TRUE(split);
  EXPECT_THAT(names(split->first), ElementsAre("a", "c"));
  EXPECT_THAT(names(split->second), ElementsAre("b"));
}

TEST(SplitBitsNoBits, AnotherTypeIsAnErrorNamingTheObjectAndSection) {
  const auto split = splitBitsNoBits({section("a", ELFSectionType::SHT_PROGBITS),
                                      section(".cfg", ELFSectionType::SHT_NOTE, {}, "x.o")});
  ASSERT_FALSE(split);
  EXPECT_EQ(split.error(), "x.o: section '.cfg' of type SHT_NOTE: unexpected ELF bits type "
                           "doing sanity checking");
}

TEST(DescribeSection, ShowsTypeAndFlagsWithoutTheAllocFlag) {
  const std::vector<std::pair<Section, std::string>> rows{
      {section("d", ELFSectionType::SHT_PROGBITS, {Flag::SHF_WRITE, Flag::SHF_ALLOC}),
       "crt.o (with (SHT_PROGBITS,[SHF_WRITE]))"},
      {section("d", ELFSectionType::SHT_NOBITS, {Flag::SHF_ALLOC}), "crt.o (with (SHT_NOBITS,[]))"},
      {section("t", ELFSectionType::SHT_PROGBITS,
               {Flag::SHF_EXECINSTR, Flag::SHF_ALLOC, Flag::SHF_WRITE}),
       "crt.o (with (SHT_PROGBITS,[SHF_EXECINSTR,SHF_WRITE]))"},
  };
  for (const auto& [s, text] : rows)
    EXPECT_EQ(describeSection(s), text);
}

TEST(MemoriesByName, GathersTheMemoriesOfEachName) {
  Mem a{};
  a.m_key = MemoryId{"A", std::nullopt};
  Mem a1 = a;
  a1.m_key.instance = ScatterIdentity{1};
  Mem b{};
  b.m_key = MemoryId{"B", std::nullopt};
  const auto byName = memoriesByName(std::vector<Mem>{a, b, a1});
  ASSERT_EQ(byName.size(), 2u);
  ASSERT_EQ(byName.at("A").size(), 2u);
  EXPECT_EQ(byName.at("A")[1].m_key.instance, ScatterIdentity{1});
  EXPECT_EQ(byName.at("B").size(), 1u);
}

} // namespace
} // namespace placement_check_operations_test
} // namespace vornale::translator::linker
