#include "common/file_io.hpp"
#include "common/parse_util.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/rpn/parser.hpp"
#include "translator/target/nut/rpn/parser_test_support.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vornale::translator::target::nut::rpn {
namespace parser_program_test {
namespace {

using namespace testing;
namespace p = common::parse;
namespace fs = std::filesystem;

p::SourcePos at(std::string file, std::uint32_t line, std::uint32_t column) {
  return {std::move(file), line, column};
}

const auto anyRest = p::takeWhile([](char32_t) { return true; });

// A step with its step number.
using NumberedStep = std::pair<RpnInstr, std::int64_t>;
std::vector<NumberedStep> numbered(const Program& program) {
  std::vector<NumberedStep> out;
  for (const RpnNode& node : program)
    out.emplace_back(rpnInNode(node), assembler::rpnContext(assembler::nodeContext(node))->line);
  return out;
}

// ---------------------------------------------------------------------------
// Line markers

// Where the text after a marker starts: the marker, then the position of
// the "X" that follows it.
std::expected<p::SourcePos, std::string> afterMarker(const p::Parser<p::Unit>& end,
                                                     std::string_view text) {
  return run(lineMarker(end) >> p::getSourcePos() << p::single('X'), text);
}

const p::Parser<p::Unit> lineFeedEnd = p::discard(lineFeed());
const p::Parser<p::Unit> emptyEnd = p::pure(p::Unit{});

TEST(RpnLineMarker, MovesTheNextLineToTheMarkersFileAndLine) {
  const std::tuple<const p::Parser<p::Unit>*, std::string_view, p::SourcePos> cases[] = {
      {&lineFeedEnd, "# 1 \"prog.rpn\"\nX", at("prog.rpn", 1, 1)},
      {&lineFeedEnd, "# 7 \"a.rpn\" 1 3 4\nX", at("a.rpn", 7, 1)},
      {&lineFeedEnd, "# 2 'it\"s'\nX", at("it\"s", 2, 1)},
      {&lineFeedEnd,
       R"(# 3 "a\\b\"c")"
       "\nX",
       at("a\\b\"c", 3, 1)},
      {&lineFeedEnd, "# 9 \"\\x41\\66\\^A\\NUL\"\nX", at(std::string("AB\x01\0", 4), 9, 1)},
      // White space (line ends included) before the number and the name.
      {&lineFeedEnd, "#  \n 5 \n \"f\"\nX", at("f", 5, 1)},
      // Later lines count on from the marker's number.
      {&lineFeedEnd, "# 4 \"f\"\n\n  X", at("f", 5, 3)},
      // Without a line-feed end part the line feed still to come moves on.
      {&emptyEnd, "# 4 \"f\"\n  X", at("f", 4, 3)},
      {&emptyEnd, "# 1 \"f\" 2 ; note\nX", at("f", 1, 1)},
      // The largest line a position holds.
      {&lineFeedEnd, "# 4294967295 \"f\"\nX", at("f", 4294967295, 1)},
  };
  for (const auto& [end, text, position] : cases)
    EXPECT_EQ(afterMarker(*end, text), position) << text;
}

TEST(RpnLineMarker, ReportsMalformedMarkers) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // No marker: nothing is consumed.
      {"#1 \"x\"\nX", "t.rpn:1:1: unexpected \"#1\", expecting \"# \""},
      {"# x", "t.rpn:1:3: unexpected 'x', expecting integer"},
      {"# 1 f\nX", "t.rpn:1:5: unexpected 'f', expecting '\"' or '''"},
      {"# 1 \"f", "t.rpn:1:7: unexpected end of input, expecting '\"' or literal character"},
      // The line-feed end part needs the line feed right after the flags.
      {"# 1 \"f\"\t2\nX", "t.rpn:1:8: unexpected tab, expecting integer or newline"},
      {"# 1 \"f\"\r\nX", "t.rpn:1:8: unexpected carriage return, expecting integer or newline"},
      {"# 1 \"f\" 3", "t.rpn:1:10: unexpected end of input, expecting integer or newline"},
      // Line 0 names no line, also modulo 2^64.
      {"# 0 \"f\"\nX", "t.rpn:1:3: line number out of range in line marker: 0"},
      {"# 18446744073709551616 \"f\"\nX",
       "t.rpn:1:3: line number out of range in line marker: 18446744073709551616"},
      {"# 4294967296 \"f\"\nX", "t.rpn:1:3: line number out of range in line marker: 4294967296"},
      // Up to the next marker, the lines after it must have a number that
      // a position holds.
      {"# 4294967294 \"f\"\nX\nX\nX",
       "t.rpn:1:3: line number out of range in line marker: 4294967294: the lines after it pass "
       "line 4294967295"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(errorOf(afterMarker(lineFeedEnd, text)), message) << text;
}

// ---------------------------------------------------------------------------
// Header lines

using Header = std::pair<std::vector<std::optional<ImportKind>>, std::string>;

// The header lines at the start of `text`, and the text after them.
std::expected<Header, std::string> header(std::string_view text) {
  return run(p::lift(
                 [](auto lines, std::string rest) {
                   return Header{lines, rest};
                 },
                 spaceConsumer() >> p::many(headerLine()), anyRest),
             text);
}

ImportKind modules(std::vector<std::pair<std::string, p::SourcePos>> names) {
  ImportModule m;
  for (auto& [name, position] : names) {
    m.names.push_back(name);
    m.at.push_back(position);
  }
  return m;
}

PostfixKind withDefault(int code) { return SemiMergedPostfix{Boxed<RpnOperand>(num(code))}; }

TEST(RpnHeader, DirectivesGiveTheirItemsAndEndTheHeaderWhereTheyDoNotFit) {
  const std::pair<std::string_view, Header> cases[] = {
      {".importX", {{modules({{"X", at("t.rpn", 1, 8)}})}, ""}},
      {".locals A", {{ImportInstr{{"s"}}}, "A"}},
      {".import A,B , C",
       {{modules({{"A", at("t.rpn", 1, 9)}, {"B", at("t.rpn", 1, 11)}, {"C", at("t.rpn", 1, 15)}})},
        ""}},
      {".import A,\nB", {{modules({{"A", at("t.rpn", 1, 9)}, {"B", at("t.rpn", 2, 1)}})}, ""}},
      {".import\nA", {{modules({{"A", at("t.rpn", 2, 1)}})}, ""}},
      {".IMPORT m .Local B", {{modules({{"m", at("t.rpn", 1, 9)}}), ImportInstr{{"B"}}}, ""}},
      {".local A;x\r(]", {{ImportInstr{{"A;x\r(]"}}}, ""}},
      {".postfix F,G (SEMI-MERGED-DUAL)", {{PostfixDef{{"F", "G"}, SemiMergedDual{}}}, ""}},
      {".postfix F ( semi-merged-postfix )", {{PostfixDef{{"F"}, SemiMergedPostfix{}}}, ""}},
      {".postfix F (semi-merged-postfix 3)", {{PostfixDef{{"F"}, withDefault(3)}}, ""}},
      {".postfix F (semi-merged-postfix X)", {{PostfixDef{{"F"}, withDefault(0x73)}}, ""}},
      {".postfix F (semi-merged-integer-literal)\nSTO 01",
       {{PostfixDef{{"F"}, SemiMergedIntegerLiteral{}}}, "STO 01"}},
      // The item takes the parenthesis: the "(" is missing.
      {".postfix F(semi-merged-dual)", {{}, ".postfix F(semi-merged-dual)"}},
      {".postfix F (semi-merged-postfix FOO)", {{}, ".postfix F (semi-merged-postfix FOO)"}},
      {".import A\n.postfix F (bogus)\n.import B",
       {{modules({{"A", at("t.rpn", 1, 9)}})}, ".postfix F (bogus)\n.import B"}},
      {".import A,", {{}, ".import A,"}},
      {".import", {{}, ".import"}},
      // The white space before the first line takes the markers.
      {"# 1 \"p.rpn\"\n# 2 \"q.rpn\" 1\n", {{}, ""}},
      {"\n  ; note\n.local L\nSTO 01", {{ImportInstr{{"L"}}}, "STO 01"}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(header(text), expected) << text;
}

TEST(RpnHeader, ImportPositionsFollowLineMarkers) {
  const auto lines = header("# 5 \"inc.rpn\"\n.import M");
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_EQ(lines->first.back(), modules({{"M", at("inc.rpn", 5, 9)}}));
}

// ---------------------------------------------------------------------------
// Imports

TEST(RpnImports, ExportFileNamesReplaceTheLastExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"MATH", "MATH.modexport"},
      {"lib/math.mod", "lib/math.modexport"},
      {"a.b.c", "a.b.modexport"},
      {"dir.d/name", "dir.d/name.modexport"},
  };
  for (const auto& [name, file] : cases)
    EXPECT_EQ(exportFileName(name), file) << name;
}

TEST(RpnImports, SearchPathIsIncludesThenSourceDirectoryThenInstallRoot) {
  using Dirs = std::vector<std::string>;
  EXPECT_EQ(exportSearchPath({"i1", "i2"}, "src/x/prog.rpn", "/opt/t/module-export"),
            (Dirs{"i1", "i2", "src/x", "/opt/t/module-export"}));
  EXPECT_EQ(exportSearchPath({}, "prog.rpn", "/r/module-export"), (Dirs{".", "/r/module-export"}));
}

TEST(RpnImports, TablesLetLocalNamesAndEarlierModulesWinAndTheLastPostfixKind) {
  const ImportedModule first{at("p", 1, 1),
                             {"A",
                              {{{"F", Language::MCODE}, {0, PrimaryXROM{8, 1}}},
                               {{"F", Language::RPN}, {0, PrimaryXROM{8, 2}}},
                               {{"G", Language::MCODE}, {0, PrimaryXROM{8, 3}}}}}};
  const ImportedModule second{at("p", 1, 3),
                              {"B",
                               {{{"G", Language::MCODE}, {0, PrimaryXROM{9, 1}}},
                                {{"H", Language::MCODE}, {0, SecondaryXROM{9, 2, 4, 300, 1}}}}}};
  const ParseState state = importTables(
      {"F", "F"}, {first, second}, {{"G", SemiMergedDual{}}, {"G", SemiMergedIntegerLiteral{}}});
  const XromTable table{
      {{"F", Language::RPN}, PrimaryXROM{8, 2}},
      {{"F", Language::MCODE}, XROMLocalEntry{}},
      {{"G", Language::MCODE}, PrimaryXROM{8, 3}},
      {{"H", Language::MCODE}, SecondaryXROM{9, 2, 4, 300, 1}},
  };
  EXPECT_EQ(state.xromTable, table);
  EXPECT_EQ(state.postfixTable, (PostfixTable{{"G", SemiMergedIntegerLiteral{}}}));
  EXPECT_TRUE(importTables({}, {}, {}).xromTable.empty());
}

// ---------------------------------------------------------------------------
// Whole programs

class RpnProgram : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vornale-rpn-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    exportModule("LIB", {{{"PF", Language::MCODE}, {0, PrimaryXROM{9, 6}}},
                         {{"SEC", Language::MCODE}, {0, SecondaryXROM{9, 1, 3, 70, 1}}},
                         {{"ADDR", Language::RPN}, {0, PrimaryXROM{20, 7}}}});
    exportModule("T1", {{{"F1", Language::MCODE}, {0, PrimaryXROM{8, 1}}},
                        {{"G1", Language::MCODE}, {0, PrimaryXROM{9, 1}}},
                        {{"H1", Language::MCODE}, {0, PrimaryXROM{8, 2}}}});
    exportModule("T2", {{{"F2", Language::MCODE}, {0, PrimaryXROM{8, 3}}}});
    exportModule("T3", {{{"F3", Language::MCODE}, {0, SecondaryXROM{9, 2, 0, 5, 1}}},
                        {{"F4", Language::RPN}, {0, PrimaryXROM{8, 9}}}});
  }
  void TearDown() override { fs::remove_all(dir_); }

  void exportModule(const std::string& title, XROMEntries entries) const {
    ASSERT_TRUE(writeXROM(dir_ + "/" + title + ".modexport", XROMDef{title, std::move(entries)}));
  }

  std::expected<Program, std::vector<std::string>> parse(std::string_view text) const {
    auto r = parseRPNSearching("prog.rpn", text, {dir_});
    if (!r)
      return std::unexpected(std::move(r.error()));
    return std::move(r->program);
  }
  // The steps of the text with their step numbers; where each one stands
  // is tested on its own.
  std::vector<NumberedStep> steps(std::string_view text) const {
    const auto r = parse(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().front());
    return r ? numbered(*r) : std::vector<NumberedStep>{};
  }
  // The source position of each step of the text.
  std::vector<common::Pos<>> positions(std::string_view text) const {
    std::vector<common::Pos<>> out;
    const auto r = parse(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().front());
    if (r)
      for (const RpnNode& node : *r)
        out.push_back(assembler::rpnContext(assembler::nodeContext(node))->position.value());
    return out;
  }
  std::vector<std::string> messages(std::string_view text) const {
    const auto r = parse(text);
    return r ? std::vector<std::string>{"no error"} : r.error();
  }

  static RpnInstr number(std::initializer_list<int> keys) { return RpnNumber{bytes(keys)}; }
  static RpnInstr call(int m, int f, std::string name, std::optional<XROMMerge> merge = {}) {
    return XROM{OpXROM{{static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(f)},
                       std::pair(std::move(name), Language::MCODE),
                       std::move(merge)}};
  }

  std::string dir_;
};

const RpnInstr enter = RpnInstrBytes{bytes({0x83})};
const RpnInstr plus = RpnInstrBytes{bytes({0x40})};

TEST_F(RpnProgram, PlainAndNumberedProgramsGiveTheirSteps) {
  const std::pair<std::string_view, Program> cases[] = {
      {"", {}},
      {"\n ; only a comment\n", {}},
      // One number per line is a plain program.
      {"5\n10\n15\nEND",
       program({number({0x15}), number({0x11, 0x10}), number({0x11, 0x15}), END{}})},
      {"5 ; five\n10\r\n+\nEND", program({number({0x15}), number({0x11, 0x10}), plus, END{}})},
      {"LBL \"A\" 5\nENTER + END", program({globalLabel("A"), number({0x15}), enter, plus, END{}})},
      // A line number followed by an instruction on its line: numbered.
      {"01 LBL \"A\"\n02 5\n03\nENTER ; own line\n03 END",
       program({globalLabel("A"), number({0x15}), enter, END{}})},
      {"\t7\tSTO 01\n1 RCL 01\n", program({STO{num(1)}, RCL{num(1)}})},
      {"1 2\n3 +", program({number({0x12}), plus})},
      // Digits that go on are an instruction, not a line number.
      {"1/X\nEND", program({RpnInstrBytes{bytes({0x60})}, END{}})},
      // Line markers between and after program lines of either style.
      {"STO 01\n# 7 \"inc.rpn\"\n\nRCL 01\n# 3 \"prog.rpn\" 2\n",
       program({STO{num(1)}, RCL{num(1)}})},
      {"01 STO 01\n# 7 \"inc.rpn\"\n02 RCL 01\n# 3 \"prog.rpn\" 2\n",
       program({STO{num(1)}, RCL{num(1)}})},
      {"# 1 \"prog.rpn\"\n# 1 \"<built-in>\"\n.local L\n# 1 \"prog.rpn\"\nL\nEND",
       program({XROM{OpXROMLocal{"L", std::nullopt}}, END{}})},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(steps(text), numbered(expected)) << text;
}

TEST_F(RpnProgram, StepsStandAtTheirInstructions) {
  const auto at = [](std::string file, std::int64_t line, std::int64_t column) {
    return common::Pos<>{std::move(file), line, column};
  };
  const std::pair<std::string_view, std::vector<common::Pos<>>> cases[] = {
      {"LBL \"A\" 5\n  ENTER + END",
       {at("prog.rpn", 1, 1), at("prog.rpn", 1, 9), at("prog.rpn", 2, 3), at("prog.rpn", 2, 9),
        at("prog.rpn", 2, 11)}},
      // After comments and empty lines; behind the line numbers.
      {"; the header\n\n01 LBL \"A\"\n02 5\n03\nENTER\n",
       {at("prog.rpn", 3, 4), at("prog.rpn", 4, 4), at("prog.rpn", 6, 1)}},
      // A line marker moves the lines after it to its file.
      {"STO 01\n# 7 \"inc.rpn\"\n\nRCL 01\n", {at("prog.rpn", 1, 1), at("inc.rpn", 8, 1)}},
      // The lines up to the next marker, its own included, have a number
      // that a position holds.
      {"STO 01\n# 4294967293 \"prog.rpn\"\n\nRCL 01\n# 1 \"prog.rpn\"\n\n\nEND",
       {at("prog.rpn", 1, 1), at("prog.rpn", 4294967294, 1), at("prog.rpn", 3, 1)}},
      // The call of a secondary function and its index step stand at the call.
      {".import LIB\nLBL 01\n\tSEC\n",
       {at("prog.rpn", 2, 1), at("prog.rpn", 3, 9), at("prog.rpn", 3, 9)}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(positions(text), expected) << text;
}

TEST_F(RpnProgram, ParseErrorsAreOneMessageWithTheirPosition) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string_view, std::string_view> cases[] = {
      // At the first program line a header line could still stand.
      {")",
       "prog.rpn:1:1: unexpected ')', expecting \"# \", \".import\", \".local\", \".postfix\", "
       "RPN instruction or end of input"},
      {"STO 01\n# 7 \"inc.rpn\"\n)",
       "inc.rpn:7:1: unexpected ')', expecting RPN instruction or end of input"},
      {"01 STO 01\nRCL 01",
       "prog.rpn:2:1: unexpected 'R', expecting \"# \", end of input or line number"},
      {"01 STO 01\n02)",
       "prog.rpn:2:3: unexpected ')', expecting RPN instruction or the rest of line number"},
      // The header ends before a malformed directive, which the program
      // pass then meets as an instruction.
      {".local L\n.postfix F (bogus)\nEND", "prog.rpn:2:2: unexpected 'p', expecting '-' or digit"},
      // A marker whose lines pass the largest line a position holds.
      {"STO 01\n# 4294967294 \"prog.rpn\"\nRCL 01\nRCL 02\nEND",
       "prog.rpn:2:3: line number out of range in line marker: 4294967294: the lines after it "
       "pass line 4294967295"},
      // So after a step without an operand, whose word the marker follows,
      // and a malformed marker there.
      {"CHS\n# 4294967294 \"prog.rpn\"\nRCL 01\nRCL 02\nEND",
       "prog.rpn:2:3: line number out of range in line marker: 4294967294: the lines after it "
       "pass line 4294967295"},
      {"LBL \"A\"\nENTER\n# 1 \"prog.rpn\" x\nEND\n",
       "prog.rpn:3:16: unexpected 'x', expecting end of input, integer or newline"},
      // A malformed marker in the header, found by the header scan.
      {"# 1 \"prog.rpn\" x\nEND\n",
       "prog.rpn:1:16: unexpected 'x', expecting end of input, integer or newline"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(messages(text), Lines{std::string(message)}) << text;
}

// A refused marker that comes of a line directive stands where the
// directive starts, as the preprocessor places it (in the header and in
// the program); any other stands at its number. A directive's lines are
// those of its file that the preprocessor counts, however few the text
// shows up to its next marker.
TEST_F(RpnProgram, ARefusedDirectivesMarkerStandsWhereTheDirectiveStarts) {
  const struct {
    std::string_view text;
    DirectivePlaces places;
    std::string_view message;
  } cases[] = {
      {"STO 01\n# 4294967294 \"prog.rpn\"\nRCL 01\nRCL 02\nEND",
       {{7, {12, "prog.rpn", 3}}},
       "prog.rpn:12:1: line number out of range in line marker: 4294967294: the lines after it "
       "pass line 4294967295"},
      {"# 0 \"prog.rpn\"\nEND",
       {{0, {3, "o.rpn", 1}}},
       "o.rpn:3:1: line number out of range in line marker: 0"},
      {"STO 01\nRCL 01\n# 0 \"prog.rpn\"\nEND",
       {{0, {3, "o.rpn", 3}}},
       "prog.rpn:3:3: line number out of range in line marker: 0"},
      {"STO 01\n# 4294967295 \"inc.rpn\"\nEND",
       {{7, {4, "inc.rpn", 12}}},
       "inc.rpn:4:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      // The preprocessor's own marker after lines it leaves out is never
      // reached.
      {"STO 01\n# 4294967295 \"prog.rpn\"\n# 4294967306 \"prog.rpn\"\nEND",
       {{7, {2, "prog.rpn", 12}}},
       "prog.rpn:2:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseRPNSearching("prog.rpn", c.text, {dir_}, c.places);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), std::vector<std::string>{std::string(c.message)}) << c.text;
  }
  // Lines to the end of the file that a line position holds.
  const DirectivePlaces holding = {{7, {2, "prog.rpn", 1}}};
  EXPECT_TRUE(
      parseRPNSearching("prog.rpn", "STO 01\n# 4294967295 \"prog.rpn\"\nEND", {dir_}, holding));
}

// Line ends are white space: a step whose operand is missing on its line
// takes it from a later one, and the pass warns at the step.
TEST_F(RpnProgram, OperandsOnLaterLinesAreReadWithAWarning) {
  struct Case {
    std::string_view text;
    Program steps;
    std::vector<std::string> warnings;
  };
  const auto warning = [](int line, int column, std::string_view word, int operandLine) {
    return "prog.rpn:" + std::to_string(line) + ":" + std::to_string(column) +
           ": warning: " + std::string(word) + " takes its operand from line " +
           std::to_string(operandLine);
  };
  const Case cases[] = {
      {"TONE\n5\nEND", program({TONE{num(5)}, END{}}), {warning(1, 1, "TONE", 2)}},
      {"LBL \"A\"\nRCL\n  05\nEND",
       program({globalLabel("A"), RCL{num(5)}, END{}}),
       {warning(2, 1, "RCL", 3)}},
      {"STO\n\n; a comment\nX", program({STO{num(0x73)}}), {warning(1, 1, "STO", 4)}},
      {"GTO\n\"AB\"", program({GTO{alpha("AB")}}), {warning(1, 1, "GTO", 2)}},
      {"XEQ\nIND 05", program({XEQ{ind(5)}}), {warning(1, 1, "XEQ", 2)}},
      {"FIX\n4", program({FIX{num(4)}}), {warning(1, 1, "FIX", 2)}},
      {"LBL\n\"A\"", program({globalLabel("A")}), {warning(1, 1, "LBL", 2)}},
      {"XROM\n9,5", program({XROM{xrom(9, 5)}}), {warning(1, 1, "XROM", 2)}},
      {"ST+ 01 FS?\n12", program({STOPlus{num(1)}, FSq{num(12)}}), {warning(1, 8, "FS?", 2)}},
      {".postfix PF (semi-merged-postfix)\n.import LIB\nPF\n5",
       program({call(9, 6, "PF", XROMMerge{std::nullopt, SemiMergedPostfix{}, " 05"}),
                RpnAlpha{bytes({0x05})}}),
       {warning(3, 1, "PF", 4)}},
      // A part of the operand on a later line: the register after IND, the
      // number after "XROM m,".
      {"RCL IND\n05", program({RCL{ind(5)}}), {warning(1, 1, "RCL", 2)}},
      {"XEQ IND\n\nX", program({XEQ{ind(0x73)}}), {warning(1, 1, "XEQ", 3)}},
      {"XROM 9,\n5", program({XROM{xrom(9, 5)}}), {warning(1, 1, "XROM", 2)}},
      // A line marker between a step and its operand is read as one.
      {"TONE\n# 20 \"prog.rpn\"\n5\nEND",
       program({TONE{num(5)}, END{}}),
       {warning(1, 1, "TONE", 20)}},
      {"TONE\n# 3 \"other.rpn\"\n\n\n5", program({TONE{num(5)}}), {warning(1, 1, "TONE", 5)}},
      {"TONE\n# 9 \"prog.rpn\"\n# 30 \"prog.rpn\"\n5",
       program({TONE{num(5)}}),
       {warning(1, 1, "TONE", 30)}},
      // On their own lines: no warning.
      {"TONE 5\nEND", program({TONE{num(5)}, END{}}), {}},
      {"01 TONE 5\n02 END", program({TONE{num(5)}, END{}}), {}},
      {"END\n5", program({END{}, number({0x15})}), {}},
  };
  for (const Case& c : cases) {
    const auto r = parseRPNSearching("prog.rpn", c.text, {dir_});
    ASSERT_TRUE(r) << c.text << ": " << r.error().back();
    EXPECT_EQ(numbered(r->program), numbered(c.steps)) << c.text;
    EXPECT_EQ(r->warnings, c.warnings) << c.text;
  }
}

// In a numbered program the operand taken from the next line is that
// line's number, and the line goes on without one: the warning names the
// step's line before the error.
TEST_F(RpnProgram, NextLinesNumberTakenAsOperandIsWarnedOfBeforeTheError) {
  const std::vector<std::string> expected{
      "prog.rpn:2:4: warning: TONE takes its operand from line 3",
      "prog.rpn:3:4: unexpected 'E', expecting \"# \", end of input or line number"};
  EXPECT_EQ(messages("01 LBL \"A\"\n02 TONE\n03 END"), expected);
}

// The markers between a step and its operand are read one after another,
// however many stand in a row.
TEST_F(RpnProgram, AnyNumberOfMarkersInARowIsReadOneAfterAnother) {
  std::string text = "TONE\n";
  for (int i = 0; i < 50000; ++i)
    text += "# " + std::string(i % 2 == 1 ? "7" : "100000") + " \"prog.rpn\"\n";
  const auto r = parseRPNSearching("prog.rpn", text + "5\nEND", {dir_});
  ASSERT_TRUE(r) << r.error().back();
  EXPECT_EQ(numbered(r->program), numbered(program({TONE{num(5)}, END{}})));
  EXPECT_EQ(r->warnings,
            std::vector<std::string>{"prog.rpn:1:1: warning: TONE takes its operand from line 7"});
}

// An error stands at the text it names, after the warning of the operand
// parts read from later lines (the part it names among them); only the end
// of the input, where the operand is missing, stands at the end of the
// step's word.
TEST_F(RpnProgram, AnErrorOnALaterLineStandsAtTheTextItNames) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string_view, Lines> cases[] = {
      {"XROM\n12\nLBL 12",
       {"prog.rpn:1:1: warning: XROM takes its operand from line 2",
        "prog.rpn:3:1: unexpected 'L', expecting ','"}},
      {"TONE\nEND",
       {"prog.rpn:1:1: warning: TONE takes its operand from line 2",
        "prog.rpn:2:1: unexpected register: END"}},
      {"RCL IND\nfoo",
       {"prog.rpn:1:1: warning: RCL takes its operand from line 2",
        "prog.rpn:2:1: unexpected register: foo"}},
      {"GTO\n\n\"A",
       {"prog.rpn:1:1: warning: GTO takes its operand from line 3",
        "prog.rpn:3:3: unexpected end of input, expecting '\"' or '\\'"}},
      {"XROM 9,\n\n300",
       {"prog.rpn:1:1: warning: XROM takes its operand from line 3",
        "prog.rpn:3:1: number does not fit in a byte: 300"}},
      {"RCL\n\n; note\n", {"prog.rpn:1:4: unexpected end of input, expecting \"ind\" or integer"}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(messages(text), expected) << text;
}

TEST_F(RpnProgram, ImportedAndLocalFunctionsAreCalledByName) {
  const auto pf = SemiMergedPostfix{Boxed<RpnOperand>(num(0x73))};
  const Program expected = program({
      call(9, 6, "PF", XROMMerge{std::nullopt, pf, " 05"}),
      RpnAlpha{bytes({5})},
      call(9, 6, "PF"),
      call(9, 1, "SEC"),
      RpnAlpha{bytes({3})},
      XROM{OpXROMLocal{"LOC", std::nullopt}},
      XROM{OpXROM{{20, 7}, std::pair(std::string("ADDR"), Language::RPN), std::nullopt}},
      END{},
  });
  EXPECT_EQ(steps(".import LIB.mod\n.local LOC\n.postfix PF (semi-merged-postfix X)\n"
                  "PF 5\nPF X\nSEC\nLOC\nXROM \"ADDR\"\nEND"),
            numbered(expected));
  // A numbered program: the step numbers count steps, not lines.
  EXPECT_EQ(steps(".import LIB\n01 SEC\n02 END"),
            numbered(program({call(9, 1, "SEC"), RpnAlpha{bytes({3})}, END{}})));
  // A header alone reads its files and gives no steps.
  EXPECT_EQ(steps(".import LIB\n.local X ; no program\n"), std::vector<NumberedStep>{});
  // A .local name hides the imported machine-code function.
  EXPECT_EQ(steps(".import LIB\n.local PF\nPF"),
            numbered(program({XROM{OpXROMLocal{"PF", std::nullopt}}})));
}

TEST_F(RpnProgram, ImportProblemsAreReportedAtTheModuleName) {
  using Lines = std::vector<std::string>;
  const auto missing = [this](const std::string& at, const std::string& file) {
    return "prog.rpn:" + at + ": unable to read XROM export file description file \"" + file +
           "\" (searched \"" + dir_ + "\")";
  };
  const std::pair<std::string_view, Lines> cases[] = {
      {".import NOPE\nEND", {missing("1:9", "NOPE.modexport")}},
      {".import T1,T2\nEND", {"prog.rpn:1:12: overlapping modules: T1 and T2 on XROM 8"}},
      {".import T1\n.import T2, T3\n",
       {"prog.rpn:2:9: overlapping modules: T1 and T2 and T3 on XROM 8",
        "prog.rpn:2:13: overlapping modules: T1 and T3 on XROM 9"}},
      {".import T2,T2", {"prog.rpn:1:12: overlapping modules: T2 and T2 on XROM 8"}},
      // The overlap check comes first and looks only at the files read.
      {".import NOPE,T1,T2", {"prog.rpn:1:17: overlapping modules: T1 and T2 on XROM 8"}},
      // Every missing file, in import order, before any parse error.
      {".import A\n.import LIB,B\n)",
       {missing("1:9", "A.modexport"), missing("2:13", "B.modexport")}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(messages(text), expected) << text;
}

TEST_F(RpnProgram, ParseRpnSearchesIncludesThenTheInstallRoot) {
  NutOptions options = defaultOptionsNut();
  common::Configuration<CPU> configuration{};
  configuration.installRoot = dir_;
  configuration.includeDir = "module-export";
  fs::create_directory(dir_ + "/module-export");
  fs::create_directory(dir_ + "/inc");
  ASSERT_TRUE(writeXROM(dir_ + "/module-export/M.modexport",
                        XROMDef{"M", {{{"F", Language::MCODE}, {0, PrimaryXROM{5, 1}}}}}));
  const std::string text = ".import M\nF";
  // The nodes name the source as given, with the step number as line and
  // the position of the instruction.
  const std::vector<NodeView> fromInstallRoot{
      {call(5, 1, "F"),
       assembler::RpnContext{"src/prog.rpn", 1, "", common::Pos<>{"src/prog.rpn", 2, 1}}}};
  EXPECT_EQ(view(parseRPN("src/prog.rpn", text, options, configuration).value().program),
            fromInstallRoot);
  ASSERT_TRUE(writeXROM(dir_ + "/inc/M.modexport",
                        XROMDef{"M", {{{"F", Language::MCODE}, {0, PrimaryXROM{6, 1}}}}}));
  options._optInclude = {dir_ + "/inc"};
  const auto found = parseRPN("src/prog.rpn", text, options, configuration).value().program;
  EXPECT_EQ(assembler::nodeInstr(found.front()), call(6, 1, "F"));
}

} // namespace
} // namespace parser_program_test
} // namespace vornale::translator::target::nut::rpn
