/*
 * Checks the texts and keys of the settings against literal expectations. The main test walks a
 * table in which each row holds a setting, its key and its expected texts, and records which keys
 * it met so that a gap shows at the end. The smaller tests cover the line layout of `ShowLogging`,
 * the independence of a key from the setting's value, replacement in a map, and how a key is
 * shown. Requests that must fail go through `internalErrorOf`, which turns the expected exception
 * into a value the test can examine.
 */
#include "debugger/kernel/parameter.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace parameter_test {
namespace {

using translator::clang::Arch;
using ByteOrder = translator::clang::Endian;
using interaction::Stream;

// This and `chosen` wrap a plain value in one of the wrapper's two alternatives. `T` is deduced
// from the argument, so a row need not name the wrapped type.
template <typename T> AutoWrapper<T> automatic(T value) { return Auto<T>{value}; }
template <typename T> AutoWrapper<T> chosen(T value) { return Explicit<T>{value}; }

// The message of the internal error that `text` raises; nothing when it
// raises none.
template <typename F> std::optional<std::string> internalErrorOf(F text) {
  // The result of `text` is discarded; only the way it ends matters.
  try {
    text();
  } catch (const common::MyException& e) {
    // `MyException` carries one of several alternatives, and only an internal error counts as the
    // expected outcome. Another kind is thrown on, so it fails the test instead of passing for the
    // error sought. Exceptions of other types are not caught here at all.
    if (const auto* internal = std::get_if<common::InternalError>(&e.alternative()))
      return internal->message;
    throw;
  }
  return std::nullopt;
}

// Rows are filled by position, so the order of these fields is the order within each row of the
// table.
struct Row {
  Parameter parameter;
  // Written out by hand rather than computed, so that reordering the alternatives in the header
  // makes the table fail.
  int key;
  // Absent where the request is impossible (an internal error).
  std::optional<std::string> sentence;
  // Optional like the sentence, with absence again standing for an internal error.
  std::optional<std::string> value;
};

TEST(Parameter, EverySettingHasItsKeySentenceAndValue) {
  // A key has several rows where its text branches, such as absent, on and off for
  // `BreakpointPending`. The prompt rows pin the escaping. In "\SO\&H" the \& keeps the H from
  // being read as part of \SOH, and in "\233\&1" it keeps the 1 out of the number. The byte FF,
  // which is not valid UTF-8, shows as \65533, the replacement character, yet comes back unchanged
  // as the bare value. That prompt with a 1 after A9 is split into two literals because a hex
  // escape takes every hex digit that follows it.
  const std::vector<Row> rows = {
      {Interpreter{interaction::Interpreter::MI}, 0, "the interpreter is mi", "mi"},
      {Interpreter{interaction::Interpreter::Console}, 0, "the interpreter is console", "console"},
      {WorkingDirectory{"/w d"}, 1, "working directory \"/w d\"", "/w d"},
      {InferiorTTY{"/dev/pts/3"}, 2,
       "terminal for future runs of program being debugged is \"/dev/pts/3\"", "/dev/pts/3"},
      {PageHeight{0}, 3, "number of lines in a page is unlimited", "0"},
      {PageHeight{24}, 3, "number of lines in a page is 24", "24"},
      {PageHeight{-5}, 3, "number of lines in a page is -5", "-5"},
      {NonStop{true}, 4, "controlling the inferior in non-stop mode is on", "on"},
      {Pagination{false}, 5, "state of pagination is off", "off"},
      {Prompt{"(gdb) "}, 6, "the prompt is \"(gdb) \"", "(gdb) "},
      {Prompt{"a\"b\\c\n"}, 6, "the prompt is \"a\\\"b\\\\c\\n\"", "a\"b\\c\n"},
      {Prompt{"\xc3\xa9"}, 6, "the prompt is \"\\233\"", "\xc3\xa9"},
      {Prompt{"\x0eH\xc3\xa9"
              "1"},
       6, "the prompt is \"\\SO\\&H\\233\\&1\"",
       "\x0eH\xc3\xa9"
       "1"},
      {Prompt{"\xff"}, 6, "the prompt is \"\\65533\"", "\xff"},
      {MIAsync{true}, 7, "controlling the inferior in asynchronous mode is on", "on"},
      {AutoSOLibAdd{false}, 8, "automatically load symbols for shared libraries is off", "off"},
      {Directories{emptySearchPath}, 9, "source directories searched: ", ""},
      {Directories{SearchPath{{"/src", "$cdir"}}}, 9, "source directories searched: /src:$cdir",
       "/src:$cdir"},
      {SharedLibraryPaths{SearchPath{{"/lib"}}}, 10,
       "search path for loading non-absolute shared library symbol files is: /lib", "/lib"},
      {StopOnSOLibEvents{-1}, 11, "stopping for shared library events is -1", "-1"},
      {BreakpointPending{std::nullopt}, 12, "behavior regarding pending breakpoints is auto",
       "auto"},
      {BreakpointPending{true}, 12, "behavior regarding pending breakpoints is on", "on"},
      {BreakpointPending{false}, 12, "behavior regarding pending breakpoints is off", "off"},
      {PythonPrintStack{true}, 13, "printing of Python stack traces is on", "on"},
      {DetachOnFork{false}, 14, "whether debugger will detach the child of a fork is off", "off"},
      {PrintObject{true}, 15, "printing of object's derived type based on vtable info is on", "on"},
      {SevenbitStrings{false}, 16, "printing of 8-bit characters in strings as \\nnn is off",
       "off"},
      {Endian{automatic(ByteOrder::LittleEndian)}, 17,
       "target endianness is set automatically (currently little endian)", "auto"},
      {Endian{chosen(ByteOrder::BigEndian)}, 17, "target is assumed to be big endian", "big"},
      {Endian{chosen(ByteOrder::PDPEndian)}, 17, "target is assumed to be pdp endian", "pdp"},
      {Endian{chosen(ByteOrder::UnknownEndian)}, 17, "target is assumed to be unknown endian",
       "unknown"},
      {HostCharset{chosen(expression::encodingUTF8)}, 18, R"(The host character set is "UTF-8".)",
       "UTF-8"},
      {HostCharset{automatic(expression::encodingUTF8)}, 18,
       R"(The host character set is "auto; currently UTF-8".)", "auto"},
      {TargetCharset{automatic(expression::encodingUTF8)}, 19,
       R"(The target character set is "auto; currently UTF-8".)", "auto"},
      {TargetCharset{chosen(expression::encodingUTF32)}, 19,
       R"(The target character set is "UTF-32".)", "UTF-32"},
      {TargetWideCharset{automatic(expression::encodingUTF32)}, 20,
       R"(The target wide character set is "auto; currently UTF-32".)", "auto"},
      {TargetWideCharset{chosen(expression::encodingUTF8)}, 20,
       R"(The target wide character set is "UTF-8".)", "UTF-8"},
      {ParamLanguage{automatic(common::Language::Assembly)}, 21,
       "current source is automatically (currently asm)", "auto"},
      {ParamLanguage{chosen(common::Language::CPP)}, 21, "current source is C++", "C++"},
      {ParamLanguage{chosen(common::Language::RPN)}, 21, "current source is RPN", "RPN"},
      {LuaErrors{std::nullopt}, 22, "error logging of Lua interaction is currently disabled",
       "off"},
      {LuaErrors{Stream::LogStream}, 22, "error logging of Lua interaction goes to log stream",
       "log stream"},
      {LuaErrors{Stream::ConsoleStream}, 22,
       "error logging of Lua interaction goes to console stream", "console stream"},
      {Architecture{automatic(Arch::ArchNut)}, 23,
       "target architecture is set automatically (currently Nut)", "auto"},
      {Architecture{chosen(Arch::Arch45gs02)}, 23, "target architecture is 45GS02", "45GS02"},
      {Logging{true}, 24, std::nullopt, "on"},
      {LoggingOverwrite{false}, 25, std::nullopt, "off"},
      {LoggingCommands{true}, 26, std::nullopt, "on"},
      {LogFile{"gdb \"x\".txt"}, 27, std::nullopt, "gdb \"x\".txt"},
      {ShowLogging{false, true, false, "x.log"}, 28,
       "logging is currently off\nlogs are written to \"x.log\"\nonly logging output\n"
       "logs overwrite the log file",
       "off"},
      {ShowLogging{true, false, true, "x.log"}, 28,
       "logging is currently on\nlogs are written to \"x.log\"\nlogging both commands and output\n"
       "logs are appended to the log file",
       "on"},
      {StopLineCountBefore{-1}, 29,
       "number of source lines to show before current location to show is -1", "-1"},
      {StopLineCountAfter{10}, 30,
       "number of source lines to show after (and including) current location to show is 10", "10"},
      {StopLineMixedDisassembly{INT64_MIN}, 31,
       "number of mixed disassembly lines to show after source location -9223372036854775808",
       "-9223372036854775808"},
  };
  // One flag per alternative, sized from the variant itself, all false at first.
  std::vector<bool> seen(std::variant_size_v<Parameter>);
  for (const auto& row : rows) {
    // Adds the key to the message of a failure inside the loop. Rows of one setting share a key,
    // so it names the setting and not the exact row.
    SCOPED_TRACE(row.key);
    // `at` checks the range: a key beyond the last alternative throws instead of writing outside
    // the vector.
    seen.at(static_cast<std::size_t>(row.key)) = true;
    // Compares whole keys; the defaulted `<=>` in the header also supplies the `==` used here.
    EXPECT_EQ(parameterKey(row.parameter), ParameterKey{row.key});
    if (row.sentence) {
      EXPECT_EQ(prettyParameterValue(row.parameter), *row.sentence);
    } else {
      // An optional counts as true when it holds a message, so this requires that the error was
      // raised but does not compare its wording.
      EXPECT_TRUE(internalErrorOf([&] { return prettyParameterValue(row.parameter); }));
    }
    if (row.value) {
      EXPECT_EQ(parameterValue(row.parameter), *row.value);
    } else {
      EXPECT_TRUE(internalErrorOf([&] { return parameterValue(row.parameter); }));
    }
  }
  // Keys run from 0 to 31, hence 32. A setting whose rows were all removed would leave its flag
  // false and bring the count to 31. Adding a setting together with its row means raising this
  // number.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32);
}

// The expected text is one literal joined from four pieces, so a line feed after the last line, or
// one missing between lines, makes the comparison fail.
TEST(Parameter, ShowLoggingGivesFourLinesWithoutAFinalLineFeed) {
  EXPECT_EQ(prettyParameterValue(ShowLogging{true, false, true, "x.log"}),
            "logging is currently on\n"
            "logs are written to \"x.log\"\n"
            "logging both commands and output\n"
            "logs are appended to the log file");
}

// The empty braces give zero or empty values, which is enough because a key comes from the
// alternative alone. The positions 0, 28 and 31 are fixed here as well as in the table.
TEST(ParameterKey, DependsOnTheAlternativeOnly) {
  EXPECT_EQ(parameterKey(Prompt{"a"}), parameterKey(Prompt{"(gdb) "}));
  EXPECT_LT(parameterKey(Interpreter{}), parameterKey(ShowLogging{}));
  EXPECT_EQ(parameterKey(Interpreter{}), ParameterKey{0});
  EXPECT_EQ(parameterKey(ShowLogging{}), ParameterKey{28});
  EXPECT_EQ(parameterKey(StopLineMixedDisassembly{}), ParameterKey{31});
}

// Three entries go in under two keys, 6 for the prompts and 3 for the page height, so the second
// prompt must take the place of the first.
TEST(ParameterKey, AMapKeepsOneValuePerAlternative) {
  std::map<ParameterKey, Parameter> parameters;
  for (const Parameter& p :
       {Parameter{Prompt{"> "}}, Parameter{PageHeight{3}}, Parameter{Prompt{"$ "}}})
    parameters.insert_or_assign(parameterKey(p), p);
  // An ASSERT rather than an EXPECT, so the test stops here if the map has the wrong size, before
  // `at` looks an entry up.
  ASSERT_EQ(parameters.size(), 2u);
  // A prompt with an empty value serves as the lookup key and still finds "$ ".
  EXPECT_EQ(parameterValue(parameters.at(parameterKey(Prompt{}))), "$ ");
  EXPECT_EQ(parameterValue(Prompt{"> "}), "> ");
  EXPECT_EQ(common::show(parameterKey(PageHeight{})), "ParameterKey 3");
}

TEST(ParameterKey, ShowsItsPositionParenthesisedAsAnArgument) {
  EXPECT_EQ(common::show(parameterKey(Directories{})), "ParameterKey 9");
  // The optional shows its content as an argument, which is what brings in the parentheses missing
  // from the line before.
  EXPECT_EQ(common::show(std::optional(ParameterKey{9})), "Just (ParameterKey 9)");
}

} // namespace
} // namespace parameter_test
} // namespace vornale::debugger::kernel
