#include "translator/compiler/il/tree/pattern.hpp"

#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il::print_test {
namespace {

using namespace type_test;
using clang::CastKind;
using common::StorageSize;

// A function declaration holds its name first, as the compiler's does.
struct Function {
  std::string _funName;
  int arity = 0;
  friend bool operator==(const Function&, const Function&) = default;
};

// Registers are their names.
using Attr = TreeAttribute<Function, std::string, QualType, VarIdent>;
using T = Tree<Attr>;
using Lines = std::vector<std::string>;

const QualType longType =
    plain(Signed{common::BitSize{64}, clang::IntegerKind::IntegerLong, std::nullopt});
const QualType unsignedType =
    plain(Unsigned{common::BitSize{32}, clang::IntegerKind::IntegerUInt, std::nullopt});
const QualType floatType =
    plain(Float{common::BitSize{32}, clang::FloatKind::FloatingPointFloat, std::nullopt});
const QualType doubleType =
    plain(Float{common::BitSize{64}, clang::FloatKind::FloatingPointDouble, std::nullopt});
const QualType voidType = plain(Void{});
const QualType intPointer = pointerTo(intType);
const QualType int3 = arrayOf(ArraySizeConst{3}, intType);
const QualType int4 = arrayOf(ArraySizeConst{4}, intType);
const QualType intOpen = arrayOf(ArraySizeIncomplete{}, intType);
const QualType structS = plain(Struct{Tag{TagIdent{1}, "S"}});
const QualType enumE =
    plain(Enum<NoAnnotation>{Tag{TagIdent{2}, "E"}, {EnumConst{"RED", expr::Value{0}}}, intType});
const QualType mainType =
    plain(FunType<NoAnnotation>{intType, {}, IsPrototyped{true}, IsVariadic{std::nullopt}, {}});

const VarIdent x{1};
const VarIdent v{2};
const VarIdent w{3};

// The registers' positions run against the order of their names.
std::int64_t positionOf(const std::string& reg) {
  static const std::map<std::string, std::int64_t> positions{{"pc", 0}, {"a", 1}, {"b", 2}};
  return positions.at(reg);
}

std::string registerText(const std::string& reg) { return reg; }
std::string nameOf(const VarIdent& var) {
  static const std::map<std::int64_t, std::string> names{{1, "x"}, {2, "v"}, {3, "w"}};
  return names.at(var.varKey);
}
std::string displayText(const std::string& name) { return name; }

Lines draw(const T& tree) {
  return showILTree(positionOf, registerText, displayText, nameOf, tree);
}

// The root's node line, without its "+- ".
std::string nodeLine(const T& tree) { return draw(tree).front().substr(3); }

T leaf(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Expr(expr::Value{n})); }
const T one = leaf(1);
const T two = leaf(2);
const T three = leaf(3);

const std::string failure = "internal error: Translator/Compiler/IL/Tree/Pattern:(293,5)-(396,72): "
                            "Non-exhaustive patterns in function showILTree1\n";

void expectDrawingFails(const T& tree, const std::string& name) {
  SCOPED_TRACE(name);
  expectInternalError([&] { draw(tree); }, failure);
}

// A node line, and how many lines the node's whole drawing has.
struct Row {
  T tree;
  std::string line;
  std::size_t lines;
};

void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Lines lines = draw(row.tree);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "+- " + row.line);
    EXPECT_EQ(lines.size(), row.lines);
  }
}

// --- The frame -------------------------------------------------------------------

TEST(TreeDrawing, PlacesChildrenBelowTheirNodeWithBranchMarks) {
  EXPECT_EQ(draw(pattern::Add(intType, pattern::Neg(intType, one), two)),
            (Lines{"+- add int", "   +- neg int", "   |  +- loadConst int '1'",
                   "   +- loadConst int '2'"}));
  EXPECT_EQ(draw(one), (Lines{"+- loadConst int '1'"}));
  EXPECT_EQ(draw(pattern::Sub(intType, one, two)),
            (Lines{"+- sub int", "   +- loadConst int '1'", "   +- loadConst int '2'"}));
}

TEST(TreeDrawing, DrawsOnlyChildrenWithoutSiblingsWithoutBars) {
  const T chain = pattern::Neg(intType, pattern::Not(intType, pattern::LNot(intType, one)));
  EXPECT_EQ(draw(chain), (Lines{"+- neg int", "   +- not int", "      +- lnot int",
                                "         +- loadConst int '1'"}));
}

TEST(TreeDrawing, ContinuesTheFirstTwoOperandsOfATernaryWithBars) {
  const T tree = pattern::QMark(intType, pattern::Neg(intType, one), pattern::Neg(intType, two),
                                pattern::Neg(intType, three));
  EXPECT_EQ(draw(tree),
            (Lines{"+- qmark int", "   +- neg int", "   |  +- loadConst int '1'", "   +- neg int",
                   "   |  +- loadConst int '2'", "   +- neg int", "      +- loadConst int '3'"}));
}

TEST(TreeDrawing, DrawsEmptyListsAndAbsentOperandsAsTheNodeLineAlone) {
  EXPECT_EQ(draw(pattern::InitList<Attr>(int3, std::nullopt, {})),
            (Lines{"+- initList int[3] idx: Nothing"}));
  EXPECT_EQ(draw(pattern::SizeOf<Attr>(unsignedType, int4, std::nullopt)),
            (Lines{"+- sizeOf unsigned int of int[4]"}));
  // The callee of a call without arguments is its last child.
  const T call = pattern::Call(intType, NoHidden{}, std::nullopt, pattern::Deref(intType, one), {});
  EXPECT_EQ(draw(call), (Lines{"+- call int", "   +- deref int", "      +- loadConst int '1'"}));
}

TEST(TreeDrawing, DrawsListElementsAndCallArgumentsInOrder) {
  EXPECT_EQ(draw(pattern::InitList<Attr>(int3, std::optional<std::int64_t>{3}, {one, two, three})),
            (Lines{"+- initList int[3] idx: Just 3", "   +- loadConst int '1'",
                   "   +- loadConst int '2'", "   +- loadConst int '3'"}));
  const T callee = pattern::RefFun<Attr>(mainType, Function{"f", 1});
  EXPECT_EQ(
      draw(pattern::Call(intType, HasHidden{HiddenVariant::TempHidden},
                         std::optional{StorageSize{4}}, callee, {pattern::Neg(intType, one), two})),
      (Lines{"+- callWithTempHidden int", "   +- refFun int ()(void) 'f'", "   +- neg int",
             "   |  +- loadConst int '1'", "   +- loadConst int '2'"}));
  EXPECT_EQ(draw(pattern::ScaleVLA(intType, one, two)),
            (Lines{"+- scaleVLA int", "   +- loadConst int '1'", "   +- loadConst int '2'"}));
}

TEST(TreeDrawing, ComposesTheVariableTextOfItsNamingAndItsTextForm) {
  const T tree = pattern::RefVar<Attr>(intType, RefIdent{4}, w, {});
  const auto angled = [](const std::string& name) { return "<" + name + ">"; };
  EXPECT_EQ(showILTree(positionOf, registerText, angled, nameOf, tree),
            (Lines{"+- refVar int <w>"}));
}

// --- Loads, initialisers, references, dereferences and the store ------------------

TEST(TreeDrawing, WritesTheLinesOfLoadsInitialisersAndReferences) {
  const debugger::FullAddress address{debugger::Address{64}, debugger::MemoryKind::Data,
                                      debugger::Bank{3}};
  using common::RegisterArgument;
  expectRows({
      {pattern::LoadConst<Attr>(intType, expr::Expr(expr::Value{5})), "loadConst int '5'", 1},
      {pattern::LoadFloat<Attr>(floatType, 0.1F), "loadFloat float '0.1'", 1},
      {pattern::LoadDouble<Attr>(doubleType, 0.01), "loadDouble double '1.0e-2'", 1},
      {pattern::LoadAddress<Attr>(intPointer, address),
       "loadAddress int* 'Address {_unAddress = 64}'", 1},
      {pattern::LoadAddressField<Attr>(intType, common::BitSize{5}, 7, address),
       "loadAddressField int 'Address {_unAddress = 64}'", 1},
      {pattern::LoadRegister<Attr>(intType, RegisterArgument<std::string>{"a", std::nullopt}),
       "loadRegister int a", 1},
      {pattern::LoadRegister<Attr>(intType,
                                   RegisterArgument<std::string>{"a", common::RegisterField{"lo"}}),
       "loadRegister int a.\"lo\"", 1},
      {pattern::LoadRegister<Attr>(intType,
                                   RegisterArgument<std::string>{"a", common::RegisterIndex{2}}),
       "loadRegister int a[2]", 1},
      {pattern::LoadCFA<Attr>(pointerTo(voidType)), "loadCFA void*", 1},
      {pattern::InitString<Attr>(int3, StringKind::StringC, {72, 105, 0}),
       "initString StringC '[72,105,0]'", 1},
      {pattern::InitString<Attr>(int3, StringKind::StringPascal, {}),
       "initString StringPascal '[]'", 1},
      {pattern::InitString<Attr>(int3, StringKind::StringC, {-1, 7}), "initString StringC '[-1,7]'",
       1},
      {pattern::InitList<Attr>(int3, std::nullopt, {}), "initList int[3] idx: Nothing", 1},
      {pattern::InitList<Attr>(int3, std::optional<std::int64_t>{3}, {one, two, three}),
       "initList int[3] idx: Just 3", 4},
      {pattern::InitList<Attr>(int3, std::optional<std::int64_t>{-2}, {one}),
       "initList int[3] idx: Just (-2)", 2},
      {pattern::CompoundLiteralExpr(arrayOf(ArraySizeConst{2}, intType), one),
       "compoundLiteralExpr int[2]", 2},
      {pattern::ImplicitValueInitExpr<Attr>(intType), "imlicitValueInitExpr int", 1},
      {pattern::RefVar<Attr>(intType, RefIdent{1}, x, {}), "refVar int x", 1},
      {pattern::RefVar<Attr>(intType, RefIdent{1}, x, {Root{}}), "refVar int x Root", 1},
      {pattern::RefVar<Attr>(intType, RefIdent{1}, x, {Root{}, Task{}}),
       "refVar int x Root and Task", 1},
      {pattern::RefVar<Attr>(intType, RefIdent{1}, x, {Root{}, Task{}, Banked{}}),
       "refVar int x Root, Task and Banked", 1},
      {pattern::RefParamAfter<Attr>(intType, RefIdent{2}, x, {}), "refParamAfter int x", 1},
      {pattern::RefParamAfter<Attr>(intType, RefIdent{2}, v, {Root{}, Task{}}),
       "refParamAfter int v Root and Task", 1},
      {pattern::RefFun<Attr>(mainType, Function{"main", 0}), "refFun int ()(void) 'main'", 1},
      {pattern::RefFun<Attr>(mainType, Function{"o'neil", 0}), "refFun int ()(void) 'o'neil'", 1},
      {pattern::RefEnumConst<Attr>(enumE, EnumConst{"RED", expr::Value{0}}),
       "refEnumConst enum E 'RED'", 1},
      {pattern::RefEnumConst<Attr>(enumE, EnumConst{"it's", expr::Value{1}}),
       "refEnumConst enum E 'it's'", 1},
      {pattern::LDeref(intType, one), "lderef int", 2},
      {pattern::Deref(intType, one), "deref int", 2},
      {pattern::Store(intType, one, two), "store int", 3},
  });
}

TEST(TreeDrawing, WritesFloatingValuesWithTheShortestDigitsOfTheirPrecision) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {0.5, "0.5"},
      {1.0, "1.0"},
      {12.5, "12.5"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.01, "1.0e-2"},
      {1.0e7, "1.0e7"},
      {1.5e7, "1.5e7"},
      {1234567.0, "1234567.0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(nodeLine(pattern::LoadDouble<Attr>(doubleType, c.value)),
              "loadDouble double '" + c.text + "'");
    EXPECT_EQ(nodeLine(pattern::LoadFloat<Attr>(floatType, static_cast<float>(c.value))),
              "loadFloat float '" + c.text + "'");
  }
  EXPECT_EQ(nodeLine(pattern::LoadFloat<Attr>(floatType, 0.1F)), "loadFloat float '0.1'");
  EXPECT_EQ(nodeLine(pattern::LoadDouble<Attr>(doubleType, 0.1)), "loadDouble double '0.1'");
}

// --- Calls, intrinsics, casts and the C operators -----------------------------------

TEST(TreeDrawing, WritesTheLinesOfCallsCastsAndOperators) {
  const T callee = pattern::RefFun<Attr>(mainType, Function{"g", 0});
  expectRows({
      {pattern::Call(intType, NoHidden{}, std::nullopt, callee, {one}), "call int", 3},
      {pattern::Call(structS, HasHidden{HiddenVariant::ParamHidden}, std::optional{StorageSize{8}},
                     callee, {}),
       "callWithParamHidden struct S", 2},
      {pattern::Call(intType, HasHidden{HiddenVariant::TempHidden}, std::nullopt, callee, {}),
       "callWithTempHidden int", 2},
      {pattern::CallIntrinsic<Attr>(voidType, IntrinsicCode::DisableInterrupts, {}),
       "intrinsic void DisableInterrupts", 1},
      {pattern::CallIntrinsic<Attr>(intType, IntrinsicCode::GetInterruptState, {one, two}),
       "intrinsic int GetInterruptState", 3},
      {pattern::Cast(longType, CastKind::IntegralCast, one), "cast long IntegralCast", 2},
      {pattern::Decay(intPointer, pattern::RefVar<Attr>(int3, RefIdent{1}, x, {})),
       "cast int* ArrayToPointerDecay", 2},
      {pattern::CastUpper(intType, one), "castUpper int", 2},
      {pattern::LNot(intType, one), "lnot int", 2},
      {pattern::Not(intType, one), "not int", 2},
      {pattern::Neg(intType, one), "neg int", 2},
      {pattern::Add(intType, one, two), "add int", 3},
      {pattern::Sub(intType, one, two), "sub int", 3},
      {pattern::Mul(intType, one, two), "mul int", 3},
      {pattern::Div(intType, one, two), "div int", 3},
      {pattern::Mod(intType, one, two), "mod int", 3},
      {pattern::Shl(intType, one, two), "shl int", 3},
      {pattern::Shr(intType, one, two), "shr int", 3},
      {pattern::And(intType, one, two), "and int", 3},
      {pattern::Xor(intType, one, two), "xor int", 3},
      {pattern::Or(intType, one, two), "or int", 3},
      {pattern::Cmp(intType, Comparison::GT, one, two), "compare > int", 3},
      {pattern::Cmp(intType, Comparison::LT, one, two), "compare < int", 3},
      {pattern::Cmp(intType, Comparison::GE, one, two), "compare >= int", 3},
      {pattern::Cmp(intType, Comparison::LE, one, two), "compare <= int", 3},
      {pattern::Cmp(intType, Comparison::EQ, one, two), "compare == int", 3},
      {pattern::Cmp(intType, Comparison::NE, one, two), "compare != int", 3},
  });
}

TEST(TreeDrawing, WritesTheThreeTypesOfEveryCompoundAssignment) {
  EXPECT_EQ(draw(pattern::AddAsg(intType, intType, longType, one, two)),
            (Lines{"+- addAsg int, lhs: int, calc: long", "   +- loadConst int '1'",
                   "   +- loadConst int '2'"}));
  const std::string types = "int, lhs: char, calc: long";
  expectRows({
      {pattern::AddAsg(intType, charType, longType, one, two), "addAsg " + types, 3},
      {pattern::AndAsg(intType, charType, longType, one, two), "andAsg " + types, 3},
      {pattern::DivAsg(intType, charType, longType, one, two), "divAsg " + types, 3},
      {pattern::MulAsg(intType, charType, longType, one, two), "mulAsg " + types, 3},
      {pattern::OrAsg(intType, charType, longType, one, two), "orAsg " + types, 3},
      {pattern::ModAsg(intType, charType, longType, one, two), "modAsg " + types, 3},
      {pattern::ShlAsg(intType, charType, longType, one, two), "shlAsg " + types, 3},
      {pattern::ShrAsg(intType, charType, longType, one, two), "shrAsg " + types, 3},
      {pattern::SubAsg(intType, charType, longType, one, two), "subAsg " + types, 3},
      {pattern::AddPtrAsg(intType, charType, longType, one, two), "addPtrAsg " + types, 3},
      {pattern::SubPtrAsg(intType, charType, longType, one, two), "subPtrAsg " + types, 3},
      {pattern::XorAsg(intType, charType, longType, one, two), "xorAsg " + types, 3},
  });
}

// --- Pointer arithmetic, logic, increments, by-reference and field access -------

TEST(TreeDrawing, WritesTheLinesOfPointerLogicalAndIncrementOperators) {
  expectRows({
      {pattern::AddPtr(intPointer, std::nullopt, one, two), "addptr int*", 3},
      {pattern::AddPtr(intPointer, std::optional<AddPtrAnn>{ArrayNarrow{int4}}, one, two),
       "addptr narrowed to int[4] int*", 3},
      {pattern::SubPtr(intPointer, one, two), "subptr int*", 3},
      {pattern::DiffPtr(intType, one, two), "diffptr int", 3},
      {pattern::LAnd(intType, one, two), "&& int", 3},
      {pattern::LOr(intType, one, two), "|| int", 3},
      {pattern::Comma(intType, one, two), "comma int", 3},
      {pattern::PreInc(intType, PostIncIdentity{0}, one), "preInc int postIdent: 0", 2},
      {pattern::PreDec(intType, PostIncIdentity{5}, one), "preDec int postIdent: 5", 2},
      {pattern::PostInc(intType, PostIncIdentity{12}, one), "postInc int postIdent: 12", 2},
      {pattern::PostDec(intType, PostIncIdentity{-3}, one), "postDec int postIdent: -3", 2},
      {pattern::CmpPreDec(intType, Comparison::GT, PostIncIdentity{0}, one, two),
       "cmpPreDec int > postIdent: 0", 3},
      {pattern::CmpPreDec(intType, Comparison::LT, PostIncIdentity{0}, one, two),
       "cmpPreDec int < postIdent: 0", 3},
      {pattern::CmpPreDec(intType, Comparison::GE, PostIncIdentity{0}, one, two),
       "cmpPreDec int >= postIdent: 0", 3},
      {pattern::CmpPreDec(intType, Comparison::LE, PostIncIdentity{0}, one, two),
       "cmpPreDec int <= postIdent: 0", 3},
      {pattern::CmpPreDec(intType, Comparison::EQ, PostIncIdentity{0}, one, two),
       "cmpPreDec int == postIdent: 0", 3},
      {pattern::CmpPreDec(intType, Comparison::NE, PostIncIdentity{-1}, one, two),
       "cmpPreDec int != postIdent: -1", 3},
      {pattern::ByRef(intType, one, two), "byRef int", 3},
      {pattern::ByRefCond(intType, one), "byRefCond int", 2},
      {pattern::ByRefValue(intType, one), "byRefValue int", 2},
  });
}

TEST(TreeDrawing, WritesTheLinesOfFieldAccessConditionalSizeAndVariableArguments) {
  expectRows({
      {pattern::FieldAccess(intType, one, 0, false), "fieldAccess int index 0 extracted False", 2},
      {pattern::FieldAccess(intType, one, -3, true), "fieldAccess int index -3 extracted True", 2},
      {pattern::QMark(intType, one, two, three), "qmark int", 4},
      {pattern::SizeOf<Attr>(unsignedType, int4, std::nullopt), "sizeOf unsigned int of int[4]", 1},
      {pattern::SizeOf(unsignedType, int4, std::optional{one}), "sizeOf unsigned int of int[4]", 2},
      {pattern::SizeOf<Attr>(int4, unsignedType, std::nullopt), "sizeOf int[4] of unsigned int", 1},
      {pattern::AlignOf<Attr>(unsignedType, int4, std::nullopt), "alignOf unsigned int of int[4]",
       1},
      {pattern::AlignOf(unsignedType, int4, std::optional{one}), "alignOf unsigned int of int[4]",
       2},
      {pattern::VAArg(intType, one), "va_arg int", 2},
  });
}

// --- Moves, jumps, value tables, arrays of variable length and stack clean-up -------

TEST(TreeDrawing, WritesTheLinesOfTheBackEndsNodes) {
  const std::set<std::string> registers{"b", "a"};
  expectRows({
      {pattern::DescendTop(intType, one), "descendTop int", 2},
      {pattern::MoveLong(intType, one, two), "moveLong int", 3},
      {pattern::MovePart(intType, one, two), "movePart int", 3},
      {pattern::JumpTo(intType, one, two), "jumpTo int", 3},
      {pattern::ScaleVLA(intType, one, two), "scaleVLA int", 3},
      {pattern::ValueTable(intType, one), "valueTable int", 2},
      {pattern::DropVLA(intType, one), "dropVLA int", 2},
      {pattern::DummyNode<Attr>(intType), "dummyNode int", 1},
      {pattern::AllocVLA0<Attr>(intOpen, v, {}), "allocVLA0 int[] v", 1},
      {pattern::AllocVLA0<Attr>(intOpen, v, {one, two}), "allocVLA0 int[] v", 3},
      {pattern::AllocVLA(intOpen, v, one), "allocVLA int[] v", 2},
      {pattern::DropVLA0<Attr>(intType, {v, w}), "dropVLA0 int vw", 1},
      {pattern::DropVLA0<Attr>(intType, {}), "dropVLA0 int ", 1},
      {pattern::StackCleanupSoft<Attr>(StorageSize{4}, StorageSize{0}, registers),
       "stackCleanSoftPoint StorageSize {unStorageSize = 4}/StorageSize {unStorageSize = 0}", 1},
      {pattern::StackCleanupAll<Attr>(StorageSize{4}, StorageSize{0}, {}),
       "stackCleanAllPoint StorageSize {unStorageSize = 4}/StorageSize {unStorageSize = 0} "
       "returnRegisters: fromList []",
       1},
      {pattern::StackCleanupAll<Attr>(StorageSize{12}, StorageSize{2}, {"a", "pc"}),
       "stackCleanAllPoint StorageSize {unStorageSize = 12}/StorageSize {unStorageSize = 2} "
       "returnRegisters: fromList [pc,a]",
       1},
  });
}

// --- Inline assembly ------------------------------------------------------------------

using Operands = std::vector<AssemblyOperand<Attr>>;

T assembly(bool flag, Operands outputs, Operands inputs, std::vector<std::string> clobbers) {
  return pattern::InlineAssembly<Attr>(voidType, flag, "nop", std::move(outputs), std::move(inputs),
                                       std::move(clobbers));
}

TEST(TreeDrawing, DrawsInlineAssemblyWithItsSectionsAndClobbers) {
  EXPECT_EQ(draw(assembly(false, {}, {}, {})),
            (Lines{"+- inlineAssembly void False", "   +- clobbers: "}));
  EXPECT_EQ(draw(assembly(true, {{"", "r", one}}, {}, {"a", "b", "c"})),
            (Lines{"+- inlineAssembly void True", "   +- outputs",
                   "   +- loadConst int '1' register: r", "   +- clobbers: a, b and c"}));
  EXPECT_EQ(draw(assembly(false, {}, {{"x", "r", one}}, {"a"})),
            (Lines{"+- inlineAssembly void False", "   +- inputs",
                   "   +- loadConst int '1' register: x:r", "   +- clobbers: a"}));
  EXPECT_EQ(draw(assembly(false, {}, {}, {"a", "b"})),
            (Lines{"+- inlineAssembly void False", "   +- clobbers: a and b"}));
}

TEST(TreeDrawing, EndsEachSectionOfInlineAssemblyWithALastChild) {
  const T tree =
      assembly(true, {{"", "a", pattern::Neg(intType, one)}, {"", "b", pattern::Neg(intType, two)}},
               {{"", "c", three}}, {});
  EXPECT_EQ(draw(tree),
            (Lines{"+- inlineAssembly void True", "   +- outputs", "   +- neg int register: a",
                   "   |  +- loadConst int '1'", "   +- neg int register: b",
                   "      +- loadConst int '2'", "   +- inputs",
                   "   +- loadConst int '3' register: c", "   +- clobbers: "}));
}

TEST(TreeDrawing, PrefixesTheSectionsOfInlineAssemblyLikeItsOwnLines) {
  const T tree = pattern::Comma(intType, assembly(false, {{"", "r", one}}, {}, {}), two);
  EXPECT_EQ(draw(tree), (Lines{"+- comma int", "   +- inlineAssembly void False",
                               "   |  +- outputs", "   |  +- loadConst int '1' register: r",
                               "   |  +- clobbers: ", "   +- loadConst int '2'"}));
}

// --- Nodes that no rule draws ----------------------------------------------------------

TEST(TreeDrawing, FailsOnANodeThatNoRuleDraws) {
  const QT<QualType> plainType{intType};
  const struct {
    const char* name;
    T tree;
  } cases[] = {
      {"Initialize below the root",
       pattern::Add(intType, one, pattern::Initialize(intType, one, two))},
      {"LoadRecord", pattern::LoadRecord<Attr>(intType, {1, 2})},
      {"LazyTree", pattern::LazyTree(one)},
      {"Add annotated QTCC",
       Binary<Attr>{NodeLabel::Add, QTCC<QualType>{intType, Comparison::EQ}, one, two}},
      {"AddAsg annotated QT", Binary<Attr>{NodeLabel::AddAsg, plainType, one, two}},
      {"LoadAddress annotated QT", Leaf<Attr>{NodeLabel::LoadAddress, plainType}},
      {"Cast annotated QT", Unary<Attr>{NodeLabel::Cast, plainType, one}},
      {"Call built as a list",
       UnaryList<Attr>{
           NodeLabel::Call, QTHidden<QualType>{intType, NoHidden{}, std::nullopt}, {one}}},
      {"AddPtr annotated QT", Binary<Attr>{NodeLabel::AddPtr, plainType, one, two}},
      {"PreInc annotated QT", Unary<Attr>{NodeLabel::PreInc, plainType, one}},
      {"Comma built as Unary", Unary<Attr>{NodeLabel::Comma, plainType, one}},
      {"FieldAccess annotated QT", Unary<Attr>{NodeLabel::FieldAccess, plainType, one}},
      {"SizeOf annotated QT", UnaryOpt<Attr>{NodeLabel::SizeOf, plainType, std::nullopt}},
      {"MoveLong built as Unary", Unary<Attr>{NodeLabel::MoveLong, plainType, one}},
      {"StackCleanupAll annotated QT", Leaf<Attr>{NodeLabel::StackCleanupAll, plainType}},
      {"InlineAssembly on a leaf",
       Leaf<Attr>{NodeLabel::InlineAssembly, AttrAssembly<QualType>{voidType, "nop"}}},
      {"a failing operand of inline assembly",
       assembly(false, {}, {{"", "r", pattern::Initialize(intType, one, two)}}, {})},
  };
  for (const auto& c : cases)
    expectDrawingFails(c.tree, c.name);
}

// --- A tree of every rule ------------------------------------------------------------

std::size_t nodeCount(const T& tree) {
  std::size_t count = 1;
  forEachChild(tree, [&](const T& child) { count += nodeCount(child); });
  return count;
}

TEST(TreeDrawing, DrawsATreeOfEveryRuleWithOneLinePerNodeAndSection) {
  const debugger::FullAddress address{debugger::Address{2}, debugger::MemoryKind::Code,
                                      std::nullopt};
  const T callee = pattern::RefFun<Attr>(mainType, Function{"main", 0});
  const std::vector<T> operands{
      pattern::LoadFloat<Attr>(floatType, 2.5F),
      pattern::LoadDouble<Attr>(doubleType, 2.5),
      pattern::LoadAddress<Attr>(intPointer, address),
      pattern::LoadAddressField<Attr>(intType, common::BitSize{1}, 0, address),
      pattern::LoadRegister<Attr>(intType,
                                  common::RegisterArgument<std::string>{"b", std::nullopt}),
      pattern::LoadCFA<Attr>(pointerTo(voidType)),
      pattern::InitString<Attr>(int3, StringKind::StringC, {0}),
      pattern::InitList<Attr>(int3, std::nullopt, {one, two}),
      pattern::CompoundLiteralExpr(int3, one),
      pattern::ImplicitValueInitExpr<Attr>(intType),
      pattern::RefVar<Attr>(intType, RefIdent{1}, x, {Root{}}),
      pattern::RefParamAfter<Attr>(intType, RefIdent{2}, v, {}),
      pattern::RefEnumConst<Attr>(enumE, EnumConst{"RED", expr::Value{0}}),
      pattern::LDeref(intType, one),
      pattern::Store(intType, pattern::Deref(intType, one), two),
      pattern::Call(intType, NoHidden{}, std::nullopt, callee, {one}),
      pattern::Call(structS, HasHidden{HiddenVariant::ParamHidden}, std::nullopt, callee, {}),
      pattern::Cast(longType, CastKind::IntegralCast, pattern::CastUpper(intType, one)),
      pattern::LNot(intType, pattern::Not(intType, pattern::Neg(intType, one))),
      pattern::Add(intType, pattern::Sub(intType, one, two), pattern::Mul(intType, one, two)),
      pattern::Div(intType, pattern::Mod(intType, one, two), pattern::Shl(intType, one, two)),
      pattern::Shr(
          intType, pattern::Cmp(intType, Comparison::LE, one, two),
          pattern::And(intType, pattern::Xor(intType, one, two), pattern::Or(intType, one, two))),
      pattern::AddPtr(intPointer, std::optional<AddPtrAnn>{ArrayNarrow{int4}}, one, two),
      pattern::SubPtr(intPointer, pattern::DiffPtr(intType, one, two), two),
      pattern::LAnd(intType, pattern::LOr(intType, one, two), pattern::Comma(intType, one, two)),
      pattern::AddAsg(intType, intType, intType, one, two),
      pattern::AndAsg(intType, intType, intType, one, two),
      pattern::DivAsg(intType, intType, intType, one, two),
      pattern::MulAsg(intType, intType, intType, one, two),
      pattern::OrAsg(intType, intType, intType, one, two),
      pattern::ModAsg(intType, intType, intType, one, two),
      pattern::ShlAsg(intType, intType, intType, one, two),
      pattern::ShrAsg(intType, intType, intType, one, two),
      pattern::SubAsg(intType, intType, intType, one, two),
      pattern::AddPtrAsg(intType, intType, intType, one, two),
      pattern::SubPtrAsg(intType, intType, intType, one, two),
      pattern::XorAsg(intType, intType, intType, one, two),
      pattern::PreInc(intType, PostIncIdentity{1},
                      pattern::PreDec(intType, PostIncIdentity{2}, one)),
      pattern::PostInc(intType, PostIncIdentity{3},
                       pattern::PostDec(intType, PostIncIdentity{4}, one)),
      pattern::CmpPreDec(intType, Comparison::NE, PostIncIdentity{5}, one, two),
      pattern::ByRef(intType, pattern::ByRefCond(intType, one), pattern::ByRefValue(intType, two)),
      pattern::FieldAccess(intType, one, 1, false),
      pattern::QMark(intType, one, two, three),
      pattern::SizeOf(unsignedType, int4, std::optional{one}),
      pattern::AlignOf<Attr>(unsignedType, int4, std::nullopt),
      pattern::VAArg(intType, one),
      pattern::DescendTop(intType, pattern::ValueTable(intType, one)),
      pattern::MoveLong(intType, pattern::MovePart(intType, one, two),
                        pattern::JumpTo(intType, one, two)),
      pattern::AllocVLA0<Attr>(intOpen, v, {pattern::AllocVLA(intOpen, w, one)}),
      pattern::DropVLA0<Attr>(intType, {v, w}),
      pattern::DropVLA(intType, pattern::ScaleVLA(intType, one, two)),
      pattern::DummyNode<Attr>(intType),
      pattern::StackCleanupSoft<Attr>(StorageSize{1}, StorageSize{2}, {"a"}),
      pattern::StackCleanupAll<Attr>(StorageSize{1}, StorageSize{2}, {"a", "b", "pc"}),
      assembly(true, {{"", "a", pattern::Neg(intType, one)}}, {{"x", "b", two}, {"", "c", three}},
               {"memory"}),
      assembly(false, {}, {{"", "a", one}}, {}),
      assembly(false, {}, {}, {}),
  };
  const T tree = pattern::CallIntrinsic(intType, IntrinsicCode::NoOperation, operands);
  const Lines lines = draw(tree);
  // Three inline assembly nodes with three non-empty sections.
  EXPECT_EQ(lines.size(), nodeCount(tree) + 3 + 3);
  for (const std::string& line : lines)
    EXPECT_TRUE(line.starts_with("+- ") || line.starts_with("   ")) << line;
  EXPECT_EQ(lines.front(), "+- intrinsic int NoOperation");
  EXPECT_EQ(lines.back(), "      +- clobbers: ");
}

} // namespace
} // namespace vornale::translator::compiler::il::print_test
