/*
 * Checks the console texts of notifications, stop locations, disassembly, variables and tables by
 * comparing whole strings, so spacing and line breaks count as much as words. Small builders make
 * the inputs, nearly all of them at address 0x100, and one shared configuration fixes how
 * addresses look. Notifications go through consoleText, which calls notificationConsole and then
 * textOf to flatten the answer into one string. The other renderers are called directly. The tests
 * share only constant data and can run in any order.
 */
#include "debugger/kernel/interaction/interpreter/console/response.hpp"

#include "common/exception.hpp"
#include "common/version.hpp"
#include "debugger/driver/gdb_server/data.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/value_display.hpp"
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
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // interpreter argument is ignored, and 0x100 comes out as "0x0100".
  static const DebuggerConfig built = [] {
    DebuggerConfig c;
    c.showFullAddress = [](Interpreter, const FullAddress& address) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04llx",
                    static_cast<unsigned long long>(address._address._unAddress));
      return std::string(text);
    };
    return c;
  }();
  return built;
}

// The memory kind is always Code, and the last field stays empty.
FullAddress code(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Code, std::nullopt};
}

// The number 0x130 is the same for each mnemonic and appears in none of the expected texts.
// Without operands the field is nullopt, which is distinct from an empty list.
DisassemblerItem instruction(std::string mnemonic,
                             std::optional<std::vector<std::string>> operands = std::nullopt) {
  return {{0x130}, std::move(mnemonic), std::move(operands)};
}

// A given symbol is paired with the number 3. The expected texts show the name alone, so a
// renderer that began to print the number would fail the rows that carry a symbol.
DisassemblerLine line(std::uint64_t address, std::vector<DisassemblerItem> contents,
                      std::optional<std::string> symbol = std::nullopt) {
  DisassemblerLine l{code(address), std::nullopt, std::move(contents)};
  if (symbol)
    l.function = std::pair{common::Symbol(*symbol), std::uint64_t{3}};
  return l;
}

Location mainAtLine12() {
  Location location = basicLocation(code(0x100));
  location.locFunction = info::FunctionInfo{"main", std::nullopt};
  info::SourceFileInfo file;
  file._sourceFilename = "prog.c";
  location.locPos = common::Pos<info::SourceFileInfo>{file, 12, 1};
  return location;
}

// Puts the name of the alternative before its text, so a string comparison also catches the right
// words in the wrong alternative: "Text x" and "TextNoNewline x" differ. The overloads have no
// catch-all, so an alternative that none of them accepts stops the build.
std::string textOf(const TextReturn& result) {
  return std::visit(common::overloaded{
                        [](const EmptyResult&) { return std::string("EmptyResult"); },
                        [](const Text& t) { return "Text " + t.text; },
                        [](const TextNoNewline& t) { return "TextNoNewline " + t.text; },
                    },
                    result);
}

// Passes a null options pointer unless a test supplies options, so the table of notifications
// below runs entirely without them.
std::string consoleText(const Notification& notification,
                        const translator::target::nut::NutOptions* options = nullptr) {
  return textOf(notificationConsole(options, config(), notification));
}

// Only the reason and the location vary; the fields between them are value-initialized. The
// default location has neither function nor position, so where a stop shows it, the line is just
// "0x0100".
AsyncStopped stopped(StopReason reason, Location location = basicLocation(code(0x100))) {
  return AsyncStopped{std::move(reason), {}, {}, {}, {}, std::move(location)};
}

// ---- Location lines and blocks -------------------------------------------------

TEST(ConsoleLocation, LineShowsTheAddressFunctionAndPosition) {
  // The same location grows step by step: address alone, then with a function, then with a
  // position too. Each part adds its own piece, and an absent part leaves no stray " in " or " at
  // ".
  Location bare = basicLocation(code(0x100));
  EXPECT_EQ(showLocationLine(config(), bare), "0x0100");
  bare.locFunction = info::FunctionInfo{"main", std::nullopt};
  EXPECT_EQ(showLocationLine(config(), bare), "0x0100 in main()");
  EXPECT_EQ(showLocationLine(config(), mainAtLine12()), "0x0100 in main() at prog.c:12");
}

TEST(ConsoleLocation, BlockHoldsSourceThenMarkedDisassemblyThenTheDecoratedLine) {
  Location location = mainAtLine12();
  location.locSource = {"12\t  x = 1;"};
  location.locDisassembly = {line(0x100, {instruction("nop")}), line(0x101, {instruction("rtn")})};
  // The address takes 6 characters and the padding 14, so the mnemonic starts at column 20,
  // counted after the four-character margin that holds either the arrow or blanks.
  const std::string pad = std::string(14, ' ');
  // The brackets make the reach of the decoration visible: they enclose the last line only, not
  // the source or the disassembly. The arrow stands at 0x100, the address of the location itself.
  EXPECT_EQ(stopLocationText([](std::string s) { return "[" + s + "]"; }, config(), location),
            "12\t  x = 1;\n->  0x0100" + pad + "nop\n    0x0101" + pad +
                "rtn\n[0x0100 in main() at prog.c:12]");
  // Through a notification the same block follows the stop message, and its last line comes
  // without decoration.
  EXPECT_EQ(consoleText(stopped(BreakpointHit{{BPNo{1}}}, location)),
            "Text program hit breakpoint 1\n12\t  x = 1;\n->  0x0100" + pad + "nop\n    0x0101" +
                pad + "rtn\n0x0100 in main() at prog.c:12");
}

// ---- Notifications ---------------------------------------------------------------------

TEST(ConsoleNotifications, GiveEachAlternativeItsText) {
  // Begins with the line break that separates a stop message from its location line. The rows for
  // program exits and assertions do not append it: their texts leave the location out, although
  // stopped() supplies one.
  const std::string b = "\n0x0100";
  const auto remote = std::make_shared<const driver::gdb_server::RemoteState>(
      driver::gdb_server::RemoteSynced{"tcp:1234"});
  const auto assertion = std::make_shared<const target::AssertInfo>(target::AssertInfo{"f.c", 12});
  // The breakpoint rows cover the joining of names: one stands alone under the singular
  // "breakpoint", two are joined by "and", three take a comma first. An empty list gives the
  // plural and a trailing space before the line break. The end of a stepping range has no message,
  // only the location.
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
  };
  // One flag for each variant index. The rows set the flags as they are checked, so an alternative
  // left without a row keeps its flag false and fails the count at the end.
  std::vector<bool> seen(notificationCount, false);
  for (const auto& [notification, expected] : rows) {
    seen[notification.index()] = true;
    EXPECT_EQ(consoleText(notification), expected) << "alternative " << notification.index();
  }
  // Marked by hand because rendering this alternative throws, so it cannot be a row; a test of its
  // own covers it.
  seen[Notification(WrapNotify{}).index()] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "every alternative has a row";
}

// Starts from the default options and sets just the two that matter. Dropping either condition, or
// exiting with code 1 instead of 0, brings the text back.
TEST(ConsoleNotifications, ANormalExitIsSilentOnlyWhenSilentAndTerminatingOnExit) {
  const Notification exit = stopped(ProgramExit{0});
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
  EXPECT_EQ(consoleText(stopped(ProgramExit{1}), &silentTerminating),
            "Text program exited with code 1");
}

TEST(ConsoleNotifications, AWrappedNotificationIsAnInternalError) {
  try {
    // The result is of no interest, as the call has to throw. If it returns, FAIL ends the test;
    // an exception of another type is not caught here and fails the test as well.
    consoleText(WrapNotify{});
    FAIL() << "no internal error";
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()),
              "internal error: not expecting WrapNotify in console Response");
  }
}

// ---- Disassembly lines ---------------------------------------------------------------------

TEST(ConsoleDisassembly, PutsTheInstructionAtItsColumnAfterTheAddressAndSymbol) {
  // The instruction belongs at column 20. With "main" the text before it is 6 + 1 + 4 = 11
  // characters, so 9 spaces follow. A symbol of 12 characters reaches 19 and leaves one space; a
  // longer one pushes the instruction right but keeps that space. The backquotes around "1st"
  // count towards the width. A line without instructions gives an empty text even when it has a
  // symbol.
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

TEST(ConsoleDisassembly, RendersTheLinesOfAFunctionGroupInOrder) {
  // The function name "f" does not appear in the result, and no line break follows the last line.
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

const expression::DQT intType =
    expression::test::signedOf(16, translator::clang::IntegerKind::IntegerInt);

// The display function returns "5" for whichever interpreter asks, and the type is carried inside
// the value.
ShownValuePair intFive() {
  return std::make_shared<const expression::DisplayedValue>(expression::DisplayedValue{
      expression::IntegralValue<translator::target::nut::Reg, expression::DQT>{std::nullopt,
                                                                               intType, 5},
      expression::NutShownScalar{intType, std::nullopt, std::nullopt,
                                 [](common::options::Interpreter) { return "5"; }}});
}

TEST(ConsoleVariables, ShowTypeNameAndValueOrWhyThereIsNone) {
  // Two type lookups, one that always answers int and one that always answers null, show where the
  // printed type comes from. With a value it is the value's own type, so "(int)" appears even when
  // the lookup knows nothing. Without a value the lookup decides, and a null answer drops the
  // parentheses altogether.
  const VariableTypeFunction knowsInt = [](const DebugInfoEntry&) {
    return std::make_shared<const expression::DQT>(intType);
  };
  const VariableTypeFunction knowsNothing = [](const DebugInfoEntry&) {
    return std::shared_ptr<const expression::DQT>();
  };
  const std::unexpected<std::string> failed("R");
  EXPECT_EQ(showVariable(knowsNothing, variableEntry("x"), intFive()), "(int) x = 5");
  EXPECT_EQ(showVariable(knowsNothing, variableEntry(std::nullopt), intFive()), "(int) ??? = 5");
  EXPECT_EQ(showVariable(knowsInt, variableEntry("x"), failed),
            "(int) x - value not available, reason: R");
  EXPECT_EQ(showVariable(knowsNothing, variableEntry("x"), failed),
            "x - value not available, reason: R");
  // Takes the variable and its outcome as one pair and gives the same form of text.
  EXPECT_EQ(showVariableEntry(knowsInt, {variableEntry("y"), failed}),
            "(int) y - value not available, reason: R");
}

// ---- Tables and fixed texts -------------------------------------------------------------------

TEST(ConsoleTables, BreakpointHeaderLaysOutTheSevenHeadings) {
  EXPECT_EQ(breakpointTableHeader(),
            "Num      Type            Disp  Enb  Lua/plug-in   Address     What");
  // The last heading ends the line: trailing padding would raise the size above 66.
  EXPECT_EQ(breakpointTableHeader().size(), 66u);
}

TEST(ConsoleTables, RowsPadEachCellToItsColumnAndStopAtTheShorterList) {
  // A cell is padded to its column's width plus one. Width 3 turns "a" into four characters, while
  // "wide" already exceeds 2 + 1 and is left whole, neither cut nor padded.
  const std::vector<ColumnHeader> columns = {{3, 0, "a", "A"}, {2, 0, "b", "B"}, {0, 0, "c", "C"}};
  EXPECT_EQ(tableRow(columns, {"abc", "wide", "end"}),
            (std::vector<std::string>{"abc ", "wide", "end"}));
  EXPECT_EQ(tableRow(columns, {"a"}), (std::vector<std::string>{"a   "}));
  EXPECT_EQ(tableRow(std::span(columns).first(1), {"a", "b", "c"}),
            (std::vector<std::string>{"a   "}));
  // This cell is three code points but five bytes in UTF-8. Padding by bytes would find it longer
  // than 4 and add no space.
  EXPECT_EQ(tableRow(columns, {"\u00e9t\u00e9"}), (std::vector<std::string>{"\u00e9t\u00e9 "}))
      << "code points count";
  EXPECT_EQ(tableRow(columns, {"", "", ""}), (std::vector<std::string>{"    ", "   ", " "}));
}

TEST(ConsoleTables, NotesStandInTheSecondColumn) {
  const std::vector<std::string> note = tableNoteRow("ignore next hit");
  // A note has six cells against the seven headings, so tableRow ends its row one column early.
  // The empty first cell still becomes 8 spaces, which keeps the note under the second heading.
  EXPECT_EQ(note, (std::vector<std::string>{"", "ignore next hit", "", "", "", ""}));
  EXPECT_EQ(tableRow(breakpointColumns, note).at(0), std::string(8, ' '));
}

TEST(ConsoleTables, DisplayRowsAndFixedTexts) {
  // The number is right-aligned in five characters; a number of six digits widens the row instead
  // of being cut.
  EXPECT_EQ(displayRow(3, true, "x+1"), "    3:   y  x+1");
  EXPECT_EQ(displayRow(123456, false, "p"), "123456:   n  p");
  EXPECT_EQ(spacedVersion(), " " + std::string(common::version));
  EXPECT_EQ(singleSpace, " ");
  const TargetRegisterDesc reg{target::TargetRegister{}, 56, std::nullopt};
  // A register of 56 bits needs 56 / 4 = 14 hexadecimal digits, whatever its value.
  EXPECT_EQ(registerNibbleWidth({reg, 5}), 14);
  const auto plain = plainRegisterValue({reg, 5});
  EXPECT_FALSE(plain.first.second);
  EXPECT_EQ(plain.second, 5u);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console::response_test
