#include "debugger/mi/response_test_support.hpp"

#include "common/exception.hpp"
#include "common/symbol.hpp"
#include "common/tool.hpp"
#include "debugger/kernel/disassembler.hpp"
#include "debugger/mi/mi_test_support.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::response_test {
namespace {

Thread thread(std::int64_t id, target::RunState state = target::RunStateKind::Stopped) {
  Thread t;
  t.threadId = ThreadId::of(id);
  t.threadRunState = std::make_shared<const target::RunState>(state);
  return t;
}

ThreadGroup group(std::int64_t id, std::optional<std::int64_t> pid, std::vector<ThreadId> members,
                  std::string description) {
  return ThreadGroup{
      ThreadGroupId::of(id),  pid ? std::optional(ProcessId::of(*pid)) : std::nullopt,
      std::move(members),     {},
      std::move(description), std::nullopt};
}

Breakpoint userBreakpoint(std::int64_t number) {
  Breakpoint b;
  b.bpId = BPNo{number};
  b.bpAddress = test::code(0x100 + number);
  b.bpActive = true;
  return b;
}

Breakpoint specialBreakpoint() {
  Breakpoint b;
  b.bpId = BPStep{};
  return b;
}

const common::ToolArch& tavrel() { return translator::target::nut::toolsNut().debuggerTool; }

const LocationFunction unresolved = [](const Location& location) { return location; };

// Each alternative in the order of the answer type, with its record or
// "none". Where a Part writes an answer out, the line is that text.
std::vector<AnswerCase> everyAnswer() {
  const ShownValuePair five = pair(scalar("5"));
  Frame frame;
  frame.frameLocation = basicLocation(test::code(0x2345));
  FrameContext frames;
  frames._frames = {{FrameId::of(1), frame}, {FrameId::of(0), frame}};
  const auto variable = std::make_shared<const expression::Variable>(
      variableObject("var1", outcome(scalar("5")), intType()));
  return {
      {"RespVersion", RespVersion{tavrel()},
       "^done,tool-name=\"" + common::toolNameLong(tavrel()) + "\",version=\"5.16\""},
      {"RespBreakpoint", RespBreakpoint{{}, unresolved, specialBreakpoint()}, "^done"},
      {"RespBreakList", RespBreakList{unresolved, {}},
       "^done,BreakpointTable={nr_rows=\"0\",nr_cols=\"7\",hdr=[{width=\"7\",alignment=\"-1\","
       "col_name=\"number\",colhdr=\"Num\"},{width=\"14\",alignment=\"-1\",col_name=\"type\","
       "colhdr=\"Type\"},{width=\"4\",alignment=\"-1\",col_name=\"disp\",colhdr=\"Disp\"},{width="
       "\"3\",alignment=\"-1\",col_name=\"enabled\",colhdr=\"Enb\"},{width=\"12\",alignment=\"-1\","
       "col_name=\"Lua\",colhdr=\"Lua/plug-in\"},{width=\"10\",alignment=\"-1\",col_name=\"addr\","
       "colhdr=\"Address\"},{width=\"0\",alignment=\"2\",col_name=\"what\",colhdr=\"What\"}],body=["
       "]"
       "}"},
      {"RespIgnore", RespIgnore{BPNo{2}, 5}, "^done"},
      {"RespUnconditional", RespUnconditional{BPNo{2}}, "^done"},
      {"RespNoBreakpoint", RespNoBreakpoint{{BPNo{2}}}, "none"},
      {"RespEnabled", RespEnabled{true}, "^done"},
      {"RespDeleted", RespDeleted{{}, {BPNo{1}}}, "^done"},
      {"RespDisplayExpressions", RespDisplayExpressions{}, "none"},
      {"RespInfoDisplayExpressions", RespInfoDisplayExpressions{}, "none"},
      {"RespValue", RespValue{3, five}, "^done,value=\"5\""},
      {"RespOnlyValue", RespOnlyValue{five}, "none"},
      {"RespOnlyText", RespOnlyText{"t"}, "none"},
      {"RespAsValue", RespAsValue{five}, "^done,value=\"5\",type=\"int\""},
      {"RespAsValues", RespAsValues{{0, 18446744073709551615ULL}},
       "^done,values=[\"0\",\"18446744073709551615\"]"},
      {"RespRegisterNames", RespRegisterNames{{"A", "B"}}, "^done,register-names=[\"A\",\"B\"]"},
      {"RespRegisterValues", RespRegisterValues{}, "^done,register-values=[]"},
      {"RespChangedRegisters", RespChangedRegisters{{1, 4}},
       "^done,changed-registers=[\"1\",\"4\"]"},
      {"RespInfoRegisters", RespInfoRegisters{}, "none"},
      {"RespDone", RespDone{}, "^done"},
      {"RespInterruptDone", RespInterruptDone{}, "^done"},
      {"RespExit", RespExit{3}, "^exit"},
      {"RespRunning", RespRunning{}, "^running"},
      {"RespStepping", RespStepping{}, "^running"},
      {"AcceptingCommands", AcceptingCommands{true}, "none"},
      {"ErrorMessage", ErrorMessage{"bad"}, "^error,msg=\"bad\""},
      {"RespShowParameter", RespShowParameter{}, "^done,value=\"\""},
      {"RespSourceFiles", RespSourceFiles{}, "^done,files=[]"},
      {"RespCurrentSourceFile",
       RespCurrentSourceFile{std::make_shared<const common::Pos<info::SourceFileInfo>>(
           common::Pos<info::SourceFileInfo>{test::sourceFile("src/m.s", "/h/src/m.s"), 9, 0})},
       "^done,file=\"m.s\",fullname=\"/h/src/m.s\",line=\"9\",macro-info=\"0\""},
      {"RespVariableValues", RespVariableValues{{}, {}, VariablesKind::KindArgs},
       "^done,stack-args=[frame={level=\"0\",args=[]}]"},
      {"RespFrameVariableValues", RespFrameVariableValues{{}, {}, VariablesKind::KindArgs},
       "^done,stack-args=[]"},
      {"RespVariables", RespVariables{{}, VariablesKind::KindLocals}, "^done,locals=[]"},
      {"RespFrameVariables", RespFrameVariables{{}, VariablesKind::KindVariables},
       "^done,variables=[]"},
      {"RespInfoFrame", RespInfoFrame{Verbose{true}, FrameId::of(2), frame},
       "^done,frame={level=\"2\",addr=\"0x2345\"}"},
      {"RespStackFrames", RespStackFrames{frames, {}},
       "^done,stack=[frame={level=\"0\",addr=\"0x2345\"},frame={level=\"1\",addr=\"0x2345\"}]"},
      {"RespAtFrame", RespAtFrame{FrameId::of(0), frame.frameLocation}, "^done"},
      {"RespThreadInfo", RespThreadInfo{}, "^done,threads=[]"},
      {"RespThreadGroupInfo",
       RespThreadGroupInfo{{{group(1, std::nullopt, test::threads({1, 2}), "D"), {}}}, {}, {}},
       "^done,groups=[{id=\"1\",type=\"thread-group\",num_children=\"2\",description=\"D\","
       "cores=[]}]"},
      {"RespThreadSelected", RespThreadSelected{thread(1)}, "^done,new-thread-id=\"1\""},
      {"RespDepth", RespDepth{3}, "^done,depth=\"3\""},
      {"WrapResp", WrapResp{{}, std::make_shared<const Response>(RespDone{})}, "none"},
      {"RespDisassembler", RespDisassembler{}, "^done,asm_insns=[]"},
      {"RespVariable", RespVariable{variable, 0},
       "^done,name=\"var1\",numchild=\"0\",value=\"5\",type=\"int\",has_more=\"0\""},
      {"RespVarDeleted", RespVarDeleted{2}, "^done,ndeleted=\"2\""},
      {"RespVarAssign", RespVarAssign{variable}, "^done,value=\"5\""},
      {"RespVarInfoType", RespVarInfoType{std::make_shared<const expression::DQT>(structType("s"))},
       "^done,type=\"struct s\""},
      {"RespVarInfoNumChildren", RespVarInfoNumChildren{4}, "^done,numchild=\"4\""},
      {"RespVarSetFormat", RespVarSetFormat{variable}, "^done,format=\"natural\",value=\"5\""},
      {"RespVarShowFormat", RespVarShowFormat{variable}, "^done,format=\"natural\""},
      {"RespChangeList", RespChangeList{}, "^done,changelist=[]"},
      {"RespVarEvalExpression", RespVarEvalExpression{variable, Format::FormatHexadecimal},
       "^done,value=\"5\""},
      {"RespVarInfoExpression", RespVarInfoExpression{variable}, "^done,lang=\"C\",exp=\"x\""},
      {"RespVarInfoPathExpression", RespVarInfoPathExpression{variable}, "^done,path_expr=\"x\""},
      {"RespVarShowAttributes",
       RespVarShowAttributes{nullptr, std::make_shared<const expression::VariableAttributes>(
                                          expression::VariableAttributes{true})},
       "^done,attr=\"editable\""},
      {"RespVarListChildren",
       RespVarListChildren{PrintValues::AllValues,
                           std::make_shared<const expression::VarNode>(
                               expression::VarNode{{{}, 2, expression::VarLabel{*variable}, {}}}),
                           std::make_shared<const expression::VarTree>(), std::nullopt},
       "^done,numchild=\"0\",children=[]"},
      {"RespFeatures", RespFeatures{{"a", "b"}}, "^done,features=[\"a\",\"b\"]"},
      {"RespTargetFeatures", RespTargetFeatures{{"async"}}, "^done,features=[\"async\"]"},
      {"RespDataReadMemory", RespDataReadMemory{test::code(0x10), {}, 1, 2, std::nullopt, {}},
       "^done,addr=\"0x0010\",nr-bytes=\"0\",total-bytes=\"0\",next-row=\"0x0012\",prev-row="
       "\"0x000e\",next-page=\"0x0010\",prev-page=\"0x0010\",memory=[]"},
      {"RespDataReadMemoryBytes", RespDataReadMemoryBytes{}, "^done,memory=[]"},
      {"RespCharsets",
       RespCharsets{HostCharset{Auto<expression::Encoding>{expression::encodingUTF8}},
                    TargetCharset{Explicit<expression::Encoding>{expression::encodingUTF32}},
                    TargetWideCharset{Auto<expression::Encoding>{expression::encodingUTF32}}},
       "^done,value=\"auto\""},
      {"WrappedNotification", WrappedNotification{Notification{SetDebugInfo{}}}, "none"},
      {"RespLuaInstances", RespLuaInstances{}, "none"},
      {"RespPlugins", RespPlugins{}, "none"},
      {"RespKilled", RespKilled{{ProcessId::of(7)}}, "^done"},
      {"RespComplete", RespComplete{{"x"}}, "none"},
      {"NutRespModules", NutRespModules{{{"M", {}}}}, "^done,modules=[{name=\"M\",pages=[]}]"},
      {"RespConnected", RespConnected{}, "^connected"},
  };
}

TEST(ResponseMI, GivesEveryAnswerItsRecordOrNoLine) {
  const std::vector<AnswerCase> rows = everyAnswer();
  ASSERT_EQ(rows.size(), responseCount);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(rows[i].answer.index(), i);
    EXPECT_EQ(lineOf(rows[i].answer), rows[i].line);
  }
}

void expectLines(const std::vector<AnswerCase>& rows) {
  for (const AnswerCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(lineOf(row.answer, *row.config), row.line);
  }
}

Location locatedAt(std::uint64_t address) {
  return test::located(address, test::sourceFile("s/m.s"), 9, "f");
}

std::vector<AnswerCase> listsVariablesAndFramesWithNamesValuesAndTypesRows() {
  const auto pointer =
      std::make_shared<const expression::DQT>(expression::test::pointerTo(intType()));
  const VariableValue x{entry("x"), pair(scalar("5"))};
  const VariableValue nameless{entry(std::nullopt), std::unexpected("cannot read")};
  return {
      {"a value", RespVariableValues{{}, {x}, VariablesKind::KindLocals},
       "^done,locals=[{name=\"x\",value=\"5\",type=\"int\"}]"},
      {"an error instead of a value, and no name",
       RespVariableValues{{}, {nameless}, VariablesKind::KindVariables},
       "^done,variables=[{name=\"???\",value=\"cannot read\"}]"},
      {"arguments of frame 0", RespVariableValues{{}, {x}, VariablesKind::KindArgs},
       "^done,stack-args=[frame={level=\"0\",args=[{name=\"x\",value=\"5\",type=\"int\"}]}]"},
      {"a record's value on one line",
       RespVariableValues{{}, {{entry("r"), pair(structure())}}, VariablesKind::KindLocals},
       "^done,locals=[{name=\"r\",value=\"{ 1, 2 }\",type=\"struct s\"}]"},
      {"names and types",
       RespVariables{{{pointer, entry("p")}, {nullptr, entry(std::nullopt)}},
                     VariablesKind::KindArgs},
       "^done,stack-args=[{name=\"p\",type=\"int*\"},{name=\"???\",type=\"N/A\"}]"},
      {"frames in ascending order, with levels",
       RespFrameVariableValues{
           {},
           {{FrameId::of(2), {x}}, {FrameId::of(0), {}}, {FrameId::of(1), {nameless}}},
           VariablesKind::KindArgs},
       "^done,stack-args=[frame={level=\"0\",args=[]},frame={level=\"1\",args=[{name=\"???\","
       "value=\"cannot read\"}]},frame={level=\"2\",args=[{name=\"x\",value=\"5\",type=\"int\"}]}"
       "]"},
      {"frames without values in ascending order, with levels",
       RespFrameVariables{{{FrameId::of(1), {{pointer, entry("p")}}}, {FrameId::of(0), {}}},
                          VariablesKind::KindArgs},
       "^done,stack-args=[frame={level=\"0\",args=[]},frame={level=\"1\",args=[{name=\"p\","
       "type=\"int*\"}]}]"},
  };
}

TEST(ResponseMI, ListsVariablesAndFramesWithNamesValuesAndTypes) {
  expectLines(listsVariablesAndFramesWithNamesValuesAndTypesRows());
}

std::vector<AnswerCase> showsThreadsAndGroupsWithTheKeysTheyHaveRows() {
  Thread located = thread(2, target::RunStateKind::HitBreakpoint);
  located.threadCore = CoreId::of(0);
  located.threadLocation = std::make_shared<const Location>(locatedAt(0x2345));
  located.groupMember = ThreadGroupId::of(1);
  Thread inProcess = thread(3, target::RunStateKind::Sleeping);
  inProcess.groupMember = ThreadGroupId::of(1);
  Thread unknownGroup = thread(4, target::RunStateKind::HitExitPoint);
  unknownGroup.groupMember = ThreadGroupId::of(9);
  const ThreadGroup process = group(1, 42, test::threads({2, 3}), "calculator");
  const ThreadGroups groups = {{process.threadGroupId, process}};
  Threads threads = {{located.threadId, located}, {inProcess.threadId, inProcess}};
  const std::string frame = "frame={level=\"0\",addr=\"0x2345\",func=\"f\",args=[],file=\"m.s\","
                            "fullname=\"s/m.s\",line=\"9\"}";
  return {
      {"threads",
       RespThreadInfo{groups, {thread(1), located, inProcess, unknownGroup}, ThreadId::of(2)},
       "^done,threads=[{id=\"1\",target-id=\"\",state=\"stopped\"},{id=\"2\",target-id=\"process "
       "42\",state=\"stopped\",core=\"0\"," +
           frame +
           "},{id=\"3\",target-id=\"process 42\",state=\"running\"},{id=\"4\",target-id=\"\","
           "state=\"stopped\"}],current-thread-id=\"2\""},
      {"a starting thread runs",
       RespThreadInfo{{}, {thread(5, target::Starting(target::RunStateKind::Stopped))}, {}},
       "^done,threads=[{id=\"5\",target-id=\"\",state=\"running\"}]"},
      {"a selected thread with its frame", RespThreadSelected{located},
       "^done,new-thread-id=\"2\"," + frame},
      {"a process with paired threads",
       RespThreadGroupInfo{{{process, {inProcess}}}, groups, threads},
       "^done,groups=[{id=\"1\",type=\"process\",pid=\"42\",num_children=\"2\",description="
       "\"calculator\",cores=[\"0\"],threads=[{id=\"3\",target-id=\"process 42\",state="
       "\"running\"}]}]"},
      {"no threads key without paired threads",
       RespThreadGroupInfo{{{process, {}}}, groups, threads},
       "^done,groups=[{id=\"1\",type=\"process\",pid=\"42\",num_children=\"2\",description="
       "\"calculator\",cores=[\"0\"]}]"},
      {"no groups", RespThreadGroupInfo{}, "^done,groups=[]"},
      {"an inferior that has not started, after the groups",
       RespThreadGroupInfo{{{process, {}}}, groups, threads, {InferiorId{2}}},
       "^done,groups=[{id=\"1\",type=\"process\",pid=\"42\",num_children=\"2\",description="
       "\"calculator\",cores=[\"0\"]},{id=\"i2\",type=\"process\"}]"},
  };
}

TEST(ResponseMI, ShowsThreadsAndGroupsWithTheKeysTheyHave) {
  expectLines(showsThreadsAndGroupsWithTheKeysTheyHaveRows());
}

std::vector<AnswerCase> showsParametersFilesModulesAndWrappedNotificationsRows() {
  info::SourceFiles files;
  files._fileInfo = {{"b.s", test::sourceFile("b.s")},
                     {"a/a.s", test::sourceFile("a/a.s", "/r/a/a.s")}};
  return {
      {"the working directory", RespShowParameter{WorkingDirectory{"/w"}}, "^done,cwd=\"/w\""},
      {"the terminal", RespShowParameter{InferiorTTY{"/dev/pts/3"}},
       "^done,inferior_tty_terminal=\"/dev/pts/3\""},
      {"another parameter", RespShowParameter{PageHeight{20}},
       "^done,value=\"" + parameterValue(PageHeight{20}) + "\""},
      {"source files in the order of their names",
       RespSourceFiles{std::make_shared<const info::SourceFiles>(files)},
       "^done,files=[{file=\"a.s\",fullname=\"/r/a/a.s\"},{file=\"b.s\",fullname=\"b.s\"}]"},
      {"modules", NutRespModules{{{"A", {1, 2}}, {"B", {}}}},
       "^done,modules=[{name=\"A\",pages=[\"1\",\"2\"]},{name=\"B\",pages=[]}]"},
      {"a notification with an MI form",
       WrappedNotification{
           Notification{NotifyThreadCreated{ThreadGroupId::of(1), ThreadId::of(2)}}},
       "=thread-created,id=\"2\",group-id=\"1\""},
      {"a user breakpoint", RespBreakpoint{{}, unresolved, userBreakpoint(1)},
       "^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"0x0101\","
       "times=\"0\",original-location=\"\"}"},
  };
}

TEST(ResponseMI, ShowsParametersFilesModulesAndWrappedNotifications) {
  expectLines(showsParametersFilesModulesAndWrappedNotificationsRows());
}

// The header of every breakpoint table.
const std::string tableHeader =
    "nr_cols=\"7\",hdr=[{width=\"7\",alignment=\"-1\",col_name=\"number\",colhdr=\"Num\"},{width="
    "\"14\",alignment=\"-1\",col_name=\"type\",colhdr=\"Type\"},{width=\"4\",alignment=\"-1\","
    "col_name=\"disp\",colhdr=\"Disp\"},{width=\"3\",alignment=\"-1\",col_name=\"enabled\",colhdr="
    "\"Enb\"},{width=\"12\",alignment=\"-1\",col_name=\"Lua\",colhdr=\"Lua/"
    "plug-in\"},{width=\"10\","
    "alignment=\"-1\",col_name=\"addr\",colhdr=\"Address\"},{width=\"0\",alignment=\"2\",col_name="
    "\"what\",colhdr=\"What\"}]";

std::string bkpt(std::int64_t number, std::string address) {
  return "bkpt={number=\"" + std::to_string(number) +
         "\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"" + address +
         "\",times=\"0\",original-location=\"\"}";
}

std::vector<AnswerCase> writesTheBreakpointTableWithEveryEntryCountedRows() {
  const BreakpointTable one = {{BPNo{1}, userBreakpoint(1)}};
  const BreakpointTable stepOnly = {{BPStep{}, specialBreakpoint()}};
  const BreakpointTable twoUsers = {{BPNo{3}, userBreakpoint(3)}, {BPNo{1}, userBreakpoint(1)}};
  return {
      {"one user breakpoint", RespBreakList{unresolved, one},
       "^done,BreakpointTable={nr_rows=\"1\"," + tableHeader + ",body=[" + bkpt(1, "0x0101") +
           "]}"},
      {"a step breakpoint only", RespBreakList{unresolved, stepOnly},
       "^done,BreakpointTable={nr_rows=\"1\"," + tableHeader + ",body=[]}"},
      {"the lower number first", RespBreakList{unresolved, twoUsers},
       "^done,BreakpointTable={nr_rows=\"2\"," + tableHeader + ",body=[" + bkpt(1, "0x0101") + "," +
           bkpt(3, "0x0103") + "]}"},
  };
}

TEST(ResponseMI, WritesTheBreakpointTableWithEveryEntryCounted) {
  expectLines(writesTheBreakpointTableWithEveryEntryCountedRows());
}

TargetRegisterDesc reg(std::int64_t width, bool ownDisplay) {
  TargetRegisterDesc r{translator::target::nut::Reg{}, width, std::nullopt};
  if (ownDisplay)
    r.regPrettyPrint =
        target::RegisterPrettyPrint{[](std::uint64_t v) { return "own " + std::to_string(v); },
                                    [](const std::string&) { return 0; }};
  return r;
}

// Each register holding the value, its bits cut to its width.
Response registerValues(Format format, std::vector<TargetRegisterDesc> registers,
                        std::uint64_t value = 10) {
  RespRegisterValues answer{
      {format, format == Format::FormatSigned ? formatDecimal : formatHexadecimal}, {}};
  std::int64_t number = 0;
  for (const TargetRegisterDesc& r : registers)
    answer.registers.push_back(
        {number++,
         {{r, std::nullopt}, r.regWidth < 64 ? value & ((1ull << r.regWidth) - 1) : value}});
  return answer;
}

std::vector<AnswerCase> showsRegisterValuesInTheirFormatAndWidthRows() {
  return {
      {"the register's own display, when it has one",
       registerValues(Format::FormatNaturalReg, {reg(8, true), reg(8, false)}),
       "^done,register-values=[{number=\"0\",value=\"own 10\"},{number=\"1\",value=\"0xa\"}]"},
      {"zero padding to the width",
       registerValues(Format::FormatZeroHexadecimal, {reg(56, true), reg(4, false)}),
       "^done,register-values=[{number=\"0\",value=\"0x0000000000000a\"},{number=\"1\",value="
       "\"0xa\"}]"},
      {"no padding otherwise", registerValues(Format::FormatHexadecimal, {reg(56, true)}),
       "^done,register-values=[{number=\"0\",value=\"0xa\"}]"},
      {"signed decimal at the width, the top bit set",
       registerValues(Format::FormatSigned, {reg(56, true), reg(8, false)}, 0x80000000000000),
       "^done,register-values=[{number=\"0\",value=\"-36028797018963968\"},{number=\"1\","
       "value=\"0\"}]"},
      {"signed decimal at the width, all bits set",
       registerValues(Format::FormatSigned, {reg(56, true), reg(8, false), reg(14, false)}, 0xff),
       "^done,register-values=[{number=\"0\",value=\"255\"},{number=\"1\",value=\"-1\"},{"
       "number=\"2\",value=\"255\"}]"},
      {"signed decimal at the width, the top bit clear",
       registerValues(Format::FormatSigned, {reg(56, true)}, 0x7fffffffffffff),
       "^done,register-values=[{number=\"0\",value=\"36028797018963967\"}]"},
  };
}

TEST(ResponseMI, ShowsRegisterValuesInTheirFormatAndWidth) {
  expectLines(showsRegisterValuesInTheirFormatAndWidthRows());
}

FullAddress data(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Data, std::nullopt};
}

Response memory(FullAddress start, std::int64_t columns, std::vector<std::uint64_t> words,
                std::optional<char32_t> fill = std::nullopt, std::int64_t wordSize = 1,
                Format format = Format::FormatHexadecimal) {
  return RespDataReadMemory{
      start,   getFormatter(format, {}, Interpreter::MI), 1, columns, fill, std::move(words),
      wordSize};
}

std::vector<AnswerCase> cutsMemoryIntoRowsAtNormalizedAddressesRows() {
  return {
      // Addresses are never cut to a space: the second row is at 0x1000,
      // not at register 0.
      {"five words in rows of two", memory(data(0xffe), 2, {1, 2, 3, 4, 5}),
       "^done,addr=\"0x0ffe\",nr-bytes=\"5\",total-bytes=\"5\",next-row=\"0x1000\",prev-row="
       "\"0x0ffc\",next-page=\"0x1003\",prev-page=\"0x0ff9\",memory=[{addr=\"0x0ffe\",data=["
       "\"0x1\",\"0x2\"]},{addr=\"0x1000\",data=[\"0x3\",\"0x4\"]},{addr=\"0x1002\",data=["
       "\"0x5\"]}]"},
      {"no words", memory(test::code(0x10), 4, {}),
       "^done,addr=\"0x0010\",nr-bytes=\"0\",total-bytes=\"0\",next-row=\"0x0014\",prev-row="
       "\"0x000c\",next-page=\"0x0010\",prev-page=\"0x0010\",memory=[]"},
      {"a start at 0: the rows before it wrap at the end of the space",
       memory(test::code(0), 2, {7}),
       "^done,addr=\"0x0000\",nr-bytes=\"1\",total-bytes=\"1\",next-row=\"0x0002\",prev-row="
       "\"0xfffe\",next-page=\"0x0001\",prev-page=\"0xffff\",memory=[{addr=\"0x0000\",data=["
       "\"0x7\"]}]"},
      {"the text column", memory(test::code(0), 4, {31, 32, 126, 127}, U'.'),
       "^done,addr=\"0x0000\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0004\",prev-row="
       "\"0xfffc\",next-page=\"0x0004\",prev-page=\"0xfffc\",memory=[{addr=\"0x0000\",data=["
       "\"0x1f\",\"0x20\",\"0x7e\",\"0x7f\"],ascii=\". ~.\"}]"},
      // Words of two units: rows and pages move by units, and the counts
      // are of units.
      {"three words of two units in rows of two",
       memory(data(0xc0), 2, {0x0256, 0x5656, 0x41}, std::nullopt, 2),
       "^done,addr=\"0x00c0\",nr-bytes=\"6\",total-bytes=\"6\",next-row=\"0x00c4\",prev-row="
       "\"0x00bc\",next-page=\"0x00c6\",prev-page=\"0x00ba\",memory=[{addr=\"0x00c0\",data=["
       "\"0x256\",\"0x5656\"]},{addr=\"0x00c4\",data=[\"0x41\"]}]"},
      // A count below 1 would cut rows of no words: all words stand in one
      // row, and the rows move by the count as given.
      {"no columns", memory(test::code(0x10), 0, {1, 2, 3}),
       "^done,addr=\"0x0010\",nr-bytes=\"3\",total-bytes=\"3\",next-row=\"0x0010\",prev-row="
       "\"0x0010\",next-page=\"0x0013\",prev-page=\"0x000d\",memory=[{addr=\"0x0010\",data=["
       "\"0x1\",\"0x2\",\"0x3\"]}]"},
      {"a negative column count", memory(test::code(0x10), -1, {1, 2}),
       "^done,addr=\"0x0010\",nr-bytes=\"2\",total-bytes=\"2\",next-row=\"0x000f\",prev-row="
       "\"0x0011\",next-page=\"0x0012\",prev-page=\"0x000e\",memory=[{addr=\"0x0010\",data=["
       "\"0x1\",\"0x2\"]}]"},
      // A word is shown at its width: 8 bits a unit.
      {"signed decimal words of one unit",
       memory(data(0), 4, {0xff, 0x80, 0x7f, 0}, std::nullopt, 1, Format::FormatSigned),
       "^done,addr=\"0x0000\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0004\",prev-row="
       "\"0xfffc\",next-page=\"0x0004\",prev-page=\"0xfffc\",memory=[{addr=\"0x0000\",data=["
       "\"-1\",\"-128\",\"127\",\"0\"]}]"},
      {"signed decimal words of two units",
       memory(data(0), 2, {0xff, 0xffff}, std::nullopt, 2, Format::FormatSigned),
       "^done,addr=\"0x0000\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0004\",prev-row="
       "\"0xfffc\",next-page=\"0x0004\",prev-page=\"0xfffc\",memory=[{addr=\"0x0000\",data=["
       "\"255\",\"-1\"]}]"},
      {"zero-hexadecimal words padded to two units",
       memory(data(0), 2, {5, 0x1234}, std::nullopt, 2, Format::FormatZeroHexadecimal),
       "^done,addr=\"0x0000\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0004\",prev-row="
       "\"0xfffc\",next-page=\"0x0004\",prev-page=\"0xfffc\",memory=[{addr=\"0x0000\",data=["
       "\"0x0005\",\"0x1234\"]}]"},
      // A code word is whole, in two bytes: bump's first words.
      {"code words padded to two bytes",
       memory(test::code(0xc), 4, {0x130, 0x0c0, 0x270, 0x038}, std::nullopt, 1,
              Format::FormatZeroHexadecimal),
       "^done,addr=\"0x000c\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0010\",prev-row="
       "\"0x0008\",next-page=\"0x0010\",prev-page=\"0x0008\",memory=[{addr=\"0x000c\",data=["
       "\"0x0130\",\"0x00c0\",\"0x0270\",\"0x0038\"]}]"},
      {"signed decimal code words at two bytes' width",
       memory(test::code(0), 2, {0x3ff, 0x200}, std::nullopt, 1, Format::FormatSigned),
       "^done,addr=\"0x0000\",nr-bytes=\"2\",total-bytes=\"2\",next-row=\"0x0002\",prev-row="
       "\"0xfffe\",next-page=\"0x0002\",prev-page=\"0xfffe\",memory=[{addr=\"0x0000\",data=["
       "\"1023\",\"512\"]}]"},
      {"words of two code words padded to four bytes",
       memory(test::code(0xc), 1, {0x13000c0}, std::nullopt, 2, Format::FormatZeroHexadecimal),
       "^done,addr=\"0x000c\",nr-bytes=\"2\",total-bytes=\"2\",next-row=\"0x000e\",prev-row="
       "\"0x000a\",next-page=\"0x000e\",prev-page=\"0x000a\",memory=[{addr=\"0x000c\",data=["
       "\"0x013000c0\"]}]"},
  };
}

TEST(ResponseMI, CutsMemoryIntoRowsAtNormalizedAddresses) {
  expectLines(cutsMemoryIntoRowsAtNormalizedAddressesRows());
}

std::vector<AnswerCase> writesMemoryBlocksAsHexadecimalBytesRows() {
  return {
      {"offset and contents",
       RespDataReadMemoryBytes{{{data(0x10), 255, {10, 255, 256}}, {data(0x20), 0, {}}}},
       "^done,memory=[{begin=\"0x0010\",end=\"0x0013\",offset=\"0xff\",contents=\"0aff00\"},{begin="
       "\"0x0020\",end=\"0x0020\",offset=\"0x0\",contents=\"\"}]"},
      // A code word is whole, in two bytes: bump's first words.
      {"code words",
       RespDataReadMemoryBytes{{{test::code(0xc), 0, {0x130, 0x0c0, 0x270, 0x038, 0x3ff}}}},
       "^done,memory=[{begin=\"0x000c\",end=\"0x0011\",offset=\"0x0\",contents="
       "\"013000c00270003803ff\"}]"},
  };
}

TEST(ResponseMI, WritesMemoryBlocksAsHexadecimalBytes) {
  expectLines(writesMemoryBlocksAsHexadecimalBytesRows());
}

Response disassembly(bool rawOpcodes, std::vector<disassembler::DisassemblerEntry> lines) {
  RespDisassembler answer{std::make_shared<const disassembler::DisassembleMode>(
                              disassembler::DisassembleMode{true, rawOpcodes}),
                          {}};
  for (auto& line : lines)
    answer.lines.push_back(
        std::make_shared<const disassembler::DisassemblerEntry>(std::move(line)));
  return answer;
}

disassembler::DisassemblerLine line(std::uint64_t address, bool withSymbol,
                                    std::vector<disassembler::DisassemblerItem> items) {
  return {test::code(address),
          withSymbol ? std::optional(std::pair{common::intern("main"), std::uint64_t{4}})
                     : std::nullopt,
          std::move(items)};
}

const DebuggerConfig& opcodeMultiple(std::int64_t multiple) {
  static std::map<std::int64_t, DebuggerConfig> configs;
  auto [found, added] = configs.try_emplace(multiple, nutConfig());
  auto asConfig = *found->second.asConfig;
  asConfig.opcodeMultiplies = multiple;
  found->second.asConfig = std::make_shared<const decltype(asConfig)>(std::move(asConfig));
  return found->second;
}

std::vector<AnswerCase> disassemblyRows() {
  const disassembler::DisassemblerItem nop{{0x000}, "NOP", std::nullopt};
  const disassembler::DisassemblerItem load{{0x130, 0x012}, "LDI", std::vector<std::string>{"S&X"}};
  const std::string nopText = disassembler::formatInstr("NOP", std::nullopt);
  const std::string loadText = disassembler::formatInstr("LDI", std::vector<std::string>{"S&X"});
  return {
      {"symbol and opcodes", disassembly(true, {line(0x100, true, {load})}),
       "^done,asm_insns=[{address=\"0x0100\",func-name=\"main\",offset=\"4\",opcodes=\"130 012\","
       "inst=\"" +
           loadText + "\"}]"},
      {"neither", disassembly(false, {line(0x100, false, {load})}),
       "^done,asm_insns=[{address=\"0x0100\",inst=\"" + loadText + "\"}]"},
      {"two entries of one line, and a line without",
       disassembly(false, {line(0x100, false, {nop, nop}), line(0x101, false, {})}),
       "^done,asm_insns=[{address=\"0x0100\",inst=\"" + nopText +
           "\"},{address=\"0x0100\",inst=\"" + nopText + "\"}]"},
      {"words grouped by the opcode multiple", disassembly(true, {line(0x100, false, {load})}),
       "^done,asm_insns=[{address=\"0x0100\",opcodes=\"130012\",inst=\"" + loadText + "\"}]",
       &opcodeMultiple(2)},
      // A multiple below 1 groups the words one by one.
      {"a multiple of 0", disassembly(true, {line(0x100, false, {load})}),
       "^done,asm_insns=[{address=\"0x0100\",opcodes=\"130 012\",inst=\"" + loadText + "\"}]",
       &opcodeMultiple(0)},
  };
}

TEST(ResponseMI, WritesDisassemblyWithSymbolsAndOpcodesWhereGiven) {
  expectLines(disassemblyRows());
  const Response mixed =
      disassembly(false, {disassembler::DisassemblerMixed{{"f", std::nullopt}, {}}});
  EXPECT_THROW(lineOf(mixed), common::MyException);
}

std::shared_ptr<const expression::Variable> shared(expression::Variable v) {
  return std::make_shared<const expression::Variable>(std::move(v));
}

std::vector<AnswerCase> showsVariableObjectsWithTheirSafeAndFullTextsRows() {
  const auto record = variableObject("var1", outcome(structure()), structType("s"));
  expression::Variable bound = variableObject("var2", outcome(scalar("5")), intType());
  bound._varFrame = expression::FixedFrame{
      FrameInvocationDesc{test::code(0x10), {0, entry("f")}, ThreadId::of(3)}};
  expression::Variable child = variableObject("var1.a", outcome(scalar("1")), intType());
  child._varSuffix = "a";
  return {
      {"no type", RespVariable{shared(variableObject("v", failed("gone"), std::nullopt)), 0},
       "^done,name=\"v\",numchild=\"0\",value=\"no valid value\",type=\"N/A\",has_more=\"0\""},
      {"a record", RespVariable{shared(record), 2},
       "^done,name=\"var1\",numchild=\"2\",value=\"{...}\",type=\"struct s\",has_more=\"0\""},
      {"a record assigned", RespVarAssign{shared(record)}, "^done,value=\"{ 1, 2 }\""},
      {"a typedef of a record, unreadable",
       RespVariable{shared(variableObject("t", failed("gone"),
                                          expression::test::alias("T", structType("s")))),
                    0},
       "^done,name=\"t\",numchild=\"0\",value=\"{...}\",type=\"T\",has_more=\"0\""},
      {"an integer, unreadable",
       RespVariable{shared(variableObject("i", failed("gone"), intType())), 0},
       "^done,name=\"i\",numchild=\"0\",value=\"no valid value\",type=\"int\",has_more=\"0\""},
      {"an error text in full",
       RespVarEvalExpression{shared(variableObject("i", failed("gone"), intType())), std::nullopt},
       "^done,value=\"gone\""},
      {"a pointer",
       RespVariable{shared(variableObject("p", outcome(scalar("0x0010")),
                                          expression::test::pointerTo(intType()))),
                    0},
       "^done,name=\"p\",numchild=\"0\",value=\"0x0010\",type=\"int*\",has_more=\"0\""},
      {"bound to a frame", RespVariable{shared(bound), 0},
       "^done,name=\"var2\",numchild=\"0\",value=\"5\",type=\"int\",thread-id=\"3\",has_more="
       "\"0\""},
      {"a child's expression", RespVarInfoExpression{shared(child)}, "^done,lang=\"C\",exp=\"a\""},
      {"a child's path", RespVarInfoPathExpression{shared(child)}, "^done,path_expr=\"x\""},
      {"not editable",
       RespVarShowAttributes{nullptr, std::make_shared<const expression::VariableAttributes>()},
       "^done,attr=\"noneditable\""},
  };
}

TEST(ResponseMI, ShowsVariableObjectsWithTheirSafeAndFullTexts) {
  expectLines(showsVariableObjectsWithTheirSafeAndFullTextsRows());
}

std::shared_ptr<const expression::ChangedVariable>
change(expression::Variable v, expression::VarScope scope, bool valueRead,
       std::optional<expression::DQT> newType = std::nullopt,
       std::optional<std::int64_t> newChildren = std::nullopt) {
  std::optional<std::expected<expression::VarValue, std::string>> value;
  if (valueRead)
    value = valueOf(scalar("9"));
  else
    value = std::unexpected("gone");
  return std::make_shared<const expression::ChangedVariable>(expression::ChangedVariable{
      std::move(v), std::move(scope), std::move(value), std::move(newType), newChildren});
}

std::vector<AnswerCase> listsChangesWithTheKeysEachChangeCallsForRows() {
  const auto counter = variableObject("counter", outcome(scalar("5")), intType());
  const auto broken = variableObject("b", failed("gone"), intType());
  return {
      {"a changed value",
       RespChangeList{PrintValues::AllValues, {change(counter, expression::InScope{}, true)}},
       "^done,changelist=[{name=\"counter\",value=\"5\",in_scope=\"true\",type_changed=\"false\","
       "has_more=\"0\"}]"},
      {"no values",
       RespChangeList{PrintValues::NoValues, {change(counter, expression::NotInScope{}, true)}},
       "^done,changelist=[{name=\"counter\",in_scope=\"false\",type_changed=\"false\",has_more="
       "\"0\"}]"},
      {"a new value that could not be read",
       RespChangeList{
           PrintValues::SimpleValues,
           {change(counter, expression::InvalidScope{"why"}, false, structType("s"), 2)}},
       "^done,changelist=[{name=\"counter\",in_scope=\"invalid\",type_changed=\"true\",new_type="
       "\"struct s\",new_num_children=\"2\",has_more=\"0\"}]"},
      // Out of scope, GDB keeps the type_changed of a valid object.
      {"an object out of scope",
       RespChangeList{PrintValues::AllValues, {change(broken, expression::NotInScope{}, false)}},
       "^done,changelist=[{name=\"b\",in_scope=\"false\",type_changed=\"false\",has_more="
       "\"0\"}]"},
      {"an object without value",
       RespChangeList{PrintValues::AllValues,
                      {change(broken, expression::NoFixedFrame{}, true, intType())}},
       "^done,changelist=[{name=\"b\",value=\"gone\",in_scope=\"invalid\",new_type=\"int\","
       "has_more=\"0\"}]"},
  };
}

TEST(ResponseMI, ListsChangesWithTheKeysEachChangeCallsFor) {
  expectLines(listsChangesWithTheKeysEachChangeCallsForRows());
}

// A parent with `count` children: var1 with var1.c0, var1.c1, ... of
// which c1 has no value, and c0 has one child of its own.
struct ChildList {
  expression::VarTree tree;
  std::shared_ptr<const expression::VarNode> parent;
};

ChildList childList(std::int64_t count,
                    std::optional<std::pair<std::int64_t, std::int64_t>> parentRange = {}) {
  ChildList list;
  expression::Variable parent = variableObject("var1", outcome(structure()), structType("s"));
  parent._varUpdateRange = parentRange;
  list.tree.insertNode(2, parent);
  for (std::int64_t i = 0; i < count; ++i) {
    expression::Variable child =
        variableObject("var1.c" + std::to_string(i),
                       i == 1 ? failed("gone") : outcome(scalar(std::to_string(i))), intType());
    child._varSuffix = "c" + std::to_string(i);
    list.tree.insertNode(10 + i, child);
    list.tree.insertEdge(2, 10 + i, {});
  }
  if (count > 0) {
    list.tree.insertNode(20, variableObject("var1.c0.x", outcome(scalar("7")), intType()));
    list.tree.insertEdge(10, 20, {});
  }
  list.parent =
      std::make_shared<const expression::VarNode>(expression::VarNode{*list.tree.context(2)});
  return list;
}

Response childrenOf(std::int64_t count, PrintValues values,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range,
                    std::optional<std::pair<std::int64_t, std::int64_t>> parentRange = {}) {
  ChildList list = childList(count, parentRange);
  return RespVarListChildren{values, list.parent,
                             std::make_shared<const expression::VarTree>(list.tree), range};
}

const std::string c0 =
    "child={value=\"0\",name=\"var1.c0\",exp=\"c0\",numchild=\"1\",type=\"int\"}";
const std::string c1 = "child={name=\"var1.c1\",exp=\"c1\",numchild=\"0\",type=\"int\"}";
const std::string c2 =
    "child={value=\"2\",name=\"var1.c2\",exp=\"c2\",numchild=\"0\",type=\"int\"}";

std::vector<AnswerCase> childListRows() {
  using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
  const PrintValues all = PrintValues::AllValues;
  return {
      {"children", childrenOf(0, all, {}), "^done,numchild=\"0\",children=[]"},
      {"children", childrenOf(3, all, {}),
       "^done,numchild=\"3\",children=[" + c0 + "," + c1 + "," + c2 + "]"},
      {"children", childrenOf(3, all, Range{{0, 0}}),
       "^done,has_more=\"2\",numchild=\"3\",children=[" + c0 + "]"},
      {"children", childrenOf(3, all, Range{{1, 5}}),
       "^done,numchild=\"3\",children=[" + c1 + "," + c2 + "]"},
      {"children", childrenOf(3, all, Range{{0, 1}}),
       "^done,has_more=\"1\",numchild=\"3\",children=[" + c0 + "," + c1 + "]"},
      {"children", childrenOf(3, all, Range{{3, 1}}),
       "^done,has_more=\"1\",numchild=\"3\",children=[]"},
      {"children", childrenOf(3, all, Range{{-1, 1}}),
       "^done,numchild=\"3\",children=[" + c0 + "," + c1 + "," + c2 + "]"},
      {"children", childrenOf(3, all, Range{{0, -1}}),
       "^done,numchild=\"3\",children=[" + c0 + "," + c1 + "," + c2 + "]"},
      // The answer's range first, then the parent's own.
      {"children", childrenOf(3, all, {}, Range{{2, 2}}),
       "^done,numchild=\"3\",children=[" + c2 + "]"},
      {"children", childrenOf(3, all, Range{{0, 0}}, Range{{2, 2}}),
       "^done,has_more=\"2\",numchild=\"3\",children=[" + c0 + "]"},
      {"children", childrenOf(3, PrintValues::NoValues, Range{{0, 0}}),
       "^done,has_more=\"2\",numchild=\"3\",children=[child={name=\"var1.c0\",exp=\"c0\",numchild="
       "\"1\",type=\"int\"}]"},
  };
}

TEST(ResponseMI, ListsTheChildrenOfTheRange) { expectLines(childListRows()); }

TEST(ResponseMI, RefusesTheRootAsAVariableObject) {
  expression::VarTree tree;
  tree.insertNode(1, expression::VariableRoot{});
  const auto root =
      std::make_shared<const expression::VarNode>(expression::VarNode{*tree.context(1)});
  EXPECT_THROW(
      lineOf(RespVarListChildren{PrintValues::AllValues, root,
                                 std::make_shared<const expression::VarTree>(tree), std::nullopt}),
      common::MyException);
}

} // namespace

std::vector<AnswerCase> answerTables() {
  std::vector<AnswerCase> all;
  for (auto rows :
       {&everyAnswer, &listsVariablesAndFramesWithNamesValuesAndTypesRows,
        &showsThreadsAndGroupsWithTheKeysTheyHaveRows,
        &showsParametersFilesModulesAndWrappedNotificationsRows,
        &writesTheBreakpointTableWithEveryEntryCountedRows,
        &showsRegisterValuesInTheirFormatAndWidthRows, &cutsMemoryIntoRowsAtNormalizedAddressesRows,
        &writesMemoryBlocksAsHexadecimalBytesRows,
        &showsVariableObjectsWithTheirSafeAndFullTextsRows,
        &listsChangesWithTheKeysEachChangeCallsForRows, &disassemblyRows, &childListRows})
    for (AnswerCase& row : rows())
      all.push_back(std::move(row));
  return all;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi::response_test
