// The argument parsers that read expressions, with the real expression
// parser and the simulator's target description.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/parse_util.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/target/description.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::expression_argument_test {
namespace {

using namespace common::parse;

// The configuration is built on the first call and kept for the whole process, so each run below
// is lent the same one, and the pointers and views that lead to it stay valid.
const DebuggerConfig& nutConfig() {
  static const DebuggerConfig config = target::nut::newDebuggerConfig(
      translator::target::nut::defaultOptionsNut(),
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut()), {}, {}, {});
  return config;
}

// Shared by the parsers in both tables. Besides register names it decides how a `$` is read where
// value history is off: "$1" is then looked up as a register and refused.
const TargetRegisters& registers() { return expression::nutRegisterDescription(); }

// outcomeOf and argumentOf are templates that call valueText on whatever their parser yields, so a
// table entry for a parser with a new value type also needs an overload here.
std::string valueText(const Expression& e) { return expression::test::text(e); }
// Only the expression is rendered and the language in `first` is dropped, so the tables cannot
// notice a wrong language. ReadInTheRunsLanguage checks that part on its own.
std::string valueText(const LanguageExpression& read) { return valueText(read.second); }
std::string valueText(const LocationDesc& location) { return testing::describeLocation(location); }
std::string valueText(const Command& command) { return testing::describe(command); }
// The free text parsers yield plain strings. Passing them through unchanged keeps blanks, tabs and
// line feeds visible to the comparison.
std::string valueText(const std::string& text) { return text; }

// ---- One parser over one text, with the argument state lent -----------------

struct Outcome {
  // Decides how the other fields are read: `result` holds a value or an error text, and `rest` is
  // filled only on success.
  bool ok;
  std::string result; // the value, or the one-line error text with its position
  // Whether the parser had read input when it ended. For a failure this matters as much as the
  // text, because a choice goes on to its next alternative only after a failure that consumed
  // nothing.
  bool consumed;
  std::string rest; // the input after a success
  // Compares the four fields together, so a row also pins down consumption and the remaining
  // input. A parser that yields the right value but leaves a blank behind does not match.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when an EXPECT_EQ on outcomes
// fails. It has to stay in the namespace of Outcome, or the failure message falls back to a raw
// dump of the object.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "ok " : "failed ") << '"' << o.result << "\" "
      << (o.consumed ? "consumed" : "empty") << " rest \"" << o.rest << '"';
}

// Runs the parser alone, without asking it to reach the end of the text or skipping blanks in
// front of it. That is why "x+1  word" succeeds here with "word" left over and " 3" is refused by
// parseCondition. argumentOf shows the stricter behaviour of the runner.
template <typename P>
Outcome outcomeOf(const P& p, std::string_view text,
                  common::Language language = common::Language::C) {
  // Must outlive the parser call, since `input` holds only its address. The parsers find the run's
  // language through it.
  const ArgumentParserState state{nutConfig(), nullptr, language, nullptr};
  const Input input{text, Encoding::Utf8, "", 8, {}, &state};
  // The run works on pointers to the locals above, so everything that goes into the Outcome is
  // turned into strings of its own before they go out of scope.
  auto r = asParser(p)(State{&input, {}});
  // The remaining input is left out of a failure. Rows built with failsEmpty and failsConsumed
  // therefore tell failures apart by the error text and the consumed flag only.
  if (!r.ok())
    return {false, common::parserErrorTextSingleLinePos(toParseError(r.error, input)), r.consumed,
            ""};
  return {true, valueText(*r.value), r.consumed, std::string(r.state.rest())};
}

using Run = std::function<Outcome(std::string_view)>;
// Hides the parser's value type behind one signature, so that parsers of addresses, locations and
// commands fit in one table. The parser is moved into the closure, which then owns it for as long
// as the table lives.
template <typename P> Run runs(P p) {
  return [p = std::move(p)](std::string_view text) { return outcomeOf(p, text); };
}

// ---- The whole argument text through the runner -------------------------------

template <typename P> std::string argumentOf(const P& p, std::string_view text) {
  // The runner skips blanks in front of the argument and insists on its end: "   " is an empty
  // break argument, and "1, 2, 3" is refused at the second comma although a valid range comes
  // before it. Its error text carries no line and column, unlike that of outcomeOf.
  auto r = parseArgument(nutConfig(), nullptr, common::Language::C, p, text);
  return r ? valueText(*r) : "error: " + r.error();
}

using RunArgument = std::function<std::string(std::string_view)>;
// The counterpart of `runs` for whole arguments. The result is one string, so a row states either
// the command or the prefixed error.
template <typename P> RunArgument runsArgument(P p) {
  return [p = std::move(p)](std::string_view text) { return argumentOf(p, text); };
}

// Handed to parseCondition, which calls it with the breakpoint number and the condition, if one
// was written. The return type is spelled out because the lambda would otherwise yield a Condition
// and not the Command that the valueText overload takes.
const auto condition = [](BPId breakpoint, std::optional<WrittenCondition> written) -> Command {
  return Condition{breakpoint, std::move(written)};
};

// Sets the consumed flag, so it does not describe a parser that succeeds without reading. Such a
// row would have to write its Outcome out.
Outcome ok(std::string value, std::string rest = "") {
  return {true, std::move(value), true, std::move(rest)};
}
// For a failure after which a choice may still try another reading of the same text.
Outcome failsEmpty(std::string error) { return {false, std::move(error), false, ""}; }
// For a failure that ends an enclosing choice, such as a malformed number or an expression over a
// limit.
Outcome failsConsumed(std::string error) { return {false, std::move(error), true, ""}; }

struct Row {
  // Has to equal a key of parsers() letter by letter, since the test looks the parser up by this
  // text.
  std::string parser;
  std::string input;
  Outcome expected;
};

// The last two entries put a character before or after an expression. They show that the
// surrounding parser goes on at the right place and that positions count from the start of the
// whole text, not of the expression.
const std::map<std::string, Run>& parsers() {
  static const std::map<std::string, Run> table = {
      {"exprCodeAdr", runs(exprCodeAdr(registers()))},
      {"exprDataAdr", runs(exprDataAdr(registers()))},
      {"codeAddressExpression \"--\"", runs(codeAddressExpression(registers(), "--"))},
      {"parseExprHis", runs(parseExprHis(registers()))},
      {"parseBreakAddress", runs(parseBreakAddress(registers()))},
      {"parseClearArgument", runs(parseClearArgument(registers()))},
      {"parseBreakFunction", runs(parseBreakFunction())},
      {"parseCondition", runs(parseCondition(registers(), condition))},
      {"'[' then exprCodeAdr", runs(lexchar(U'[') >> exprCodeAdr(registers()))},
      {"exprCodeAdr then ','", runs(exprCodeAdr(registers()) << lexchar(U','))},
  };
  return table;
}

// What the expression parser expects where an expression should start.
const char* const noExpression = "expecting \"expression\" or '\"'";

// The position is "line:column", both counted from 1, as the one-line error text puts it in front
// of the message.
std::string at(std::string position, std::string error) { return position + ": " + error; }

TEST(ExpressionArguments, ParseAsTheTableSays) {
  // With value history off, the failed register lookup becomes the "unexpected" part of the
  // message, and the usual list of expected starts follows. The failure still consumes nothing.
  const std::string noHistory =
      "unexpected \"expected register symbol after '$', but got: 1\", " + std::string(noExpression);
  // Deep enough to pass the nesting limit. None of the parentheses is closed, yet the expected
  // error is the nesting one, so the limit is reported before the missing ends are.
  const std::string nested(300, '(');
  // Some numbers traced: 0x200 is 512 and 0x9007 is 36871, and the bank before the colon does not
  // show in the printed address. A breakpoint number is decimal, so "016" is 16. The error for
  // "3x==1" stands at 1:3, just behind the refused "3x". In "[ (1 + )" the stray parenthesis is in
  // column 8 but is reported at column 3, where the expression starts. In "a +\n\tb x" the tab
  // takes `b` to column 9 and so `x` to column 11.
  const std::vector<Row> rows = {
      // The expression ends where it cannot go on; the blanks after it go.
      {"exprCodeAdr", "x+1  word", ok("x+1", "word")},
      {"exprCodeAdr", "a + b c", ok("a+b", "c")},
      {"exprCodeAdr", "x", ok("x")},
      {"exprCodeAdr", ") x", failsEmpty(at("1:1", "unexpected ')', " + std::string(noExpression)))},
      {"exprCodeAdr", "",
       failsEmpty(at("1:1", "unexpected end of input, " + std::string(noExpression)))},
      {"exprCodeAdr", " x", ok("x")},
      // A refusal of the whole text counts as consumed: no other reading
      // of the argument is tried.
      {"exprCodeAdr", nested + "1", failsConsumed(at("1:1", "expression nested too deeply\n"))},
      // The address syntax: banked code addresses, plain data addresses.
      {"exprCodeAdr", "*3:0x200", ok("@512")},
      {"exprDataAdr", "*3:0x200", ok("@3", ":0x200")},
      {"codeAddressExpression \"--\"", "0x10 -- x", ok("16", "-- x")},
      {"codeAddressExpression \"--\"", "0x10--", ok("16", "--")},
      // Value history only where it is allowed.
      {"parseExprHis", "$1", ok("$1")},
      {"parseExprHis", "$2 + x y", ok("$2+x", "y")},
      {"exprDataAdr", "$1", failsEmpty(at("1:1", noHistory))},
      {"exprCodeAdr", "$1", failsEmpty(at("1:1", noHistory))},
      {"codeAddressExpression \"--\"", "$1", failsEmpty(at("1:1", noHistory))},
      {"parseBreakAddress", "$1", failsEmpty(at("1:1", noHistory))},
      // Break locations.
      {"parseBreakAddress", "main", ok("(SymbolLocation \"main\")")},
      {"parseBreakAddress", "main+4", ok("(AddressLocation \"main+4\" Nothing)")},
      {"parseBreakAddress", "0x100", ok("(AddressLocation \"256\" Nothing)")},
      {"parseBreakAddress", "(main)", ok("(SymbolLocation \"main\")")},
      {"parseBreakFunction", "main(x)", ok("(SymbolLocation \"main\")", "(x)")},
      // Clear takes an address as break does.
      {"parseClearArgument", "*0x10", ok("Clear (AddressLocation \"@16\" Nothing)")},
      {"parseClearArgument", "*2:0x9007", ok("Clear (AddressLocation \"@36871\" Nothing)")},
      {"parseClearArgument", "main", ok("Clear (SymbolLocation \"main\")")},
      {"parseBreakFunction", "", failsEmpty(at("1:1", "unexpected end of input"))},
      // Conditions: a breakpoint number, then an expression if one starts.
      {"parseCondition", "3", ok("Condition (BPNo 3) Nothing")},
      {"parseCondition", "3   ", ok("Condition (BPNo 3) Nothing")},
      {"parseCondition", "3 x > 5", ok("Condition (BPNo 3) (Just \"x > 5\" \"x>5\")")},
      {"parseCondition", "3   x  >  5  ", ok("Condition (BPNo 3) (Just \"x  >  5\" \"x>5\")")},
      {"parseCondition", "3 x==1", ok("Condition (BPNo 3) (Just \"x==1\" \"x==1\")")},
      {"parseCondition", "3x==1", failsConsumed(at("1:3", "invalid number \"3x\"\n"))},
      {"parseCondition", "0x10 e", failsConsumed(at("1:5", "invalid number \"0x10\"\n"))},
      {"parseCondition", "016 e", ok("Condition (BPNo 16) (Just \"e\" \"e\")")},
      {"parseCondition", "3 $1 > 0", ok("Condition (BPNo 3) (Just \"$1 > 0\" \"$1>0\")")},
      {"parseCondition", "0", ok("Condition (BPNo 0) Nothing")},
      {"parseCondition", "3)", ok("Condition (BPNo 3) Nothing", ")")},
      {"parseCondition", "",
       failsEmpty(at("1:1", "unexpected end of input, expecting breakpoint number"))},
      {"parseCondition", "x", failsEmpty(at("1:1", "unexpected 'x', expecting breakpoint number"))},
      {"parseCondition", " 3",
       failsEmpty(at("1:1", "unexpected space, expecting breakpoint number"))},
      {"parseCondition", "0x", failsConsumed(at("1:3", "invalid number \"0x\"\n"))},
      // Positions: true lines and columns after an expression over a line
      // feed and a tab; an error inside an expression at its start.
      {"exprCodeAdr then ','", "a +\n\tb x",
       failsConsumed(at("2:11", "unexpected 'x', expecting ','"))},
      {"exprCodeAdr then ','", "a\t,", ok("a")},
      {"'[' then exprCodeAdr", "[ (1 + )",
       failsConsumed(at("1:3", "unexpected ')', expecting \"sizeof\", \"value\", '(' or '*'"))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parser + " on \"" + row.input + "\"");
    const auto parser = parsers().find(row.parser);
    // An unknown name ends the test here, before the end iterator could be dereferenced. A
    // mismatch in the comparison below lets the remaining rows run.
    ASSERT_NE(parser, parsers().end());
    EXPECT_EQ(parser->second(row.input), row.expected);
  }
}

// The language of the result comes from the argument state and not from the text: "(int)x" is
// accepted under C and under Assembly, and each result carries the language of its run.
TEST(ExpressionArguments, ReadInTheRunsLanguage) {
  const auto languageOf = [](common::Language language, std::string_view text) {
    const ArgumentParserState state{nutConfig(), nullptr, language, nullptr};
    const Input input{text, Encoding::Utf8, "", 8, {}, &state};
    auto r = exprCodeAdr(registers())(State{&input, {}});
    // A failed parse becomes nullopt, which equals no language, so the comparisons below fail
    // cleanly instead of reading a value that is not there.
    return r.ok() ? std::optional(r.value->first) : std::nullopt;
  };
  EXPECT_EQ(languageOf(common::Language::C, "(int)x"), common::Language::C);
  EXPECT_EQ(languageOf(common::Language::RPN, "x"), common::Language::RPN);
  EXPECT_EQ(languageOf(common::Language::Assembly, "(int)x"), common::Language::Assembly);
  EXPECT_EQ(languageOf(common::Language::Assembly, "x"), common::Language::Assembly);
}

TEST(ExpressionArguments, RefuseATooLongExpressionWithItsMessage) {
  // Each "+1" adds two characters and two tokens to the first "1", so the chain has one token per
  // character. The loop stops at the first length above twice the limit, which puts the token
  // count well past it too.
  std::string chain = "1";
  while (chain.size() <= 2 * expression::maxExpressionTokens)
    chain += "+1";
  // As with too deep nesting, the refusal concerns the whole text: it is placed at 1:1 and counts
  // as consumed, so no alternative hides the message.
  EXPECT_EQ(outcomeOf(exprCodeAdr(registers()), chain),
            failsConsumed(at("1:1", "expression too long\n")));
}

// ---- Break, condition, disassemble and free text through the runner -----------

struct ArgumentRow {
  // A key of argumentParsers(), which is a different table from the one that Row names.
  std::string parser;
  std::string input;
  std::string expected; // the command, or "error: " and the runner's text
};

// The break parser appears twice, without and with a preset attribute. The second entry shows that
// preset attributes are kept and that a condition is added behind them.
const std::map<std::string, RunArgument>& argumentParsers() {
  static const std::map<std::string, RunArgument> table = {
      {"parseBreakArgument []", runsArgument(parseBreakArgument(registers(), {}))},
      {"parseBreakArgument [Temporary]",
       runsArgument(parseBreakArgument(registers(), {TemporaryBreakpoint{}}))},
      {"parseCondition", runsArgument(parseCondition(registers(), condition))},
      {"disassemblerArgument", runsArgument(disassemblerArgument(registers()))},
      {"parseStringSpace", runsArgument(parseStringSpace())},
      {"parseStringSpaceOrEmpty", runsArgument(parseStringSpaceOrEmpty())},
  };
  return table;
}

TEST(ArgumentsWithExpressions, ParseAsTheTableSays) {
  // A break command prints its attributes, its location and a third field, which
  // parseBreakArgument leaves empty; hence the last Nothing in these rows.
  const std::string here = "Break [] (BreakHere Nothing) Nothing";
  const std::string atMain = "Break [] (SymbolLocation \"main\") Nothing";
  // 0x100 is 256 and 0x200 is 512. The three spellings that share this text differ only in the
  // blanks around the comma.
  const std::string range = "DataDisassemble \"256\" \"512\" False False";
  // The same message as for an empty expression in the first table, but without a position, since
  // it comes from the runner.
  const std::string noExpressionAtEnd =
      "error: unexpected end of input, " + std::string(noExpression);
  const std::vector<ArgumentRow> rows = {
      // Locations
      {"parseBreakArgument []", "", here},
      {"parseBreakArgument []", "   ", here},
      {"parseBreakArgument []", "12", "Break [] (FileLocation Nothing 12) Nothing"},
      {"parseBreakArgument []", "file.c:12",
       "Break [] (FileLocation (Just \"file.c\") 12) Nothing"},
      {"parseBreakArgument []", "`lbl`", "Break [] (SymbolLocation \"lbl\") Nothing"},
      {"parseBreakArgument []", "`if` if x",
       "Break [BreakpointCondition \"x\" \"x\"] (SymbolLocation \"if\") Nothing"},
      {"parseBreakArgument []", "main", atMain},
      {"parseBreakArgument []", "main+4", "Break [] (AddressLocation \"main+4\" Nothing) Nothing"},
      {"parseBreakArgument []", "0x100",
       "error: unexpected end of input, expecting ':', invalid number \"0x100\"\n"},
      {"parseBreakArgument []", "0256", "Break [] (FileLocation Nothing 256) Nothing"},
      {"parseBreakArgument []", "*0x100", "Break [] (AddressLocation \"@256\" Nothing) Nothing"},
      // Conditions
      {"parseBreakArgument []", "if x == 1",
       "Break [BreakpointCondition \"x == 1\" \"x==1\"] (BreakHere Nothing) Nothing"},
      {"parseBreakArgument []", "main ifx",
       "Break [BreakpointCondition \"x\" \"x\"] (SymbolLocation \"main\") Nothing"},
      {"parseBreakArgument []", "12 IF $1",
       "Break [BreakpointCondition \"$1\" \"$1\"] (FileLocation Nothing 12) Nothing"},
      {"parseBreakArgument [Temporary]", "main if x",
       "Break [TemporaryBreakpoint,BreakpointCondition \"x\" \"x\"] (SymbolLocation \"main\") "
       "Nothing"},
      {"parseBreakArgument [Temporary]", "",
       "Break [TemporaryBreakpoint] (BreakHere Nothing) Nothing"},
      // Failures
      {"parseBreakArgument []", "main if", noExpressionAtEnd},
      {"parseBreakArgument []", "main if )", "error: unexpected ')', " + std::string(noExpression)},
      {"parseBreakArgument []", "`lbl", "error: unexpected end of input, expecting '\\' or '`'"},
      {"parseBreakArgument []", "`lbl main",
       "error: unexpected end of input, expecting '\\' or '`'"},
      {"parseBreakArgument []", "12x",
       "error: unexpected end of input, expecting ':', invalid number \"12x\"\n"},
      {"parseBreakArgument []", "*)",
       "error: unexpected '*', expecting \"if\", break location or end of input"},
      // A file name that fails further on leaves nothing expected here.
      {"parseBreakArgument []", ")", "error: unexpected ')', expecting \"if\" or end of input"},
      {"parseBreakArgument []", "main x",
       "error: unexpected 'x', expecting \"if\" or end of input"},
      // The argument of condition
      {"parseCondition", "3", "Condition (BPNo 3) Nothing"},
      {"parseCondition", "3 )",
       "error: unexpected ')', expecting \"expression\", '\"' or end of input"},
      {"parseCondition", "3)",
       "error: unexpected ')', expecting \"expression\", '\"', end of input or the rest of "
       "breakpoint number"},
      // Disassembly ranges
      {"disassemblerArgument", "0x100, 0x200", range},
      {"disassemblerArgument", "0x100,0x200", range},
      {"disassemblerArgument", "0x100 ,\t0x200 ", range},
      {"disassemblerArgument", "a, b", "DataDisassemble \"a\" \"b\" False False"},
      {"disassemblerArgument", "0x100", "DataDisassemble \"256\" null EndOfFunction False False"},
      {"disassemblerArgument", "0x100,+0x10",
       "DataDisassemble \"256\" \"16\" EndLength False False"},
      {"disassemblerArgument", "0x100,++2", "DataDisassemble \"256\" \"+2\" EndLength False False"},
      {"disassemblerArgument", "1, 2, 3", "error: unexpected ',', expecting end of input"},
      {"disassemblerArgument", "", noExpressionAtEnd},
      {"disassemblerArgument", "1,",
       "error: unexpected end of input, expecting \"expression\", '\"' or '+'"},
      {"disassemblerArgument", "1,+", noExpressionAtEnd},
      // Free text
      {"parseStringSpace", "  hello  world  ", "hello  world  "},
      {"parseStringSpace", "a\tb\nc", "a\tb\nc"},
      {"parseStringSpace", "", "error: unexpected end of input, expecting character"},
      {"parseStringSpaceOrEmpty", "", ""},
      {"parseStringSpaceOrEmpty", " x ", "x "},
  };
  for (const ArgumentRow& row : rows) {
    SCOPED_TRACE(row.parser + " on \"" + row.input + "\"");
    const auto parser = argumentParsers().find(row.parser);
    ASSERT_NE(parser, argumentParsers().end());
    // Compares the exact text, so the order of the expected items and the line feed that ends some
    // of the messages count as well.
    EXPECT_EQ(parser->second(row.input), row.expected);
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::expression_argument_test
