#include "debugger/expression/typing/tree_builder.hpp"

#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/die.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/type_configuration.hpp"
#include "translator/compiler/type_show.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_test {
namespace {

using common::options::Qualifier;
using translator::compiler::QualifierSet;
using translator::target::nut::Reg;

using Entry = file::dwarf::XDIE<file::dwarf::RefDIE>;

// A location in code memory without a bank; the tests compare its address with the one that the
// scope callback received.
const Location here = basicLocation(FullAddress{Address{0x40}, MemoryKind::Code, std::nullopt});

// A filter that admits only variables.
bool isVariable(const Entry& entry) {
  return std::holds_alternative<file::dwarf::DIE_Variable<file::dwarf::RefDIE>>(entry);
}

// Debug information whose scopes at any location are one scope opened by
// entry 9, and which records the locations it was asked about and whether
// the filter it was given admits a variable and rejects a compile unit.
struct ScopedProgram {
  // Held by shared pointer because the callback outlives the call that makes it and is copied with
  // the debug information. Every copy writes to the record that the test reads.
  std::shared_ptr<std::vector<FullAddress>> askedAt = std::make_shared<std::vector<FullAddress>>();
  std::shared_ptr<bool> filterAdmitsVariablesOnly = std::make_shared<bool>(false);

  std::shared_ptr<const kernel::ProgramDebugInfo> info() const {
    kernel::ProgramDebugInfo made;
    made._typeMap = std::make_shared<const kernel::TypeMap>();
    // Captures the two pointers themselves and not `this`, so the debug information stays valid
    // after the `ScopedProgram` is gone.
    made._scopeContext = [askedAt = askedAt, admits = filterAdmitsVariablesOnly](
                             const kernel::EntryPredicate& filter, const Location& location) {
      // The record comes before the answer, and the filter is tried on one entry it must admit and
      // one it must reject. A filter that was dropped or replaced on the way would leave the flag
      // false for at least one of them.
      askedAt->push_back(location.locAdr);
      *admits = filter(file::dwarf::DIE_Variable<file::dwarf::RefDIE>{}) &&
                !filter(file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>{});
      return ScopeContext{{DIEContext{file::dwarf::RefDIE{9}, file::dwarf::DIE_NoDIE{}, {}}},
                          location};
    };
    return std::make_shared<const kernel::ProgramDebugInfo>(std::move(made));
  }
};

// The location is compared as well, because a global scope must not carry the location that was
// asked for.
bool isGlobal(const ScopeContext& scope) {
  const ScopeContext global = globalContext();
  return scope.scopes == global.scopes && !scope.scopeLocation;
}

TEST(NewEvalContext, GivesTheGlobalScopeWithoutDebugInformationOrLocation) {
  const ScopedProgram program;
  const auto info = program.info();
  // Either missing part is enough for the global scope: here a location without a program, below a
  // program without a location.
  const EvalContext<Reg> noInfo = newEvalContext<Reg>(isVariable, nullptr, here);
  EXPECT_TRUE(isGlobal(noInfo.scope));
  EXPECT_EQ(noInfo.debugInfo, nullptr);
  const EvalContext<Reg> noLocation = newEvalContext<Reg>(isVariable, info, std::nullopt);
  EXPECT_TRUE(isGlobal(noLocation.scope));
  EXPECT_EQ(noLocation.debugInfo, info);
  // The scope callback must not run when there is no location to ask about.
  EXPECT_TRUE(program.askedAt->empty());
}

TEST(NewEvalContext, AsksTheDebugInformationForTheScopesAtTheLocation) {
  const ScopedProgram program;
  const auto info = program.info();
  const EvalContext<Reg> context = newEvalContext<Reg>(isVariable, info, here);
  EXPECT_EQ(*program.askedAt, std::vector<FullAddress>{here.locAdr});
  EXPECT_TRUE(*program.filterAdmitsVariablesOnly);
  // Exactly the one scope that the callback made, recognised by its entry 9, has to arrive
  // unchanged.
  ASSERT_EQ(context.scope.scopes.size(), 1U);
  EXPECT_EQ(std::get<DIEContext>(context.scope.scopes[0]).node, file::dwarf::RefDIE{9});
  ASSERT_TRUE(context.scope.scopeLocation);
  EXPECT_EQ(context.scope.scopeLocation->locAdr, here.locAdr);
  EXPECT_EQ(context.debugInfo, info);
}

TEST(NewEvalContext, HasAnEmptyHistoryOrExactlyTheOneGiven) {
  EXPECT_TRUE(newEvalContext<Reg>(isVariable, nullptr, std::nullopt).valueHistory.empty());
  const auto first =
      std::make_shared<const Value<Reg, DQT>>(IntegralValue<Reg, DQT>{std::nullopt, voidType(), 1});
  const auto third =
      std::make_shared<const Value<Reg, DQT>>(AddressValue<DQT>{voidPointer<DQT>(), here.locAdr});
  // The numbers leave a gap at 2, so a context that renumbered or filled up its history would not
  // compare equal.
  const ValueHistory<Reg> history{{1, first}, {3, third}};
  const ScopedProgram program;
  const EvalContext<Reg> context =
      newEvalContextHistory<Reg>(history, isVariable, program.info(), here);
  EXPECT_EQ(context.valueHistory, history);
  // Passing a history must not cause a second question for the scopes.
  EXPECT_EQ(program.askedAt->size(), 1U);
}

TEST(TargetMemoryQualifiers, AreTheQualifiersOfTheDataMemories) {
  const TargetTypeConfig config = test::nearFarTypeConfig(translator::compiler::typeConfig32);
  // The qualifier of the function memory is left out here, while `acceptedTypeQualifiers` includes
  // it below.
  EXPECT_EQ(targetMemoryQualifiers(config), (QualifierSet{Qualifier::Near, Qualifier::Far}));
  TargetTypeConfig none = config;
  // With no memories there is nothing to collect, and the result is an empty set rather than a
  // failure.
  none.memories.clear();
  EXPECT_EQ(targetMemoryQualifiers(none), QualifierSet{});
}

TEST(AcceptedTypeQualifiers, AreTheUnblockedQualifiersOfAllMemories) {
  // `blocked` becomes part of the target's configuration, and the function under test has to take
  // these qualifiers out of its result. Blocking Far leaves Near and PlainFunction.
  const auto accepted = [](const QualifierSet& blocked) {
    return acceptedTypeQualifiers(
        test::nearFarTypeConfig(translator::compiler::typeConfig32, blocked));
  };
  EXPECT_EQ(accepted({}),
            (QualifierSet{Qualifier::Near, Qualifier::Far, Qualifier::PlainFunction}));
  EXPECT_EQ(accepted({Qualifier::Far}), (QualifierSet{Qualifier::Near, Qualifier::PlainFunction}));
}

// A target description whose type configuration counts the calls and the
// debug information each was given.
struct CountingTarget {
  // Shared for the same reason as in `ScopedProgram`: the environment gets a copy of the
  // configuration, and that copy must add to the same list.
  std::shared_ptr<std::vector<const kernel::ProgramDebugInfo*>> askedFor =
      std::make_shared<std::vector<const kernel::ProgramDebugInfo*>>();
  target::DebuggerConfig config;

  CountingTarget() {
    config.targetTypeConfig = [askedFor = askedFor](const kernel::ProgramDebugInfo* info) {
      askedFor->push_back(info);
      return test::nearFarTypeConfig(translator::compiler::typeConfig16);
    };
  }
};

TEST(TreeBuilderEnv, ComputesTheTypeConfigurationOnFirstNeedAndOnce) {
  const CountingTarget target;
  const ScopedProgram program;
  const auto info = program.info();
  const TreeBuilderEnv env(target.config, newEvalContext<Reg>(isVariable, info, std::nullopt));
  // Building the environment alone must not ask the target for its types.
  EXPECT_TRUE(target.askedFor->empty());
  EXPECT_EQ(env.targetMemoryQualifiers(), (QualifierSet{Qualifier::Near, Qualifier::Far}));
  // Copied after the first computation. The copy has to share the result, or the list checked
  // below would have a second entry.
  const TreeBuilderEnv copy = env;
  EXPECT_EQ(copy.targetTypeConfig().typeConfiguration.intSize, common::BitSize{16});
  // `typeSize` counts bits, so an unsigned int of this target is 16.
  EXPECT_EQ(copy.typeLookup().typeSize(env.typeSystem().uint), 16);
  EXPECT_EQ(copy.conversions().intSize(), 16);
  // One call in all, for five questions to two environments, and with the debug information of the
  // context.
  EXPECT_EQ(*target.askedFor, std::vector<const kernel::ProgramDebugInfo*>{info.get()});
  EXPECT_EQ(env.debugInfo(), info);
}

// The debug information is absent; its users check for it, and the four
// values that the run derives are made all the same.
TEST(TreeBuilderEnv, MakesItsValuesWithoutDebugInformation) {
  const CountingTarget target;
  const TreeBuilderEnv env(target.config, newEvalContext<Reg>(isVariable, nullptr, here));
  EXPECT_EQ(env.debugInfo(), nullptr);
  EXPECT_EQ(env.targetTypeConfig().defaultMemory, Qualifier::Near);
  EXPECT_EQ(env.targetMemoryQualifiers(), (QualifierSet{Qualifier::Near, Qualifier::Far}));
  EXPECT_EQ(common::show(env.typeSystem().size_t_), "size_t");
  // The configuration's 16-bit int, and a pointer into Near, the default.
  EXPECT_EQ(env.typeLookup().sizeOf(env.typeSystem().int_), 2U);
  EXPECT_EQ(env.typeLookup().typeSize(voidPointer<DQT>()), 16);
  // The target is still asked once, and it is handed the null pointer, so its callback has to cope
  // with a missing program.
  EXPECT_EQ(*target.askedFor, std::vector<const kernel::ProgramDebugInfo*>{nullptr});
}

} // namespace
} // namespace tree_builder_test
} // namespace vornale::debugger::expression
