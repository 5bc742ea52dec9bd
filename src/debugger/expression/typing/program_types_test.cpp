/*
 * Checks by address which derived objects successive runs share: equal addresses prove that an
 * object was kept, different ones that it was derived anew. The tests call programTypes for a type
 * configuration and a program, then pass parts of its result to programValueAssembler and
 * recordLayoutOf. Where addresses are compared, the earlier result stays in a local, so that a new
 * object cannot take the address of a released one and blur the answer.
 */
#include "debugger/expression/typing/program_types.hpp"

#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vornale::debugger::expression {
namespace {

using target::nut::testing::plainDebuggerConfig;
using translator::target::nut::Reg;

TEST(SharedProgramTypes, RunsOverOneProgramShareWhatTheyDerive) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  // A second configuration object, so that the sharing asserted below cannot rest on the address
  // of the configuration itself.
  const target::DebuggerConfig copy = config;
  const auto program = test::variableProgram();
  const ProgramTypes first = programTypes(config.targetTypeConfig, program);
  const ProgramTypes again = programTypes(copy.targetTypeConfig, program);
  EXPECT_EQ(&first.typeSystem.get(), &again.typeSystem.get());
  EXPECT_EQ(&first.typeLookup.get(), &again.typeLookup.get());
  EXPECT_EQ(&first.conversions.get(), &again.conversions.get());
  EXPECT_EQ(common::show(again.sharedAnnotations.get().ptrdiff.type), "ptrdiff_t");
  // A type-check run and an evaluator over the same program reach them too.
  const TreeBuilderEnv env(config, EvalContext<Reg>{{}, program, globalContext()});
  // The environment's constructor calls programTypes with this configuration's type function and
  // the context's program, the same arguments as above, and so must reach the same object.
  EXPECT_EQ(&env.typeLookup(), &first.typeLookup.get());
}

TEST(SharedProgramTypes, AnotherProgramGetsItsOwn) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  const ProgramTypes first = programTypes(config.targetTypeConfig, test::variableProgram());
  // Null is a valid program and counts as one that differs from any loaded one.
  const ProgramTypes none = programTypes(config.targetTypeConfig, nullptr);
  EXPECT_NE(&first.typeSystem.get(), &none.typeSystem.get());
}

TEST(SharedProgramTypes, AProgramIsKeptOnlyUntilAnotherOneIsAskedFor) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  // Watches the program without owning it, so it expires as soon as the last shared owner lets go.
  std::weak_ptr<const kernel::ProgramDebugInfo> watched;
  {
    // The test's own ownership ends with this block, as does the temporary result whose type
    // system is asked for. After it, only what programTypes keeps can hold the program.
    const auto program = test::variableProgram();
    watched = program;
    (void)programTypes(config.targetTypeConfig, program).typeSystem.get();
  }
  EXPECT_FALSE(watched.expired());
  (void)programTypes(config.targetTypeConfig, nullptr);
  // Asking for the null program replaced what was kept, and with it went the last owner.
  EXPECT_TRUE(watched.expired());
}

TEST(SharedProgramTypes, AReplacedConfigurationFunctionIsAskedByEveryRun) {
  int calls = 0;
  target::DebuggerConfig config = plainDebuggerConfig();
  const auto shared = config.targetTypeConfig;
  // The wrapper captures state, so it is no plain function. It forwards to the original, which
  // leaves the derived types as they were while every call is counted.
  config.targetTypeConfig = [&calls, shared](const kernel::ProgramDebugInfo* info) {
    ++calls;
    return shared(info);
  };
  const EvalContext<Reg> context{{}, test::variableProgram(), globalContext()};
  // Each pass makes an environment of its own from the same configuration and context. Asking for
  // the type system makes the run need its type configuration, so two runs give 2 calls; a count
  // of 1 would mean that the second run took over the first one's types.
  for (int run = 0; run < 2; ++run)
    (void)TreeBuilderEnv(config, context).typeSystem();
  EXPECT_EQ(calls, 2);
}

TEST(SharedProgramTypes, TheValueAssemblerIsKeptPerPlainAddressConstructorAndByteOrder) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  const ProgramTypes types = programTypes(config.targetTypeConfig, test::variableProgram());
  const auto big = programValueAssembler(types, config.createAddress, Endian::BigEndian);
  const auto bigAgain = programValueAssembler(types, config.createAddress, Endian::BigEndian);
  EXPECT_EQ(&big.module.get(), &bigAgain.module.get());
  EXPECT_EQ(&big.intOne.get(), &bigAgain.intOne.get());
  const auto little = programValueAssembler(types, config.createAddress, Endian::LittleEndian);
  EXPECT_NE(&big.module.get(), &little.module.get());
  // Big-endian takes the first byte as the most significant: 1 * 256 + 2 = 0x0102. Little-endian
  // reads the same bytes as 1 + 2 * 256 = 0x0201.
  EXPECT_EQ(big.module.get().combineValueBytes(std::nullopt, {1, 2}), 0x0102);
  EXPECT_EQ(little.module.get().combineValueBytes(std::nullopt, {1, 2}), 0x0201);
  EXPECT_EQ(std::get<translator::compiler::il::AttrExpr<DQT>>(big.intZero.get()->attr)
                .value.get<translator::expr::Value>()
                ->value,
            0);
  // A constructor that is no plain function cannot be told from another:
  // each evaluation gets an assembler of its own.
  const CreateAddress wrapped = [create = config.createAddress](MemoryKind kind,
                                                                std::uint64_t number,
                                                                std::optional<Bank> bank) {
    return create(kind, number, bank);
  };
  // The wrapper returns just what config.createAddress returns, so a separate assembler can only
  // come from the form of the constructor, not from its results.
  const auto first = programValueAssembler(types, wrapped, Endian::BigEndian);
  const auto second = programValueAssembler(types, wrapped, Endian::BigEndian);
  EXPECT_NE(&first.module.get(), &second.module.get());
  EXPECT_NE(&first.module.get(), &big.module.get());
}

TEST(SharedProgramTypes, ARecordLayoutIsKeptPerRecordEntryOfOneProgram) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  const auto program = test::variableProgram();
  const ProgramTypes types = programTypes(config.targetTypeConfig, program);
  const DQT record = test::entryType(*program, test::structNode);
  // Bound by reference on purpose: a copy would have an address of its own, and the comparisons
  // below could not tell a kept layout from a recomputed one.
  const auto& layout = recordLayoutOf(*types.recordLayouts, record);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->topLayout.fdrMap.size(), 2U);
  // Asked again, directly or through the typedef, the kept layout answers.
  EXPECT_EQ(&recordLayoutOf(*types.recordLayouts, record), &layout);
  EXPECT_EQ(
      &recordLayoutOf(*types.recordLayouts, test::entryType(*program, test::structTypedefNode)),
      &layout);
  // An entry that is no record still yields a reference, to an empty optional.
  EXPECT_FALSE(
      recordLayoutOf(*types.recordLayouts, test::entryType(*program, test::variableIntNode)));
}

TEST(SharedProgramTypes, ARecordLayoutIsNotKeptAcrossPrograms) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  const auto first = test::variableProgram();
  const auto second = test::variableProgram();
  // The type is taken from the first program but is also asked of the second one below, where the
  // same node exists.
  const DQT record = test::entryType(*first, test::structNode);
  const ProgramTypes before = programTypes(config.targetTypeConfig, first);
  const auto* kept = &recordLayoutOf(*before.recordLayouts, record);
  // The same entry of another program is laid out afresh, and without
  // debug information there is no record.
  const ProgramTypes after = programTypes(config.targetTypeConfig, second);
  const auto& fresh = recordLayoutOf(*after.recordLayouts, record);
  ASSERT_TRUE(fresh);
  // The first result is still held by `before`, so the two layouts exist side by side and must
  // differ in address.
  EXPECT_NE(&fresh, kept);
  const ProgramTypes none = programTypes(config.targetTypeConfig, nullptr);
  EXPECT_FALSE(recordLayoutOf(*none.recordLayouts, record));
}

} // namespace
} // namespace vornale::debugger::expression
