/*
 * Runs the shared argument readers on short texts and compares the outcome as a single string. On
 * success that string holds the value and the unread rest, which shows whether trailing blanks
 * were skipped. On failure it holds the error with its position and whether input was consumed.
 * The cases concentrate on number limits, leading zeros, blanks and the exact column of an error.
 */
#include "debugger/mi/arguments.hpp"

#include "common/parse_util.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

using namespace common::parse;

// "value, rest \"...\"" on success, else the positioned error and whether
// input was consumed.
template <typename P, typename Show>
std::string run(const P& parser, std::string_view text, Show showValue) {
  static const DebuggerConfig config{};
  const ArgumentParserState state{config, nullptr, common::Language::C, nullptr};
  // The input points to the state, and the parser state points to the input, so both must live
  // until the rest or the error text has been rendered below.
  const Input input{text, Encoding::Utf8, "", 8, {}, &state};
  auto reply = asParser(parser)(State{&input, {}});
  if (reply.ok())
    return showValue(*reply.value) + ", rest \"" + std::string(reply.state.rest()) + "\"";
  // The suffix matters to callers that combine readers: a choice goes on to its next alternative
  // only after an empty failure.
  return common::parserErrorTextSingleLinePos(toParseError(reply.error, input)) +
         (reply.consumed ? " (consumed)" : " (empty)");
}

TEST(LineSuffix, ReadsTheColonAndTheLineDirectlyAfterIt) {
  const auto location = [](const LocationDesc& l) { return testing::describeLocation(l); };
  EXPECT_EQ(run(lineSuffix("a.c"), ":12  ", location),
            "(FileLocation (Just \"a.c\") 12), rest \"\"");
  EXPECT_EQ(run(lineSuffix("a.c"), ":016 x", location),
            "(FileLocation (Just \"a.c\") 16), rest \"x\"");
  // The number is read whole before it is refused, so the error stands at column 6, just past the
  // five characters.
  EXPECT_EQ(run(lineSuffix("a.c"), ":0x10 x", location),
            "1:6: invalid number \"0x10\"\n (consumed)");
  EXPECT_EQ(run(lineSuffix("a.c"), "12", location), "1:1: unexpected '1', expecting ':' (empty)");
  EXPECT_EQ(run(lineSuffix("a.c"), "", location),
            "1:1: unexpected end of input, expecting ':' (empty)");
  EXPECT_EQ(run(lineSuffix("a.c"), ": x", location),
            "1:2: unexpected space, expecting decimal integer (consumed)");
  EXPECT_EQ(run(lineSuffix("a.c"), ":x", location),
            "1:2: unexpected 'x', expecting decimal integer (consumed)");
  // The largest signed 64-bit value is still a valid line.
  EXPECT_EQ(run(lineSuffix("a.c"), ":9223372036854775807", location),
            "(FileLocation (Just \"a.c\") 9223372036854775807), rest \"\"");
  EXPECT_EQ(run(lineSuffix("a.c"), ":18446744073709551648", location),
            "1:22: line number 18446744073709551648 is out of range (0 to 9223372036854775807)\n "
            "(consumed)");
}

TEST(FileNameChar, TakesBlanksAndStopsAtAColonOrTheEnd) {
  const auto character = [](char32_t c) { return std::string(1, static_cast<char>(c)); };
  // The blank is itself the character read, so the expected text starts with it.
  EXPECT_EQ(run(fileNameChar(), " a", character), " , rest \"a\"");
  EXPECT_EQ(run(fileNameChar(), ":1", character), "1:1: unexpected ':' (empty)");
  EXPECT_EQ(run(fileNameChar(), "", character), "1:1: unexpected end of input (empty)");
}

TEST(UpdateRange, ReadsFromAndToAsWrittenInDecimal) {
  const auto command = [](const Command& c) { return testing::describe(c); };
  // The first number may be larger than the second; both are passed on in the order written.
  EXPECT_EQ(run(parseUpdateRange("v1"), "5 1 ", command),
            "VarSetUpdateRange \"v1\" 5 1, rest \"\"");
  EXPECT_EQ(run(parseUpdateRange("v1"), "010 0", command),
            "VarSetUpdateRange \"v1\" 10 0, rest \"\"");
  EXPECT_EQ(run(parseUpdateRange("v1"), "0x10 0", command),
            "1:5: invalid number \"0x10\"\n (consumed)");
  // With no text the failure is empty. In the next case the first number and its blank are already
  // consumed, so the missing second number fails at column 3.
  EXPECT_EQ(run(parseUpdateRange("v1"), "", command),
            "1:1: unexpected end of input, expecting decimal integer (empty)");
  EXPECT_EQ(run(parseUpdateRange("v1"), "1 ", command),
            "1:3: unexpected end of input, expecting decimal integer (consumed)");
}

TEST(FormatLetter, TakesTheSixLettersOfTheMachineInterface) {
  const auto format = [](const DisplayFormatter& f) {
    // The formatter is called with a function on characters; the identity will do, since just the
    // format of the result is looked at.
    return std::string(common::enumName(f([](char32_t c) { return c; }).format));
  };
  // The last two rows show that a letter needs no blank after it and that blanks, if present, are
  // skipped.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"x", "FormatHexadecimal, rest \"\""},   {"o", "FormatOctal, rest \"\""},
      {"t", "FormatBinary, rest \"\""},        {"d", "FormatSigned, rest \"\""},
      {"r", "FormatRaw, rest \"\""},           {"N", "FormatZeroHexadecimal, rest \"\""},
      {"x1", "FormatHexadecimal, rest \"1\""}, {"x  1", "FormatHexadecimal, rest \"1\""},
  };
  // The text is streamed into the message because all rows share one assertion, and its line alone
  // would not tell which row failed.
  for (const auto& [text, expected] : rows)
    EXPECT_EQ(run(formatLetter(), text, format), expected) << text;
  // Letters that the console knows are no format here.
  for (const std::string text : {"u", "a", "c", "X", "z"})
    EXPECT_EQ(run(formatLetter(), text, format),
              "1:1: unexpected '" + text +
                  "', expecting format character, one of \"xotdrN\" (empty)");
  EXPECT_EQ(run(formatLetter(), "", format),
            "1:1: unexpected end of input, expecting format character, one of \"xotdrN\" (empty)");
}

TEST(SignedInteger, ReadsAnOptionalSignAndTheBlanksAfterIt) {
  const auto number = [](std::int64_t n) { return std::to_string(n); };
  // The limits are tested from both sides: the smallest value reads, while one below it and one
  // above the largest fail right after their last digit, at columns 21 and 20. Hexadecimal is
  // accepted here, unlike in a line suffix or an update range, so -0x10 is -16. A lone sign counts
  // as consumed input, a letter does not.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"5", "5, rest \"\""},
      {"+5", "5, rest \"\""},
      {"+ 5", "5, rest \"\""},
      {"-5", "-5, rest \"\""},
      {"- 5 x", "-5, rest \"x\""},
      {"-0x10", "-16, rest \"\""},
      {"-9223372036854775808", "-9223372036854775808, rest \"\""},
      {"-9223372036854775809",
       "1:21: number -9223372036854775809 is out of range (-9223372036854775808 to "
       "9223372036854775807)\n (consumed)"},
      {"9223372036854775808",
       "1:20: number 9223372036854775808 is out of range (-9223372036854775808 to "
       "9223372036854775807)\n (consumed)"},
      {"-", "1:2: unexpected end of input, expecting '0' or integer (consumed)"},
      {"x", "1:1: unexpected 'x', expecting '0' or integer (empty)"},
  };
  for (const auto& [text, expected] : rows)
    EXPECT_EQ(run(signedInteger(), text, number), expected) << text;
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
