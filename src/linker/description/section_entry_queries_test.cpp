/*
 * Checks the entry walk, the name list, the right fold and the section-operator symbols against
 * lists written out by hand. Symbols pass through a helper that flattens them into tuples, and
 * another helper builds the tuples expected for one section, so a test compares two plain vectors.
 * Expected triples are joined in the order in which the names first appear.
 */
#include "linker/description/section_entry_queries.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace section_entry_queries_test {
namespace {

using enum SectionOperatorKind;

struct NoReloc {};
using Mem = Memory<NoReloc>;

// Spelled out here instead of being taken from mkSectionSpecialSymbol, so a change in the reserved
// names makes these tests fail.
const Bytes prefix = "_O\x03";

SectionDesc entry(std::vector<Bytes> names) { return SectionDesc{std::move(names), std::nullopt}; }

Placement group(const std::string& name, std::vector<SectionDesc> entries) {
  return Placement{MemoryId{name, std::nullopt}, {}, std::move(entries)};
}

Mem memory(std::vector<SectionDesc> entries, std::vector<Placement> groups = {}) {
  // Value-initialised, so the fields that the queries do not read hold defaults.
  Mem m{};
  m.m_sectionNames = std::move(entries);
  m.m_placementGroups = std::move(groups);
  return m;
}

// A symbol as (name, operator kind, section), for comparison.
using SymbolView = std::tuple<Bytes, SectionOperatorKind, Bytes>;

std::vector<SymbolView> view(const std::vector<SectionSymbol>& symbols) {
  std::vector<SymbolView> views;
  for (const auto& [name, entries] : symbols) {
    EXPECT_EQ(entries.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty entry list makes at(0) throw here.
    const auto& op = std::get<1>(entries.at(0)).sectionOperator;
    views.emplace_back(name, op.kind, op.section);
  }
  return views;
}

std::vector<SymbolView> triple(const Bytes& section) {
  return {{prefix + ".sectionStart_" + section, SectionStart, section},
          {prefix + ".sectionEnd_" + section, SectionEnd, section},
          {prefix + ".sectionSize_" + section, SectionSize, section}};
}

// Takes the left side by value, so a chain of + leaves the operands unchanged.
std::vector<SymbolView> operator+(std::vector<SymbolView> a, const std::vector<SymbolView>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SectionBoundarySymbols, StartEndSizePerNameThenTheTail) {
  const std::vector<SectionSymbol> tail = sectionBoundarySymbols({"t"}); // any earlier symbols
  EXPECT_EQ(view(sectionBoundarySymbols({}, tail)), triple("t"));
  EXPECT_EQ(view(sectionBoundarySymbols({"a"}, tail)), triple("a") + triple("t"));
  EXPECT_EQ(view(sectionBoundarySymbols({"a", "b"})), triple("a") + triple("b"));
  // A name given twice is defined once, at its first place.
  EXPECT_EQ(view(sectionBoundarySymbols({"b", "a", "b"})), triple("b") + triple("a"));
  // Names are bytes: case and a trailing byte make different sections.
  EXPECT_EQ(view(sectionBoundarySymbols({"a", "A", "a "})),
            triple("a") + triple("A") + triple("a "));
}

TEST(SectionEntryWalk, FindsEntriesOfEveryValueKindInOrder) {
  const std::vector<SectionDesc> entries{entry({"a", "b"}), entry({}), entry({"c", "a"})};
  const std::vector<Placement> groups{group("P1", {entry({"a", "b"}), entry({"c"})}),
                                      group("P2", {}), group("P3", {entry({"a"})})};
  // The name list keeps duplicates, here "a" twice; they are dropped only when symbols are made.
  EXPECT_EQ(sectionEntryNames(entries, {"tail"}), (std::vector<Bytes>{"a", "b", "c", "a", "tail"}));
  EXPECT_EQ(sectionEntryNames(groups), (std::vector<Bytes>{"a", "b", "c", "a"}));
  EXPECT_EQ(sectionEntryNames(entry({"x", "y"})), (std::vector<Bytes>{"x", "y"}));
  EXPECT_EQ(sectionEntryNames(std::vector<Placement>{}, {"tail"}), std::vector<Bytes>{"tail"});

  // The fold is a right fold: the first entry is consumed last.
  const auto joined = foldSectionEntries(
      [](const SectionDesc& e, std::string rest) { return e.names.at(0) + "(" + rest + ")"; },
      groups, std::string("t"));
  // From "t", the last entry gives a(t), the middle one c(a(t)) and the first a(c(a(t))).
  EXPECT_EQ(joined, "a(c(a(t)))");
  EXPECT_EQ(foldSectionEntries([](const SectionDesc&, int n) { return n + 1; },
                               std::vector<SectionDesc>{}, 5),
            5);
  EXPECT_EQ(view(sectionEntrySymbols(entry({"a", "b"}))), triple("a") + triple("b"));
}

TEST(MemorySectionSymbols, OneTriplePerNameAcrossMemoriesAndGroups) {
  const std::vector<Mem> memories{
      memory({entry({"n", "x"})}, {group("g", {entry({"y", "n"})})}),
      memory({entry({"n"}), entry({"z"})}),
  };
  // The names arrive as n, x, y, n from the first memory and n, z from the second, leaving n, x,
  // y, z.
  EXPECT_EQ(view(memorySectionSymbols(memories)),
            triple("n") + triple("x") + triple("y") + triple("z"));
  EXPECT_TRUE(memorySectionSymbols(std::vector<Mem>{}).empty());
}

} // namespace
} // namespace section_entry_queries_test
} // namespace vornale::translator::linker
