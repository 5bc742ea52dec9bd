#include "debugger/mi/output.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

MiValue leaf(MiLeafValue value) { return {MiLeaf{std::move(value)}}; }
MiValue text(std::string t) { return leaf(MiLeafString{std::move(t)}); }
MiValue integer(std::int64_t n) { return leaf(MiLeafInteger{n}); }

TEST(MiOutputText, WorkedRecordsAndValues) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const MiValue enabled = leaf(MiLeafBool{true, boolYN});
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
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(show(common::toEnum<MiRecordClass>(static_cast<std::int64_t>(i))), names[i]);
}

TEST(MiOutputText, LeavesKeepTheirValuesAndFormatTheirText) {
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{false, boolYN}}), "n");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{true, bool10}}), "1");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{false, bool10}}), "0");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{true, booltf}}), "true");
  EXPECT_EQ(show(MiLeafValue{MiLeafBool{false, booltf}}), "false");
  const MiLeafFullAddress address{
      FullAddress{Address{0x100}, MemoryKind::Code, {}},
      [](const FullAddress& a) { return "@" + std::to_string(a._address._unAddress); }};
  EXPECT_EQ(show(MiLeafValue{address}), "@256");
  EXPECT_EQ(show(MiLeafValue{MiLeafShownValue{nullptr, nullptr, "3 '\\003'"}}), "3 '\\003'");
  EXPECT_EQ(show(leaf(MiLeafShownValue{nullptr, nullptr, "\"s\""})), "\"\\\"s\\\"\"");
}

// The text between a leaf's quotes: every leaf comes out printable ASCII.
TEST(MiOutputText, LeafTextEscapes) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"\\\"\n", "\\\\\\\"\\n"},
      {"\u00e91", "\\233\\&1"},
      {"\u00e9a", "\\233a"},
      {"\u00e9", "\\233"},
      {"\x0eH", "\\SO\\&H"},
      {"\x0eI", "\\SOI"},
      {"\x0e", "\\SO"},
      {"\x7f", "\\DEL"},
      {std::string(1, '\0'), "\\NUL"},
      {"\x01", "\\SOH"},
      {"\x1b", "\\ESC"},
      {"\x1f", "\\US"},
      {"\a\b\t\v\f\r", "\\a\\b\\t\\v\\f\\r"},
      {"\u0085", "\\133"},
      {"\u4e2d", "\\20013"},
      {"\\", "\\\\"},
      {" ~", " ~"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(text(c.text)), "\"" + c.written + "\"") << c.text;
}

TEST(MiOutputText, StreamTextEscapes) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"\\", "\\"},
      {"\"", "\\\""},
      {"\t", "\\t"},
      {"\x01", "\\1"},
      {"\x01"
       "2",
       "\\12"},
      {"\x1f", "\\37"},
      {"\x7f", "\\177"},
      {"\u0085", "\\205"},
      {"\x1b", "\\e"},
      {"\a\b\n\v\f\r", "\\a\\b\\n\\v\\f\\r"},
      {"\u200b", "\\u200b"},
      {"\ue000", "\\ue000"},
      {"\U0010ffff", "\\U0010ffff"},
      {"\u00e9", "\u00e9"},
      {"\u4e2d", "\u4e2d"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(MiOutput{MiOutputStream{Stream::ConsoleStream, c.text}}),
              "~\"" + c.written + "\"")
        << c.text;
}

TEST(MiOutputText, StreamLinesCarryTheirStreamsIndicatorAndNoLineEnd) {
  EXPECT_EQ(show(MiOutput{MiOutputStream{Stream::LogStream, "x\n"}}), "&\"x\\n\"");
  EXPECT_EQ(show(MiOutput{MiOutputStream{Stream::TargetOutput, ""}}), "@\"\"");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
