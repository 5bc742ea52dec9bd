/*
 * Runs decoded line number instructions over a set of registers and collects the rows they
 * produce. runLineStateMachine visits the instructions in program order with one LineMachine,
 * which works directly on the registers and lists inside the RunState. Rows gather in an open
 * sequence until EndSequence moves them, with a start and an end address, to the closed sequences
 * and resets the registers. Rows after the last EndSequence stay open in the returned state.
 */
#include "common/exception.hpp"
#include "file/dwarf/line_number_read.hpp"

#include <optional>

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;
using debugger::FullAddress;
using Instr = LineInstr<FullAddress>;

// Lines wrap in signed 64 bits.
std::int64_t addLine(std::int64_t a, std::int64_t b) {
  // Signed overflow is undefined in C++, so the sum is formed unsigned: the largest int64 plus 1
  // gives the smallest.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Executes the instructions of one unit on its run state.
class LineMachine {
public:
  // All three arguments are held by reference and must outlive the machine. s_ aliases the
  // registers inside state, so a write to s_ changes the state that is returned.
  LineMachine(RunState& state, const LineRow& initial, const Header& header)
      : state_(state), s_(state._lnState), initial_(initial), header_(header) {}

  void operator()(const Copy&) { emitRow(); }
  void operator()(const Special& i) {
    s_._smLine = addLine(s_._smLine, i.opcode.specLine);
    applyOperationAdvance(i.opcode.specOperationAdvance);
    emitRow();
  }
  void operator()(const AdvancePC& i) { applyOperationAdvance(i.advance); }
  void operator()(const AdvanceLine& i) { s_._smLine = addLine(s_._smLine, i.advance); }
  void operator()(const SetFile& i) { s_._smFile = i.file; }
  void operator()(const SetColumn& i) { s_._smColumn = i.column; }
  void operator()(const NegateStmt&) { s_._smIsStmt = !s_._smIsStmt; }
  void operator()(const SetBasicBlock&) { s_._smBasicBlock = true; }
  void operator()(const ConstAddPC&) { applyOperationAdvance(constAddPCAdvance()); }
  void operator()(const FixedAdvancePC& i) {
    // Adds bytes, not operations: no scaling and no division, so this works even when hdMaxOpInstr
    // is 0.
    s_._smAddress._address._unAddress += i.advance;
    s_._smOpIndex = 0;
  }
  void operator()(const SetPrologueEnd&) { s_._smPrologueEnd = true; }
  void operator()(const SetEpilogueBegin&) { s_._smEpilogueBegin = true; }
  void operator()(const SetIsa& i) { s_._smIsa = i.isa; }
  void operator()(const EndSequence&) {
    s_._smEndSequence = true;
    // The end row is pushed directly, since the full reset below makes emitRow's clearing of flags
    // needless.
    state_._rows.push_back(s_);
    state_._allRows.push_back(
        LineSequence{state_._startAdr, s_._smAddress, std::move(state_._rows)});
    // A moved-from vector has unspecified contents, so it is emptied before the next sequence uses
    // it.
    state_._rows.clear();
    s_ = initial_;
    // The next sequence starts where its rows do, unless it sets its own
    // address.
    state_._startAdr = initial_._smAddress;
  }
  void operator()(const SetAddress<FullAddress>& i) {
    s_._smAddress = i.address;
    s_._smOpIndex = 0;
    state_._startAdr = i.address;
  }
  void operator()(const DefineFile& i) { state_._filePaths.push_back(i.entry); }
  void operator()(const SetDiscriminator& i) { s_._smDiscriminator = i.discriminator; }
  void operator()(const Nop&) {}
  void operator()(const SetIAttr& i) { s_._smIAttr = i.attr; }
  void operator()(const StartProgramFragment&) {
    common::internalError("runLineStateMachine: a program fragment start in a decoded program");
  }

private:
  // Appends the registers as a row, then clears the flags that hold for one
  // row only.
  void emitRow() {
    state_._rows.push_back(s_);
    s_._smBasicBlock = false;
    s_._smPrologueEnd = false;
    s_._smEpilogueBegin = false;
    s_._smDiscriminator = 0;
  }

  // Moves address and op_index by n operations of the unit's VLIW layout.
  void applyOperationAdvance(std::uint64_t n) {
    const std::uint64_t k = header_.hdMaxOpInstr;
    if (k == 0)
      ByteReader::fail("maximum_operations_per_instruction of 0 in a .debug_line unit");
    // With hdMinInstrLen 4, k 3, op_index 2 and n 5, operations is 7: the address grows by 4 * 2 =
    // 8 and op_index becomes 1.
    const std::uint64_t operations = s_._smOpIndex + n;
    s_._smAddress._address._unAddress += header_.hdMinInstrLen * (operations / k);
    s_._smOpIndex = operations % k;
  }

  // The operation advance of DW_LNS_const_add_pc, worked out at its first use.
  std::uint64_t constAddPCAdvance() {
    if (!constAddPC_) {
      if (header_.hdLineRange == 0)
        ByteReader::fail(std::string(lineRangeZeroText));
      constAddPC_ = opAdvanceOp255(header_);
    }
    return *constAddPC_;
  }

  RunState& state_;
  LineRow& s_;
  const LineRow& initial_;
  const Header& header_;
  std::optional<std::uint64_t> constAddPC_;
};

} // namespace

RunState newRunState(const LineRow& initial) {
  // The start address is preset so that a first sequence without SetAddress still has one.
  return RunState{initial, {}, {}, initial._smAddress, {}};
}

RunState runLineStateMachine(const std::vector<Instr>& program, RunState state,
                             const LineRow& initial, const Header& header) {
  // One machine serves the whole run, so the cached constant advance carries over between
  // instructions.
  LineMachine machine(state, initial, header);
  for (const Instr& instr : program)
    std::visit(machine, instr);
  return state;
}

} // namespace vornale::file::dwarf
