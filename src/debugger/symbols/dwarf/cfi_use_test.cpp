/*
 * Checks the call-frame row lookup from end to end: small frame sections are put together byte by
 * byte, read into a table and asked for the row at a code address, which is then compared as text.
 * Registers hold fixed contents and a fake evaluator answers the rules' expressions, so the
 * expected rows can be worked out by hand. Later tests swap in the real evaluator, whose
 * call-frame operation runs the same lookup again, and a section made by the writer, whose
 * relocations are filled in before it is read.
 */
#include "debugger/symbols/dwarf/cfi_use.hpp"

#include "debugger/symbols/dwarf/expression_evaluate.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/frame_info.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Test values are annotated with a type name.
template <> struct vornale::debugger::expression::VoidPointerOf<std::string> {
  static std::string value() { return "void *"; }
};

namespace vornale::file::dwarf {
namespace {

using cfi_testing::reg;
using cfi_testing::TestReg;
using debugger::Bank;
using debugger::FullAddress;
using debugger::MemoryKind;
using translator::clang::Endian;
using V = EvalValue<TestReg, std::string>;
using Int = debugger::expression::IntegralValue<TestReg, std::string>;
using Row = RowCFI<TestReg, V>;
using Lookup = std::expected<std::optional<Row>, std::string>;

// An absent bank does not stand for bank 0: the bank test expects an address without one to miss a
// range that lies in bank 0.
FullAddress code(std::uint64_t n, std::optional<Bank> bank = std::nullopt) {
  return FullAddress{debugger::Address{n}, MemoryKind::Code, bank};
}

V integer(std::int64_t n) { return Int{std::nullopt, "generic", n}; }

// Takes the low byte first, so the result is little-endian whatever the host: 0x100 becomes 00 01
// 00 00.
std::string le32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::string bytes(const std::string& hex) { return hex.empty() ? "" : test_bytes::unhex(hex); }

// The length counts the body alone, without its own four bytes.
std::string entry(const std::string& body) {
  return le32(static_cast<std::uint32_t>(body.size())) + body;
}

// A CIE (one-byte factors) and an FDE; instructions in hex.
std::string cie(const std::string& instructions, int codeFactor = 1, int dataFactor = 1) {
  // Masking to seven bits makes a small negative data factor a one-byte signed LEB128: -4 becomes
  // 0x7C, whose bit 6 is the sign. This holds for -64 to 63 only. The zero is added as a char
  // because an empty-looking string literal would add no byte.
  return entry(le32(0xFFFFFFFF) + bytes("04 00 04 00") + static_cast<char>(codeFactor) +
               static_cast<char>(dataFactor & 0x7F) + '\0' + bytes(instructions));
}
std::string fde(std::uint32_t ciePointer, std::uint32_t start, std::uint32_t range,
                const std::string& instructions) {
  // The CIE pointer is an offset into the section, so a CIE placed first is named by 0. The range
  // is a length, not an end: 0x100 with 0x20 covers 0x100 up to but not including 0x120.
  return entry(le32(ciePointer) + le32(start) + le32(range) + bytes(instructions));
}

CfiLookup<TestReg> read(
    const std::string& section,
    const AddressConverter& toAddress = [](std::uint64_t n) { return code(n); }) {
  translator::assembler::AsConfig<TestReg> config{};
  // Has to agree with le32, which lays out the length, pointer and address fields.
  config.endian = Endian::LittleEndian;
  const auto table =
      readDebugFrame<TestReg>(registerOfOrdinal<TestReg>, config, toAddress, section);
  // The error is streamed only when the check fails, so error() is not called on a table that was
  // read. The test then goes on with an empty table instead of dereferencing the error.
  EXPECT_TRUE(table) << table.error();
  return table ? *table : CfiLookup<TestReg>{};
}

// Registers hold 1000 + their number; register 9 cannot be read.
std::expected<V, std::string> registerValue(const TestReg& r) {
  if (r == reg(9))
    return std::unexpected("no register 9 here");
  return integer(1000 + static_cast<int>(r));
}

// The evaluator records every initial stack and answers 77 (or fails on a
// lone DW_OP_nop).
struct FakeEvaluator {
  std::vector<std::vector<V>> stacks;
  // The returned function points at this object, which must outlive it and stay in place. Use a
  // fresh evaluator for each lookup whose stacks are to be counted.
  CfiEvaluator<V> function() {
    return [this](const std::vector<V>& initial,
                  const XDwarfExpr<RefDIE>& e) -> std::expected<V, std::string> {
      // Recorded before the failure check, so a failing expression leaves its stack behind too.
      stacks.push_back(initial);
      if (e.ops.size() == 1 && e.ops[0].kind == OpKind::DW_OP_nop)
        return std::unexpected("evaluator says no");
      return integer(77);
    };
  }
};

// The row's text: the CFA rule, then every register rule.
std::string text(const Lookup& r) {
  // Two absences are nested in a lookup: the outer one is an error, the inner one means that no
  // row covers the address. A row without a CFA rule is neither and prints as "cfa -".
  if (!r)
    return r.error();
  if (!*r)
    return "none";
  const Row& row = **r;
  std::string out = "cfa ";
  if (!row._cfa)
    out += "-";
  else if (const auto* d = std::get_if<CFA_RegDisp<TestReg>>(&*row._cfa))
    out += "r" + std::to_string(static_cast<int>(d->reg)) + "+" + std::to_string(d->displacement);
  else
    out +=
        "value " + std::to_string(std::get<Int>(std::get<CFA_Value<V>>(*row._cfa).value).integer);
  // Follows the row's own order; the expected texts count on ascending register numbers. The sign
  // of a negative number is kept as it is, so a CFA displacement of -8 reads "r2+-8".
  for (const auto& [r, rule] : row._rrules) {
    out += "; r" + std::to_string(static_cast<int>(r)) + " " + std::string(ruleName(rule));
    std::visit(common::overloaded{
                   [&](const RR_Offset& x) { out += " " + x.n.get_str(); },
                   [&](const RR_ValOffset& x) { out += " " + x.n.get_str(); },
                   [&](const RR_OffsetInc& x) { out += " " + x.n.get_str(); },
                   [&](const RR_Register<TestReg>& x) {
                     out += " r" + std::to_string(static_cast<int>(x.reg));
                   },
                   [&](const RR_Expr<V>& x) {
                     out += " " + std::to_string(std::get<Int>(x.expr).integer);
                   },
                   [&](const RR_ValExpr<V>& x) {
                     out += " " + std::to_string(std::get<Int>(x.expr).integer);
                   },
                   [](const auto&) {},
               },
               rule);
  }
  return out;
}

Lookup lookUp(const CfiLookup<TestReg>& table, const FullAddress& at) {
  FakeEvaluator evaluator;
  return table.lookup<V>(registerValue, evaluator.function(), at);
}

// The last field is the expected outcome as text, be it a row, "none" or an error; the call-frame
// test puts a plain CFA number there.
struct Case {
  std::string name;
  std::string section;
  std::uint64_t address;
  std::string row;
};

const std::string defCfaR1 = "0c 01 00";

TEST(CfiRowLookup, RowsAtAddresses) {
  const std::string plainCie = cie(defCfaR1);
  // An empty second argument selects the plain CIE. Either way the CIE sits at offset 0, where the
  // FDE's pointer of 0 finds it, and the FDE covers 0x100 to 0x11F.
  const auto withFde = [&](const std::string& instructions, std::string c = "") {
    return (c.empty() ? cie(defCfaR1) : c) + fde(0, 0x100, 0x20, instructions);
  };
  // A row holds from the address its advance reaches: with code factor 4 an advance of 2 leads to
  // 0x100 + 2 * 4 = 0x108, so 0x107 still shows the row before. Restoring a saved state brings
  // back the register rules but not the CFA: r5 returns from 8 to 4 while the displacement of 16
  // set in between stays. Location changes are followed in written order, even backwards: 0x104,
  // then 0x102, then an advance of 4 to 0x106, where the displacement is 24.
  const std::vector<Case> cases = {
      {"the row before an advance", withFde("41 0e 08"), 0x100, "cfa r1+0"},
      {"the row after it", withFde("41 0e 08"), 0x101, "cfa r1+8"},
      {"code factor 2", withFde("41 0e 08", cie(defCfaR1, 2)), 0x101, "cfa r1+0"},
      {"code factor 4 moves an advance of 2 by 8", withFde("42 0e 08", cie(defCfaR1, 4)), 0x107,
       "cfa r1+0"},
      {"... and reaches at 8", withFde("42 0e 08", cie(defCfaR1, 4)), 0x108, "cfa r1+8"},
      {"offset scaled by 4", withFde("83 02", cie(defCfaR1, 1, 4)), 0x100,
       "cfa r1+0; r3 RR_Offset 8"},
      {"offset scaled by -4", withFde("83 02", cie(defCfaR1, 1, -4)), 0x100,
       "cfa r1+0; r3 RR_Offset -8"},
      {"val_offset, register, undefined, same value, offset_inc",
       withFde("14 02 01 09 03 04 07 05 08 06 1c 07 7f", cie(defCfaR1, 1, -4)), 0x100,
       "cfa r1+0; r2 RR_ValOffset -4; r3 RR_Register r4; r5 RR_Undefined; r6 RR_SameValue; "
       "r7 RR_OffsetInc 4"},
      {"def_cfa_sf scaled", withFde("12 02 02", cie(defCfaR1, 1, -4)), 0x100, "cfa r2+-8"},
      {"def_cfa not scaled", withFde("0c 02 02", cie(defCfaR1, 1, -4)), 0x100, "cfa r2+2"},
      {"def_cfa_offset_sf scaled", withFde("13 03", cie(defCfaR1, 1, -4)), 0x100, "cfa r1+-12"},
      {"def_cfa_register keeps the displacement", withFde("0e 06 0d 04"), 0x100, "cfa r4+6"},
      {"remember and restore keep the CFA", withFde("85 01 0a 85 02 0e 10 0b", cie(defCfaR1, 1, 4)),
       0x100, "cfa r1+16; r5 RR_Offset 4"},
      {"restore_state with nothing saved", withFde("0b"), 0x100,
       "CFI empty stack on restore_state"},
      {"a stack left by the CIE", cie("0c 01 00 85 01 0a 85 02") + fde(0, 0x100, 0x20, "0b"), 0x100,
       "cfa r1+0; r5 RR_Offset 1"},
      {"restore of a register the CIE gave a rule",
       cie("0c 01 00 85 01") + fde(0, 0x100, 0x20, "85 03 c5"), 0x100, "cfa r1+0; r5 RR_Offset 1"},
      {"restore of one it did not", withFde("85 03 c5"), 0x100, "cfa r1+0"},
      {"restore inside the CIE removes", cie("0c 01 00 85 01 c5") + fde(0, 0x100, 0x20, ""), 0x100,
       "cfa r1+0"},
      {"restore_extended", cie("0c 01 00 85 01") + fde(0, 0x100, 0x20, "85 03 06 05"), 0x100,
       "cfa r1+0; r5 RR_Offset 1"},
      {"expression before any CFA rule", cie("") + fde(0, 0x100, 0x20, "10 05 01 31"), 0x100,
       "CFI no known CFA"},
      {"val_expression before any CFA rule", cie("") + fde(0, 0x100, 0x20, "16 05 01 31"), 0x100,
       "CFI no known CFA"},
      {"def_cfa_offset and def_cfa_register before any CFA rule",
       cie("") + fde(0, 0x100, 0x20, "0e 08 0d 02 13 01"), 0x100, "cfa -"},
      {"... and after def_cfa_expression", withFde("0f 01 31 0e 08 0d 02 13 01"), 0x100,
       "cfa value 77"},
      {"expression rules hold the value", withFde("10 05 01 31 16 06 01 31"), 0x100,
       "cfa r1+0; r5 RR_Expr 77; r6 RR_ValExpr 77"},
      {"a failing CFA register read", cie("0c 09 00") + fde(0, 0x100, 0x20, "16 05 01 31"), 0x100,
       "no register 9 here"},
      {"a failing evaluator", withFde("16 05 01 96"), 0x100, "evaluator says no"},
      {"a failing evaluator in def_cfa_expression", withFde("0f 01 96"), 0x100,
       "evaluator says no"},
      {"an expression naming an entry", withFde("16 05 05 99 00 00 00 00"), 0x100,
       "DIE reference(s) where not allowed"},
      {"set_loc to the address goes on", withFde("01 08 01 00 00 0e 08"), 0x108, "cfa r1+8"},
      {"set_loc past it stops", withFde("01 08 01 00 00 0e 08"), 0x107, "cfa r1+0"},
      {"set_loc backwards is followed",
       withFde("01 04 01 00 00 0e 08 01 02 01 00 00 0e 10 44 0e 18"), 0x106, "cfa r1+24"},
      {"an advance in the CIE ends that walk only",
       cie("0c 01 00 41 0e 04") + fde(0, 0x100, 0x20, "0d 02"), 0x100, "cfa r2+0"},
      {"the last address of the FDE", withFde("41 0e 08"), 0x11F, "cfa r1+8"},
      {"the end of the FDE", withFde("41 0e 08"), 0x120, "none"},
      {"a gap before a later FDE", withFde("") + fde(0, 0x200, 0x10, ""), 0x150, "none"},
      {"the later FDE", withFde("") + fde(0, 0x200, 0x10, ""), 0x200, "cfa r1+0"},
      {"below every FDE", withFde(""), 0xFF, "none"},
      {"a dangling CIE pointer", plainCie + fde(0x40, 0x100, 0x20, "0e 08"), 0x100, "none"},
      {"past the last location change: the last row", withFde("44"), 0x105, "cfa r1+0"},
      {"... with a rule after it", withFde("44 0e 08"), 0x105, "cfa r1+8"},
      {"an FDE without instructions: the CIE's row", withFde(""), 0x110, "cfa r1+0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(lookUp(read(c.section), code(c.address))), c.row) << c.name;
}

TEST(CfiRowLookup, TheEvaluatorGetsTheCfaAlone) {
  // Three expressions run in written order: a value rule for r5, the CFA's own expression, then a
  // rule for r6. The first starts from r1 + 4 = 1001 + 4 = 1005, the second from nothing.
  const auto table =
      read(cie("0c 01 04") + fde(0, 0x100, 0x20, "16 05 01 31 0f 01 31 10 06 01 31"));
  FakeEvaluator evaluator;
  const auto row = table.lookup<V>(registerValue, evaluator.function(), code(0x100));
  ASSERT_TRUE(row) << row.error();
  // The counts are asserted, not merely expected, because the indexing below would run past the
  // end if one were short.
  ASSERT_EQ(evaluator.stacks.size(), 3U);
  ASSERT_EQ(evaluator.stacks[0].size(), 1U);
  EXPECT_EQ(std::get<Int>(evaluator.stacks[0][0]).integer, 1005);
  EXPECT_TRUE(evaluator.stacks[1].empty());
  // After def_cfa_expression the CFA is the computed value itself.
  ASSERT_EQ(evaluator.stacks[2].size(), 1U);
  EXPECT_EQ(std::get<Int>(evaluator.stacks[2][0]).integer, 77);
}

TEST(CfiRowLookup, ARecordInTheCfaRegisterIsAnError) {
  // The value rule needs the CFA to start from, which forces the lookup to read r1 and add to it;
  // a record cannot be added to, even with a displacement of 0.
  const auto table = read(cie("0c 01 00") + fde(0, 0x100, 0x20, "16 05 01 31"));
  FakeEvaluator evaluator;
  const CfiRegisterValue<TestReg, V> records = [](const TestReg&) -> std::expected<V, std::string> {
    return debugger::expression::RecordValue<std::string>{"struct", {1}};
  };
  EXPECT_EQ(text(table.lookup<V>(records, evaluator.function(), code(0x100))),
            "CFI CFA register holds a record value");
}

// Addresses 0x1000 and up are bank 1 of the same numbers.
FullAddress banked(std::uint64_t n) {
  // The section holds plain numbers, so the bank has to be folded into them: 0x1180 becomes
  // address 0x180 in bank 1.
  return n >= 0x1000 ? code(n - 0x1000, Bank{1}) : code(n, Bank{0});
}

TEST(CfiRowLookup, AnFdeServesOnlyItsOwnBank) {
  // Bank 0 covers 0x100-0x120 with r1+8; bank 1 covers 0x180-0x1A0 with r1+16.
  const auto table =
      read(cie(defCfaR1) + fde(0, 0x100, 0x20, "0e 08") + fde(0, 0x1180, 0x20, "0e 10"), banked);
  const std::vector<std::pair<FullAddress, std::string>> cases = {
      {code(0x110, Bank{0}), "cfa r1+8"},  {code(0x190, Bank{0}), "none"},
      {code(0x190, Bank{1}), "cfa r1+16"}, {code(0x110, Bank{1}), "none"},
      {code(0x110, Bank{2}), "none"},      {code(0x110), "none"},
  };
  for (const auto& [at, row] : cases)
    EXPECT_EQ(text(lookUp(table, at)), row) << at._address._unAddress;
}

// The evaluator's context whose row lookup runs the table's lookup with the
// real evaluator nested in it.
struct Frame {
  CfiLookup<TestReg> table;
  FullAddress pc;
  // The row lookup captures this frame, so the context must not outlive it.
  EvalContextDWARF<TestReg, std::string> context() const {
    EvalContextDWARF<TestReg, std::string> c;
    c.registerValue = registerValue;
    c.readMemory = [](const FullAddress& a,
                      std::int64_t) -> std::expected<std::int64_t, std::string> {
      return static_cast<std::int64_t>(a._address._unAddress) * 2;
    };
    // Closes the loop: an expression in a row is run by the evaluator that asked for the row, and
    // may ask for it again.
    c.lookupRowCFI = [this](const EvalContextDWARF<TestReg, std::string>::NestedEvaluator& nested) {
      return table.lookup<V>(registerValue, nested, pc);
    };
    c.genericType = "generic";
    // Integers are passed on unfitted, so no sum is cut to a type's width.
    c.typeValue = [](const std::string&, std::int64_t n) { return n; };
    c.lookupType = [](const RefDIE&) { return std::optional<std::string>(); };
    return c;
  }
  std::string cfa() const {
    const XDwarfExpr<RefDIE> e = DwarfExpr<RefDIE>({op<RefDIE>(OpKind::DW_OP_call_frame_cfa)});
    // No initial stack and no machine addresses are supplied: an expression that used DW_OP_addrx
    // here would end in an error.
    const auto r = evaluate<TestReg, std::string>(
        registerOfOrdinal<TestReg>, [](MachineAddress) { return std::nullopt; }, context(), {}, e);
    if (!r)
      return r.error();
    return std::to_string(
        std::get<Int>(std::get<ResultValue<TestReg, std::string>>(*r).value).integer);
  }
};

TEST(CfiRowLookup, CallFrameCfaEvaluatesThroughTheLookup) {
  // The register rule gives 1001 + 12 = 1013. In the last case each evaluation asks for the row
  // whose rule asks for the CFA again, until 16 are nested and the next is refused. The message
  // appears with its prefix once, since every level on the way out replaces the lookup's error
  // with the same text.
  const std::vector<Case> cases = {
      {"a register rule", cie("0c 01 04") + fde(0, 0x100, 0x20, "41 0e 0c"), 0x101, "1013"},
      // breg2 -2: 1002 - 2
      {"an expression rule", cie("0c 01 04") + fde(0, 0x100, 0x20, "0f 02 72 7e"), 0x100, "1000"},
      {"an expression leading back into call_frame_cfa",
       cie("0c 01 04") + fde(0, 0x100, 0x20, "0f 01 9c"), 0x100,
       "DWARF expression evaluator: nested expressions too deep"},
  };
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  for (const auto& c : cases)
    EXPECT_EQ((Frame{read(c.section), code(c.address)}.cfa()), c.row) << c.name;
}

TEST(CfiRowLookup, TheWritersSectionGivesTheWritersRules) {
  using translator::RelNamedSymbol;
  using translator::RelSymbol;
  using Written = DW_CFA<std::uint64_t, TestReg, RelSymbol>;
  const auto symbol = [](const char* name) {
    return RelSymbol{RelNamedSymbol{common::Symbol(name)}};
  };
  // The addresses a linker would assign; g_loc lies 4 bytes into g.
  const std::vector<std::pair<RelSymbol, std::uint32_t>> values = {
      {symbol("f"), 0x100}, {symbol("g"), 0x200}, {symbol("g_loc"), 0x204}};
  // For f the locations are 0x100, 0x102 and 0x105. Restoring r3 at 0x105 removes its rule,
  // because the initial rules give it none. For g, set_loc moves to 0x204, where the CFA register
  // changes and the displacement of 2 is kept.
  const std::vector<CFIWriterEntry<std::uint64_t, TestReg>> entries = {
      {symbol("f"),
       0x10,
       {std::vector<Written>{DW_CFA_def_cfa<TestReg>{reg(1), 4}, DW_CFA_advance_loc{2},
                             DW_CFA_def_cfa_offset{8}, DW_CFA_offset<TestReg>{reg(3), 1},
                             DW_CFA_advance_loc{3}, DW_CFA_restore<TestReg>{reg(3)},
                             DW_CFA_def_cfa_offset{4}}}},
      {symbol("g"),
       0x8,
       {std::vector<Written>{DW_CFA_def_cfa<TestReg>{reg(1), 2},
                             DW_CFA_set_loc<RelSymbol>{symbol("g_loc")},
                             DW_CFA_def_cfa_register<TestReg>{reg(5)}}}}};
  const InitialRegisterCFI<TestReg, std::uint64_t> initial = {{reg(9), RR_SameValue{}},
                                                              {reg(2), RR_Offset{3}}};
  translator::assembler::AsConfig<TestReg> config{};
  config.endian = Endian::LittleEndian;
  const auto written =
      writeFrameInfo(entries, initial, config, cfi_testing::runner(Endian::LittleEndian, 4),
                     cfi_testing::TestRecord{});
  // The linker's work: the relocated fields get their symbols' values; the
  // CIE pointers stay 0, the CIE's offset.
  std::string section = written.bytes;
  // Writes each symbol's value over the four bytes of its field, low byte first, as read expects.
  for (const auto& relocation : written.relocations)
    for (const auto& [target, value] : values)
      if (relocation.target == target)
        for (std::uint64_t i = 0; i < 4; ++i)
          section[relocation.offset + i] = static_cast<char>(value >> (8 * i));
  const auto table = read(section);
  // Checked apart from the rows because an FDE with a dangling CIE pointer would merely answer
  // "none" below.
  for (const auto& [start, fde] : table.table().fdes())
    EXPECT_TRUE(table.table().cies().contains(fde.ciePointer)) << start._address._unAddress;

  const std::string initialRules = "; r2 RR_Offset 3; r9 RR_SameValue";
  // Ranges are half-open. From 0x105 the row equals the first one again, with r3 gone and the
  // displacement back at 4.
  const auto expected = [&](std::uint64_t a) -> std::string {
    if (a >= 0x100 && a < 0x102)
      return "cfa r1+4" + initialRules;
    if (a >= 0x102 && a < 0x105)
      return "cfa r1+8; r2 RR_Offset 3; r3 RR_Offset 1; r9 RR_SameValue";
    if (a >= 0x105 && a < 0x110)
      return "cfa r1+4" + initialRules;
    if (a >= 0x200 && a < 0x204)
      return "cfa r1+2" + initialRules;
    if (a >= 0x204 && a < 0x208)
      return "cfa r5+2" + initialRules;
    return "none";
  };
  // The sweep also takes in the addresses before f, the gap from 0x110 to 0x1FF and those past the
  // end of g at 0x208.
  for (std::uint64_t a = 0xF0; a < 0x210; ++a)
    EXPECT_EQ(text(lookUp(table, code(a))), expected(a)) << a;
}

} // namespace
} // namespace vornale::file::dwarf
