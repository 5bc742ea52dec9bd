#include "translator/compiler/cg/node_label.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg {
namespace {

using common::ProgramError;
using enum NodeLabel;

void expectProgramError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << text;
  } catch (const ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

std::optional<int> arityOf(NodeLabel label) {
  const auto entry = std::ranges::find(nodeLabelArity, label, &std::pair<NodeLabel, int>::first);
  if (entry == nodeLabelArity.end())
    return std::nullopt;
  return entry->second;
}

TEST(CodeGeneratorLabelNames, NumberTheLabelsInDeclarationOrder) {
  EXPECT_EQ(common::enumCount<NodeLabel>(), 129);
  struct Case {
    std::int64_t ordinal;
    NodeLabel label;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, Add, "Add"},
      {9, CallAmigaLib, "CallAmigaLib"},
      {10, CallAmigaLibParamA6, "CallAmigaLibParamA6"},
      {75, RefStackVar, "RefStackVar"},
      {110, AddAsg, "AddAsg"},
      {128, CmpPreDec, "CmpPreDec"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::toEnum<NodeLabel>(c.ordinal), c.label) << c.text;
    EXPECT_EQ(common::ordinal(c.label), c.ordinal) << c.text;
    EXPECT_EQ(common::show(c.label), c.text);
    EXPECT_EQ(common::showPrec(11, c.label), c.text);
  }
}

TEST(CodeGeneratorLabelNames, ListsNamesWithoutBlanks) {
  EXPECT_EQ(common::show(std::vector{CallAmigaLibParamA6, Add}), "[CallAmigaLibParamA6,Add]");
  EXPECT_EQ(common::show(std::vector<NodeLabel>{}), "[]");
}

TEST(CodeGeneratorLabelEnumeration, FailsBeyondEitherEnd) {
  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { common::toEnum<NodeLabel>(129); },
       "toEnum{NodeLabel}: tag (129) is outside of enumeration's range (0,128)"},
      {[] { common::toEnum<NodeLabel>(-1); },
       "toEnum{NodeLabel}: tag (-1) is outside of enumeration's range (0,128)"},
      {[] { common::succ(CmpPreDec); },
       "succ{NodeLabel}: tried to take `succ' of last tag in enumeration"},
      {[] { common::pred(Add); },
       "pred{NodeLabel}: tried to take `pred' of first tag in enumeration"},
  };
  for (const auto& c : cases)
    expectProgramError(c.call, c.text);
  EXPECT_EQ(common::succ(PostDec), CmpPreDec);
  EXPECT_EQ(common::pred(AddPtr), Add);
}

TEST(CodeGeneratorLabelEnumeration, RangesCountInOrdinals) {
  const auto down = common::enumFromThen(CmpPreDec, PostDec);
  ASSERT_EQ(down.size(), 129u);
  std::vector<NodeLabel> everyLabel = common::allValues<NodeLabel>();
  std::ranges::reverse(everyLabel);
  EXPECT_EQ(down, everyLabel);
  EXPECT_TRUE(common::enumFromTo(Xor, Add).empty());
  EXPECT_EQ(common::enumFrom(PostDec), (std::vector{PostDec, CmpPreDec}));
  EXPECT_EQ(common::enumFromThenTo(Add, And, BitExtend), (std::vector{Add, And, BitExtend}));
  EXPECT_EQ(common::enumFromThenTo(Add, And, Bang), (std::vector{Add, And}));
  EXPECT_LT(Xor, FloatAdd);
}

TEST(CodeGeneratorLabelAssignments, MapCompoundAssignmentsToTheirOperators) {
  struct Case {
    NodeLabel label;
    std::optional<NodeLabel> plain;
  };
  const std::vector<Case> cases = {
      {AddAsg, Add},
      {AndAsg, And},
      {DivAsg, Div},
      {ModAsg, Mod},
      {MulAsg, Mul},
      {NegAsg, Neg},
      {NotAsg, Not},
      {OrAsg, Or},
      {ShlAsg, Shl},
      {ShrAsg, Shr},
      {SubAsg, Sub},
      {XorAsg, Xor},
      {AddPtrAsg, AddPtr},
      {SubPtrAsg, SubPtr},
      {PreInc, std::nullopt},
      {PreDec, std::nullopt},
      {PostInc, std::nullopt},
      {PostDec, std::nullopt},
      {CmpPreDec, std::nullopt},
      {Add, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nonAsgOperator(c.label), c.plain) << common::show(c.label);
    EXPECT_EQ(normalizeNodeLabel(c.label), c.plain.value_or(c.label)) << common::show(c.label);
  }
}

TEST(CodeGeneratorLabelAssignments, AreTheFourteenLabelsFromAddAsg) {
  const std::vector<NodeLabel> listed(asgOperators.begin(), asgOperators.end());
  EXPECT_EQ(listed, common::enumFromTo(AddAsg, SubPtrAsg));
  for (NodeLabel label : common::allValues<NodeLabel>()) {
    const bool listedAsAssignment = std::ranges::find(asgOperators, label) != asgOperators.end();
    EXPECT_EQ(nonAsgOperator(label).has_value(), listedAsAssignment) << common::show(label);
  }
}

TEST(CodeGeneratorLabelReferences, TurnFrameVariablesIntoStackVariables) {
  struct Case {
    NodeLabel label;
    NodeLabel real;
  };
  const std::vector<Case> cases = {
      {RefFrameVar, RefStackVar},
      {RefFrameVar0, RefStackVar0},
      {RefFrameVarMedium1, RefStackVarMedium1},
      {RefFrameVarMedium2, RefStackVarMedium2},
      {RefFrameVarLong, RefStackVarLong},
      {RefStackVarLong, RefStackVarLong},
      {RefStackVar, RefStackVar},
      {Add, Add},
      {RefFun, RefFun},
  };
  for (const auto& c : cases)
    EXPECT_EQ(realRefStackVar(c.label), c.real) << common::show(c.label);
}

TEST(CodeGeneratorLabelArity, LooksUpOperandCounts) {
  struct Case {
    NodeLabel label;
    std::optional<int> arity;
  };
  const std::vector<Case> cases = {
      {CmpGT, std::nullopt},
      {CmpLE, std::nullopt},
      {CastFromFloat, std::nullopt},
      {CastToFloat, std::nullopt},
      {EnterTop, 2},
      {StoreFrameParamNil, 1},
      {ParamNil, 0},
      {CmpPreDec, 2},
      {NegAsg, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arityOf(c.label), c.arity) << common::show(c.label);
}

// The table against the three groups of labels by arity, and its order
// against the declaration order with the run after Return and the
// increments moved.
TEST(CodeGeneratorLabelArity, HoldsEveryGroupOnceInItsOrder) {
  std::vector<NodeLabel> conversions = common::enumFromTo(CastUInt32ToFloat, CastDoubleToSInt64);
  std::vector<NodeLabel> floats = common::enumFromTo(FloatAdd, FloatCmpGE);
  std::vector<NodeLabel> nullary = {ParamNil,
                                    CallParamNil,
                                    Enter,
                                    Exit,
                                    Jump,
                                    Label,
                                    LoadConst,
                                    RefFun,
                                    RefRegVar,
                                    RefStaticVar,
                                    RefStackVar,
                                    RefStackVar0,
                                    RefStackVarMedium1,
                                    RefStackVarMedium2,
                                    RefStackVarLong,
                                    RefFrameVar,
                                    RefFrameVar0,
                                    RefFrameVarMedium1,
                                    RefFrameVarMedium2,
                                    RefFrameVarLong,
                                    StackCleanupSoft,
                                    StackCleanupAll};
  std::vector<NodeLabel> unary = {Bang,
                                  BitExtend,
                                  ByRefCond,
                                  ByRefValue,
                                  Intrinsic,
                                  StoreFrameParamNil,
                                  CastFromPointer,
                                  CastToPointer,
                                  CastFromFunPointer,
                                  CastToFunPointer};
  unary.insert(unary.end(), conversions.begin(), conversions.end());
  for (NodeLabel label : {Deref,          DerefVolatile, DerefVolatileNative,
                          Extend,         ExtendFloat,   JumpFalse,
                          JumpTrue,       Neg,           Not,
                          QuitExpr,       Shrink,        ShrinkUpper,
                          ShrinkFloat,    Return,        Switch,
                          ValueTable,     AllocVLA,      DropVLA,
                          InlineAssembly, AsmResult,     NegAsg,
                          NotAsg,         PreInc,        PreDec,
                          PostInc,        PostDec})
    unary.push_back(label);
  std::vector<NodeLabel> binary = {
      Add,      AddPtr,   And,        ByRef,     Call,      CallAmigaLib, CallAmigaLibParamA6,
      Param,    ParamAsm, ParamStore, ParamLong, ParamLeft, ParamIn,      CmpEQ,
      CmpNE,    CmpLT,    CmpGE,      Div,       EnterTop,  Mod,          Mul,
      Or,       Shl,      Shr,        Store,     Sub,       SubPtr,       Xor,
      MoveLong, JumpTo};
  binary.insert(binary.end(), floats.begin(), floats.end());
  for (NodeLabel label : {AddAsg, AndAsg, DivAsg, ModAsg, MulAsg, OrAsg, ShlAsg, ShrAsg, SubAsg,
                          XorAsg, AddPtrAsg, SubPtrAsg, CmpPreDec})
    binary.push_back(label);
  ASSERT_EQ(nullary.size(), 22u);
  ASSERT_EQ(unary.size(), 52u);
  ASSERT_EQ(binary.size(), 51u);

  const std::vector<std::vector<NodeLabel>> groups = {nullary, unary, binary};
  for (int arity = 0; arity < 3; ++arity)
    for (NodeLabel label : groups[arity])
      EXPECT_EQ(arityOf(label), arity) << common::show(label);

  std::set<NodeLabel> distinct;
  std::vector<NodeLabel> order;
  for (const auto& [label, arity] : nodeLabelArity) {
    distinct.insert(label);
    order.push_back(label);
  }
  EXPECT_EQ(distinct.size(), nodeLabelArity.size());

  const std::vector<NodeLabel> absent = {CastFromFloat, CastToFloat, CmpGT, CmpLE};
  const std::vector<NodeLabel> moved = common::enumFromTo(MoveLong, StackCleanupAll);
  std::vector<NodeLabel> expected;
  for (NodeLabel label : common::allValues<NodeLabel>()) {
    if (std::ranges::find(absent, label) != absent.end() ||
        std::ranges::find(moved, label) != moved.end())
      continue;
    expected.push_back(label);
    if (label == Return)
      expected.insert(expected.end(), moved.begin(), moved.end());
  }
  const auto increments = std::ranges::find(expected, PreInc);
  ASSERT_NE(increments, expected.end());
  std::rotate(increments, increments + 2, increments + 4);
  EXPECT_EQ(order, expected);
}

} // namespace
} // namespace vornale::translator::compiler::cg
