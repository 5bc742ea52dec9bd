#include "translator/compiler/il/tree/pattern.hpp"

#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::translator::compiler::il::pattern_test {
namespace {

using namespace type_test;
using clang::CastKind;

// Functions and registers are numbers in these trees, as in the debugger's.
using Attr = TreeAttribute<int, int, QualType, VarIdent>;
using T = Tree<Attr>;

const QualType longType =
    plain(Signed{common::BitSize{64}, clang::IntegerKind::IntegerLong, std::nullopt});

T numbered(std::uint64_t n) { return pattern::LoadRecord<Attr>(intType, {n}); }

const T x = numbered(1);
const T y = numbered(2);
const T z = numbered(3);
const debugger::FullAddress address{debugger::Address{0x1234}, debugger::MemoryKind::Data,
                                    debugger::Bank{2}};

NodeLabel labelOf(const T& tree) {
  return std::visit([](const auto& n) { return n.label; }, tree.node());
}

// Builds the node from the arguments, matches it, expects the arguments
// back, and rebuilds an equal node from what the match gave.
template <typename Build, typename MatchFn, typename... Args>
void roundTrip(const std::string& name, NodeLabel label, Build build, MatchFn match,
               const Args&... args) {
  const T tree = build(args...);
  EXPECT_EQ(labelOf(tree), label) << name;
  const auto matched = match(tree);
  ASSERT_TRUE(matched.has_value()) << name;
  EXPECT_TRUE(*matched == std::tie(args...)) << name;
  const T rebuilt = std::apply(build, *matched);
  EXPECT_EQ(rebuilt, tree) << name;
}

#define ROUND_TRIP(Name, Label, ...)                                                               \
  roundTrip(                                                                                       \
      #Name, NodeLabel::Label, [](const auto&... a) { return pattern::Name<Attr>(a...); },         \
      [](const T& t) { return match##Name(t); }, __VA_ARGS__)

TEST(Patterns, EveryPatternBuildsWhatItMatches) {
  ROUND_TRIP(Add, Add, intType, x, y);
  ROUND_TRIP(And, And, intType, x, y);
  ROUND_TRIP(Comma, Comma, intType, x, y);
  ROUND_TRIP(Div, Div, intType, x, y);
  ROUND_TRIP(Mod, Mod, intType, x, y);
  ROUND_TRIP(Mul, Mul, intType, x, y);
  ROUND_TRIP(Or, Or, intType, x, y);
  ROUND_TRIP(Shl, Shl, intType, x, y);
  ROUND_TRIP(Shr, Shr, intType, x, y);
  ROUND_TRIP(Store, Store, intType, x, y);
  ROUND_TRIP(Sub, Sub, intType, x, y);
  ROUND_TRIP(Xor, Xor, intType, x, y);
  ROUND_TRIP(SubPtr, SubPtr, intType, x, y);
  ROUND_TRIP(DiffPtr, DiffPtr, intType, x, y);
  ROUND_TRIP(Initialize, Initialize, intType, x, y);
  ROUND_TRIP(ByRef, ByRef, intType, x, y);
  ROUND_TRIP(MoveLong, MoveLong, intType, x, y);
  ROUND_TRIP(MovePart, MovePart, intType, x, y);
  ROUND_TRIP(JumpTo, JumpTo, intType, x, y);
  ROUND_TRIP(ScaleVLA, ScaleVLA, intType, x, y);
  ROUND_TRIP(LAnd, LAnd, intType, x, y);
  ROUND_TRIP(LOr, LOr, intType, x, y);
  ROUND_TRIP(Cmp, Cmp, intType, Comparison::LE, x, y);
  ROUND_TRIP(AddPtr, AddPtr, intType,
             std::optional<AddPtrAnn>{ArrayNarrow{arrayOf(ArraySizeConst{4}, intType)}}, x, y);
  ROUND_TRIP(AddAsg, AddAsg, intType, charType, longType, x, y);
  ROUND_TRIP(AndAsg, AndAsg, intType, charType, longType, x, y);
  ROUND_TRIP(DivAsg, DivAsg, intType, charType, longType, x, y);
  ROUND_TRIP(MulAsg, MulAsg, intType, charType, longType, x, y);
  ROUND_TRIP(OrAsg, OrAsg, intType, charType, longType, x, y);
  ROUND_TRIP(ModAsg, ModAsg, intType, charType, longType, x, y);
  ROUND_TRIP(ShlAsg, ShlAsg, intType, charType, longType, x, y);
  ROUND_TRIP(ShrAsg, ShrAsg, intType, charType, longType, x, y);
  ROUND_TRIP(SubAsg, SubAsg, intType, charType, longType, x, y);
  ROUND_TRIP(XorAsg, XorAsg, intType, charType, longType, x, y);
  ROUND_TRIP(AddPtrAsg, AddPtrAsg, intType, charType, longType, x, y);
  ROUND_TRIP(SubPtrAsg, SubPtrAsg, intType, charType, longType, x, y);
  ROUND_TRIP(CmpPreDec, CmpPreDec, intType, Comparison::GT, PostIncIdentity{7}, x, y);
  ROUND_TRIP(Call, Call, intType, Hidden{HasHidden{HiddenVariant::ParamHidden}},
             std::optional{common::StorageSize{6}}, x, std::vector{y, z});
  ROUND_TRIP(CallIntrinsic, CallIntrinsic, intType, IntrinsicCode::BuiltinCLZ, std::vector{x, y});
  ROUND_TRIP(InitList, InitList, intType, std::optional<std::int64_t>{2}, std::vector{x, y});
  ROUND_TRIP(AllocVLA0, AllocVLA0, intType, VarIdent{4}, std::vector{x, y, z});
  ROUND_TRIP(CastUpper, CastUpper, intType, x);
  ROUND_TRIP(LDeref, LDeref, intType, x);
  ROUND_TRIP(Deref, Deref, intType, x);
  ROUND_TRIP(Neg, Neg, intType, x);
  ROUND_TRIP(Not, Not, intType, x);
  ROUND_TRIP(CompoundLiteralExpr, CompoundLiteralExpr, intType, x);
  ROUND_TRIP(ByRefCond, ByRefCond, intType, x);
  ROUND_TRIP(ByRefValue, ByRefValue, intType, x);
  ROUND_TRIP(ValueTable, ValueTable, intType, x);
  ROUND_TRIP(DropVLA, DropVLA, intType, x);
  ROUND_TRIP(LNot, LNot, intType, x);
  ROUND_TRIP(VAArg, VAArg, intType, x);
  ROUND_TRIP(DescendTop, DescendTop, intType, x);
  ROUND_TRIP(Cast, Cast, intType, CastKind::IntegralCast, x);
  ROUND_TRIP(Decay, Cast, intType, x);
  ROUND_TRIP(PreInc, PreInc, intType, PostIncIdentity{1}, x);
  ROUND_TRIP(PreDec, PreDec, intType, PostIncIdentity{2}, x);
  ROUND_TRIP(PostInc, PostInc, intType, PostIncIdentity{3}, x);
  ROUND_TRIP(PostDec, PostDec, intType, PostIncIdentity{4}, x);
  ROUND_TRIP(AllocVLA, AllocVLA, intType, VarIdent{5}, x);
  ROUND_TRIP(FieldAccess, FieldAccess, intType, x, std::int64_t{3}, true);
  ROUND_TRIP(SizeOf, SizeOf, intType, charType, std::optional{x});
  ROUND_TRIP(AlignOf, AlignOf, intType, charType, std::optional{x});
  ROUND_TRIP(QMark, QMark, intType, x, y, z);
  ROUND_TRIP(InlineAssembly, InlineAssembly, intType, true, std::string("nop"),
             std::vector<AssemblyOperand<Attr>>{{"=r", "out", x}},
             std::vector<AssemblyOperand<Attr>>{{"r", "in", y}, {"m", "mem", z}},
             std::vector<std::string>{"memory"});
  ROUND_TRIP(ImplicitValueInitExpr, ImplicitValueInitExpr, intType);
  ROUND_TRIP(DummyNode, DummyNode, intType);
  ROUND_TRIP(LoadCFA, LoadCFA, intType);
  ROUND_TRIP(LoadConst, LoadConst, intType, expr::Expr(expr::Value{42}));
  ROUND_TRIP(LoadFloat, LoadFloat, intType, 1.5f);
  ROUND_TRIP(LoadDouble, LoadDouble, intType, 2.25);
  ROUND_TRIP(RefVar, RefVar, intType, RefIdent{8}, VarIdent{9},
             std::vector<Attribute>{Attribute{Root{}}});
  ROUND_TRIP(RefParamAfter, RefParamAfter, intType, RefIdent{10}, VarIdent{11},
             std::vector<Attribute>{});
  ROUND_TRIP(RefFun, RefFun, intType, 12);
  ROUND_TRIP(RefEnumConst, RefEnumConst, intType, EnumConst{"RED", expr::Expr(expr::Value{1})});
  ROUND_TRIP(InitString, InitString, intType, StringKind::StringPascal,
             std::vector<std::int64_t>{104, -1});
  ROUND_TRIP(DropVLA0, DropVLA0, intType, std::vector{VarIdent{13}, VarIdent{14}});
  ROUND_TRIP(StackCleanupSoft, StackCleanupSoft, common::StorageSize{2}, common::StorageSize{4},
             std::set<int>{1, 3});
  ROUND_TRIP(StackCleanupAll, StackCleanupAll, common::StorageSize{5}, common::StorageSize{6},
             std::set<int>{7});
  ROUND_TRIP(LoadAddress, LoadAddress, intType, address);
  ROUND_TRIP(LoadAddressField, LoadAddress, intType, common::BitSize{3}, std::int64_t{5}, address);
  ROUND_TRIP(LoadRegister, LoadRegister, intType,
             common::RegisterArgument<int>{15, common::RegisterIndex{2}});
  ROUND_TRIP(LoadRecord, LoadRecord, intType, std::vector<std::uint64_t>{16, 17});
  ROUND_TRIP(LazyTree, LazyTree, pattern::Add(intType, x, y));
}

// Whether a tree of the category X may be matched.
template <typename X>
concept Matchable = requires(X&& tree) {
  matchAdd(std::forward<X>(tree));
};
template <typename X>
concept LazyMatchable = requires(X&& tree) {
  matchLazyTree(std::forward<X>(tree));
};

TEST(Patterns, MatchersRefuseTemporaryTrees) {
  static_assert(Matchable<const T&>);
  static_assert(!Matchable<T>);
  static_assert(LazyMatchable<const T&>);
  static_assert(!LazyMatchable<T>);
}

TEST(Patterns, DecayIsACastOfKindArrayToPointerDecay) {
  const T decay = pattern::Decay(intType, x);
  const auto asCast = matchCast(decay);
  ASSERT_TRUE(asCast.has_value());
  EXPECT_EQ(std::get<0>(*asCast), intType);
  EXPECT_EQ(std::get<1>(*asCast), CastKind::ArrayToPointerDecay);
  EXPECT_EQ(std::get<2>(*asCast), x);

  const T cast = pattern::Cast(intType, CastKind::ArrayToPointerDecay, x);
  const auto asDecay = matchDecay(cast);
  ASSERT_TRUE(asDecay.has_value());
  EXPECT_EQ(std::get<0>(*asDecay), intType);
  EXPECT_EQ(std::get<1>(*asDecay), x);

  const T bitCast = pattern::Cast(intType, CastKind::BitCast, x);
  EXPECT_FALSE(matchDecay(bitCast).has_value());
}

TEST(Patterns, MatchersLookAtShapeLabelAndAnnotationAlternativeOnly) {
  const T castAnnotatedQT = Unary<Attr>{NodeLabel::Cast, QT<QualType>{intType}, x};
  EXPECT_FALSE(matchCast(castAnnotatedQT).has_value());
  EXPECT_FALSE(matchDecay(castAnnotatedQT).has_value());

  const T field = pattern::LoadAddressField<Attr>(intType, common::BitSize{3}, 5, address);
  const T whole = pattern::LoadAddress<Attr>(intType, address);
  EXPECT_FALSE(matchLoadAddress(field).has_value());
  EXPECT_FALSE(matchLoadAddressField(whole).has_value());

  const T addAnnotatedQT2 = Binary<Attr>{NodeLabel::Add, QT2<QualType>{intType, intType}, x, y};
  EXPECT_FALSE(matchAdd(addAnnotatedQT2).has_value());
  EXPECT_FALSE(matchAddPtr(addAnnotatedQT2).has_value());
  EXPECT_FALSE(matchAddAsg(addAnnotatedQT2).has_value());
  EXPECT_FALSE(matchSizeOf(addAnnotatedQT2).has_value());

  const T add = pattern::Add(intType, x, y);
  EXPECT_FALSE(matchSub(add).has_value());
  EXPECT_FALSE(matchNeg(add).has_value());
  const T refVar = pattern::RefVar<Attr>(intType, RefIdent{1}, VarIdent{2}, {});
  EXPECT_FALSE(matchRefParamAfter(refVar).has_value());
}

TEST(Patterns, OddArgumentOrdersPlaceEachPartWhereItBelongs) {
  const T access = pattern::FieldAccess(intType, x, 3, true);
  const auto& unary = std::get<Unary<Attr>>(access.node());
  EXPECT_EQ(std::get<QTInt<QualType>>(unary.attr), (QTInt<QualType>{intType, 3, true}));
  EXPECT_EQ(unary.child, x);

  const std::vector<AssemblyOperand<Attr>> outputs{{"=r", "o", x}};
  const std::vector<AssemblyOperand<Attr>> inputs{{"r", "i", y}};
  const T assembly = pattern::InlineAssembly(intType, true, "halt", outputs, inputs, {"cc"});
  const auto& node = std::get<Assembly<Attr>>(assembly.node());
  EXPECT_TRUE(node.flag);
  EXPECT_EQ(std::get<AttrAssembly<QualType>>(node.attr), (AttrAssembly<QualType>{intType, "halt"}));
  EXPECT_EQ(node.outputs, outputs);
  EXPECT_EQ(node.inputs, inputs);
  EXPECT_EQ(node.clobbers, std::vector<std::string>{"cc"});
}

TEST(Patterns, AbsentOperandsAndEmptyListsBuildAndMatch) {
  const T sizeOfType = pattern::SizeOf<Attr>(intType, charType, std::nullopt);
  const auto sizeOf = matchSizeOf(sizeOfType);
  ASSERT_TRUE(sizeOf.has_value());
  EXPECT_EQ(std::get<2>(*sizeOf), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<UnaryOpt<Attr>>(sizeOfType.node()));

  const T noArguments = pattern::Call(intType, NoHidden{}, std::nullopt, x, {});
  const auto call = matchCall(noArguments);
  ASSERT_TRUE(call.has_value());
  EXPECT_TRUE(std::get<4>(*call).empty());
  EXPECT_EQ(std::get<2>(*call), std::nullopt);

  const T nop = pattern::CallIntrinsic<Attr>(intType, IntrinsicCode::NoOperation, {});
  const auto intrinsic = matchCallIntrinsic(nop);
  ASSERT_TRUE(intrinsic.has_value());
  EXPECT_TRUE(std::get<2>(*intrinsic).empty());

  const T empty = pattern::InitList<Attr>(intType, std::nullopt, {});
  const auto list = matchInitList(empty);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(std::get<2>(*list).empty());
}

TEST(Patterns, ALazyTreeYieldsTheHeldTreeItself) {
  const T held = pattern::Neg(intType, x);
  const T lazy = pattern::LazyTree(held);
  const auto matched = matchLazyTree(lazy);
  ASSERT_TRUE(matched.has_value());
  EXPECT_EQ(&std::get<0>(*matched).node(), &held.node());
}

TEST(LookThrough, CastsComeOffOneKindAtATimeOrAllTogether) {
  const T inner = pattern::Cast(intType, CastKind::BitCast, x);
  const T outer = pattern::Cast(intType, CastKind::BitCast, inner);
  EXPECT_EQ(&skipBitCast(outer).node(), &inner.node());
  EXPECT_EQ(&skipAnyCast(outer).node(), &x.node());

  const T mixed =
      pattern::Cast(intType, CastKind::AddressSpaceConversionRefVar,
                    pattern::Decay(intType, pattern::Cast(intType, CastKind::IntegralCast, x)));
  EXPECT_EQ(&skipAnyCast(mixed).node(), &x.node());

  const T decay = pattern::Decay(intType, x);
  EXPECT_EQ(&skipDecay(decay).node(), &x.node());
  const T integral = pattern::Cast(intType, CastKind::IntegralCast, x);
  EXPECT_EQ(&skipDecay(integral).node(), &integral.node());
  EXPECT_EQ(&skipBitCast(integral).node(), &integral.node());

  const T asRefVar = pattern::Cast(intType, CastKind::AddressSpaceConversionRefVar, x);
  EXPECT_EQ(&skipASRefVar(asRefVar).node(), &x.node());
}

TEST(LookThrough, TreesThatAreNoCastsComeBackAsThey) {
  const T castAnnotatedQT = Unary<Attr>{NodeLabel::Cast, QT<QualType>{intType}, x};
  const T add = pattern::Add(intType, x, y);
  const T neg = pattern::Neg(intType, x);
  for (const T* tree : {&x, &castAnnotatedQT, &add, &neg}) {
    EXPECT_EQ(&skipAnyCast(*tree).node(), &tree->node());
    EXPECT_EQ(&skipASRefVar(*tree).node(), &tree->node());
    EXPECT_EQ(&skipBitCast(*tree).node(), &tree->node());
    EXPECT_EQ(&skipDecay(*tree).node(), &tree->node());
  }
}

TEST(LookThrough, RedundantBracesComeOffOneLevelPerCall) {
  const auto sameType = [](const QualType& a, const QualType& b) { return a == b; };
  const T element = pattern::Neg(intType, x);
  const struct {
    std::string name;
    T list;
    const T* expected;
  } unchanged[] = {
      {"no element", pattern::InitList<Attr>(intType, std::nullopt, {}), nullptr},
      {"two elements", pattern::InitList<Attr>(intType, std::nullopt, {element, element}), nullptr},
      {"element of another type", pattern::InitList<Attr>(charType, std::nullopt, {element}),
       nullptr},
  };
  for (const auto& c : unchanged)
    EXPECT_EQ(&skipRedundantBraces(sameType, c.list).node(), &c.list.node()) << c.name;

  const T braced = pattern::InitList<Attr>(intType, std::int64_t{0}, {element});
  EXPECT_EQ(&skipRedundantBraces(sameType, braced).node(), &element.node());

  const T twice = pattern::InitList<Attr>(intType, std::nullopt, {braced});
  const T once = skipRedundantBraces(sameType, twice);
  EXPECT_EQ(&once.node(), &braced.node());
  EXPECT_EQ(&skipRedundantBraces(sameType, once).node(), &element.node());

  const T lazyElement =
      pattern::InitList<Attr>(intType, std::nullopt, {pattern::LazyTree(element)});
  EXPECT_EQ(&skipRedundantBraces(sameType, lazyElement).node(),
            &std::get<UnaryList<Attr>>(lazyElement.node()).children[0].node());

  const T cleanup = pattern::InitList<Attr>(
      intType, std::nullopt,
      {pattern::StackCleanupAll<Attr>(common::StorageSize{1}, common::StorageSize{2}, {})});
  expectInternalError([&] { skipRedundantBraces(sameType, cleanup); },
                      "internal error: no type of stack clean");
}

} // namespace
} // namespace vornale::translator::compiler::il::pattern_test
