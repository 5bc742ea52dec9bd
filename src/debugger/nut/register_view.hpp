#pragma once
// The Nut's registers as the debugger names them: the 19 scalar registers,
// a word-select field of A, B, C, M or N ("$a.x"), and the elements of the
// return stack ("$stk[2]") and of the bank table ("$bank[8]"), read and
// written through a core's state cell. Refusals are error texts that name
// the register as "$" and its text ("$a", "$stk"); values carry the C types
// the expression evaluator works with.
//
// Each read or write takes the cell once and puts a state back, also when
// it fails: the state it took after a read or a refusal, the new one after
// a write. registerValuesNut takes it once per register and
// registerArraysNut once per array, so that the executor may run between
// two of them.

#include "debugger/cpu/cpu.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/target/core.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {

// A register's value with the description the read reports: the table's
// one, or for a field of A, B, C, M or N the width of the field's digits.
struct RegisterReading {
  frame::ViewRegister description;
  frame::ViewValue value;
};

// One register, one field of it or one array element, as it stands in the
// state. PC reads as a code address that carries the active bank of its
// page; every other register as an integer of registerTypeNut's type. A
// field name that is not a word-select field's is refused ("no field ms of
// $a (fields: pt x wpt w pq xs m s)"), and so is any field of a register
// other than A, B, C, M or N ("no field x of $g (it has no fields)").
std::expected<RegisterReading, std::string> readRegister(const NutState& state,
                                                         const frame::ViewRegisterArgument& which);

// readRegister on the core's state, the value alone.
std::expected<frame::ViewValue, std::string>
registerValueNut(const Core& core, const frame::ViewRegisterArgument& which);

// Stores the value's raw bits into the register, the field or the element,
// cut to its width (a flag, one bit wide, takes bit 0); a PC write with a
// code address that names a bank also switches the address's page to that
// bank. st, sth and cycles are refused, with the reason, and so are the
// field names that readRegister refuses. A refusal leaves
// the state as it was. A record value, which has no raw bits, is an
// internal error raised before the cell is taken.
std::expected<void, std::string> setRegisterValueNut(const Core& core,
                                                     const frame::ViewRegisterArgument& which,
                                                     const frame::ViewValue& value);

// setRegisterValueNut, yielding whether the write ended the calculator's
// sleep: a write of the pc does.
std::expected<bool, std::string> writeRegisterNut(const Core& core,
                                                  const frame::ViewRegisterArgument& which,
                                                  const frame::ViewValue& value);

// Every scalar register in the register window's order, with its
// description.
std::vector<std::pair<frame::ViewRegister, frame::ViewValue>> registerValuesNut(const Core& core);

// The return stack, then the bank table, each of a fixed set of elements.
// The stack's elements are its four levels as code addresses, a level it
// does not hold as address 0; the bank table's elements are the pages 4 to
// 15, each bank number given as a code address.
std::vector<frame::ViewRegisterArray> registerArraysNut(const Core& core);

// The same two as registerValuesNut and registerArraysNut give them, read
// from one state.
std::vector<std::pair<frame::ViewRegister, frame::ViewValue>>
registerValuesIn(const NutState& state);
std::vector<frame::ViewRegisterArray> registerArraysIn(const NutState& state);

// The register's own text form of its values: the flags' and the 56-bit
// registers'; nothing for the other registers and the arrays.
std::optional<RegisterPrettyPrint> registerPrettyPrintNut(translator::target::nut::Reg reg);

// `void *` for PC; for every other register the 64-bit unsigned type named
// "register unsigned long long".
expression::DQT registerTypeNut(translator::target::nut::Reg reg);

} // namespace vornale::debugger::target::nut
