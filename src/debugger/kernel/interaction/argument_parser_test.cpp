#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/show.hpp"
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace vornale::debugger::kernel::interaction {
namespace {

using namespace common::parse;

// ---- Texts of values --------------------------------------------------------

std::string valueText(std::int64_t n) { return std::to_string(n); }
std::string valueText(const common::Integer& n) { return n.get_str(); }
std::string valueText(const std::string& s) { return s; }
std::string valueText(char32_t c) { return common::encodeUtf8(std::u32string(1, c)); }
std::string valueText(Unit) { return "()"; }
std::string valueText(const BPId& id) { return "BPNo " + common::show(id); }
template <typename T> std::string valueText(const std::vector<T>& items) {
  std::string out = "[";
  for (const T& item : items)
    out += (out.size() > 1 ? ", " : "") + valueText(item);
  return out + "]";
}

// ---- One parser over one text, without the runner --------------------------

struct Outcome {
  bool ok;
  std::string result; // the value, or the one-line error text
  bool consumed;
  std::string rest; // the input after a success
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "ok " : "failed ") << '"' << o.result << "\" "
      << (o.consumed ? "consumed" : "empty") << " rest \"" << o.rest << '"';
}

template <typename P> Outcome outcomeOf(const P& p, std::string_view text) {
  const Input input{text, Encoding::Utf8, ""};
  auto r = asParser(p)(State{&input, {}});
  if (!r.ok())
    return {false, common::parserErrorTextSingleLine(toParseError(r.error, input)), r.consumed, ""};
  return {true, valueText(*r.value), r.consumed, std::string(r.state.rest())};
}

using Run = std::function<Outcome(std::string_view)>;
template <typename P> Run runs(P p) {
  return [p = std::move(p)](std::string_view text) { return outcomeOf(p, text); };
}

const auto countOf = [](std::int64_t n) { return n; };
const auto idsOf = [](std::vector<BPId> ids) { return ids; };
const auto ignoreOf = [](BPId id, std::int64_t n) {
  return std::vector<std::string>{valueText(id), valueText(n)};
};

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
  };
  return table;
}

struct Row {
  std::string parser;
  std::string input;
  Outcome expected;
};

Outcome ok(std::string value, std::string rest = "", bool consumed = true) {
  return {true, std::move(value), consumed, std::move(rest)};
}
Outcome okEmpty(std::string value, std::string rest = "") {
  return ok(std::move(value), std::move(rest), false);
}
Outcome failsEmpty(std::string error) { return {false, std::move(error), false, ""}; }
Outcome failsConsumed(std::string error) { return {false, std::move(error), true, ""}; }

const char* const nbsp = "\u00A0";
const char* const lineSeparator = "\u2028";

const std::vector<Row>& rows() {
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
      {"decint", "18446744073709551617", ok("1")},
      {"decint", "9223372036854775807", ok("9223372036854775807")},
      {"decint", "9223372036854775808", ok("-9223372036854775808")},
      {"decint", "18446744073709551615", ok("-1")},
      {"decint", "18446744073709551616", ok("0")},
      {"parseInt", "0x10000000000000001", ok("1")},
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
      {"parseBPNo", "18446744073709551615", ok("BPNo -1")},
      {"parseBreakOptId", "", okEmpty("[]")},
      {"parseBreakOptId", "7", ok("[BPNo 7]")},
      {"parseBreakOptId", "1 2", ok("[BPNo 1]", "2")},
      {"parseBreakOptId", "1-3", ok("[BPNo 1]", "-3")},
      {"parseBreakOptId", "0b", failsConsumed("unexpected end of input, expecting binary digit")},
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
  };
  return table;
}

TEST(ArgumentLexemes, ParseAsTheTableSays) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.parser + " on \"" + row.input + "\"");
    const auto parser = parsers().find(row.parser);
    ASSERT_NE(parser, parsers().end());
    EXPECT_EQ(parser->second(row.input), row.expected);
  }
}

TEST(ArgumentLexemes, ParseIntIsTheParserOfDecint) { EXPECT_EQ(&parseInt(), &decint()); }

// ---- The runner -----------------------------------------------------------------

// The runner only passes the configuration and the debug information on;
// these stand-ins are never read, only compared by address.
const char configStandIn = 0;
const char debugInfoStandIn = 0;
const DebuggerConfig& config() { return *reinterpret_cast<const DebuggerConfig*>(&configStandIn); }
const DebugInfo* debugInfo() { return reinterpret_cast<const DebugInfo*>(&debugInfoStandIn); }

template <typename P> std::string errorOf(const P& p, std::string_view text) {
  auto r = parseArgument(config(), nullptr, common::Language::C, p, text);
  return r ? "parsed" : r.error();
}

TEST(ArgumentRunner, GivesTheOneLineErrorText) {
  const auto breakOptId = parseBreakOptId(idsOf);
  const auto optCount = parseOptCount(1, countOf);
  const auto onOff = symbolPrime("on") | symbolPrime("off");
  const auto ignore = parseIgnore(ignoreOf);
  EXPECT_EQ(errorOf(breakOptId, "x"),
            "unexpected 'x', expecting breakpoint number or end of input");
  EXPECT_EQ(errorOf(breakOptId, "3 4"), "unexpected '4', expecting end of input");
  EXPECT_EQ(errorOf(parseBPNo(), ""), "unexpected end of input, expecting breakpoint number");
  EXPECT_EQ(errorOf(ignore, ""), "unexpected end of input, expecting ignore count");
  EXPECT_EQ(errorOf(decint(), ""), "unexpected end of input, expecting '0' or integer");
  EXPECT_EQ(errorOf(optCount, "x"), "unexpected 'x', expecting '0', end of input or integer");
  EXPECT_EQ(errorOf(symbol("on"), "ON"), "unexpected 'O', expecting \"on\"");
  EXPECT_EQ(errorOf(onOff, "x"), "unexpected 'x', expecting \"off\" or \"on\"");
  EXPECT_EQ(errorOf(empty<Unit>(), "anything"), "unknown parse error");
  EXPECT_EQ(errorOf(word() >> fail<Unit>("no such file"), "a"), "no such file\n");
}

TEST(ArgumentRunner, SkipsLeadingWhiteSpaceAndRequiresTheWholeText) {
  const auto optCount = parseOptCount(1, countOf);
  EXPECT_EQ(parseArgument(config(), nullptr, common::Language::C, optCount, "  7  "), 7);
  EXPECT_EQ(parseArgument(config(), nullptr, common::Language::C, optCount, ""), 1);
  EXPECT_EQ(parseArgument(config(), nullptr, common::Language::C, optCount, " \t"), 1);
  EXPECT_EQ(errorOf(optCount, "7 x"), "unexpected 'x', expecting end of input");
  const auto ids =
      parseArgument(config(), nullptr, common::Language::C, parseBreakOptId(idsOf), " 12 ");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<BPId>{BPNo{12}}));
}

TEST(ArgumentRunner, LendsTheStateOfItsArguments) {
  const auto seen = map(argumentParserState(), [](const ArgumentParserState* state) {
    return std::make_tuple(&state->targetConfig, state->interpreterContext, state->sourceLanguage,
                           state->programDebugInfo);
  });
  const auto withInfo = parseArgument(config(), debugInfo(), common::Language::RPN, seen, "");
  ASSERT_TRUE(withInfo);
  EXPECT_EQ(*withInfo, std::make_tuple(&config(), nullptr, common::Language::RPN, debugInfo()));
  const auto without = parseArgument(config(), nullptr, common::Language::Assembly, seen, " ");
  ASSERT_TRUE(without);
  EXPECT_EQ(std::get<3>(*without), nullptr);
  EXPECT_EQ(std::get<2>(*without), common::Language::Assembly);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
