#pragma once
// A code-generator target for the tests of the function and compilation
// states and of the rule tables: PairTarget's registers and classes,
// instructions as a mnemonic over operands, operands and operand addresses
// as texts, and states built from plain values.

#include "file/dwarf/expression.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/cg_state.hpp"
#include "translator/compiler/debug_context.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg_state_test {

template <typename O> struct Instr {
  std::string mnemonic;
  std::vector<O> operands;
  friend bool operator==(const Instr&, const Instr&) = default;
};

struct TestOptions {
  std::string name;
};

struct Target {
  using TargetRecord = int;
  using AssemblerFunctions = int;
  using DebugContext =
      compiler::DebugContext<cg::test_targets::PairReg, int, cg::test_targets::PairReg,
                             file::dwarf::XDwarfExpr<std::uint64_t>>;
  using Options = TestOptions;
  using Register = cg::test_targets::PairReg;
  using LocationRegister = cg::test_targets::PairReg;
  using RegClassKey = cg::test_targets::PairClass;
  using FrameRegister = cg::test_targets::PairReg;
  using DisasmContext = int;
  using LibRoutine = std::string;
  template <typename O> using Instruction = Instr<O>;
  using Condition = char;
  using Operand = std::string;
  using OperandAddress = std::string;
  // The rule language of the toy rule tables.
  using OperandPayload = std::int64_t;
  using NodeData = cg::NodeLabel;
  using LeafKey = int;
  using TerminalKey = int;
};

using State = CGState<Target>;
using Compilation = CState<Target>;

// Helpers whose functions answer fixed values and whose options are named
// `optionsName`.
CGHelpers<Target> helpers(std::string optionsName = "test");

// The state of a function "f" with an empty graph and every other field
// empty, absent or neutral; no block open.
State functionState();

// A compilation state with the given labels, identifier supplies that
// count up from 100, 200 and 300, no variables and `helpers()`.
Compilation compilationState(std::vector<std::int64_t> labels);

// An automatic int variable of the name.
il::Variable autoVariable(std::string name);

} // namespace vornale::translator::compiler::cg_state_test
