/*
 * Checks the texts, builders, normal form and plain numbers of Nut addresses against literal
 * values, without a simulator state. Most tests walk a table of cases in one loop, so a new case
 * is one more row. The expected addresses are put together by a local helper rather than by the
 * builders under test. The last test joins the two number conversions and checks that they undo
 * one another.
 */
#include "debugger/nut/address.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vornale::debugger::target::nut {
namespace {

using kernel::interaction::Interpreter;

// Fills the fields directly, so an expected value keeps exactly the number and bank written here,
// even where codeAddress would move bits 16 and up into the bank.
FullAddress at(std::uint64_t number, MemoryKind memory, std::optional<std::int64_t> bank = {}) {
  return {Address{number}, memory, bank ? std::optional{Bank{*bank}} : std::nullopt};
}

TEST(NutShowAddress, BankIsWrittenApartOnTheConsoleAndInTheNumberOnTheMachineInterface) {
  struct Case {
    Interpreter interpreter;
    std::uint64_t address;
    std::optional<std::int64_t> bank;
    std::string text;
  };
  // In bank 2 the machine interface's number is (2 << 16) + 0x8123 = 0x28123. The last row shows
  // that four digits are a minimum width: 0x12345 is printed whole.
  const Case cases[] = {
      {Interpreter::Console, 0x00C0, std::nullopt, "0x00c0"},
      {Interpreter::MI, 0x00C0, std::nullopt, "0x00c0"},
      {Interpreter::Console, 0xABCD, std::nullopt, "0xabcd"},
      {Interpreter::Console, 0x8123, 2, "2:0x8123"},
      {Interpreter::MI, 0x8123, 2, "0x28123"},
      {Interpreter::Console, 0x0012, 1, "1:0x0012"},
      {Interpreter::MI, 0x0012, 1, "0x10012"},
      {Interpreter::Console, 0x12345, std::nullopt, "0x12345"},
  };
  for (const Case& c : cases) {
    const std::optional<Bank> bank = c.bank ? std::optional{Bank{*c.bank}} : std::nullopt;
    EXPECT_EQ(nutShowAddress(c.interpreter, Address{c.address}, bank), c.text) << c.text;
  }
}

// A number past its space is kept whole: the memory access and the
// breakpoints refuse it, where a cut number would name another address.
TEST(NutAddress, BuildersKeepTheNumberAndTheBank) {
  // With a bank given, the bits above 16 are not read as one: the 3 in 0x3ABCD stays in the number
  // beside bank 2.
  EXPECT_EQ(codeAddress(Address{0x3ABCD}, Bank{2}), at(0x3ABCD, MemoryKind::Code, 2));
  EXPECT_EQ(codeAddress(Address{0xFFFF}, std::nullopt), at(0xFFFF, MemoryKind::Code));
  // Shifted down by 16 this gives 0x100000000, which is no bank of 1 to 4, so the number stays
  // whole instead of becoming address 9.
  EXPECT_EQ(codeAddress(Address{0x1000000000009}, std::nullopt),
            at(0x1000000000009, MemoryKind::Code));
  EXPECT_EQ(dataAddress(Address{0x1ABC}, Bank{3}), at(0x1ABC, MemoryKind::Data, 3));
  EXPECT_EQ(dataAddress(Address{0x0FFF}, std::nullopt), at(0xFFF, MemoryKind::Data));
}

TEST(NutAddress, NormalFormPerMemoryKind) {
  // Only the data address loses its bank. The first row needs its bank 2: without one, 0x1ABCD
  // would turn into 0xABCD in bank 1.
  const std::pair<FullAddress, FullAddress> cases[] = {
      {at(0x1ABCD, MemoryKind::Code, 2), at(0x1ABCD, MemoryKind::Code, 2)},
      {at(0x8000, MemoryKind::Code), at(0x8000, MemoryKind::Code)},
      {at(0x1ABC, MemoryKind::Data, 3), at(0x1ABC, MemoryKind::Data)},
      {at(0x0040, MemoryKind::Data), at(0x0040, MemoryKind::Data)},
      {at(0x123456, MemoryKind::CpuInternal, -4), at(0x123456, MemoryKind::CpuInternal, -4)},
  };
  for (const auto& [address, normal] : cases)
    EXPECT_EQ(normalizeAddress(address), normal) << common::show(address);
}

TEST(NutAddress, NumberCarriesTheBankAboveSixteenBits) {
  EXPECT_EQ(addressToNumberNut(at(0x8123, MemoryKind::Code, 2)), 0x28123);
  EXPECT_EQ(addressToNumberNut(at(0x8123, MemoryKind::Code)), 0x8123);
  EXPECT_EQ(addressToNumberNut(at(0x0040, MemoryKind::Data)), 0x0040);
}

TEST(NutAddress, NumberGivesItsBankOneToFourElseThePagesDefaultBank) {
  // Page 8 has banks; the others have none.
  const BankAtAddress defaultBank = [](const FullAddress& a) -> std::optional<Bank> {
    // The address arrives here already masked to 16 bits, so the shift leaves a page of 0 to 15:
    // 0x8123 >> 12 is 8.
    if ((a._address._unAddress >> 12) == 8)
      return Bank{1};
    return std::nullopt;
  };
  struct Case {
    std::int64_t number;
    FullAddress address;
  };
  // 0x58123 carries 5, which is no bank, so it falls back to 0x8123 and page 8's default bank 1.
  // 0x23123 keeps its bank 2 although page 3 has no default. As an unsigned number -1 has all bits
  // set: the bank is out of range and the low bits give 0xFFFF.
  const Case cases[] = {
      {0x48123, at(0x8123, MemoryKind::Code, 4)}, {0x28123, at(0x8123, MemoryKind::Code, 2)},
      {0x8123, at(0x8123, MemoryKind::Code, 1)},  {0x58123, at(0x8123, MemoryKind::Code, 1)},
      {0x3123, at(0x3123, MemoryKind::Code)},     {0x23123, at(0x3123, MemoryKind::Code, 2)},
      {-1, at(0xFFFF, MemoryKind::Code)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(numberToCodeAddressNut(defaultBank, c.number), c.address) << std::hex << c.number;
}

TEST(NutAddress, BankedAddressesGoToNumbersAndBack) {
  // With no default to fall back on, a bank that comes back can only have travelled in the number:
  // 0xFFFF in bank 4 becomes 0x4FFFF and splits again into 4 and 0xFFFF.
  const BankAtAddress noBanks = [](const FullAddress&) { return std::optional<Bank>(); };
  for (const FullAddress& address : {at(0x8123, MemoryKind::Code, 1),
                                     at(0xFFFF, MemoryKind::Code, 4), at(0x0000, MemoryKind::Code)})
    EXPECT_EQ(numberToCodeAddressNut(noBanks, addressToNumberNut(address)), address)
        << common::show(address);
}

} // namespace
} // namespace vornale::debugger::target::nut
