#pragma once
// A C program whose variables live in each kind of place the evaluator
// knows, written by the DWARF writer and loaded with hand-made .debug_addr
// and .debug_loclists sections (the writer writes neither):
//   int g;        at DW_OP_addrx 0, data 0x120
//   int s;        a static at DW_OP_addrx 2, data 0x130
//   int f(void)   at code [0x100, 0x110); its frame base is the CFA, which
//                 the call-frame information makes the value of register B;
//                 its locals:
//     int x;      at DW_OP_fbreg -2
//     int l;      list 0: [0x100, 0x110) at DW_OP_fbreg 4
//     int count;  list 1: [0x200, 0x210) only
//   int r;        in DW_OP_reg5 (register G), one piece of 4 bytes: a register
//                 named without a piece size is no location the DWARF
//                 evaluator forms
//   int two;      two 1-unit memory pieces at 0x138 and 0x139, which the DWARF
//                 evaluator refuses to compose
//   int rm;       a piece of register G, then a memory piece at 0x13A
//   a nameless int without a location
//   int be;       DW_AT_endianity little; it lives at the address that the
//                 two units at data 0x128 hold
//   struct S { int a; int b; };  typedef struct S ST;
//   an array type of 20,000 ints, 80,000 bytes
//   int arr[4];   at data 0x150
//   int rr;       a piece of register A, then a piece of register G, 1 unit
//                 each
//   struct S sv;  at data 0x160;  struct S *ps (2 units) at data 0x168
// The .debug_addr table: 0x120, 0x128, 0x130, code 0x100.

#include "debugger/expression/typing/typed_tree.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <cstdint>
#include <memory>

namespace vornale::debugger::expression::test {

// The nodes of the entries, in the order the unit holds them.
enum VariableProgramNode : std::int64_t {
  variableIntNode = 1,
  gNode,
  staticNode,
  fNode,
  xNode,
  lNode,
  countNode,
  rNode,
  twoNode,
  rmNode,
  namelessNode,
  beNode,
  structNode,
  memberANode,
  memberBNode,
  structTypedefNode,
  hugeArrayNode,
  intArrayNode,
  arrNode,
  rrNode,
  svNode,
  pointerSNode,
  psNode,
};

std::shared_ptr<const kernel::ProgramDebugInfo> variableProgram();

// The reference to the variable at the node as the type checker builds it:
// a variable leaf of the pointer to the variable's type.
// The type of the entry at the node.
DQT entryType(const kernel::ProgramDebugInfo& info, VariableProgramNode node);

ExpressionTree variableLeaf(const kernel::ProgramDebugInfo& info, VariableProgramNode node);

} // namespace vornale::debugger::expression::test
