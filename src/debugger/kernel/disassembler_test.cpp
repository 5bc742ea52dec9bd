/*
 * Checks how an address range is turned into disassembly lines, which names and styles each step
 * is given, and how one instruction is laid out as text. Most tests assemble the small program
 * into a NutTarget and call its range method, which runs the walk and leaves a record of the
 * driver calls in the target. That record is read after the call and accumulates over calls, so a
 * case that counts steps needs a target of its own. A fixture then sends the same target through
 * the entry point that takes expressions, whose end address is exclusive where the direct walk's
 * is inclusive.
 */
#include "debugger/kernel/disassembler.hpp"

#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/disassembler_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::disassembler {
namespace {

using namespace testing;
using translator::IAttr;
using Label = std::optional<std::pair<common::Symbol, std::uint64_t>>;

// A two-word call, then one-word instructions.
constexpr const char* program = R"(
CLLCDE  .equ    0x0a5c
        .section code
        gosub   CLLCDE          ; 0x8000, two words
        nop                     ; 0x8002
        c=0     x               ; 0x8003
        nop                     ; 0x8004
        rtn                     ; 0x8005
)";

// Works only on entries that hold a DisassemblerLine, since lineOf uses std::get, which throws for
// another alternative.
std::vector<std::uint64_t> addressesOf(const std::vector<DisassemblerEntry>& lines) {
  std::vector<std::uint64_t> addresses;
  for (const DisassemblerEntry& entry : lines)
    addresses.push_back(lineOf(entry).address._address._unAddress);
  return addresses;
}

Label symbolAt(std::string_view name, std::uint64_t offset) {
  return std::pair{common::intern(name), offset};
}

// The end is compared with where a step starts, not with where it finishes. The expected lines are
// the start addresses of the steps.
struct RangeCase {
  std::uint64_t start;
  std::uint64_t end;
  std::vector<std::uint64_t> lines;
};

TEST(DisassembleRange, WalksEveryStepThatStartsAtOrBeforeTheEnd) {
  const RangeCase cases[] = {
      {0x8000, 0x8000, {0x8000}},         // the call runs past the end
      {0x8000, 0x8001, {0x8000}},         // the next step starts after the end
      {0x8000, 0x8002, {0x8000, 0x8002}}, // the last step starts at the end
      {0x8002, 0x8005, {0x8002, 0x8003, 0x8004, 0x8005}},
      {0x8003, 0x8002, {}}, // end below start
  };
  for (const RangeCase& c : cases) {
    // A new target for each case, because steps and styleFunctionsObtained are never reset between
    // calls.
    NutTarget target(program);
    const auto lines = target.range(nullptr, codeAt(c.start), codeAt(c.end));
    EXPECT_EQ(addressesOf(lines), c.lines) << std::hex << c.start << ".." << c.end;
    EXPECT_EQ(target.steps.size(), c.lines.size()) << "one driver call per line";
    // The style function is fetched once per range and then reused for its steps. This holds for
    // the four-line case and also for 0x8003..0x8002, where no step runs at all.
    EXPECT_EQ(target.styleFunctionsObtained, 1) << std::hex << c.start << ".." << c.end;
  }
}

TEST(DisassembleRange, LinesCarryTheDriversItemsInOrder) {
  NutTarget target(program);
  const auto lines = target.range(nullptr, codeAt(0x8000), codeAt(0x8002));
  // An assertion that ends the test here, as the indexing below would otherwise read past a short
  // vector.
  ASSERT_EQ(lines.size(), 2u);
  const DisassemblerItem& call = lineOf(lines[0]).contents.at(0);
  EXPECT_EQ(call.words.size(), 2u);
  EXPECT_EQ(call.mnemonic, "gosub");
  EXPECT_EQ(lineOf(lines[1]).contents.at(0).mnemonic, "nop");
}

TEST(DisassembleRange, ASymbolAtTheLinesAddressIsItsLabel) {
  NutTarget target(program);
  const auto info = debugInfoOf({.labels = {{codeAt(0x8002), "here"}}});
  const auto lines = target.range(info.get(), codeAt(0x8002), codeAt(0x8003));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lineOf(lines[0]).function, symbolAt("here", 0));
  // The lookup does find "here" below 0x8003, at offset 1, but a line gets a label only for a
  // symbol at exactly its address.
  EXPECT_EQ(lineOf(lines[1]).function, std::nullopt);
  // Only a decoding step sets lastLookup, so it is tested before it is called.
  ASSERT_TRUE(target.lastLookup);
  EXPECT_EQ(target.lastLookup(codeAt(0x8003)), symbolAt("here", 1));
}

TEST(DisassembleRange, TheDriverNamesOperandsThroughTheLookup) {
  NutTarget target(program);
  // The operand 0x0a5c lies below the label at 0x8000, so no symbol at or below it exists. The
  // lookup then goes on to the values and finds CLLCDE.
  const auto info =
      debugInfoOf({.labels = {{codeAt(0x8000), "start"}}, .values = {{0x0a5c, "CLLCDE"}}});
  const auto lines = target.range(info.get(), codeAt(0x8000), codeAt(0x8000));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lineOf(lines[0]).contents.at(0).operands, std::vector<std::string>{"CLLCDE"});
}

// An empty expected label means that the lookup must give the address no name.
struct SymbolCase {
  std::string name;
  FullAddress address;
  Label expected;
};

// The lookup that a range's driver steps are given.
target::SymbolLookup lookupOf(const std::shared_ptr<const ProgramDebugInfo>& info) {
  // Start and end are both the one-word nop at 0x8002, so a single step runs and stores the
  // lookup. The result is a copy that outlives this target. The range gets only a raw pointer to
  // the debug information, so callers keep its owner in scope while they use the lookup.
  NutTarget target(program);
  target.range(info.get(), codeAt(0x8002), codeAt(0x8002));
  return target.lastLookup;
}

TEST(DriverLookup, NamesNearbyAddressesAndValuesOfAbsoluteSymbols) {
  // The reach above a symbol depends on the memory: 255 addresses in code and 15 in data. So
  // 0x80ff is CODE+255 while 0x8100, at 256, has no name.
  const auto near = debugInfoOf({.labels = {{codeAt(0x8000), "CODE"}, {dataAt(0x40), "DATA"}}});
  const SymbolCase nearCases[] = {
      {"code 255 above", codeAt(0x80ff), symbolAt("CODE", 255)},
      {"code 256 above", codeAt(0x8100), std::nullopt},
      {"data 15 above", dataAt(0x4f), symbolAt("DATA", 15)},
      {"data 16 above", dataAt(0x50), std::nullopt},
  };
  const auto nearLookup = lookupOf(near);
  for (const SymbolCase& c : nearCases)
    EXPECT_EQ(nearLookup(c.address), c.expected) << c.name;

  // Too far from a symbol below is not retried as a value.
  const auto far = debugInfoOf({.labels = {{codeAt(0), "LOW"}}, .values = {{0x200, "V"}}});
  // 0x200 is 512 above LOW, beyond the reach of 255, and stays unnamed although V has exactly that
  // value.
  EXPECT_EQ(lookupOf(far)(codeAt(0x200)), std::nullopt);

  // HIGH sits at 0x100 so that the small code addresses below have no symbol beneath them and
  // reach the value lookup. Values near zero are left unnamed: 16 and -16 give nothing, while 0x20
  // and -17 can be found. A bank on the address also rules out a match by value.
  const auto high = debugInfoOf({.labels = {{codeAt(0x100), "HIGH"}},
                                 .values = {{0x20, "K"}, {16, "L"}, {-17, "M"}, {-16, "N"}}});
  const SymbolCase valueCases[] = {
      {"value of K", codeAt(0x20), symbolAt("K", 0)},
      {"value of K with a bank", codeAt(0x20, 1), std::nullopt},
      {"value of L, 16", codeAt(16), std::nullopt},
      {"-17 in code, too far above HIGH", codeAt(static_cast<std::uint64_t>(-17)), std::nullopt},
      {"value of N, -16", dataAt(static_cast<std::uint64_t>(-16)), std::nullopt},
      {"no symbol of the value", codeAt(0x30), std::nullopt},
  };
  const auto highLookup = lookupOf(high);
  for (const SymbolCase& c : valueCases)
    EXPECT_EQ(highLookup(c.address), c.expected) << c.name;
  // The cast wraps -17 to 0xffffffffffffffef, and M is found only if the lookup reads the address
  // back as signed. In code the same number lies far above HIGH and is refused, but HIGH is no
  // neighbour of a data address.
  EXPECT_EQ(highLookup(dataAt(static_cast<std::uint64_t>(-17))), symbolAt("M", 0));
}

TEST(DisassembleRange, WithoutDebugInformationTheTargetChoosesEverything) {
  NutTarget target(program);
  target.targetData = {codeAt(0x8003)};
  const auto lines = target.range(nullptr, codeAt(0x8002), codeAt(0x8004));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(target.steps.at(0).style, DisassembleStyle::DisassembleInstr);
  EXPECT_EQ(target.steps.at(1).style, DisassembleStyle::DisassembleData1);
  EXPECT_EQ(target.steps.at(2).style, DisassembleStyle::DisassembleInstr);
  for (const DisassemblerEntry& line : lines)
    EXPECT_EQ(lineOf(line).function, std::nullopt);
  // Even with a null debug information pointer the driver is handed a lookup that can be called,
  // and it names nothing.
  EXPECT_EQ(target.lastLookup(codeAt(0x8002)), std::nullopt);
  EXPECT_EQ(target.lastLookup(codeAt(0x0a5c)), std::nullopt);
}

TEST(DisassembleRange, TheLineTableChoosesWhereItHasAnAttribute) {
  NutTarget target(program);
  // 0x8003 and 0x8004 are left out on purpose. The target would call them instructions, so their
  // Char and Data1 can come only from the table.
  target.targetData = {codeAt(0x8002), codeAt(0x8005), codeAt(0x8006)};
  // 0x8002 and 0x8005 are empty in the table, so the target decides there,
  // as it does at 0x8006, past the table's end.
  const info::SourceLineInfo lines{{subRange(codeAt(0x8002), 0x8005,
                                             {{0x8002, IAttr::IA_Empty},
                                              {0x8003, IAttr::IA_Char},
                                              {0x8004, IAttr::IA_Data1},
                                              {0x8005, IAttr::IA_Empty}})}};
  const auto info = debugInfoOf({}, lines);
  target.range(info.get(), codeAt(0x8002), codeAt(0x8006));
  const std::pair<std::uint64_t, DisassembleStyle> expected[] = {
      {0x8002, DisassembleStyle::DisassembleData1},
      {0x8003, DisassembleStyle::DisassembleChar},
      {0x8004, DisassembleStyle::DisassembleData1},
      {0x8005, DisassembleStyle::DisassembleData1},
      {0x8006, DisassembleStyle::DisassembleData1}};
  // Guards the indexing in the loop, which assumes one step for each expected pair.
  ASSERT_EQ(target.steps.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(target.steps[i].address, codeAt(expected[i].first));
    EXPECT_EQ(target.steps[i].style, expected[i].second) << std::hex << expected[i].first;
  }
}

// The styles a range from 0x10 through 0x11 hands a driver that decodes
// nothing and moves one address on.
std::vector<DisassembleStyle> stylesGiven(const ProgramDebugInfo* info) {
  NutTarget fixture(program);
  // Both addresses are data to the target, so its own choice shows as Data1 and other styles must
  // come from the line table.
  fixture.targetData = {codeAt(0x10), codeAt(0x11)};
  // This replaces the recording decoder that the constructor installed, so it has to push the step
  // itself; lastLookup stays unset. Moving on by one whatever the style gives exactly two steps,
  // 0x10 and 0x11, even for the wider data styles.
  fixture.driver.disassemble = [&](const target::Core&, const target::SymbolLookup&,
                                   DisassembleStyle style, const FullAddress& address) {
    fixture.steps.push_back({address, style});
    return std::pair{codeAt(address._address._unAddress + 1),
                     std::vector<target::DisassemblyLine>{}};
  };
  fixture.range(info, codeAt(0x10), codeAt(0x11));
  std::vector<DisassembleStyle> styles;
  for (const Step& step : fixture.steps)
    styles.push_back(step.style);
  return styles;
}

TEST(DisassembleRange, EachAttributeGivesItsStyle) {
  using enum DisassembleStyle;
  // The Data1 expected for IA_Empty is the target's answer, since an empty attribute leaves the
  // choice to it.
  const std::pair<IAttr, DisassembleStyle> cases[] = {
      {IAttr::IA_Empty, DisassembleData1}, {IAttr::IA_Uncond, DisassembleInstr},
      {IAttr::IA_Cond, DisassembleInstr},  {IAttr::IA_Data1, DisassembleData1},
      {IAttr::IA_Data2, DisassembleData2}, {IAttr::IA_Data3, DisassembleData3},
      {IAttr::IA_Data4, DisassembleData4}, {IAttr::IA_Data8, DisassembleData8},
      {IAttr::IA_Char, DisassembleChar}};
  for (const auto& [attr, style] : cases) {
    // The table holds 0x10 alone; at 0x11 the target decides.
    const auto info =
        debugInfoOf({}, info::SourceLineInfo{{subRange(codeAt(0x10), 0x10, {{0x10, attr}})}});
    EXPECT_EQ(stylesGiven(info.get()), (std::vector{style, DisassembleData1}))
        << common::show(attr);
  }
  // Without line information the target decides.
  EXPECT_EQ(stylesGiven(debugInfoOf({}).get()), (std::vector{DisassembleData1, DisassembleData1}));
}

// A next address equal to the current one or below it would keep the walk at or before its end for
// ever. The step that failed to advance still gives its line.
TEST(DisassembleRange, StopsWhenAStepDoesNotAdvance) {
  for (const std::uint64_t next : {0x8002, 0x8001}) {
    NutTarget fixture(program);
    fixture.driver.disassemble = [&](const target::Core&, const target::SymbolLookup&,
                                     DisassembleStyle, const FullAddress&) {
      fixture.steps.push_back({codeAt(next), DisassembleStyle::DisassembleInstr});
      return std::pair{codeAt(next), std::vector<target::DisassemblyLine>{}};
    };
    // The end is far above both next addresses, so reaching it cannot be what stops the walk.
    const auto lines = fixture.range(nullptr, codeAt(0x8002), codeAt(0xffff));
    EXPECT_EQ(addressesOf(lines), std::vector<std::uint64_t>{0x8002}) << next;
    EXPECT_EQ(fixture.steps.size(), 1u);
  }
}

// The range's expressions typed and evaluated on the core, numbers taken
// as code addresses of the page they name.
class RangeExpressions : public ::testing::Test {
protected:
  RangeExpressions() {
    // The whole configuration is replaced below, so the style function is saved first and put back
    // afterwards. It and the decoder capture the address of target_, which therefore must not be
    // copied or moved to another place.
    const auto style = target_.config.disassembleStyleAt;
    target_.config = expression::test::nutTarget();
    target_.config.disassembleStyleAt = style;
    target_.driver.targetView = target::nut::targetViewNut;
    conversion_.numberToCodeAddress = [](std::int64_t number) {
      return codeAt(static_cast<std::uint64_t>(number));
    };
  }

  // Hands over both bounds as parsed text, so typing and evaluation happen inside the disassembler
  // and a failure in either bound comes back as the error string.
  std::expected<std::vector<DisassemblerEntry>, std::string> lines(std::string_view start,
                                                                   std::string_view end) {
    return disassembler(
        target_.config, target_.driver, translator::clang::Endian::LittleEndian, target_.core(),
        target_.driver.targetView, conversion_, nullptr,
        expression::newEvalContextHistory<translator::target::nut::Reg>({}, isVar, nullptr,
                                                                        std::nullopt),
        DisassembleRange{expression::test::parsedText(start), expression::test::parsedText(end)});
  }

  NutTarget target_{program};
  target::AddressConversion conversion_;
};

// The end is left out, as GDB leaves it out: a range from an address to
// itself lists nothing.
TEST_F(RangeExpressions, NumbersAreCodeAddresses) {
  // The step at 0x8005 is missing here, whereas a direct range call with the same bounds lists it
  // as a fourth line.
  const auto walked = lines("0x8002", "0x8005");
  ASSERT_TRUE(walked) << walked.error();
  EXPECT_EQ(addressesOf(*walked), (std::vector<std::uint64_t>{0x8002, 0x8003, 0x8004}));
  EXPECT_EQ(lineOf(walked->front()).address, codeAt(0x8002));
  const auto empty = lines("0x8002", "0x8002");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST_F(RangeExpressions, TheStartsErrorComesFirstAndNothingIsDecoded) {
  // Both bounds are bad, so the message shows which one is evaluated first.
  const auto refused = lines("nosuchstart", "nosuchend");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("nosuchstart"), std::string::npos) << refused.error();
  const auto endRefused = lines("0x8000", "nosuchend");
  ASSERT_FALSE(endRefused);
  EXPECT_NE(endRefused.error().find("nosuchend"), std::string::npos) << endRefused.error();
  // Covers both calls above: the valid start 0x8000 in the second must not cause decoding before
  // the end has been accepted.
  EXPECT_TRUE(target_.steps.empty());
}

TEST_F(RangeExpressions, AValueThatIsNoAddressIsRefused) {
  // The literal is well formed but has no address. The whole message is compared, so its exact
  // wording is part of what is checked.
  EXPECT_EQ(lines("1.5", "0x8004"),
            std::unexpected(std::string("disassembly range is not an address")));
}

TEST(FormatInstr, PadsTheMnemonicColumnOnlyWhenThereAreOperands) {
  using Operands = std::optional<std::vector<std::string>>;
  // The mnemonic is padded to eight characters and one space at least separates it from the
  // operands: "abc" gets five spaces, "abcdefgh" and "abcdefghi" get one. An empty operand list
  // still pads, while an absent one leaves the mnemonic bare.
  const std::tuple<std::string, Operands, std::string> cases[] = {
      {"abc", std::vector<std::string>{"a", "b"}, "abc     a,b"},
      {"abcdefgh", std::vector<std::string>{"x"}, "abcdefgh x"},
      {"abcdefghi", std::vector<std::string>{"x"}, "abcdefghi x"},
      {"abc", std::nullopt, "abc"},
      {"abc", std::vector<std::string>{}, "abc     "},
  };
  for (const auto& [mnemonic, operands, text] : cases)
    EXPECT_EQ(formatInstr(mnemonic, operands), text) << mnemonic;
}

} // namespace
} // namespace vornale::debugger::kernel::disassembler
