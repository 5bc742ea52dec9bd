#pragma once
// The target description of the compiler configuration's tests: every
// field filled from the neutral values and plain constants over the test
// code-generator target (cg_state_test_support.hpp), PairTarget's
// registers and classes, 32-bit int and one 16-bit memory of each kind.

#include "file/dwarf/expression.hpp"
#include "object/assembler/as_config.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/cg_state_test_support.hpp"
#include "translator/compiler/compiler_config.hpp"
#include "translator/compiler/compiler_config_build.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// Data memories Plain (16-bit) and Far (32 bits stored, 24 in the grammar),
// Near (8-bit); function memories PlainFunction (16-bit) and FarFunction
// (24-bit), over the given sizes of the integer types.
TargetTypeConfig<NoAnnotation> memoriesTypeConfig(TypeConfiguration sizes,
                                                  bool plainMemories = true);

// Little-endian, with 16-bit hexadecimal addresses.
assembler::AsConfig<cg::test_targets::PairReg> testAsConfig();

// The configuration of the description: options named "built", data
// builders of 8 and 16 bits, code alignment 1.
std::shared_ptr<const TestConfig> buildTestConfig(const TestSetup& setup);

} // namespace vornale::translator::compiler::test_target

// The configuration builder over the test target, which the tests that
// build their own configurations call as buildTestConfig does: instantiated
// once, in test_target_setup_test_support.cpp (EXTERN is `extern` for the
// declaration, empty for the instantiation).
#define VORNALE_TEST_TARGET_CONFIG_INSTANCE(EXTERN)                                                \
  EXTERN template std::shared_ptr<const ::vornale::translator::compiler::CompilerConfig<           \
      ::vornale::translator::compiler::test_target::Target>>                                       \
  vornale::translator::compiler::newCompilerConfig(                                                \
      const ::vornale::translator::compiler::CompilerConfigSetup<                                  \
          ::vornale::translator::compiler::test_target::Target>&,                                  \
      const ::vornale::translator::compiler::test_target::Target::Options&,                        \
      const ::vornale::translator::assembler::AsConfig<                                            \
          ::vornale::translator::compiler::test_target::Target::FrameRegister>&,                   \
      std::function<::vornale::translator::compiler::ConfigTypes<                                  \
          ::vornale::translator::compiler::test_target::Target>::                                  \
                        AsmInstr(const ::vornale::translator::assembler::Directive&)>,             \
      std::function<std::optional<::vornale::translator::assembler::Directive>(                    \
          const ::vornale::translator::compiler::ConfigTypes<                                      \
              ::vornale::translator::compiler::test_target::Target>::AsmInstr&)>,                  \
      std::map<::vornale::common::BitSize,                                                         \
               ::vornale::translator::compiler::ConfigTypes<                                       \
                   ::vornale::translator::compiler::test_target::Target>::DataBuilder>,            \
      ::vornale::translator::Alignment,                                                            \
      const ::vornale::translator::compiler::test_target::Target::InstrInfoArgument&)

VORNALE_TEST_TARGET_CONFIG_INSTANCE(extern);
