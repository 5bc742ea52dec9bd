/*
 * Checks that replacing a field leaves the source record untouched and that map iteration follows
 * the register number or the full address. Plain int serves as the register type and text as the
 * computed value, so the rows need no target and no evaluator. Each test builds its own records
 * and shares no state with the others.
 */
#include "file/dwarf/cfi_data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace cfi_data_test {
namespace {

using debugger::Address;
using debugger::Bank;
using debugger::FullAddress;
using debugger::MemoryKind;

// Registers by number; expression rules carry a text.
using Row = RowCFI<int, std::string>;
using Rule = RegisterRule<int, std::string>;
using Entry = FDE<RefDIE, int, FullAddress>;

TEST(RowCFI, ReplacingTheCfaRuleKeepsTheOtherFieldsAndTheOldRow) {
  const Row::Rules rules = {{1, RR_Offset{-4}}, {3, RR_SameValue{}}};
  const Row::Rules saved = {{1, RR_Undefined{}}};
  const Row::Rules initial = {{3, RR_ValExpr<std::string>{"initial"}}};
  // The braces fill the fields in declaration order (rules, CFA, remembered stack, initial rules),
  // so reordering them in RowCFI would break this line.
  const Row old{rules, CFA_RegDisp<int>{2, 8}, {saved, rules}, initial};

  const Row changed = old.cfa(CFA_Value<std::string>{"computed"});

  EXPECT_EQ(changed.rrules(), rules);
  EXPECT_EQ(changed.rrstack(), (std::vector<Row::Rules>{saved, rules}));
  EXPECT_EQ(changed.rrInitial(), initial);
  // Stops the test here if the CFA is absent, because the next line dereferences the optional.
  ASSERT_TRUE(changed.cfa());
  EXPECT_EQ(std::get<CFA_Value<std::string>>(*changed.cfa()).value, "computed");
  ASSERT_TRUE(old.cfa());
  const auto& kept = std::get<CFA_RegDisp<int>>(*old.cfa());
  EXPECT_EQ(kept.reg, 2);
  EXPECT_EQ(kept.displacement, 8);
}

TEST(RowCFI, RulesIterateByRegisterNumber) {
  const Row row = Row{}.rrules({{9, RR_SameValue{}}, {0, RR_Undefined{}}, {4, RR_Offset{2}}});
  std::vector<int> order;
  for (const auto& [reg, rule] : row.rrules())
    order.push_back(reg);
  EXPECT_EQ(order, (std::vector<int>{0, 4, 9}));
}

TEST(UnifiedCFI, KeepsEntriesThatDifferOnlyInMemoryKindOrBankInAddressOrder) {
  const FullAddress code{Address{0x100}, MemoryKind::Code, std::nullopt};
  const FullAddress banked{Address{0x100}, MemoryKind::Code, Bank{1}};
  const FullAddress data{Address{0x100}, MemoryKind::Data, std::nullopt};
  UnifiedCFI<RefDIE, int, FullAddress>::FDEs entries;
  // Inserted in the reverse of the expected order, with the CIE pointer as a label, so 1, 2, 3 can
  // come only from the key's ordering. At the shared address 0x100, code sorts before data, and no
  // bank before bank 1.
  for (const auto& [start, cie] : {std::pair{data, 3U}, {banked, 2U}, {code, 1U}})
    entries.emplace(start, Entry{cie, start, start, {}});

  const auto cfi = UnifiedCFI<RefDIE, int, FullAddress>{}.fdes(entries);

  std::vector<std::uint64_t> order;
  for (const auto& [start, fde] : cfi.fdes())
    order.push_back(fde.ciePointer);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_TRUE(cfi.cies().empty());
}

TEST(CIE, HoldsANegativeDataFactorAsItsTwosComplement) {
  const CIE<RefDIE, int, FullAddress> cie{1, -4, 14, {}};
  EXPECT_EQ(cie.codeFactor, 1U);
  EXPECT_EQ(cie.dataFactor, -4);
  // In 64 bits, -4 becomes 2^64 - 4.
  EXPECT_EQ(static_cast<std::uint64_t>(cie.dataFactor), 0xFFFF'FFFF'FFFF'FFFCU);
  EXPECT_EQ(cie.returnAddressRegister, 14);
}

} // namespace
} // namespace cfi_data_test
} // namespace vornale::file::dwarf
