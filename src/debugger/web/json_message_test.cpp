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
// below 0, or "none" for the value that is no number.
std::string decodedNumber(const std::string& text) {
  const json value = *decodeMessage("[" + text + "]");
  const json& number = value.at(0);
  if (number.is_binary())
    return "none";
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
      {"18446744073709551616", "none"},
      {"18446744073709551617", "none"},
      {"-9223372036854775809", "none"},
      {"-9223372036854776000", "none"},
      {"123456789012345678901234567890", "none"},
      // Other numbers are doubles when one is exactly the number and is
      // written back as it.
      {"1.5", "1.5"},
      {"-0.25", "-0.25"},
      {"2.5e-1", "0.25"},
      {"1e22", "1e+22"},
      {"1e23", "none"},
      {"0.1", "none"},
      {"1000.0000000000001", "none"},
      {"1e-400", "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodedNumber(c.text), c.decoded) << c.text;
}

TEST(EncodeMessage, IsCompact) {
  EXPECT_EQ(encodeMessage(json::parse(R"( { "a" : [ 1 , "x" ] } )")), R"({"a":[1,"x"]})");
}

} // namespace
} // namespace vornale::debugger::web
