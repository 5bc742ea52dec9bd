/*
 * Runs the address literal productions over tokenized texts and compares the full address each
 * text gives. The address function used here writes the memory kind and bank it receives into the
 * number, so the tables can tell what the function was asked for from what the grammar put in
 * afterwards. A text without exactly one complete reading gives no address, which is how the
 * tables express a refusal.
 */
#include "debugger/expression/syntax/address_literals.hpp"

#include "debugger/expression/syntax/tokenizer_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace {

using namespace test;

// Shows in the number which memory kind and bank it was given: data adds
// 0x1000 and a bank b adds b * 0x100000.
const CreateAddress markingCreateAddress = [](MemoryKind memory, std::uint64_t number,
                                              std::optional<Bank> bank) {
  // Code number 0x200 in bank 3 becomes 0x300200, data number 0x20 without bank becomes 0x1020.
  std::uint64_t marks = (memory == MemoryKind::Data ? 0x1000 : 0) +
                        (bank ? 0x100000 * static_cast<std::uint64_t>(bank->unBank) : 0);
  return FullAddress{Address{number + marks}, memory, bank};
};

// The address of `text` when it is exactly one address literal.
std::optional<FullAddress> addressOf(AddressParser addressParser, std::string_view text) {
  const auto forms = addressLiteralProductions<Reg>(addressParser, markingCreateAddress);
  const auto start = common::earley::alt<T, Ptr>(
      {forms.addressLiteral, forms.memoryKindBankedAddress, forms.memoryKindAddress});
  std::vector<T> tokens;
  for (auto& [token, rest] : tokenize(nutRegisterDescription(), nutParserConfig(), text))
    tokens.push_back(std::move(token));
  auto parse = common::earley::run(start, std::span<const T>(tokens));
  // Zero readings of the whole list mean a refusal or tokens left over; more than one would mean
  // that two forms overlap. Both give no address.
  if (parse.count(tokens.size()) != 1)
    return std::nullopt;
  return std::get<TermLitAddress>(*parse.extract(tokens.size())).address;
}

using enum AddressParser;
constexpr AddressParser everyParser[] = {PlainCodeAddress, PlainDataAddress, BankedCodeAddress};

// The number is taken as the final one: a case that expects marks writes them out itself.
FullAddress code(std::uint64_t number, std::optional<std::int64_t> bank = std::nullopt) {
  return FullAddress{Address{number}, MemoryKind::Code,
                     bank ? std::optional(Bank{*bank}) : std::nullopt};
}
FullAddress data(std::uint64_t number, std::optional<std::int64_t> bank = std::nullopt) {
  return FullAddress{Address{number}, MemoryKind::Data,
                     bank ? std::optional(Bank{*bank}) : std::nullopt};
}

// A bank prefix is read only under BankedCodeAddress, and there the bank reaches the address
// function: "*3:0x200" shows the mark 0x300000. Under PlainDataAddress the function itself is
// asked for data, so 0x20 shows the mark 0x1000.
TEST(AddressLiterals, FollowTheAddressParser) {
  const struct {
    AddressParser parser;
    const char* text;
    std::optional<FullAddress> expected;
  } cases[] = {
      {PlainCodeAddress, "*0x200", code(0x200)},
      {PlainCodeAddress, "*2:0x200", std::nullopt},
      {PlainDataAddress, "*0x20", data(0x1020)},
      {PlainDataAddress, "*2:0x20", std::nullopt},
      {BankedCodeAddress, "*3:0x200", code(0x300200, 3)},
      {BankedCodeAddress, "*0x200", code(0x200)},
      {BankedCodeAddress, "*0x200u", code(0x200)},
      {PlainCodeAddress, "*0x200L", code(0x200)},
      {BankedCodeAddress, "*-1", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(addressOf(c.parser, c.text), c.expected)
        << c.text << " " << common::ordinal(c.parser);
}

// The expected numbers carry no marks, even with data or a bank: "*Data:1:0x20" stays 0x20. The
// address function is called for code without bank, and memory kind and bank are set on its
// result.
TEST(AddressLiterals, MemoryFormsBuildACodeAddressAndReplaceItsMemory) {
  const struct {
    const char* text;
    std::optional<FullAddress> expected;
  } cases[] = {
      {"*code:0x200", code(0x200)},
      {"*CODE:0x200", code(0x200)},
      {"* code : 0x200", code(0x200)},
      {"*data:0x20", data(0x20)},
      {"*Data:1:0x20", data(0x20, 1)},
      {"*data:0xffffffffffffffff", data(0xffffffffffffffff)},
      {"*internal:0x10", std::nullopt},
      {"*codes:0x10", std::nullopt},
      {"*1:2:3", std::nullopt},
      {"*main", std::nullopt},
      {"*-1", std::nullopt},
      {"*code:", std::nullopt},
  };
  for (AddressParser parser : everyParser)
    for (const auto& c : cases)
      EXPECT_EQ(addressOf(parser, c.text), c.expected) << c.text << " " << common::ordinal(parser);
}

TEST(AddressLiterals, ExpectTheStarAndTheColonByTheirTokens) {
  const auto forms = addressLiteralProductions<Reg>(BankedCodeAddress, markingCreateAddress);
  const auto start = common::earley::alt<T, Ptr>(
      {forms.addressLiteral, forms.memoryKindBankedAddress, forms.memoryKindAddress});
  // All the forms begin with the star, yet the label is reported once.
  const std::vector<T> noTokens;
  EXPECT_EQ(common::earley::run(start, std::span<const T>(noTokens)).expected(),
            std::vector<T>{op(Op::Mul)});
  // After the word "code" the forms with and without bank both wait for the same colon.
  const std::vector<T> codeWord{op(Op::Mul), symbol("code")};
  EXPECT_EQ(common::earley::run(start, std::span<const T>(codeWord)).expected(),
            std::vector<T>{T{TokenChar{U':'}}});
}

} // namespace
} // namespace vornale::debugger::expression
