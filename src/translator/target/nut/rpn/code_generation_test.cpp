/*
 * Checks the module form of RPN programs by running small hand-built programs through codeGenerate
 * and examining the sections, words, relocations and symbols that come back. Most tests go through
 * generate, which starts from an empty environment and the file name prog.rpn; fatEntries,
 * wrapMCODE and expandLC are also called directly. Program sizes are passed in by each test and
 * not computed from the steps. In the RPN section node 0 is the section start, node 1 the COPY
 * header and node 2 the first step, while in the FAT section the entries begin at node 1.
 */
#include "translator/target/nut/rpn/code_generation.hpp"

#include "object/expr/utilities.hpp"
#include "translator/target/nut/relocation.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"
#include "translator/target/nut/rpn/xeq_xrom.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace code_generation_test {
namespace {

using namespace rpn::testing;
namespace a = translator::assembler;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives names to the two halves of codeGenerate's result; the sections can be examined even when
// the environment is an error.
struct Generated {
  std::vector<RpnSection> sections;
  std::expected<a::Environment, std::string> environment;
};

// The size affects only the COPY header and the size of the RPN section, so tests that look at
// neither may pass any number.
Generated generate(const Program& program, std::int64_t size, NutOptions options) {
  auto [sections, environment] =
      codeGenerate(options, a::newEmptyAssemblerEnv(), "prog.rpn", {size, program});
  return {std::move(sections), std::move(environment)};
}

NutOptions defaults() { return defaultOptionsNut(); }

// Section 0 is FAT and section 1 is RPN. The checked access throws on a missing section or
// fragment, which fails the test and reads nothing out of range.
const std::vector<RpnOpCode>& nodesOf(const Generated& g, std::size_t section) {
  return g.sections.at(section).sectionFragments.at(0).fragmentNodes;
}

// A word that is not a plain constant shows up as -1, a value no real word has, so an unresolved
// expression cannot pass for a number.
std::vector<std::int64_t> values(const RpnOpCode& op) {
  std::vector<std::int64_t> out;
  for (const expr::Expr& w : a::opCodes(op)) {
    const auto* v = w.get<expr::Value>();
    out.push_back(v ? v->value : -1);
  }
  return out;
}

// The words of the RPN section after its start node.
std::vector<std::vector<std::int64_t>> rpnWords(const Generated& g) {
  // Skipping the start node puts the COPY header at index 0 and the step k, counted from 0, at
  // index k + 1.
  std::vector<std::vector<std::int64_t>> out;
  const auto& nodes = nodesOf(g, 1);
  for (std::size_t i = 1; i < nodes.size(); ++i)
    out.push_back(values(nodes[i]));
  return out;
}

// Builds the expected place on its own, with equal section and fragment ids, as the generator lays
// them out.
expr::Expr at(std::int64_t section, std::uint64_t offset) {
  return expr::Reloc{expr::SectionID{section}, a::FragmentID{section}, offset};
}

// The two bytes are the chain link and become the first two words of the encoded step; the first
// one gets the marker, so the default C0 00 starts as 0x1C0, 0x00.
RpnInstr chained(RpnInstr step, int b1 = 0xC0, int b2 = 0x00) {
  return RpnChain{Boxed<RpnInstr>(std::move(step)), bytes({b1, b2})};
}

RpnInstr xromByName(std::string name) { return XROM{alpha(Bytes(std::move(name)))}; }

// Dereferences the environment without a check, so a test must assert that it holds a value before
// asking for symbols. A name that is absent gives nullopt and no failure.
std::optional<a::SymbolValue> symbol(const Generated& g, const std::string& name) {
  const auto tree = a::plainSymbolTree(*g.environment);
  const auto found = tree.find(common::intern(name));
  if (found == tree.end())
    return std::nullopt;
  return found->second;
}

// Also false when the symbol does not exist, so a failed expectation can mean a missing symbol as
// well as a different binding.
template <typename Binding> bool bound(const Generated& g, const std::string& name) {
  const auto value = symbol(g, name);
  return value && value->svBinding.template is<Binding>();
}

struct HeaderCase {
  std::int64_t size;
  std::vector<std::int64_t> header;
};

class CopyHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CopyHeader, CountsRegistersAndBytesOfTheLastOne) {
  // An empty program is enough here, as header and section size follow from the size argument
  // alone.
  const Generated g = generate({}, GetParam().size, defaults());
  EXPECT_EQ(rpnWords(g).at(0), GetParam().header);
  EXPECT_EQ(g.sections.at(1).sectionSize, static_cast<std::uint64_t>(GetParam().size) + 2);
}

// With seven bytes to a register, 14 fills two exactly: 2 and 0x200 + 16 * 7 = 0x270. One byte
// more opens a third with 1 in it: 3, 0x210. Size 0 is the edge: no register, yet the last one
// counts as full.
INSTANTIATE_TEST_SUITE_P(Sizes, CopyHeader,
                         ::testing::Values(HeaderCase{0, {0, 0x270}}, HeaderCase{14, {2, 0x270}},
                                           HeaderCase{15, {3, 0x210}}, HeaderCase{1, {1, 0x210}}));

TEST(CodeGenerate, TwoTextSectionsFatFirst) {
  const Generated g = generate({}, 0, defaults());
  ASSERT_EQ(g.sections.size(), 2u);
  EXPECT_EQ(g.sections[0].sectionName, a::sectionName("FAT"));
  EXPECT_EQ(g.sections[1].sectionName, a::sectionName("RPN"));
  // The loop index is position, section id and fragment id at once, which pins down the agreement
  // that label and entry addresses rest on.
  for (std::int64_t id = 0; id < 2; ++id) {
    const RpnSection& s = g.sections[static_cast<std::size_t>(id)];
    EXPECT_EQ(s.sectionId, a::SectionID{id});
    EXPECT_EQ(s.sectionType, common::SectionType::TEXT);
    ASSERT_EQ(s.sectionFragments.size(), 1u);
    EXPECT_EQ(s.sectionFragments[0].fragmentId, a::FragmentID{id});
    EXPECT_EQ(s.sectionFragments[0].fragmentSize, s.sectionSize);
    EXPECT_TRUE(std::holds_alternative<a::SectionStart<RpnInstr>>(
        s.sectionFragments[0].fragmentNodes.at(0)));
  }
  // No labels means no entries: the start node remains and adds nothing to the size.
  EXPECT_EQ(g.sections[0].sectionSize, 0u);
  EXPECT_EQ(nodesOf(g, 0).size(), 1u);
  ASSERT_TRUE(g.environment);
}

TEST(CodeGenerate, StepWordsMarkTheFirstByteOfEachStep) {
  // The first two steps set a lone 0 against a longer step that starts with 0: only the second
  // gets the marker. STO 20 shows that an operand byte stays unmarked, and the END that its third
  // word is replaced while the chain bytes stay.
  const Program p =
      program({RpnInstrBytes{bytes({0x00})}, RpnInstrBytes{bytes({0x00, 0x40})},
               RpnInstrBytes{bytes({0x84})}, STO{num(20)}, chained(END{}, 0xC1, 0x23)});
  const Generated g = generate(p, 8, defaults());
  // The first element is the COPY header; the given size 8 is one full register and one byte,
  // hence 2 and 0x210.
  EXPECT_THAT(rpnWords(g), ElementsAre(ElementsAre(2, 0x210), ElementsAre(0x000),
                                       ElementsAre(0x100, 0x40), ElementsAre(0x184),
                                       ElementsAre(0x191, 20), ElementsAre(0x1C1, 0x23, 0x22F)));
}

TEST(CodeGenerate, GlobalLabelGetsItsWordOffsetAndAFatEntry) {
  // Seven one-byte steps after the two header words put the label at 2 + 7 = 9.
  Program p = program({RpnInstrBytes{bytes({0x84})}, RpnInstrBytes{bytes({0x84})},
                       RpnInstrBytes{bytes({0x84})}, RpnInstrBytes{bytes({0x84})},
                       RpnInstrBytes{bytes({0x84})}, RpnInstrBytes{bytes({0x84})},
                       RpnInstrBytes{bytes({0x84})}, chained(globalLabel("AB")), chained(END{})});
  // The label takes 6 bytes: two for the chain, one for the text's length, one for the key
  // assignment and two for the name.
  const Generated g = generate(p, 7 + 6 + 3, defaults());
  ASSERT_TRUE(g.environment) << g.environment.error();
  const auto label = symbol(g, "AB");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->svValue, at(1, 9));
  EXPECT_TRUE(label->svBinding.is<translator::Local>());
  const auto entry = symbol(g, "FAT entry: AB");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->svValue, at(0, 0));
  EXPECT_TRUE(entry->svBinding.is<translator::Public>());
  EXPECT_EQ(entry->svPos, (common::SourcePos{{"prog.rpn", 1, 1}, {}}));

  EXPECT_EQ(g.sections[0].sectionSize, 2u);
  ASSERT_EQ(nodesOf(g, 0).size(), 2u);
  const auto* fat = std::get_if<a::RelocationNode<RpnInstr>>(&nodesOf(g, 0)[1]);
  ASSERT_NE(fat, nullptr);
  // The relocation holds the label twice: as the resolved address in its expression, and as the
  // symbol name in its request.
  EXPECT_EQ(fat->expr, at(1, 9));
  ASSERT_EQ(fat->relocations.size(), 1u);
  EXPECT_EQ(fat->relocations[0].relDesc->relID, relFAT().relID);
  EXPECT_EQ(fat->relocations[0].relExpr, expr::Expr(expr::Identifier{common::intern("AB")}));
  // These are the words before linking; the label's offset 9 is not in them yet.
  EXPECT_EQ(values(nodesOf(g, 0)[1]), (std::vector<std::int64_t>{0x200, 0}));
  const auto* inner = std::get_if<a::OpWords<RpnInstr>>(fat->inner.get());
  ASSERT_NE(inner, nullptr);
  const auto step = a::nodeInstr(inner->node);
  ASSERT_TRUE(step);
  // The entry is a Nut instruction, so inside an RPN section it has to appear wrapped as machine
  // code with the empty RPN context.
  EXPECT_NE(step->get<RpnMCODE>(), nullptr);
  EXPECT_EQ(a::nodeContext(inner->node), a::Context(a::emptyRpnContext()));
}

TEST(CodeGenerate, SecondLabelEntryLiesTwoWordsOnAndNamesItsLabel) {
  // A label with a one-character name takes 5 words, so B lies at 2 + 5 = 7 in the RPN section,
  // while its entry lies at 2 in the FAT, after the two words of A.
  const Program p = program({chained(globalLabel("A")), chained(globalLabel("B")), chained(END{})});
  const Generated g = generate(p, 5 + 5 + 3, defaults());
  ASSERT_TRUE(g.environment) << g.environment.error();
  EXPECT_EQ(g.sections[0].sectionSize, 4u);
  EXPECT_EQ(symbol(g, "FAT entry: B")->svValue, at(0, 2));
  EXPECT_EQ(symbol(g, "B")->svValue, at(1, 2 + 5));
  const auto* second = std::get_if<a::RelocationNode<RpnInstr>>(&nodesOf(g, 0).at(2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->relocations.at(0).relExpr, expr::Expr(expr::Identifier{common::intern("B")}));
}

// Every name of one or two calculator characters (but the code 0, which
// no symbol name holds) is a named symbol of the object, "+", "-", "++"
// and "--" too, which assembly source takes for anonymous labels.
TEST(CodeGenerate, EveryShortLabelNameIsANamedSymbol) {
  // This makes 255 + 255 * 255 = 65280 names. As a label defined twice is an error, an environment
  // without one also shows that no two of these names share a symbol.
  std::vector<std::string> names;
  for (int first = 1; first < 256; ++first) {
    names.emplace_back(1, static_cast<char>(first));
    for (int second = 1; second < 256; ++second)
      names.push_back(std::string{static_cast<char>(first), static_cast<char>(second)});
  }
  Program p;
  for (const std::string& name : names)
    p.push_back(node(chained(globalLabel(name))));
  p.push_back(node(chained(END{})));
  // Both settings are needed because the entry symbols are defined in one and declared external in
  // the other.
  for (const bool fat : {true, false}) {
    NutOptions options = defaults();
    options._optFAT = fat;
    // The size 0 does not match this long program, which is harmless as only symbols are examined.
    const Generated g = generate(p, 0, options);
    ASSERT_TRUE(g.environment) << g.environment.error();
    const auto tree = a::plainSymbolTree(*g.environment);
    for (const std::string& name : names) {
      // Symbols are looked up by the converted name, not by the raw bytes.
      const auto label = tree.find(common::intern(calculatorName(name)));
      ASSERT_NE(label, tree.end()) << hex(name);
      EXPECT_TRUE(label->second.svValue && label->second.svValue->get<expr::Reloc>()) << hex(name);
      EXPECT_TRUE(tree.contains(common::intern("FAT entry: " + calculatorName(name)))) << hex(name);
    }
  }
}

TEST(CodeGenerate, XromCallByNameIsTwoRelocatedWords) {
  // One name is defined elsewhere and one in the program itself, the latter called twice after its
  // label; both kinds of call have the same form.
  const Program p =
      program({xromByName("OTHER"), RpnInstrBytes{bytes({0x84})}, chained(globalLabel("OWN")),
               xromByName("OWN"), xromByName("OWN"), chained(END{})});
  const Generated g = generate(p, 2 + 1 + 6 + 2 + 2 + 3, defaults());
  ASSERT_TRUE(g.environment) << g.environment.error();
  const auto* call = std::get_if<a::RelocationNode<RpnInstr>>(&nodesOf(g, 1).at(2));
  ASSERT_NE(call, nullptr);
  // The zeros are placeholders; what the call refers to is in the relocation checked below.
  EXPECT_EQ(values(nodesOf(g, 1)[2]), (std::vector<std::int64_t>{0, 0}));
  ASSERT_EQ(call->relocations.size(), 1u);
  EXPECT_EQ(call->relocations[0].relDesc->relID, relXROM().relID);
  EXPECT_EQ(call->relocations[0].relExpr,
            expr::Expr(expr::Identifier{common::intern("FAT entry: OTHER")}));
  // The call took two words: the label after the STOP lies at 2 + 2 + 1.
  EXPECT_EQ(symbol(g, "OWN")->svValue, at(1, 5));
  // The program's own entry stays public: had the calls to OWN been added to the external names,
  // its symbol would have been declared a second time.
  EXPECT_TRUE(bound<translator::Extern>(g, "FAT entry: OTHER"));
  EXPECT_TRUE(bound<translator::Public>(g, "FAT entry: OWN"));
}

TEST(CodeGenerate, LocalXromFunctionIsAnExternalFatEntry) {
  // Σ has the calculator code 126, which is the character ~ in a symbol name, so the entry is
  // looked up as ~1 and not by the source spelling.
  const Program p = program({XROM{OpXROMLocal{"Σ1", std::nullopt}}, chained(END{})});
  const Generated g = generate(p, 5, defaults());
  ASSERT_TRUE(g.environment) << g.environment.error();
  EXPECT_TRUE(bound<translator::Extern>(g, "FAT entry: ~1"));
  const auto* call = std::get_if<a::RelocationNode<RpnInstr>>(&nodesOf(g, 1).at(2));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->relocations.at(0).relExpr,
            expr::Expr(expr::Identifier{common::intern("FAT entry: ~1")}));
}

TEST(CodeGenerate, WithoutFatLabelsArePublicAndTheirEntriesExternal) {
  // Turning the FAT off swaps the roles: the label, local before, becomes public, and its entry,
  // public before, becomes external.
  NutOptions options = defaults();
  options._optFAT = false;
  const Program p = program({chained(globalLabel("A")), chained(END{})});
  const Generated g = generate(p, 8, options);
  ASSERT_TRUE(g.environment) << g.environment.error();
  EXPECT_TRUE(bound<translator::Public>(g, "A"));
  EXPECT_EQ(symbol(g, "A")->svValue, at(1, 2));
  EXPECT_TRUE(bound<translator::Extern>(g, "FAT entry: A"));
  // The section is kept but empty, so the RPN section is still number 1.
  EXPECT_EQ(g.sections[0].sectionSize, 0u);
  EXPECT_EQ(nodesOf(g, 0).size(), 1u);
}

TEST(CodeGenerate, PrefixGoesOnLabelSymbolsOnly) {
  // The call to A checks that callers need not know the prefix: the entry symbol stays the plain
  // name, while the FAT relocation must follow the label to rpn_A.
  NutOptions options = defaults();
  options._optPrefix = "rpn_";
  const Program p = program({chained(globalLabel("A")), xromByName("A"), chained(END{})});
  const Generated g = generate(p, 10, options);
  ASSERT_TRUE(g.environment) << g.environment.error();
  EXPECT_TRUE(symbol(g, "rpn_A"));
  EXPECT_FALSE(symbol(g, "A"));
  EXPECT_TRUE(bound<translator::Public>(g, "FAT entry: A"));
  const auto* fat = std::get_if<a::RelocationNode<RpnInstr>>(&nodesOf(g, 0).at(1));
  ASSERT_NE(fat, nullptr);
  EXPECT_EQ(fat->relocations.at(0).relExpr, expr::Expr(expr::Identifier{common::intern("rpn_A")}));
}

TEST(CodeGenerate, JdaMnemonicsLeaveTheFatEntriesAlone) {
  NutOptions jda = defaults();
  jda._optJDA = true;
  // Two labels are used so that the compared entry is the second, whose place in the FAT is not 0.
  const std::vector<LabelEntry> labels{{bytes({'A'}), at(1, 2)}, {bytes({'B'}), at(1, 7)}};
  const auto hp = fatEntries(defaults(), labels, "prog.rpn");
  const auto withJda = fatEntries(jda, labels, "prog.rpn");
  ASSERT_EQ(hp.size(), 2u);
  EXPECT_EQ(values(hp[1]), values(withJda[1]));
  EXPECT_EQ(std::get<a::RelocationNode<RpnInstr>>(hp[1]).expr,
            std::get<a::RelocationNode<RpnInstr>>(withJda[1]).expr);
}

TEST(CodeGenerate, SymbolErrorsAreTheErrorSide) {
  // The same label twice fails when its symbol is added a second time.
  const Program twice =
      program({chained(globalLabel("A")), chained(globalLabel("A")), chained(END{})});
  EXPECT_FALSE(generate(twice, 13, defaults()).environment);

  // Here F is a label with an entry of its own and also a local function whose entry should be
  // external; the two claims on one symbol cannot both hold.
  const Program localIsOwn =
      program({chained(globalLabel("F")), XROM{OpXROMLocal{"F", std::nullopt}}, chained(END{})});
  EXPECT_FALSE(generate(localIsOwn, 10, defaults()).environment);
}

TEST(CodeGenerate, GlobalLabelWithoutANameIsAnError) {
  // The operand still has its key-assignment byte, so its text has size 1 and is not empty. The
  // number in the message is 2 because the label is the second step.
  const Program p =
      program({RpnInstrBytes{bytes({0x84})}, chained(globalLabel("")), chained(END{})});
  const Generated g = generate(p, 8, defaults());
  ASSERT_FALSE(g.environment);
  EXPECT_EQ(g.environment.error(), "prog.rpn:2: global label without a name");
}

// The code 0 would end the symbol's name in the object: LBL [0,65] would
// become a label of the empty name, and its FAT entry would be that of
// every other such name.
TEST(CodeGenerate, NameWithTheCodeZeroIsAnError) {
  // The code 0 is refused at either end of a name, and for labels as well as calls. The message
  // lists the name's codes as numbers, without the key-assignment byte of the label.
  const std::pair<Program, std::string> cases[] = {
      {program({chained(globalLabel(bytes({0x00, 0x41}))), chained(END{})}),
       "prog.rpn:1: a name with the code 0 cannot be a symbol of an object: [0,65]"},
      {program({RpnInstrBytes{bytes({0x84})}, xromByName(bytes({0x41, 0x00})), chained(END{})}),
       "prog.rpn:2: a name with the code 0 cannot be a symbol of an object: [65,0]"},
  };
  for (const auto& [p, message] : cases) {
    const Generated g = generate(p, 10, defaults());
    ASSERT_FALSE(g.environment) << message;
    EXPECT_EQ(g.environment.error(), message);
  }
}

TEST(CodeGenerate, NodesThatAreNoInstructionsAreInternalErrors) {
  // A text node carries no step, so the walk cannot translate it; this is reported as an internal
  // error and not through the error side of the environment.
  const Program p{a::CNode{"text", a::emptyRpnContext()}};
  EXPECT_NE(internalErrorOf([&] { generate(p, 0, defaults()); }), "no error");
}

TEST(WrapMCODE, CarriesNutInstructionsAsRpnSteps) {
  // A text node is accepted only because it has no words; the space node further down has no RPN
  // form and must be refused.
  const NutOpCode comment = a::OpWords<AsmInstrNut>{{}, a::CNode{"c", a::SourceContext{}}};
  const RpnOpCode wrapped = wrapMCODE(comment);
  const auto* words = std::get_if<a::OpWords<RpnInstr>>(&wrapped);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(a::nodeContext(words->node), a::Context(a::emptyRpnContext()));
  EXPECT_NE(internalErrorOf([] {
              wrapMCODE(a::SpaceNode<AsmInstrNut>{1, a::CNode{"c", a::SourceContext{}}});
            }),
            "no error");
}

TEST(ExpandLC, ResolvesTheLocationCounterToTheEntry) {
  // The instruction serves only as the source node of the words, so its operand has no effect on
  // the result.
  const NutNode source =
      a::INode<AsmInstrNut>{FATRPN<expr::Expr>{expr::Value{0}}, a::SourceContext{}};
  const NutOpCode entry =
      a::RelocationNode<AsmInstrNut>{std::nullopt,
                                     {},
                                     std::make_shared<const NutOpCode>(a::OpWords<AsmInstrNut>{
                                         {expr::locationCounterSymbol(), expr::Value{7}}, source})};
  // At address 4 the counter word must become offset 4 of section 0, while the constant 7 stays as
  // it is.
  const NutOpCode expanded = expandLC(4, entry);
  const auto words = a::opCodes(expanded);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], at(0, 4));
  EXPECT_EQ(words[1], expr::Expr(expr::Value{7}));
  // The same words without a relocation around them are refused, even though there would be
  // nothing to resolve.
  EXPECT_NE(internalErrorOf([&] { expandLC(0, a::OpWords<AsmInstrNut>{{}, source}); }), "no error");
}

} // namespace
} // namespace code_generation_test
} // namespace vornale::translator::target::nut::rpn
