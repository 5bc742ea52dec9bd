/*
 * Pins down the command variant: the number and name of its alternatives, how commands nested in
 * commands behave when copied, and the text or equality of a few field types. One hand-numbered
 * list holds a value of each alternative, and the table test walks it against the variant's index
 * and the name lookup. The copy tests destroy or call through copies to show that nothing depends
 * on the lifetime of the original.
 */
#include "debugger/kernel/interaction/command.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::kernel::interaction {
namespace {

using common::options::Interpreter;

// One value of every alternative, with its number and name in the table.
struct Alternative {
  // Written by hand instead of being derived from the position, so that an inserted or moved
  // alternative shows up as a mismatch.
  std::size_t number;
  std::string_view name;
  Command command;
};

// The entries must follow the order of the variant. A new alternative needs its own entry at its
// own place, and the entries after it need new numbers, or the table test fails.
std::vector<Alternative> everyAlternative() {
  // A null expression and an empty formatter are enough here, because the table test looks only at
  // the index and never evaluates the fields.
  const Expression noExpression;
  const DisplayFormatter noFormat;
  // The vector copies its elements out of the initializer list, so building this table also
  // requires that each alternative can be copied.
  return {
      {0, "Version", {Version{}}},
      {1, "NullCommand", {NullCommand{}}},
      {2, "Quit", {Quit{3}}},
      {3, "Interrupt", {Interrupt{true}}},
      {4, "ProbeAccepting", {ProbeAccepting{}}},
      {5, "ReconfigureMemory", {ReconfigureMemory{}}},
      {6, "Step", {Step{1}}},
      {7, "StepInstruction", {StepInstruction{1}}},
      {8, "Next", {Next{2}}},
      {9, "NextInstruction", {NextInstruction{2}}},
      {10, "Continue", {Continue{true}}},
      {11, "Run", {Run{"", {"a"}, true}}},
      {12, "ProgramArguments", {ProgramArguments{{"x", "y"}}}},
      {13, "Abort", {Abort{}}},
      {14, "Registers", {Registers{}}},
      {15, "Print", {Print{noFormat, noExpression}}},
      {16, "EvalExpr", {EvalExpr{noExpression}}},
      {17, "ReadMemoryUnits", {ReadMemoryUnits{std::uint64_t{0x100}, 4}}},
      {18,
       "Break",
       {Break{{}, nullptr, std::pair{lua::CallBackOwner{lua::PluginOwner{"cov"}}, HitFunction{}}}}},
      {19, "Clear", {Clear{}}},
      {20, "BreakDelete", {BreakDelete{}}},
      {21, "BreakEnable", {BreakEnable{false, {}}}},
      {22, "Ignore", {Ignore{BPNo{1}, 5}}},
      {23, "Condition", {Condition{}}},
      {24, "BreakCommands", {BreakCommands{{Command{SilentStop{}}}, {}}}},
      {25, "StepCommands", {StepCommands{}}},
      {26, "DisplayExpressions", {DisplayExpressions{{{1, nullptr}}}}},
      {27, "DisplayInfo", {DisplayInfo{}}},
      {28, "DisplayExpressionDelete", {DisplayExpressionDelete{{1}}}},
      {29, "DisplayExpressionEnable", {DisplayExpressionEnable{{2}}}},
      {30, "DisplayExpressionDisable", {DisplayExpressionDisable{{3}}}},
      {31, "EndMarker", {EndMarker{}}},
      {32, "SilentStop", {SilentStop{}}},
      {33, "Echo", {Echo{"hello"}}},
      {34, "Output", {Output{noFormat, noExpression}}},
      {35, "Display", {Display{}}},
      {36, "BreakList", {BreakList{}}},
      {37, "Set", {Set{}}},
      {38, "Show", {Show{}}},
      {39, "TargetRemote", {TargetRemote{RemoteDevice{"/dev/ttyUSB0"}}}},
      {40, "ListRegisterNames", {ListRegisterNames{{0, 1}}}},
      {41, "ListRegisterValues", {ListRegisterValues{noFormat, {}}}},
      {42, "ListChangedRegisters", {ListChangedRegisters{}}},
      {43, "DataReadMemory", {DataReadMemory{8, noExpression, noFormat, 2, 4, 8, U'.'}}},
      {44, "DataReadMemoryBytes", {DataReadMemoryBytes{std::nullopt, noExpression, 16}}},
      {45, "ExecFile", {ExecFile{true, "prog.elf"}}},
      {46, "ImageLoad", {ImageLoad{FileFormat::FF_Raw, "image.bin", noExpression}}},
      {47, "FileListExecSourceFile", {FileListExecSourceFile{}}},
      {48, "FileListExecSourceFiles", {FileListExecSourceFiles{}}},
      {49, "StackInfoDepth", {StackInfoDepth{10}}},
      {50, "StackInfoFrame", {StackInfoFrame{emptyFrameSelectionSpec}}},
      {51,
       "StackListVariables",
       {StackListVariables{IncludeArguments{true}, PrintValues::AllValues, SkipUnavailable{}}}},
      {52,
       "StackListArguments",
       {StackListArguments{PrintValues::SimpleValues, SkipUnavailable{true}, FrameRange{0, 3}}}},
      {53, "StackListFrames", {StackListFrames{Full{true}, std::nullopt}}},
      {54, "FrameMove", {FrameMove{Silent{false}, -2}}},
      {55, "SelectFrame", {SelectFrame{Silent{true}, FrameSelectionSpec{1, std::nullopt}}}},
      {56, "ThreadInfo", {ThreadInfo{ThreadId{1}}}},
      {57, "ThreadSelect", {ThreadSelect{ThreadId{1}}}},
      {58, "InterpreterExec", {InterpreterExec{Interpreter::MI, "-exec-run"}}},
      {59, "EnablePrettyPrinting", {EnablePrettyPrinting{}}},
      {60,
       "WrapCommand",
       {WrapCommand{Interpreter::Console, {}, {}, std::make_shared<const Command>(Version{})}}},
      {61, "DataDisassemble", {DataDisassemble{}}},
      {62, "EnvironmentDirectory", {EnvironmentDirectory{true, SearchPath{}}}},
      {63, "ListThreadGroups", {ListThreadGroups{true, 1, {ThreadGroupId{1}}}}},
      {64, "VarCreate", {VarCreate{"v", nullptr, {common::Language::C, noExpression}}}},
      {65, "VarDelete", {VarDelete{true, "v"}}},
      {66, "VarUpdate", {VarUpdate{PrintValues::NoValues, std::nullopt}}},
      {67, "VarAssign", {VarAssign{"v", noExpression}}},
      {68, "VarInfoType", {VarInfoType{"v"}}},
      {69, "VarInfoNumChildren", {VarInfoNumChildren{"v"}}},
      {70, "VarSetFormat", {VarSetFormat{"v", Format{}}}},
      {71, "VarShowFormat", {VarShowFormat{"v"}}},
      {72, "VarSetFrozen", {VarSetFrozen{"v", true}}},
      {73, "VarSetUpdateRange", {VarSetUpdateRange{"v", 0, 5}}},
      {74, "VarEvalExpression", {VarEvalExpression{std::nullopt, "v"}}},
      {75, "VarInfoExpression", {VarInfoExpression{"v"}}},
      {76, "VarInfoPathExpression", {VarInfoPathExpression{"v"}}},
      {77, "VarShowAttributes", {VarShowAttributes{"v"}}},
      {78, "VarListChildren", {VarListChildren{PrintValues::AllValues, "v", std::pair{0, 2}}}},
      {79, "ListFeatures", {ListFeatures{}}},
      {80, "ListTargetFeatures", {ListTargetFeatures{}}},
      {81, "Source", {Source{true, "init.lua", {}}}},
      {82, "SetCharset", {SetCharset{}}},
      {83, "ShowCharset", {ShowCharset{}}},
      {84, "DoCallBack", {DoCallBack{{}, {lua::ArgString{"x"}, lua::ArgInt{-1}}}}},
      {85, "LuaInstances", {LuaInstances{}}},
      {86, "LuaRemoveInstance", {LuaRemoveInstance{lua::LuaId{2}}}},
      {87,
       "LuaScriptDone",
       {LuaScriptDone{nullptr, std::unexpected(std::string("script failed")), true}}},
      {88, "PluginList", {PluginList{}}},
      {89, "Activate", {Activate{"cov"}}},
      {90, "Deactivate", {Deactivate{"cov"}}},
      {91, "Complete", {Complete{"br"}}},
      {92, "SetCompleter", {SetCompleter{[](const std::string& s) {
         // The body only makes the function field non-empty; the table test does not call it.
         return std::vector<std::string>{s};
       }}}},
      {93, "TargetSelectNative", {TargetSelectNative{}}},
  };
}

TEST(Command, EachAlternativeHasTheNumberAndNameOfTheTable) {
  const std::vector<Alternative> alternatives = everyAlternative();
  // Stops the test if the list and the variant differ in length. The numbers run from 0 to 93, so
  // the count has to be 94.
  ASSERT_EQ(alternatives.size(), commandCount);
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    const Alternative& a = alternatives[i];
    // First the list's own numbering is checked, then the variant index, then the name found for
    // that index. If an alternative were inserted before ReconfigureMemory, its entry would still
    // say 5 while the index gave 6, and the failure would print the name.
    EXPECT_EQ(a.number, i);
    EXPECT_EQ(a.command.index(), a.number) << a.name;
    EXPECT_EQ(commandName(a.command.index()), a.name);
  }
}

TEST(Command, NameOfANumberOutsideTheTableIsAnInternalError) {
  // Numbers start at 0, so the count itself is the first one past the end and tests the boundary.
  EXPECT_THROW(commandName(commandCount), common::MyException);
}

// WrapCommand { BreakCommands [Echo, StepCommands [Echo], WrapCommand {Quit}] }
Command nestedCommand() {
  // A wrapped command is held through a shared pointer to const, so copies of the wrapper can
  // share it without one of them changing it for the others.
  const auto inner = std::make_shared<const Command>(Quit{7});
  // Mixes both ways of nesting: command lists held by value in a vector, and a wrapped command
  // behind a pointer. The empty braces at the end are the breakpoints the list applies to.
  BreakCommands list{{Command{Echo{"first"}}, Command{StepCommands{{Command{Echo{"deep"}}}}},
                      Command{WrapCommand{Interpreter::MI, {}, {}, inner}}},
                     {}};
  return Command{
      WrapCommand{Interpreter::Console, {}, {}, std::make_shared<const Command>(std::move(list))}};
}

TEST(Command, NestedCommandsCopyAndOutliveTheOriginal) {
  // Held in an optional so that the original can be destroyed at a chosen moment, before the copy
  // is read.
  std::optional<Command> original = nestedCommand();
  const Command copy = *original;
  // From here on, a copy that still pointed into the original would read freed memory.
  original.reset();

  const auto& wrap = std::get<WrapCommand>(copy.command);
  // Fatal, because the next line dereferences this pointer; the size checks below protect the
  // indexing in the same way.
  ASSERT_TRUE(wrap.command);
  const auto& list = std::get<BreakCommands>(wrap.command->command).commands;
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(std::get<Echo>(list[0].command).text, "first");
  const auto& stepList = std::get<StepCommands>(list[1].command).commands;
  ASSERT_EQ(stepList.size(), 1U);
  EXPECT_EQ(std::get<Echo>(stepList[0].command).text, "deep");
  // Reaches the status 7 through the outer wrapper, the third list entry and the inner wrapper,
  // the deepest path in the value.
  EXPECT_EQ(std::get<Quit>(std::get<WrapCommand>(list[2].command).command->command).status, 7);
}

TEST(Command, FunctionFieldsAreSharedByCopies) {
  // The counter lives outside the function object and is captured by reference, so a call made
  // through the copy is still counted here.
  int calls = 0;
  const Command original{SetCompleter{[&calls](const std::string& text) {
    ++calls;
    return std::vector<std::string>{text + "eak"};
  }}};
  const Command copy = original;
  // The completer appends "eak" to its input, so "br" gives "break"; the answer shows that the
  // copy holds the same function.
  EXPECT_EQ(std::get<SetCompleter>(copy.command).completer("br"),
            std::vector<std::string>{"break"});
  EXPECT_EQ(calls, 1);
}

TEST(RemoteAddress, Texts) {
  // Without a protocol its colon goes too, giving "board:3333" and not ":board:3333". A port of -1
  // is printed as it stands, and a device is its bare path.
  const std::vector<std::pair<RemoteAddress, std::string>> cases = {
      {RemoteHostAddress{"tcp", "board", 3333}, "tcp:board:3333"},
      {RemoteHostAddress{"tcp", "board", -1}, "tcp:board:-1"},
      {RemoteHostAddress{std::nullopt, "board", 3333}, "board:3333"},
      {RemoteDevice{"/dev/ttyUSB0"}, "/dev/ttyUSB0"},
  };
  for (const auto& [address, text] : cases)
    EXPECT_EQ(common::show(address), text);
}

TEST(FrameSelectionSpec, NullExactlyWhenBothFieldsAreAbsent) {
  EXPECT_TRUE(nullFrameSelectionSpec(emptyFrameSelectionSpec));
  EXPECT_FALSE(nullFrameSelectionSpec(FrameSelectionSpec{std::nullopt, "main"}));
  // Frame 0 is a real selection and must not be mistaken for an absent one; what counts is whether
  // the field is present, not its value.
  EXPECT_FALSE(nullFrameSelectionSpec(FrameSelectionSpec{0, std::nullopt}));
}

TEST(PrintValues, EqualityComparesTheAlternative) {
  EXPECT_EQ(PrintValues::AllValues, PrintValues::AllValues);
  EXPECT_NE(PrintValues::AllValues, PrintValues::SimpleValues);
  EXPECT_NE(PrintValues::NoValues, PrintValues::AllValues);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
