/*
 * Exercises the Nut's debugger configuration through its function members, called as values, and
 * checks that the parser configuration reads addresses the same way. The fixture builds a new
 * configuration for each test from the default options, with handlers that do nothing but count.
 * Address tests compare whole FullAddress values, so number, memory kind and bank must all agree.
 * Tests about disassembly styles put simulated cores behind a rendezvous, because the
 * configuration finds its core through the driver. Tests outside the fixture build their own
 * configurations, either to vary the options or because they need only the parser's.
 */
#include "debugger/nut/debugger_config.hpp"

#include "common/earley/earley.hpp"
#include "common/enum.hpp"
#include "common/show.hpp"
#include "debugger/expression/syntax/address_literals.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/target/rendezvous.hpp"
#include "translator/compiler/type.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using kernel::disassembler::DisassembleStyle;
using kernel::interaction::Interpreter;
using translator::target::nut::Reg;

// The handlers count their calls: building the configuration makes none.
struct Calls {
  int commands = 0;
  int keyEvents = 0;
  int keyPresses = 0;
};

// The handlers hold `calls` by reference, so the counters must outlive the configuration and any
// copy of its functions.
DebuggerConfig configFor(Calls& calls) {
  const auto options = translator::target::nut::defaultOptionsNut();
  return newDebuggerConfig(
      options, translator::target::nut::configNut(options),
      [&calls](const Command&) -> std::expected<void, std::string> {
        ++calls.commands;
        return {};
      },
      [&calls](std::int64_t, simulator::KeyStatus,
               std::uint64_t) -> std::expected<void, std::string> {
        ++calls.keyEvents;
        return {};
      },
      [&calls](std::int64_t, std::uint64_t) -> std::expected<std::uint64_t, std::string> {
        // The raised count stands in for the press's timestamp: the first press yields 1, the
        // second 2.
        return ++calls.keyPresses;
      });
}

class NutDebuggerConfig : public ::testing::Test {
protected:
  // Must stay declared before `config`: members are initialised in declaration order, and
  // configFor hands out references to these counters. In the other order they would be reset after
  // the configuration was built, hiding any call made meanwhile.
  Calls calls;
  DebuggerConfig config = configFor(calls);
};

// The fixture has already built the configuration when the body starts, so the counts can be read
// at once.
TEST_F(NutDebuggerConfig, BuildingItCallsNoHandler) {
  EXPECT_EQ(calls.commands, 0);
  EXPECT_EQ(calls.keyEvents, 0);
  EXPECT_EQ(calls.keyPresses, 0);
}

// The size counts ROM words, not bytes; the configuration states separately that a code word takes
// two bytes.
TEST_F(NutDebuggerConfig, SoftBreakpointIsOneWordOf0x080) {
  EXPECT_EQ(config.softBreakpointSize, 1);
  EXPECT_EQ(config.softBreakpointOpcode, 0x080u);
}

TEST_F(NutDebuggerConfig, RunsWithoutAProgram) { EXPECT_TRUE(config.allowRunWithoutDebugee); }

// A number past its space is kept whole, for the memory access and the
// breakpoints to refuse; a code number with a bank of 1 to 4 above its 16
// bits and no bank given is the banked code address that the machine
// interface writes.
TEST_F(NutDebuggerConfig, CreateAddressKeepsTheNumberOfEveryKind) {
  // The three arguments of createAddress, then the address expected from them.
  struct Case {
    MemoryKind memory;
    AddressVal number;
    std::optional<Bank> bank;
    FullAddress address;
  };
  constexpr AddressVal largest = std::numeric_limits<AddressVal>::max();
  // The bank is split off only for code without a given bank: 0x29007 has 2 above its low 16 bits
  // and becomes 0x9007 in bank 2. With 5 there, 0x59007 stays whole, and so does 0x3ABCD because
  // bank 2 is passed along with it. The same 0x29007 as data is not split. The CpuInternal rows
  // show a kind without a builder, where even the largest number and a negative bank pass through
  // unchanged.
  const Case cases[] = {
      {MemoryKind::Code, 0x3ABCD, Bank{2}, {Address{0x3ABCD}, MemoryKind::Code, Bank{2}}},
      {MemoryKind::Code, 0x0040, std::nullopt, {Address{0x0040}, MemoryKind::Code, std::nullopt}},
      {MemoryKind::Code, 0x29007, std::nullopt, {Address{0x9007}, MemoryKind::Code, Bank{2}}},
      {MemoryKind::Data, 0x29007, std::nullopt, {Address{0x29007}, MemoryKind::Data, std::nullopt}},
      {MemoryKind::Code, 0x59007, std::nullopt, {Address{0x59007}, MemoryKind::Code, std::nullopt}},
      {MemoryKind::Data, 0x0040, std::nullopt, {Address{0x0040}, MemoryKind::Data, std::nullopt}},
      {MemoryKind::Data, 0x1ABC, Bank{3}, {Address{0x1ABC}, MemoryKind::Data, Bank{3}}},
      {MemoryKind::CpuInternal,
       largest,
       Bank{-4},
       {Address{largest}, MemoryKind::CpuInternal, Bank{-4}}},
      {MemoryKind::CpuInternal,
       0x12345,
       std::nullopt,
       {Address{0x12345}, MemoryKind::CpuInternal, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(config.createAddress(c.memory, c.number, c.bank), c.address)
        << common::show(c.address);
}

// An expression's address literal is made by the configuration's function:
// a number beyond 16 bits that carries no bank of 1 to 4 stays whole, not
// cut to another code address.
TEST_F(NutDebuggerConfig, ExpressionsReadCodeAddressesThroughIt) {
  using Tok = expression::Token<Reg>;
  // The grammar is built straight from `config.createAddress`, so this checks the debugger
  // configuration's own function and not the one parserConfigNut passes on.
  const auto forms = expression::addressLiteralProductions<Reg>(
      expression::AddressParser::BankedCodeAddress, config.createAddress);
  std::vector<Tok> tokens;
  // The tokenizer pairs each token with a rest; the grammar takes the tokens alone.
  for (auto& [token, rest] : expression::tokenize(expression::nutRegisterDescription(),
                                                  expression::test::nutParserConfig(), "*0x52345"))
    tokens.push_back(std::move(token));
  auto parse = common::earley::run(forms.addressLiteral, std::span<const Tok>(tokens));
  // Asking at tokens.size() accepts only a parse that reaches the end of the input. It is asserted
  // first because the extracted result is dereferenced below.
  ASSERT_EQ(parse.count(tokens.size()), 1);
  EXPECT_EQ(std::get<expression::TermLitAddress>(*parse.extract(tokens.size())).address,
            (FullAddress{Address{0x52345}, MemoryKind::Code, std::nullopt}));
}

// The parser configuration makes address literals with the debugger
// configuration's function: the number, in the bank written; a number with
// a bank of 1 to 4 above its 16 bits, as the machine interface writes a
// banked address, in that bank.
TEST(NutParserConfig, ReadsCodeAddressLiteralsWithTheConfigurationsFunction) {
  const auto parserConfig =
      parserConfigNut(common::Language::Assembly, translator::target::nut::defaultOptionsNut());
  EXPECT_EQ(parserConfig.language, common::Language::Assembly);
  EXPECT_EQ(parserConfig.addressParser, expression::AddressParser::BankedCodeAddress);
  struct Case {
    std::string text;
    FullAddress address;
  };
  // In 0x12345 the 1 above the low 16 bits is taken as the bank, leaving 0x2345. In 2:0x1ABCD the
  // written bank wins, so the same leading 1 remains part of the number.
  const Case cases[] = {
      {"*0x52345", {Address{0x52345}, MemoryKind::Code, std::nullopt}},
      {"*0x12345", {Address{0x2345}, MemoryKind::Code, Bank{1}}},
      {"*0x49007", {Address{0x9007}, MemoryKind::Code, Bank{4}}},
      {"*2:0x1ABCD", {Address{0x1ABCD}, MemoryKind::Code, Bank{2}}},
  };
  // The leading entry reads "*" and a number as an address literal.
  for (const Case& c : cases) {
    const auto parsed = expression::parseExpressionUnconsumed(expression::nutRegisterDescription(),
                                                              parserConfig, c.text);
    ASSERT_TRUE(parsed) << c.text;
    // Both sides are dereferenced, so the expressions themselves are compared and not where they
    // are stored.
    EXPECT_EQ(*parsed->expression, *expression::test::mk(expression::TermLitAddress{c.address}))
        << c.text;
  }
}

// Every code address's texts, the console's and the MI's, read back as an
// address literal give the address again: seeded random addresses of the
// 16-bit space, in no bank or in one of the banks 1 to 4.
TEST(NutParserConfig, EveryCodeAddressTextReadsBackAsItsAddress) {
  const auto parserConfig =
      parserConfigNut(common::Language::Assembly, translator::target::nut::defaultOptionsNut());
  // Fixed seeds give the same addresses on every run, since the sequence of std::mt19937 is set by
  // the standard.
  for (const unsigned seed : {1u, 359u, 2027u}) {
    std::mt19937 random(seed);
    for (int i = 0; i < 200; ++i) {
      // The mask matters: a drawn number above 16 bits could carry a bank of its own and would
      // then not read back as written.
      const Address number{random() & 0xFFFF};
      // Draws 0 to 4, where 0 stands for no bank, so about one address in five is without one.
      const auto drawn = static_cast<std::int64_t>(random() % 5);
      const std::optional<Bank> bank = drawn == 0 ? std::nullopt : std::optional{Bank{drawn}};
      const FullAddress address{number, MemoryKind::Code, bank};
      for (const auto interpreter :
           {kernel::interaction::Interpreter::Console, kernel::interaction::Interpreter::MI}) {
        // Bank 2 at 0x8123 is written "*2:0x8123" for the console and "*0x28123" for MI; both must
        // give the same address again.
        const std::string text = "*" + nutShowAddress(interpreter, number, bank);
        const auto parsed = expression::parseExpressionUnconsumed(
            expression::nutRegisterDescription(), parserConfig, text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed->expression, *expression::test::mk(expression::TermLitAddress{address}))
            << text << " (seed " << seed << ")";
      }
    }
  }
}

// With or without a loaded program, the configuration is the assembler's,
// under the options the debugger configuration was built with.
TEST(NutTypeConfig, IsTheAssemblersUnderTheRunsOptions) {
  using common::options::Qualifier;
  // Two sizes are tried so that a configuration ignoring the option would fail for at least one of
  // them.
  for (const std::int64_t doubleBits : {32, 64}) {
    auto options = translator::target::nut::defaultOptionsNut();
    options._optDoubleSize = common::BitSize{doubleBits};
    // Empty handlers are enough here, as building the configuration stores them without calling
    // them.
    const auto debuggerConfig =
        newDebuggerConfig(options, translator::target::nut::configNut(options), {}, {}, {});
    ASSERT_TRUE(debuggerConfig.targetTypeConfig);
    const expression::TargetTypeConfig types = debuggerConfig.targetTypeConfig(nullptr);
    EXPECT_EQ(types.defaultMemory, Qualifier::Plain);
    EXPECT_EQ(types.defaultFunction, Qualifier::PlainFunction);
    // The pointer size stays 32 bits for both sizes of double.
    EXPECT_EQ(types.defaultPointerSize.get(), common::BitSize{32});
    EXPECT_EQ(types.doubleSize, common::BitSize{doubleBits});
    EXPECT_EQ(common::show(types.stringType), "char*");
    // This annotation is the one the debugger passes to the assembler's type configuration,
    // marking the types as its own and not the program's.
    EXPECT_TRUE(std::holds_alternative<expression::InternalQT>(types.intType.rawAnnotation));
    // The parser's target qualifiers are the configuration's memories.
    EXPECT_EQ(types.usedAddressSpaceAttributes,
              parserConfigNut(common::Language::C, options).targetQualifiers);
  }
}

// Without a bank both interpreters write the same text: lower-case hexadecimal, padded to four
// digits. Code and data at one number are therefore indistinguishable in it.
TEST_F(NutDebuggerConfig, AddressTextIgnoresTheMemoryKind) {
  for (const Interpreter interpreter : {Interpreter::Console, Interpreter::MI}) {
    EXPECT_EQ(config.showFullAddress(interpreter, {Address{0x00C0}, MemoryKind::Code, {}}),
              "0x00c0");
    EXPECT_EQ(config.showFullAddress(interpreter, {Address{0x0C0}, MemoryKind::Data, {}}),
              "0x00c0");
  }
  // With a bank the interpreters differ: the console puts it before a colon, while MI adds it
  // above the 16 bits, 2 * 0x10000 + 0x8123 = 0x28123.
  EXPECT_EQ(
      config.showFullAddress(Interpreter::Console, {Address{0x8123}, MemoryKind::Code, Bank{2}}),
      "2:0x8123");
  EXPECT_EQ(config.showFullAddress(Interpreter::MI, {Address{0x8123}, MemoryKind::Code, Bank{2}}),
            "0x28123");
}

// Data addresses that differ only in their bank become equal once normalised, whereas code keeps
// its bank. Neither number is cut to 16 bits.
TEST_F(NutDebuggerConfig, NormalizesDataAddressesWithoutBankAndKeepsTheNumbers) {
  EXPECT_EQ(config.normalizeAddress({Address{0x1ABC}, MemoryKind::Data, Bank{2}}),
            (FullAddress{Address{0x1ABC}, MemoryKind::Data, std::nullopt}));
  EXPECT_EQ(config.normalizeAddress({Address{0x1ABCD}, MemoryKind::Code, Bank{2}}),
            (FullAddress{Address{0x1ABCD}, MemoryKind::Code, Bank{2}}));
}

// Walks every register, so one added to the enumeration and accepted by mistake fails here. The
// expected list follows the order in which allValues yields the registers.
TEST_F(NutDebuggerConfig, OnlyTheBankStatusAndTheReturnStackAreRegisterArrays) {
  std::vector<Reg> arrays;
  for (const Reg reg : common::allValues<Reg>())
    if (config.registerArray(reg))
      arrays.push_back(reg);
  EXPECT_EQ(arrays, (std::vector<Reg>{Reg::BankStatus, Reg::Reg_SP}));
}

TEST_F(NutDebuggerConfig, ProgramCounterIsAPointerEveryOtherRegisterTheRegisterInteger) {
  for (const Reg reg : common::allValues<Reg>()) {
    const expression::DQT type = config.registerType(reg);
    if (reg == Reg::PC) {
      EXPECT_TRUE(std::holds_alternative<translator::compiler::Pointer<expression::TypeAnnotation>>(
          type.rawTypePart));
      continue;
    }
    // get_if yields null for any other type, so the assertion has to come before the name is read.
    const auto* integer = std::get_if<translator::compiler::Unsigned>(&type.rawTypePart);
    ASSERT_NE(integer, nullptr) << common::show(reg);
    EXPECT_EQ(integer->ownName, std::optional<std::string>("register unsigned long long"));
  }
}

// Fills in only the rendezvous, which is what looking up the driver's cores needs; the driver's
// other members keep their defaults. The rendezvous has to be made inside a transaction.
Driver driverOver(std::vector<Core> cores) {
  Driver driver;
  driver.rendezvous = atomically([&](Transaction& tx) {
    return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                         std::make_shared<ResponseChannel>(), "(tavrel) ", makeCores(cores),
                         Interpreter::Console);
  });
  return driver;
}

TEST_F(NutDebuggerConfig, DefaultStylesComeFromTheRomOfTheDriversCore) {
  // Page 5 lists one machine-code function at 0x5040, its one-character
  // name just before it.
  const Driver driver = driverOver({testing::coreOf(testing::withWords(
      testing::newState(), {{0x5001, 1}, {0x5002, 0x000}, {0x5003, 0x040}, {0x503F, 0x080}}))});
  // The entry words 0x000 and 0x040 place the function at offset 0x040 of page 5, so 0x5002 lies
  // in the table, 0x503F in the name and 0x5040 in the code.
  const auto styleAt = config.disassembleStyleAt(driver);
  const auto code = [](std::uint64_t number) {
    return FullAddress{Address{number}, MemoryKind::Code, std::nullopt};
  };
  EXPECT_EQ(styleAt(code(0x5002)), DisassembleStyle::DisassembleFAT);
  EXPECT_EQ(styleAt(code(0x503F)), DisassembleStyle::DisassembleData1);
  EXPECT_EQ(styleAt(code(0x5040)), DisassembleStyle::DisassembleInstr);
  // The same offset as the table entry but on page 4, where the test has written no words: styles
  // depend on the page's own contents.
  EXPECT_EQ(styleAt(code(0x4002)), DisassembleStyle::DisassembleInstr);
}

TEST_F(NutDebuggerConfig, DefaultStylesNeedExactlyOneCore) {
  Core second = testing::coreOf(testing::newState());
  // Gives the second core an id of its own.
  second.coreId = CoreId{1};
  const Driver driver = driverOver({testing::coreOf(testing::newState()), second});
  // The error comes from asking for the styles; no address has to be looked up with the result.
  EXPECT_TRUE(internalErrorOf([&] { config.disassembleStyleAt(driver); }));
}

} // namespace
} // namespace vornale::debugger::target::nut
