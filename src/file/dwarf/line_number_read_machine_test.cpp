/*
 * Checks the state machine on small hand-written programs, without decoding bytes. runProgram
 * starts a fresh state from the shared initial row and runs a program under a chosen header;
 * allRows then flattens closed and open sequences so that tests can index rows in program order.
 * The tests cover address arithmetic, sequence bounds, the lifetime of registers and flags,
 * unchecked operands, and the two kinds of failure: a read failure for a zero divisor and an
 * internal error for a fragment marker.
 */
#include "common/exception.hpp"
#include "common/shared_variant_printing.hpp"
#include "file/dwarf/line_number_read.hpp"

#include <gtest/gtest.h>

namespace vornale::file::dwarf {
namespace line_number_read_machine_test {
namespace {

using debugger::Bank;
using debugger::FullAddress;
using debugger::MemoryKind;
using translator::IAttr;
using Program = std::vector<LineInstr<FullAddress>>;

FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, MemoryKind::Code, {}};
}

// m 1, k 1, line_range 14, opcode_base 13 unless changed.
Header unitHeader(std::uint8_t m = 1, std::uint8_t k = 1) {
  Header h;
  h.hdMinInstrLen = m;
  h.hdMaxOpInstr = k;
  h.hdLineRange = 14;
  h.hdOpCodeBase = 13;
  return h;
}

// Statement flag on at the start, so a single NegateStmt turns it off in the tests below.
const LineRow initial = newLNState(code(0), true);

RunState runProgram(const Program& program, const Header& header = unitHeader()) {
  // The same row seeds the state and serves as the reset value, so a sequence after EndSequence
  // begins with the registers the first one had.
  return runLineStateMachine(program, newRunState(initial), initial, header);
}

// The rows of the open sequence, or of the closed ones followed by it.
std::vector<LineRow> allRows(const RunState& s) {
  // Closed sequences come first because their rows were emitted before those still open.
  std::vector<LineRow> rows;
  for (const LineSequence& q : s._allRows)
    rows.insert(rows.end(), q.rows.begin(), q.rows.end());
  rows.insert(rows.end(), s._rows.begin(), s._rows.end());
  return rows;
}

LineInstr<FullAddress> setAddress(FullAddress a) { return SetAddress<FullAddress>{a}; }

TEST(RunLineStateMachine, AdvancesAddressAndOpIndexByTheUnitsLayout) {
  // The highest address, so that one operation wraps it. The Data memory and bank 3 differ from
  // the initial row's, which shows whether the wrap leaves them alone.
  const FullAddress top{debugger::Address{~std::uint64_t{0}}, MemoryKind::Data, Bank{3}};
  const struct {
    std::string name;
    Program program;
    Header header;
    std::uint64_t address;
    std::uint64_t opIndex;
  } cases[] = {
      {"m 4, k 3: AdvancePC 5 from op_index 2",
       {AdvancePC{2}, AdvancePC{5}, Copy{}},
       unitHeader(4, 3),
       8,
       1},
      {"ConstAddPC with opcode_base 13, line_range 14",
       {ConstAddPC{}, Copy{}},
       unitHeader(),
       17,
       0},
      {"FixedAdvancePC is not scaled and clears op_index",
       {AdvancePC{1}, FixedAdvancePC{0x10}, Copy{}},
       unitHeader(4, 3),
       0x10,
       0},
      {"special opcode 0x21 advances one operation",
       {Special{{0x21, 1, 1}}},
       unitHeader(2, 1),
       2,
       0},
      {"m 0 never moves by an operation advance",
       {AdvancePC{9}, ConstAddPC{}, Copy{}},
       unitHeader(0, 1),
       0,
       0},
      {"2^64 - 1 + 1 wraps to 0", {setAddress(top), AdvancePC{1}, Copy{}}, unitHeader(), 0, 0},
  };
  // Each program emits exactly one row. ConstAddPC expects (255 - 13) / 14 = 17; in the wrap case,
  // 2^64 - 1 plus 1 leaves 0.
  for (const auto& c : cases) {
    const std::vector<LineRow> rows = allRows(runProgram(c.program, c.header));
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0]._smAddress._address._unAddress, c.address) << c.name;
    EXPECT_EQ(rows[0]._smOpIndex, c.opIndex) << c.name;
  }
  // The table compares just the numeric address, so the wrap is run again to check memory and
  // bank.
  const std::vector<LineRow> wrapped = allRows(runProgram({setAddress(top), AdvancePC{1}, Copy{}}));
  EXPECT_EQ(wrapped[0]._smAddress._memory, MemoryKind::Data);
  EXPECT_EQ(wrapped[0]._smAddress._bank, Bank{3});
}

TEST(RunLineStateMachine, ClosesSequencesWithTheirStartEndAndRows) {
  // Nothing advances between Copy and EndSequence, so both rows sit at 5, start equals end, and
  // the rows differ in the end flag alone.
  LineRow at5 = newLNState(code(5), true);
  LineRow end5 = at5;
  end5._smEndSequence = true;
  const RunState s = runProgram({setAddress(code(5)), Copy{}, EndSequence{}});
  EXPECT_EQ(s._allRows, (std::vector<LineSequence>{{code(5), code(5), {at5, end5}}}));
  EXPECT_TRUE(s._rows.empty());

  EXPECT_TRUE(runProgram({})._allRows.empty());
  // Without EndSequence no sequence is closed, even though two rows were emitted.
  EXPECT_TRUE(runProgram({Copy{}, Copy{}})._allRows.empty());
}

TEST(RunLineStateMachine, StartsASequenceWhereItsRowsStart) {
  // Two SetAddress in one sequence: the second is the start. The next
  // sequence has none: it starts at the unit's initial address, as its rows.
  const RunState s = runProgram({setAddress(code(4)), setAddress(code(6)), Copy{}, EndSequence{},
                                 AdvancePC{2}, Copy{}, EndSequence{}});
  ASSERT_EQ(s._allRows.size(), 2u);
  EXPECT_EQ(s._allRows[0].start, code(6));
  // The start is the reset address 0, although AdvancePC has moved the first row to 2.
  EXPECT_EQ(s._allRows[1].start, code(0));
  EXPECT_EQ(s._allRows[1].rows[0]._smAddress, code(2));
  EXPECT_EQ(s._allRows[1].end, code(2));
}

TEST(RunLineStateMachine, ClearsRowFlagsAfterARowAndEveryRegisterAtEndSequence) {
  const RunState s =
      runProgram({SetBasicBlock{}, SetPrologueEnd{}, SetEpilogueBegin{}, SetDiscriminator{7},
                  SetIAttr{IAttr::IA_Cond}, SetIsa{2}, NegateStmt{}, Copy{}, Special{{0x14, 0, 1}},
                  EndSequence{}, Copy{}});
  const std::vector<LineRow> rows = allRows(s);
  // One row each from Copy, Special, EndSequence and the last Copy.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0]._smBasicBlock && rows[0]._smPrologueEnd && rows[0]._smEpilogueBegin);
  EXPECT_EQ(rows[0]._smDiscriminator, 7u);
  EXPECT_FALSE(rows[0]._smIsStmt);
  // Row 1 comes from the special opcode and row 2 from EndSequence. The one-row flags and the
  // discriminator are gone, while attribute, isa and the negated statement flag persist until the
  // reset.
  for (const LineRow& r : {rows[1], rows[2]}) {
    EXPECT_FALSE(r._smBasicBlock || r._smPrologueEnd || r._smEpilogueBegin);
    EXPECT_EQ(r._smDiscriminator, 0u);
    EXPECT_EQ(r._smIAttr, IAttr::IA_Cond);
    EXPECT_EQ(r._smIsa, 2u);
    EXPECT_FALSE(r._smIsStmt);
  }
  EXPECT_TRUE(rows[2]._smEndSequence);
  // Comparing the whole row shows that no register survives EndSequence.
  EXPECT_EQ(rows[3], initial);
}

TEST(RunLineStateMachine, StoresOperandsUncheckedAndKeepsDefinedFilesAcrossSequences) {
  const FileEntry b{"b.s", PathIndex{1}, 0, 0};
  const RunState s = runProgram({AdvanceLine{2}, AdvanceLine{-5}, SetFile{FileNo{9}}, SetColumn{4},
                                 Nop{}, DefineFile{b}, Copy{}, EndSequence{}, DefineFile{b}});
  const LineRow& r = s._allRows.at(0).rows.at(0);
  // The line register starts at 1, so 1 + 2 - 5 gives -2, which is stored as it is.
  EXPECT_EQ(r._smLine, -2);
  EXPECT_EQ(r._smFile, FileNo{9});
  EXPECT_EQ(r._smColumn, 4);
  // The entry is defined once before and once after EndSequence: the list is not reset, and
  // duplicates are kept in order.
  EXPECT_EQ(s._filePaths, (std::vector<FileEntry>{b, b}));
}

// An empty result means that no ByteReadFailure was thrown; an exception of an unrelated type
// passes through to the test.
std::string failureOf(const Program& program, const Header& header) {
  try {
    runProgram(program, header);
  } catch (const common::ByteReadFailure& e) {
    return e.what();
  }
  return "";
}

TEST(RunLineStateMachine, FailsAnOperationAdvanceOnlyWhenItWouldDivideByZero) {
  Header noRange = unitHeader();
  noRange.hdLineRange = 0;
  const std::string noOperations = "maximum_operations_per_instruction of 0 in a .debug_line unit";
  EXPECT_EQ(failureOf({Copy{}, AdvancePC{1}}, unitHeader(1, 0)), noOperations);
  EXPECT_EQ(failureOf({Special{{0x21, 1, 1}}}, unitHeader(1, 0)), noOperations);
  // Here line_range is 14, so the constant advance is computed first and the failure comes from
  // the division by k afterwards.
  EXPECT_EQ(failureOf({ConstAddPC{}}, unitHeader(1, 0)), noOperations);
  EXPECT_EQ(failureOf({ConstAddPC{}}, noRange), lineRangeZeroText);
  // SetAddress and FixedAdvancePC clear op_index without dividing, so a unit with k 0 still runs
  // if it uses nothing else to move the address.
  EXPECT_EQ(
      failureOf({setAddress(code(1)), FixedAdvancePC{2}, Copy{}, EndSequence{}}, unitHeader(1, 0)),
      "");
}

TEST(RunLineStateMachine, RaisesAnInternalErrorAtAProgramFragmentStart) {
  EXPECT_THROW(runProgram({StartProgramFragment{}}), common::MyException);
}

} // namespace
} // namespace line_number_read_machine_test
} // namespace vornale::file::dwarf
