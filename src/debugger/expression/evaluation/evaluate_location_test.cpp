#include "debugger/expression/evaluation/evaluate.hpp"

#include "common/integer.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_location_test {
namespace {

namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using common::Integer;
using target::nut::testing::codeAt;
using target::nut::testing::dataAt;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using A = ExpressionAttribute;

using target::nut::testing::plainDebuggerConfig;

const frame::ViewFunction liveView = target::nut::targetViewNut;

// The function f spans code [0x100, 0x110); its frame rule makes the CFA
// the value of register B. Code at 0x200 lies in no function.
std::shared_ptr<const kernel::ProgramDebugInfo> programWithCallFrames() {
  auto dies = std::make_shared<dwarf::DIEGraph>();
  dies->insertNode(0, dwarf::emptyCompileUnit<dwarf::RefDIE>());
  dies->insertNode(1, dwarf::emptySubProgram<dwarf::RefDIE>());
  dies->insertEdge(0, 1, dwarf::EdgeKind::Child);
  using Table = dwarf::CfiLookup<Reg>::Table;
  Table::FDEs fdes;
  fdes.emplace(codeAt(0x100),
               dwarf::FDE<dwarf::CfiEntryRef, Reg, FullAddress>{
                   0, codeAt(0x100), codeAt(0x110), {{dwarf::DW_CFA_undefined<Reg>{Reg::PC}}}});
  const Table table{{{0, {1, 1, Reg::PC, {{dwarf::DW_CFA_def_cfa<Reg>{Reg::Reg_B, Integer(0)}}}}}},
                    std::move(fdes)};
  auto info = std::make_shared<kernel::ProgramDebugInfo>();
  info->_dies = dies;
  info->_typeMap = std::make_shared<const kernel::TypeMap>();
  info->_debugInfoEndian =
      std::make_shared<const translator::clang::Endian>(translator::clang::Endian::BigEndian);
  info->_cfiLookup =
      std::make_shared<const dwarf::CfiLookup<Reg>>(std::make_shared<const Table>(table));
  info->_scopeContext = [](const kernel::EntryPredicate&, const Location&) {
    return globalContext();
  };
  info->_functionAt = [dies](const FullAddress& at) -> std::optional<kernel::FunctionHit> {
    if (at._memory != MemoryKind::Code || at._address._unAddress < 0x100 ||
        at._address._unAddress >= 0x110)
      return std::nullopt;
    return kernel::FunctionHit{1, *dies->label(1), at._address._unAddress - 0x100};
  };
  return info;
}

EvalContext<Reg> contextAt(std::shared_ptr<const kernel::ProgramDebugInfo> info,
                           std::optional<std::uint64_t> pc) {
  ScopeContext scope = globalContext();
  if (pc) {
    Location location;
    location.locAdr = codeAt(*pc);
    scope.scopeLocation = location;
  }
  return EvalContext<Reg>{{}, std::move(info), std::move(scope)};
}

EvalContext<Reg> noProgram() { return contextAt(nullptr, std::nullopt); }

EvaluatorModule evaluatorOn(std::optional<target::Core> core, const EvalContext<Reg>& context,
                            std::optional<frame::ViewFunction> view = liveView) {
  return evaluator(dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText,
                   plainDebuggerConfig(), Endian::BigEndian, std::move(view), std::move(core),
                   context);
}

ExpressionPtr<Reg> parsed(std::string_view text) {
  auto result = parseExpression(nutRegisterDescription(), test::nutParserConfig(), text);
  EXPECT_TRUE(result.has_value()) << text;
  return *result;
}

// The expression's typed tree as the type checker builds it without a
// program, and its value under the evaluator.
ExpressionTree typedTree(const ParsedExpression<Reg>& expression) {
  const auto typed = buildTree(plainDebuggerConfig(), noProgram(), expression);
  EXPECT_TRUE(typed.has_value()) << typed.error();
  return typed->tree;
}

std::expected<NutValue, std::string> valueOf(const EvaluatorModule& module, std::string_view text) {
  const auto expression = parsed(text);
  return module.evaluate(*expression, typedTree(*expression));
}

target::Core coreWith(std::uint64_t a, std::uint64_t b) {
  target::nut::NutState state = target::nut::testing::newState();
  state._a = a;
  state._b = b;
  return target::nut::testing::coreOf(std::move(state));
}

std::int64_t registerAOf(const target::Core& core) {
  return std::get<IntegralValue<Reg, DQT>>(
             *target::nut::registerValueNut(core, {Reg::Reg_A, std::nullopt}))
      .integer;
}

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }

// --- Register leaves ---------------------------------------------------------------------------

TEST(RegisterLeaf, IsTheRegisterValueAsAConstantOfTheValuesOwnType) {
  const auto value = valueOf(evaluatorOn(coreWith(0x1A2B, 0), noProgram()), "$a");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, (NutValue{IntegralValue<Reg, DQT>{
                        std::nullopt, target::nut::registerTypeNut(Reg::Reg_A), 6699}}));
}

TEST(RegisterLeaf, NeedsAViewOfACore) {
  const auto core = coreWith(1, 0);
  EXPECT_EQ(valueOf(evaluatorOn(std::nullopt, noProgram()), "$a").error(), noCoreMessage);
  EXPECT_EQ(valueOf(evaluatorOn(core, noProgram(), std::nullopt), "$a").error(), noCoreMessage);
}

// A view whose register A reads as the value given.
frame::ViewFunction viewWithA(NutValue value) {
  return [value](const target::Core& core) {
    frame::TargetView view = target::nut::targetViewNut(core);
    view.registerValue =
        [value](const frame::ViewRegisterArgument&) -> std::expected<NutValue, std::string> {
      return value;
    };
    return view;
  };
}

TEST(RegisterLeaf, AnAddressValueIsAnAddressOfTheValuesTypeWhateverTheLeafsType) {
  const DQT pointer = test::pointerTo(intType());
  const FullAddress at = dataAt(0x30);
  const auto value = valueOf(
      evaluatorOn(coreWith(0, 0), noProgram(), viewWithA(AddressValue<DQT>{pointer, at})), "$a");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, (NutValue{AddressValue<DQT>{pointer, at}}));
}

// A view that reports a register as a floating or record value fails the
// expression and leaves the debugger running.
TEST(RegisterLeaf, AValueOfAnotherKindFailsTheExpression) {
  const NutValue others[] = {FloatValue<DQT>{intType(), 1.5f}, DoubleValue<DQT>{intType(), 2.5},
                             RecordValue<DQT>{intType(), {}}};
  for (const NutValue& other : others) {
    EXPECT_EQ(valueOf(evaluatorOn(coreWith(0, 0), noProgram(), viewWithA(other)), "$a").error(),
              "register value cannot be used in an expression");
  }
}

TEST(RegisterLeaf, AFailedReadIsTheFailure) {
  const frame::ViewFunction refusing = [](const target::Core& core) {
    frame::TargetView view = target::nut::targetViewNut(core);
    view.registerValue =
        [](const frame::ViewRegisterArgument&) -> std::expected<NutValue, std::string> {
      return std::unexpected("register A is busy");
    };
    return view;
  };
  EXPECT_EQ(valueOf(evaluatorOn(coreWith(0, 0), noProgram(), refusing), "$a").error(),
            "register A is busy");
}

// --- Function calls
// -------------------------------------------------------------------------------

// Neither the function designator, a register that cannot be read without
// a core, nor the arguments, among them a register assignment, are
// evaluated.
TEST(FunctionCall, IsRefusedWithoutEvaluatingItsParts) {
  const auto constant = [](std::int64_t n) {
    return p::LoadConst<A>(intType(), translator::expr::Value{n});
  };
  const ExpressionTree registerA =
      p::LoadRegister<A>(target::nut::registerTypeNut(Reg::Reg_A), {Reg::Reg_A, std::nullopt});
  const auto call = [&](ExpressionTree argument) {
    return p::Call<A>(intType(), il::NoHidden{}, std::nullopt, registerA, {std::move(argument)});
  };
  const std::string refused = "function calls in expressions not currently supported";
  struct Case {
    const char* what;
    ExpressionTree tree;
    std::expected<NutValue, std::string> expected;
  };
  const Case cases[] = {
      {"f(1) + 2", p::Add<A>(intType(), call(constant(1)), constant(2)), std::unexpected(refused)},
      {"f($a = 5)", call(p::Store<A>(intType(), registerA, constant(5))), std::unexpected(refused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const target::Core core = coreWith(0x77, 0);
    EXPECT_EQ(evaluatorOn(core, noProgram(), std::nullopt).evaluate(*parsed("f"), c.tree),
              c.expected);
    EXPECT_EQ(registerAOf(core), 0x77);
  }
}

// --- The frame address
// ------------------------------------------------------------------------------

TEST(FrameAddressLeaf, ChecksDebugInfoThenLocationThenCoreInThatOrder) {
  const auto info = programWithCallFrames();
  const auto core = coreWith(0, 0x10);
  struct Case {
    const char* what;
    EvaluatorModule module;
    std::string message;
  };
  const Case cases[] = {
      {"no debug info, a core", evaluatorOn(core, contextAt(nullptr, 0x105)),
       "need debug info to obtain CFA"},
      {"no debug info, no core", evaluatorOn(std::nullopt, contextAt(nullptr, std::nullopt)),
       "need debug info to obtain CFA"},
      {"no location, no core", evaluatorOn(std::nullopt, contextAt(info, std::nullopt)),
       "no location - cannot obtain CFA"},
      {"no core", evaluatorOn(std::nullopt, contextAt(info, 0x105)), std::string(noCoreMessage)},
      {"no view function", evaluatorOn(core, contextAt(info, 0x105), std::nullopt),
       std::string(noCoreMessage)},
      {"no frame address at a stop outside functions", evaluatorOn(core, contextAt(info, 0x200)),
       "cannot get CFA - no stack frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(valueOf(c.module, "$cfa").error(), c.message);
  }
}

TEST(FrameAddressLeaf, IsTheInnermostFramesAddressAsAVoidPointer) {
  const auto core = coreWith(0, 0x10);
  const EvaluatorModule module = evaluatorOn(core, contextAt(programWithCallFrames(), 0x105));
  const DQT voidPointer = il::nodeType(typedTree(*parsed("$cfa")));
  ASSERT_EQ(common::show(voidPointer), "void*");
  const auto value = valueOf(module, "$cfa");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, (NutValue{AddressValue<DQT>{voidPointer, dataAt(0x10)}}));
  // Nothing is kept: a later evaluation unwinds the stack as it is then.
  ASSERT_TRUE(target::nut::setRegisterValueNut(
      core, {Reg::Reg_B, std::nullopt},
      IntegralValue<Reg, DQT>{std::nullopt, target::nut::registerTypeNut(Reg::Reg_B), 0x14}));
  EXPECT_EQ(valueOf(module, "$cfa"), (NutValue{AddressValue<DQT>{voidPointer, dataAt(0x14)}}));
}

TEST(FrameAddressLeaf, AnUnwindingFailureIsTheFailure) {
  // The stop lies in f, whose call-frame information is missing.
  auto info = std::const_pointer_cast<kernel::ProgramDebugInfo>(programWithCallFrames());
  using Table = dwarf::CfiLookup<Reg>::Table;
  info->_cfiLookup =
      std::make_shared<const dwarf::CfiLookup<Reg>>(std::make_shared<const Table>(Table{{}, {}}));
  EXPECT_EQ(valueOf(evaluatorOn(coreWith(0, 0x10), contextAt(info, 0x105)), "$cfa").error(),
            "cannot determine frame context");
}

// --- Variables visible in a scope
// -------------------------------------------------------------------

dwarf::XDIE<dwarf::RefDIE> variableNamed(std::optional<std::string> name) {
  dwarf::XDIE<dwarf::RefDIE> entry = dwarf::emptyVariable<dwarf::RefDIE>();
  std::get<dwarf::DIE_Variable<dwarf::RefDIE>>(entry)._variable_name = std::move(name);
  return entry;
}

// A scope opened by the entry, offering the entries given, numbered from
// the first node on.
DIEContext scopeOf(std::int64_t node, dwarf::XDIE<dwarf::RefDIE> entry,
                   const std::vector<dwarf::XDIE<dwarf::RefDIE>>& offered, std::int64_t first) {
  DIEContext scope{dwarf::RefDIE{node}, std::move(entry), {}};
  for (const auto& object : offered)
    scope.visible.emplace_back(dwarf::RefDIE{first++}, object);
  return scope;
}

// Each listed variable as "scope node/variable node", the scope being the
// first level opened by an equal entry.
std::vector<std::string> listed(const std::vector<ScopeVariable>& variables,
                                const std::vector<ScopeContextLevel>& levels) {
  std::vector<std::string> out;
  for (const ScopeVariable& v : variables) {
    std::int64_t scopeNode = -1;
    for (const ScopeContextLevel& level : levels)
      if (const auto* scope = std::get_if<DIEContext>(&level); scope && scope->entry == v.scope) {
        scopeNode = scope->node.refNode;
        break;
      }
    out.push_back(std::to_string(scopeNode) + "/" + std::to_string(v.variable.first.refNode));
  }
  return out;
}

TEST(InContext, ListsEachNameOnceForTheInnermostScopeUpToTheFirstLevelThatIsNoEntrysScope) {
  const auto unit = dwarf::emptyCompileUnit<dwarf::RefDIE>();
  const auto function = dwarf::emptySubProgram<dwarf::RefDIE>();
  const auto block = dwarf::emptyLexicalBlock<dwarf::RefDIE>();
  const auto type = dwarf::emptyTypedef<dwarf::RefDIE>();
  // The block: a, a again, a type, a nameless variable. The function: a
  // (hidden), b. The unit: b (hidden), c. The global level: d.
  const DIEContext blockScope =
      scopeOf(3, block, {variableNamed("a"), variableNamed("a"), type, variableNamed({})}, 30);
  const DIEContext functionScope =
      scopeOf(2, function, {variableNamed("a"), variableNamed("b")}, 20);
  const DIEContext unitScope = scopeOf(1, unit, {variableNamed("b"), variableNamed("c")}, 10);
  const DIEContext afterGlobal = scopeOf(4, unit, {variableNamed("d")}, 40);
  struct Case {
    const char* what;
    std::vector<ScopeContextLevel> levels;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"block, function, unit, global",
       {blockScope, functionScope, unitScope, GlobalContext{}, afterGlobal},
       {"3/30", "2/21", "1/11"}},
      {"starting with the global level", {GlobalContext{}, blockScope, unitScope}, {}},
      {"starting with the other files", {OtherFileContexts{}, unitScope}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto context = EvalContext<Reg>{{}, programWithCallFrames(), ScopeContext{c.levels, {}}};
    EXPECT_EQ(listed(evaluatorOn(std::nullopt, context).inContext(), c.levels), c.expected);
  }
}

TEST(InContext, EveryEntryIsOwnedByTheCompileUnitFoundOutwardFromItsScope) {
  auto unit = dwarf::emptyCompileUnit<dwarf::RefDIE>();
  std::get<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(unit)._cu_name = "main.c";
  const std::vector<ScopeContextLevel> levels = {scopeOf(2, dwarf::emptySubProgram<dwarf::RefDIE>(),
                                                         {variableNamed("a"), variableNamed("b")},
                                                         20),
                                                 scopeOf(1, unit, {variableNamed("c")}, 10)};
  const auto variables =
      evaluatorOn(std::nullopt, EvalContext<Reg>{{}, programWithCallFrames(), {levels, {}}})
          .inContext();
  ASSERT_EQ(variables.size(), 3u);
  for (const ScopeVariable& v : variables)
    EXPECT_EQ(v.owner.get(), std::optional(unit));
  // Without a compile-unit scope there is no owner, and the listing stands.
  const std::vector<ScopeContextLevel> functionOnly = {levels[0]};
  const auto unowned =
      evaluatorOn(std::nullopt, EvalContext<Reg>{{}, programWithCallFrames(), {functionOnly, {}}})
          .inContext();
  ASSERT_EQ(unowned.size(), 2u);
  EXPECT_EQ(unowned[0].owner.get(), std::nullopt);
}

TEST(InContext, IsEmptyWithoutDebugInfo) {
  const std::vector<ScopeContextLevel> levels = {
      scopeOf(1, dwarf::emptyCompileUnit<dwarf::RefDIE>(), {variableNamed("c")}, 10)};
  EXPECT_TRUE(
      evaluatorOn(std::nullopt, EvalContext<Reg>{{}, nullptr, {levels, {}}}).inContext().empty());
}

} // namespace
} // namespace evaluate_location_test
} // namespace vornale::debugger::expression
