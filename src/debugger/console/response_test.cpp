/*
 * Pins the exact text that the debugger's console produces for notifications, command answers,
 * locations, disassembly, variables and tables. Small builders make fixed inputs, such as a
 * location at 0x0100 in main() or a variable worth 5, and the renderers turn them into a
 * TextReturn. textOf then flattens that result to a string whose first word names the alternative,
 * so one string comparison checks both the kind of result and its text. consoleText does this for
 * notifications and answerText for command answers, both using the address format from config().
 * Most tests are tables of input and expected text, so a changed space or newline in a renderer
 * shows up as a failed row.
 */
#include "debugger/console/response.hpp"

#include "common/exception.hpp"
#include "common/tool.hpp"
#include "common/version.hpp"
#include "debugger/expression/display/display_expression.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/gdb_remote/data.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/semihosting.hpp"
#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::interpreter::console::response_test {
namespace {

using disassembler::DisassemblerItem;
using disassembler::DisassemblerLine;

// Addresses as "0x" and four hexadecimal digits: six characters.
const DebuggerConfig& config() {
  // The lambda runs once, on the first call, and later calls share the same object.
  // showFullAddress is the one member it sets; the rest keep their defaults. A test that needs
  // another formatter must change a copy, as the call-counting test does.
  static const DebuggerConfig built = [] {
    DebuggerConfig c;
    c.showFullAddress = [](Interpreter, const FullAddress& address) {
      // Sixteen bytes hold the prefix, up to thirteen digits and the terminator; snprintf would
      // cut a longer address instead of overrunning the array. The addresses used here are far
      // shorter.
      char text[16];
      // The 04 is a minimum width, so 0xab becomes "0x00ab". The cast in the argument matches the
      // ll length modifier, because std::uint64_t may be a different type of the same size on some
      // platforms.
      std::snprintf(text, sizeof text, "0x%04llx",
                    static_cast<unsigned long long>(address._address._unAddress));
      return std::string(text);
    };
    return c;
  }();
  return built;
}

// Every address in these tests is a code address. The formatter in config() prints the number
// alone, so the memory kind never shows up in an expected text.
FullAddress code(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Code, std::nullopt};
}

// The leading 0x130 is the same for each item and appears in no expected text, so the rows depend
// on the mnemonic and operands alone. Leaving out the operands is different from passing an empty
// list: the member then stays nullopt.
DisassemblerItem instruction(std::string mnemonic,
                             std::optional<std::vector<std::string>> operands = std::nullopt) {
  return {{0x130}, std::move(mnemonic), std::move(operands)};
}

// With a symbol given, the line's function becomes that symbol paired with the number 3. The
// expected texts show the symbol's name but not the 3. Without a symbol the member stays unset and
// the name is left out of the line.
DisassemblerLine line(std::uint64_t address, std::vector<DisassemblerItem> contents,
                      std::optional<std::string> symbol = std::nullopt) {
  DisassemblerLine l{code(address), std::nullopt, std::move(contents)};
  if (symbol)
    l.function = std::pair{common::Symbol(*symbol), std::uint64_t{3}};
  return l;
}

// The standard full location, rendered as "0x0100 in main() at prog.c:12". The column, 1, is
// stored but not shown. It has no source lines or disassembly, so tests that want the larger block
// add them to their own copy.
Location mainAtLine12() {
  Location location = basicLocation(code(0x100));
  location.locFunction = info::FunctionInfo{"main", std::nullopt};
  info::SourceFileInfo file;
  file._sourceFilename = "prog.c";
  location.locPos = common::Pos<info::SourceFileInfo>{file, 12, 1};
  return location;
}

// The prefix keeps results apart that would otherwise look alike: an empty Text gives "Text " with
// a trailing space, while no output at all gives "EmptyResult". std::visit needs a handler for
// each alternative, so adding one to TextReturn without a case here stops the build.
std::string textOf(const TextReturn& result) {
  return std::visit(common::overloaded{
                        [](const EmptyResult&) { return std::string("EmptyResult"); },
                        [](const Text& t) { return "Text " + t.text; },
                        [](const TextNoNewline& t) { return "TextNoNewline " + t.text; },
                    },
                    result);
}

// Null options are the usual case; the test of silent exits passes real ones. The pointer is
// handed straight on, so the options object must outlive the call.
std::string consoleText(const Notification& notification,
                        const translator::target::nut::NutOptions* options = nullptr) {
  return textOf(notificationConsole(options, config(), notification));
}

// The default location is a bare 0x0100, which is why so many expected stop texts end in
// "\n0x0100". The four empty braces leave the members between reason and location at their empty
// values.
AsyncStopped stopped(StopReason reason, Location location = basicLocation(code(0x100))) {
  return AsyncStopped{std::move(reason), {}, {}, {}, {}, std::move(location)};
}

// ---- Location lines and blocks -------------------------------------------------

TEST(ConsoleLocation, LineShowsTheAddressFunctionAndPosition) {
  // The same object is extended step by step, showing that each part is optional: the address
  // alone, then " in main()" once a function is set. The full location adds " at prog.c:12".
  Location bare = basicLocation(code(0x100));
  EXPECT_EQ(showLocationLine(config(), bare), "0x0100");
  bare.locFunction = info::FunctionInfo{"main", std::nullopt};
  EXPECT_EQ(showLocationLine(config(), bare), "0x0100 in main()");
  EXPECT_EQ(showLocationLine(config(), mainAtLine12()), "0x0100 in main() at prog.c:12");
}

TEST(ConsoleLocation, BlockHoldsSourceThenMarkedDisassemblyThenTheDecoratedLine) {
  Location location = mainAtLine12();
  location.locSource = {"12\t  x = 1;"};
  // The first line sits at the location's own address, 0x0100, and is the one expected to carry
  // the arrow. The second has four spaces in the arrow's place, so the addresses still line up.
  location.locDisassembly = {line(0x100, {instruction("nop")}), line(0x101, {instruction("rtn")})};
  // The instruction starts 20 characters after the start of the address: six for the address, then
  // these fourteen spaces. The arrow or its four blanks come in front of that.
  const std::string pad = std::string(14, ' ');
  // The decorator adds brackets so that its reach can be seen. It wraps the final location line
  // alone; source and disassembly pass through unchanged.
  EXPECT_EQ(stopLocationText([](std::string s) { return "[" + s + "]"; }, config(), location),
            "12\t  x = 1;\n->  0x0100" + pad + "nop\n    0x0101" + pad +
                "rtn\n[0x0100 in main() at prog.c:12]");
  // A stop notification puts the reason on a line of its own and follows it with the same block,
  // this time with the location line undecorated.
  EXPECT_EQ(consoleText(stopped(BreakpointHit{{BPNo{1}}}, location)),
            "Text program hit breakpoint 1\n12\t  x = 1;\n->  0x0100" + pad + "nop\n    0x0101" +
                pad + "rtn\n0x0100 in main() at prog.c:12");
}

// ---- Notifications ---------------------------------------------------------------------

TEST(ConsoleNotifications, GiveEachAlternativeItsText) {
  // The line that follows a stop reason when stopped() uses its default location. The stepping
  // rows do not use it, because the end of a step has no reason line, and the exit and assertion
  // rows do not because they print no location.
  const std::string b = "\n0x0100";
  const auto remote = std::make_shared<const driver::gdb_server::RemoteState>(
      driver::gdb_server::RemoteSynced{"tcp:1234"});
  const auto assertion = std::make_shared<const target::AssertInfo>(target::AssertInfo{"f.c", 12});
  // Breakpoint names are joined as "1", "1 and 2", "1, 2 and 3", and the noun is singular for
  // exactly one. An empty list takes the plural and leaves a space before the newline. Exit code 0
  // reads "exited normally" while 3 and -1 are printed as numbers. Rows expecting "EmptyResult"
  // matter as much as the others: they pin that those notifications leave the console quiet.
  const std::vector<std::pair<Notification, std::string>> rows = {
      {AttachTarget{true}, "Text target is running and needs to be interrupted to accept commands"},
      {AttachTarget{false}, "EmptyResult"},
      {StreamOutput{Stream::TargetOutput, "x"}, "Text x"},
      {StreamOutputOnlyText{Stream::ConsoleStream, "x"}, "TextNoNewline x"},
      {Reconnect{"again"}, "Text again"},
      {stopped(BreakpointHit{}), "Text program hit breakpoints " + b},
      {stopped(BreakpointHit{{BPNo{1}, BPNo{2}}}), "Text program hit breakpoints 1 and 2" + b},
      {stopped(BreakpointHit{{BPNo{1}, BPNo{2}, BPNo{3}}}),
       "Text program hit breakpoints 1, 2 and 3" + b},
      {stopped(BreakpointHit{{BPStep{}}}), "Text program hit breakpoint step" + b},
      {stopped(BreakpointHit{{BPExit{}, BPSemiHosting{}}}),
       "Text program hit breakpoints exit() and semi-hosting" + b},
      {stopped(StopSignal{kernel::Interrupt{}}),
       "Text program received signal SIGINT, interrupt" + b},
      {stopped(EndSteppingRange{}), "Text 0x0100"},
      {stopped(EndSteppingRange{}, mainAtLine12()), "Text 0x0100 in main() at prog.c:12"},
      {stopped(ProgramExit{-1}), "Text program exited with code -1"},
      {stopped(ProgramExit{3}), "Text program exited with code 3"},
      {stopped(ProgramExit{0}), "Text program exited normally"},
      {stopped(Assertion{}), "Text assertion hit"},
      {stopped(Assertion{assertion}), "Text assertion hit f.c:12"},
      {LuaLogError{Stream::LogStream, lua::LuaId{2}, "bad"}, "Text bad"},
      {RemoteTargetNotify{remote}, "Text synchronized with target on 'tcp:1234'"},
      {AsyncRunning{}, "EmptyResult"},
      {NotifyThreadGroupAdded{}, "EmptyResult"},
      {NotifyThreadGroupRemoved{}, "EmptyResult"},
      {NotifyThreadGroupStarted{}, "EmptyResult"},
      {NotifyThreadGroupExited{}, "EmptyResult"},
      {NotifyThreadCreated{}, "EmptyResult"},
      {NotifyThreadExited{}, "EmptyResult"},
      {NotifyThreadSelected{}, "EmptyResult"},
      {Terminate{}, "EmptyResult"},
      {NotifyNewCommand{}, "EmptyResult"},
      {NotifyReconfigureCommands{}, "EmptyResult"},
      {SetSourceLanguage{}, "EmptyResult"},
      {SetDebugInfo{}, "EmptyResult"},
      {NotifyStartLogging{}, "EmptyResult"},
      {NotifyStopLogging{}, "EmptyResult"},
      {NotifyScriptStopped{}, "EmptyResult"},
      {EnqueueCommands{}, "EmptyResult"},
      {NotifyBreakpointModified{}, "EmptyResult"},
  };
  // One flag for each alternative of the notification variant, set as its row is run. Several rows
  // may share an alternative, such as the many stops, so counting rows would not prove coverage.
  std::vector<bool> seen(notificationCount, false);
  for (const auto& [notification, expected] : rows) {
    seen[notification.index()] = true;
    EXPECT_EQ(consoleText(notification), expected) << "alternative " << notification.index();
  }
  // WrapNotify has no row because rendering it throws, which would end the loop early. It is
  // marked by hand here and has a test of its own.
  seen[Notification(WrapNotify{}).index()] = true;
  // A flag still false means an alternative without a row. Whoever adds a notification has to add
  // its expected console text above, or this check fails.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "every alternative has a row";
}

// Suppression needs three things at once: exit code 0, silent verbosity and termination on exit.
// The calls drop one condition at a time, and in each of those cases the text comes back.
TEST(ConsoleNotifications, ANormalExitIsSilentOnlyWhenSilentAndTerminatingOnExit) {
  const Notification exit = stopped(ProgramExit{0});
  // Starts from the default options and overrides just the two that matter here, so the result
  // does not hang on what the defaults say about verbosity or termination.
  const auto with = [](common::options::Verbosity verbosity, bool terminate) {
    auto options = translator::target::nut::defaultOptionsNut();
    options._optVerbose = verbosity;
    options._optTerminateOnExit = terminate;
    return options;
  };
  using common::options::Verbosity;
  const auto silentTerminating = with(Verbosity::Silent, true);
  const auto silentStaying = with(Verbosity::Silent, false);
  const auto normalTerminating = with(Verbosity::NormalOutput, true);
  EXPECT_EQ(consoleText(exit, &silentTerminating), "EmptyResult");
  EXPECT_EQ(consoleText(exit, &silentStaying), "Text program exited normally");
  EXPECT_EQ(consoleText(exit, &normalTerminating), "Text program exited normally");
  // A failing program is reported even under the settings that hide a normal exit, so a nonzero
  // code is not lost in silent runs.
  EXPECT_EQ(consoleText(stopped(ProgramExit{1}), &silentTerminating),
            "Text program exited with code 1");
}

TEST(ConsoleNotifications, AWrappedNotificationIsAnInternalError) {
  // The exception is caught by hand because its message is checked too, including the "internal
  // error: " prefix. FAIL() is reached when the call returns normally and reports the missing
  // exception.
  try {
    consoleText(WrapNotify{});
    FAIL() << "no internal error";
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()),
              "internal error: not expecting WrapNotify in console Response");
  }
}

// ---- Disassembly lines ---------------------------------------------------------------------

TEST(ConsoleDisassembly, PutsTheInstructionAtItsColumnAfterTheAddressAndSymbol) {
  // The instruction belongs at column 20. "0x0100 main" takes 11 characters and gets 9 spaces; an
  // 11-character symbol leaves two and a 12-character one leaves one. Anything longer keeps one
  // space and pushes the instruction right. "1st" is quoted in backticks, which count towards the
  // width. Operands start 8 characters after the mnemonic, a second instruction goes on a new line
  // indented by 20, and a line without instructions gives an empty text even when it has a symbol.
  const std::vector<std::pair<DisassemblerLine, std::string>> rows = {
      {line(0x100, {}), ""},
      {line(0x100, {}, "main"), ""},
      {line(0x100, {instruction("nop")}), "0x0100" + std::string(14, ' ') + "nop"},
      {line(0x100, {instruction("nop")}, "main"), "0x0100 main" + std::string(9, ' ') + "nop"},
      {line(0x100, {instruction("nop")}, "elevenchars"), "0x0100 elevenchars  nop"},
      {line(0x100, {instruction("nop")}, "twelve_chars"), "0x0100 twelve_chars nop"},
      {line(0x100, {instruction("nop")}, "a_much_longer_name"), "0x0100 a_much_longer_name nop"},
      {line(0x100, {instruction("nop")}, "1st"), "0x0100 `1st`" + std::string(8, ' ') + "nop"},
      {line(0x100, {instruction("ldi", std::vector<std::string>{"a", "b"})}),
       "0x0100" + std::string(14, ' ') + "ldi     a,b"},
      {line(0x100, {instruction("nop"), instruction("rtn")}),
       "0x0100" + std::string(14, ' ') + "nop\n" + std::string(20, ' ') + "rtn"},
  };
  for (const auto& [disassembly, expected] : rows)
    EXPECT_EQ(disasm(config(), disassembly), expected);
}

// The function's name, f, is not printed: the group is just its lines joined by newlines, with
// none at the end. No arrow or indent appears either, since those belong to the block shown at a
// stop.
TEST(ConsoleDisassembly, RendersTheLinesOfAFunctionGroupInOrder) {
  const disassembler::DisassemblerMixed mixed{
      info::FunctionInfo{"f", std::nullopt},
      {line(0x100, {instruction("nop")}), line(0x101, {instruction("rtn")})}};
  const std::string pad(14, ' ');
  EXPECT_EQ(disasm(config(), mixed), "0x0100" + pad + "nop\n0x0101" + pad + "rtn");
}

// ---- Variables ------------------------------------------------------------------------------

DebugInfoEntry variableEntry(std::optional<std::string> name) {
  file::dwarf::DIE_Variable<file::dwarf::RefDIE> variable{};
  variable._variable_name = std::move(name);
  return variable;
}

// A signed 16-bit integer type, shown as "(int)" in the expected texts. The variable and value
// tests share it.
const expression::DQT intType =
    expression::test::signedOf(16, translator::clang::IntegerKind::IntegerInt);

// The number 5 is stored in the value and also returned as text by the shown scalar, whichever
// interpreter asks. Keep the two in step if one is changed. The type is stored in both parts as
// well.
ShownValuePair intFive() {
  return std::make_shared<const expression::DisplayedValue>(expression::DisplayedValue{
      expression::IntegralValue<translator::target::nut::Reg, expression::DQT>{std::nullopt,
                                                                               intType, 5},
      expression::NutShownScalar{intType, std::nullopt, std::nullopt,
                                 [](common::options::Interpreter) { return "5"; }}});
}

TEST(ConsoleVariables, ShowTypeNameAndValueOrWhyThereIsNone) {
  // The type can come from two places, and this lookup stands for the second. A value that was
  // read brings its own type; when reading failed, the lookup on the debug entry is what is left.
  const VariableTypeFunction knowsInt = [](const DebugInfoEntry&) {
    return std::make_shared<const expression::DQT>(intType);
  };
  // A null pointer means that the type is unknown. With a value present "(int)" still appears,
  // because it is taken from the value; with a failed value the text starts at the name.
  const VariableTypeFunction knowsNothing = [](const DebugInfoEntry&) {
    return std::shared_ptr<const expression::DQT>();
  };
  // The error half of a ShownValuePair. Its text is what appears after "reason: ".
  const std::unexpected<std::string> failed("R");
  EXPECT_EQ(showVariable(knowsNothing, variableEntry("x"), intFive()), "(int) x = 5");
  EXPECT_EQ(showVariable(knowsNothing, variableEntry(std::nullopt), intFive()), "(int) ??? = 5");
  EXPECT_EQ(showVariable(knowsInt, variableEntry("x"), failed),
            "(int) x - value not available, reason: R");
  EXPECT_EQ(showVariable(knowsNothing, variableEntry("x"), failed),
            "x - value not available, reason: R");
  // The entry form takes the variable and its value as one object and must give the same wording
  // as the form with separate arguments.
  EXPECT_EQ(showVariableEntry(knowsInt, {variableEntry("y"), failed}),
            "(int) y - value not available, reason: R");
}

// ---- Tables and fixed texts -------------------------------------------------------------------

TEST(ConsoleTables, BreakpointHeaderLaysOutTheSevenHeadings) {
  // The columns start at 0, 9, 25, 31, 36, 50 and 62. mainRow and noteRow further down rely on
  // these positions through their own space counts, so a changed width has to be carried over to
  // them.
  EXPECT_EQ(breakpointTableHeader(),
            "Num      Type            Disp  Enb  Lua/plug-in   Address     What");
  EXPECT_EQ(breakpointTableHeader().size(), 66u);
}

TEST(ConsoleTables, RowsPadEachCellToItsColumnAndStopAtTheShorterList) {
  // Each cell is padded to its column's width plus one. For width 3, "abc" becomes "abc " and "a"
  // becomes "a   "; for width 2, "wide" is already longer than 3 and is kept whole with no
  // padding. A column of width 0 still turns an empty cell into one space.
  const std::vector<ColumnHeader> columns = {{3, 0, "a", "A"}, {2, 0, "b", "B"}, {0, 0, "c", "C"}};
  EXPECT_EQ(tableRow(columns, {"abc", "wide", "end"}),
            (std::vector<std::string>{"abc ", "wide", "end"}));
  EXPECT_EQ(tableRow(columns, {"a"}), (std::vector<std::string>{"a   "}));
  // One column against three cells gives one cell, the reverse of the case above it, where three
  // columns met one cell.
  EXPECT_EQ(tableRow(std::span(columns).first(1), {"a", "b", "c"}),
            (std::vector<std::string>{"a   "}));
  // The string has three code points but takes five bytes in UTF-8. Padding to four by bytes would
  // add nothing and leave later columns out of line.
  EXPECT_EQ(tableRow(columns, {"\u00e9t\u00e9"}), (std::vector<std::string>{"\u00e9t\u00e9 "}))
      << "code points count";
  EXPECT_EQ(tableRow(columns, {"", "", ""}), (std::vector<std::string>{"    ", "   ", " "}));
}

TEST(ConsoleTables, NotesStandInTheSecondColumn) {
  // The first cell stays empty so that the note falls under the Type heading. There are six cells
  // for seven headings, so a note row ends after the Address column, which noteRow reproduces with
  // its trailing spaces.
  const std::vector<std::string> note = tableNoteRow("ignore next hit");
  EXPECT_EQ(note, (std::vector<std::string>{"", "ignore next hit", "", "", "", ""}));
  EXPECT_EQ(tableRow(breakpointColumns, note).at(0), std::string(8, ' '));
}

TEST(ConsoleTables, DisplayRowsAndFixedTexts) {
  // The number is right-aligned to five characters before the colon, so 3 gets four leading
  // spaces. 123456 has six digits and is printed in full, moving the rest of the row by one.
  EXPECT_EQ(displayRow(3, true, "x+1"), "    3:   y  x+1");
  EXPECT_EQ(displayRow(123456, false, "p"), "123456:   n  p");
  EXPECT_EQ(spacedVersion(), " " + std::string(common::version));
  EXPECT_EQ(singleSpace, " ");
  const TargetRegisterDesc reg{target::TargetRegister{}, 56, std::nullopt};
  // Four bits make one hexadecimal digit, so a 56-bit register needs 56 / 4 = 14 digits.
  EXPECT_EQ(registerNibbleWidth({reg, 5}), 14);
  const auto plain = plainRegisterValue({reg, 5});
  EXPECT_FALSE(plain.first.second);
  EXPECT_EQ(plain.second, 5u);
}

// ---- Answers ------------------------------------------------------------------------------

using translator::target::nut::Reg;

// Stands in for the real register naming. The names differ in length so that alignment can be
// tested, and the default "R" serves as the base of the register array, giving "R[1]" and "R[2]".
std::string testRegisterText(const Reg& reg) {
  switch (reg) {
  case Reg::Reg_A: return "A";
  case Reg::Reg_B: return "PC";
  default: return "R";
  }
}

// The configuration can be replaced so that a test can watch the address formatter. Options are
// null, so answers that wrap a notification are rendered without any settings.
std::string answerText(const Response& response, const DebuggerConfig& with = config()) {
  return textOf(responseConsole(testRegisterText, nullptr, with, response));
}

// The smallest expression there is, a lone symbol. It prints as its name, which keeps expression
// formatting out of the expected texts.
expression::ExpressionPtr<Reg> symbolExpression(std::string name) {
  return expression::makeExpression<Reg>(expression::TermSymbol{common::Symbol(name)});
}

// The CFA is optional because the frame text has two forms: with it, ", CFA is ..." follows the
// stack level; without it, that part is dropped.
Frame frameAt(Location location, std::optional<FullAddress> cfa = std::nullopt) {
  Frame frame;
  frame.frameLocation = std::move(location);
  frame.frameCFA = cfa;
  return frame;
}

TEST(ConsoleAnswers, TheSilentAnswersShowNothingWhateverTheyHold) {
  // Many of these hold data on purpose, such as a depth of 4 or three bytes of memory. The point
  // is that the content makes no difference: the console prints nothing, and not an empty line
  // either.
  const std::vector<Response> silent = {
      RespNoBreakpoint{{BPNo{1}}},
      RespEnabled{true},
      RespAsValue{intFive()},
      RespAsValues{{1, 2}},
      RespRegisterNames{{"a"}},
      RespRegisterValues{},
      RespChangedRegisters{{1}},
      RespDone{},
      RespInterruptDone{},
      RespExit{3},
      RespStepping{},
      AcceptingCommands{true},
      RespFrameVariableValues{},
      RespFrameVariables{},
      RespThreadGroupInfo{},
      RespDepth{4},
      WrapResp{},
      RespVariable{},
      RespVarDeleted{2},
      RespVarAssign{},
      RespVarInfoType{},
      RespVarInfoNumChildren{3},
      RespVarSetFormat{},
      RespVarShowFormat{},
      RespChangeList{},
      RespVarEvalExpression{},
      RespVarInfoExpression{},
      RespVarInfoPathExpression{},
      RespVarShowAttributes{},
      RespVarListChildren{},
      RespFeatures{{"f"}},
      RespTargetFeatures{{"t"}},
      RespDataReadMemory{code(0x10), {}, 1, 1, std::nullopt, {1, 2, 3}},
      RespDataReadMemoryBytes{{{code(0x10), 0, {1, 2}}}},
      RespConnected{}};
  // Guards the list against a row being dropped by accident. When an answer gains or loses console
  // text, move its row and adjust the number together. ASSERT stops the test at once if they
  // disagree.
  ASSERT_EQ(silent.size(), 35u);
  for (const Response& response : silent)
    EXPECT_EQ(answerText(response), "EmptyResult") << "alternative " << response.index();
}

TEST(ConsoleAnswers, FixedAndBreakpointMessages) {
  // An ignore count of 0 means stop at the next hit, 1 is worded without a number, and other
  // counts, even -2, are printed as they stand. Deleting nothing gives no output. RespOnlyText
  // turns a backslash followed by n into a newline, but leaves an unknown pair such as \q and a
  // lone backslash at the end untouched. Wrapped notifications keep their own kind of result, so
  // the one without a newline stays that way.
  const std::vector<std::pair<Response, std::string>> rows = {
      {RespRunning{}, "Text running"},
      {ErrorMessage{""}, "Text "},
      {ErrorMessage{"a\nb"}, "Text a\nb"},
      {WrappedNotification{AttachTarget{false}}, "EmptyResult"},
      {WrappedNotification{StreamOutputOnlyText{Stream::ConsoleStream, "x"}}, "TextNoNewline x"},
      {RespIgnore{BPNo{3}, 0}, "Text will stop next time breakpoint 3 is reached"},
      {RespIgnore{BPNo{3}, 1}, "Text will ignore next crossing of breakpoint 3"},
      {RespIgnore{BPNo{3}, 2}, "Text will ignore next 2 crossings of breakpoint 3"},
      {RespIgnore{BPNo{3}, 5}, "Text will ignore next 5 crossings of breakpoint 3"},
      {RespIgnore{BPNo{3}, -2}, "Text will ignore next -2 crossings of breakpoint 3"},
      {RespIgnore{BPStep{}, 1}, "Text will ignore next crossing of breakpoint step"},
      {RespIgnore{BPSemiHosting{}, 0},
       "Text will stop next time breakpoint semi-hosting is reached"},
      {RespUnconditional{BPExit{}}, "Text breakpoint exit() is now unconditional"},
      {RespUnconditional{BPNo{7}}, "Text breakpoint 7 is now unconditional"},
      {RespDeleted{{}, {}}, "EmptyResult"},
      {RespDeleted{{}, {BPNo{4}}}, "Text deleted breakpoint 4"},
      {RespDeleted{{}, {BPNo{1}, BPNo{2}}}, "Text deleted breakpoints 1 and 2"},
      {RespDeleted{{}, {BPNo{1}, BPNo{2}, BPNo{3}}}, "Text deleted breakpoints 1, 2 and 3"},
      {RespDeleted{{}, {BPSemiHosting{}}}, "Text deleted breakpoint semi-hosting"},
      {RespOnlyText{"a\\nb\\q"}, "TextNoNewline a\nb\\q"},
      {RespOnlyText{"end\\"}, "TextNoNewline end\\"},
      {RespOnlyValue{intFive()}, "TextNoNewline 5"},
      {RespValue{7, intFive()}, "Text (int) $7 = 5"},
      {RespShowParameter{std::nullopt}, "Text undefined"},
  };
  for (const auto& [response, expected] : rows)
    EXPECT_EQ(answerText(response), expected) << "alternative " << response.index();
}

TEST(ConsoleAnswers, DisplayExpressionLists) {
  // The flag becomes the y or n in the Enb column of the listing.
  auto active = std::make_shared<const expression::DisplayExpression>(
      expression::DisplayExpression{true, symbolExpression("x"), std::nullopt});
  auto dormant = std::make_shared<const expression::DisplayExpression>(
      expression::DisplayExpression{false, symbolExpression("y"), std::nullopt});
  // The two empty answers differ by the word "active": one is about displays evaluated now, the
  // other about all that are defined.
  EXPECT_EQ(answerText(RespDisplayExpressions{}), "Text no active auto-display expressions");
  EXPECT_EQ(answerText(RespInfoDisplayExpressions{}), "Text no auto-display expressions");
  EXPECT_EQ(answerText(RespInfoDisplayExpressions{{{1, active}}}),
            "Text Number  Enb Expression\n    1:   y  x");
  // The rows keep the order of the list, so -12 stays after 1 instead of being sorted ahead of it.
  // The minus sign counts towards the five characters of the number.
  EXPECT_EQ(answerText(RespInfoDisplayExpressions{{{1, active}, {-12, dormant}}}),
            "Text Number  Enb Expression\n    1:   y  x\n  -12:   n  y");
  EXPECT_EQ(answerText(RespDisplayExpressions{
                {{1, symbolExpression("x"), intFive()}, {2, symbolExpression("y"), intFive()}}}),
            "Text 1: x = 5\n2: y = 5");
  // A display that cannot be evaluated shows its error in place of the value, and the next one is
  // still printed.
  EXPECT_EQ(answerText(RespDisplayExpressions{
                {{1, symbolExpression("x"), std::unexpected(std::string("division by zero"))},
                 {2, symbolExpression("y"), intFive()}}}),
            "Text 1: x = <error: division by zero>\n2: y = 5");
  // Made before the program runs: no value yet, but the display exists.
  EXPECT_EQ(answerText(RespDisplayExpressions{{}, std::pair{3, symbolExpression("x")}}),
            "Text display 3: x, shown at each stop once the program runs");
}

TEST(ConsoleAnswers, RegisterListingPutsArraysFirstAndAlignsTheValues) {
  const TargetRegisterDesc a{Reg::Reg_A, 56, std::nullopt};
  const TargetRegisterDesc pc{Reg::Reg_B, 16, std::nullopt};
  // Its formatter turns 0x1a into "#26", the decimal form, so the extra text cannot be mistaken
  // for the hexadecimal value. The second function is there to complete the pair; the expected
  // texts do not depend on its result.
  const TargetRegisterDesc named{
      Reg::Reg_B, 16,
      target::RegisterPrettyPrint{[](std::uint64_t v) { return "#" + std::to_string(v); },
                                  [](const std::string&) { return std::uint64_t{0}; }}};
  // The elements are written with index 2 first, yet the listing shows R[1] before R[2]. The
  // registers are 8 bits wide, so each value takes two digits.
  const target::RegisterArray<target::TargetRegister, std::uint64_t> array{
      {Reg::Reg_C, 8, std::nullopt}, {{2, 0x22}, {1, 0x11}}, [](std::uint64_t index) {
        return "[" + std::to_string(index) + "]";
      }};
  // Names are padded to the longest, "R[1]", and values are right-aligned to the widest, the 14
  // digits of the 56-bit register. So "11" gets 12 spaces in front and "001a" gets 10. The space
  // after each value comes before the formatted text and stays when there is none.
  EXPECT_EQ(answerText(RespInfoRegisters{{{a, 0x123}, {pc, 0x1a}}, {array}}),
            "Text R[1] " + std::string(12, ' ') + "11 \nR[2] " + std::string(12, ' ') +
                "22 \nA    00000000000123 \nPC   " + std::string(10, ' ') + "001a ");
  EXPECT_EQ(answerText(RespInfoRegisters{{{named, 0x1a}}, {}}), "Text PC 001a #26");
  // A 16-bit register has four digits, and 0x12345 needs five.
  EXPECT_EQ(answerText(RespInfoRegisters{{{pc, 0x12345}}, {}}), "Text PC 12345 ")
      << "a value wider than its register is not cut";
  EXPECT_EQ(answerText(RespInfoRegisters{}), "Text ");
}

// The rooted name is the full path of a file that was located; nullopt marks one that was not. The
// listing and the current-file answer both treat that case differently.
info::SourceFileInfo sourceFile(std::string name, std::optional<std::string> rooted) {
  info::SourceFileInfo file;
  file._sourceFilename = std::move(name);
  file._rootedFilename = std::move(rooted);
  return file;
}

// Files are keyed by name, so two entries with the same name would leave only the later one. The
// table is copied into shared storage, so the answer does not depend on the local variable.
Response sourceFiles(const std::vector<info::SourceFileInfo>& files) {
  info::SourceFiles table;
  for (const info::SourceFileInfo& file : files)
    table._fileInfo[file._sourceFilename] = file;
  return RespSourceFiles{std::make_shared<const info::SourceFiles>(table)};
}

TEST(ConsoleAnswers, SourceFileListing) {
  const std::string header = "Text source files referred to in debugging information:";
  // A default answer has no table at all and is reported as missing debugging information. An
  // empty table is a different state and prints just the heading.
  EXPECT_EQ(answerText(RespSourceFiles{}), "Text no debugging information loaded");
  EXPECT_EQ(answerText(sourceFiles({})), header);
  // main.c is passed first but listed second, because the order is by name. The paths start two
  // spaces after the longest name: "lib/util.c" has 10 characters, so "main.c", with 6, gets 6
  // spaces.
  EXPECT_EQ(answerText(sourceFiles(
                {sourceFile("main.c", "/s/main.c"), sourceFile("lib/util.c", "/s/lib/util.c")})),
            header + "\nlib/util.c  (/s/lib/util.c)\nmain.c      (/s/main.c)");
  // The accented name is five code points long and gets three spaces where main.c gets two, so the
  // width is again not counted in bytes. A file that was not located has no path and no trailing
  // spaces, and its presence brings the closing remark.
  EXPECT_EQ(answerText(sourceFiles({sourceFile("main.c", "/s/main.c"),
                                    sourceFile("\u00e9t\u00e9.c", "/s/\u00e9t\u00e9.c"),
                                    sourceFile("gone.c", std::nullopt)})),
            header + "\ngone.c\nmain.c  (/s/main.c)\n\u00e9t\u00e9.c   (/s/\u00e9t\u00e9.c)\n"
                     "(showing full path to those that have been located)");
}

// The position needs a line and column, here 3 and 1, but neither appears in the answer.
Response currentSourceFile(info::SourceFileInfo file) {
  return RespCurrentSourceFile{
      std::make_shared<const common::Pos<info::SourceFileInfo>>(std::move(file), 3, 1)};
}

TEST(ConsoleAnswers, CurrentSourceFile) {
  // The first line shows the last part of the recorded name, the second the full path.
  EXPECT_EQ(answerText(currentSourceFile(sourceFile("main.c", "/src/app/main.c"))),
            "Text Current source file is main.c\nLocated in /src/app/main.c\n"
            "Does not include preprocessor macro info.");
  // Without a full path the recorded name "app/main.c" takes its place, while the first line is
  // still cut to "main.c".
  EXPECT_EQ(answerText(currentSourceFile(sourceFile("app/main.c", std::nullopt))),
            "Text Current source file is main.c\nLocated in app/main.c\n"
            "Does not include preprocessor macro info.");
}

TEST(ConsoleAnswers, AnswersWithoutAddressesNeverAskForTheAddressForm) {
  int calls = 0;
  DebuggerConfig counting = config();
  // The counter goes into a copy, so the shared object behind config() stays as it is for the
  // other tests. The lambda holds a reference to calls, which must live as long as this
  // configuration is used.
  counting.showFullAddress = [&calls](Interpreter, const FullAddress&) {
    ++calls;
    return std::string("0x0");
  };
  EXPECT_EQ(answerText(RespVersion{common::newToolArch(
                           {translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                           common::Tool::Debugger, "tavrel")},
                       counting),
            "Text Vornale debugger for Hewlett-Packard Nut 5.16");
  EXPECT_EQ(answerText(RespDeleted{{}, {BPNo{1}}}, counting), "Text deleted breakpoint 1");
  EXPECT_EQ(calls, 0);
  // A counter that stayed at zero could also mean that the replacement was never connected. This
  // call uses two addresses and proves that the counting works; its text is of no interest here.
  answerText(RespInfoFrame{{true}, FrameId{0}, frameAt(basicLocation(code(1)), code(2))}, counting);
  EXPECT_EQ(calls, 2) << "the location's address and the CFA";
}

// ---- The breakpoint table -------------------------------------------------------------

const std::string tableHeader = breakpointTableHeader();

// Address 0xab and main.c:12 are the values that mainRow spells out, so a breakpoint from here and
// a row from there match as they stand. Tests change single members to get the variants.
Breakpoint userBreakpoint(std::int64_t number) {
  Breakpoint breakpoint;
  breakpoint.bpId = BPNo{number};
  breakpoint.bpAddress = code(0xab);
  breakpoint.bpActive = true;
  breakpoint.bpOriginalLocation =
      std::make_shared<const LocationDesc>(LocationDesc{FileLocation{"main.c", 12}});
  return breakpoint;
}

// The table is keyed by breakpoint id, and emplace keeps the first entry for a repeated one, so
// each breakpoint in a list needs its own id. The empty first member means that no function is
// given to resolve locations.
Response breakpointList(const std::vector<Breakpoint>& breakpoints) {
  BreakpointTable table;
  for (const Breakpoint& breakpoint : breakpoints)
    table.emplace(breakpoint.bpId, breakpoint);
  return RespBreakList{{}, table};
}

// The count must not be negative: it would convert to a huge size and the string constructor would
// throw. Callers whose text can outgrow its column therefore clamp the count first.
std::string b(int count) { return std::string(count, ' '); }

// Writes out a full row by column: 9 characters for the number, 16 for the type, 6, 5, 14 for the
// owner and 12 for the address. An owner of 14 characters or more still gets one space, since the
// separator between cells remains when the padding is used up.
std::string mainRow(std::string number, std::string owner = "no") {
  return number + b(9 - static_cast<int>(number.size())) + "breakpoint" + b(6) + "keep" + b(2) +
         "y" + b(4) + owner + b(std::max(1, 14 - static_cast<int>(owner.size()))) + "0x00ab" +
         b(6) + "main.c:12";
}

// Nine spaces cover the Num column. The note is padded to 15, and 37 spaces stand for the four
// empty cells after it with their separators. A longer note such as "breakpoint already hit 1
// time" is not cut, which makes its row longer.
std::string noteRow(const std::string& note) {
  return b(9) + note + b(std::max(0, 15 - static_cast<int>(note.size()))) + b(37);
}

// Only the owner matters for the table; the other member of the callback is left empty.
std::shared_ptr<const lua::BreakpointCallBack> ownedBy(lua::CallBackOwner owner) {
  return std::make_shared<const lua::BreakpointCallBack>(
      lua::BreakpointCallBack{std::move(owner), {}});
}

TEST(ConsoleBreakpointTable, ListsUserBreakpointsWithTheirNotes) {
  Breakpoint counted = userBreakpoint(1);
  counted.bpHitCount = 1;
  counted.bpIgnoreCount = 2;
  counted.bpCommandLines = {"print 100+23", "continue"};
  Breakpoint conditional = userBreakpoint(1);
  conditional.bpHitCount = 5;
  conditional.bpIgnoreCount = 1;
  // The expression is just x, while the stored text is "x  !=  0" with doubled spaces. The
  // expected note shows that text unchanged, so the condition is printed from what was typed and
  // not rebuilt from the expression.
  conditional.bpCondition = CompiledCondition{
      translator::clang::Endian::UnknownEndian, symbolExpression("x"), "x  !=  0", {}, {}};
  // No address gives "<PENDING>" in the Address column, and no original location leaves the What
  // cell empty, which is one space.
  Breakpoint pending = userBreakpoint(1);
  pending.bpAddress.reset();
  pending.bpOriginalLocation.reset();
  Breakpoint here = userBreakpoint(1);
  here.bpOriginalLocation = std::make_shared<const LocationDesc>(LocationDesc{BreakHere{}});
  Breakpoint step = userBreakpoint(0);
  step.bpId = BPStep{};
  const std::string row = mainRow("1");
  // A row cut just before its What text. The location of a "here" breakpoint is shown as blank, so
  // the test adds a single space to this instead of "main.c:12".
  const std::string withoutWhat = row.substr(0, row.size() - std::string("main.c:12").size());

  // An empty table says "no breakpoints", but a table holding just the internal step breakpoint
  // gives the bare heading, since that one is left out of the rows. Notes follow their breakpoint
  // in a fixed order: condition, hits, ignore count, then command lines. The last case is inserted
  // as 10, 2, 7 and comes out in numeric order; sorting by text would put 10 first.
  const std::vector<std::pair<Response, std::string>> rows = {
      {breakpointList({}), "no breakpoints"},
      {breakpointList({step}), tableHeader},
      {breakpointList({userBreakpoint(1)}), tableHeader + "\n" + mainRow("1")},
      {breakpointList({counted}), tableHeader + "\n" + mainRow("1") + "\n" +
                                      noteRow("breakpoint already hit 1 time") + "\n" +
                                      noteRow("ignore next 2 hits") + "\n" +
                                      noteRow("print 100+23") + "\n" + noteRow("continue")},
      {breakpointList({conditional}),
       tableHeader + "\n" + mainRow("1") + "\n" + noteRow("stop only if x  !=  0") + "\n" +
           noteRow("breakpoint already hit 5 times") + "\n" + noteRow("ignore next hit")},
      {breakpointList({pending}), tableHeader + "\n1" + b(8) + "breakpoint" + b(6) + "keep" + b(2) +
                                      "y" + b(4) + "no" + b(12) + "<PENDING>" + b(3) + b(1)},
      {breakpointList({here}), tableHeader + "\n" + withoutWhat + b(1)},
      {breakpointList({userBreakpoint(10), userBreakpoint(2), userBreakpoint(7), step}),
       tableHeader + "\n" + mainRow("2") + "\n" + mainRow("7") + "\n" + mainRow("10")},
  };
  for (const auto& [response, expected] : rows)
    EXPECT_EQ(answerText(response), "Text " + expected);
}

// A breakpoint at two places: its row with "<MULTIPLE>" and its notes, then
// a row for each place with the function and source line there (here only
// the first place has a source line, the second neither).
TEST(ConsoleBreakpointTable, ListsEachPlaceOfABreakpointOfSeveral) {
  // The breakpoint starts with one address and is given two, which switches the table to
  // "<MULTIPLE>" and to sub-rows numbered 3.1 and 3.2.
  Breakpoint several = setbpAddresses(userBreakpoint(3), {code(0x07), code(0x0c)});
  several.bpOriginalLocation =
      std::make_shared<const LocationDesc>(LocationDesc{SymbolLocation{common::intern("clear")}});
  several.bpHitCount = 2;
  BreakpointTable table;
  table.emplace(several.bpId, several);
  // Works on a copy and fills in the function and position for 0x0007 alone. The other place comes
  // back unresolved, so its What cell is empty.
  const LocationFunction resolve = [](const Location& location) {
    Location resolved = location;
    if (location.locAdr == code(0x07)) {
      resolved.locFunction = info::FunctionInfo{"clear", std::nullopt};
      resolved.locPos = common::Pos<info::SourceFileInfo>{
          info::SourceFileInfo{"one.s", std::nullopt, false, ""}, 12, 0};
    }
    return resolved;
  };
  // What stands between a sub-row's number and its address. "3.1" takes 3 characters, so 28 spaces
  // lead to column 31, where the y goes under Enb, and 18 more lead to column 50 under Address.
  // Type, Disp and owner stay blank.
  const std::string place = b(28) + "y" + b(18);
  // The second place ends in 7 spaces: 6 to reach the What column and one for its empty cell. The
  // notes come before the sub-rows.
  EXPECT_EQ(answerText(RespBreakList{resolve, table}),
            "Text " + tableHeader + "\n3" + b(8) + "breakpoint" + b(6) + "keep" + b(2) + "y" +
                b(4) + "no" + b(12) + "<MULTIPLE>" + b(2) + "clear\n" +
                noteRow("breakpoint already hit 2 times") + "\n3.1" + place + "0x0007" + b(6) +
                "in clear at one.s:12\n3.2" + place + "0x000c" + b(7));
  // The one-line answer adds the number of places only when there are several; a breakpoint with
  // one address reads "breakpoint 3".
  EXPECT_EQ(answerText(RespBreakpoint{{}, {}, several}), "Text breakpoint 3 (2 locations)");
}

TEST(ConsoleBreakpointTable, ShowsTheOwnerOfACallback) {
  // The Lua owner is shown by its instance id, so the column reads 2, whereas a plug-in is shown
  // by name and a breakpoint without a callback reads "no".
  lua::KeptLuaState instance;
  instance.luaId = lua::LuaId{2};
  Breakpoint byLua = userBreakpoint(1);
  byLua.bpCallBack = ownedBy(lua::LuaOwner{std::make_shared<const lua::KeptLuaState>(instance)});
  Breakpoint byPlugin = userBreakpoint(1);
  byPlugin.bpCallBack = ownedBy(lua::PluginOwner{"cov"});
  Breakpoint byLongName = userBreakpoint(1);
  byLongName.bpCallBack = ownedBy(lua::PluginOwner{"coverage_plugin"});
  EXPECT_EQ(answerText(breakpointList({byLua})), "Text " + tableHeader + "\n" + mainRow("1", "2"));
  EXPECT_EQ(answerText(breakpointList({byPlugin})),
            "Text " + tableHeader + "\n" + mainRow("1", "cov"));
  EXPECT_EQ(answerText(breakpointList({byLongName})),
            "Text " + tableHeader + "\n" + mainRow("1", "coverage_plugin"))
      << "a long name pushes the later columns right";
  EXPECT_EQ(answerText(RespBreakpoint{{}, {}, userBreakpoint(3)}), "Text breakpoint 3");
  Breakpoint step = userBreakpoint(0);
  step.bpId = BPStep{};
  EXPECT_EQ(answerText(RespBreakpoint{{}, {}, step}), "Text breakpoint step");
}

// ---- Frames and threads ---------------------------------------------------------------------

VariableValue variableFive(std::string name) { return {variableEntry(std::move(name)), intFive()}; }

// Supplies no types, so any "(int)" in the frame and variable texts must come from the values
// themselves.
const VariableTypeFunction noTypes = [](const DebugInfoEntry&) {
  return std::shared_ptr<const expression::DQT>();
};

TEST(ConsoleFrames, FrameInformationAndTheSelectedFrame) {
  Location location = mainAtLine12();
  const Frame frame = frameAt(location, code(0x200));
  // With the flag false the CFA is left out even though the frame has one. In the next case the
  // flag is true but the frame has no CFA, and the text is equally short.
  EXPECT_EQ(answerText(RespInfoFrame{{false}, FrameId{3}, frame}), "Text stack level 3");
  EXPECT_EQ(answerText(RespInfoFrame{{true}, FrameId{0}, frameAt(location)}), "Text stack level 0");
  location.locSource = {"11\ta();", "12\tb();"};
  location.locDisassembly = {line(0x100, {instruction("nop")})};
  // Source and disassembly come first when the location has them, with the arrow at 0x0100. The
  // usual "in main() at" line does not appear; the stack level and CFA end the text instead.
  EXPECT_EQ(answerText(RespInfoFrame{{true}, FrameId{0}, frameAt(location, code(0x200))}),
            "Text 11\ta();\n12\tb();\n->  0x0100" + b(14) + "nop\nstack level 0, CFA is 0x0200");
  // Frame 0 is shown without a number, as at a normal stop. Any other selected frame, such as 2,
  // is prefixed with "#2 ".
  EXPECT_EQ(answerText(RespAtFrame{FrameId{0}, mainAtLine12()}),
            "Text 0x0100 in main() at prog.c:12");
  EXPECT_EQ(answerText(RespAtFrame{FrameId{2}, mainAtLine12()}),
            "Text #2 0x0100 in main() at prog.c:12");
}

TEST(ConsoleFrames, BacktraceListsFramesInOrderWithTheirArguments) {
  // Frame 10 is entered first to show that the listing follows the frame number, 0, 1, 10, and not
  // the order of entry or of the digits as text.
  std::map<FrameId, Frame> frames = {{FrameId{10}, frameAt(basicLocation(code(0x300)))},
                                     {FrameId{0}, frameAt(mainAtLine12())},
                                     {FrameId{1}, frameAt(basicLocation(code(0x200)))}};
  RespStackFrames answer{FrameContext{FrameId{0}, frames}, {}};
  // Variables are looked up by frame number in a map of their own. Frame 0 has no entry and frame
  // 10 has an empty one; both print just their location line. The arguments of frame 1 follow it,
  // indented by four spaces.
  answer.frames[FrameId{1}] = {
      noTypes, {variableFive("a"), variableFive("b")}, VariablesKind::KindArgs};
  answer.frames[FrameId{10}] = {noTypes, {}, VariablesKind::KindArgs};
  EXPECT_EQ(answerText(answer), "Text #0 0x0100 in main() at prog.c:12\n#1 0x0200\n"
                                "    (int) a = 5\n    (int) b = 5\n#10 0x0300");
  EXPECT_EQ(answerText(RespStackFrames{}), "Text ");
}

// A thread without a location keeps a null pointer, and the listing then shows its number alone.
kernel::Thread thread(std::int64_t number, std::optional<Location> location = std::nullopt) {
  kernel::Thread t;
  t.threadId = ThreadId{number};
  if (location)
    t.threadLocation = std::make_shared<const Location>(*location);
  return t;
}

TEST(ConsoleFrames, ThreadListsAndSwitches) {
  const std::vector<kernel::Thread> threads = {thread(1, mainAtLine12()), thread(2)};
  // The selected thread is marked "* " and the others get two spaces, so the numbers line up. With
  // no selection, no line is marked.
  EXPECT_EQ(answerText(RespThreadInfo{{}, threads, ThreadId{2}}),
            "Text   1 0x0100 in main() at prog.c:12\n* 2");
  EXPECT_EQ(answerText(RespThreadInfo{{}, threads, std::nullopt}),
            "Text   1 0x0100 in main() at prog.c:12\n  2");
  EXPECT_EQ(answerText(RespThreadInfo{}), "Text no threads");
  // The newline after the number is there even when no location follows it.
  EXPECT_EQ(answerText(RespThreadSelected{thread(5)}), "Text switching to thread 5\n");
  EXPECT_EQ(answerText(RespThreadSelected{thread(5, mainAtLine12())}),
            "Text switching to thread 5\n0x0100 in main() at prog.c:12");
  // A running thread is no longer where it last stopped.
  kernel::Thread running = thread(1, mainAtLine12());
  // The old location is left in place on purpose. The running state must win over it: the list
  // shows "(running)" instead, and the switch message shows nothing after its newline.
  running.threadRunState = std::make_shared<const target::RunState>(target::RunStateKind::Running);
  EXPECT_EQ(answerText(RespThreadInfo{{}, {running, thread(2)}, ThreadId{1}}),
            "Text * 1 (running)\n  2");
  EXPECT_EQ(answerText(RespThreadSelected{running}), "Text switching to thread 1\n");
}

// ---- Disassembly, variables and short lists -----------------------------------------------

TEST(ConsoleLists, DisassemblyVariablesKilledProcessesAndCompletions) {
  // Takes a single line or a whole function group, since either can be an entry, and puts it in
  // the shared storage that the answer expects.
  const auto entry = [](disassembler::DisassemblerEntry e) {
    return std::make_shared<const disassembler::DisassemblerEntry>(std::move(e));
  };
  const disassembler::DisassemblerMixed mixed{
      info::FunctionInfo{"f", std::nullopt},
      {line(0x101, {instruction("rtn")}), line(0x102, {instruction("nop")})}};
  const auto intPointer = std::make_shared<const expression::DQT>(intType);
  // Entries are joined with newlines whether they are single lines or groups. An empty variable
  // list names its kind, such as "no locals" or "no stack-args". An answer without values shows
  // type and name alone. Empty answers differ by type: disassembly and killed processes still give
  // a Text, while empty completions give no output at all.
  const std::vector<std::pair<Response, std::string>> rows = {
      {RespDisassembler{}, "Text "},
      {RespDisassembler{nullptr, {entry(line(0x100, {instruction("nop")})), entry(mixed)}},
       "Text 0x0100" + b(14) + "nop\n0x0101" + b(14) + "rtn\n0x0102" + b(14) + "nop"},
      {RespVariableValues{noTypes, {}, VariablesKind::KindLocals}, "Text no locals"},
      {RespVariableValues{
           noTypes, {variableFive("x"), variableFive("y")}, VariablesKind::KindLocals},
       "Text (int) x = 5\n(int) y = 5"},
      {RespVariables{{}, VariablesKind::KindArgs}, "Text no stack-args"},
      {RespVariables{{}, VariablesKind::KindVariables}, "Text no variables"},
      {RespVariables{{{intPointer, variableEntry("x")}, {intPointer, variableEntry(std::nullopt)}},
                     VariablesKind::KindLocals},
       "Text (int) x\n(int) ???"},
      {RespKilled{{ProcessId{7}}}, "Text killed 7"},
      {RespKilled{{ProcessId{1}, ProcessId{2}, ProcessId{3}}}, "Text killed 1, 2 and 3"},
      {RespKilled{}, "Text killed "},
      {RespComplete{}, "EmptyResult"},
      {RespComplete{{"break"}}, "Text break"},
      {RespComplete{{"break", "bt"}}, "Text break\nbt"},
  };
  for (const auto& [response, expected] : rows)
    EXPECT_EQ(answerText(response), expected) << "alternative " << response.index();
}

TEST(ConsoleLists, CharacterSetsAreTheThreeSettingsInOrder) {
  using Enc = expression::Encoding;
  const Parameter host = HostCharset{Auto<Enc>{expression::encodingUTF8}};
  const Parameter target = TargetCharset{Explicit<Enc>{Enc{"ISO-8859-1"}}};
  const Parameter wide = TargetWideCharset{Auto<Enc>{expression::encodingUTF8}};
  // The expected text is built with prettyParameterValue, so this pins the order and the newlines
  // between the settings, not the wording of each. The target set differs from the other two in
  // both value and mode, so swapping it with a neighbour would be noticed.
  EXPECT_EQ(answerText(RespCharsets{host, target, wide}), "Text " + prettyParameterValue(host) +
                                                              "\n" + prettyParameterValue(target) +
                                                              "\n" + prettyParameterValue(wide));
}

// ---- Inventories ------------------------------------------------------------------------------

TEST(ConsoleInventories, LuaInstancesPluginsAndModules) {
  const std::vector<std::pair<Response, std::string>> rows = {
      {RespLuaInstances{}, "Text no Lua instances"},
      {RespLuaInstances{{{lua::LuaId{3}, {"c.lua", true}},
                         {lua::LuaId{1}, {"a.lua", false}},
                         {lua::LuaId{12}, {"l.lua", true}}}},
       "Text  1  a.lua\n 3  c.lua\n12  l.lua"},
      {RespPlugins{{}, {"p"}}, "Text active plug-ins:\n    <none>\ndormant plug-ins:\n    p"},
      {RespPlugins{{"a", ""}, {}},
       "Text active plug-ins:\n    a\n    \ndormant plug-ins:\n    <none>"},
      {NutRespModules{}, "Text inserted modules  pages"},
      {NutRespModules{{{"a", {3, 4}}, {"b", {}}}},
       "Text inserted modules  pages\na" + b(17) + "3 4\nb" + b(17)},
      {NutRespModules{{{"twenty_characters_ab", {1}}}},
       "Text inserted modules" + b(6) + "pages\ntwenty_characters_ab  1"},
  };
  for (const auto& [response, expected] : rows)
    EXPECT_EQ(answerText(response), expected);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console::response_test
