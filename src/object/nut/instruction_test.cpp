/*
 * Pins down how the Nut instruction type and the enumerations it is built from convert, print,
 * store and compare. The register and field texts checked first reappear inside the instruction
 * texts checked after them, which run from instructions without fields to nested ones. The storage
 * tests look at addresses and sizes as well as values. The equality tests compare whole
 * instructions and then pass their own operand comparison to equalInstr. Where the operand type
 * itself matters, Numeric, Word or Handled takes the place of Instr.
 */
#include "object/nut/instruction.hpp"

#include "translator/target/nut/test_types.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::target::nut {
namespace instruction_test {
namespace {

using common::show;
using common::showPrec;
using testing::Directive;
using testing::Instr;
using testing::op;
using testing::Operand;
using enum Reg;
using enum Field;
using enum CPU;

// Turns an expected ProgramError into its text, so that a test can compare it with EXPECT_EQ. A
// call that returns normally yields "no failure", which then shows up in the mismatch; an
// exception of another type passes through to the test framework.
template <typename F> std::string failureText(F f) {
  try {
    f();
  } catch (const common::ProgramError& e) {
    return e.what();
  }
  return "no failure";
}

// --- Enumerations ---------------------------------------------------------

TEST(NutEnumerations, FieldNumbersAreTheFieldSelectCodes) {
  // The position in this list is the code, from Field_PT as 0 to Field_S as 7. Reordering the
  // enumeration would still compile but change these numbers.
  const std::vector<Field> codes = {Field_PT, Field_X,  Field_WPT, Field_W,
                                    Field_PQ, Field_XS, Field_M,   Field_S};
  for (std::int64_t code = 0; code < 8; ++code)
    EXPECT_EQ(common::toEnum<Field>(code), codes[code]) << code;
  EXPECT_EQ(common::toEnum<Field>(12), Field_NIL);
  EXPECT_EQ(common::toEnum<Reg>(20), Reg_SP);
  EXPECT_EQ(common::ordinal(BankStatus), 19);
  EXPECT_EQ(common::allValues<CPU>(), (std::vector<CPU>{Nut, VUZE}));
}

TEST(NutEnumerations, ConversionsOutsideTheRangeFailWithTheirTexts) {
  // The range in the text includes both ends: Field_NIL has tag 12, so 13 is the first tag that
  // fails.
  EXPECT_EQ(failureText([] { common::toEnum<Field>(13); }),
            "toEnum{Field}: tag (13) is outside of enumeration's range (0,12)");
  EXPECT_EQ(failureText([] { common::toEnum<Reg>(-1); }),
            "toEnum{Reg}: tag (-1) is outside of enumeration's range (0,20)");
  EXPECT_EQ(failureText([] { common::toEnum<CPU>(2); }),
            "toEnum{CPU}: tag (2) is outside of enumeration's range (0,1)");
}

TEST(NutEnumerations, SteppingPastEitherEndFailsWithItsText) {
  EXPECT_EQ(common::succ(Nut), VUZE);
  EXPECT_EQ(common::pred(Field_NIL), Field_ST);
  // Stepping does not wrap around: after VUZE comes a failure, not Nut.
  EXPECT_EQ(failureText([] { common::succ(VUZE); }),
            "succ{CPU}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(failureText([] { common::succ(Field_NIL); }),
            "succ{Field}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(failureText([] { common::succ(Reg_SP); }),
            "succ{Reg}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(failureText([] { common::pred(Reg_A); }),
            "pred{Reg}: tried to take `pred' of first tag in enumeration");
  EXPECT_EQ(failureText([] { common::pred(Field_PT); }),
            "pred{Field}: tried to take `pred' of first tag in enumeration");
  EXPECT_EQ(failureText([] { common::pred(Nut); }),
            "pred{CPU}: tried to take `pred' of first tag in enumeration");
}

TEST(NutEnumerations, Runs) {
  EXPECT_EQ(common::enumFrom(Reg_SP), std::vector<Reg>{Reg_SP});
  // Reg_T comes after Reg_B in the enumeration, and bounds in falling order give an empty run
  // rather than a reversed one.
  EXPECT_TRUE(common::enumFromTo(Reg_T, Reg_B).empty());
  EXPECT_EQ(common::enumFromTo(Field_X, Field_X), std::vector<Field>{Field_X});
  EXPECT_NE(Reg_ST, Reg_STH);
}

TEST(NutEnumerations, RegistersShowTheirFixedTexts) {
  const std::vector<std::string> texts = {
      "a",  "b", "c", "m",       "n",   "g",      "st",   "sth",  "t",    "pc", "cy",
      "fi", "p", "q", "pactive", "hex", "cycles", "dadd", "pfad", "bank", "stk"};
  const auto regs = common::allValues<Reg>();
  // Has to stop the test on a mismatch, because the loop indexes texts by register position and
  // would read past its end if a register had no text here.
  ASSERT_EQ(regs.size(), texts.size());
  for (std::size_t i = 0; i < regs.size(); ++i)
    EXPECT_EQ(showPrec(11, regs[i]), texts[i]) << i;
}

TEST(NutEnumerations, FieldsShowTheirHpNamesAndCpusTheirValueNames) {
  // Tags 0 to 7 have a text. The five from tag 8 up to Field_NIL show as empty strings, which is
  // how an instruction's text can come to end in a blank.
  const std::vector<std::string> texts = {"pt", "x", "wpt", "w", "pq", "xs", "m",
                                          "s",  "",  "",    "",  "",   ""};
  const auto fields = common::allValues<Field>();
  ASSERT_EQ(fields.size(), texts.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(showPrec(11, fields[i]), texts[i]) << i;
  EXPECT_EQ(show(Nut), "Nut");
  EXPECT_EQ(show(VUZE), "VUZE");
}

// --- Show form ------------------------------------------------------------

using SELPi = SELP<Operand, Operand, Directive>;
using Wrapper = DisasmWrapper<Operand, Operand, Directive>;

TEST(InstrNutShow, ConstructorsWithoutFieldsIgnoreThePrecedence) {
  for (const Instr& i : {Instr{NOP{}}, Instr{Empty{}}, Instr{WPTOG{}}}) {
    // 0 and 11 lie on either side of the level where an instruction with fields gains parentheses,
    // so equal texts show that the level plays no part here.
    EXPECT_EQ(showPrec(0, i), showPrec(11, i));
  }
  EXPECT_EQ(showPrec(11, Instr{NOP{}}), "NOP");
  EXPECT_EQ(show(Instr{Empty{}}), "Empty");
}

TEST(InstrNutShow, FieldsFollowTheNameAndParenthesesStartAtEleven) {
  const Instr clr = CLR{Reg_A, Field_W};
  EXPECT_EQ(show(clr), "CLR a w");
  EXPECT_EQ(showPrec(10, clr), "CLR a w");
  EXPECT_EQ(showPrec(11, clr), "(CLR a w)");
  EXPECT_EQ(show(Instr{GO<Operand>{true, op("x")}}), "GO True x");
  EXPECT_EQ(showPrec(11, Instr{GOSUB<Operand>{false, op("x")}}), "(GOSUB False x)");
  EXPECT_EQ(show(Instr{ADD{Reg_A, Reg_B, Reg_C, Field_X}}), "ADD a b c x");
}

TEST(InstrNutShow, EmptyFieldTextsKeepTheirBlank) {
  // The blank belongs to the separator before a field, not to the field's text, so it stays when
  // that text is empty. Trimming the expected strings would make these checks fail.
  EXPECT_EQ(show(Instr{CLR{Reg_C, Field_NIL}}), "CLR c ");
  EXPECT_EQ(showPrec(11, Instr{ADD{Reg_A, Reg_B, Reg_C, Field_NIL}}), "(ADD a b c )");
}

TEST(InstrNutShow, NumbersAndTruthValues) {
  // A negative number as a direct field takes parentheses, as an argument would in Haskell's show
  // form.
  EXPECT_EQ(show(Instr{ENROM{-1}}), "ENROM (-1)");
  EXPECT_EQ(show(Instr{ENROM{7}}), "ENROM 7");
  EXPECT_EQ(show(Instr{INVALID{1023}}), "INVALID 1023");
  EXPECT_EQ(show(Instr{INVALID{65535}}), "INVALID 65535");
  EXPECT_EQ(show(Instr{SETHEX{true}}), "SETHEX True");
  EXPECT_EQ(show(Instr{RTNC{false}}), "RTNC False");
}

TEST(InstrNutShow, TextsNamesAndPairs) {
  EXPECT_EQ(show(Instr{NAME{"AB", std::nullopt}}), R"(NAME "AB" Nothing)");
  // Inside the pair the comma sets -2 apart, so it stays bare, while the Just around the pair is
  // itself an argument of NAME and is parenthesised.
  EXPECT_EQ(show(Instr{NAME{"AB", std::pair<std::int64_t, std::int64_t>{1, -2}}}),
            R"(NAME "AB" (Just (1,-2)))");
  // The literal is split before the 1 because the escape \xa9 would otherwise take in the digit.
  // The bytes c3 a9 are the UTF-8 form of one character, U+00E9, shown in decimal as \233. The \&
  // after it keeps the next 1 from being read as part of the number, as in \2331.
  EXPECT_EQ(show(Instr{MESSL{"\"\\\n\xc3\xa9"
                             "1"}}),
            R"(MESSL "\"\\\n\233\&1")");
  // Byte 0x0e shows as \SO. Directly followed by H it would read as \SOH, the escape for byte 1,
  // so \& parts the two.
  EXPECT_EQ(show(Instr{Text{"\x0eH"}}), R"(Text "\SO\&H")");
  EXPECT_EQ(show(Instr{Public{}}), "Public []");
  EXPECT_EQ(show(Instr{External{{common::intern("x"), common::intern("y")}}}),
            R"(External ["x","y"])");
  EXPECT_EQ(show(Instr{Section{common::intern(".text")}}), R"(Section ".text")");
  EXPECT_EQ(show(Instr{Equ<Operand>{common::intern("n"), op("a+1")}}), R"(Equ "n" a+1)");
}

TEST(InstrNutShow, NamesKeepTheirCaseAndUnderscores) {
  EXPECT_EQ(show(Instr{HPIL_C<Operand>{op("3")}}), "HPIL_C 3");
  EXPECT_EQ(show(Instr{CH_<Operand>{op("3")}}), "CH_ 3");
  EXPECT_EQ(show(Instr{C_HPIL<Operand>{op("3")}}), "C_HPIL 3");
}

TEST(InstrNutShow, OperandsUseTheirOwnTextForm) {
  // An expression-like operand is never parenthesised by the instruction.
  EXPECT_EQ(show(Instr{LDI<Operand>{op("a+b")}}), "LDI a+b");
  EXPECT_EQ(showPrec(11, Instr{LDI<Operand>{op("a+b")}}), "(LDI a+b)");
  // A number operand takes its own parentheses at precedence 11.
  using Numeric = InstrNut<std::int64_t, Operand, Directive>;
  EXPECT_EQ(show(Numeric{GO<std::int64_t>{true, -3}}), "GO True (-3)");
  // List elements are set apart by brackets and commas, so -2 is bare here although -3 as a direct
  // field above is not.
  EXPECT_EQ(show(Numeric{CON<std::int64_t>{{1, -2}}}), "CON [1,-2]");
  EXPECT_EQ(show(Instr{CON<Operand>{}}), "CON []");
}

TEST(InstrNutShow, NestedInstructions) {
  const Instr add = ADD{Reg_A, Reg_B, Reg_C, Field_X};
  // A nested instruction is shown like any other argument: ADD has fields and gets parentheses,
  // NOP has none and stays bare.
  EXPECT_EQ(show(Instr{Wrapper{add, Instr{NOP{}}, 5}}), "DisasmWrapper (ADD a b c x) NOP 5");
  EXPECT_EQ(show(Instr{Wrapper{Instr{RCR<Operand>{op("x")}}, Instr{NOP{}}, 2}}),
            "DisasmWrapper (RCR x) NOP 2");
  EXPECT_EQ(show(Instr{SELPi{std::nullopt, op("x")}}), "SELP Nothing x");
  EXPECT_EQ(show(Instr{SELPi{std::vector<Instr>{}, op("x")}}), "SELP (Just []) x");
  EXPECT_EQ(show(Instr{SELPi{std::vector<Instr>{NOP{}, add}, op("x")}}),
            "SELP (Just [NOP,ADD a b c x]) x");
  // Nests two levels deep. The inner wrapper, its SELP, the ADD and the count -1 each gain
  // parentheses as arguments, while CLRST stays bare inside its list and so does the outer count
  // 0.
  const Instr inner = Wrapper{Instr{SELPi{std::vector<Instr>{CLRST{}}, op("1")}}, add, -1};
  EXPECT_EQ(showPrec(11, Instr{Wrapper{inner, Instr{NOP{}}, 0}}),
            "(DisasmWrapper (DisasmWrapper (SELP (Just [CLRST]) 1) (ADD a b c x) (-1)) NOP 0)");
}

TEST(InstrNutShow, ListsAndDirectives) {
  EXPECT_EQ(show(std::vector<Instr>{NOP{}, RTN{}}), "[NOP,RTN]");
  EXPECT_EQ(show(std::vector<Instr>{}), "[]");
  // A directive without arguments shows as its name alone; one with arguments is parenthesised as
  // a field.
  EXPECT_EQ(show(Instr{DIRECTIVE<Directive>{{"END", {}}}}), "DIRECTIVE END");
  EXPECT_EQ(show(Instr{DIRECTIVE<Directive>{{"ASCII", {"a"}}}}), R"(DIRECTIVE (ASCII ["a"]))");
}

// --- Storage --------------------------------------------------------------

TEST(InstrNutStorage, CopiesShareALargeAlternative) {
  const Instr name = NAME{"AB", std::pair<std::int64_t, std::int64_t>{1, 2}};
  const Instr copy = name;
  ASSERT_NE(name.get<NAME>(), nullptr);
  // Compares the addresses, not the contents: both instructions must point at the same NAME
  // object, so a change that duplicated it on copying would fail here even with equal text.
  EXPECT_EQ(copy.get<NAME>(), name.get<NAME>());
  EXPECT_EQ(copy.get<NAME>()->text, "AB");
  // Asking for an alternative that the instruction does not hold gives null, not a failure.
  EXPECT_EQ(name.get<MESSL>(), nullptr);
  EXPECT_EQ(Instr{NOP{}}.get<NAME>(), nullptr);
  EXPECT_EQ(name.constructorIndex(), copy.constructorIndex());
}

TEST(InstrNutStorage, AssignmentTakesTheOtherAlternative) {
  // Nothing, a register instruction held in place, boxed and listed
  // operands, and nested instructions.
  const std::vector<Instr> values = {
      NOP{},
      CLR{Reg_A, Field_W},
      NAME{"AB", std::pair<std::int64_t, std::int64_t>{1, 2}},
      CON<Operand>{{op("1"), op("2")}},
      SELPi{std::vector<Instr>{NOP{}, CLR{Reg_B, Field_X}}, op("3")},
  };
  // The five values make 25 pairs, including each one assigned over its own kind, so both
  // replacing an alternative and overwriting the same one are covered.
  for (const Instr& from : values) {
    for (const Instr& to : values) {
      Instr copied = to;
      copied = from;
      EXPECT_EQ(copied, from) << show(to) << " := " << show(from);
      Instr moved = to;
      Instr source = from;
      moved = std::move(source);
      EXPECT_EQ(moved, from) << show(to) << " := " << show(from);
      // What was moved from can still take a value.
      source = to;
      EXPECT_EQ(source, to);
    }
  }
  Instr self = CON<Operand>{{op("1")}};
  // Source and target are one object here. An assignment that released its old value before taking
  // the new one would lose the list.
  const Instr& alias = self;
  self = alias;
  EXPECT_EQ(show(self), "CON [1]");
}

// An operand as large as the tools' shared expressions.
struct HandleOperand {
  std::shared_ptr<const std::string> text;
};

TEST(InstrNutStorage, OverSharedOperandsAnInstructionIsAsSmallAsAJump) {
  using Handled = InstrNut<HandleOperand, HandleOperand, Directive>;
  // With 8-byte pointers and a 16-byte shared_ptr, GO takes 24 bytes including padding, so the
  // instruction takes 32. NAME's optional pair of two 64-bit numbers already fills 24 bytes before
  // its text is added, so NAME cannot be held in place within this size.
  EXPECT_EQ(sizeof(Handled), sizeof(GO<HandleOperand>) + sizeof(void*));
  // Word operands keep every alternative in place.
  using Word = InstrNut<std::uint16_t, Operand, Directive>;
  EXPECT_GE(sizeof(Word), sizeof(NAME));
}

// --- Equality -------------------------------------------------------------

TEST(InstrNutEquality, AlternativesDifferBeforeFieldsAreLookedAt) {
  EXPECT_EQ((Instr{SLCTP{}}), (Instr{SLCTP{}}));
  EXPECT_NE((Instr{SLCTP{}}), (Instr{SLCTQ{}}));
  EXPECT_NE((Instr{RTN{}}), (Instr{RTNC{true}}));
  // Both flag values are tried, so neither makes RTNC equal to the field-less RTN.
  EXPECT_NE((Instr{RTN{}}), (Instr{RTNC{false}}));
  EXPECT_NE((Instr{PT<Operand>{op("1")}}), (Instr{PTEQ<Operand>{op("1")}}));
}

TEST(InstrNutEquality, FieldsCompareInOrder) {
  EXPECT_EQ((Instr{GO<Operand>{true, op("x")}}), (Instr{GO<Operand>{true, op("x")}}));
  EXPECT_NE((Instr{GO<Operand>{true, op("x")}}), (Instr{GO<Operand>{false, op("x")}}));
  EXPECT_NE((Instr{ADD{Reg_A, Reg_B, Reg_C, Field_X}}), (Instr{ADD{Reg_A, Reg_B, Reg_C, Field_W}}));
  // An absent pair differs from a pair of zeros, so absence must not be stored as 0,0.
  EXPECT_NE((Instr{NAME{"f", std::nullopt}}),
            (Instr{NAME{"f", std::pair<std::int64_t, std::int64_t>{0, 0}}}));
  EXPECT_EQ((Instr{Equ<Operand>{common::intern("n"), op("5")}}),
            (Instr{Equ<Operand>{common::intern("n"), op("5")}}));
  EXPECT_NE((Instr{Public{{common::intern("a")}}}), (Instr{Public{{common::intern("b")}}}));
}

TEST(InstrNutEquality, OptionalInstructionListsCompareByPresenceThenContent) {
  // No list and an empty list are different values, just as they show as Nothing and Just [].
  EXPECT_NE((Instr{SELPi{std::nullopt, op("1")}}), (Instr{SELPi{std::vector<Instr>{}, op("1")}}));
  EXPECT_EQ((Instr{SELPi{std::vector<Instr>{CLR{Reg_A, Field_W}}, op("1")}}),
            (Instr{SELPi{std::vector<Instr>{CLR{Reg_A, Field_W}}, op("1")}}));
  EXPECT_NE((Instr{SELPi{std::vector<Instr>{CLR{Reg_A, Field_W}}, op("1")}}),
            (Instr{SELPi{std::vector<Instr>{CLR{Reg_A, Field_X}}, op("1")}}));
}

TEST(InstrNutEquality, WrappersCompareBothInstructionsAndTheCount) {
  const Instr shown = CLR{Reg_A, Field_W};
  EXPECT_EQ((Instr{Wrapper{Instr{NOP{}}, shown, 1}}), (Instr{Wrapper{Instr{NOP{}}, shown, 1}}));
  EXPECT_NE((Instr{Wrapper{Instr{NOP{}}, shown, 1}}), (Instr{Wrapper{Instr{RTN{}}, shown, 1}}));
  EXPECT_NE((Instr{Wrapper{Instr{NOP{}}, shown, 1}}), (Instr{Wrapper{Instr{NOP{}}, shown, 2}}));
}

TEST(InstrNutEquality, OperandEqualityIsAParameter) {
  using Word = InstrNut<std::uint16_t, Operand, Directive>;
  // Calls any two operands equal, so a false result below has to come from something other than an
  // operand's value.
  const auto anyOperand = [](std::uint16_t, std::uint16_t) { return true; };
  // Operands, also in lists and nested instructions, use the given equality...
  EXPECT_TRUE(equalInstr(Word{PT<std::uint16_t>{1}}, Word{PT<std::uint16_t>{2}}, anyOperand));
  EXPECT_TRUE(
      equalInstr(Word{CON<std::uint16_t>{{1, 2}}}, Word{CON<std::uint16_t>{{3, 4}}}, anyOperand));
  // The given equality judges pairs of elements only; lists of two and one elements still differ
  // in length.
  EXPECT_FALSE(
      equalInstr(Word{CON<std::uint16_t>{{1, 2}}}, Word{CON<std::uint16_t>{{3}}}, anyOperand));
  using WordSELP = SELP<std::uint16_t, Operand, Directive>;
  // The nested lists are built from the alternatives: a list of words
  // copied in would compile the word's copying, which visits all its
  // alternatives, for this one test.
  const auto attached = [](std::uint16_t operand) {
    const std::array<RCR<std::uint16_t>, 1> alternatives{{{operand}}};
    return std::vector<Word>(alternatives.begin(), alternatives.end());
  };
  // The nested operands 1 and 9 differ, and so do the direct ones 7 and 8, so a true result needs
  // the given equality at both levels.
  EXPECT_TRUE(
      equalInstr(Word{WordSELP{attached(1), 7}}, Word{WordSELP{attached(9), 8}}, anyOperand));
  // ...but a word that is no operand keeps its own.
  EXPECT_FALSE(equalInstr(Word{INVALID{1}}, Word{INVALID{2}}, anyOperand));
  // The plain operator compares operands by their own equality, under which 1 and 2 differ.
  EXPECT_FALSE(Word{PT<std::uint16_t>{1}} == Word{PT<std::uint16_t>{2}});
}

} // namespace
} // namespace instruction_test
} // namespace vornale::translator::target::nut
