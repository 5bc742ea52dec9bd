#include "debugger/kernel/commands/variable_listing.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/commands/command_stack_listing.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

namespace dwarf = file::dwarf;
using namespace interaction;
using dwarf::RefDIE;
using dwarf::VariableKind;
using expression::DIEContext;
using expression::ScopeVariable;
using translator::target::nut::Reg;

dwarf::XDIE<RefDIE> variable(VariableKind kind, std::string name,
                             std::optional<std::int64_t> type = expression::test::intNode) {
  dwarf::XDIE<RefDIE> entry = dwarf::emptyVariable<RefDIE>();
  auto& fields = std::get<dwarf::DIE_Variable<RefDIE>>(entry);
  fields._variable_kind = kind;
  fields._variable_name = std::move(name);
  if (type)
    fields._variable_type = RefDIE{*type};
  return entry;
}

// A visible variable of the scope, owned by no unit.
ScopeVariable visibleIn(dwarf::XDIE<RefDIE> scope, std::int64_t node, dwarf::XDIE<RefDIE> entry) {
  return ScopeVariable{common::Lazy<std::optional<dwarf::XDIE<RefDIE>>>(
                           [] { return std::optional<dwarf::XDIE<RefDIE>>(); }),
                       std::move(scope),
                       {RefDIE{node}, std::move(entry)}};
}

DIEContext scopeOf(std::int64_t node, dwarf::XDIE<RefDIE> entry,
                   const std::vector<dwarf::XDIE<RefDIE>>& offered) {
  DIEContext scope{RefDIE{node}, std::move(entry), {}};
  std::int64_t child = node * 10;
  for (const auto& object : offered)
    scope.visible.emplace_back(RefDIE{child++}, object);
  return scope;
}

// The names of the listed variables, in order.
std::vector<std::string> names(const std::vector<ScopeVariable>& variables) {
  std::vector<std::string> out;
  for (const ScopeVariable& v : variables)
    out.push_back(*std::get<dwarf::DIE_Variable<RefDIE>>(v.variable.second)._variable_name);
  return out;
}

// An inner block declaring x (hiding the outer x) and the parameter p; the
// outer block declaring x, a variable y, a parameter q and the constant k;
// the function's own variable f and parameter g; the unit's global u.
std::vector<ScopeVariable> visibleInNestedBlocks() {
  const auto block = dwarf::emptyLexicalBlock<RefDIE>();
  const std::vector<expression::ScopeContextLevel> levels{
      scopeOf(4, block,
              {variable(VariableKind::VariableKind, "x"),
               variable(VariableKind::FormalParameterKind, "p")}),
      scopeOf(3, block,
              {variable(VariableKind::VariableKind, "x"), variable(VariableKind::VariableKind, "y"),
               variable(VariableKind::FormalParameterKind, "q"),
               variable(VariableKind::ConstantKind, "k", std::nullopt)}),
      scopeOf(2, dwarf::emptySubProgram<RefDIE>(),
              {variable(VariableKind::VariableKind, "f"),
               variable(VariableKind::FormalParameterKind, "g")}),
      scopeOf(1, dwarf::emptyCompileUnit<RefDIE>(), {variable(VariableKind::VariableKind, "u")}),
      expression::GlobalContext{}};
  const auto evaluator = expression::evaluator(
      dwarf::registerOfOrdinal<Reg>,
      [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); },
      expression::test::nutTarget(), translator::clang::Endian::LittleEndian, std::nullopt,
      std::nullopt,
      expression::EvalContext<Reg>{{}, expression::test::programWithTypes(), {levels, {}}});
  return evaluator.inContext();
}

TEST(VariableListing, EachVariantListsItsKindsOfTheLexicalBlocksInScopeOrder) {
  const std::vector<ScopeVariable> visible = visibleInNestedBlocks();
  const std::vector<std::pair<ListedVariables, std::vector<std::string>>> cases{
      {ListedVariables::Locals, {"x", "y"}},
      {ListedVariables::LocalsAndArguments, {"x", "p", "y", "q"}},
      {ListedVariables::Arguments, {"p", "q"}},
  };
  for (const auto& [variant, expected] : cases)
    EXPECT_EQ(names(listedVariables(variant, visible)), expected);
}

TEST(VariableListing, OnlyVariableEntriesOfALexicalBlockPassTheFilter) {
  const auto block = dwarf::emptyLexicalBlock<RefDIE>();
  const auto in = [](dwarf::XDIE<RefDIE> scope, dwarf::XDIE<RefDIE> entry) {
    return visibleIn(std::move(scope), 9, std::move(entry));
  };
  EXPECT_FALSE(isListedVariable(
      ListedVariables::LocalsAndArguments,
      in(dwarf::emptySubProgram<RefDIE>(), variable(VariableKind::FormalParameterKind, "g"))));
  EXPECT_FALSE(isListedVariable(ListedVariables::LocalsAndArguments,
                                in(block, dwarf::emptySubProgram<RefDIE>())));
  for (ListedVariables variant :
       {ListedVariables::Locals, ListedVariables::LocalsAndArguments, ListedVariables::Arguments})
    EXPECT_FALSE(isListedVariable(variant, in(block, variable(VariableKind::ConstantKind, "k"))));
}

TEST(VariableListing, TypedEntriesLeaveOutVariablesWithoutTypeReference) {
  const auto program = expression::test::programWithTypes();
  const auto block = dwarf::emptyLexicalBlock<RefDIE>();
  const std::vector<ScopeVariable> variables{
      visibleIn(block, 30, variable(VariableKind::VariableKind, "a")),
      visibleIn(block, 31, variable(VariableKind::VariableKind, "b", std::nullopt)),
      visibleIn(block, 32,
                variable(VariableKind::FormalParameterKind, "c", expression::test::cintNode))};
  const std::vector<VariableName> typed = typedEntries(*program, variables);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(common::show(*typed[0].first), common::show(dqtFromRef(*program, RefDIE{1})));
  EXPECT_EQ(typed[1].second, variables[2].variable.second);
}

TEST(VariableListing, TheEntryTypeIsThatOfATypedVariableWhileDebugInfoIsLoaded) {
  const auto program = expression::test::programWithTypes();
  const auto typedVariable = variable(VariableKind::VariableKind, "a");
  EXPECT_NE(varTypeDIE(program)(typedVariable), nullptr);
  EXPECT_EQ(varTypeDIE(nullptr)(typedVariable), nullptr);
  EXPECT_EQ(varTypeDIE(program)(variable(VariableKind::VariableKind, "b", std::nullopt)), nullptr);
  EXPECT_EQ(varTypeDIE(program)(dwarf::emptyLexicalBlock<RefDIE>()), nullptr);
}

TEST(VariableListing, TheRefusalWithoutDebugInfoNamesTheListing) {
  EXPECT_EQ(cannotShowText(VariablesKind::KindLocals), "cannot show locals without debug info");
  EXPECT_EQ(cannotShowText(VariablesKind::KindVariables),
            "cannot show variables without debug info");
  EXPECT_EQ(cannotShowText(VariablesKind::KindArgs), "cannot show stack-args without debug info");
}

TEST(SingleResponse, KeysEachFramesListByLevelWithTheFirstsSharedFields) {
  const auto entry = variable(VariableKind::FormalParameterKind, "p");
  const Response typed =
      singleResponse({{FrameId{1}, RespVariables{{{nullptr, entry}}, VariablesKind::KindArgs}},
                      {FrameId{2}, RespVariables{{}, VariablesKind::KindLocals}}});
  const auto* frames = std::get_if<RespFrameVariables>(&typed.response);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->kind, VariablesKind::KindArgs);
  ASSERT_EQ(frames->frames.size(), 2u);
  EXPECT_EQ(frames->frames.at(FrameId{1}).size(), 1u);
  EXPECT_TRUE(frames->frames.at(FrameId{2}).empty());

  const Response valued = singleResponse(
      {{FrameId{0}, RespVariableValues{varTypeDIE(nullptr),
                                       {{entry, std::unexpected(std::string("gone"))}},
                                       VariablesKind::KindArgs}}});
  const auto* values = std::get_if<RespFrameVariableValues>(&valued.response);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->frames.at(FrameId{0}).front().second.error(), "gone");

  EXPECT_THROW(singleResponse({}), common::MyException);
  EXPECT_THROW(singleResponse({{FrameId{0}, RespVariables{}}, {FrameId{1}, RespDone{}}}),
               common::MyException);
  EXPECT_THROW(singleResponse({{FrameId{0}, RespDone{}}}), common::MyException);
}

} // namespace
} // namespace vornale::debugger::kernel
