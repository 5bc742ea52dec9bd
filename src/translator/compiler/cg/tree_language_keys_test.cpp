/*
 * Pins down how terminal keys and leaf keys are read, printed, ordered and chosen for a leaf. The
 * value tests use tables of expected results, and the ordering tests compare each entry with each
 * other entry, so the position in a table is itself the expectation. Classification runs
 * leafNodeKey against a RecordingConfig, which checks both the resulting key and the exact queries
 * made on the way. Failure tests compare complete error messages, so a change of wording in the
 * code under test shows up here.
 */
#include "translator/compiler/cg/tree_language.hpp"

#include "translator/compiler/cg/tree_language_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::tree_language_keys_test {
namespace {

using namespace tree_language_test;
using common::options::Qualifier;
using type_test::expectInternalError;
using type_test::intType;
using Terminal = TerminalKey<PairClass>;
using Leaf = LeafKey<PairClass>;

// Reading is narrower than printing: "Signed-8", "Near" and "16" are all printed by some terminal,
// yet terminalKey returns nullopt for them. Case and trailing spaces count too, as "signed" and
// "Double " show.
TEST(TerminalKeys, OnlyTheNamesOfUnsizedPlainTerminalsAreReadBack) {
  const std::vector<std::pair<std::string, std::optional<Terminal>>> cases{
      {"Double", DoubleTerminal{}},
      {"Float", FloatTerminal{}},
      {"NonVolatile", NonVolatileTerminal{}},
      {"Signed", SignedTerminal{}},
      {"Unsigned", UnsignedTerminal{}},
      {"Volatile", VolatileTerminal{}},
      {"signed", std::nullopt},
      {"ConstClass", std::nullopt},
      {"Signed-8", std::nullopt},
      {"Near", std::nullopt},
      {"RegClass-S", std::nullopt},
      {"Intrinsic-BuiltinCLZ", std::nullopt},
      {"16", std::nullopt},
      {"Double ", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, key] : cases)
    EXPECT_EQ(terminalKey<PairClass>(text), key) << text;
}

// A size is joined to the name by a hyphen and keeps its own sign, so Signed with size -8 prints
// as "Signed--8". The unsized form has no suffix at all.
TEST(TerminalKeys, PrintAsTheirNamesInTheRules) {
  const std::vector<std::pair<Terminal, std::string>> cases{
      {FloatTerminal{}, "Float"},
      {DoubleTerminal{}, "Double"},
      {UnsignedTerminal{}, "Unsigned"},
      {UnsignedTerminal{common::BitSize{32}}, "Unsigned-32"},
      {SignedTerminal{}, "Signed"},
      {SignedTerminal{common::BitSize{8}}, "Signed-8"},
      {SignedTerminal{common::BitSize{-8}}, "Signed--8"},
      {MemoryTerminal{Qualifier::ZPage}, "ZPage"},
      {FunctionTerminal{Qualifier::FarFunction}, "FarFunction"},
      {SizedTerminal{common::BitSize{16}}, "16"},
      {RegisterTerminal<PairClass>{PairClass::R2}, "RegClass-R2"},
      {IntrinsicTerminal{il::IntrinsicCode::BuiltinCLZ}, "Intrinsic-BuiltinCLZ"},
      {ConstClassTerminal{}, "ConstClass"},
      {WrappedLeafKey{"Inherent"}, "Inherent"},
      {VolatileTerminal{}, "Volatile"},
      {NonVolatileTerminal{}, "NonVolatile"}};
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(common::show(key), text);
    // No context puts a terminal in parentheses.
    EXPECT_EQ(common::showPrec(common::appPrec, key), text);
  }
  // A list is printed with commas and no spaces, using the same text for each element.
  EXPECT_EQ(common::show(std::vector<Terminal>{FloatTerminal{}, SizedTerminal{common::BitSize{8}}}),
            "[Float,8]");
}

// The order of alternatives decides first, so every Signed entry comes after every Unsigned one.
// Within an alternative the field decides: an unsized Signed precedes even size -8, and -8
// precedes 8. Qualifiers and register classes follow their own order and not the alphabet, since
// Plain comes before Near and S before P.
TEST(TerminalKeys, OrderByAlternativeThenByField) {
  const std::vector<Terminal> ascending{FloatTerminal{},
                                        DoubleTerminal{},
                                        UnsignedTerminal{},
                                        UnsignedTerminal{common::BitSize{8}},
                                        SignedTerminal{},
                                        SignedTerminal{common::BitSize{-8}},
                                        SignedTerminal{common::BitSize{8}},
                                        MemoryTerminal{Qualifier::Plain},
                                        MemoryTerminal{Qualifier::Near},
                                        FunctionTerminal{Qualifier::Plain},
                                        SizedTerminal{common::BitSize{64}},
                                        RegisterTerminal<PairClass>{PairClass::S},
                                        RegisterTerminal<PairClass>{PairClass::P},
                                        IntrinsicTerminal{il::IntrinsicCode::EnableInterrupts},
                                        IntrinsicTerminal{il::IntrinsicCode::BuiltinCLZ},
                                        ConstClassTerminal{},
                                        WrappedLeafKey{""},
                                        WrappedLeafKey{"Near"},
                                        WrappedLeafKey{"Nearer"},
                                        VolatileTerminal{},
                                        NonVolatileTerminal{}};
  // Running over all 441 ordered pairs, the diagonal included, checks that no key is less than
  // itself, that the order holds in both directions and that distinct entries never compare equal.
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
    }
  // Both of these print as "Near", so only the alternative can separate them.
  EXPECT_LT(Terminal{MemoryTerminal{Qualifier::Near}}, Terminal{WrappedLeafKey{"Near"}});
}

// memoryKey takes two builders and calls the one that fits the kind of the named qualifier. Here
// they build leaf keys; the next test passes builders for terminals to the same function.
TEST(TerminalKeys, MemoryKeyBuildsByTheKindOfTheNamedQualifier) {
  const auto data = [](Qualifier q) { return Leaf{MemoryKey{q}}; };
  const auto function = [](Qualifier q) { return Leaf{FunctionKey{q}}; };
  EXPECT_EQ(memoryKey(data, function, "Near"), Leaf{MemoryKey{Qualifier::Near}});
  EXPECT_EQ(memoryKey(data, function, "NearFunction"), Leaf{FunctionKey{Qualifier::NearFunction}});
  // Being a qualifier is not enough: Const is a value of Qualifier but has no entry in the name
  // table, so it fails just like a misspelt name. The message repeats the text unchanged, which
  // for the empty string leaves nothing after the colon and space.
  for (const std::string text : {"near", "Const", "Volatile", "CC_Simple", "Near ", ""})
    expectInternalError([&] { (void)memoryKey(data, function, text); },
                        "internal error: unknown memkey: " + text);
}

// Walks the whole name table in the code under test, so a qualifier added there needs a row here
// as well, with the right kind.
TEST(TerminalKeys, EveryMemoryTerminalReadsBackFromItsName) {
  const auto data = [](Qualifier q) { return Terminal{MemoryTerminal{q}}; };
  const auto function = [](Qualifier q) { return Terminal{FunctionTerminal{q}}; };
  // Each qualifier of the table and whether it is a function kind.
  const std::vector<std::pair<Qualifier, bool>> table{{Qualifier::BankedFunction, true},
                                                      {Qualifier::Chip, false},
                                                      {Qualifier::CompactFunction, true},
                                                      {Qualifier::Data16, false},
                                                      {Qualifier::Data20, false},
                                                      {Qualifier::Data32, false},
                                                      {Qualifier::Far, false},
                                                      {Qualifier::Far24, false},
                                                      {Qualifier::FarFlash, false},
                                                      {Qualifier::FarFunction, true},
                                                      {Qualifier::Flash, false},
                                                      {Qualifier::Huge, false},
                                                      {Qualifier::HugeFlash, false},
                                                      {Qualifier::Near, false},
                                                      {Qualifier::NearFunction, true},
                                                      {Qualifier::NonBankedFunction, true},
                                                      {Qualifier::Plain, false},
                                                      {Qualifier::PlainFunction, true},
                                                      {Qualifier::Tiny, false},
                                                      {Qualifier::TinyFlash, false},
                                                      {Qualifier::VRAM, false},
                                                      {Qualifier::ZPage, false}};
  for (const auto& [qualifier, isFunction] : table) {
    const Terminal expected =
        isFunction ? Terminal{FunctionTerminal{qualifier}} : Terminal{MemoryTerminal{qualifier}};
    // The name is printed through MemoryTerminal even for function kinds, because the text depends
    // on the qualifier alone. Reading it back then has to restore the kind: BankedFunction goes in
    // as a MemoryTerminal and comes out as a FunctionTerminal.
    EXPECT_EQ(memoryKey(data, function, common::show(Terminal{MemoryTerminal{qualifier}})),
              expected)
        << common::show(qualifier);
  }
}

// wrappedLeafKey keeps only the printed text of a leaf key. The result therefore looks the same as
// the matching terminal when shown, but it is a different alternative and must never compare equal
// to it.
TEST(LeafKeys, WrappedLeafKeysPrintLikeTheirTerminalsAndStayApart) {
  const Terminal wrapped = wrappedLeafKey(Leaf{SizeKey{common::BitSize{16}}});
  const Terminal sized = SizedTerminal{common::BitSize{16}};
  EXPECT_EQ(wrapped, Terminal{WrappedLeafKey{"16"}});
  EXPECT_EQ(common::show(wrapped), common::show(sized));
  EXPECT_NE(wrapped, sized);
  EXPECT_LT(sized, wrapped);
  // The positions in the variant explain the comparison above: 6 for the sized terminal is less
  // than 10 for the wrapped key, whatever text the latter holds. Inserting or moving an
  // alternative changes the sort order and these numbers.
  EXPECT_EQ(wrapped.index(), 10u);
  EXPECT_EQ(sized.index(), 6u);

  // Pairs each leaf key with the terminal that prints the same text.
  const std::vector<std::pair<Leaf, Terminal>> alike{
      {SizeKey{common::BitSize{-4}}, SizedTerminal{common::BitSize{-4}}},
      {MemoryKey{Qualifier::Far}, MemoryTerminal{Qualifier::Far}},
      {FunctionKey{Qualifier::FarFunction}, FunctionTerminal{Qualifier::FarFunction}},
      {RegClassLeafKey<PairClass>{PairClass::P}, RegisterTerminal<PairClass>{PairClass::P}},
      {IntrinsicKey{il::IntrinsicCode::BuiltinCLZ},
       IntrinsicTerminal{il::IntrinsicCode::BuiltinCLZ}}};
  for (const auto& [key, terminal] : alike) {
    // The expected text is taken from the terminal and not written out, which ties the two ways of
    // printing together.
    EXPECT_EQ(wrappedLeafKey(key), Terminal{WrappedLeafKey{common::show(terminal)}});
    EXPECT_NE(wrappedLeafKey(key), terminal);
  }
  // Inherent has no counterpart among the terminals, so it is checked against its literal text.
  EXPECT_EQ(wrappedLeafKey(Leaf{Inherent{}}), Terminal{WrappedLeafKey{"Inherent"}});
  EXPECT_EQ(showRegClassKey(PairClass::R1), "RegClass-R1");
  EXPECT_EQ(showIntrinsicKey(il::IntrinsicCode::BuiltinCLZ), "Intrinsic-BuiltinCLZ");
}

// Alternatives rank as size, memory, function, Inherent, register class, intrinsic, and fields
// break ties within one. Const appears as a MemoryKey although no rule name leads to it, because
// the key type itself accepts any qualifier.
TEST(LeafKeys, OrderByAlternativeThenByField) {
  const std::vector<Leaf> ascending{SizeKey{common::BitSize{8}},
                                    SizeKey{common::BitSize{64}},
                                    MemoryKey{Qualifier::Const},
                                    MemoryKey{Qualifier::ZPage},
                                    FunctionKey{Qualifier::Plain},
                                    Inherent{},
                                    RegClassLeafKey<PairClass>{PairClass::S},
                                    RegClassLeafKey<PairClass>{PairClass::R3},
                                    IntrinsicKey{il::IntrinsicCode::EnableInterrupts},
                                    IntrinsicKey{il::IntrinsicCode::BuiltinCLZLL}};
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
    }
  // Repeats the size-before-memory rule for every qualifier, so no qualifier value can move a
  // MemoryKey ahead of a size, not even one of 64 bits.
  for (const Qualifier q : common::allValues<Qualifier>())
    EXPECT_LT(Leaf{SizeKey{common::BitSize{64}}}, Leaf{MemoryKey{q}});
}

// Unlike terminals, leaf keys print with their constructor, and one that carries a field gains
// parentheses in argument position. Inherent carries none and stays bare. A negative size gets no
// parentheses of its own, so -4 gives "(SizeKey -4)".
TEST(LeafKeys, PrintAsConstructorsInParenthesesAsArguments) {
  struct Case {
    Leaf key;
    std::string alone;
    std::string argument;
  };
  const std::vector<Case> cases{
      {SizeKey{common::BitSize{8}}, "SizeKey 8", "(SizeKey 8)"},
      {SizeKey{common::BitSize{-4}}, "SizeKey -4", "(SizeKey -4)"},
      {MemoryKey{Qualifier::Near}, "MemoryKey Near", "(MemoryKey Near)"},
      {FunctionKey{Qualifier::FarFunction}, "FunctionKey FarFunction", "(FunctionKey FarFunction)"},
      {Inherent{}, "Inherent", "Inherent"},
      {RegClassLeafKey<PairClass>{PairClass::R0}, "RegClassKey R0", "(RegClassKey R0)"},
      {IntrinsicKey{il::IntrinsicCode::BuiltinCLZ}, "IntrinsicKey BuiltinCLZ",
       "(IntrinsicKey BuiltinCLZ)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(common::show(c.key), c.alone);
    EXPECT_EQ(common::showPrec(common::appPrec, c.key), c.argument);
  }
  // List elements are not in argument position, so SizeKey 8 stays bare here, while inside an
  // optional it is wrapped as "Just (SizeKey 8)".
  EXPECT_EQ(common::show(std::vector<Leaf>{SizeKey{common::BitSize{8}}, Inherent{}}),
            "[SizeKey 8,Inherent]");
  EXPECT_EQ(common::show(std::optional<Leaf>{SizeKey{common::BitSize{8}}}), "Just (SizeKey 8)");
}

// A configuration that records what it is asked and answers with fixed
// sizes and qualifiers.
struct RecordingConfig {
  // One line per query, in the order asked: the query's name, the label if it takes one, then the
  // type as printed.
  std::vector<std::string> calls;

  // The four closures append to calls through this, so the recorder must still exist whenever one
  // of them runs. Their answers differ from one another, which lets a key reveal the query it came
  // from: 1 bit from typeSize but 24 from typeSizeGrammar, Far for data but NearFunction for
  // functions.
  LeafKeyConfig config() {
    return {[this](std::string_view label, const QualType& type) {
              calls.push_back("typeSize " + std::string(label) + " " + common::show(type));
              return common::BitSize{1};
            },
            [this](std::string_view label, const QualType& type) {
              calls.push_back("typeSizeGrammar " + std::string(label) + " " + common::show(type));
              return common::BitSize{24};
            },
            [this](const QualType& type) {
              calls.push_back("qualifierKey " + common::show(type));
              return Qualifier::Far;
            },
            [this](const QualType& type) {
              calls.push_back("funQualifierKey " + common::show(type));
              return Qualifier::NearFunction;
            }};
  }
};

// The rows follow the order of the decision: inherent operators first, then intrinsic and register
// attributes, then the type. Each row also lists the queries expected, and an empty list means the
// key must be found without asking the configuration.
TEST(LeafKeys, LeafNodeKeyClassifiesLeavesByOperatorAttributeAndType) {
  // The aliases make the recorded calls telling. A query that shows "flag" or "handler" was given
  // the type as written, whereas one that had been resolved first would show the underlying type.
  const QualType byteType = type_test::alias("byte", type_test::charType);
  const QualType word = type_test::alias("word", type_test::intType);
  const QualType boolType = type_test::alias("flag", type_test::plain(Bool{}));
  const QualType function = type_test::alias("handler", functionType(voidType));
  const QualType toFunction = type_test::pointerTo(function);
  const QualType toData = type_test::pointerTo(byteType);
  // Variable 7 is the only one registered, in class R2. It is used below under both RefRegVar and
  // RefStackVar.
  const RegisterVariables<PairClass> registers =
      insertRegisterVariable(7, PairClass::R2, newRegisterVariables<PairClass>());
  struct Case {
    Data leaf;
    Leaf key;
    std::vector<std::string> calls;
  };
  // Several rows set operator against attribute. Enter stays Inherent although it carries an
  // intrinsic attribute; Intrinsic with a mere type falls back to that type, so ushort gives 16;
  // and RefStackVar ignores the register class of variable 7 and takes 32 from the type word.
  // Among the pointers, RefStaticVar and RefFun override the pointee, while Deref follows it.
  const std::vector<Case> cases{
      {{NodeLabel::Label, AttrStackClean<PairReg>{{0}, {0}, {}}}, Inherent{}, {}},
      {{NodeLabel::StackCleanupAll, AttrStackClean<PairReg>{{0}, {0}, {}}}, Inherent{}, {}},
      {{NodeLabel::Jump, AttrTypeOnly{intType}}, Inherent{}, {}},
      {{NodeLabel::Intrinsic, AttrIntrinsic{intType, il::IntrinsicCode::BuiltinCLZ}},
       IntrinsicKey{il::IntrinsicCode::BuiltinCLZ},
       {}},
      {{NodeLabel::Intrinsic, AttrTypeOnly{ushortType}}, SizeKey{common::BitSize{16}}, {}},
      {{NodeLabel::Enter, AttrIntrinsic{intType, il::IntrinsicCode::BuiltinCLZ}}, Inherent{}, {}},
      {{NodeLabel::RefRegVar, AttrRegVar<Var>{intType, var(7), 1, std::nullopt}},
       RegClassLeafKey<PairClass>{PairClass::R2},
       {}},
      {{NodeLabel::RefStackVar, AttrRegVar<Var>{word, var(7), 1, std::nullopt}},
       SizeKey{common::BitSize{32}},
       {}},
      {{NodeLabel::LoadConst, AttrValue{word, expr::Value{1}}}, SizeKey{common::BitSize{32}}, {}},
      {{NodeLabel::Deref, AttrTypeOnly{voidType}}, Inherent{}, {}},
      {{NodeLabel::Deref, AttrTypeOnly{boolType}},
       SizeKey{common::BitSize{1}},
       {"typeSize leaf bool flag"}},
      {{NodeLabel::RefStaticVar, AttrTypeOnly{toFunction}},
       MemoryKey{Qualifier::Far},
       {"qualifierKey handler"}},
      {{NodeLabel::RefFun, AttrTypeOnly{toData}},
       FunctionKey{Qualifier::NearFunction},
       {"funQualifierKey byte"}},
      {{NodeLabel::LoadConst, AttrValue{toData, expr::Value{0}}},
       SizeKey{common::BitSize{24}},
       {"typeSizeGrammar leaf p1 byte*"}},
      {{NodeLabel::Deref, AttrTypeOnly{toFunction}},
       FunctionKey{Qualifier::NearFunction},
       {"funQualifierKey handler"}},
      {{NodeLabel::Deref, AttrTypeOnly{toData}}, MemoryKey{Qualifier::Far}, {"qualifierKey byte"}}};
  for (const Case& c : cases) {
    // A fresh recorder for each row keeps the calls of earlier rows out of the comparison.
    RecordingConfig recording;
    EXPECT_EQ(leafNodeKey(recording.config(), registers, c.leaf), c.key)
        << common::show(c.leaf.first);
    // Comparing the whole list also catches extra queries and queries in another order, which the
    // key alone would not show.
    EXPECT_EQ(recording.calls, c.calls) << common::show(c.leaf.first);
  }
}

// Covers three separate ways to fail: a type without a key, an attribute without a type, and a
// register variable that was never registered.
TEST(LeafKeys, LeafNodeKeyFailsForLeavesItCannotClassify) {
  RecordingConfig recording;
  const RegisterVariables<PairClass> none = newRegisterVariables<PairClass>();
  const QualType structType = type_test::plain(Struct{Tag{TagIdent{1}, "s"}});
  const auto key = [&](Data leaf) { (void)leafNodeKey(recording.config(), none, leaf); };
  // The aliased struct fails like the plain one, since the alias is looked through before the type
  // is matched. A function or array type has no key of its own either; a function gets one only
  // behind a pointer.
  for (const QualType& type : {structType, type_test::alias("s_t", structType),
                               functionType(intType), type_test::arrayOf(ArraySize{}, intType)})
    expectInternalError(
        [&] {
          key({NodeLabel::Deref, AttrTypeOnly{type}});
        },
        "internal error: Translator/Compiler/CG/TreeLanguage: Non-exhaustive patterns in function "
        "leafNodeKey");
  // The same attribute is accepted under Label, which is inherent and settled before a type is
  // needed. Deref is not, so it asks for a type that a stack clean attribute cannot give.
  expectInternalError(
      [&] {
        key({NodeLabel::Deref, AttrStackClean<PairReg>{{0}, {0}, {}}});
      },
      "internal error: no qt for stack clean");
  // The map is empty, so looking up variable 3 finds nothing. The lookup's error text is matched
  // in full, position included.
  expectInternalError(
      [&] {
        key({NodeLabel::RefRegVar, AttrRegVar<Var>{intType, var(3), 0, std::nullopt}});
      },
      "internal error: Translator/Compiler/CG/RegisterVariable:77:7-33: Irrefutable pattern "
      "failed for pattern Just r");
}

// leafNodeKey neither catches nor rewords an error raised by a size query, so the message of the
// configuration arrives unchanged.
TEST(LeafKeys, AFailureOfTheSizeQueriesPassesThrough) {
  LeafKeyConfig failing = RecordingConfig{}.config();
  failing.typeSize = [](std::string_view label, const QualType&) -> common::BitSize {
    common::internalError("typeSize not supported for: _Bool called from " + std::string(label));
  };
  // Both queries now fail with the same text apart from the label, and that label proves which
  // path was taken: "leaf bool" for a stored bool, "leaf p1" for a constant pointer. The _Bool in
  // the second message is part of the fixed text and says nothing about the pointer type.
  failing.typeSizeGrammar = failing.typeSize;
  const RegisterVariables<PairClass> none = newRegisterVariables<PairClass>();
  expectInternalError(
      [&] {
        (void)leafNodeKey(failing, none,
                          Data{NodeLabel::Store, AttrTypeOnly{type_test::plain(Bool{})}});
      },
      "internal error: typeSize not supported for: _Bool called from leaf bool");
  expectInternalError(
      [&] {
        (void)leafNodeKey(failing, none,
                          Data{NodeLabel::LoadConst, AttrTypeOnly{type_test::pointerTo(intType)}});
      },
      "internal error: typeSize not supported for: _Bool called from leaf p1");
}

// The list is written out again here and not read from the code under test, so adding, removing or
// reordering an inherent operator has to be a deliberate change in both places.
TEST(LeafKeys, TheInherentOperatorsAreTheEightListed) {
  const std::vector<NodeLabel> listed{NodeLabel::Enter,
                                      NodeLabel::Exit,
                                      NodeLabel::Label,
                                      NodeLabel::Jump,
                                      NodeLabel::ParamNil,
                                      NodeLabel::CallParamNil,
                                      NodeLabel::StackCleanupSoft,
                                      NodeLabel::StackCleanupAll};
  EXPECT_EQ(inherentLeafNodes(), listed);
  // Going through every label checks the negative side too: an operator outside the list must be
  // reported as not inherent.
  for (const NodeLabel label : common::allValues<NodeLabel>())
    EXPECT_EQ(inherentLeafNode(label),
              std::find(listed.begin(), listed.end(), label) != listed.end())
        << common::show(label);
}

} // namespace
} // namespace vornale::translator::compiler::cg::tree_language_keys_test
