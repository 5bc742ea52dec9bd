/*
 * Checks how directive lines are assembled, and how directives are then turned into code, section
 * attributes and printed text. Lines with operands are mostly rows of DirectiveCase, which a
 * single parameterized test runs against one shared table; a row expects either a directive or an
 * exact error text. Separate tests cover what rows cannot show: the state after a rejected line,
 * replacement of table entries, and the operand parser used on its own. Directive serves as its
 * own instruction type, so results compare directly with the directives written in the tests.
 */
#include "translator/assembler/directive_table.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/target/nut/asm_instruction.hpp"
#include "translator/target/nut/disassembly.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

using common::BitSize;
using common::SectionType;
using common::Symbol;

// The directive is its own instruction in these tests.
using Instr = Directive;
using State = AssemblerState<Instr>;
using Outcome = EntryOutcome<Instr>;
using Operands = std::vector<Operand>;

const OperandParser operands = operandParser(expr::expressionParser());
// The identity, which is enough because Instr and Directive are the same type here.
const WrapDirective<Instr> wrap = [](Directive d) { return d; };

// Fits dataDirective to the maker signature by fixing an empty extension map, so operands of each
// size go through the plain expression conversion.
const DataDirectiveMaker<Instr> standardMaker =
    [](const OperandParser& p, const WrapDirective<Instr>& w, const std::string& keyword,
       BitSize size, IAttr attr, const ListDriver<Instr>& driver) {
      return dataDirective<Instr>({}, p, w, keyword, size, attr, driver);
    };

// Built on the first call and then shared. It is made without qualifiers, so a .section line for
// "far" carries no qualifier in this table.
const DirectiveTables<Instr>& tables() {
  static const DirectiveTables<Instr> t =
      defaultDirectives<Instr>(operands, wrap, standardMaker, {});
  return t;
}

// Dereferences the result unchecked, so the text must be a valid expression.
expr::Expr parsed(std::string_view text) { return *expr::expressionParser().parseExpr(text); }
expr::Expr value(std::int64_t v) { return expr::Value{v}; }
Symbol sym(std::string_view s) { return mkSymbol(s); }

// The state keeps its attribute inside nodeWrapper, a function on nodes. Wrapping a throwaway node
// and reading the attribute off the result makes it visible.
IAttr attrOf(const State& st) {
  return nodeAttr(st.nodeWrapper(Node<Instr>{CNode{"x", RpnContext{}}}));
}

// Works on a copy of the state, so the caller can reuse the one it passed. at throws on an unknown
// keyword, which makes a mistyped row fail loudly.
Outcome runLine(std::string_view keyword, std::optional<Symbol> label, const Operands& ops,
                const State& st = State{}) {
  return tables().keywords.at(std::string(keyword))(std::move(label), ops, State(st));
}

// One line and what it must give. The defaults of the last two fields suit directives that keep
// their label and set no mark, so most rows leave them out.
struct DirectiveCase {
  std::string keyword;
  // Empty for a line without a label, which .equ, .equlab and .macro refuse.
  std::optional<std::string> label;
  Operands operands;
  // The directive, or the message.
  std::variant<Directive, std::string> expected;
  // What the label becomes on success.
  bool labelKept = true;
  IAttr attribute = IAttr::IA_Empty;
};

// GoogleTest prints a failing row with this, so keyword and operands identify it in the output.
std::ostream& operator<<(std::ostream& out, const DirectiveCase& c) {
  return out << c.keyword << " " << common::show(c.operands);
}

class DirectiveOperands : public testing::TestWithParam<DirectiveCase> {};

// Runs one row through the shared table, starting from a default state.
TEST_P(DirectiveOperands, GiveTheirDirectiveOrMessage) {
  const DirectiveCase& c = GetParam();
  std::optional<Symbol> label;
  if (c.label)
    label = sym(*c.label);
  const Outcome out = runLine(c.keyword, label, c.operands);
  // Rows that expect a message stop here, so their labelKept and attribute are not looked at.
  if (const auto* message = std::get_if<std::string>(&c.expected)) {
    // The streamed text is evaluated only if the assertion fails, which is exactly when out holds
    // a value to show.
    ASSERT_FALSE(out) << common::show(*out->code);
    EXPECT_EQ(out.error(), *message);
    return;
  }
  ASSERT_TRUE(out) << out.error();
  // The code is optional even in a successful outcome, so it is checked before it is dereferenced
  // below.
  ASSERT_TRUE(out->code);
  EXPECT_EQ(*out->code, std::get<Directive>(c.expected))
      << common::show(*out->code) << " vs " << common::show(std::get<Directive>(c.expected));
  // The label passes through unchanged, or is gone where the directive took it as its name.
  EXPECT_EQ(out->passThrough, c.labelKept ? label : std::nullopt);
  // Also catches a mark that should not be there, since rows without an attribute expect IA_Empty.
  EXPECT_EQ(attrOf(out->state), c.attribute);
}

// Makes unquoted operands only. Rows with a quoted operand spell out StringOp, because the
// conversions treat the two kinds differently.
Operands plain(std::initializer_list<const char*> texts) {
  Operands out;
  for (const char* t : texts)
    out.push_back(Op{t});
  return out;
}

// One text for every way a symbol operand can be wrong: a number, an expression or a quoted
// string.
const std::string symbolMessage = "expecting a symbol (separate multiple symbols by commas)";

// Covers the keywords that come from fixedEntries. Expected values are in converted form, so 0x10
// appears as 16 and an absent fill as 0. Rows for .equ, .equlab and .macro set labelKept to false
// because the label becomes the name, whereas .end with a label keeps it. For .equ without a label
// the operand is valid, so the message can only come from the label check.
INSTANTIATE_TEST_SUITE_P(
    Fixed, DirectiveOperands,
    testing::Values(
        DirectiveCase{".align", "l", plain({"4"}), ALIGN{value(4), value(0)}, true,
                      IAttr::IA_Data1},
        DirectiveCase{
            ".align", {}, plain({"4", "255"}), ALIGN{value(4), value(255)}, true, IAttr::IA_Data1},
        DirectiveCase{".align", {}, plain({"4", "255", "1"}), "too many operands"},
        DirectiveCase{".align", {}, {}, "missing operand"},
        DirectiveCase{".space", {}, plain({"3"}), SPACE{value(3), value(0)}, true, IAttr::IA_Data1},
        DirectiveCase{".fillto", {}, plain({"0x10", "1"}), FILLTO{value(16), value(1)}},
        DirectiveCase{".ascii",
                      {},
                      {StringOp{"ab"}, StringOp{"c"}},
                      ASCII{{"ab", "c"}},
                      true,
                      IAttr::IA_Char},
        DirectiveCase{".ascii", {}, {StringOp{""}}, "expected non-empty string"},
        DirectiveCase{".asciz", {}, {StringOp{R"(a\n)"}}, ASCIZ{{"a\n"}}, true, IAttr::IA_Char},
        DirectiveCase{".asciz", {}, plain({"x"}), "string operand expected here"},
        DirectiveCase{".ascii", {}, {}, "empty operand field"},
        DirectiveCase{".equ", {}, plain({"5"}), ".equ with missing label"},
        DirectiveCase{".equ", "x", plain({"5"}), EQU{PreSymbol{mkSymbol("x")}, value(5)}, false},
        DirectiveCase{".equ", "x", {}, "missing operand"},
        DirectiveCase{".equ", "x", plain({"1", "2"}), "too many operands"},
        DirectiveCase{".equlab", {}, plain({"5"}), ".equlab with missing label"},
        DirectiveCase{".equlab", "y", plain({"a+1"}),
                      EQULAB{PreSymbol{mkSymbol("y")}, parsed("a+1")}, false},
        DirectiveCase{".public", {}, {}, "empty operand field"},
        DirectiveCase{".public", {}, plain({"a", "1"}), symbolMessage},
        DirectiveCase{".public", {}, plain({"a+1"}), symbolMessage},
        DirectiveCase{".public", {}, {StringOp{"a"}}, symbolMessage},
        DirectiveCase{".global", {}, plain({"a", "b"}), PUBLIC{{sym("a"), sym("b")}}},
        DirectiveCase{".globl", {}, plain({"a"}), PUBLIC{{sym("a")}}},
        DirectiveCase{".pubweak", {}, plain({"w"}), PUBWEAK{{sym("w")}}},
        DirectiveCase{".extern", {}, plain({"e"}), EXTERN{{sym("e")}}},
        DirectiveCase{".require", {}, plain({"r"}), REQUIRE{{sym("r")}}},
        DirectiveCase{".macro", {}, plain({"a"}), ".macro with missing name"},
        DirectiveCase{".macro", "m", {}, MACRO{PreSymbol{sym("m")}, {}}, false},
        DirectiveCase{".macro", "m", plain({"p", "q"}),
                      MACRO{PreSymbol{sym("m")}, {sym("p"), sym("q")}}, false},
        DirectiveCase{".macro", "m", plain({"p", "2"}), symbolMessage},
        DirectiveCase{".endm", {}, {}, ENDM{}},
        DirectiveCase{".end", {}, plain({"x"}), "too many operands"},
        DirectiveCase{".end", "l", {}, END{}},
        DirectiveCase{".argdelim", {}, plain({"<>"}), ARGDELIM{"<", ">"}},
        DirectiveCase{".argdelim", {}, {StringOp{"(<>)"}}, ARGDELIM{"(<", ">)"}},
        DirectiveCase{
            ".argdelim", {}, plain({"<<>"}), "expecting two or four delimiter characters: <<>"},
        DirectiveCase{".argdelim", {}, {}, "missing operand"},
        DirectiveCase{".section", {}, {}, "empty operand field"},
        DirectiveCase{".section",
                      {},
                      plain({"far", "data", "root"}),
                      SECTION{std::nullopt, SectionName{sym("far")}, {sym("data"), sym("root")}}},
        DirectiveCase{".rtmodel", {}, plain({"k"}), "missing operand"},
        DirectiveCase{".rtmodel", {}, plain({"k", "v"}), "string operand expected here"},
        DirectiveCase{".rtmodel", {}, {Op{"k"}, StringOp{"v"}}, RTMODEL{sym("k"), "v"}},
        DirectiveCase{".incbin", {}, {StringOp{"f.bin"}}, INCBIN{"f.bin"}},
        DirectiveCase{".incbin", {}, {StringOp{"a"}, StringOp{"b"}}, "too many operands"}));

// Only .byte takes strings: "AB" gives 65 and 66, while .word refuses the same operand. An empty
// string adds no items, so it ends in the same message as a line with no operands at all.
INSTANTIATE_TEST_SUITE_P(
    Data, DirectiveOperands,
    testing::Values(
        DirectiveCase{".byte",
                      "l",
                      {StringOp{"AB"}, Op{"3"}},
                      DataDirective{".byte", {8}, {value('A'), value('B'), value(3)}},
                      true,
                      IAttr::IA_Data1},
        DirectiveCase{".word", {}, {StringOp{"AB"}}, "string operand not expected here"},
        DirectiveCase{".word",
                      {},
                      plain({"1", "x"}),
                      DataDirective{".word", {16}, {value(1), parsed("x")}},
                      true,
                      IAttr::IA_Data2},
        DirectiveCase{".long",
                      {},
                      plain({"1"}),
                      DataDirective{".long", {32}, {value(1)}},
                      true,
                      IAttr::IA_Data4},
        DirectiveCase{".quad",
                      {},
                      plain({"1"}),
                      DataDirective{".quad", {64}, {value(1)}},
                      true,
                      IAttr::IA_Data8},
        // Quotes and escapes of a string stay one character each.
        DirectiveCase{".byte",
                      {},
                      {StringOp{R"(\n'\")"}},
                      DataDirective{".byte", {8}, {value('\n'), value('\''), value('"')}},
                      true,
                      IAttr::IA_Data1},
        DirectiveCase{".byte", {}, {}, "empty operand field"},
        DirectiveCase{".byte", {}, {StringOp{""}}, "empty operand field"}));

TEST(DirectiveTable, FailingEntryLeavesTheStateAlone) {
  // Starts from a mark that no directive in the table sets, so a change to it would show.
  const State marked = addInstrAttr<Instr>(IAttr::IA_Cond, State{});
  EXPECT_FALSE(runLine(".align", std::nullopt, {}, marked));
  // This line succeeds, and since .fillto has no attribute of its own the earlier mark must
  // survive it.
  const Outcome fillto = runLine(".fillto", std::nullopt, plain({"1"}), marked);
  EXPECT_EQ(attrOf(fillto->state), IAttr::IA_Cond);
}

// Every directive entry that rejects its line leaves the state it was
// handed, the pass's own, as it was.
TEST(DirectiveTable, RejectedLinesLeaveTheStateTheyWereHanded) {
  // Unlike DirectiveCase this has no expected message, since only the state after the failure
  // matters here.
  struct Case {
    std::string keyword;
    std::optional<Symbol> label;
    Operands operands;
  };
  // The rows fail at different points: a missing label, a missing operand, an operand of the wrong
  // kind, an expression that does not parse, or one operand too many. Each of these paths has to
  // return before it moves from the state.
  const std::vector<Case> cases = {
      {".align", std::nullopt, {}},
      {".space", std::nullopt, plain({"(("})},
      {".equ", std::nullopt, plain({"1"})},
      {".equlab", sym("l"), {}},
      {".macro", std::nullopt, {}},
      {".public", std::nullopt, {}},
      {".ascii", std::nullopt, plain({"1"})},
      {".byte", std::nullopt, {}},
      {".word", std::nullopt, plain({"(("})},
      {".section", std::nullopt, {}},
      {".rtmodel", std::nullopt, plain({"k"})},
      {".incbin", std::nullopt, plain({"f"})},
      {".argdelim", std::nullopt, {}},
      {".end", std::nullopt, plain({"1"})},
  };
  for (const Case& c : cases) {
    // A new state for each row, so damage done by one entry cannot show up in the next. The mark,
    // the modifier and the queued message fill three separate members that a stray move could
    // empty.
    State st = addInstrAttr<Instr>(IAttr::IA_Cond, State{});
    st.instrModifier = [](Instr d) { return d; };
    st = addErrorMessage<Instr>("queued", std::move(st));
    // Calls the entry directly, because runLine would hand over a copy and hide the damage.
    // std::move is only a cast, so st is still intact unless the entry really moves from it.
    EXPECT_FALSE(tables().keywords.at(c.keyword)(c.label, c.operands, std::move(st))) << c.keyword;
    EXPECT_EQ(attrOf(st), IAttr::IA_Cond) << c.keyword;
    // A moved-from optional still counts as engaged, so the function inside it is tested as well.
    EXPECT_TRUE(st.instrModifier && *st.instrModifier) << c.keyword;
    // The one element is the message queued above.
    EXPECT_EQ(st.adjustState.size(), 1u) << c.keyword;
  }
}

TEST(DirectiveTable, KeywordsAreExact) {
  EXPECT_FALSE(tables().keywords.contains(".ALIGN"));
  // .text and .shadow have a printed form, as the disassembly test shows, but no entry that would
  // accept them on a line.
  EXPECT_FALSE(tables().keywords.contains(".text"));
  EXPECT_FALSE(tables().keywords.contains(".shadow"));
  // Four data keywords and twenty fixed ones, with .public, .global and .globl counted separately.
  EXPECT_EQ(tables().keywords.size(), 24U);
}

TEST(DirectiveTable, FixedKeywordsWinAndLaterDataSizesReplaceEarlier) {
  // The three extras share the size of 24 bits, and the first also takes the keyword of a fixed
  // directive. This sets up both kinds of replacement at once.
  const DirectiveTables<Instr> t = makeDirectives<Instr>(".byte", ".word", ".long", ".quad",
                                                         {{".end", {24}, IAttr::IA_Data3},
                                                          {".tri", {24}, IAttr::IA_Data3},
                                                          {".tre", {24}, IAttr::IA_Data3}},
                                                         operands, wrap, standardMaker, {});
  // Fixed entries are inserted after the extras, so .end still ends the source and accepts an
  // empty operand list, which a data directive would refuse.
  EXPECT_EQ(t.keywords.at(".end")(std::nullopt, {}, State{})->code, Directive(END{}));
  // Of .end, .tri and .tre the last one holds the slot for 24 bits.
  EXPECT_EQ(t.dataBuilders.at({24})({value(1)}),
            Directive(DataDirective{".tre", {24}, {value(1)}}));
  // A builder does not check its items. Refusing an empty list is the work of the drivers, so
  // calling the builder directly with no items succeeds.
  EXPECT_EQ(t.dataBuilders.at({8})({}), Directive(DataDirective{".byte", {8}, {}}));
  const DirectiveTables<Instr> with =
      defaultDirectivesWith<Instr>(".tri", operands, wrap, standardMaker, {});
  // The extra keyword works as an ordinary entry, and its line is marked with IA_Data3.
  const Outcome tri = with.keywords.at(".tri")(std::nullopt, plain({"7"}), State{});
  EXPECT_EQ(tri->code, Directive(DataDirective{".tri", {24}, {value(7)}}));
  EXPECT_EQ(attrOf(tri->state), IAttr::IA_Data3);
}

TEST(DirectiveTable, SectionQualifiersByName) {
  using common::options::Qualifier;
  const std::set<Qualifier> far{Qualifier::Far};
  EXPECT_EQ(sectionQualifier(far, "far"), Qualifier::Far);
  EXPECT_EQ(sectionQualifier(far, "cfar"), Qualifier::Far);
  EXPECT_EQ(sectionQualifier(far, "zfar"), Qualifier::Far);
  // Loses its c and is looked up as "ode", which matches nothing.
  EXPECT_EQ(sectionQualifier(far, "code"), std::nullopt);
  EXPECT_EQ(sectionQualifier({}, "far"), std::nullopt);
  // Throws while the lookup map is filled, before the name plays a part, because the text of Const
  // does not start with two underscores.
  EXPECT_THROW((void)sectionQualifier({Qualifier::Const}, "x"), common::MyException);
  // Needs its own table, since the shared one was built with no qualifiers.
  const DirectiveTables<Instr> t = defaultDirectives<Instr>(operands, wrap, standardMaker, far);
  // The qualifier is found through "far", but the section is still called "cfar".
  EXPECT_EQ(t.keywords.at(".section")(std::nullopt, plain({"cfar"}), State{})->code,
            Directive(SECTION{Qualifier::Far, SectionName{sym("cfar")}, {}}));
}

TEST(OmitDirectiveInObj, OnlySymbolSectionAndUnitDirectives) {
  EXPECT_TRUE(omitDirectiveInObj(SECTION{std::nullopt, SectionName{sym("s")}, {}}));
  EXPECT_TRUE(omitDirectiveInObj(EQU{PreSymbol{sym("x")}, value(1)}));
  // An empty symbol list makes no difference: the answer follows from the kind of directive.
  EXPECT_TRUE(omitDirectiveInObj(REQUIRE{{}}));
  EXPECT_FALSE(omitDirectiveInObj(DataDirective{".byte", {8}, {}}));
  EXPECT_FALSE(omitDirectiveInObj(ALIGN{value(1), value(0)}));
  EXPECT_FALSE(omitDirectiveInObj(MACRO_EXPAND{Macro{sym("m"), {}, {}, {}}, {}}));
  EXPECT_FALSE(omitDirectiveInObj(EMPTY{}));
}

// ---- Operand-parser record --------------------------------------------------------------

TEST(OperandRecord, Conversions) {
  EXPECT_EQ(operands.opsymbol(Op{"foo"}), sym("foo"));
  // An expression, a quoted string and text that does not parse must all end in the same message,
  // so the user is told what was expected and not how the parsing failed.
  for (const Operand& o : {Operand{Op{"1+foo"}}, Operand{StringOp{"foo"}}, Operand{Op{"+*"}}})
    EXPECT_EQ(operands.opsymbol(o).error(), symbolMessage);
  EXPECT_EQ(operands.opexpr(StringOp{"x"}).error(), "string operand not expected here");
  // The sum is folded while parsing, so the result is the plain value 3.
  EXPECT_EQ(operands.opexpr(Op{"1+2"}), OperandResult<expr::Expr>(value(3)));
  // Combined operands have a message of their own, distinct from the one for strings.
  EXPECT_EQ(operands.opexpr(OpCombined{{"a"}}).error(), "combined operand not expected here");
}

TEST(OperandRecord, JoinedOperands) {
  const auto& ep = operands.expressionParser();
  const auto pair = ep.identifier() << ep.symbol(",") << ep.identifier();
  // The two operands are joined with a comma before parsing, so the parser sees a,b as one text.
  // The operator >> keeps the right-hand result, hence "b".
  EXPECT_EQ(
      operands.opparser2(ep.identifier() >> ep.symbol(",") >> ep.identifier(), Op{"a"}, Op{"b"}),
      OperandResult<std::string>("b"));
  // A string cannot take part in the joining, so the call fails whatever the parser would accept.
  EXPECT_EQ(operands.opparser2(pair, Op{"a"}, StringOp{"b"}).error(),
            "string operand not expected here");
  // Succeeds only at the end of input, which shows that an empty operand list reaches the parser
  // as empty text and is not refused beforehand.
  const auto empty = common::parse::withValue(common::parse::eof(), 1);
  EXPECT_EQ(operands.customParseOperands(empty, {}), OperandResult<int>(1));
}

TEST(OperandRecord, AsmamChecksAndAcceptance) {
  const auto& ep = operands.expressionParser();
  // Yields the number twice, as the full Integer and as a long. The check gets both, while the
  // function that builds the result gets only the long.
  const auto number = common::parse::map(ep.natural(), [](const common::Integer& n) {
    return std::pair{n, n.get_si()};
  });
  const auto small = [](const common::Integer& n, long) { return n < 16; };
  const auto twice = [](long v) { return 2 * v; };
  // 7 passes the check n < 16 and is then doubled to 14.
  EXPECT_EQ(operands.asmam1accepting(twice, std::pair{number, small}, plain({"7"})),
            OperandResult<long>(14));
  // 17 parses well but fails the check, so the error is about the range and not about syntax.
  EXPECT_EQ(operands.asmam1accepting(twice, std::pair{number, small}, plain({"17"})).error(),
            "operand out of range");
  const auto add = [](const common::Integer& a, const common::Integer& b) {
    return common::Integer(a + b);
  };
  EXPECT_EQ(operands.asmam2(add, ep.natural(), ep.natural(), plain({"1", "2"}))->get_si(), 3);
  const auto same = [](const common::Integer& n) { return n; };
  // A wrong number of operands is an exception here and not an error value, so callers must settle
  // the count before they call asmam1.
  EXPECT_THROW((void)operands.asmam1(same, ep.natural(), plain({"1", "2"})), common::MyException);
}

TEST(OperandRecord, LookupAndRegister) {
  const auto table = operands.parseWithLookup(std::map<std::string, int>{{"a", 1}, {"b", 2}});
  // An upper-case operand finds the lower-case key, so the lookup ignores the case of what was
  // written.
  EXPECT_EQ(operands.run(table, "A"), OperandResult<int>(1));
  EXPECT_EQ(operands.run(table, "b"), OperandResult<int>(2));
  EXPECT_FALSE(operands.run(table, "c"));
  // Gives back the value it was made with, "V", and not the text "sp" that it matched.
  const auto reg = operands.parseReg(std::string("V"), "sp");
  EXPECT_EQ(operands.run(reg, "sp"), OperandResult<std::string>("V"));
}

TEST(OperandRecord, CustomParseAppliesThePendingModifier) {
  const auto& ep = operands.expressionParser();
  // This modifier replaces any instruction with EMPTY, so the outcome shows plainly whether it
  // ran.
  const State pending = insertInstrModifier<Instr>([](Instr) { return Instr(EMPTY{}); }, State{});
  const Outcome out = operands.asmopsCustomParseOperands(
      ep.identifier(), [](const std::string& s) { return Instr(INCBIN{s}); }, std::nullopt,
      plain({"abc"}), State(pending));
  // Without the modifier this would be INCBIN{"abc"}.
  EXPECT_EQ(out->code, Instr(EMPTY{}));
  // The modifier is used up by one instruction, so it cannot affect the next line.
  EXPECT_FALSE(out->state.instrModifier);
  const auto code =
      common::parse::map(ep.identifier(), [](const std::string& s) { return Instr(INCBIN{s}); });
  EXPECT_EQ(operands.flatParse(code, std::nullopt, plain({"abc"}), State{})->code,
            Instr(INCBIN{"abc"}));
  // The parser takes one identifier, so the leftover second operand makes the whole line fail.
  EXPECT_FALSE(operands.flatParse(code, std::nullopt, plain({"abc", "d"}), State{}));
}

TEST(AddSynonyms, ChainsAndRefusesRepeats) {
  const std::map<std::string, int> table{{"y", 1}};
  // z refers to x, itself a synonym, and still ends at the value of y. w refers to a name that the
  // table lacks and is dropped without an error.
  const auto out = addSynonyms<int>({{"x", "y"}, {"z", "x"}, {"w", "missing"}}, table);
  EXPECT_EQ(out, (std::map<std::string, int>{{"x", 1}, {"y", 1}, {"z", 1}}));
  // y is already a key of the table, so using it as a new synonym is refused even though it points
  // at itself. FAIL is reached only if nothing was thrown.
  try {
    (void)addSynonyms<int>({{"y", "y"}}, table);
    FAIL();
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()), "internal error: synonym already exists: y");
  }
}

// ---- Code of data directives ------------------------------------------------------------

using TestNode = Node<Instr>;
// Optional because codegenDirective accepts a call without a node, although character strings then
// throw.
const std::optional<TestNode> lineNode = TestNode{CNode{"line", RpnContext{}}};
// A position that the data items must carry along unchanged, so any recognizable value does.
const expr::Expr here = expr::Reloc{SectionID{1}, FragmentID{1}, 4};

// Supports 16 bits only, which lets the tests cover both a supported and an unsupported size. The
// relID of 3 serves to recognize this description in the result.
DataWidthMap widths() {
  RelocationDesc desc{};
  desc.relID = RelID{3};
  return {{BitSize{16}, desc}};
}

TEST(CodegenDirective, DataItemsAreRelocatedPlaceholders) {
  const auto code = codegenDirective<Instr>(
      widths(), here, DataDirective{".word", {16}, {value(1), parsed("x")}}, lineNode);
  ASSERT_TRUE(code);
  const auto& data = std::get<Data<Instr>>(*code);
  // Counted in bits, like the size in the directive.
  EXPECT_EQ(data.elementSize, 16);
  ASSERT_EQ(data.elements.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& r = std::get<RelocationNode<Instr>>(data.elements[i]);
    // Each item holds the position of the line, not its own, and its offset and addend stay 0.
    EXPECT_EQ(r.expr, here);
    ASSERT_EQ(r.relocations.size(), 1U);
    // The real value is kept in the relocation, for a constant such as 1 just as for the symbol x.
    EXPECT_EQ(r.relocations[0].relExpr, i == 0 ? value(1) : parsed("x"));
    EXPECT_EQ(r.relocations[0].relDesc->relID, RelID{3});
    EXPECT_EQ(r.relocations[0].relOffset, 0U);
    EXPECT_EQ(r.relocations[0].relAddend, 0);
    // The word inside the node is only a 0 that holds the place until the relocation is applied.
    EXPECT_EQ(opCodes(*r.inner), std::vector<expr::Expr>{value(0)});
  }
}

TEST(CodegenDirective, UnsupportedDataSizeIsAMessageForTheLine) {
  // widths has no entry for 64 bits. The failure comes back as a value that starts with the
  // keyword, so the caller can report it for the line.
  const auto code =
      codegenDirective<Instr>(widths(), here, DataDirective{".quad", {64}, {value(1)}}, lineNode);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), ".quad: data of 64 bits is not supported by this target");
}

TEST(CodegenDirective, CharacterStrings) {
  const auto words = [](const std::expected<OpCode<Instr>, std::string>& c) { return opCodes(*c); };
  // The strings are joined without anything between them: a, b and c are 97, 98 and 99.
  EXPECT_EQ(words(codegenDirective<Instr>(widths(), here, ASCII{{"ab", "c"}}, lineNode)),
            (std::vector<expr::Expr>{value(97), value(98), value(99)}));
  // The zero follows each string and not just the last, so two strings give two zeros.
  EXPECT_EQ(words(codegenDirective<Instr>(widths(), here, ASCIZ{{"ab", "c"}}, lineNode)),
            (std::vector<expr::Expr>{value(97), value(98), value(0), value(99), value(0)}));
  // Characters are 8-bit elements. widths has no entry for that size, so strings do not depend on
  // one.
  EXPECT_EQ(std::get<Data<Instr>>(*codegenDirective<Instr>(widths(), here, ASCII{{"a"}}, lineNode))
                .elementSize,
            8);
  // Two misuses that throw and give no message: a directive that stands for no data, and a string
  // without the node of its line.
  EXPECT_THROW((void)codegenDirective<Instr>(widths(), here, END{}, lineNode), common::MyException);
  EXPECT_THROW((void)codegenDirective<Instr>(widths(), here, ASCII{{"a"}}, std::nullopt),
               common::MyException);
}

// ---- Section attributes ---------------------------------------------------------------------

using Attrs = std::vector<FragmentAttribute>;
using AttrResult = std::expected<std::pair<SectionType, Attrs>, std::string>;

TEST(SectionAttributes, KindsFlagsAndTheirMessages) {
  using enum FragmentAttribute;
  struct Case {
    std::vector<std::string> words;
    AttrResult expected;
  };
  // Words are matched without regard to case, and no words at all mean TEXT. noinit implies BSS
  // yet clashes with an explicit bss, while data given twice is accepted. A clash names the later
  // kind first. Flags come out in a fixed order, so reorder, noroot gives NoRoot before Reorder.
  // In the row with four flags the root clash is reported, although the reorder clash is complete
  // earlier in the line.
  const std::vector<Case> cases{
      {{}, std::pair{SectionType::TEXT, Attrs{}}},
      {{"DATA", "Root"}, std::pair{SectionType::DATA, Attrs{Root}}},
      {{"bss", "noinit"}, std::unexpected("multiple section kinds: NOINIT and BSS")},
      {{"data", "bss"}, std::unexpected("multiple section kinds: BSS and DATA")},
      {{"data", "data"}, std::pair{SectionType::DATA, Attrs{}}},
      {{"noinit"}, std::pair{SectionType::BSS, Attrs{NoInit}}},
      {{"noinit", "noroot"}, std::pair{SectionType::BSS, Attrs{NoInit, NoRoot}}},
      {{"data", "reorder"}, std::unexpected("reorder not allowed on data sections")},
      {{"rodata", "reorder"}, std::pair{SectionType::RODATA, Attrs{Reorder}}},
      {{"reorder", "noreorder"},
       std::unexpected("clashing section attributes: reorder and noreorder")},
      {{"noroot", "root"}, std::unexpected("clashing section attributes: root and noroot")},
      {{"noroot", "reorder", "noreorder", "root"},
       std::unexpected("clashing section attributes: root and noroot")},
      {{"reorder", "Bogus", "text"}, std::unexpected("unknown section flag: Bogus")},
      {{"reorder", "noroot"}, std::pair{SectionType::TEXT, Attrs{NoRoot, Reorder}}},
      {{"noreorder", "root"}, std::pair{SectionType::TEXT, Attrs{Root, NoReorder}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sectionAttributes(c.words), c.expected) << common::show(c.words);
  // The names are in lower case, and kinds and flags share one set.
  EXPECT_EQ(sectionAttributeNames(),
            (std::set<std::string>{"bss", "data", "noinit", "noreorder", "noroot", "reorder",
                                   "rodata", "root", "text"}));
}

// ---- Printing ---------------------------------------------------------------------------------

TEST(DisassembleDirective, KeywordsAndOperandTexts) {
  struct Case {
    Directive directive;
    DisasmItem expected;
  };
  using Ops = std::vector<std::string>;
  // A fill of 0 is left out, and a directive without operands has no list at all, unlike an empty
  // one. Names that need quoting, such as one with a blank, get backquotes. Strings of .ascii and
  // .asciz are escaped twice, so a newline ends up with two backslashes, while .rtmodel and
  // .incbin escape once. There \& keeps an escape apart from what follows, as in \SO\&H or
  // \233\&1. The last literal is split because a hex escape in C++ would otherwise swallow the
  // digit 1.
  const std::vector<Case> cases{
      {ALIGN{value(4), value(0)}, {".align", Ops{"4"}}},
      {ALIGN{value(4), value(255)}, {".align", Ops{"4", "255"}}},
      {SPACE{value(2), value(0)}, {".space", Ops{"2"}}},
      {FILLTO{parsed("x+1"), value(7)}, {".fillto", Ops{"x+1", "7"}}},
      {DataDirective{".word", {16}, {value(1), parsed("x")}}, {".word", Ops{"1", "x"}}},
      {ASCII{{"a\nb"}}, {".ascii", Ops{R"("a\\nb")"}}},
      {ASCIZ{{"q\"", "\\"}}, {".asciz", Ops{R"("q\\\"")", R"("\\")"}}},
      {ASCII{{"é\x01"}}, {".ascii", Ops{R"("\233\\1")"}}},
      {EQU{PreSymbol{sym("x")}, value(5)}, {".equ", Ops{"x", "5"}}},
      {EQULAB{PreSymbol{sym("x y")}, value(5)}, {".equlab", Ops{"`x y`", "5"}}},
      {PUBLIC{{sym("a"), sym("b")}}, {".public", Ops{"a", "b"}}},
      {PUBWEAK{{sym("a")}}, {".pubweak", Ops{"a"}}},
      {EXTERN{{sym("a")}}, {".extern", Ops{"a"}}},
      {REQUIRE{{sym("a")}}, {".require", Ops{"a"}}},
      {MACRO{PreSymbol{sym("m")}, {sym("p")}}, {".macro", Ops{"m", "p"}}},
      {ARGDELIM{"(<", ">)"}, {".argdelim", Ops{"(<>)"}}},
      {SECTION{common::options::Qualifier::Far, SectionName{sym("s")}, {sym("data")}},
       {".section", Ops{"s", "data"}}},
      {TEXT{}, {".text", std::nullopt}},
      {TEXT{3}, {".text", Ops{"3"}}},
      {SHADOW{parsed("x")}, {".shadow", Ops{"x"}}},
      {Code{".code2", 2}, {".code2", std::nullopt}},
      {RTMODEL{sym("k"), "v\x0eH"}, {".rtmodel", Ops{"k", R"("v\SO\&H")"}}},
      {INCBIN{"f\x7f\xc3\xa9"
              "1"},
       {".incbin", Ops{R"("f\DEL\233\&1")"}}},
  };
  for (const Case& c : cases) {
    const DisasmItem got = disassembleDirective(c.directive);
    EXPECT_EQ(got, c.expected) << common::show(c.directive) << " gives " << got.text << " "
                               << common::show(got.operands);
  }
  // These have no printed form, so asking for one is an internal error and not an empty text.
  for (const Directive& d : {Directive(ENDM{}), Directive(END{}), Directive(EMPTY{})})
    EXPECT_THROW((void)disassembleDirective(d), common::MyException);
}

TEST(DisassembleDirective, EscapesOfStrings) {
  // Letters and symbols of any script are printable; unassigned and format
  // characters are not.
  EXPECT_EQ(cEscaped(U"a\x1b\x7f\u0100\U0001F600\u0378\U000E0001\""),
            U"a\\e\\177\u0100\U0001F600\\u0378\\U000e0001\\\"");
  // The length is given explicitly, since the text begins with a zero byte and would otherwise be
  // taken as empty.
  EXPECT_EQ(disassembleDirective(INCBIN{std::string("\x00\x07\x1f", 3)}).operands,
            std::vector<std::string>{R"("\NUL\a\US")"});
  // The two UTF-8 bytes are decoded to the single character 233. The x after it cannot be read as
  // part of the number, so no \& is needed.
  EXPECT_EQ(disassembleDirective(INCBIN{"\xc3\xa9x"}).operands,
            std::vector<std::string>{R"("\233x")"});
}

// ---- The Nut instruction over expressions and directives ----------------------------------------

TEST(AsmInstrNut, CarriesDirectives) {
  // Here the directive is wrapped in a real target's instruction, where the other tests use the
  // bare Directive.
  const target::nut::AsmInstrNut instr = target::nut::DIRECTIVE<Directive>{PUBLIC{{sym("a")}}};
  // Unwrapping must give back the same directive that went in.
  EXPECT_EQ(target::nut::directive(instr), Directive(PUBLIC{{sym("a")}}));
  EXPECT_EQ(common::show(instr), "DIRECTIVE (PUBLIC [\"a\"])");
}

} // namespace
} // namespace vornale::translator::assembler
