#pragma once
// The target description of the compiler configuration's tests: every
// field filled from the neutral values and plain constants over the test
// code-generator target (cg_state_test_support.hpp), PairTarget's
// registers and classes, 32-bit int and one 16-bit memory of each kind.

#include "file/dwarf/expression.hpp"
#include "translator/compiler/cg_state_test_support.hpp"
#include "translator/compiler/compiler_config.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vornale::translator::compiler::test_target {

struct Target : cg_state_test::Target {
  using CaseItem = std::string;
  using VariableIdent = il::VarIdentSSA;
  using CpuState = int;
  using CombResource = int;
  using DwarfExpr = file::dwarf::XDwarfExpr<std::uint64_t>;
  using InstrInfoArgument = int;
};

using TestSetup = CompilerConfigSetup<Target>;
using TestConfig = CompilerConfig<Target>;

// The description; its options name is "test".
TestSetup testTargetSetup();

// The type configuration the description gives.
TargetTypeConfig<NoAnnotation> testTypeConfig();

// The configuration built from a description under the options "built",
// a little-endian assembler configuration, data builders of 8 and 16 bits
// and code alignment 1.
std::shared_ptr<const TestConfig> builtTestConfig(const TestSetup& setup);

} // namespace vornale::translator::compiler::test_target
