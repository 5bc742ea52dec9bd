/*
 * Checks the text of MI lines in two ways: against worked literals for records, values and single
 * escapes, and by decoding. For the second, decodedAsC reads an escaped body back by the rules of
 * C string literals, independently of the code that wrote it, and the result must equal the
 * original bytes. Leaves and stream lines are put through the same inputs, since they are meant to
 * share one escape.
 */
#include "debugger/mi/output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

// Wraps a native value in the leaf and value layers, so that the tables below can be read as
// nested data.
MiValue leaf(MiLeafValue value) { return {MiLeaf{std::move(value)}}; }
MiValue text(std::string t) { return leaf(MiLeafString{std::move(t)}); }
MiValue integer(std::int64_t n) { return leaf(MiLeafInteger{n}); }

TEST(MiOutputText, WorkedRecordsAndValues) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const MiValue enabled = leaf(MiLeafBool{true, boolYN});
  // Empty parts keep their delimiters: a tuple its braces, a list its brackets, a leaf its quotes.
  // Numbers are quoted like any other leaf, down to the smallest 64-bit value with its sign.
  const Case cases[] = {
      {show(MiOutput{MiRecord{RecordType::ResultRecord, MiRecordClass::ResultClassDone, {}}}),
       "^done"},
      {show(MiOutput{MiRecord{
           RecordType::ResultRecord, MiRecordClass::ResultClassError, {{"msg", text("bad")}}}}),
       "^error,msg=\"bad\""},
      {show(MiOutput{MiRecord{RecordType::NotifyRecord,
                              MiRecordClass::AsyncClassThreadCreated,
                              {{"id", integer(2)}, {"group-id", integer(1)}}}}),
       "=thread-created,id=\"2\",group-id=\"1\""},
      {show(MiOutput{
           MiRecord{RecordType::ResultRecord,
                    MiRecordClass::ResultClassDone,
                    {{"bkpt", {MiTuple{{{"number", integer(1)}, {"enabled", enabled}}}}}}}}),
       "^done,bkpt={number=\"1\",enabled=\"y\"}"},
      {show(MiResult{"x", {MiResultList{{{"a", integer(-5)}, {"b", {MiValueList{}}}}}}}),
       "x=[a=\"-5\",b=[]]"},
      {show(leaf(MiLeafIntegerList{{1, 2}})), "\"1, 2\""},
      {show(MiOutput{MiOutputStream{Stream::ConsoleStream, "ok\n"}}), "~\"ok\\n\""},
      {show(MiOutput{MiRecord{RecordType::AsyncRecord,
                              MiRecordClass::AsyncClassStopped,
                              {{"t", {MiTuple{}}},
                               {"v", {MiValueList{}}},
                               {"r", {MiResultList{}}},
                               {"s", text("")},
                               {"l", leaf(MiLeafIntegerList{})}}}}),
       "*stopped,t={},v=[],r=[],s=\"\",l=\"\""},
      {show(integer(std::numeric_limits<std::int64_t>::min())), "\"-9223372036854775808\""},
      {show(integer(0)), "\"0\""},
      {show(MiValue{MiValueList{{integer(1), text("a")}}}), "[\"1\",\"a\"]"},
      // Names are written as they are.
      {show(MiResult{"a\"b\\c", integer(1)}), "a\"b\\c=\"1\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

TEST(MiOutputText, EveryRecordTypeAndClassHasItsPrefixAndName) {
  EXPECT_EQ(show(RecordType::ResultRecord), "^");
  EXPECT_EQ(show(RecordType::AsyncRecord), "*");
  EXPECT_EQ(show(RecordType::NotifyRecord), "=");
  const std::vector<std::string_view> names = {"done",
                                               "running",
                                               "connected",
                                               "error",
                                               "exit",
                                               "stopped",
                                               "thread-group-added",
                                               "thread-group-removed",
                                               "thread-group-started",
                                               "thread-group-exited",
                                               "thread-created",
                                               "thread-exited",
                                               "thread-selected"};
  ASSERT_EQ(names.size(), 13u);
  // Each position is turned into the enumerator with that ordinal, so the names must come in
  // enumerator order: position 5 has to give "stopped".
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(show(common::toEnum<MiRecordClass>(static_cast<std::int64_t>(i))), names[i]);
}

// Shows leaves directly, where the text is plain, and at the end once through a value, where it
// gains quotes and escapes.
TEST(MiOutputText, LeavesKeepTheirValuesAndFormatTheirText) {
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{false, boolYN}}), "n");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{true, bool10}}), "1");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{false, bool10}}), "0");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{true, booltf}}), "true");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{false, booltf}}), "false");
  // The formatter writes a decimal number after an at sign, so 0x100 comes out as @256. A form
  // that odd can only have come from the formatter the leaf carries.
  const MiLeafFullAddress address{
      FullAddress{Address{0x100}, MemoryKind::Code, {}},
      [](const FullAddress& a) { return "@" + std::to_string(a._address._unAddress); }};
  EXPECT_EQ(show(MiLeafValue{address}), "@256");
  // A null value and an empty address formatter are enough here, because only the display text is
  // read.
  EXPECT_EQ(show(MiLeafValue{MiLeafShownValue{nullptr, nullptr, "3 '\\003'"}}), "3 '\\003'");
  EXPECT_EQ(show(leaf(MiLeafShownValue{nullptr, nullptr, "\"s\""})), "\"\\\"s\\\"\"");
}

// The text a C compiler reads from the body of a string literal: the
// simple escapes, one to three octal digits, \x and its hexadecimal digits.
std::string decodedAsC(std::string_view body) {
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      text += body[i];
      continue;
    }
    // Steps onto the character after the backslash, so a body must not end in a lone backslash.
    const char c = body[++i];
    if (c >= '0' && c <= '7') {
      int value = 0;
      // Takes three octal digits at the most: in \0012 the value is 1 and the 2 stays an ordinary
      // character.
      for (int digits = 0; digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7';
           ++digits, ++i)
        value = value * 8 + (body[i] - '0');
      // The digit loop ends one past the last digit and the outer loop advances again, so without
      // this step back the next character would be lost.
      --i;
      text += static_cast<char>(value);
    } else if (c == 'x') {
      int value = 0;
      // Hexadecimal digits have no upper count in C, so the loop runs until the first other
      // character. It stops on the last digit itself and needs no step back.
      while (i + 1 < body.size() && std::isxdigit(static_cast<unsigned char>(body[i + 1])))
        value = value * 16 + std::stoi(std::string(1, body[++i]), nullptr, 16);
      text += static_cast<char>(value);
    } else {
      // The two strings run in parallel: the position of a letter in the first is the position of
      // its control character in the second. A character not found there, such as a quote or a
      // backslash, stands for itself.
      static const std::string letters = "abfnrtv";
      static const std::string codes = "\a\b\f\n\r\t\v";
      const std::size_t letter = letters.find(c);
      text += letter == std::string::npos ? c : codes[letter];
    }
  }
  return text;
}

// Leaves and stream lines share one escape, the body of a C string
// literal that is printable ASCII.
TEST(MiOutputText, LeavesAndStreamLinesAreCStringsOfPrintableAscii) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"\\", "\\\\"},
      {"\"", "\\\""},
      {"\\\"\n", "\\\\\\\"\\n"},
      {"92 '\\\\'", "92 '\\\\\\\\'"},
      {"10 '\\n'", "10 '\\\\n'"},
      {"\t", "\\t"},
      {std::string(1, '\0'), "\\000"},
      {"\x01", "\\001"},
      {"\x01"
       "2",
       "\\0012"},
      {"\x0eH", "\\016H"},
      {"\x1f", "\\037"},
      {"\x7f", "\\177"},
      {"\x1b[0m", "\\033[0m"},
      {"\a\b\v\f\r", "\\007\\010\\013\\014\\015"},
      {"\u0085", "\\302\\205"},
      {"\u00e9", "\\303\\251"},
      {"\u00e91", "\\303\\2511"},
      {"\u4e2d", "\\344\\270\\255"},
      {"\u200b", "\\342\\200\\213"},
      {"\ue000", "\\356\\200\\200"},
      {"\U0010ffff", "\\364\\217\\277\\277"},
      {"\xff", "\\377"},
      {" ~", " ~"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(text(c.text)), "\"" + c.written + "\"") << c.text;
    EXPECT_EQ(show(MiOutput{MiOutputStream{Stream::ConsoleStream, c.text}}),
              "~\"" + c.written + "\"")
        << c.text;
  }
}

TEST(MiOutputText, EveryByteDecodesAsACStringToItself) {
  std::string bytes;
  // Every byte is followed by a 7, an octal digit, to catch escapes that are too short: byte 1
  // written as \1 would join the 7 and decode as 15.
  for (int b = 0; b < 256; ++b)
    bytes += {static_cast<char>(b), '7'};
  for (const Stream stream : {Stream::ConsoleStream, Stream::LogStream, Stream::TargetOutput}) {
    const std::string line = show(MiOutput{MiOutputStream{stream, bytes}});
    // Covers the whole line with its indicator and quotes; a raw control or non-ASCII byte falls
    // outside the range whether char is signed or not.
    EXPECT_TRUE(std::ranges::all_of(line, [](char c) { return c >= 32 && c <= 126; })) << line;
    // Cuts three characters: the stream's indicator and the opening quote in front, the closing
    // quote at the end. The leaf further down has only its two quotes to cut.
    EXPECT_EQ(decodedAsC(std::string_view(line).substr(2, line.size() - 3)), bytes) << line;
  }
  const std::string leaf = show(text(bytes));
  EXPECT_EQ(decodedAsC(std::string_view(leaf).substr(1, leaf.size() - 2)), bytes) << leaf;
}

TEST(MiOutputText, StreamLinesCarryTheirStreamsIndicatorAndNoLineEnd) {
  // The text's own newline appears escaped within the quotes, and an empty text still gets its
  // pair of quotes.
  EXPECT_EQ(show(MiOutput{MiOutputStream{Stream::LogStream, "x\n"}}), "&\"x\\n\"");
  EXPECT_EQ(show(MiOutput{MiOutputStream{Stream::TargetOutput, ""}}), "@\"\"");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
