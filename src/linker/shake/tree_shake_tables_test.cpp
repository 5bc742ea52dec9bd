// The key orders of tree shaking's tables and their operations on equal
// keys.

#include "linker/shake/tree_shake_tables.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace tree_shake_tables_test {
namespace {

using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;

TEST(TreeShakeTables, FragmentsOrderByInputThenPlainBeforeInitializerThenNumber) {
  const SectionIndexPlus a{TUIndex{1}, SectionIndexInitializer{2}};
  const SectionIndexPlus b{TUIndex{0}, SectionIndexNumber{7}};
  const SectionIndexPlus c{TUIndex{1}, SectionIndexNumber{9}};
  const SectionIndexPlus d{TUIndex{0}, SectionIndexInitializer{0}};
  // The element `a` is listed twice and kept once. The input number decides first, so `b` and `d`
  // of input 0 precede `c` and `a` of input 1. Within input 1 the plain number 9 still comes
  // before the initializer 2.
  const FragmentSet set{a, b, c, d, a};
  EXPECT_EQ(std::vector(set.begin(), set.end()), (std::vector{b, d, c, a}));
  EXPECT_LT((SectionIndexPlus{TUIndex{0}, SectionIndexNumber{1}}),
            (SectionIndexPlus{TUIndex{0}, SectionIndexNumber{65535}}));
  // Input numbers compare signed: -1 lies below 0, and that settles it before initializer and
  // plain number are compared.
  EXPECT_LT((SectionIndexPlus{TUIndex{-1}, SectionIndexInitializer{9}}), b);
}

TEST(TreeShakeTables, NamesOrderByUnsignedBytesPrefixFirst) {
  // As a signed char, \x80 would be negative and sort before \x7f; compared unsigned it comes
  // last. "B" is 0x42 and so precedes every name starting with "a" (0x61).
  const NameSet names{"abc", "ab", "B", "a\x80", "a\x7f"};
  EXPECT_EQ(std::vector(names.begin(), names.end()),
            (std::vector<common::Bytes>{"B", "ab", "abc", "a\x7f", "a\x80"}));
}

TEST(TreeShakeTables, AttributesOrderByFirstInterningOfTheirNames) {
  // Names interned here for the first time in this test program.
  const RTAttr version = rtAttrByName("tables-test-version", "9");
  // This must stay after the interning of the version name: that order, not the spelling, puts
  // version before core in the expected set.
  const RTAttr core = rtAttrByName("tables-test-core", "1");
  // Values compare as text, so "10" comes before "9".
  const AttrSet set{core, rtAttrByName("tables-test-version", "10"), version,
                    rtAttrByName("tables-test-core", "0")};
  EXPECT_EQ(std::vector(set.begin(), set.end()),
            (std::vector{rtAttrByName("tables-test-version", "10"), version,
                         rtAttrByName("tables-test-core", "0"), core}));
}

TEST(TreeShakeTables, MapOperationsKeepTheirRulesForEqualKeys) {
  // The key "n" occurs twice with different values, so the result shows which pair wins: 3
  // replaces 1.
  const std::vector<std::pair<common::Bytes, int>> pairs{{"n", 1}, {"m", 2}, {"n", 3}};
  EXPECT_EQ(mapFromList(pairs), (NameMap<int>{{"m", 2}, {"n", 3}}));
  const NameMap<std::vector<std::string>> left{{"n", {"a"}}};
  const NameMap<std::vector<std::string>> right{{"n", {"b"}}, {"m", {"c"}}};
  EXPECT_EQ(unionConcat(left, right),
            (NameMap<std::vector<std::string>>{{"m", {"c"}}, {"n", {"a", "b"}}}));
  // The name "x" is in the set but not in the map, and adds no entry.
  EXPECT_EQ(restrictKeys(NameMap<int>{{"a", 1}, {"b", 2}, {"c", 3}}, NameSet{"c", "a", "x"}),
            (NameMap<int>{{"a", 1}, {"c", 3}}));
}

TEST(TreeShakeTables, AMissingNameIsAnInternalErrorListingTheKeys) {
  // Turns the exception into its text. The fixed text at the end makes a lookup that does not
  // throw fail the comparison instead of passing unnoticed.
  const auto message = [](const NameMap<int>& map) {
    try {
      lookUpName(map, "x");
    } catch (const common::MyException& e) {
      return std::string(e.what());
    }
    return std::string("(no failure)");
  };
  EXPECT_EQ(lookUpName(NameMap<int>{{"x", 4}}, "x"), 4);
  EXPECT_EQ(message({{"a", 1}, {"b", 2}}),
            "internal error: unable to look up \"x\" in [\"a\",\"b\"]");
  EXPECT_EQ(message({}), "internal error: unable to look up \"x\" in []");
}

} // namespace
} // namespace tree_shake_tables_test
} // namespace vornale::translator::linker
