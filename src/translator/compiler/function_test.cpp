#include "translator/compiler/function.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function_test_support.hpp"
#include "translator/compiler/il/intrinsic.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vornale::translator::compiler::function_test {
namespace {

namespace sg = il::statement_graph_test;
using type_test::alias;
using type_test::charType;
using type_test::intType;
using type_test::plain;
using type_test::pointerTo;

using TestFunction = Function<sg::Cfg, il::VariableTable, int, int, cg::test_targets::PairReg>;

static_assert(std::is_same_v<TreeQT<int, il::VarIdent>, il::IntrinsicArgument<int>>);

QualType functionType(QualType result) {
  return plain(FunType<NoAnnotation>{std::move(result), {}, {}, {}, {}});
}

FunctionDecl declaration(QualType type, std::vector<Attribute> attributes = {}) {
  return test_functions::definedDeclaration("f", std::move(type), std::move(attributes));
}

TestFunction function(sg::Cfg cfg) {
  return test_functions::functionOf<TestFunction>(declaration(pointerTo(functionType(intType))),
                                                  std::move(cfg));
}

TEST(FunctionReturnType, ReadsTheResultThroughTypedefsAtBothLevels) {
  struct Case {
    std::string name;
    QualType type;
  };
  const std::vector<Case> cases = {
      {"pointer to function", pointerTo(functionType(intType))},
      {"typedef of the pointer", alias("fp", pointerTo(functionType(intType)))},
      {"pointer to a typedef of the function", pointerTo(alias("ft", functionType(intType)))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(returnType(declaration(c.type)), intType) << c.name;
}

TEST(FunctionReturnType, FailsOnABrokenDeclarationAndCannotBeReplaced) {
  const std::string broken =
      "internal error: returnType: declaration type is not a pointer to a function";
  type_test::expectInternalError([] { returnType(declaration(functionType(intType))); }, broken);
  type_test::expectInternalError([] { returnType(declaration(pointerTo(intType))); }, broken);
  type_test::expectInternalError(
      [] { withReturnType(declaration(pointerTo(functionType(intType))), charType); },
      "internal error: return type not settable");
}

TEST(FunctionAttributes, FirstSectionFirstInterruptIntrinsicAnywhere) {
  const std::vector<Attribute> sections = {Root{}, TextSectionAttr{"a"}, TextSectionAttr{"b"}};
  EXPECT_EQ(functionCustomTextSection(declaration(intType, sections)), "a");
  EXPECT_EQ(functionCustomTextSection(declaration(intType, {Root{}})), std::nullopt);

  const Interrupt irq{clang::IntVariant::IRQ, 5};
  EXPECT_EQ(attrInterrupt(declaration(intType, {Root{}, AmigaInterrupt{}, irq})),
            Attribute{AmigaInterrupt{}});
  EXPECT_EQ(attrInterrupt(declaration(intType, {Root{}})), std::nullopt);

  EXPECT_FALSE(intrinsic(declaration(intType)));
  EXPECT_TRUE(intrinsic(declaration(intType, {Root{}, SaveDS{}, Intrinsic{}})));
  EXPECT_FALSE(intrinsic(declaration(intType, {Root{}, SaveDS{}})));
}

TEST(FunctionAttributes, CallingConventionOfTheFirstInSetOrder) {
  using common::options::Qualifier;
  EXPECT_EQ(functionCallingConvention({}), std::nullopt);
  const std::set<Attribute> set = {Root{}, AttrCallingConvention{Qualifier::CC_Simple}};
  EXPECT_EQ(functionCallingConvention(set), Qualifier::CC_Simple);
}

TEST(FunctionVLA, AskedOfTheBookkeepingNotOfTheFlag) {
  const TestFunction empty = withFunctionUsingVLA(function(sg::graphOf(1, {})), true);
  EXPECT_FALSE(useVLA(empty));
  const TestFunction one = withFunVLAs(
      withFunctionUsingVLA(empty, false),
      il::VarIdentMap<il::VLA>{
          {il::VarIdent{1}, il::VLA{il::VarIdent{2}, il::VarIdent{3}, il::VarIdent{4}}}});
  EXPECT_TRUE(useVLA(one));
  // The copy replaced one field; the original kept its own.
  EXPECT_TRUE(empty._functionUsingVLA);
  EXPECT_FALSE(one._functionUsingVLA);
}

TEST(FunctionEquality, EveryFieldCounts) {
  const FunctionDecl d = declaration(pointerTo(functionType(intType)));
  EXPECT_EQ(d, d);
  EXPECT_NE(d, withDeclLocation(d, common::Pos<>{"f.c", 3, 6}));
  EXPECT_NE(d, withFunName(d, "g"));
  EXPECT_NE(d, withIsMain(d, true));
  const Parameter p{false, intType};
  EXPECT_EQ(p, (Parameter{false, intType}));
  EXPECT_NE(p, withIsKNRPromoted(p, true));
  EXPECT_NE(p, withParamType(p, charType));
}

TEST(PassStyles, TextFormsAndTheNoPolicy) {
  EXPECT_EQ(common::show(PassStyle::ByValue), "byValue");
  EXPECT_EQ(common::show(PassStyle::ByReference), "byRef");
  EXPECT_EQ(common::showPrec(11, PassStyle::ExemptByReference), "byRefExcempt");
  EXPECT_EQ(common::show(std::vector<PassStyle>{PassStyle::ByValue, PassStyle::ExemptByReference}),
            "[byValue,byRefExcempt]");
  for (const std::int64_t size : {8, 16, 32})
    EXPECT_FALSE(noByReferenceExtra.functionPointerByReference(common::BitSize{size})) << size;
}

TEST(FunctionCalls, FoundInAnyTreeOfTheGraphAtAnyDepth) {
  using sg::Attr;
  using sg::T;
  const T one = il::pattern::LoadConst<Attr>(intType, expr::Value{1});
  const T callee = il::pattern::RefFun<Attr>(pointerTo(functionType(intType)), sg::Function{"g"});
  const T call = il::pattern::Call<Attr>(intType, il::NoHidden{}, std::nullopt, callee, {one});
  const T intrinsicCall =
      il::pattern::CallIntrinsic<Attr>(intType, il::IntrinsicCode{}, std::vector<T>{one});
  const auto returning = [](T tree) {
    return sg::graphOf(
        1, {sg::block(1, {il::Return<sg::Ctx, T>{{}, std::move(tree)}}, sg::exitNode())});
  };
  struct Case {
    std::string name;
    sg::Cfg cfg;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"no trees", sg::graphOf(1, {sg::block(1, {}, sg::jump(1))}), false},
      {"deep in a return",
       returning(il::pattern::Add<Attr>(intType, one, il::pattern::Add<Attr>(intType, one, call))),
       true},
      {"only other calls", returning(intrinsicCall), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hasFunctionCalls(function(c.cfg)), c.expected) << c.name;
}

} // namespace
} // namespace vornale::translator::compiler::function_test
