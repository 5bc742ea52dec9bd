/*
 * Checks how special names are built, recognised and taken apart. The tables hold full names as
 * bytes, mostly put together from the shared prefix, and feed them to one function each. The last
 * test joins both directions: a name made from a section operator must split back into its keyword
 * and section.
 */
#include "object/special_symbol.hpp"

#include "common/symbol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace vornale::translator {
namespace {

using common::Bytes;

const Bytes prefix(specialSymbolPrefix);

TEST(DirectiveSymbol, SplitsAtTheFirstUnderscoreAfterThePrefix) {
  using Parts = std::optional<std::pair<Bytes, Bytes>>;
  // The search starts after the prefix, so the prefix's own "_" never separates. In "abc_de_f" the
  // first "_" is at 3, giving "abc" and "de_f"; in "abc_" nothing follows it, so there is no
  // result, while an empty directive as in "_x" is accepted. The literal after \x04 is split
  // because "abc" would otherwise be read as more hex digits.
  const std::vector<std::pair<Bytes, Parts>> rows{
      {Bytes(relocSpecialSymbol), std::nullopt},
      {prefix + "abc_def", std::pair<Bytes, Bytes>{"abc", "def"}},
      {prefix + "abc_de_f", std::pair<Bytes, Bytes>{"abc", "de_f"}},
      {prefix + "abc_", std::nullopt},
      {prefix + "_x", std::pair<Bytes, Bytes>{"", "x"}},
      {"abc_def", std::nullopt},
      {"_O\x04"
       "abc_def",
       std::nullopt},
      {"", std::nullopt},
      {"_O", std::nullopt},
      {prefix + "a_b_c", std::pair<Bytes, Bytes>{"a", "b_c"}},
  };
  for (const auto& [name, expected] : rows)
    EXPECT_EQ(directiveSymbol(name), expected) << name;
}

TEST(SpecialSymbol, RecognisedByTheThreePrefixBytes) {
  // The match is case-sensitive and anchored at the first byte. The last row passes its length
  // because the leading zero byte would otherwise end the text.
  const std::vector<std::pair<Bytes, bool>> rows{
      {"", false},
      {prefix, true},
      {"_O", false},
      {Bytes(relocSpecialSymbol), true},
      {"_O\x04x", false},
      {"_o\x03x", false},
      {Bytes("\0_O\x03", 4), false},
  };
  for (const auto& [name, special] : rows)
    EXPECT_EQ(isSpecialSymbol(name), special) << name;
  // Three prefix bytes and twelve of ".relocSymbol".
  EXPECT_EQ(relocSpecialSymbol.size(), 15u);
  EXPECT_EQ(Bytes(relocSpecialSymbol), prefix + ".relocSymbol");
}

TEST(SpecialSymbol, OnlyTheRelocationAnchorIsLocal) {
  const std::vector<std::pair<Bytes, bool>> rows{
      {Bytes(relocSpecialSymbol), true},
      {Bytes(relocEmptySymbol), false},
      {Bytes(relocSpecialSymbol) + "x", false},
      {".relocSymbol", false},
      {prefix, false},
  };
  for (const auto& [name, local] : rows)
    EXPECT_EQ(isLocalSymbol(name), local) << name;
  EXPECT_TRUE(relocEmptySymbol.empty());
}

TEST(SpecialSymbol, MadeFromTheirText) {
  EXPECT_EQ(mkSpecialSymbol("").text(), prefix);
  EXPECT_EQ(mkSpecialSymbol(".sectionEnd_x").text(), prefix + ".sectionEnd_x");
}

TEST(SectionSpecialSymbol, PrefixKeywordUnderscoreSectionAndBackAgain) {
  using Parts = std::pair<Bytes, Bytes>;
  const std::vector<std::pair<SectionOperator<Bytes>, Bytes>> rows{
      {{SectionOperatorKind::SectionStart, "text"}, ".sectionStart_text"},
      {{SectionOperatorKind::SectionEnd, "a_b"}, ".sectionEnd_a_b"},
      {{SectionOperatorKind::SectionSize, "data_init"}, ".sectionSize_data_init"},
  };
  for (const auto& [op, rest] : rows) {
    const Bytes name = mkSectionSpecialSymbol(op);
    EXPECT_EQ(name, prefix + rest);
    // No keyword contains "_", so the first one after the prefix is the separator even when the
    // section has its own: "a_b" comes back whole.
    EXPECT_EQ(directiveSymbol(name), (Parts{Bytes(sectionOperatorName(op)), op.section})) << rest;
  }
  // An empty section name leaves nothing after the "_".
  EXPECT_EQ(directiveSymbol(mkSectionSpecialSymbol({SectionOperatorKind::SectionEnd, ""})),
            std::nullopt);
}

} // namespace
} // namespace vornale::translator
