// The console's commands of run control, the display list, printing,
// breakpoints, threads and frames, and files, read through the real lookup
// over the whole table with the simulator's target description and the real
// expression parser.

#include "debugger/console/commands.hpp"

#include "common/utf8.hpp"
#include "debugger/console/completion.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::interpreter::console::commands_test {
namespace {

using testing::entryOf;
using testing::nutConfig;
using testing::outcomeOf;

const TargetRegisters& registers() { return expression::nutRegisterDescription(); }

// The console's whole table, without additions.
const ConsoleCommandTree& commandsTree() {
  // Built once and shared by the tests here: the plug-in commands are left out and the
  // registration returns the table as it came.
  static const ConsoleCommandTree tree =
      consoleCommands(registers(), nutConfig(), false, [](ConsoleCommandTree t) { return t; });
  return tree;
}

// A typed line and the text outcomeOf must give for it: the described command, or the failure with
// its prefix.
struct LineRow {
  std::string line;
  std::string expected;
};

// Uses EXPECT, so a wrong row is reported with its line and the remaining rows still run.
void expectOutcomes(const std::vector<LineRow>& rows) {
  for (const LineRow& row : rows)
    EXPECT_EQ(outcomeOf(commandsTree(), row.line), row.expected) << "line: " << row.line;
}

// The start of the failure of a command without arguments; the rows append the refused text, as in
// extra + "now".
const std::string extra = "error: unexpected extra characters after command: ";

TEST(ConsoleCommands, ReadRunControlLines) {
  // The list of expected items names '0' apart from integer; "step 0" is accepted and stays 0.
  const std::string badCount = "error: unexpected 'x', expecting '0', end of input or integer";
  // An absent count is 1, and blanks around a count are ignored. Hexadecimal is read, so "step
  // 0x10" gives 16, while a sign or a second number is refused. "continue" takes no count, so
  // "continue 2" fails rather than passing a breakpoint twice. The arguments of "run" and "set
  // args" are split at blanks except inside quotes: "a b" c gives two arguments, not three.
  expectOutcomes({
      {"step", "Step 1"},
      {"s 5", "Step 5"},
      {"step   7  ", "Step 7"},
      {"step 0x10", "Step 16"},
      {"step 0", "Step 0"},
      {"stepi", "StepInstruction 1"},
      {"si 2", "StepInstruction 2"},
      {"n", "Next 1"},
      {"next 4", "Next 4"},
      {"ni", "NextInstruction 1"},
      {"nexti 3", "NextInstruction 3"},
      {"step x", badCount},
      {"step -1", "error: unexpected '-', expecting '0', end of input or integer"},
      {"step 2 3", "error: unexpected '3', expecting end of input"},
      {"c", "Continue True"},
      {"continue", "Continue True"},
      {"continue   ", "Continue True"},
      {"interrupt", "Interrupt True"},
      {"continue 2", extra + "2"},
      {"kill", "Abort"},
      {"kill now", extra + "now"},
      {"step-commands", "StepCommands"},
      {"step-commands x", extra + "x"},
      {"run", "Run \"\" [] True"},
      {"r a b", "Run \"\" [\"a\",\"b\"] True"},
      {"run \"a b\" c", "Run \"\" [\"a b\",\"c\"] True"},
      {"set args x y", "ProgramArguments [\"x\",\"y\"]"},
      {"set args", "ProgramArguments []"},
  });
}

TEST(ConsoleCommands, ReadThreadFrameAndStackLines) {
  // Thread numbers are decimal only: "010" is 10 and "0x3" is refused. A frame may be chosen by
  // number, by function or by both. A backtrace count n becomes the frame range from 0 to n - 1,
  // so 3 gives (0,2) and 1 gives (0,0); a count of 0 also gives (0,0). "full" is read in any case
  // and may follow the number without a blank. "down" is a move by the negated count: "down 3"
  // gives -3.
  expectOutcomes({
      {"info threads", "ThreadInfo Nothing"},
      {"info threads 1", extra + "1"},
      {"thread 3", "ThreadSelect 3"},
      {"thread 010", "ThreadSelect 10"},
      {"thread 0x3", "error: invalid number \"0x3\"\n"},
      {"thread", "error: unexpected end of input, expecting thread number"},
      {"thread 1 2", "error: unexpected '2', expecting end of input"},
      {"frame", "SelectFrame False Nothing Nothing"},
      {"select-frame 2", "SelectFrame True (Just 2) Nothing"},
      {"f main", "SelectFrame False Nothing (Just \"main\")"},
      {"frame 2 main", "SelectFrame False (Just 2) (Just \"main\")"},
      {"frame 2main", "error: invalid number \"2main\"\n"},
      {"frame 3 5", "SelectFrame False (Just 3) Nothing"},
      {"frame -1", "error: unexpected '-', expecting decimal integer or end of input"},
      {"info frame 1", "StackInfoFrame (Just 1) Nothing"},
      {"info locals", "StackListVariables True SimpleValues False"},
      {"info locals x", extra + "x"},
      {"info args", "StackListArguments SimpleValues False Nothing"},
      {"backtrace", "StackListFrames False Nothing"},
      {"bt FULL 3", "StackListFrames True (Just (0,2))"},
      {"bt 3full", "StackListFrames True (Just (0,2))"},
      {"where 1", "StackListFrames False (Just (0,0))"},
      {"backtrace 0", "StackListFrames False (Just (0,0))"},
      {"info stack hide", "StackListFrames False Nothing"},
      {"bt no-filters", "StackListFrames False Nothing"},
      {"up", "FrameMove False 1"},
      {"down 3", "FrameMove False (-3)"},
      {"up-silently 2", "FrameMove True 2"},
      {"down-silently", "FrameMove True (-1)"},
      {"up 0", "FrameMove False 0"},
  });
  // Only the start is compared, which leaves open what the message lists as expected.
  EXPECT_TRUE(outcomeOf(commandsTree(), "up x").starts_with("error: unexpected 'x'"));
  EXPECT_TRUE(outcomeOf(commandsTree(), "bt x").starts_with("error: unexpected 'x'"));
}

TEST(ConsoleCommands, ReadFileAndDirectoryLines) {
  // "directory" without an argument gives the two default entries and True. A single unquoted word
  // is split at colons, and an empty part becomes ".": "a:" gives "a" and ".". With several words
  // nothing is split, so "a:b c" gives "a:b" and "c". The load address is shown in decimal, 0x100
  // as 256. A quoted file name ends at its quote, so "@" may follow it directly, while an unquoted
  // one needs a blank before it.
  expectOutcomes({
      {"file", "ExecFile True Nothing"},
      {"exec-file a.elf", "ExecFile False (Just \"a.elf\")"},
      {"file \"my prog.elf\"", "ExecFile True (Just \"my prog.elf\")"},
      {"file a b", "error: unexpected 'b', expecting end of input"},
      {"cd \"my dir\"", "Set (WorkingDirectory \"my dir\")"},
      {"cd ../x", "Set (WorkingDirectory \"../x\")"},
      {"directory", "EnvironmentDirectory True [\"$cdir\",\"$cwd\"]"},
      {"directory a:b", "EnvironmentDirectory False [\"a\",\"b\"]"},
      {"directory a:", "EnvironmentDirectory False [\"a\",\".\"]"},
      {"directory a:b c", "EnvironmentDirectory False [\"a:b\",\"c\"]"},
      {"directory \"x y\"", "EnvironmentDirectory False [\"x y\"]"},
      {"image-load-raw f.bin @ 0x100", "ImageLoad FF_Raw \"f.bin\" \"256\""},
      {"image-load-raw \"f.bin\"@0x100", "ImageLoad FF_Raw \"f.bin\" \"256\""},
      {"pwd", "Show (WorkingDirectory \"\")"},
      {"show interpreter", "Show (Interpreter Console)"},
      {"pwd x", extra + "x"},
      {"show interpreter mi", extra + "mi"},
      {"info sources", "FileListExecSourceFiles"},
      {"info source", "FileListExecSourceFile"},
  });
  // In turn: no directory, no blank between the unquoted name and "@", no address after "@", and
  // no "@" before the address.
  for (const char* line :
       {"cd", "image-load-raw f.bin@0x100", "image-load-raw f.bin @", "image-load-raw f.bin 0x100"})
    EXPECT_TRUE(outcomeOf(commandsTree(), line).starts_with("error: unexpected ")) << line;
}

TEST(ConsoleCommands, ReadBreakpointLines) {
  const std::string mainLocation = "(SymbolLocation \"main\")";
  // The temporary flag stands before the condition. The condition appears twice, as typed and as
  // the expression read from it; for a plain x both look the same.
  const std::string conditional =
      "Break [TemporaryBreakpoint,BreakpointCondition \"x\" \"x\"] " + mainLocation + " Nothing";
  // The form of the location decides its kind: nothing is the current place, a number is a line
  // without a file, "prog.c:12" a line of that file, a plain or backquoted name a symbol, and
  // "$pc" an address. "clear" has no default and needs a location. In a condition the typed text
  // loses its outer blanks but keeps the inner ones, so "x  >  2" stands beside the expression
  // "x>2". "delete", "enable" and "disable" take any count of numbers, even none, but "commands"
  // takes no second one.
  expectOutcomes({
      {"break", "Break [] (BreakHere Nothing) Nothing"},
      {"b main", "Break [] " + mainLocation + " Nothing"},
      {"break main", "Break [] " + mainLocation + " Nothing"},
      {"tbreak", "Break [TemporaryBreakpoint] (BreakHere Nothing) Nothing"},
      {"tbreak main if x", conditional},
      {"tbreak main IF x", conditional},
      {"b main if x > 2",
       "Break [BreakpointCondition \"x > 2\" \"x>2\"] " + mainLocation + " Nothing"},
      {"b main if   x  >  2  ",
       "Break [BreakpointCondition \"x  >  2\" \"x>2\"] " + mainLocation + " Nothing"},
      {"break prog.c:12", "Break [] (FileLocation (Just \"prog.c\") 12) Nothing"},
      {"break 12", "Break [] (FileLocation Nothing 12) Nothing"},
      {"break `label`", "Break [] (SymbolLocation \"label\") Nothing"},
      {"break $pc", "Break [] (AddressLocation \"$pc\" Nothing) Nothing"},
      {"clear 12", "Clear (FileLocation Nothing 12)"},
      {"clear main", "Clear " + mainLocation},
      {"clear prog.c:3", "Clear (FileLocation (Just \"prog.c\") 3)"},
      {"clear", "error: unexpected end of input, expecting location"},
      {"delete 3", "BreakDelete [3]"},
      {"delete 3 4", "BreakDelete [3,4]"},
      {"delete", "BreakDelete []"},
      {"delete 3 x", "error: unexpected 'x', expecting breakpoint number or end of input"},
      {"enable 2", "BreakEnable True [2]"},
      {"enable", "BreakEnable True []"},
      {"disable 1", "BreakEnable False [1]"},
      {"disable 1 3", "BreakEnable False [1,3]"},
      {"disable", "BreakEnable False []"},
      {"commands 4 5", "error: unexpected '5', expecting end of input"},
      {"disable x", "error: unexpected 'x', expecting breakpoint number or end of input"},
      {"ignore 2 5", "Ignore 2 5"},
      {"ignore", "error: unexpected end of input, expecting ignore count"},
      {"condition 1", "Condition (BPNo 1) Nothing"},
      {"condition 1 x > 2", "Condition (BPNo 1) (Just \"x > 2\" \"x>2\")"},
      {"condition 1   x  >  2  ", "Condition (BPNo 1) (Just \"x  >  2\" \"x>2\")"},
      {"condition", "error: unexpected end of input, expecting breakpoint number"},
      {"commands 4", "BreakCommands (0 commands) [4]"},
      {"info breakpoints", "BreakList"},
      {"info breakpoints   ", "BreakList"},
      {"info breakpoints x", extra + "x"},
      {"silent", "SilentStop"},
      {"silent 1", extra + "1"},
  });
  // A breakpoint number alone is not enough; the ignore count has no default.
  EXPECT_TRUE(outcomeOf(commandsTree(), "ignore 2").starts_with("error: unexpected end of input"));
}

// The parsers of delete, enable, disable and commands, given only blanks,
// take the empty list.
TEST(ConsoleCommands, BreakpointParsersAloneTakeTheEmptyList) {
  // Calls the parsers directly, since a full lookup is not what is tested here. Each name is a
  // single word, so it serves as the whole path to its entry.
  const std::vector<LineRow> rows = {{"delete", "BreakDelete []"},
                                     {"enable", "BreakEnable True []"},
                                     {"disable", "BreakEnable False []"},
                                     {"commands", "BreakCommands (0 commands) []"}};
  for (const LineRow& row : rows) {
    const CommandDescPtr desc = entryOf(commandsTree(), {row.line});
    // ASSERT rather than EXPECT, because the next statement dereferences the descriptor; the same
    // holds for the command below.
    ASSERT_TRUE(desc) << row.line;
    const auto command = desc->cdParser(nullptr, common::Language::C, std::nullopt, "  ");
    ASSERT_TRUE(command) << row.line;
    EXPECT_EQ(interaction::testing::describe(*command), row.expected);
  }
}

TEST(ConsoleCommands, ReadPrintOutputDisassembleAndEchoLines) {
  // Three spellings must give this command: "p/x a", "print/x a" and "p /x a", so a blank before
  // the slash is allowed.
  const std::string hexA = "Print FormatHexadecimal \"a\"";
  // A modifier is exactly one known letter, and case counts: "N" is the natural format, while
  // "xx", "s" and an empty modifier are refused. Expressions are shown without their blanks, "a +
  // 1" as "a+1". "disassemble" with one address runs to the end of the function, with two it takes
  // start and end, and "+2" makes the second a length. "echo" drops the blanks before its text,
  // keeps those inside and after it, and leaves a backslash and the letter after it as two
  // characters.
  expectOutcomes({
      {"p", "Print Nothing null"},
      {"print", "Print Nothing null"},
      {"p   ", "Print Nothing null"},
      {"p a + 1", "Print Nothing \"a+1\""},
      {"p/x a", hexA},
      {"print/x a", hexA},
      {"p /x a", hexA},
      {"p/N a", "Print FormatNaturalReg \"a\""},
      {"p/u a", "Print FormatUnsigned \"a\""},
      {"p/t a", "Print FormatBinary \"a\""},
      {"p/r a", "Print FormatRaw \"a\""},
      {"p/o a", "Print FormatOctal \"a\""},
      {"p/d a", "Print FormatSigned \"a\""},
      {"p/c a", "Print FormatChar \"a\""},
      {"p/a a", "Print FormatAddress \"a\""},
      {"p/xx a", "error: unrecognized modifier: xx"},
      {"p/s a", "error: unrecognized modifier: s"},
      {"p/ a", "error: unrecognized modifier: "},
      {"output/d a", "Output FormatSigned \"a\""},
      {"output a", "Output Nothing \"a\""},
      {"disassemble 0x100, 0x200", "DataDisassemble \"256\" \"512\" False False"},
      {"disassemble 0x100,0x200", "DataDisassemble \"256\" \"512\" False False"},
      {"disassemble 0x100", "DataDisassemble \"256\" null EndOfFunction False False"},
      {"disassemble main", "DataDisassemble \"main\" null EndOfFunction False False"},
      {"disassemble 0x100,+2", "DataDisassemble \"256\" \"2\" EndLength False False"},
      {"disassemble 0x100, + 2", "DataDisassemble \"256\" \"2\" EndLength False False"},
      {"disassemble", "error: disassemble needs ADDRESS, FUNCTION, START,END or START,+LENGTH"},
      {"disassemble   ", "error: disassemble needs ADDRESS, FUNCTION, START,END or START,+LENGTH"},
      {"echo   hi  there  ", "Echo \"hi  there  \""},
      {"echo \\n", "Echo \"\\\\n\""},
      {"echo", "error: unexpected end of input, expecting character"},
      {"echo/x hi", "error: not expecting command modifier"},
  });
  // Unlike "print", "output" needs an expression. A comma after the start address must be followed
  // by an end or a length, and "p a b" fails at b because no operator joins the two names.
  for (const char* line : {"output", "disassemble 0x100,", "disassemble 0x100,+", "p a b"})
    EXPECT_TRUE(outcomeOf(commandsTree(), line).starts_with("error: unexpected ")) << line;
}

TEST(ConsoleCommands, ReadDisplayAndRegisterLines) {
  const std::string deleted = "DisplayExpressionDelete [2,5]";
  // Lookup must go on to the second word here: "enable display 3" reaches the display entry
  // instead of handing "display 3" to "enable", which reads breakpoint numbers. Without numbers
  // each of these commands gets the empty list.
  expectOutcomes({
      {"display", "Display Nothing null"},
      {"display/x a", "Display FormatHexadecimal \"a\""},
      {"display a", "Display Nothing \"a\""},
      {"undisplay 2 5", deleted},
      {"delete display 2 5", deleted},
      {"enable display 3", "DisplayExpressionEnable [3]"},
      {"disable display 1 4", "DisplayExpressionDisable [1,4]"},
      {"undisplay", "DisplayExpressionDelete []"},
      {"delete display", "DisplayExpressionDelete []"},
      {"enable display", "DisplayExpressionEnable []"},
      {"disable display", "DisplayExpressionDisable []"},
      {"info registers", "Registers"},
      {"info all-registers", "Registers"},
      {"info registers x", extra + "x"},
      {"info display  ", "DisplayInfo"},
  });
  // A bad word spoils the whole line, even after a good number.
  for (const char* line : {"undisplay 2 x", "delete display x", "disable display 1 x"})
    EXPECT_TRUE(outcomeOf(commandsTree(), line).starts_with("error: unexpected ")) << line;
}

TEST(ConsoleCommands, NamesThatActAlikeShareOrOwnTheirDescriptors) {
  // Splits the name into words first, so names of one word and of two are looked up alike.
  const auto entry = [](const std::string& name) {
    return entryOf(commandsTree(), commandWords(name));
  };
  // Equality here is that of the descriptor pointers, not of what the commands do.
  for (const auto& [first, second] :
       std::vector<std::pair<std::string, std::string>>{{"c", "continue"},
                                                        {"run", "r"},
                                                        {"info registers", "info all-registers"},
                                                        {"backtrace", "bt"},
                                                        {"backtrace", "where"},
                                                        {"backtrace", "info stack"}})
    EXPECT_EQ(entry(first), entry(second)) << first << " and " << second;
  // These pairs read lines alike but hold separate descriptors. Merging one would fail here and
  // also change the number of distinct descriptors counted over the whole table.
  for (const auto& [first, second] :
       std::vector<std::pair<std::string, std::string>>{{"b", "break"},
                                                        {"p", "print"},
                                                        {"frame", "f"},
                                                        {"s", "step"},
                                                        {"undisplay", "delete display"}})
    EXPECT_NE(entry(first), entry(second)) << first << " and " << second;
}

// The file-taking commands complete real file names through the line editor.
TEST(ConsoleCommands, PathArgumentsCompleteFileNames) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("commands_test_" + std::to_string(getpid()));
  // Creates the parent directory along with "fodder", so that a directory and a file both begin
  // with "fo".
  fs::create_directories(dir / "fodder");
  std::ofstream(dir / "foo.elf") << "";
  // Goes through the matching of the whole line, so the command name is looked up before its
  // completer is asked.
  const CompletionFunction complete = completion(commandsTree(), nullptr, common::Language::C);
  const std::string d = dir.string();
  // The blank at the end separates the command from the path; without it the path would run into
  // the command name.
  for (const std::string command : {"file ", "exec-file ", "cd ", "directory "}) {
    const auto offers = complete(common::reverseCharacters(command + d + "/fo"), "").second;
    std::vector<std::string> names;
    for (const Completion& offer : offers)
      names.push_back(offer.display);
    // A directory is shown with a slash at its end, and the typed path is not repeated. "cd" and
    // "directory" offer plain files as well.
    EXPECT_EQ(names, (std::vector<std::string>{"fodder/", "foo.elf"})) << command;
  }
  fs::remove_all(dir);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console::commands_test
