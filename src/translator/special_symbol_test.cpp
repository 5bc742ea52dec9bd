/*
 * Checks how directiveSymbol cuts the text after the special-symbol prefix into two parts, or
 * gives nothing.
 */
#include "translator/special_symbol.hpp"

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
  // The first part may be empty, as in "_x", but not the second, as in "abc_". The literal after
  // 0x04 is split because the hex escape would otherwise swallow the letters "abc".
  const std::vector<std::pair<Bytes, Parts>> rows{
      {prefix + ".relocSymbol", std::nullopt},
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

} // namespace
} // namespace vornale::translator
