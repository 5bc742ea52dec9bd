#include "file/elf/symbol_table_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::elf {
namespace {

// A symbol whose name offset tells it apart, of the binding the letter
// names: l local, g public, x external, w weak.
ObjectSymbolEntry symbol(std::uint32_t name, char binding) {
  translator::SymbolBinding bind = translator::Local{};
  if (binding == 'g')
    bind = translator::Public{};
  else if (binding == 'x')
    bind = translator::Extern{};
  else if (binding == 'w')
    bind = translator::Weak{};
  return ObjectSymbolEntry{name, name, 0, bind, std::nullopt, SectionIndexNumber{1}, {}};
}

struct LayoutRow {
  const char* name;
  // The bindings of the symbols 1, 2, ... in the order given.
  std::string bindings;
  // The name offsets after the null entry, and sh_info.
  std::vector<std::uint32_t> order;
  std::uint32_t firstGlobal;
};

class SymbolTableLayouts : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(SymbolTableLayouts, PutTheNullEntryThenTheLocalsThenTheOthers) {
  std::vector<ObjectSymbolEntry> symbols;
  for (std::size_t k = 0; k < GetParam().bindings.size(); ++k)
    symbols.push_back(symbol(static_cast<std::uint32_t>(k + 1), GetParam().bindings[k]));
  const SymbolTableLayout layout = symbolTableLayout(symbols);
  ASSERT_EQ(layout.entries.size(), GetParam().order.size() + 1);
  EXPECT_EQ(layout.entries.front().st_name, 0u);
  EXPECT_EQ(layout.entries.front().st_value, 0u);
  EXPECT_TRUE(std::holds_alternative<translator::Local>(layout.entries.front().st_bind));
  EXPECT_EQ(layout.entries.front().st_shndx, undefSI);
  std::vector<std::uint32_t> order;
  for (std::size_t k = 1; k < layout.entries.size(); ++k)
    order.push_back(layout.entries[k].st_name);
  EXPECT_EQ(order, GetParam().order);
  EXPECT_EQ(layout.firstGlobal, GetParam().firstGlobal);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SymbolTableLayouts,
    ::testing::Values(LayoutRow{"Empty", "", {}, 1}, LayoutRow{"OnlyLocals", "ll", {1, 2}, 3},
                      LayoutRow{"OnlyGlobals", "gxw", {1, 2, 3}, 1},
                      LayoutRow{"MixedKeepEachPartsOrder", "gllwlx", {2, 3, 5, 1, 4, 6}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vornale::file::elf
