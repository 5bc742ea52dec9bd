/*
 * Runs the argument grammars over short texts and compares the value or error, whether input was
 * consumed, and the text left over with tables of expected outcomes. A row names its grammar by a
 * string; expectRows looks that up in parsers(), whose entries hide the different value types by
 * turning results into text with valueText. The table tests call a grammar directly through
 * outcomeOf, so unread input stays visible. The runner tests go through parseArgument instead,
 * which skips leading blanks and demands the whole text. A grammar with a new value type needs a
 * valueText overload before it can enter the map.
 */
#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/show.hpp"
#include "common/utf8.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace vornale::debugger::kernel::interaction {
namespace {

using namespace common::parse;

// ---- Texts of values --------------------------------------------------------

std::string valueText(std::int64_t n) { return std::to_string(n); }
// Prints all digits whatever the size, so the rows for natural and decimal can expect
// 18446744073709551617, which no 64-bit integer holds.
std::string valueText(const common::Integer& n) { return n.get_str(); }
std::string valueText(const std::string& s) { return s; }
// Wraps the character in a string of length one because the encoder takes a string; the lexchar
// rows then compare plain UTF-8 text such as ":".
std::string valueText(char32_t c) { return common::encodeUtf8(std::u32string(1, c)); }
std::string valueText(Unit) { return "()"; }
std::string valueText(bool b) { return b ? "True" : "False"; }
std::string valueText(common::Language language) { return common::show(language); }
std::string valueText(Interpreter interpreter) { return common::show(interpreter); }
std::string valueText(const BPId& id) { return "BPNo " + common::show(id); }
std::string valueText(const Command& command) { return testing::describe(command); }
std::string valueText(const LocationDesc& location) { return testing::describeLocation(location); }
// The text keeps how the setting was given as well as its value, so "(Auto C)" and "(Explicit C)"
// count as different results for the same language.
template <typename T> std::string valueText(const AutoWrapper<T>& wrapper) {
  return testing::describeWrapper(wrapper);
}
// Must stand below the overloads for standard and built-in types: argument-dependent lookup does
// not reach this namespace for a std::string item, so the call inside finds just what is declared
// above.
template <typename T> std::string valueText(const std::vector<T>& items) {
  std::string out = "[";
  // The opening bracket alone has size 1, so the first item gets no separator: items a and b give
  // "[a", then "[a, b", then "[a, b]".
  for (const T& item : items)
    out += (out.size() > 1 ? ", " : "") + valueText(item);
  return out + "]";
}

// ---- One parser over one text, without the runner --------------------------

struct Outcome {
  bool ok;
  std::string result; // the value, or the one-line error text
  // Set for failures too, where it tells whether a fallback may still apply. An optional count
  // over "word" fails to read a number without consuming and falls back to 1, while "0x" has
  // already consumed its prefix and ends in an error.
  bool consumed;
  std::string rest; // the input after a success
  // Compares all four fields, so a row has to state consumption and leftover text besides the
  // value. A grammar that yields the right value but leaves different text behind fails its row.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so the name, the
// signature and the namespace shared with Outcome must stay. Without it the report would show the
// bytes of the struct instead of its texts.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "ok " : "failed ") << '"' << o.result << "\" "
      << (o.consumed ? "consumed" : "empty") << " rest \"" << o.rest << '"';
}

// The grammars that read an expression (clear's address) find the
// configuration in the input's environment.
template <typename P> Outcome outcomeOf(const P& p, std::string_view text) {
  // The state and the input are locals that the parser reaches through pointers, so both must be
  // declared before the parse and live until its result has been turned into strings.
  const ArgumentParserState state{interpreter::console::testing::nutConfig(), nullptr,
                                  common::Language::C, nullptr};
  const Input input{text, Encoding::Utf8, "", 8, {}, &state};
  // Starts the parser at the first character, with no skipping of blanks before it and no check
  // for the end after it. That is why an optional count over " 3" yields the default 1 and leaves
  // " 3" unread.
  auto r = asParser(p)(State{&input, {}});
  // A failure reports an empty rest, so rows for failures can check the message and the
  // consumption but not the place where the parser stopped.
  if (!r.ok())
    return {false, common::parserErrorTextSingleLine(toParseError(r.error, input)), r.consumed, ""};
  // The rest is copied into a string, so the Outcome owns its text and does not depend on the
  // local input.
  return {true, valueText(*r.value), r.consumed, std::string(r.state.rest())};
}

using Run = std::function<Outcome(std::string_view)>;
// Stores the parser by value inside the closure, so a grammar built on the spot, such as
// parseOptCount(1, countOf), lives as long as the table entry that runs it.
template <typename P> Run runs(P p) {
  return [p = std::move(p)](std::string_view text) { return outcomeOf(p, text); };
}

// These builders hand back what the grammar gives them, so a row shows the parsed parts themselves
// instead of a command made from them.
const auto countOf = [](std::int64_t n) { return n; };
const auto idsOf = [](std::vector<BPId> ids) { return ids; };
// An id and a count have different types, so both become strings to fit one list: "2 5" is shown
// as "[BPNo 2, 5]".
const auto ignoreOf = [](BPId id, std::int64_t n) {
  return std::vector<std::string>{valueText(id), valueText(n)};
};

// The builders that the console passes to the parametrised grammars.
const auto selectFrame = [](FrameSelectionSpec spec) -> Command {
  return SelectFrame{Silent{false}, std::move(spec)};
};
// Goes to the same grammar as selectFrame. Equal input "3 main" must give the same level and
// function in both commands, which shows that the grammar leaves the kind of command to its
// builder.
const auto infoFrame = [](FrameSelectionSpec spec) -> Command {
  return StackInfoFrame{std::move(spec)};
};
const auto file = [](std::optional<std::string> path) -> Command {
  return ExecFile{true, std::move(path)};
};
// Differs from the builder above just in the flag, which the expected texts show as "ExecFile
// True" and "ExecFile False".
const auto execFile = [](std::optional<std::string> path) -> Command {
  return ExecFile{false, std::move(path)};
};
const auto cd = [](std::string path) -> Command { return Set{WorkingDirectory{std::move(path)}}; };
const auto logFile = [](std::string path) -> Command { return Set{LogFile{std::move(path)}}; };
const auto source = [](std::string path, std::vector<std::string> arguments) -> Command {
  return Source{false, std::move(path), std::move(arguments)};
};
// The command needs its qualifier, since a plain Run inside this unnamed namespace means the
// function type declared above.
const auto run = [](std::vector<std::string> arguments) -> Command {
  return interaction::Run{"", std::move(arguments), true};
};
const auto stackListFrames = [](Full full, std::optional<FrameRange> frames) -> Command {
  return StackListFrames{full, frames};
};

// Built on the first call and kept for the whole run. Each key also names the argument or builder
// of its grammar, as in "parseOptCount 1", and must match the first field of a row letter for
// letter.
const std::map<std::string, Run>& parsers() {
  static const std::map<std::string, Run> table = {
      {"sc", runs(sc())},
      {"identifier", runs(identifier())},
      {"word", runs(word())},
      {"lexchar ':'", runs(lexchar(U':'))},
      {"lexchar 'a'", runs(lexchar(U'a'))},
      {"parsePathList", runs(parsePathList())},
      {"natural", runs(natural())},
      {"decint", runs(decint())},
      {"parseInt", runs(parseInt())},
      {"decimal", runs(decimal())},
      {"parseOptCount 1", runs(parseOptCount(1, countOf))},
      {"parseBPNo", runs(parseBPNo())},
      {"parseBreakOptId", runs(parseBreakOptId(idsOf))},
      {"parseIgnore", runs(parseIgnore(ignoreOf))},
      {"symbol \"--thread\"", runs(symbol("--thread"))},
      {"symbol \"on\"", runs(symbol("on"))},
      {"symbol \"mi\"", runs(symbol("mi"))},
      {"symbol \"\"", runs(symbol(""))},
      {"symbolPrime \"on\"", runs(symbolPrime("on"))},
      {"symbolPrime \"off\"", runs(symbolPrime("off"))},
      {"symbolPrime \"on\" or \"off\"", runs(symbolPrime("on") | symbolPrime("off"))},
      {"symbolPrime \"if\"", runs(symbolPrime("if"))},
      {"parseLanguage", runs(parseLanguage())},
      {"parseLanguageAuto", runs(parseLanguageAuto())},
      {"parseEncoding", runs(parseEncoding())},
      {"parseInterpreter", runs(parseInterpreter())},
      {"parseBool", runs(parseBool())},
      {"parseSelectFrame", runs(parseSelectFrame(selectFrame))},
      {"parseSelectFrame info", runs(parseSelectFrame(infoFrame))},
      {"parseFileLine", runs(parseFileLine())},
      {"parseClearArgument", runs(parseClearArgument(expression::nutRegisterDescription()))},
      {"filepath", runs(filepath())},
      {"parseMaybeFile file", runs(parseMaybeFile(file))},
      {"parseMaybeFile exec-file", runs(parseMaybeFile(execFile))},
      {"parseFilepath cd", runs(parseFilepath(cd))},
      {"parseFilepath log", runs(parseFilepath(logFile))},
      {"parseFilepathAndArgs", runs(parseFilepathAndArgs(source))},
      {"parseCommandLine", runs(parseCommandLine(run))},
      {"parseDirs", runs(parseDirs())},
      {"parseBacktraceArgs", runs(parseBacktraceArgs(stackListFrames))},
  };
  return table;
}

// The first field is a key of parsers(), not the name of a function to be called; the input is
// passed on exactly as written, blanks included.
struct Row {
  std::string parser;
  std::string input;
  Outcome expected;
};

// The defaults describe the common case in which the grammar takes the whole text. Blanks after a
// token count as taken, so "42   word" leaves "word" and not "   word".
Outcome ok(std::string value, std::string rest = "", bool consumed = true) {
  return {true, std::move(value), consumed, std::move(rest)};
}
// For a success that took nothing. The rest must then be the whole input again, as with "word" for
// an optional count.
Outcome okEmpty(std::string value, std::string rest = "") {
  return ok(std::move(value), std::move(rest), false);
}
// For a failure at the first character or one that gave its input back. The latter occurs in
// parseFileLine over "main.c:x", which reads a file name and a colon before it fails.
Outcome failsEmpty(std::string error) { return {false, std::move(error), false, ""}; }
// For a failure after input was taken for good, for example the prefix of "0x" or a number that
// was read in full and then refused.
Outcome failsConsumed(std::string error) { return {false, std::move(error), true, ""}; }
// The refusal of a file's line past what a line number holds.
std::string pastLine(const std::string& line) {
  // The bound is the largest std::int64_t, which lineNumber passes on as its limit. The newline
  // belongs to the text: in these tables messages raised by a grammar itself end in one, while the
  // "unexpected ..., expecting ..." texts do not.
  return "line number " + line + " is out of range (0 to 9223372036854775807)\n";
}

// These two behave differently: the no-break space counts as a blank and ends a word, whereas the
// line separator does not and becomes part of one.
const char* const nbsp = "\u00A0";
const char* const lineSeparator = "\u2028";

// Covers the small grammars from which the larger ones are made. In keyword errors the unexpected
// part runs up to the first character that does not match: "mx" against "mi" is quoted whole, but
// "ON" against "on" stops at 'O'. A keyword does not check what follows it, so "onward" gives "on"
// and leaves "ward".
const std::vector<Row>& rows() {
  // Literals read by decint follow their prefix: "017" is 1*8+7 = 15, and "09" stops after 0
  // because 9 is no octal digit. Breakpoint numbers are plain decimal, so "010" means 10 there.
  // The large inputs sit next to powers of two: 18446744073709551617 is 2^64+1, whose low 64 bits
  // are 1, so a cut value would look like a valid number; 0x8000000000000000 is 2^63, one past the
  // largest value held.
  static const std::vector<Row> table = {
      // White space and identifiers
      {"sc", "", okEmpty("()")},
      {"sc", " \t\r\n\v\fx", ok("()", "x")},
      {"sc", std::string(nbsp) + "\u3000\u2000\u205Fx", ok("()", "x")},
      {"sc", std::string(lineSeparator) + "x", okEmpty("()", std::string(lineSeparator) + "x")},
      {"sc", "\u0085\u200B\uFEFF", okEmpty("()", "\u0085\u200B\uFEFF")},
      {"identifier", "", failsEmpty("unexpected end of input")},
      {"identifier", " name", failsEmpty("unexpected space")},
      {"identifier", "name  second", ok("name", "second")},
      {"identifier", "name\t\r\n", ok("name", "")},
      {"identifier", "_1a.", ok("_1a", ".")},
      {"identifier", "main::x", ok("main", "::x")},
      {"identifier", "7up", failsEmpty("unexpected '7'")},
      {"identifier", "$x", failsEmpty("unexpected '$'")},
      {"identifier", "e\u0301 x", ok("e\u0301", "x")},
      {"identifier", std::string("a") + nbsp + "b", ok("a", "b")},
      {"identifier", std::string("a") + lineSeparator + "b",
       ok("a", std::string(lineSeparator) + "b")},
      {"identifier", "\u03BB\u03CC\u03B3\u03BF\u03C2", ok("\u03BB\u03CC\u03B3\u03BF\u03C2")},
      {"identifier", "\u0441\u043B\u043E\u0432\u043E", ok("\u0441\u043B\u043E\u0432\u043E")},
      {"identifier", "_", ok("_")},
      // Words, characters and path lists
      {"word", "first  second", ok("first", "second")},
      {"word", " first", failsEmpty("unexpected space")},
      {"word", "", failsEmpty("unexpected end of input")},
      {"word", "\"a b\"", ok("\"a", "b\"")},
      {"word", "\tx", failsEmpty("unexpected tab")},
      {"word", "\nx", failsEmpty("unexpected newline")},
      {"word", std::string(nbsp) + "x", failsEmpty("unexpected non-breaking space")},
      {"word", std::string(lineSeparator) + "x", ok(std::string(lineSeparator) + "x")},
      {"lexchar ':'", "::", ok(":", ":")},
      {"lexchar ':'", ": x", ok(":", "x")},
      {"lexchar ':'", " :", failsEmpty("unexpected space, expecting ':'")},
      {"lexchar ':'", "", failsEmpty("unexpected end of input, expecting ':'")},
      {"lexchar 'a'", "A", failsEmpty("unexpected 'A', expecting 'a'")},
      {"parsePathList", "a:b", ok("[a, b]")},
      {"parsePathList", "a::b", ok("[a, ., b]")},
      {"parsePathList", ":", ok("[., .]")},
      {"parsePathList", "src", ok("[src]")},
      {"parsePathList", "src:", ok("[src, .]")},
      {"parsePathList", "a: b", ok("[a, .]", "b")},
      {"parsePathList", "", failsEmpty("unexpected end of input")},
      // Number literals
      {"decint", "42   word", ok("42", "word")},
      {"decint", "0x1F", ok("31")},
      {"decint", "0X1f", ok("31")},
      {"decint", "0b101", ok("5")},
      {"decint", "0B11", ok("3")},
      {"decint", "017", ok("15")},
      {"decint", "0", ok("0")},
      {"decint", "010", ok("8")},
      {"decint", "09", ok("0", "9")},
      {"decint", "0x", failsConsumed("unexpected end of input, expecting hexadecimal digit")},
      {"decint", "0xg", failsConsumed("unexpected 'g', expecting hexadecimal digit")},
      {"decint", "0b2", failsConsumed("unexpected '2', expecting binary digit")},
      {"decint", "-5", failsEmpty("unexpected '-', expecting '0' or integer")},
      {"decint", " 5", failsEmpty("unexpected space, expecting '0' or integer")},
      {"decint", "12abc", ok("12", "abc")},
      // A number past what the argument holds is refused, never cut.
      {"decint", "18446744073709551617",
       failsConsumed("number 18446744073709551617 is out of range (0 to 9223372036854775807)\n")},
      {"decint", "9223372036854775807", ok("9223372036854775807")},
      {"decint", "9223372036854775808",
       failsConsumed("number 9223372036854775808 is out of range (0 to 9223372036854775807)\n")},
      {"decint", "0x8000000000000000",
       failsConsumed("number 9223372036854775808 is out of range (0 to 9223372036854775807)\n")},
      {"decint", "18446744073709551616",
       failsConsumed("number 18446744073709551616 is out of range (0 to 9223372036854775807)\n")},
      {"parseInt", "0x10000000000000001",
       failsConsumed("number 18446744073709551617 is out of range (0 to 9223372036854775807)\n")},
      {"parseInt", "0xg", failsConsumed("unexpected 'g', expecting hexadecimal digit")},
      {"natural", "18446744073709551617", ok("18446744073709551617")},
      {"natural", "0x10000000000000001 z", ok("18446744073709551617", "z")},
      {"natural", "", failsEmpty("unexpected end of input, expecting '0' or integer")},
      {"decimal", "0x12", ok("0", "x12")},
      {"decimal", "007 x", ok("7", "x")},
      {"decimal", "18446744073709551617", ok("18446744073709551617")},
      {"decimal", "\u0663", failsEmpty("unexpected '\u0663', expecting decimal integer")},
      {"decimal", "", failsEmpty("unexpected end of input, expecting decimal integer")},
      // Counts and breakpoint numbers
      {"parseOptCount 1", "", okEmpty("1")},
      {"parseOptCount 1", "3", ok("3")},
      {"parseOptCount 1", "word", okEmpty("1", "word")},
      {"parseOptCount 1", " 3", okEmpty("1", " 3")},
      {"parseOptCount 1", "0x",
       failsConsumed("unexpected end of input, expecting hexadecimal digit")},
      {"parseBPNo", "2", ok("BPNo 2")},
      {"parseBPNo", "0", ok("BPNo 0")},
      {"parseBPNo", "a", failsEmpty("unexpected 'a', expecting breakpoint number")},
      {"parseBPNo", "18446744073709551615",
       failsConsumed(
           "breakpoint number 18446744073709551615 is out of range (0 to 9223372036854775807)\n")},
      {"parseBPNo", "9223372036854775807", ok("BPNo 9223372036854775807")},
      {"parseIgnore", "2 9223372036854775808",
       failsConsumed("number 9223372036854775808 is out of range (0 to 9223372036854775807)\n")},
      {"parseBreakOptId", "", okEmpty("[]")},
      {"parseBreakOptId", "7", ok("[BPNo 7]")},
      {"parseBreakOptId", "1 2", ok("[BPNo 1]", "2")},
      {"parseBreakOptId", "1-3", ok("[BPNo 1]", "-3")},
      {"parseBreakOptId", "0b", failsConsumed("invalid number \"0b\"\n")},
      {"parseBreakOptId", "08", ok("[BPNo 8]")},
      {"parseBPNo", "010", ok("BPNo 10")},
      {"parseBPNo", "0x10", failsConsumed("invalid number \"0x10\"\n")},
      {"parseIgnore", "2 5", ok("[BPNo 2, 5]")},
      {"parseIgnore", "", failsEmpty("unexpected end of input, expecting ignore count")},
      {"parseIgnore", "x", failsEmpty("unexpected 'x', expecting ignore count")},
      {"parseIgnore", "2",
       failsConsumed(
           "unexpected end of input, expecting '0', integer or the rest of breakpoint number")},
      {"parseIgnore", "2 y", failsConsumed("unexpected 'y', expecting '0' or integer")},
      // Keywords
      {"symbol \"--thread\"", "--thread 3", ok("--thread", "3")},
      {"symbol \"--thread\"", "--thread\t\n3", ok("--thread", "3")},
      {"symbol \"--thread\"", "--thread-group", ok("--thread", "-group")},
      {"symbol \"on\"", "ON", failsEmpty("unexpected 'O', expecting \"on\"")},
      {"symbol \"on\"", "onward", ok("on", "ward")},
      {"symbol \"mi\"", "mx", failsEmpty("unexpected \"mx\", expecting \"mi\"")},
      {"symbol \"mi\"", "m", failsEmpty("unexpected 'm', expecting \"mi\"")},
      {"symbol \"mi\"", "", failsEmpty("unexpected end of input, expecting \"mi\"")},
      {"symbol \"\"", "  x", ok("", "x")},
      {"symbol \"\"", "x", okEmpty("", "x")},
      {"symbolPrime \"on\"", "ON", ok("ON")},
      {"symbolPrime \"on\"", "On x", ok("On", "x")},
      {"symbolPrime \"off\"", "Of", failsEmpty("unexpected \"Of\", expecting \"off\"")},
      {"symbolPrime \"on\" or \"off\"", "x",
       failsEmpty("unexpected 'x', expecting \"off\" or \"on\"")},
      {"symbolPrime \"if\"", "\u0131f", ok("\u0131f")},
      {"symbolPrime \"if\"", "IF", ok("IF")},
      {"symbolPrime \"if\"", "\u0130f", failsEmpty("unexpected '\u0130', expecting \"if\"")},
      // Languages: the longest name, in any letter case
      {"parseLanguage", "asm", ok("Assembly")},
      {"parseLanguage", "ASM", ok("Assembly")},
      {"parseLanguage", "Asm", ok("Assembly")},
      {"parseLanguage", "c", ok("C")},
      {"parseLanguage", "C", ok("C")},
      {"parseLanguage", "c++", ok("CPP")},
      {"parseLanguage", "C++  ", ok("CPP")},
      {"parseLanguage", "c+", ok("C", "+")},
      {"parseLanguage", "cobol", ok("C", "obol")},
      {"parseLanguage", "rpn", failsEmpty("unexpected 'r', expecting \"asm\", \"c++\" or 'c'")},
      {"parseLanguage", "assembly",
       failsEmpty("unexpected \"ass\" or 'a', expecting \"asm\", \"c++\" or 'c'")},
      {"parseLanguage", "as",
       failsEmpty("unexpected \"as\" or 'a', expecting \"asm\", \"c++\" or 'c'")},
      {"parseLanguage", "",
       failsEmpty("unexpected end of input, expecting \"asm\", \"c++\" or 'c'")},
      // Interpreters
      {"parseInterpreter", "mi", ok("MI")},
      {"parseInterpreter", "MI", ok("MI")},
      {"parseInterpreter", "console", ok("Console")},
      {"parseInterpreter", "Console x", ok("Console", "x")},
      {"parseInterpreter", "mi2", ok("MI", "2")},
      {"parseInterpreter", "tui", failsEmpty("unexpected 't', expecting interpreter name")},
      {"parseInterpreter", "", failsEmpty("unexpected end of input, expecting interpreter name")},
      // On/off values and numbers
      {"parseBool", "on", ok("True")},
      {"parseBool", "ON", ok("True")},
      {"parseBool", "On", ok("True")},
      {"parseBool", "off", ok("False")},
      {"parseBool", "OFF ", ok("False")},
      {"parseBool", "1", ok("True")},
      {"parseBool", "5", ok("True")},
      {"parseBool", "0000000000000000000000000000000000000001", ok("True")},
      {"parseBool", "1000000000000000000000000000000000000000", ok("True")},
      {"parseBool", "0", ok("False")},
      {"parseBool", "00", ok("False")},
      {"parseBool", "0x0", ok("False")},
      {"parseBool", "onward", ok("True", "ward")},
      {"parseBool", "yes", failsEmpty("unexpected 'y', expecting \"on\" or \"off\"")},
      {"parseBool", "-1", failsEmpty("unexpected '-', expecting \"on\" or \"off\"")},
      {"parseBool", "", failsEmpty("unexpected end of input, expecting \"on\" or \"off\"")},
      {"parseBool", "of", failsEmpty("unexpected \"of\" or 'o', expecting \"on\" or \"off\"")},
      {"parseBool", "0x", failsConsumed("unexpected end of input, expecting hexadecimal digit")},
  };
  return table;
}

// Serves several tables, so it depends on nothing but the rows it is given and the shared map of
// parsers.
void expectRows(const std::vector<Row>& table) {
  for (const Row& row : table) {
    // All rows fail at the same source line below, so the trace is what tells which parser and
    // input were at fault.
    SCOPED_TRACE(row.parser + " on \"" + row.input + "\"");
    const auto parser = parsers().find(row.parser);
    // A misspelt parser name ends the function here, before the iterator is dereferenced, and the
    // rows after it do not run. Both calls return the same static map, which is what makes the two
    // iterators comparable.
    ASSERT_NE(parser, parsers().end());
    // A mismatch is recorded and the loop goes on, so one run reports each wrong row of the table.
    EXPECT_EQ(parser->second(row.input), row.expected);
  }
}

TEST(ArgumentLexemes, ParseAsTheTableSays) { expectRows(rows()); }

// The settings that take "auto" or a value; the architecture, which needs
// the target description, is tested with it.
TEST(AutoArguments, ParseAsTheTableSays) {
  // The keyword yields an encoding too, so the text carries both the choice and the name it stands
  // for.
  const std::string utf8 = "(Auto \"UTF-8\")";
  // The expected items appear in sorted order, with the one-letter name in single quotes and
  // therefore last. A further language name changes this text and the similar ones in rows().
  const std::string languages = "\"asm\", \"auto\", \"c++\" or 'c'";
  // In parseEncoding the keyword is tried first and gives its input back when it does not match.
  // "aut" is therefore read again as an encoding name and fails as an unknown one, with input
  // consumed. Known names match in any letter case, yet the result has the table's spelling:
  // "Utf-8 " becomes "UTF-8".
  expectRows({
      // The keyword in any letter case, with no check of what follows
      {"parseEncoding", "AUTO", ok(utf8)},
      {"parseEncoding", "Auto  ", ok(utf8)},
      {"parseEncoding", "autox", ok(utf8, "x")},
      {"parseEncoding", "automatic", ok(utf8, "matic")},
      {"parseEncoding", "auto UTF-8", ok(utf8, "UTF-8")},
      // An encoding named in any letter case keeps the table's own name
      {"parseEncoding", "utf-8", ok("(Explicit \"UTF-8\")")},
      {"parseEncoding", "Utf-8 ", ok("(Explicit \"UTF-8\")")},
      {"parseEncoding", "UTF-32", ok("(Explicit \"UTF-32\")")},
      // An unknown name fails after the word, with the word as typed alone
      {"parseEncoding", "utf8", failsConsumed("unknown character encoding: utf8\n")},
      {"parseEncoding", "Latin1  x", failsConsumed("unknown character encoding: Latin1\n")},
      {"parseEncoding", "UTF-16", failsConsumed("unknown character encoding: UTF-16\n")},
      {"parseEncoding", "aut", failsConsumed("unknown character encoding: aut\n")},
      {"parseEncoding", "", failsEmpty("unexpected end of input, expecting \"auto\"")},
      // Languages: the keyword, else the longest language name
      {"parseLanguageAuto", "auto", ok("(Auto C)")},
      {"parseLanguageAuto", "AUTO c", ok("(Auto C)", "c")},
      {"parseLanguageAuto", "C", ok("(Explicit C)")},
      {"parseLanguageAuto", "c++", ok("(Explicit CPP)")},
      {"parseLanguageAuto", "asm", ok("(Explicit Assembly)")},
      {"parseLanguageAuto", "cobol", ok("(Explicit C)", "obol")},
      {"parseLanguageAuto", "rpn", failsEmpty("unexpected 'r', expecting " + languages)},
      {"parseLanguageAuto", "aut",
       failsEmpty("unexpected \"au\", \"aut\" or 'a', expecting " + languages)},
      {"parseLanguageAuto", "", failsEmpty("unexpected end of input, expecting " + languages)},
  });
}

// The parts are the silent flag from the builder, the frame level and the function name. Both
// selections are absent here, which is a success and not an error.
const char* const noFrame = "SelectFrame False Nothing Nothing";
const char* const frame3 = "SelectFrame False (Just 3) Nothing";
const char* const frame3Main = "SelectFrame False (Just 3) (Just \"main\")";
const char* const mainC42 = "Clear (FileLocation (Just \"main.c\") 42)";
// A line without a file is a file location whose file is Nothing; it is not a separate kind of
// location.
const char* const line42 = "Clear (FileLocation Nothing 42)";
const char* const clearMain = "Clear (SymbolLocation \"main\")";
// Inside quotes a backslash takes the next character as it is, so at the end of the input either a
// closing quote or a backslash could have come next. The input "\"a\\\"" ends this way because its
// last quote is escaped.
const char* const unclosed = "unexpected end of input, expecting '\"' or '\\'";
// Before the first character an opening quote is the one thing named as expected, although an
// unquoted path may start there as well.
const char* const noPath = "unexpected end of input, expecting '\"'";
const char* const blankPath = "unexpected space, expecting '\"'";
const char* const noBacktrace = "StackListFrames False Nothing";
// A count becomes a range of frames with both ends included: 3 frames are 0 to 2, hence (0,2).
const char* const full3 = "StackListFrames True (Just (0,2))";

// Covers the grammars that build whole commands. Frame selection takes a level and a function in
// either order and keeps the first level, so "3 5" selects 3. A backtrace count n gives the range
// 0 to n-1, and 0 gives the same (0,0) as 1. One directory argument is split at colons, with an
// empty piece read as ".", but with two or more each is kept whole: "a:b c" gives "a:b" and "c".
const std::vector<Row>& grammarRows() {
  static const std::vector<Row> table = {
      // Frame selections
      {"parseSelectFrame", "", okEmpty(noFrame)},
      {"parseSelectFrame", "3", ok(frame3)},
      {"parseSelectFrame", "main", ok("SelectFrame False Nothing (Just \"main\")")},
      {"parseSelectFrame", "3 main", ok(frame3Main)},
      {"parseSelectFrame", "main 3", ok(frame3Main)},
      {"parseSelectFrame", "3 5", ok(frame3)},
      {"parseSelectFrame", "main foo", ok("SelectFrame False Nothing (Just \"main\")")},
      {"parseSelectFrame", "12abc", failsConsumed("invalid number \"12abc\"\n")},
      {"parseSelectFrame", "010", ok("SelectFrame False (Just 10) Nothing")},
      {"parseSelectFrame", "007", ok("SelectFrame False (Just 7) Nothing")},
      {"parseSelectFrame", "0x10", failsConsumed("invalid number \"0x10\"\n")},
      {"parseSelectFrame", "18446744073709551618",
       failsConsumed("number 18446744073709551618 is out of range (0 to 9223372036854775807)\n")},
      {"parseSelectFrame", "9223372036854775808",
       failsConsumed("number 9223372036854775808 is out of range (0 to 9223372036854775807)\n")},
      {"parseSelectFrame", "9223372036854775807",
       ok("SelectFrame False (Just 9223372036854775807) Nothing")},
      {"parseSelectFrame", "-1", okEmpty(noFrame, "-1")},
      {"parseSelectFrame", " 3", okEmpty(noFrame, " 3")},
      {"parseSelectFrame", "3 \t main \t", ok(frame3Main)},
      {"parseSelectFrame", "frame level", ok("SelectFrame False Nothing (Just \"frame\")")},
      {"parseSelectFrame", "main.c", ok("SelectFrame False Nothing (Just \"main\")", ".c")},
      {"parseSelectFrame info", "3 main", ok("StackInfoFrame (Just 3) (Just \"main\")")},
      // File and line alone
      {"parseFileLine", "main.c:42", ok("(FileLocation (Just \"main.c\") 42)")},
      {"parseFileLine", "", failsEmpty("unexpected end of input")},
      {"parseFileLine", "*x:1", failsEmpty("unexpected '*'")},
      {"parseFileLine", "main.c", failsEmpty("unexpected end of input, expecting ':'")},
      {"parseFileLine", "main.c:x", failsEmpty("unexpected 'x', expecting decimal integer")},
      {"parseFileLine", "main.c:032", ok("(FileLocation (Just \"main.c\") 32)")},
      {"parseFileLine", "a\x7F:1",
       failsEmpty("unexpected delete (control character), expecting ':'")},
      {"parseFileLine", "main.c:9223372036854775807",
       ok("(FileLocation (Just \"main.c\") 9223372036854775807)")},
      {"parseFileLine", "main.c:9223372036854775808",
       failsConsumed(pastLine("9223372036854775808"))},
      {"parseFileLine", "main.c : 18446744073709551648",
       failsConsumed(pastLine("18446744073709551648"))},
      {"parseFileLine", "main.c:0x20", failsConsumed("invalid number \"0x20\"\n")},
      // Clear
      {"parseClearArgument", "main.c:42", ok(mainC42)},
      {"parseClearArgument", "main.c : 42", ok(mainC42)},
      {"parseClearArgument", "42", ok(line42)},
      {"parseClearArgument", "0x2A",
       failsConsumed("unexpected end of input, expecting ':', invalid number \"0x2A\"\n")},
      {"parseClearArgument", "010", ok("Clear (FileLocation Nothing 10)")},
      {"parseClearArgument", "main", ok(clearMain)},
      {"parseClearArgument", "C:5", ok("Clear (FileLocation (Just \"C\") 5)")},
      {"parseClearArgument", ":x:3", ok("Clear (FileLocation (Just \":x\") 3)")},
      {"parseClearArgument", " x.c:3", ok("Clear (FileLocation (Just \" x.c\") 3)")},
      // Past the blanks no file name starts: the expression x.c is the address.
      {"parseClearArgument", "  x.c:3", ok("Clear (AddressLocation \"x.c\" Nothing)", ":3")},
      {"parseClearArgument", "main.c", ok(clearMain, ".c")},
      {"parseClearArgument", "x.c:", ok("Clear (SymbolLocation \"x\")", ".c:")},
      {"parseClearArgument", "12abc",
       failsConsumed("unexpected end of input, expecting ':', invalid number \"12abc\"\n")},
      {"parseClearArgument", "", failsEmpty("unexpected end of input, expecting location")},
      {"parseClearArgument", "a?b:3", ok("Clear (SymbolLocation \"a\")", "?b:3")},
      {"parseClearArgument", "x.c:3 4", ok("Clear (FileLocation (Just \"x.c\") 3)", "4")},
      {"parseClearArgument", "\u0444\u0430\u0439\u043B.c:3",
       ok("Clear (FileLocation (Just \"\\1092\\1072\\1081\\1083.c\") 3)")},
      {"parseClearArgument", "0x",
       failsConsumed("unexpected end of input, expecting ':', invalid number \"0x\"\n")},
      {"parseClearArgument", "demo.s:18446744073709551648",
       failsConsumed(pastLine("18446744073709551648"))},
      // File paths and strings
      {"filepath", "file.c", ok("file.c")},
      {"filepath", "file.c rest", ok("file.c", "rest")},
      {"filepath", "\"my file.c\"", ok("my file.c")},
      {"filepath", "\"\"", ok("")},
      {"filepath", "\"a\\\"b\"", ok("a\"b")},
      {"filepath", "\"a\\\"", failsConsumed(unclosed)},
      {"filepath", "\"a\\\\\"", ok("a\\")},
      {"filepath", "\"a\\nb\"", ok("anb")},
      {"filepath", "\"ab\"c", ok("ab", "c")},
      {"filepath", "ab\"cd", ok("ab\"cd")},
      {"filepath", "'a b'", ok("'a", "b'")},
      {"filepath", "", failsEmpty(noPath)},
      {"filepath", " x", failsEmpty(blankPath)},
      {"filepath", "\tx", failsEmpty("unexpected tab, expecting '\"'")},
      {"filepath", "\"a\tb\nc\"", ok("a\tb\nc")},
      {"filepath", "\"unclosed", failsConsumed(unclosed)},
      // Optional files, paths, scripts with arguments
      {"parseMaybeFile file", "", okEmpty("ExecFile True Nothing")},
      {"parseMaybeFile exec-file", "prog.elf", ok("ExecFile False (Just \"prog.elf\")")},
      {"parseMaybeFile file", "\"unclosed", failsConsumed(unclosed)},
      {"parseMaybeFile file", " x", okEmpty("ExecFile True Nothing", " x")},
      {"parseFilepath cd", "~/src", ok("Set (WorkingDirectory \"~/src\")")},
      {"parseFilepath cd", "", failsEmpty(noPath)},
      {"parseFilepath cd", " x", failsEmpty(blankPath)},
      {"parseFilepath log", "\"my log\" x", ok("Set (LogFile \"my log\")", "x")},
      {"parseFilepathAndArgs", "script.lua 1 2", ok("Source False \"script.lua\" [\"1\",\"2\"]")},
      {"parseFilepathAndArgs", "s.lua", ok("Source False \"s.lua\" []")},
      {"parseFilepathAndArgs", "s.lua \"a b\"", ok("Source False \"s.lua\" [\"a b\"]")},
      {"parseFilepathAndArgs", "", failsEmpty(noPath)},
      {"parseFilepathAndArgs", "s.lua \"x", failsConsumed(unclosed)},
      // Program command lines
      {"parseCommandLine", "", okEmpty("Run \"\" [] True")},
      {"parseCommandLine", "a \"b c\" d", ok("Run \"\" [\"a\",\"b c\",\"d\"] True")},
      {"parseCommandLine", "x\"y", ok("Run \"\" [\"x\\\"y\"] True")},
      {"parseCommandLine", "\"a\"b", ok("Run \"\" [\"a\",\"b\"] True")},
      {"parseCommandLine", "\"a\\\"b\"", ok("Run \"\" [\"a\\\"b\"] True")},
      {"parseCommandLine", "'$x' >out", ok("Run \"\" [\"'$x'\",\">out\"] True")},
      {"parseCommandLine", "a \"b", failsConsumed(unclosed)},
      // Source directories
      {"parseDirs", "", okEmpty("EnvironmentDirectory True [\"$cdir\",\"$cwd\"]")},
      {"parseDirs", "a:b", ok("EnvironmentDirectory False [\"a\",\"b\"]")},
      {"parseDirs", "a:b c", ok("EnvironmentDirectory False [\"a:b\",\"c\"]")},
      {"parseDirs", ":", ok("EnvironmentDirectory False [\".\",\".\"]")},
      {"parseDirs", "src::lib:", ok("EnvironmentDirectory False [\"src\",\".\",\"lib\",\".\"]")},
      {"parseDirs", "src", ok("EnvironmentDirectory False [\"src\"]")},
      {"parseDirs", "\"\"", ok("EnvironmentDirectory False [\"\"]")},
      {"parseDirs", "\"my src:lib\"", ok("EnvironmentDirectory False [\"my src\",\"lib\"]")},
      // Backtrace options
      {"parseBacktraceArgs", "", okEmpty(noBacktrace)},
      {"parseBacktraceArgs", "full", ok("StackListFrames True Nothing")},
      {"parseBacktraceArgs", "FULL", ok("StackListFrames True Nothing")},
      {"parseBacktraceArgs", "5", ok("StackListFrames False (Just (0,4))")},
      {"parseBacktraceArgs", "1", ok("StackListFrames False (Just (0,0))")},
      {"parseBacktraceArgs", "0", ok("StackListFrames False (Just (0,0))")},
      {"parseBacktraceArgs", "5 2", ok("StackListFrames False (Just (0,4))")},
      {"parseBacktraceArgs", "full full 3 hide no-filters", ok(full3)},
      {"parseBacktraceArgs", "3full", ok(full3)},
      {"parseBacktraceArgs", "full3", ok(full3)},
      {"parseBacktraceArgs", "fullx", ok("StackListFrames True Nothing", "x")},
      {"parseBacktraceArgs", "-1", okEmpty(noBacktrace, "-1")},
      {"parseBacktraceArgs", "x", okEmpty(noBacktrace, "x")},
      {"parseBacktraceArgs", "18446744073709551621",
       failsConsumed("number 18446744073709551621 is out of range (0 to 9223372036854775807)\n")},
      {"parseBacktraceArgs", "9223372036854775808",
       failsConsumed("number 9223372036854775808 is out of range (0 to 9223372036854775807)\n")},
  };
  return table;
}

TEST(ArgumentGrammars, ParseAsTheTableSays) { expectRows(grammarRows()); }

// Compares addresses, not outcomes: with one shared object, the rows for filepath hold for
// parseString as well. A second parser with equal behaviour would fail here.
TEST(ArgumentGrammars, ParseStringIsTheParserOfFilepath) { EXPECT_EQ(&parseString(), &filepath()); }

// One shared object means that the many decint rows also cover parseInt, which has just two of its
// own.
TEST(ArgumentLexemes, ParseIntIsTheParserOfDecint) { EXPECT_EQ(&parseInt(), &decint()); }

// ---- The runner -----------------------------------------------------------------

// The runner only passes the configuration and the debug information on;
// these stand-ins are never read, only compared by address.
const char configStandIn = 0;
// A separate object from the one above, so its address differs and a mix-up of the two pointers
// would show in the comparison.
const char debugInfoStandIn = 0;
// Fits grammars that do not look into the configuration. A test whose grammar does has to pass
// nutConfig() instead, as clearOf does below.
const DebuggerConfig& config() { return *reinterpret_cast<const DebuggerConfig*>(&configStandIn); }
const ProgramDebugInfo* debugInfo() {
  return reinterpret_cast<const ProgramDebugInfo*>(&debugInfoStandIn);
}

// A success gives the word "parsed" instead of an error, so a text that is accepted by surprise
// shows up as a readable mismatch.
template <typename P> std::string errorOf(const P& p, std::string_view text) {
  auto r = parseArgument(config(), nullptr, common::Language::C, p, text);
  return r ? "parsed" : r.error();
}

TEST(ArgumentRunner, GivesTheOneLineErrorText) {
  const auto breakOptId = parseBreakOptId(idsOf);
  const auto optCount = parseOptCount(1, countOf);
  const auto onOff = symbolPrime("on") | symbolPrime("off");
  const auto ignore = parseIgnore(ignoreOf);
  // The grammar alone accepts "x" as an empty list and leaves it unread. The runner then requires
  // the end of the input, and the message joins that demand with the id that could have stood
  // there.
  EXPECT_EQ(errorOf(breakOptId, "x"),
            "unexpected 'x', expecting breakpoint number or end of input");
  // Here the id has been read, so a breakpoint number is no longer among the expected items and
  // just the end remains.
  EXPECT_EQ(errorOf(breakOptId, "3 4"), "unexpected '4', expecting end of input");
  EXPECT_EQ(errorOf(parseBPNo(), ""), "unexpected end of input, expecting breakpoint number");
  EXPECT_EQ(errorOf(ignore, ""), "unexpected end of input, expecting ignore count");
  EXPECT_EQ(errorOf(decint(), ""), "unexpected end of input, expecting '0' or integer");
  // The three expected items are sorted by their text, which puts "end of input" between '0' and
  // "integer".
  EXPECT_EQ(errorOf(optCount, "x"), "unexpected 'x', expecting '0', end of input or integer");
  EXPECT_EQ(errorOf(symbol("on"), "ON"), "unexpected 'O', expecting \"on\"");
  EXPECT_EQ(errorOf(onOff, "x"), "unexpected 'x', expecting \"off\" or \"on\"");
  // This parser fails without any message, so the runner has nothing to report but its general
  // text.
  EXPECT_EQ(errorOf(empty<Unit>(), "anything"), "unknown parse error");
  // The failure comes after a word was read, and its own message replaces the usual list of
  // expected items.
  EXPECT_EQ(errorOf(word() >> fail<Unit>("no such file"), "a"), "no such file\n");
}

TEST(ArgumentRunner, GivesTheOneLineErrorTextOfTheCommandGrammars) {
  // Serves both inputs below. With "fullx" the keyword has been read, but options may repeat, so
  // the same choices are open again as at the start.
  const char* const unexpectedX = "unexpected 'x', expecting \"full\", \"hide\", \"no-filters\", "
                                  "decimal integer or end of input";
  const auto backtrace = parseBacktraceArgs(stackListFrames);
  // Needs its own helper because the grammar for clear looks up the configuration, which errorOf
  // supplies as a bare address.
  const auto clearOf = [](std::string_view text) {
    auto r = parseArgument(interpreter::console::testing::nutConfig(), nullptr, common::Language::C,
                           parseClearArgument(expression::nutRegisterDescription()), text);
    return r ? "parsed" : r.error();
  };
  EXPECT_EQ(clearOf(""), "unexpected end of input, expecting location");
  // The expression grammar takes "main" and leaves ".c", a success in the table above; the runner
  // turns the leftover into an error at the dot.
  EXPECT_EQ(clearOf("main.c"), "unexpected '.', expecting end of input");
  EXPECT_EQ(errorOf(parseSelectFrame(selectFrame), "-1"),
            "unexpected '-', expecting decimal integer or end of input");
  EXPECT_EQ(errorOf(backtrace, "x"), unexpectedX);
  EXPECT_EQ(errorOf(backtrace, "fullx"), unexpectedX);
  // After a number, more digits or the end: the rest of the on/off value.
  EXPECT_EQ(errorOf(parseBool(), "1x"),
            "unexpected 'x', expecting end of input or the rest of \"on\" or \"off\"");
  // The blank closes the number, so unlike "1x" the message no longer offers the rest of the
  // value.
  EXPECT_EQ(errorOf(parseBool(), "1 x"), "unexpected 'x', expecting end of input");
  // The language c matches the first letter, and the error then falls on the 'o' after it, not on
  // the whole unknown name.
  EXPECT_EQ(errorOf(parseLanguage(), "cobol"), "unexpected 'o', expecting end of input");
  EXPECT_EQ(errorOf(parseLanguageAuto(), "cobol"), "unexpected 'o', expecting end of input");
  EXPECT_EQ(errorOf(parseEncoding(), "autox"), "unexpected 'x', expecting end of input");
  // The runner skips the blank in front and the word ends before the one behind, so the message
  // holds the bare name as typed.
  EXPECT_EQ(errorOf(parseEncoding(), " UTF8 "), "unknown character encoding: UTF8\n");
  EXPECT_EQ(errorOf(backtrace, "3 -3"),
            "unexpected '-', expecting \"full\", \"hide\", \"no-filters\", decimal integer or "
            "end of input");
}

TEST(ArgumentRunner, SkipsLeadingWhiteSpaceAndRequiresTheWholeText) {
  const auto optCount = parseOptCount(1, countOf);
  // The blanks in front are skipped by the runner, those behind by the number's own grammar.
  EXPECT_EQ(parseArgument(config(), nullptr, common::Language::C, optCount, "  7  "), 7);
  EXPECT_EQ(parseArgument(config(), nullptr, common::Language::C, optCount, ""), 1);
  // Blank text acts like empty text: once the blanks are gone nothing is left and the default 1
  // applies.
  EXPECT_EQ(parseArgument(config(), nullptr, common::Language::C, optCount, " \t"), 1);
  EXPECT_EQ(errorOf(optCount, "7 x"), "unexpected 'x', expecting end of input");
  const auto ids =
      parseArgument(config(), nullptr, common::Language::C, parseBreakOptId(idsOf), " 12 ");
  // Stops the test when parsing failed, because the next line dereferences the result.
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<BPId>{BPNo{12}}));
}

TEST(ArgumentRunner, LendsTheStateOfItsArguments) {
  // Consumes nothing and copies the fields out of the state during the parse. The configuration is
  // taken by address, so the comparison shows that the caller's own object is lent and not a copy
  // of it.
  const auto seen = map(argumentParserState(), [](const ArgumentParserState* state) {
    return std::make_tuple(&state->targetConfig, state->interpreterContext, state->sourceLanguage,
                           state->programDebugInfo);
  });
  const auto withInfo = parseArgument(config(), debugInfo(), common::Language::RPN, seen, "");
  ASSERT_TRUE(withInfo);
  // The null in second place is the interpreter context, which the runner leaves unset; the other
  // three are the arguments of the call.
  EXPECT_EQ(*withInfo, std::make_tuple(&config(), nullptr, common::Language::RPN, debugInfo()));
  // A second call with another language and no debug information shows that the state is filled
  // from each call's arguments and keeps nothing from the one before.
  const auto without = parseArgument(config(), nullptr, common::Language::Assembly, seen, " ");
  ASSERT_TRUE(without);
  EXPECT_EQ(std::get<3>(*without), nullptr);
  EXPECT_EQ(std::get<2>(*without), common::Language::Assembly);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
