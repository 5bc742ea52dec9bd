/*
 * Builds small programs of placed code, labels, space, relocations and macro markers, renders them
 * through listText or writeListing in each listing style, and compares the text column by column.
 * The helpers wrap items into one section with one fragment and number source lines from 1, so an
 * item's line number ties it to its source text. Expected summaries are computed from the same
 * sections, which keeps these tests independent of the summary's wording. An address must be
 * placed by a section start before any instruction is listed.
 */
#include "translator/assembler/list.hpp"

#include "translator/assembler/test_config.hpp"
#include "translator/list/header.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using Instr = std::string;
using Item = OpCode<Instr>;
using TNode = Node<Instr>;

// Disassembly lines are the instruction text cut at each '|'.
struct TestSet {
  // The result has at least one line, even for an empty text, and "nop|second line" gives two. The
  // node must hold an instruction, since its text is dereferenced unchecked.
  static std::vector<std::string> listShowDisasm(const int&, const TNode& node) {
    std::vector<std::string> lines{""};
    const std::string text = *nodeInstr(node);
    for (const char c : text) {
      if (c == '|')
        lines.emplace_back();
      else
        lines.back() += c;
    }
    return lines;
  }
};

common::SourcePos pos(std::int64_t line, std::string text = {}, std::string file = "a.s") {
  return {{std::move(file), line, 1}, std::move(text)};
}

Context at(std::vector<common::SourcePos> positions) { return SourceContext{std::move(positions)}; }

// Each value becomes one opcode word, so the address moves on by the number of values; the
// instruction text does not affect it.
Item code(std::vector<std::int64_t> words, std::string instr, std::int64_t line) {
  std::vector<expr::Expr> exprs;
  for (const std::int64_t w : words)
    exprs.emplace_back(expr::Value{w});
  return OpWords<Instr>{std::move(exprs), INode<Instr>{std::move(instr), at({pos(line)})}};
}

// A label is an item with no words: it takes the current address and leaves it unchanged for what
// follows.
Item label(std::string name, std::int64_t line) {
  return OpWords<Instr>{{}, LNode{std::move(name), at({pos(line)})}};
}

Item sectionStart(std::uint64_t address) {
  return SectionStart<Instr>{PlacedAddress{{}, address}, ImplicitNode{at({pos(0)})}};
}

std::vector<common::SourcePos> source(const std::vector<std::string>& lines) {
  std::vector<common::SourcePos> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    out.push_back(pos(static_cast<std::int64_t>(i + 1), lines[i]));
  return out;
}

// `size` is what the caller states, not derived from the items. It reaches the summary only, and
// the expected summary is computed from the same sections, so the default of 0 does not disturb a
// comparison.
std::vector<Section<Item>> sections(std::vector<Item> items, std::uint64_t size = 0) {
  Fragment<Item> fragment{FragmentID{1}, {}, Alignment{1}, std::nullopt, std::nullopt, size,
                          std::move(items)};
  return {Section<Item>{SectionID{1}, sectionName("code"), common::SectionType::TEXT,
                        std::nullopt, {std::move(fragment)}, size}};
}

// Built once on first use and shared; tests that need other widths pass a configuration of their
// own.
const AsConfig<target::nut::Reg>& nutConfig() {
  static const AsConfig<target::nut::Reg> config = testing::configFor(testing::Widths{});
  return config;
}

// Must be given the same configuration as the listing it is compared with.
std::string summary(const std::vector<Section<Item>>& s,
                    const AsConfig<target::nut::Reg>& config = nutConfig()) {
  return list::summarize(config, sectionKindSizes(s)).bytes();
}

// The sections are passed twice: as the whole program and as the items of its single group, which
// has no header.
std::string listing(LangStyle style, const std::vector<Section<Item>>& s,
                    std::vector<common::SourcePos> lines,
                    const AsConfig<target::nut::Reg>& config = nutConfig()) {
  return listText<TestSet>(config, target::nut::toolsNut().assemblerTool, style, s,
                           {{{list::NoHeader{}}, s}}, sourcePosSplitter(),
                           sourceLines(std::move(lines)), 0);
}

// Fills the columns between a four-digit line number and the source text when a line has no code:
// two blanks, four address digits, a blank, six word digits and a blank make 14.
const std::string sourceIndent(14, ' ');

TEST(AssemblerListing, PrintsCodeOnItsSourceLineBetweenTheOtherSourceLines) {
  // The label and the nop share address 0100; one word later the two-word instruction stands at
  // 0101. An empty source line prints its number alone, without trailing blanks.
  const auto s = sections({sectionStart(0x100), label("start", 1), code({0x000}, "nop", 2),
                           code({0x0BA, 0x11A}, "c=a m", 4)},
                          3);
  const std::string expected = "0001" + sourceIndent + "start:\n" +
                               "0002  0100 000    \tnop\n"
                               "0003\n"
                               "0004  0101 0ba11a \tc=a\tm\n"
                               "0005" +
                               sourceIndent + "; end\n\n";
  EXPECT_EQ(listing(LangStyle::AsmStyle, s, source({"start:", "\tnop", "", "\tc=a\tm", "; end"})),
            expected + summary(s));
}

TEST(AssemblerListing, ContinuesWordsOnLinesOfTheirOwnAndShowsUnknownWordsAsDots) {
  std::vector<expr::Expr> words;
  for (std::int64_t w = 1; w <= 4; ++w)
    words.emplace_back(expr::Value{w});
  // An identifier has no value yet, so its three digits appear as dots.
  words.emplace_back(expr::Identifier{common::intern("later")});
  const Item five = OpWords<Instr>{words, INode<Instr>{"five", at({pos(20)})}};
  std::vector<std::string> lines(20, "");
  lines[19] = "S";
  const auto s = sections({sectionStart(0x200), five});
  const std::string text = listing(LangStyle::AsmStyle, s, source(lines));
  // The word column holds six digits, which is two words of three. Five words therefore take three
  // lines, at 0200, 0202 and 0204, each repeating line number 0020, while the source text stands
  // on the first only.
  EXPECT_NE(text.find("0019\n0020  0200 001002 S\n0020  0202 003004\n0020  0204 ...\n\n"),
            std::string::npos)
      << text;
}

TEST(AssemblerListing, ListsRelocatedWordsAsDots) {
  RelocationDesc desc{};
  desc.relDotted = {[](const expr::Expr&) { return expr::Expr(expr::RelocationMarker{}); }};
  const Item inner = code({0x001, 0x002}, "go", 1);
  // The request sits at offset 1, which is the second word here as a word is one unit. The first
  // word is still printed as 001 and the second is dotted.
  const Item relocated = RelocationNode<Instr>{
      std::nullopt,
      {RelocationExpr{std::nullopt, desc, 1, expr::Value{0}, 0}},
      std::make_shared<const Item>(inner)};
  const auto s = sections({sectionStart(0), relocated});
  EXPECT_EQ(listing(LangStyle::AsmStyle, s, source({"\tgo x"})),
            "0001  0000 001... \tgo x\n\n" + summary(s));
}

// Where an instruction step holds two opcode units, each word is listed as
// its units, and a relocation's field is dotted by unit: the request at
// unit 1 covers the low unit of the first word only.
TEST(AssemblerListing, ListsTheUnitsOfEachWordWhereAStepHoldsSeveral) {
  // Two 8-bit units make up a word of 16 bits: 0x1234 is listed as unit 0, 12, then unit 1, 34.
  // Dotting unit 1 turns it into 12.. and leaves 5678 alone.
  const auto config = testing::configFor(testing::Widths{.opcode = 8, .data = 8, .multiplies = 2});
  RelocationDesc desc{};
  desc.relDotted = {[](const expr::Expr&) { return expr::Expr(expr::RelocationMarker{}); }};
  const Item plain = code({0x1234, 0x5678}, "x", 1);
  const Item relocated = RelocationNode<Instr>{
      std::nullopt,
      {RelocationExpr{std::nullopt, desc, 1, expr::Value{0}, 0}},
      std::make_shared<const Item>(plain)};
  const struct {
    const char* name;
    Item item;
    std::string words;
  } cases[] = {
      {"plain", plain, "12345678"},
      {"relocated", relocated, "12..5678"},
  };
  for (const auto& c : cases) {
    const auto s = sections({sectionStart(0), c.item});
    const std::string text = listing(LangStyle::AsmStyle, s, source({"S"}), config);
    EXPECT_NE(text.find(" " + c.words + " S\n"), std::string::npos) << c.name << "\n" << text;
  }
}

TEST(AssemblerListing, ShowsSpaceOnItsLineAndMovesTheAddress) {
  // Space has no words to show, so its word column is blank, but the three units it reserves put
  // the next instruction at 0003.
  const Item space = SpaceNode<Instr>{3, INode<Instr>{".space", at({pos(1)})}};
  const auto s = sections({sectionStart(0), space, code({0x000}, "nop", 2)});
  EXPECT_EQ(listing(LangStyle::AsmStyle, s, source({"\t.space 3", "\tnop"})),
            "0001  0000        \t.space 3\n"
            "0002  0003 000    \tnop\n\n" +
                summary(s));
}

TEST(AssemblerListing, ShowsAMacroExpansionAsGeneratedLinesAfterItsInvocation) {
  const std::vector<common::SourcePos> inBody = {pos(3, "", "m.s"), pos(2, "\tmac")};
  const auto s = sections({
      sectionStart(0),
      code({0x000}, "nop", 1),
      MacroStart<Instr>{INode<Instr>{"mac", at({pos(2)})}},
      OpWords<Instr>{{}, LNode{"lab", at(inBody)}},
      OpWords<Instr>{{expr::Value{0x3E0}}, INode<Instr>{"rtn", at(inBody)}},
      MacroEnd<Instr>{INode<Instr>{"endm", at(inBody)}},
      code({0x000}, "nop", 3),
  });
  EXPECT_EQ(listing(LangStyle::AsmStyle, s, source({"\tnop", "\tmac", "\tnop"})),
            "0001  0000 000    \tnop\n"
            "0002" +
                sourceIndent +
                "\tmac\n"
                "    \\ 0001 3e0    lab:        rtn\n"
                "0003  0002 000    \tnop\n\n" +
                summary(s));
}

TEST(AssemblerListing, WidensTheLineNumberBeyondFourDigits) {
  std::vector<std::string> lines(12345, "");
  lines[6] = "seven";
  lines[12344] = "last";
  const std::string text = listing(LangStyle::AsmStyle, sections({}), source(lines));
  EXPECT_NE(text.find("\n0007" + sourceIndent + "seven\n"), std::string::npos);
  EXPECT_NE(text.find("\n12345" + sourceIndent + "last\n"), std::string::npos);
}

TEST(AssemblerListing, ShowsTheLowAddressBitsAfterAPoint) {
  // 16-bit words over 8-bit data: one address bit below the word address.
  const auto config = testing::configFor(testing::Widths{.opcode = 16, .data = 8});
  // Address 3 counts 8-bit units, two to a word: 3 / 2 gives word 1 and the remaining low bit is
  // 1, hence 0001.1.
  const auto s = sections({sectionStart(3), code({0x1234}, "x", 1)});
  EXPECT_EQ(listing(LangStyle::AsmStyle, s, source({"S"}), config),
            "0001  0001.1 1234     S\n\n" + summary(s, config));
}

TEST(HighLevelListing, PrintsALabelAloneWhenSourceLinesComeBeforeItsInstruction) {
  const auto s = sections({sectionStart(0), label("x", 1), code({0x000}, "nop|second line", 2)});
  // Source lines come between the label and its instruction, so the label cannot be held back to
  // share a line with nop and is written alone first. The second disassembly line repeats address
  // 0000 with an empty word column, as the word was shown on the first.
  EXPECT_EQ(listing(LangStyle::HLLStyle, s, source({"x:", "\tnop", "; c"})),
            "    \\ 0000        x:\n"
            "0001" +
                sourceIndent +
                "x:\n"
                "0002" +
                sourceIndent +
                "\tnop\n"
                "    \\ 0000 000                nop\n"
                "    \\ 0000                    second line\n"
                "0003" +
                sourceIndent + "; c\n\n" + summary(s));
}

TEST(RpnListing, JoinsLabelsToTheirInstructionsAndGivesLongLabelsALineOfTheirOwn) {
  // The label column is 12 wide. Ten characters plus the colon leave one blank before the
  // instruction; eleven fill the column, so that label gets its own line at the same address. The
  // last label has no instruction to join and is still written, at the end address 0002.
  const auto s = sections({sectionStart(0), label("abcdefghij", 1), code({0x000}, "nop", 1),
                           label("abcdefghijk", 2), code({0x3E0}, "rtn", 2), label("end", 3)});
  EXPECT_EQ(listing(LangStyle::RPNStyle, s, {}),
            "0000 000    abcdefghij: nop\n"
            "0001        abcdefghijk:\n"
            "0001 3e0                rtn\n"
            "0002        end:\n\n" +
                summary(s));
}

TEST(SourceListing, WritesCommentsAndInstructionLinesWithoutSummary) {
  const auto s = sections({sectionStart(0), label("x", 1), code({0x000}, "nop", 2)});
  const std::string name = common::toolNameLong(target::nut::toolsNut().assemblerTool);
  // Source lines become comments and code is written without addresses or words, with instructions
  // indented to column 12 past the label field. An empty source line leaves a bare semicolon, and
  // the text ends without a summary.
  EXPECT_EQ(listing(LangStyle::SourceAsmStyle, s, source({"x:", "\tnop", ""})),
            "; Generated by " + name +
                "\n\n"
                "x:\n"
                ";  x:\n"
                ";  \tnop\n"
                "            nop\n"
                ";\n"
                "\n");
}

TEST(Listing, AGroupWithoutItemsPrintsItsHeaderAndTheSourceAndSummaryFollow) {
  const auto s = sections({});
  const std::string text =
      listText<TestSet>(nutConfig(), target::nut::toolsNut().assemblerTool, LangStyle::AsmStyle,
                        s, {{{list::NewLineHeader{}}, s}}, sourcePosSplitter(),
                        sourceLines(source({"; only"})), 0);
  // The leading newline is the group's header. With no item to place it, the source line is
  // printed after the group and ahead of the summary.
  EXPECT_EQ(text, "\n0001" + sourceIndent + "; only\n\n" + summary(s));
}

// A long listing reaches the sink in several parts, each of whole lines,
// that together are the listing's text.
TEST(Listing, AListingIsWrittenInPartsOfWholeLines) {
  std::vector<Item> items{sectionStart(0)};
  std::vector<std::string> lines;
  // Each line comes to 67 bytes, about 200,000 in all, so that the text does not fit in a single
  // part.
  for (std::int64_t n = 1; n <= 3000; ++n) {
    items.push_back(code({0x000}, "nop", n));
    lines.push_back("\tnop ; a comment that makes the line long enough");
  }
  const auto s = sections(std::move(items), 3000);
  std::vector<std::string> parts;
  // Parts are copied into strings because they are looked at after the call has returned.
  writeListing<TestSet>([&](std::string_view part) { parts.emplace_back(part); }, nutConfig(),
                        target::nut::toolsNut().assemblerTool, LangStyle::AsmStyle, s,
                        {{{list::NoHeader{}}, s}}, sourcePosSplitter(),
                        sourceLines(source(lines)), 0);
  // A single part would make the checks below pass without showing anything about where the text
  // is cut.
  ASSERT_GT(parts.size(), 1u);
  std::string joined;
  for (const std::string& part : parts) {
    EXPECT_TRUE(part.ends_with('\n'));
    joined += part;
  }
  // Writing in parts and building one text must give the same bytes, so no line is lost, doubled
  // or reordered at a cut.
  EXPECT_EQ(joined, listing(LangStyle::AsmStyle, s, source(lines)));
}

// The size counts items, labels and section starts included, and is taken before the items are
// moved away.
Fragment<Item> fragmentOf(std::int64_t id, std::vector<Item> items) {
  const auto size = static_cast<std::uint64_t>(items.size());
  return {FragmentID{id}, {}, Alignment{1}, std::nullopt, std::nullopt, size, std::move(items)};
}

// The items of every section's fragments are walked as one run in the
// order of the fragments' ids, an empty fragment adding nothing: a label
// at the end of one fragment joins the instruction that starts the next.
TEST(Listing, WalksTheFragmentsOfAllSectionsInTheOrderOfTheirIds) {
  // Ids are out of order within the first section and interleaved between the two: the walk is 1,
  // 2, 3, 4, going from code to data and back. Only fragment 1 sets an address, so 0101 and 0102
  // show that the address runs on across fragments and sections.
  std::vector<Section<Item>> s = {
      Section<Item>{SectionID{1},
                    sectionName("code"),
                    common::SectionType::TEXT,
                    std::nullopt,
                    {fragmentOf(3, {code({0x003}, "c", 3)}),
                     fragmentOf(1, {sectionStart(0x100), code({0x001}, "a", 1), label("l", 2)})},
                    2},
      Section<Item>{SectionID{2},
                    sectionName("data"),
                    common::SectionType::DATA,
                    std::nullopt,
                    {fragmentOf(2, {}), fragmentOf(4, {code({0x004}, "d", 4)})},
                    1}};
  EXPECT_EQ(listing(LangStyle::AsmStyle, s, source({"\ta", "l:", "\tc", "\td"})),
            "0001  0100 001    \ta\n"
            "0002" +
                sourceIndent +
                "l:\n"
                "0003  0101 003    \tc\n"
                "0004  0102 004    \td\n\n" +
                summary(s));
  // Without source lines in between, label l at the end of fragment 1 is carried over the empty
  // fragment 2 and joins c in fragment 3.
  EXPECT_EQ(listing(LangStyle::RPNStyle, s, {}), "0100 001                a\n"
                                                 "0101 003    l:          c\n"
                                                 "0102 004                d\n\n" +
                                                     summary(s));
}

// The index runs across the fragments, an empty one holding no index,
// whichever order the items are read in.
TEST(FragmentItems, ReadsEachItemByItsIndexAcrossTheFragmentsInAnyOrder) {
  // Every value equals its overall index, which makes the expected result of a read the index
  // itself. Index 3 is the telling one: it must skip the empty part and reach the third.
  const std::vector<std::vector<int>> parts = {{0, 1, 2}, {}, {3}, {4, 5, 6, 7}};
  list_detail::FragmentItems<int> items;
  for (const std::vector<int>& part : parts)
    items.append(part);
  ASSERT_EQ(items.size(), 8u);
  // Reading backwards and in jumps shows that a lookup does not rely on the one before it having
  // been at a lower or neighbouring index.
  const std::vector<std::vector<std::size_t>> orders = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {3, 7, 0, 4, 2, 6, 1, 5}};
  for (const std::vector<std::size_t>& order : orders)
    for (const std::size_t index : order)
      EXPECT_EQ(*items[index], static_cast<int>(index)) << "index " << index;
  EXPECT_TRUE(list_detail::FragmentItems<int>().empty());
}

TEST(Listing, RefusesAnInstructionAtAnUnplacedAddress) {
  // No section start comes first, so the instruction has no address to print. The listing must
  // fail instead of assuming one, and the message differs between the style with source lines and
  // the one without.
  const auto s = sections({code({0x000}, "nop", 1)});
  EXPECT_EQ(testing::failureOf([&] { listing(LangStyle::AsmStyle, s, source({"x"})); }),
            "internal error: asmline: a line at an unplaced address");
  EXPECT_EQ(testing::failureOf([&] { listing(LangStyle::RPNStyle, s, {}); }),
            "internal error: line: a line at an unplaced address");
}

} // namespace
} // namespace vornale::translator::assembler
