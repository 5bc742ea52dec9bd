#include "debugger/web/json_message.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vornale::debugger::web {
namespace {

using nlohmann::json;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// An array of `count` ones: count + 1 values.
std::string ones(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i)
    text += i == 0 ? "1" : ",1";
  return text + "]";
}

TEST(DecodeMessage, TakesExactlyOneJsonTextOfBoundedDepthAndValues) {
  struct Case {
    std::string bytes;
    std::optional<Undecodable> failure;
  };
  const std::vector<Case> cases = {
      {"", Undecodable::NoJsonText},
      {" \t\r\n", Undecodable::NoJsonText},
      {"{}{}", Undecodable::NoJsonText},
      {"{} x", Undecodable::NoJsonText},
      {"{\"a\":", Undecodable::NoJsonText},
      {" \n{\"a\":1}\t ", std::nullopt},
      {"5", std::nullopt},
      {"\"text\"", std::nullopt},
      {"null", std::nullopt},
      {"\"\xFF\"", Undecodable::NoJsonText},
      {"1e400", Undecodable::NoJsonText},
      {nested(maxJsonDepth), std::nullopt},
      {nested(maxJsonDepth + 1), Undecodable::NoJsonText},
      {"[\"" + std::string(200, '[') + "\"]", std::nullopt},
      {"[\"\\\"" + std::string(200, '[') + "\"]", std::nullopt},
      {ones(maxJsonValues - 1), std::nullopt},
      {ones(maxJsonValues), Undecodable::TooManyValues},
      // The count stops the decoding before the text's end is looked at.
      {ones(2 * maxJsonValues).substr(0, 4 * maxJsonValues), Undecodable::TooManyValues},
  };
  for (const Case& c : cases) {
    const auto decoded = decodeMessage(c.bytes);
    EXPECT_EQ(decoded ? std::nullopt : std::optional(decoded.error()), c.failure)
        << c.bytes.substr(0, 40);
  }
  EXPECT_EQ(*decodeMessage(R"({"a":[1,"x",{"b":null}],"c":true})"),
            json::parse(R"({"a":[1,"x",{"b":null}],"c":true})"));
}

// How a number decodes: its value written back, "signed" for an integer
// below 0, or "as written" for the value that is no number but keeps the
// number's text.
std::string decodedNumber(const std::string& text) {
  const json value = *decodeMessage("[" + text + "]");
  const json& number = value.at(0);
  if (number.is_binary())
    return encodeMessage(number) + " as written";
  return encodeMessage(number) +
         (number.is_number_integer() && !number.is_number_unsigned() ? " signed" : "");
}

TEST(DecodeMessage, NumbersAreTheNumbersWrittenOrNone) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {"7", "7"},
      {"-7", "-7 signed"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808 signed"},
      // Integral values in 64 bits are integers whatever their spelling.
      {"1e3", "1000"},
      {"2.0", "2"},
      {"-2.50e1", "-25 signed"},
      {"1.8446744073709551615e19", "18446744073709551615"},
      {"-9.223372036854775808E+18", "-9223372036854775808 signed"},
      {"9007199254740993.0", "9007199254740993"},
      {"0e99999999999999999999", "0"},
      // Integers past 64 bits: no double is them, or none is written back
      // as them.
      {"18446744073709551616", "18446744073709551616 as written"},
      {"18446744073709551617", "18446744073709551617 as written"},
      {"-9223372036854775809", "-9223372036854775809 as written"},
      {"-9223372036854776000", "-9223372036854776000 as written"},
      {"123456789012345678901234567890", "123456789012345678901234567890 as written"},
      // Other numbers are doubles when one is exactly the number and is
      // written back as it.
      {"1.5", "1.5"},
      {"-0.25", "-0.25"},
      {"2.5e-1", "0.25"},
      {"1e22", "1e+22"},
      {"1e23", "1e23 as written"},
      {"0.1", "0.1 as written"},
      {"1000.0000000000001", "1000.0000000000001 as written"},
      {"1e-400", "1e-400 as written"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodedNumber(c.text), c.decoded) << c.text;
}

// A request's numeric id keeps its text, whatever its number, in a message
// and in each entry of a batch; every other number is decoded as it is.
TEST(DecodeMessage, ARequestsNumericIdKeepsItsText) {
  struct Case {
    std::string message;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {R"({"id":1e3,"x":1e3})", R"({"id":1e3,"x":1000})"},
      {R"({"id":-0,"x":-0})", R"({"id":-0,"x":0})"},
      {R"({"id":7})", R"({"id":7})"},
      {R"({"id":0.1,"x":0.1})", R"({"id":0.1,"x":0.1})"},
      {R"({"id":"1e3"})", R"({"id":"1e3"})"},
      {R"([{"id":2.50},{"id":-7},3])", R"([{"id":2.50},{"id":-7},3])"},
      {R"({"params":{"id":2.50},"id":1E2})", R"({"id":1E2,"params":{"id":2.5}})"},
      {R"([[{"id":2.50}]])", R"([[{"id":2.5}]])"},
      {R"({"x":[{"id":2.50}]})", R"({"x":[{"id":2.5}]})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encodeMessage(*decodeMessage(c.message)), c.encoded) << c.message;
  EXPECT_TRUE(decodeMessage(R"({"id":5})")->at("id").is_binary());
  EXPECT_TRUE(decodeMessage(R"({"code":5})")->at("code").is_number_unsigned());
}

TEST(EncodeMessage, IsCompact) {
  EXPECT_EQ(encodeMessage(json::parse(R"( { "a" : [ 1 , "x" ] } )")), R"({"a":[1,"x"]})");
}

} // namespace
} // namespace vornale::debugger::web
