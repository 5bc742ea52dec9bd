// The MI rows that name a variable object: the name lexeme, the formats,
// the options around the name, and var-update.

#include "common/parse/run.hpp"
#include "common/parse_util.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/mi/arguments.hpp"
#include "debugger/mi/decoder_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::variable_object_rows_test {
namespace {

std::string decoded(std::string_view line) { return test::decodedNut(line); }

void expectRows(const std::vector<test::DecodedRow>& rows) { test::expectDecodedNut(rows); }

const std::string commonOptionsOrEnd =
    "\"--frame\", \"--thread\", \"--thread-group\" or end of input";
const std::string commonOptions = "\"--frame\", \"--thread\", \"--thread-group\"";

// The name read, then what is left; or the error.
std::string nameAndRest(std::string_view text) {
  const auto read = common::parse::parseText(
      seq(wordOrQuoted(), common::parse::takeWhile([](char32_t) { return true; })), "", text);
  if (!read)
    return "error: " + common::parserErrorTextSingleLinePos(read.error());
  return std::get<0>(*read) + "|" + std::get<1>(*read);
}

TEST(MIWordOrQuoted, ReadsABareWordOrOneQuotedStringWithoutEscapes) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"abc rest", "abc| rest"},
      {"\"a b\"", "a b|"},
      {"abc\"x\"", "abc|\"x\""},
      {"\"a\\\"b", "a\\|b"},
      {"\xc3\xa9\xe4\xb8\xad", "\xc3\xa9\xe4\xb8\xad|"},
      {"\"a\xc2\xa0" "b\"", "a\xc2\xa0" "b|"},
      {"a\xc2\xa0" "b", "a|\xc2\xa0" "b"},
      // Committed after the quote: empty quotes expect nothing, an unclosed
      // run expects the closing quote.
      {"\"\"", "error: 1:2: unexpected '\"'"},
      {"\"a\tb\"", "error: 1:3: unexpected tab, expecting '\"'"},
  };
  for (const auto& [input, expected] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(nameAndRest(input), expected);
  }
}

TEST(MIVariableObjectRows, ReadTheNameBareOrQuotedAndOptionsBeforeIt) {
  expectRows({
      {"var-info-type v", "VarInfoType \"v\""},
      {"var-info-type \"a b\"", "VarInfoType \"a b\""},
      {"var-info-type", "error: unexpected end of input, expecting " + commonOptions + " or '\"'"},
      {"var-info-type v w", "error: unexpected 'w', expecting " + commonOptionsOrEnd},
      // Only var-list-children and var-update admit print values: here the
      // option is the name, and v is left over.
      {"var-info-type --all-values v", "error: unexpected 'v', expecting " + commonOptionsOrEnd},
      {"var-info-num-children --thread 2 v", "VarInfoNumChildren \"v\" | thread id 2"},
      {"var-show-format v", "VarShowFormat \"v\""},
      {"var-info-expression v", "VarInfoExpression \"v\""},
      {"var-info-path-expression \"a b\"", "VarInfoPathExpression \"a b\""},
      {"var-show-attributes v", "VarShowAttributes \"v\""},
      {"var-delete -c v", "VarDelete True \"v\""},
      {"var-delete -cv", "VarDelete True \"v\""},
      {"var-delete \"-c\"", "VarDelete False \"-c\""},
      {"var-delete v -c", "error: unexpected '-', expecting " + commonOptionsOrEnd},
      {"var-evaluate-expression v", "VarEvalExpression Nothing \"v\""},
      {"var-evaluate-expression -f octal v", "VarEvalExpression (Just FormatOctal) \"v\""},
      {"var-evaluate-expression -f v", "error: unexpected 'v', expecting format specification"},
  });
  // "-c" was read, so neither the options nor "-c" are expected again: the
  // name's quote is all that can follow.
  EXPECT_EQ(decoded("var-delete -c"), "error: unexpected end of input, expecting '\"'");
}

TEST(MIVariableObjectRows, ReadFrozenFlagsRangesAndChildren) {
  expectRows({
      {"var-set-frozen v ON", "VarSetFrozen \"v\" True"},
      {"var-set-frozen v On", "VarSetFrozen \"v\" True"},
      {"var-set-frozen v 1", "VarSetFrozen \"v\" True"},
      {"var-set-frozen v 7", "VarSetFrozen \"v\" True"},
      {"var-set-frozen v off", "VarSetFrozen \"v\" False"},
      {"var-set-frozen v 0", "VarSetFrozen \"v\" False"},
      {"var-set-frozen v yes", "error: unexpected 'y', expecting \"on\" or \"off\""},
      {"var-set-frozen v onx", "error: unexpected 'x', expecting " + commonOptionsOrEnd},
      {"var-set-update-range v 0 10", "VarSetUpdateRange \"v\" 0 10"},
      // Child numbers are decimal, as GDB reads them.
      {"var-set-update-range v 0 010", "VarSetUpdateRange \"v\" 0 10"},
      {"var-set-update-range v 0x0 0xa", "error: invalid number \"0x0\""},
      {"var-list-children v 0 010", "VarListChildren SimpleValues \"v\" (Just (0,10))"},
      {"var-set-update-range v 5",
       "error: unexpected end of input, expecting decimal integer or the rest of decimal integer"},
      {"var-list-children v", "VarListChildren SimpleValues \"v\" Nothing"},
      {"var-list-children --all-values v 2 5", "VarListChildren AllValues \"v\" (Just (2,5))"},
      {"var-list-children 1 v", "VarListChildren AllValues \"v\" Nothing"},
      {"var-list-children v 2",
       "error: unexpected end of input, expecting decimal integer or the rest of decimal integer"},
      {"var-list-children v x", "error: unexpected 'x', expecting " + commonOptions +
                                    ", decimal integer, end of input or print-values"},
  });
}

TEST(MIVariableObjectRows, SetFormatReadsTheSixMINames) {
  expectRows({
      {"var-set-format myvar hexadecimal", "VarSetFormat \"myvar\" FormatHexadecimal"},
      {"var-set-format \"a b\"   octal  ", "VarSetFormat \"a b\" FormatOctal"},
      {"var-set-format v decimal", "VarSetFormat \"v\" FormatSigned"},
      {"var-set-format v natural", "VarSetFormat \"v\" FormatNatural"},
      {"var-set-format v zero-hexadecimal", "VarSetFormat \"v\" FormatZeroHexadecimal"},
      {"var-set-format --thread 3 v binary", "VarSetFormat \"v\" FormatBinary | thread id 3"},
      {"var-set-format v Binary", "error: unexpected 'B', expecting format specification"},
      {"var-set-format v", "error: unexpected end of input, expecting format specification"},
      {"var-set-format myvarbinary",
       "error: unexpected end of input, expecting format specification"},
      {"var-set-format v binaryx", "error: unexpected 'x', expecting " + commonOptionsOrEnd},
  });
  // The six names are tried at one place. "hexadecimal" reads "hex" and
  // meets the end; the other five differ at the 'h' itself. The name read
  // before consumed input, so the options are not offered again, and the
  // label stands for the six names.
  EXPECT_EQ(decoded("var-set-format v hex"),
            "error: unexpected \"hex\" or 'h', expecting format specification");
}

TEST(MIVariableObjectRows, EveryFormatTheAnswersWriteReadsBack) {
  for (const Format format : {Format::FormatBinary, Format::FormatSigned, Format::FormatHexadecimal,
                              Format::FormatOctal, Format::FormatNatural,
                              Format::FormatZeroHexadecimal}) {
    const std::string name = miFormatShow(format);
    SCOPED_TRACE(name);
    const auto read = common::parse::parseText(formatSpecification(), "", name);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, format);
  }
}

TEST(MIVariableObjectRows, UpdateReadsAStarOrOneName) {
  expectRows({
      {"var-update *", "VarUpdate SimpleValues Nothing"},
      {"var-update --all-values *", "VarUpdate AllValues Nothing"},
      {"var-update 1 *", "VarUpdate AllValues Nothing"},
      {"var-update \"*\"", "VarUpdate SimpleValues (Just \"*\")"},
      {"var-update counter  ", "VarUpdate SimpleValues (Just \"counter\")"},
      {"var-update 12", "VarUpdate SimpleValues (Just \"12\")"},
      {"var-update *counter", "error: unexpected 'c', expecting " + commonOptions +
                                  ", end of input or print-values"},
      {"var-update * ", "error: unexpected space, expecting " + commonOptions +
                            ", end of input or print-values"},
      {"var-update a b", "error: unexpected 'b', expecting " + commonOptions +
                             ", end of input, print-values or the rest of variable"},
      {"var-update 1", "error: unexpected end of input, expecting " + commonOptions +
                           ", print-values or variable"},
  });
  // No argument: the options of the frame and the print values could still
  // come, and "*" and the name's quote both give way to the label.
  EXPECT_EQ(decoded("var-update"), "error: unexpected end of input, expecting \"--frame\", "
                                   "\"--thread\", \"--thread-group\", print-values or variable");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::variable_object_rows_test
