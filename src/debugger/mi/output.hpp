#pragma once
// The machine interface's output lines: the model of one line (a result,
// async or notify record with its results, or a stream line) and its exact
// text. The text is the wire format that MI clients parse, so every prefix,
// separator, quote and escape below is fixed. `show` of a line gives it
// without a token and without a line end: the writer puts the token in
// front and exactly one line feed after every line, stream lines included.
//
// Leaves and stream lines are written as C string literals alike, by one
// escape: `\"`, `\\`, `\n` and `\t`, every other byte outside printable
// ASCII as three octal digits. A client decodes each back to exactly the
// text's bytes, and every line is printable ASCII. Texts are UTF-8.

#include "common/address.hpp"
#include "common/enum.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/stream.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

enum class RecordType : std::uint8_t { ResultRecord, AsyncRecord, NotifyRecord };

enum class MiRecordClass : std::uint8_t {
  ResultClassDone,
  ResultClassRunning,
  ResultClassConnected,
  ResultClassError,
  ResultClassExit,
  AsyncClassStopped,
  AsyncClassThreadGroupAdded,
  AsyncClassThreadGroupRemoved,
  AsyncClassThreadGroupStarted,
  AsyncClassThreadGroupExited,
  AsyncClassThreadCreated,
  AsyncClassThreadExited,
  AsyncClassThreadSelected,
  AsyncClassBreakpointModified,
};

// The leaf alternatives keep their native values (for the Lua conversion)
// beside the functions that give their text.
struct MiLeafString {
  std::string text;
};
struct MiLeafBool {
  bool flag = false;
  std::function<std::string(bool)> formatter;
};
struct MiLeafInteger {
  std::int64_t integer = 0;
};
struct MiLeafIntegerList {
  std::vector<std::int64_t> integers;
};
struct MiLeafFullAddress {
  FullAddress address;
  std::function<std::string(const FullAddress&)> formatter;
};
// A value with its display form; the text is the display text.
struct MiLeafShownValue {
  ShownValuePair value;
  std::function<std::string(const FullAddress&)> addressFormatter;
  std::string displayText;
};
using MiLeafValue = std::variant<MiLeafString, MiLeafBool, MiLeafInteger, MiLeafIntegerList,
                                 MiLeafFullAddress, MiLeafShownValue>;

struct MiResult;
struct MiValue;
struct MiLeaf {
  MiLeafValue leaf;
};
struct MiTuple {
  std::vector<MiResult> results;
};
struct MiValueList {
  std::vector<MiValue> values;
};
struct MiResultList {
  std::vector<MiResult> results;
};
struct MiValue {
  std::variant<MiLeaf, MiTuple, MiValueList, MiResultList> value;
};
// The name is written as it is, never quoted.
struct MiResult {
  std::string name;
  MiValue value;
};

// A result, async or notify record.
struct MiRecord {
  RecordType recordType = RecordType::ResultRecord;
  MiRecordClass recordClass = MiRecordClass::ResultClassDone;
  std::vector<MiResult> results;
};
struct MiOutputStream {
  Stream stream = Stream::ConsoleStream;
  std::string text;
};
using MiOutput = std::variant<MiRecord, MiOutputStream>;

// The flag texts: "y"/"n", "1"/"0", "true"/"false".
std::string boolYN(bool flag);
std::string bool10(bool flag);
std::string booltf(bool flag);

// "^", "*" or "=".
std::string_view show(RecordType type);
// "done", "thread-group-added", ...
std::string_view show(MiRecordClass recordClass);
// The leaf's plain text, neither quoted nor escaped.
std::string show(const MiLeafValue& leaf);
std::string show(const MiValue& value);
std::string show(const MiResult& result);
// The line without token and line end.
std::string show(const MiOutput& output);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi

namespace vornale::common {

template <> struct EnumInfo<debugger::kernel::interaction::interpreter::mi::RecordType> {
  static constexpr std::string_view typeName = "RecordType";
  static constexpr std::array<std::string_view, 3> names = {"ResultRecord", "AsyncRecord",
                                                            "NotifyRecord"};
  // The text form is the prefix.
  static constexpr bool textForm = false;
};

template <> struct EnumInfo<debugger::kernel::interaction::interpreter::mi::MiRecordClass> {
  static constexpr std::string_view typeName = "MiRecordClass";
  static constexpr std::array<std::string_view, 14> names = {"ResultClassDone",
                                                             "ResultClassRunning",
                                                             "ResultClassConnected",
                                                             "ResultClassError",
                                                             "ResultClassExit",
                                                             "AsyncClassStopped",
                                                             "AsyncClassThreadGroupAdded",
                                                             "AsyncClassThreadGroupRemoved",
                                                             "AsyncClassThreadGroupStarted",
                                                             "AsyncClassThreadGroupExited",
                                                             "AsyncClassThreadCreated",
                                                             "AsyncClassThreadExited",
                                                             "AsyncClassThreadSelected",
                                                             "AsyncClassBreakpointModified"};
  // The text form is the class name.
  static constexpr bool textForm = false;
};

} // namespace vornale::common
