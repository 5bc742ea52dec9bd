#include "linker/nut/page_banks.hpp"

#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace page_banks_test {
namespace {

DescribedMemory memory(const std::string& name, std::optional<std::int64_t> bank = std::nullopt) {
  DescribedMemory m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_prefix.adrMemory = name;
  m.m_prefix.adrBank = bank;
  return m;
}

file::nut::Page page(const std::string& name, std::int64_t number, std::int64_t bank,
                     std::int64_t bankGroup) {
  file::nut::Page p;
  p.pageName = name;
  p.page = number;
  p.bank = bank;
  p.bankGroup = bankGroup;
  return p;
}

std::vector<std::optional<std::int64_t>> banksOf(const Description& description) {
  std::vector<std::optional<std::int64_t>> banks;
  for (const DescribedMemory& m : description.memories)
    banks.push_back(m.m_prefix.adrBank);
  return banks;
}

// The memories of the two banks of page 9 lie in them; page 0's memory, a
// memory no page names, and a bank the packed address cannot hold lie in
// none; a bank the rules give stays.
TEST(PageBanks, EachMemoryOfABankedPageTakesItsBank) {
  file::nut::ModFile module;
  module.pages = {page("rom0", 0, 1, 0), page("P1", 9, 1, 1),  page("P2", 9, 2, 1),
                  page("R1", 10, 1, 2),  page("R2", 10, 3, 2), page("W1", 11, 1, 3),
                  page("W16", 11, 16, 3)};
  Description description;
  description.memories = {memory("rom0"), memory("P1"),    memory("P2"), memory("other"),
                          memory("R1"),   memory("R2", 4), memory("W16")};
  EXPECT_EQ(banksOf(withPageBanks(description, module)),
            (std::vector<std::optional<std::int64_t>>{std::nullopt, 1, 2, std::nullopt, 1, 4,
                                                      std::nullopt}));
}

// The symbols of the two banks, linked at one address, differ in their
// packed values: the bank is above the 16 address bits, below the page index.
TEST(PageBanks, TheSymbolsOfTwoBanksAtOneAddressDiffer) {
  file::nut::ModFile module;
  module.pages = {page("P1", 9, 1, 1), page("P2", 9, 2, 1)};
  Description description;
  description.memories = {memory("P1"), memory("P2")};
  const Description banked = withPageBanks(description, module);
  const auto packed = [&](std::size_t index) {
    return target::nut::packAddress(PlacedAddress{banked.memories[index].m_prefix, 0x9004});
  };
  EXPECT_EQ(packed(0), 0x01009004u);
  EXPECT_EQ(packed(1), 0x02009004u);
}

} // namespace
} // namespace page_banks_test
} // namespace vornale::translator::linker
