/*
 * Pins down how the Nut's registers are read, written and listed through a core, mostly with
 * tables of cases. Small builders make the register argument and the value; each table row then
 * prepares a fresh NutState, which coreOf wraps into a Core, and the test checks the returned
 * value or the state that stateOf gives back. Refusals are compared as exact texts, so rewording
 * one in the register view means changing it here too. Later tests cover the handling of the state
 * cell, the register window's lists, the display pairs, the arrays and the types. No state passes
 * from one case to the next.
 */
#include "debugger/nut/register_view.hpp"

#include "common/show.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/rom.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::target::nut::register_view_test {
namespace {

using namespace testing;
using expression::DQT;
using frame::ViewRegisterArgument;
using frame::ViewValue;
using RegisterInteger = expression::IntegralValue<Reg, DQT>;
using RegisterAddress = expression::AddressValue<DQT>;

// Without a suffix the argument names the whole register; for the stack and the bank table, which
// need a subscript, the tests expect that form to be refused.
ViewRegisterArgument plainRegister(Reg reg) { return {reg, std::nullopt}; }
// The name goes in as spelled, with no check here, so the cases can pass upper-case names ("X",
// "WPT") that are accepted and unknown ones ("foo", "ms") that must be refused.
ViewRegisterArgument fieldOf(Reg reg, std::string name) {
  return {reg, RegisterSuffix{RegisterField{std::move(name)}}};
}
// The index is signed so that the cases can ask for element -1 and see the range check refuse it
// at the lower end too.
ViewRegisterArgument elementOf(Reg reg, std::int64_t index) {
  return {reg, RegisterSuffix{RegisterIndex{index}}};
}

// The value names no source register and has type void, so a write that uses it has nothing but
// the raw bits to go by. Values read from a core differ: they name their register and carry the
// register integer type.
ViewValue integer(std::int64_t n) {
  return RegisterInteger{std::nullopt, expression::voidType(), n};
}

// The memory kind and the bank travel inside the FullAddress. That matters for writes of PC, where
// a code address with a bank has an effect that the same bits as a data address do not have.
ViewValue address(FullAddress at) { return RegisterAddress{expression::voidPointer<DQT>(), at}; }

// Whether the type is the registers' 64-bit unsigned integer made by the
// debugger.
bool isRegisterInteger(const DQT& type) {
  // The size alone is not enough: the kind, the debugger's own type name, the absence of
  // qualifiers and the internal annotation must match as well. An unsigned 64-bit type without
  // that name therefore fails the check.
  const auto* u = std::get_if<translator::compiler::Unsigned>(&type.rawTypePart);
  return u && u->size.unBitSize == 64 &&
         u->kind == translator::clang::IntegerKind::IntegerULongLong &&
         u->ownName == std::optional<std::string>("register unsigned long long") &&
         type.rawQualifiers.empty() &&
         std::holds_alternative<expression::InternalQT>(type.rawAnnotation);
}

bool isVoidPointer(const DQT& type) {
  // The pointer part is looked up first, since the pointee can be followed only when the type is a
  // pointer; any other type ends the expression at the null result.
  const auto* p =
      std::get_if<translator::compiler::Pointer<expression::TypeAnnotation>>(&type.rawTypePart);
  return p && std::holds_alternative<translator::compiler::Void>((*p->pointee).rawTypePart) &&
         type.rawQualifiers.empty() &&
         std::holds_alternative<expression::InternalQT>(type.rawAnnotation);
}

// Page 8 holds banks 1 and 2, bank 2 active.
NutState withBankTwoOnPage8(NutState state) {
  // The banks must exist before one can be selected, because switching to a bank that the page
  // lacks is refused. The result of setBank is dereferenced, so withTwoBanks has to come first.
  state = withTwoBanks(std::move(state), 8, {{{}, {}}});
  state._mem = *simulator::setBank(state._mem, 8, 2);
  return state;
}

// The shift turns a page number into the page's first address: page 8 becomes 0x8000. A page for
// which activeBank yields nothing counts as being on the default bank, so pages with and without
// banks can be compared alike.
std::int64_t activeBankOfPage(const NutState& state, std::uint64_t page) {
  return simulator::activeBank(state._mem, page << 12).value_or(simulator::defaultBank);
}

// An integer read: its value and the width its description reports.
struct IntegerRead {
  // Signed, as the register integers are: a counter with all 64 bits set is expected as -1.
  std::int64_t value;
  // In bits, and for a field the width of the field rather than of its register: "a.x" reports 12
  // where "a" reports 56.
  std::int64_t width;
};

struct ReadCase {
  std::string what;
  // Changes the fresh state before the core is made from it, so a row sets just the members it
  // depends on.
  std::function<void(NutState&)> prepare;
  ViewRegisterArgument which;
  // The alternative decides what is checked: an IntegerRead means the read must succeed with this
  // value and width, a string means it must be refused with exactly this text.
  std::variant<IntegerRead, std::string> expected;
};

TEST(RegisterValueNut, ReadsRegistersFieldsAndElementsOrRefuses) {
  const auto none = [](NutState&) {};
  // Fourteen digits, one for each 4 bits of the 56-bit word, the leading 0 being the sign digit.
  // The fields can be read off directly: x is the last three digits, 0xBCD, and m the ten above
  // them, 0x123456789A.
  const auto aDigits = [](NutState& s) { s._a = 0x0123456789ABCD; };
  const auto twoEntries = [](NutState& s) { s._stack = {0x1234, 0x5678}; };
  // The pointer fields depend on P: with P at 2, "wpt" spans digits 0 to 2 and is 12 bits wide,
  // while with P at 20 "pt" lies outside the word and reads as 0 with width 0. A plain read of P
  // is not cut, so -1 stays -1. Element reads of the bank table accept pages 0 to 15, a wider
  // range than the pages 4 to 15 that registerArraysNut lists.
  const std::vector<ReadCase> cases = {
      {"flag input clear", [](NutState& s) { s._fi = 0; }, plainRegister(Reg::Reg_FI),
       IntegerRead{0, 16}},
      {"flag input line 0", [](NutState& s) { s._fi = 1; }, plainRegister(Reg::Reg_FI),
       IntegerRead{0x2001, 16}},
      {"timer request, timer selected",
       [](NutState& s) {
         // The selected timer's status bit 0 reads as 0x1000 in the flag input, and because a flag
         // is now set the summary bit 0x2000 joins it, which gives 0x3000.
         s._pers._active = simulator::phineasSelect;
         s._pers._phineas._status = 0x1;
       },
       plainRegister(Reg::Reg_FI), IntegerRead{0x3000, 16}},
      {"timer request, display selected",
       [](NutState& s) {
         // The same timer status with another device selected reads as 0: the request is seen
         // through the selected peripheral, and without a flag there is no summary bit either.
         s._pers._active = simulator::lcdSelect;
         s._pers._phineas._status = 0x1;
       },
       plainRegister(Reg::Reg_FI), IntegerRead{0, 16}},
      {"a.X", aDigits, fieldOf(Reg::Reg_A, "X"), IntegerRead{0xBCD, 12}},
      {"a.m", aDigits, fieldOf(Reg::Reg_A, "m"), IntegerRead{0x123456789A, 40}},
      {"a.foo", aDigits, fieldOf(Reg::Reg_A, "foo"),
       "no field foo of $a (fields: pt x wpt w pq xs m s)"},
      {"a.ms, a field of the other mnemonic set", aDigits, fieldOf(Reg::Reg_A, "ms"),
       "no field ms of $a (fields: pt x wpt w pq xs m s)"},
      {"a.p", aDigits, fieldOf(Reg::Reg_A, "p"), "no field p of $a (fields: pt x wpt w pq xs m s)"},
      {"a.WPT", [](NutState& s) { s._a = 0x0123456789ABCD, s._p = 2; }, fieldOf(Reg::Reg_A, "WPT"),
       IntegerRead{0xBCD, 12}},
      {"a", aDigits, plainRegister(Reg::Reg_A), IntegerRead{0x0123456789ABCD, 56}},
      {"a.pt with P past digit 13", [](NutState& s) { s._a = 0x0123456789ABCD, s._p = 20; },
       fieldOf(Reg::Reg_A, "pt"), IntegerRead{0, 0}},
      {"a[0]", aDigits, elementOf(Reg::Reg_A, 0), "unexpected subscript on register $a"},
      {"pc[1]", none, elementOf(Reg::PC, 1), "unexpected subscript on register $pc"},
      {"g.x", [](NutState& s) { s._g = 0xA5; }, fieldOf(Reg::Reg_G, "x"),
       "no field x of $g (it has no fields)"},
      {"pc.x", none, fieldOf(Reg::PC, "x"), "no field x of $pc (it has no fields)"},
      {"negative p", [](NutState& s) { s._p = -1; }, plainRegister(Reg::Reg_P), IntegerRead{-1, 4}},
      {"cy", [](NutState& s) { s._carry = true; }, plainRegister(Reg::CY), IntegerRead{1, 1}},
      {"dadd", [](NutState& s) { s._ram.daddValue = 0x123; }, plainRegister(Reg::DADD),
       IntegerRead{0x123, 12}},
      {"pfad", [](NutState& s) { s._pers._active = 0xFB; }, plainRegister(Reg::PFAD),
       IntegerRead{0xFB, 8}},
      {"cycles", [](NutState& s) { s._cycles = 0xFFFF'FFFF'FFFF'FFFF; }, plainRegister(Reg::Cycles),
       IntegerRead{-1, 64}},
      {"stk[1]", twoEntries, elementOf(Reg::Reg_SP, 1), IntegerRead{0x5678, 16}},
      {"stk[3] of two entries", twoEntries, elementOf(Reg::Reg_SP, 3), IntegerRead{0, 16}},
      {"stk[4]", twoEntries, elementOf(Reg::Reg_SP, 4),
       "register index 4 out of range for stack (0-3 allowed)"},
      {"stk[-1]", twoEntries, elementOf(Reg::Reg_SP, -1),
       "register index -1 out of range for stack (0-3 allowed)"},
      {"stk", twoEntries, plainRegister(Reg::Reg_SP), "missing subscript on register $stk"},
      {"stk.x", twoEntries, fieldOf(Reg::Reg_SP, "x"), "no field x of $stk (it has no fields)"},
      {"bank[2]", none, elementOf(Reg::BankStatus, 2), IntegerRead{1, 4}},
      {"bank[8] with bank 2 active", [](NutState& s) { s = withBankTwoOnPage8(std::move(s)); },
       elementOf(Reg::BankStatus, 8), IntegerRead{2, 4}},
      {"bank[16]", none, elementOf(Reg::BankStatus, 16),
       "register index 16 out of range for bank (0-15 allowed)"},
      {"bank", none, plainRegister(Reg::BankStatus), "missing subscript on register $bank"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    NutState state = newState();
    c.prepare(state);
    const Core core = coreOf(state);
    // Each row goes through both entry points, registerValueNut on the core and readRegister on
    // the bare state, so the two must agree on the value and on the wording of a refusal. The
    // width comes from readRegister, since registerValueNut gives the value alone.
    const auto value = registerValueNut(core, c.which);
    const auto reading = readRegister(stateOf(core), c.which);
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      EXPECT_EQ(value.error(), *error);
      EXPECT_EQ(reading.error(), *error);
      continue;
    }
    const IntegerRead& expected = std::get<IntegerRead>(c.expected);
    ASSERT_TRUE(value.has_value()) << value.error();
    const auto& read = std::get<RegisterInteger>(*value);
    EXPECT_EQ(read.integer, expected.value);
    // A value that was read remembers its register; for a field or an element that is the whole
    // register's name, without the suffix.
    EXPECT_EQ(read.fromRegister, c.which.treg);
    EXPECT_TRUE(isRegisterInteger(read.type));
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->description.treg, c.which.treg);
    EXPECT_EQ(reading->description.regWidth, expected.width);
    EXPECT_EQ(std::get<RegisterInteger>(reading->value).integer, expected.value);
  }
}

TEST(RegisterValueNut, ProgramCounterIsACodeAddressWithItsPagesActiveBank) {
  // Address 0x8123 lies on page 8, whose active bank is 2, so PC must read as that address in bank
  // 2 although the register itself holds just 16 bits.
  NutState state = withBankTwoOnPage8(newState());
  state._pc = 0x8123;
  const Core core = coreOf(state);
  const auto banked = std::get<RegisterAddress>(*registerValueNut(core, plainRegister(Reg::PC)));
  EXPECT_EQ(banked.address, codeAt(0x8123, 2));
  EXPECT_TRUE(isVoidPointer(banked.type));

  // Moves PC to page 0, which has no banks here. The address read afterwards must carry no bank at
  // all, which shows that the bank is looked up from the current page at each read.
  ASSERT_TRUE(setRegisterValueNut(core, plainRegister(Reg::PC), integer(0x0100)));
  const auto plain = std::get<RegisterAddress>(*registerValueNut(core, plainRegister(Reg::PC)));
  EXPECT_EQ(plain.address, codeAt(0x0100));
}

// A write and what it leaves: the state it changed, checked with
// expectations of its own, or a refusal with the state as it was.
struct WriteCase {
  std::string what;
  std::function<void(NutState&)> prepare;
  ViewRegisterArgument which;
  ViewValue value;
  // A function inspects the state after an accepted write; a string is the exact refusal text, and
  // the row then also has to leave the state unchanged.
  std::variant<std::function<void(const NutState&)>, std::string> expected;
};

TEST(SetRegisterValueNut, StoresIntoRegistersFieldsAndElementsOrRefuses) {
  const auto none = [](NutState&) {};
  const auto cOnes = [](NutState& s) { s._c = 0x11111111111111; };
  using Check = std::function<void(const NutState&)>;
  // Compares the whole stack, not one element, because a write also brings the stack to four
  // levels: missing ones are filled with 0 and those past the fourth are cut off. The expected
  // vector is captured by value, as the check runs long after this call has returned.
  const auto stackIs = [](std::vector<std::uint16_t> stack) {
    return Check([stack](const NutState& s) { EXPECT_EQ(s._stack, stack); });
  };
  // The literal is larger than the greatest signed 64-bit number, hence the cast; the value is
  // negative but keeps its bits. Cut to 56 bits, the leading 0xFF falls away and 0x11223344556677
  // remains.
  const ViewValue over56 = integer(static_cast<std::int64_t>(0xFF11'2233'4455'6677));
  const auto cIs = [](Word c) { return Check([c](const NutState& s) { EXPECT_EQ(s._c, c); }); };
  // The index refusals are worded differently from those of a read ("stack array index out of
  // range 5" against "register index 4 out of range for stack"), so the two tables cannot share
  // their texts. A field write must leave the other digits alone: with C all ones, "c.s := 9"
  // changes just the top digit. With P at 15 the field would sit in bits 60 to 63, outside the
  // word, so the write is accepted and C stays as it was.
  const std::vector<WriteCase> cases = {
      {"fi := 5", none, plainRegister(Reg::Reg_FI), integer(5),
       Check([](const NutState& s) { EXPECT_EQ(s._fi, 5); })},
      {"stk[2] of an empty stack", [](NutState& s) { s._stack = {}; }, elementOf(Reg::Reg_SP, 2),
       integer(0x1234), stackIs({0, 0, 0x1234, 0})},
      {"stk[0] of six entries", [](NutState& s) { s._stack = {1, 2, 3, 4, 5, 6}; },
       elementOf(Reg::Reg_SP, 0), integer(7), stackIs({7, 2, 3, 4})},
      {"stk[3] takes 16 bits", [](NutState& s) { s._stack = {1}; }, elementOf(Reg::Reg_SP, 3),
       integer(0x12345), stackIs({1, 0, 0, 0x2345})},
      {"stk[5]", none, elementOf(Reg::Reg_SP, 5), integer(1),
       "stack array index out of range 5 must be in 0-3 range"},
      {"stk[-1]", none, elementOf(Reg::Reg_SP, -1), integer(1),
       "stack array index out of range -1 must be in 0-3 range"},
      {"stk", none, plainRegister(Reg::Reg_SP), integer(1), "stack is an array"},
      {"stk.x", none, fieldOf(Reg::Reg_SP, "x"), integer(1),
       "no field x of $stk (it has no fields)"},
      {"bank[16]", none, elementOf(Reg::BankStatus, 16), integer(1),
       "bank array index out of range 16 must be in 0-15 range"},
      {"bank[8] := 5",
       [](NutState& s) {
         // Page 8 has banks 1 and 2 here, yet the refusal for bank 5 speaks of the range 1 to 4.
         // The range is thus judged before the question whether the page has the bank, which gives
         // the other text seen for page 9.
         s = withTwoBanks(std::move(s), 8, {{{}, {}}});
       },
       elementOf(Reg::BankStatus, 8), integer(5), "bank 5 out of range, must be in range 1 to 4"},
      {"bank[8] := 2",
       [](NutState& s) {
         s = withTwoBanks(std::move(s), 8, {{{}, {}}});
       },
       elementOf(Reg::BankStatus, 8), integer(2), Check([](const NutState& s) {
         // Page 9 was given no banks in this state, so it still reports the default bank after
         // page 8 has switched.
         EXPECT_EQ(activeBankOfPage(s, 8), 2);
         EXPECT_EQ(activeBankOfPage(s, 9), 1);
       })},
      {"bank[9] without banks", none, elementOf(Reg::BankStatus, 9), integer(2),
       "bank 2 does not exist in page 9"},
      {"bank", none, plainRegister(Reg::BankStatus), integer(1), "bank is an array"},
      {"st", none, plainRegister(Reg::Reg_ST), integer(1),
       "register $st is read-only: the status bits change only through the program's "
       "instructions"},
      {"sth", none, plainRegister(Reg::Reg_STH), integer(1),
       "register $sth is read-only: the status bits change only through the program's "
       "instructions"},
      {"cycles", none, plainRegister(Reg::Cycles), integer(1),
       "register $cycles is read-only: it counts the machine cycles the program has run"},
      {"a[0]", none, elementOf(Reg::Reg_A, 0), integer(1), "unexpected subscript on register $a"},
      {"cy := 2 keeps bit 0", [](NutState& s) { s._carry = true; }, plainRegister(Reg::CY),
       integer(2), Check([](const NutState& s) { EXPECT_FALSE(s._carry); })},
      {"cy := 3", [](NutState& s) { s._carry = false; }, plainRegister(Reg::CY), integer(3),
       Check([](const NutState& s) { EXPECT_TRUE(s._carry); })},
      {"cy := 0", none, plainRegister(Reg::CY), integer(0),
       Check([](const NutState& s) { EXPECT_FALSE(s._carry); })},
      {"g := 0x1234", none, plainRegister(Reg::Reg_G), integer(0x1234),
       Check([](const NutState& s) { EXPECT_EQ(s._g, 0x34); })},
      {"g.x", none, fieldOf(Reg::Reg_G, "x"), integer(0xABC),
       "no field x of $g (it has no fields)"},
      {"pc.x", none, fieldOf(Reg::PC, "x"), integer(0x10), "no field x of $pc (it has no fields)"},
      {"t := 0x1FF", none, plainRegister(Reg::Reg_T), integer(0x1FF),
       Check([](const NutState& s) { EXPECT_EQ(s._t, 0xFF); })},
      {"p := 20 keeps four bits", none, plainRegister(Reg::Reg_P), integer(20),
       Check([](const NutState& s) { EXPECT_EQ(s._p, 4); })},
      {"q := -3", none, plainRegister(Reg::Reg_Q), integer(-3),
       Check([](const NutState& s) { EXPECT_EQ(s._q, 13); })},
      {"pactive := 0", none, plainRegister(Reg::PActive), integer(0),
       Check([](const NutState& s) { EXPECT_FALSE(s._p_active); })},
      {"hexmode := 0", none, plainRegister(Reg::HexMode), integer(0),
       Check([](const NutState& s) { EXPECT_FALSE(s._hexmode); })},
      {"dadd := 0x1234", none, plainRegister(Reg::DADD), integer(0x1234),
       Check([](const NutState& s) {
         // 0x1234 is cut to 12 bits. The data memories must not change, since writing the address
         // register selects a location and stores nothing there.
         EXPECT_EQ(s._ram.daddValue, 0x234);
         EXPECT_EQ(s._ram.xmemories, newState()._ram.xmemories);
       })},
      {"pfad := 0x1FB keeps eight bits", none, plainRegister(Reg::PFAD), integer(0x1FB),
       Check([](const NutState& s) {
         // 0x1FB loses its ninth bit. Selecting a number under which no device is plugged in is
         // accepted, and must not add an entry to the device table.
         EXPECT_EQ(s._pers._active, 0xFB);
         EXPECT_EQ(s._pers._devices->size(), 1u); // the display alone
       })},
      {"c.x := 0xABC", cOnes, fieldOf(Reg::Reg_C, "x"), integer(0xABC), cIs(0x11111111111ABC)},
      {"c.X := 0xFABC keeps three digits", cOnes, fieldOf(Reg::Reg_C, "X"), integer(0xFABC),
       cIs(0x11111111111ABC)},
      {"c.s := 9", cOnes, fieldOf(Reg::Reg_C, "s"), integer(9), cIs(0x91111111111111)},
      {"c over 56 bits", cOnes, plainRegister(Reg::Reg_C), over56, cIs(0x11223344556677)},
      {"c.foo", cOnes, fieldOf(Reg::Reg_C, "foo"), over56,
       "no field foo of $c (fields: pt x wpt w pq xs m s)"},
      {"c.ms", cOnes, fieldOf(Reg::Reg_C, "ms"), integer(-1),
       "no field ms of $c (fields: pt x wpt w pq xs m s)"},
      {"c.p", cOnes, fieldOf(Reg::Reg_C, "p"), integer(-1),
       "no field p of $c (fields: pt x wpt w pq xs m s)"},
      {"c.pt with P at digit 15 leaves bits 56-63 clear",
       [](NutState& s) { s._c = 0x11111111111111, s._p = 15; }, fieldOf(Reg::Reg_C, "pt"),
       integer(0xF), cIs(0x11111111111111)},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    NutState state = newState();
    c.prepare(state);
    const Core core = coreOf(state);
    // Taken before the write, from the same core, so that a refusal can be checked against the
    // complete shown state. The memory and the stack are compared as values on top of that.
    const std::string before = common::show(stateOf(core));
    const auto written = setRegisterValueNut(core, c.which, c.value);
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      EXPECT_EQ(written.error(), *error);
      EXPECT_EQ(common::show(stateOf(core)), before);
      EXPECT_EQ(stateOf(core)._mem, state._mem);
      EXPECT_EQ(stateOf(core)._stack, state._stack);
      continue;
    }
    ASSERT_TRUE(written.has_value()) << written.error();
    // The check gets the state as the cell holds it after the write, so it sees what was stored
    // and not what a read would make of it.
    std::get<Check>(c.expected)(stateOf(core));
  }
}

TEST(SetRegisterValueNut, WrittenFlagInputReadsBackWithTheSummaryBit) {
  const Core core = coreOf(newState());
  // What is stored is the plain 5, as the write table above checks; the 0x2000 is added when the
  // register is read. A debugger user thus sees 0x2005 after writing 5.
  ASSERT_TRUE(setRegisterValueNut(core, plainRegister(Reg::Reg_FI), integer(5)));
  EXPECT_EQ(std::get<RegisterInteger>(*registerValueNut(core, plainRegister(Reg::Reg_FI))).integer,
            0x2005);
}

// A register holds what fits its width and reads back as it holds it.
TEST(SetRegisterValueNut, WrittenRegistersReadBackCutToTheirWidth) {
  struct CutCase {
    ViewRegisterArgument which;
    std::int64_t written;
    std::int64_t readBack;
  };
  // The flags keep bit 0, so 2 becomes 0 and -1 becomes 1; the four-bit pointers keep the lowest
  // digit, so 99, which is 0x63, becomes 3. The flag input has two steps: 0x14001 is cut to
  // 0x4001, and the summary bit turns that into 0x6001 on reading. PC has no row because it reads
  // back as an address, not as an integer.
  const std::vector<CutCase> cases = {
      {plainRegister(Reg::CY), 2, 0},
      {plainRegister(Reg::CY), 3, 1},
      {plainRegister(Reg::PActive), 2, 0},
      {plainRegister(Reg::HexMode), -1, 1},
      {plainRegister(Reg::Reg_P), 20, 4},
      {plainRegister(Reg::Reg_Q), 99, 3},
      {plainRegister(Reg::Reg_G), 0x1234, 0x34},
      {plainRegister(Reg::Reg_T), -1, 0xFF},
      {plainRegister(Reg::DADD), 0x1234, 0x234},
      {plainRegister(Reg::PFAD), 0x1FF, 0xFF},
      {plainRegister(Reg::Reg_FI), 0x14001, 0x6001},
      {plainRegister(Reg::Reg_A), -1, 0xFFFFFFFFFFFFFF},
      {fieldOf(Reg::Reg_B, "x"), 0xFFF1, 0xFF1},
      {elementOf(Reg::Reg_SP, 1), 0x12345, 0x2345},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(common::show(c.which) + " := " + std::to_string(c.written));
    const Core core = coreOf(newState());
    ASSERT_TRUE(setRegisterValueNut(core, c.which, integer(c.written)));
    EXPECT_EQ(std::get<RegisterInteger>(*registerValueNut(core, c.which)).integer, c.readBack);
  }
}

TEST(SetRegisterValueNut, ProgramCounterTakesRawBitsOrACodeAddressWithItsBank) {
  struct PcCase {
    std::string what;
    ViewValue value;
    std::uint16_t pc;
    std::int64_t bankOfPage8;
    std::int64_t bankOfPage9;
  };
  // PC takes the low 16 bits in each form: 0x18000 gives 0x8000 and 0x12345 gives 0x2345. The bank
  // switches just for a code address that names one; the data address names bank 2 as well and
  // must leave both pages on bank 1.
  const std::vector<PcCase> cases = {
      {"integer", integer(0x18000), 0x8000, 1, 1},
      {"data address", address(FullAddress{Address{0x12345}, MemoryKind::Data, Bank{2}}), 0x2345, 1,
       1},
      {"code address without bank", address(codeAt(0x8010)), 0x8010, 1, 1},
      // The bank-enable switch takes the page's partner along.
      {"code address with bank 2", address(codeAt(0x8010, 2)), 0x8010, 2, 2},
  };
  for (const PcCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Pages 8 and 9 both get two banks, so that a switch of page 9 along with page 8 can be seen;
    // with page 8 alone banked, page 9 would report bank 1 in either case.
    NutState state = withTwoBanks(newState(), 8, {{{}, {}}});
    state = withTwoBanks(std::move(state), 9, {{{}, {}}});
    const Core core = coreOf(std::move(state));
    ASSERT_TRUE(setRegisterValueNut(core, plainRegister(Reg::PC), c.value));
    const NutState after = stateOf(core);
    EXPECT_EQ(after._pc, c.pc);
    EXPECT_EQ(activeBankOfPage(after, 8), c.bankOfPage8);
    EXPECT_EQ(activeBankOfPage(after, 9), c.bankOfPage9);
  }
}

TEST(SetRegisterValueNut, RecordValueIsAnInternalErrorWithTheStateUnchanged) {
  NutState state = newState();
  state._g = 0x12;
  const Core core = coreOf(std::move(state));
  // A record has no single number behind it, so there are no raw bits to store. This is a mistake
  // of the caller and not of the user, hence an internal error in place of a refusal text.
  const ViewValue record = expression::RecordValue<DQT>{expression::voidType(), {1, 2}};
  EXPECT_TRUE(internalErrorOf([&] {
                (void)setRegisterValueNut(core, plainRegister(Reg::Reg_G), record);
              }).has_value());
  EXPECT_EQ(stateOf(core)._g, 0x12);
}

TEST(RegisterViewNut, WaitsForTheCellAndPutsTheStateBackAfterAFailure) {
  // One read and one write stand for the two kinds of access, and both are used for the waiting
  // check and for the failure check. Their results are discarded, because what counts here is how
  // the cell is treated and not the value.
  const auto readPc = [](const Core& core) {
    (void)registerValueNut(core, plainRegister(Reg::PC));
  };
  const auto selectBank = [](const Core& core) {
    (void)setRegisterValueNut(core, elementOf(Reg::BankStatus, 8), integer(1));
  };
  EXPECT_TRUE(waitsWhileCellHeld(readPc));
  EXPECT_TRUE(waitsWhileCellHeld(selectBank));
  EXPECT_TRUE(waitsWhileCellHeld([](const Core& core) { (void)registerValuesNut(core); }));
  EXPECT_TRUE(waitsWhileCellHeld([](const Core& core) { (void)registerArraysNut(core); }));
  EXPECT_TRUE(failureLeavesTheStateInItsCell(readPc));
  EXPECT_TRUE(failureLeavesTheStateInItsCell(selectBank));
}

TEST(RegisterValuesNut, ListsTheScalarRegistersInWindowOrderWithTheirDescriptions) {
  struct Listed {
    Reg reg;
    std::int64_t width;
    std::optional<std::string> shownOne; // the text of 1, for registers with a display pair
  };
  // The order is part of the contract: the loop compares position by position, and the indexes
  // used at the end of the test rest on it. A register added or moved in the window has to be
  // added or moved here as well. An empty last member means that the register must have no display
  // pair.
  const std::vector<Listed> expected = {
      {Reg::PC, 16, {}},
      {Reg::CY, 1, "yes"},
      {Reg::Reg_A, 56, "0.0000000000.001"},
      {Reg::Reg_B, 56, "0.0000000000.001"},
      {Reg::Reg_C, 56, "0.0000000000.001"},
      {Reg::Reg_M, 56, "0.0000000000.001"},
      {Reg::Reg_N, 56, "0.0000000000.001"},
      {Reg::Reg_G, 8, {}},
      {Reg::Reg_T, 8, {}},
      {Reg::Reg_ST, 8, {}},
      {Reg::Reg_STH, 8, {}},
      {Reg::Reg_FI, 16, {}},
      {Reg::Reg_P, 4, {}},
      {Reg::Reg_Q, 4, {}},
      {Reg::PActive, 1, "yes"},
      {Reg::HexMode, 1, "yes"},
      {Reg::Cycles, 64, {}},
      {Reg::DADD, 12, {}},
      {Reg::PFAD, 8, {}},
  };
  // Registers spread over the list get values that differ from each other, so a value paired with
  // the wrong description would show up.
  NutState state = newState();
  state._pc = 0x0123;
  state._a = 0xA;
  state._n = 0xE;
  state._g = 0x6;
  state._sth = 0x3F;
  state._q = 9;
  state._cycles = 77;
  const auto listed = registerValuesNut(coreOf(state));
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [description, value] = listed[i];
    EXPECT_EQ(description.treg, expected[i].reg);
    EXPECT_EQ(description.regWidth, expected[i].width);
    // Asserted, not just expected, because the next step dereferences the expected text whenever
    // the description has a pair.
    ASSERT_EQ(description.regPrettyPrint.has_value(), expected[i].shownOne.has_value());
    if (description.regPrettyPrint) {
      EXPECT_EQ(description.regPrettyPrint->first(1), *expected[i].shownOne);
    }
  }
  EXPECT_EQ(std::get<RegisterAddress>(listed[0].second).address, codeAt(0x0123));
  // Valid for the entries after the first; PC's value at index 0 is an address, for which std::get
  // would throw.
  const auto integerAt = [&](std::size_t i) {
    return std::get<RegisterInteger>(listed[i].second).integer;
  };
  EXPECT_EQ(integerAt(2), 0xA);
  EXPECT_EQ(integerAt(6), 0xE);
  EXPECT_EQ(integerAt(7), 0x6);
  EXPECT_EQ(integerAt(10), 0x3F);
  EXPECT_EQ(integerAt(13), 9);
  EXPECT_EQ(integerAt(16), 77);
}

// The display pairs as the register window finds them: CY's and A's.
RegisterPrettyPrint displayOf(Reg reg) {
  // Ask just for a register whose description has a pair, since the optional is dereferenced. A
  // register that is not in the list gives a pair of empty functions.
  for (const auto& [description, value] : registerValuesNut(coreOf(newState())))
    if (description.treg == reg)
      return *description.regPrettyPrint;
  return {};
}

TEST(RegisterDisplayNut, FlagsShowAsNoAndYesAndReadYesFromAnInitialY) {
  // The pair's first function turns a number into text, its second turns text into a number.
  // Reading looks at the first character alone, in either case: "yellow" gives 1, while "true" and
  // " y" give 0, so leading blanks are not skipped.
  const RegisterPrettyPrint flag = displayOf(Reg::CY);
  EXPECT_EQ(flag.first(0), "no");
  EXPECT_EQ(flag.first(1), "yes");
  for (const std::string text : {"Yes", "y", "yellow"})
    EXPECT_EQ(flag.second(text), 1u) << text;
  for (const std::string text : {"no", "true", "", " y"})
    EXPECT_EQ(flag.second(text), 0u) << text;
}

TEST(RegisterDisplayNut, WordsShowSignMantissaAndExponentAndReadTheirHexDigits) {
  const RegisterPrettyPrint word = displayOf(Reg::Reg_A);
  // The 14 digits are split as one for the sign, ten for the mantissa and three for the exponent,
  // with leading zeros kept, so that the text has the same length for each word.
  EXPECT_EQ(word.first(0x0123456789abcd), "0.123456789a.bcd");
  EXPECT_EQ(word.first(0), "0.0000000000.000");
  // Characters that are not hex digits are passed over, which lets the dotted form that is shown
  // be typed back in and give the same word. A text without any hex digit reads as 0 and is not an
  // error.
  EXPECT_EQ(word.second("12 34"), 0x1234u);
  EXPECT_EQ(word.second("xyz"), 0u);
  EXPECT_EQ(word.second(""), 0u);
  EXPECT_EQ(word.second("0.123456789A.bcd"), 0x0123456789abcdu);
}

TEST(RegisterArraysNut, StackEntriesAsAddressesThenTheBankOfEachPage) {
  NutState state = withBankTwoOnPage8(newState());
  // An empty stack still has to show four elements, each as address 0.
  state._stack = {};
  const Core empty = coreOf(state);
  const auto arrays = registerArraysNut(empty);
  ASSERT_EQ(arrays.size(), 2u);
  const auto& stack = arrays[0];
  EXPECT_EQ(stack._arrayRegister.treg, Reg::Reg_SP);
  EXPECT_EQ(stack._arrayRegister.regWidth, 16);
  ASSERT_EQ(stack._valueArray.size(), 4u);
  // In the array view a level is a code address of type void pointer, whereas reading "$stk[1]" on
  // its own gives an integer.
  for (const auto& [index, value] : stack._valueArray) {
    EXPECT_EQ(std::get<RegisterAddress>(value).address, codeAt(0)) << index;
    EXPECT_TRUE(isVoidPointer(std::get<RegisterAddress>(value).type)) << index;
  }
  EXPECT_EQ(stack._suffixPrinter(2), "[2]");

  const auto& banks = arrays[1];
  EXPECT_EQ(banks._arrayRegister.treg, Reg::BankStatus);
  EXPECT_EQ(banks._arrayRegister.regWidth, 2);
  EXPECT_EQ(banks._suffixPrinter(12), "[12]");
  // The elements are keyed by page number and not by position, so the first key is 4. Collecting
  // the keys checks both which pages are listed and their order.
  std::vector<std::uint64_t> pages;
  for (const auto& [page, value] : banks._valueArray) {
    pages.push_back(page);
    // The bank number as an address of page 0, which has no banks.
    EXPECT_EQ(std::get<RegisterAddress>(value).address, codeAt(page == 8 ? 2 : 1)) << page;
  }
  EXPECT_EQ(pages, (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// Four elements at every depth, so that the register numbers after the
// stack mean the same registers at every stop.
TEST(RegisterArraysNut, StackElementsAreTheFourLevelsWhateverTheDepth) {
  struct StackCase {
    std::vector<std::uint16_t> stack;
    std::vector<FullAddress> elements;
  };
  // In the third row 0x8010 lies on page 8 and so carries its active bank 2, while 0x1234 on page
  // 1 carries none. In the last row the fifth and sixth entries are left out of the view.
  const std::vector<StackCase> cases = {
      {{}, {codeAt(0), codeAt(0), codeAt(0), codeAt(0)}},
      {{0x1234}, {codeAt(0x1234), codeAt(0), codeAt(0), codeAt(0)}},
      {{0x1234, 0x8010}, {codeAt(0x1234), codeAt(0x8010, 2), codeAt(0), codeAt(0)}},
      {{1, 2, 3, 4}, {codeAt(1), codeAt(2), codeAt(3), codeAt(4)}},
      {{1, 2, 3, 4, 5, 6}, {codeAt(1), codeAt(2), codeAt(3), codeAt(4)}},
  };
  for (const StackCase& c : cases) {
    NutState state = withBankTwoOnPage8(newState());
    state._stack = c.stack;
    const auto stack = registerArraysNut(coreOf(state))[0];
    std::vector<FullAddress> elements;
    std::uint64_t next = 0;
    for (const auto& [index, value] : stack._valueArray) {
      // The keys must count up from 0 without gaps, as they are the subscripts the user types.
      EXPECT_EQ(index, next++);
      elements.push_back(std::get<RegisterAddress>(value).address);
    }
    EXPECT_EQ(elements, c.elements) << c.stack.size();
  }
}

TEST(RegisterTypeNut, ProgramCounterIsVoidPointerEveryOtherRegisterTheRegisterInteger) {
  EXPECT_TRUE(isVoidPointer(registerTypeNut(Reg::PC)));
  // The sample includes the stack and the bank table: their elements, read one at a time, have
  // this type too, although the array view gives them as addresses.
  for (const Reg reg : {Reg::Reg_SP, Reg::BankStatus, Reg::Cycles, Reg::Reg_A, Reg::CY})
    EXPECT_TRUE(isRegisterInteger(registerTypeNut(reg))) << common::show(reg);
}

TEST(CpuModeShow, ConstructorNameAlsoInsideALargerStructure) {
  // The bare name, with no type in front, is what must also appear inside an optional, after
  // "Just", and inside a vector, where commas stand without blanks.
  EXPECT_EQ(common::show(CpuMode::BugCY), "BugCY");
  EXPECT_EQ(common::show(std::optional<CpuMode>(CpuMode::BugCY)), "Just BugCY");
  EXPECT_EQ(common::show(std::vector<CpuMode>{CpuMode::Safe, CpuMode::LastCall}),
            "[Safe,LastCall]");
  EXPECT_EQ(CpuMode::BugPT, CpuMode::BugPT);
  EXPECT_NE(CpuMode::BugPT, CpuMode::BugCY);
}

} // namespace
} // namespace vornale::debugger::target::nut::register_view_test
