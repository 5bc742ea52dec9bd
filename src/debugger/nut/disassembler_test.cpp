/*
 * Checks how ROM words become listing lines, and which text and bank the addresses in them get.
 * The cases that list a line without a core load a few words into a fresh state and call
 * `disassembleRom`, mostly through `lineAt`, then look at the words taken, the mnemonic, the
 * operands or the next address. The last two go through `disassembleNut`, which reads the state
 * from a core's locked cell.
 */
#include "debugger/nut/disassembler.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "translator/target/nut/rpn/raw.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace disassembler_test {
namespace {

using testing::newState;
using testing::withWords;

FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
  return {Address{address}, MemoryKind::Code, bank ? std::optional{Bank{*bank}} : std::nullopt};
}

const SymbolLookup noSymbols = [](const FullAddress&) {
  return std::optional<std::pair<common::Symbol, AddressVal>>{};
};

// The one line at the address of a ROM holding the words.
std::pair<FullAddress, DisassemblyLine>
lineAt(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words, DisassembleStyle style,
       std::uint16_t address, const SymbolLookup& lookup = noSymbols) {
  const NutState state = withWords(newState(), words);
  auto [next, lines] = disassembleRom(translator::target::nut::operandModuleHP, state._mem, lookup,
                                      style, code(address));
  // A wrong count is reported without ending the helper, since the fatal ASSERT macros need a
  // function returning void; on an empty list `at(0)` then throws instead of reading past the end.
  EXPECT_EQ(lines.size(), 1u);
  return {next, lines.at(0)};
}

struct FatCase {
  std::uint16_t first;
  std::string mnemonic;
};

TEST(NutDisassembler, FunctionTableEntryIsUserCodeWhenBitNineAloneIsSet) {
  for (const FatCase& c : {FatCase{0x2A5, ".fatrpn"}, FatCase{0x0A5, ".fat"}}) {
    // The low bytes 0xA5 and 0xC3 join into the operand 0xa5c3. Bit 9 of the first word chooses
    // the mnemonic and stays out of the address.
    const auto [next, line] =
        lineAt({{0x8010, c.first}, {0x8011, 0x0C3}}, DisassembleStyle::DisassembleFAT, 0x8010);
    EXPECT_EQ(line.words, (std::vector<std::uint64_t>{c.first, 0x0C3}));
    EXPECT_EQ(line.mnemonic, c.mnemonic);
    EXPECT_EQ(line.operands, std::optional{std::vector<std::string>{"0xa5c3"}});
    EXPECT_EQ(next, code(0x8012));
  }
}

TEST(NutDisassembler, RelativeJumpTargetsCountFromTheLine) {
  // gonc with displacements 0x7F (back one word) and 0x3F (63 forward).
  const std::pair<std::uint16_t, std::string> cases[] = {{0x3FB, "0x500f"}, {0x1FB, "0x504f"}};
  // The displacement sits in bits 3 to 9: 0x3FB >> 3 is 0x7F, or -1 in seven bits, and 0x1FB >> 3
  // is 0x3F, so 0x5010 + 63 gives 0x504f.
  for (const auto& [word, target] : cases) {
    const auto [next, line] = lineAt({{0x5010, word}}, DisassembleStyle::DisassembleInstr, 0x5010);
    EXPECT_EQ(line.mnemonic, "gonc");
    EXPECT_EQ(line.operands, std::optional{std::vector<std::string>{target}});
    EXPECT_EQ(next, code(0x5011));
  }
}

TEST(NutDisassembler, JumpTargetKeepsTheLinesBank) {
  // Only the low seven bits count: 0xFFFF acts as 0x7F, one word back.
  EXPECT_EQ(jumpTarget(code(0x5010, 2), 0xFFFF), code(0x500F, 2));
}

TEST(NutDisassembler, AbsoluteOperandTakesBankOneToFourFromItsHighBits) {
  // The bits above the low 16 hold the bank: 0x2A123 is 0xa123 in bank 2. A 0 or a 5 there gives
  // an address without a bank.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0x2A123, "2:0xa123"}, {0x4A123, "4:0xa123"}, {0x0A123, "0xa123"},
      {0x5A123, "0xa123"},   {0x0012, "0x0012"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(addressText(noSymbols, labelAddress(value)), text) << std::hex << value;
}

// A call or jump within its page runs in the line's bank; into another
// page, in the bank that page has active.
TEST(NutDisassembler, AnAbsoluteOperandIsInTheBankItRunsIn) {
  simulator::ROM rom = simulator::newROM();
  auto banked = std::make_shared<simulator::RomPages>(simulator::emptyPage());
  const auto image = std::make_shared<const simulator::RomImage>(simulator::createPage({}));
  // Both banks share one image, so the results below can differ only by the choice of bank.
  banked->bankedPages = {{1, image}, {2, image}};
  banked->activePage = 2;
  rom._rompages[9] = banked;
  EXPECT_EQ(operandTarget(rom, code(0x9004, 2), 0x9010), code(0x9010, 2));
  EXPECT_EQ(operandTarget(rom, code(0x9004, 1), 0x9010), code(0x9010, 1));
  EXPECT_EQ(operandTarget(rom, code(0x0005), 0x9010), code(0x9010, 2));
  EXPECT_EQ(operandTarget(rom, code(0x9004, 1), 0x0008), code(0x0008));
}

TEST(NutDisassembler, SymbolIsShownOnlyWhereItStarts) {
  const auto symbolAt = [](std::string name, AddressVal offset) -> SymbolLookup {
    // The lookup ignores the address and returns a fixed offset from the symbol's start; only
    // offset 0 lets the name replace the number.
    return [=](const FullAddress&) {
      return std::optional{std::pair{common::Symbol(name), offset}};
    };
  };
  EXPECT_EQ(addressText(symbolAt("LOOP", 0), code(0x8000)), "LOOP");
  EXPECT_EQ(addressText(symbolAt("two words", 0), code(0x8000)), "`two words`");
  EXPECT_EQ(addressText(symbolAt("LOOP", 2), code(0x8002)), "0x8002");
}

TEST(NutDisassembler, RpnStepEndsBeforeAWordWithBitEightSet) {
  const auto [next, line] =
      lineAt({{0x8000, 0x001}, {0x8001, 0x102}}, DisassembleStyle::DisassembleRPN, 0x8000);
  // The explicit length keeps the zero byte, at which a plain C string would end. The expected
  // text comes from the decoder, so this case checks where the step ends rather than its spelling.
  const auto steps = translator::target::nut::rpn::decodeRaw(std::string("\x01\0", 2));
  ASSERT_TRUE(steps && !steps->empty());
  EXPECT_EQ(line.words, std::vector<std::uint64_t>{0x001});
  EXPECT_EQ(line.mnemonic, common::show(steps->front()));
  EXPECT_EQ(line.operands, std::nullopt);
  EXPECT_EQ(next, code(0x8001));
}

TEST(NutDisassembler, RpnStepTakesTheWordThatEndsItAndStopsAtThePageEnd) {
  // A text step of two characters ending on a word with bit 9 set.
  const auto [next, line] = lineAt({{0x8000, 0x0F2}, {0x8001, 0x041}, {0x8002, 0x242}},
                                   DisassembleStyle::DisassembleRPN, 0x8000);
  // 0x242 is the character 0x42 with bit 9 set: it belongs to the step as its last word, whereas a
  // word with bit 8 set is left for the next line.
  EXPECT_EQ(line.words, (std::vector<std::uint64_t>{0x0F2, 0x041, 0x242}));
  EXPECT_EQ(next, code(0x8003));
  // Zero words go on to the page's end and no further.
  EXPECT_EQ(lineAt({}, DisassembleStyle::DisassembleRPN, 0x8FF0).first, code(0x9000));
}

TEST(NutDisassembler, RpnStepIsDecodedAloneAndFailsWhenItCannotBe) {
  // A label step, then a word that starts a step needing more bytes.
  const auto [next, line] = lineAt({{0x8000, 0x001}, {0x8001, 0x0A0}, {0x8002, 0x100}},
                                   DisassembleStyle::DisassembleRPN, 0x8000);
  // 0x0A0 stays on the line because only 0x100, with bit 8 set, ends it; the incomplete step it
  // would start must not make the label fail.
  EXPECT_EQ(line.words, (std::vector<std::uint64_t>{0x001, 0x0A0}));
  // GTO by name without its text byte.
  const NutState state = withWords(newState(), {{0x8000, 0x01D}, {0x8001, 0x241}});
  EXPECT_THROW(disassembleRom(translator::target::nut::operandModuleHP, state._mem, noSymbols,
                              DisassembleStyle::DisassembleRPN, code(0x8000)),
               common::MyException);
}

TEST(NutDisassembler, CharacterAndDataShowOneConstantWord) {
  for (const auto style : {DisassembleStyle::DisassembleChar, DisassembleStyle::DisassembleData1}) {
    const auto [next, line] = lineAt({{0x8000, 0x7C5}}, style, 0x8000);
    // Bit 10 of 0x7C5 is dropped, which leaves the ten-bit word 0x3C5.
    EXPECT_EQ(line.words, std::vector<std::uint64_t>{0x3C5});
    EXPECT_EQ(line.mnemonic, ".con");
    EXPECT_EQ(next, code(0x8001));
  }
}

// `disassembleNut` is a template on its options, and this one flag is all that `getOperandModule`
// needs from them.
struct RunOptions {
  bool _optJDA = false;
};

TEST(NutDisassembler, WiderDataStylesAreRefusedAndTheStateStays) {
  const NutState state = withWords(newState(), {{0x8000, 0x3FB}});
  const Core core{CoreId{}, std::make_shared<LockedCell<CoreState>>(state), nullptr, nullptr};
  for (const auto style :
       {DisassembleStyle::DisassembleData2, DisassembleStyle::DisassembleData3,
        DisassembleStyle::DisassembleData4, DisassembleStyle::DisassembleData8}) {
    try {
      disassembleNut(RunOptions{}, core, noSymbols, style, code(0x8000));
      ADD_FAILURE() << "no failure for " << common::show(style);
    } catch (const common::MyException& e) {
      EXPECT_EQ(std::string(e.what()),
                "disassembly style not supported by the Nut target: " + common::show(style));
    }
  }
  // The refusals are thrown while the state is held, so this also shows that an exception puts it
  // back in the cell.
  EXPECT_EQ(core.coreStateVar->take()._mem, state._mem);
}

TEST(NutDisassembler, JdaOptionSelectsTheJdaMnemonics) {
  const Core core{CoreId{},
                  std::make_shared<LockedCell<CoreState>>(withWords(newState(), {{0x8000, 0x3FB}})),
                  nullptr, nullptr};
  const auto [next, lines] = disassembleNut(RunOptions{true}, core, noSymbols,
                                            DisassembleStyle::DisassembleInstr, code(0x8000));
  // The HP set that `lineAt` uses calls the same word `gonc`.
  EXPECT_EQ(lines.at(0).mnemonic, "jnc");
}

} // namespace
} // namespace disassembler_test
} // namespace vornale::debugger::target::nut
