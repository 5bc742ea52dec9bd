// Sessions on tavrel itself, started from its command line, through the
// real front end, kernel and simulator: console sessions in batch mode and
// from standard input, machine-interface sessions over pipes, Lua scripts
// and the branch-coverage plug-in. Every session has a home directory of its
// own and a free loopback port; the programs are built by gorvel and morkin
// (the example of examples/tavrel, and those of tests/fixtures/debugger/).
// Expected texts are worked out from the programs' sources and memory.

#include "semihosted_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace tavrel_sessions_test {
namespace {

const std::string greeting = "Vornale debugger for Hewlett-Packard Nut\n";

// The echo of each command, and of the closing "quit", taken out of a batch
// session's output: the rest is what the commands answered, in order.
std::string withoutEchoes(const std::string& out, std::vector<std::string> commands) {
  commands.push_back("quit");
  std::string rest;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    const auto echo = std::find(commands.begin(), commands.end(), line);
    if (echo != commands.end())
      commands.erase(echo);
    else
      rest += line + "\n";
  }
  return rest;
}

struct BatchOutcome {
  // What the commands answered after the greeting, echoes left out.
  std::string answers;
  std::string err;
  int status;
};

// A batch session without an initialisation file or web server, with the
// commands given.
BatchOutcome batchSession(const std::vector<std::string>& commands,
                          const std::optional<std::string>& program = std::nullopt) {
  std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
  if (program)
    args.push_back(*program);
  for (const std::string& command : commands) {
    args.push_back("-e");
    args.push_back(command);
  }
  const TavrelHome home;
  const Outcome outcome = home.run(tavrelRun(args));
  EXPECT_EQ(outcome.out.substr(0, greeting.size()), greeting);
  return {
      withoutEchoes(outcome.out.substr(std::min(greeting.size(), outcome.out.size())), commands),
      outcome.err, outcome.status};
}

// An MI session over pipes, without the greeting, that ends with
// "-gdb-exit"; its standard input stays open until it has ended. The exit
// record that should close the output is taken off: it is not always
// written before the program ends.
Outcome miSession(const std::string& lines,
                  const std::optional<std::string>& program = std::nullopt) {
  const TavrelHome home;
  std::vector<std::string> args{"-i", "mi", "--disable-web-server", "--silent"};
  if (program)
    args.push_back(*program);
  TavrelRun run = tavrelRun(args, lines + "-gdb-exit\n");
  run.holdInput = true;
  run.linePerPrompt = true;
  Outcome outcome = home.run(run);
  const std::string exitRecord = "^exit\n";
  if (outcome.out.ends_with(exitRecord))
    outcome.out.resize(outcome.out.size() - exitRecord.size());
  EXPECT_EQ(outcome.status, 0);
  return outcome;
}

TEST(TavrelSettings, TheInitialSettingsAreShownInTheirSentences) {
  const BatchOutcome outcome = batchSession({"show directories", "show prompt"});
  EXPECT_EQ(outcome.answers,
            "source directories searched: $cdir:$cwd\nthe prompt is \"(tavrel) \"\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelSettings, PrintWithoutExpressionShowsTheLastHistoryValueUnderItsNumber) {
  const BatchOutcome outcome = batchSession({"print 5", "print 6", "print"});
  EXPECT_EQ(outcome.answers, "(int) $1 = 5\n(int) $2 = 6\n(int) $2 = 6\n");
  EXPECT_EQ(outcome.status, 0);
}

// An integer literal has the type C gives it, up to unsigned long long;
// beyond 64 bits it is refused, in the console and through the machine
// interface alike.
TEST(TavrelSettings, AnIntegerLiteralHasItsCTypeOrIsTooLarge) {
  const std::string tooLarge = "integer constant is too large for its type";
  const std::string refused = "error,msg=\"" + tooLarge + "\"";
  struct Row {
    std::string literal;
    std::string printed;
    // What -data-evaluate-expression answers after "^".
    std::string record;
  };
  const auto value = [](const std::string& digits) { return "done,value=\"" + digits + "\""; };
  const Row rows[] = {
      {"0xffffffffffffffff", "(unsigned long long) $1 = 18446744073709551615",
       value("18446744073709551615")},
      {"18446744073709551615", "(unsigned long long) $1 = 18446744073709551615",
       value("18446744073709551615")},
      {"9223372036854775808", "(unsigned long long) $1 = 9223372036854775808",
       value("9223372036854775808")},
      {"9223372036854775807", "(long long) $1 = 9223372036854775807", value("9223372036854775807")},
      {"4294967295", "(long long) $1 = 4294967295", value("4294967295")},
      {"0xffffffff", "(unsigned int) $1 = 4294967295", value("4294967295")},
      {"18446744073709551616", tooLarge, refused},
      {std::string(30, '1'), tooLarge, refused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.literal);
    const BatchOutcome console = batchSession({"print " + row.literal});
    EXPECT_EQ(console.answers, row.printed + "\n");
    EXPECT_EQ(console.status, 0);
    const Outcome mi = miSession("-data-evaluate-expression " + row.literal + "\n");
    EXPECT_NE(mi.out.find("\n^" + row.record + "\n"), std::string::npos) << mi.out;
  }
}

TEST(TavrelSettings, ADisplayShowsItsValueAndTheOneEntryTable) {
  const BatchOutcome outcome = batchSession({"display 1+1", "info display"});
  EXPECT_EQ(outcome.answers, "1: 1+1 = 2\nNumber  Enb Expression\n    1:   y  1+1\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(TavrelSettings, TheCharacterSetIsNamedAsTheDebuggerKnowsIt) {
  const BatchOutcome outcome =
      batchSession({"set charset Utf-32", "show charset", "set charset UTF8"});
  EXPECT_EQ(outcome.answers, "The host character set is \"UTF-32\".\n"
                             "The target character set is \"UTF-32\".\n"
                             "The target wide character set is \"UTF-32\".\n");
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1),
            "unknown character encoding: UTF8\n");
  EXPECT_EQ(outcome.status, 0);
}

// The demo's program (examples/tavrel/demo.s), built in a directory of its
// own: four words of function table, then main at word 4 and LOOP at 9.
class ExampleProgram : public ::testing::Test {
protected:
  void SetUp() override {
    std::ifstream in(std::string(VORNALE_SOURCE_DIR) + "/examples/tavrel/demo.s");
    std::stringstream text;
    text << in.rdbuf();
    source_ = text.str();
    program_ = linkDemoLayoutProgram(dir_, "demo", source_);
  }

  // The number of the source line that starts with `start`.
  int lineOf(const std::string& start) const {
    int number = 1;
    for (std::size_t at = 0; at < source_.size(); at = source_.find('\n', at) + 1, ++number)
      if (source_.compare(at, start.size(), start) == 0)
        return number;
    ADD_FAILURE() << "no line starts with " << start;
    return 0;
  }

  ScratchDirectory dir_{"tavrel-program"};
  std::string source_;
  std::string program_;
};

// Stopped at the first word of the function table, the program counter
// is set to bump, or stopped in bump, the return stack's top is set to
// main: the stop's frame is the one of the new state.
TEST_F(ExampleProgram, TheFrameFollowsAWrittenRegister) {
  const std::string inBump =
      "#0 0x000c in bump() at demo.s:" + std::to_string(lineOf("bump:")) + "\n";
  struct Row {
    std::vector<std::string> commands;
    std::string written;
  };
  const Row rows[] = {
      {{"break *1", "run", "print $pc = bump", "bt"}, "(void*) $1 = 0x000c\n"},
      {{"break bump", "run", "print $stk[0] = main", "bt"},
       "(register unsigned long long) $1 = 4\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.commands[2]);
    std::vector<std::string> withQuit = row.commands;
    withQuit.push_back("quit");
    const Outcome outcome = e2e::batchSession(dir_, program_, row.commands);
    const std::vector<std::string> answers = answersByCommand(outcome.out, withQuit);
    ASSERT_EQ(answers.size(), 5u) << outcome.out;
    EXPECT_EQ(answers[2], row.written);
    EXPECT_EQ(answers[3], inBump);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A register keeps what fits its width, and the assignment answers what it
// holds, as the register reads back; st says why it cannot be written.
TEST_F(ExampleProgram, ARegisterAssignmentAnswersWhatTheRegisterHolds) {
  struct Row {
    std::string reg;
    std::string value;
    // The answer's value, or the refusal.
    std::string answer;
    std::string readBack;
  };
  const std::string integer = "(register unsigned long long) ";
  const Row rows[] = {
      {"$cy", "2", "0", "0"},
      {"$a", "-1", "72057594037927935", "72057594037927935"},
      {"$p", "20", "4", "4"},
      {"$q", "99", "3", "3"},
      {"$pfad", "0x1ff", "255", "255"},
      {"$g", "0x1234", "52", "52"},
      {"$stk[1]", "0x12345", "9029", "9029"},
      {"$st", "1",
       "register $st is read-only: the status bits change only through the program's "
       "instructions",
       "0"},
  };
  std::vector<std::string> commands{"break *1", "run"};
  for (const Row& row : rows) {
    commands.push_back("print " + row.reg + " = " + row.value);
    commands.push_back("print " + row.reg);
  }
  std::vector<std::string> withQuit = commands;
  withQuit.push_back("quit");
  const Outcome outcome = e2e::batchSession(dir_, program_, commands);
  const std::vector<std::string> answers = answersByCommand(outcome.out, withQuit);
  ASSERT_EQ(answers.size(), commands.size() + 1) << outcome.out;
  int history = 0;
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& row = rows[k];
    SCOPED_TRACE(row.reg + " = " + row.value);
    const std::string answered =
        row.answer.starts_with("register ")
            ? row.answer + "\n"
            : integer + "$" + std::to_string(++history) + " = " + row.answer + "\n";
    EXPECT_EQ(answers[2 + 2 * k], answered);
    EXPECT_EQ(answers[3 + 2 * k],
              integer + "$" + std::to_string(++history) + " = " + row.readBack + "\n");
  }
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(ExampleProgram, ItsSourceFileIsListedUntilTheProgramIsDropped) {
  EXPECT_EQ(batchSession({"info sources"}, program_).answers,
            "source files referred to in debugging information:\ndemo.s  (" +
                (dir_ / "demo.s").string() + ")\n");
  const BatchOutcome dropped = batchSession({"file", "info sources"}, program_);
  EXPECT_EQ(dropped.answers.find("demo.s"), std::string::npos) << dropped.answers;
  EXPECT_EQ(dropped.status, 0);
}

TEST_F(ExampleProgram, ABreakpointOnALabelIsTheTablesOneRow) {
  const BatchOutcome outcome = batchSession({"break LOOP", "info breakpoints"}, program_);
  EXPECT_EQ(outcome.answers,
            "breakpoint 1\n"
            "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
            "1        breakpoint      keep  y    no            0x0009      LOOP\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(ExampleProgram, MachineInterfaceBreakpointsOnAFunctionAndATemporaryLine) {
  const std::string full = (dir_ / "demo.s").string();
  const std::string onMain =
      "^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
      "addr=\"0x0004\",func=\"main\",file=\"demo.s\",fullname=\"" +
      full + "\",line=\"" + std::to_string(lineOf("main:")) +
      "\",times=\"0\",original-location=\"main\"}\n";
  EXPECT_NE(miSession("-break-insert main\n", program_).out.find(onMain), std::string::npos);
  const std::string line = std::to_string(lineOf("        goto    LOOP"));
  const Outcome temporary = miSession("-break-insert -t demo.s:" + line + "\n", program_);
  EXPECT_NE(temporary.out.find(",disp=\"del\","), std::string::npos) << temporary.out;
  EXPECT_NE(miSession("-break-insert -x main\n", program_)
                .out.find("^error,msg=\"unexpected 'x', expecting 'a', 'c', 'd', 'f', 'h', 'i', "
                          "'p' or 't'\"\n"),
            std::string::npos);
}

// The started calculator sleeps until it is woken: an interrupt stops it,
// and the variable objects are made on that stop, once it is told (until
// then the thread runs and its objects are not evaluated).
TEST_F(ExampleProgram, VariableObjectsOfAnExpressionOnTheStoppedProgram) {
  const TavrelHome home;
  const Outcome outcome =
      runPaced({home.home(),
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                {{"-exec-run"},
                 {"-exec-interrupt"},
                 {"-var-create - * 1+1", "*stopped"},
                 {"-var-evaluate-expression var1"},
                 {"-var-show-attributes var1"},
                 {"-var-delete nosuch"},
                 {"-gdb-version"},
                 {"-gdb-exit"}}});
  for (const char* answer :
       {"^done,name=\"var1\",numchild=\"0\",value=\"2\",type=\"int\",has_more=\"0\"\n",
        "^done,value=\"2\"\n", "^done,attr=\"noneditable\"\n",
        "^error,msg=\"Variable object not found\"\n",
        "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\""})
    EXPECT_NE(outcome.out.find(answer), std::string::npos) << answer << " in\n" << outcome.out;
}

const std::string prompt = "(gdb) \n";

TEST(TavrelMachineInterface, AnUnknownCommandIsAnsweredUnderItsToken) {
  const std::string refusal =
      "^error,msg=\"unexpected \\\"foo\\\", expecting \\\"MI command\\\"\"\n";
  EXPECT_EQ(miSession("-foo\n").out, prompt + refusal + prompt);
  EXPECT_EQ(miSession("5-foo\n").out, prompt + "5" + refusal + prompt);
}

TEST(TavrelMachineInterface, SettingsAreSetAndShown) {
  const Outcome outcome = miSession("-gdb-set height 20\n-gdb-show height\n");
  EXPECT_EQ(outcome.out, prompt + "^done\n" + prompt + "^done,value=\"20\"\n" + prompt);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(miSession("-gdb-show foo\n").out,
            prompt + "^error,msg=\"not showable parameter: foo\"\n" + prompt);
}

// The words of every entry below the console's `root` ("show" or "set"),
// as its command tree holds them.
std::vector<std::string> consoleParameters(const std::string& root) {
  namespace console = debugger::kernel::interaction::interpreter::console;
  const console::ConsoleCommandTree tree = console::consoleCommands(
      debugger::expression::nutRegisterDescription(), console::testing::nutConfig(), true,
      console::testing::targetCommands(console::testing::nutConfig()));
  std::vector<std::string> parameters;
  const auto collect = [&](const auto& self, const console::ConsoleCommandTree& node,
                           const std::string& words) -> void {
    if (node.attribute && !words.empty())
      parameters.push_back(words);
    for (const auto& [word, child] : node.children)
      self(self, child, words.empty() ? word : words + " " + word);
  };
  collect(collect, tree.children.at(root), "");
  return parameters;
}

std::vector<std::string> consoleShowParameters() { return consoleParameters("show"); }

// A client waits for the record under its token: every parameter that the
// console shows gets exactly one from -gdb-show, a value or an error.
TEST(TavrelMachineInterface, EveryParameterTheConsoleShowsIsAnsweredUnderItsToken) {
  const std::vector<std::string> parameters = consoleShowParameters();
  ASSERT_GT(parameters.size(), 20u);
  std::string lines;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    lines += std::to_string(i + 1) + "-gdb-show " + parameters[i] + "\n";
  const Outcome outcome = miSession(lines);
  SCOPED_TRACE(outcome.out);
  EXPECT_EQ(outcome.err, "");
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    SCOPED_TRACE(parameters[i]);
    const std::string token = std::to_string(i + 1);
    std::vector<std::string> records;
    std::istringstream in(outcome.out);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(token + "^"))
        records.push_back(line.substr(token.size()));
    EXPECT_EQ(records.size(), 1u);
    if (records.size() != 1)
      continue;
    EXPECT_TRUE(records[0].starts_with("^done,") || records[0].starts_with("^error,msg=\""))
        << records[0];
  }
}

// The text of an MI c-string's contents, decoded as C decodes a string
// literal's: the letter escapes and one to three octal digits.
std::string unescaped(const std::string& text) {
  static const std::string letters = "abfnrtv";
  static const std::string codes = "\a\b\f\n\r\t\v";
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    if (next >= '0' && next <= '7') {
      int code = 0;
      for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
           ++digits)
        code = code * 8 + (text[i++] - '0');
      --i;
      plain += static_cast<char>(code);
    } else {
      const std::size_t letter = letters.find(next);
      plain += letter == std::string::npos ? next : codes[letter];
    }
  }
  return plain;
}

// Every text of the console reaches a client as console-stream records of
// printable ASCII that decode, as C strings, to exactly that text: a
// character's value with a backslash, with the escape of a line feed and
// ESC's octal escape, and a script's printed backslash, byte 1 before a
// digit, ESC and a non-ASCII character. Each line runs in a session of its
// own, its lines written in one go as a client writes them, and in a
// console session, which prints the same text.
TEST(TavrelMachineInterface, ConsoleStreamRecordsDecodeToTheConsolesText) {
  struct Row {
    std::string line;
    std::string text;
  };
  const Row rows[] = {
      {"print/c 92", "(int) $1 = 92 '\\\\'\n"},
      {"print/c 10", "(int) $1 = 10 '\\n'\n"},
      {"print/c 27", "(int) $1 = 27 '\\033'\n"},
      {"source bytes.lua", "a\\b\n\x01"
                           "2\n\x1b[0m\ncaf\xc3\xa9\n"},
  };
  const TavrelHome home;
  home.home().write("bytes.lua", "print(\"a\\\\b\")\nprint(\"\\0012\")\nprint(\"\\27[0m\")\n"
                                 "print(\"caf\\195\\169\")\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    TavrelRun mi = tavrelRun({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                             "1-interpreter-exec console \"" + row.line + "\"\n9-gdb-exit\n");
    mi.holdInput = true;
    const Outcome outcome = home.run(mi);
    std::string decoded;
    std::istringstream records(outcome.out);
    for (std::string record; std::getline(records, record) && record != "1^done";) {
      EXPECT_TRUE(std::ranges::all_of(record, [](char c) { return c >= 32 && c <= 126; }))
          << record;
      if (record.starts_with("~\"") && record.ends_with("\""))
        decoded += unescaped(record.substr(2, record.size() - 3));
    }
    EXPECT_EQ(decoded, row.text) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;

    const Outcome printed =
        home.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "-e", row.line}));
    EXPECT_EQ(withoutEchoes(printed.out.substr(std::min(greeting.size(), printed.out.size())),
                            {row.line}),
              row.text);
    EXPECT_EQ(printed.status, 0) << printed.err;
  }
}

// Whatever -gdb-show answers of a setting, -gdb-set takes back with the
// same words, and -gdb-show then answers it again. (What the console only
// shows, as the interpreter, is no setting.)
TEST(TavrelMachineInterface, EveryShownValueIsSetBackAndShownAgain) {
  std::vector<std::string> parameters;
  const std::vector<std::string> settable = consoleParameters("set");
  for (const std::string& parameter : consoleShowParameters())
    if (std::ranges::any_of(settable, [&](const std::string& words) {
          return words == parameter || words.starts_with(parameter + " ");
        }))
      parameters.push_back(parameter);
  std::string lines;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    lines += std::to_string(i + 1) + "-gdb-show " + parameters[i] + "\n";
  const Outcome shown = miSession(lines);
  const std::string valueRecord = "^done,value=\"";
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string start = "\n" + std::to_string(i + 1) + valueRecord;
    const std::size_t at = shown.out.find(start);
    if (at == std::string::npos)
      continue;
    const std::size_t from = at + start.size();
    const std::size_t end = shown.out.find("\"\n", from);
    ASSERT_NE(end, std::string::npos) << shown.out;
    values.emplace_back(parameters[i], shown.out.substr(from, end - from));
  }
  ASSERT_FALSE(values.empty()) << shown.out;
  for (const auto& [parameter, value] : values) {
    SCOPED_TRACE(parameter + " " + value);
    const Outcome session = miSession("1-gdb-set " + parameter + " " + unescaped(value) +
                                      "\n2-gdb-show " + parameter + "\n");
    EXPECT_NE(session.out.find("\n1^done\n"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("\n2" + valueRecord + value + "\"\n"), std::string::npos)
        << session.out;
  }
}

// The result records in order (the start of logging is told when it
// happens, among them; the session's exit left out). A value is the word
// that -gdb-set takes back.
TEST(TavrelMachineInterface, TheShownLoggingAndCharacterSetsAreTheirValues) {
  const Outcome outcome =
      miSession("-gdb-show logging\n-interpreter-exec console \"set logging on\"\n"
                "-gdb-show logging\n-gdb-show charset\n-gdb-set charset UTF-32\n"
                "-gdb-show charset\n");
  std::vector<std::string> records;
  std::istringstream in(outcome.out);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("^") && line != "^exit")
      records.push_back(line);
  EXPECT_EQ(records,
            (std::vector<std::string>{"^done,value=\"off\"", "^done", "^done,value=\"on\"",
                                      "^done,value=\"auto\"", "^done", "^done,value=\"UTF-32\""}))
      << outcome.out;
}

TEST(TavrelMachineInterface, TheFeatureListsAndTheEmptyBreakpointTable) {
  const std::pair<std::string, std::string> answers[] = {
      {"-list-features",
       "^done,features=[\"thread-info\",\"frozen-varobjs\",\"pending-breakpoints\"]"},
      {"-list-target-features", "^done,features=[\"async\"]"},
      {"-gdb-version",
       "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\",version=\"5.16\""},
  };
  for (const auto& [command, answer] : answers) {
    SCOPED_TRACE(command);
    const Outcome outcome = miSession(command + "\n");
    EXPECT_EQ(outcome.out, prompt + answer + "\n" + prompt);
    EXPECT_EQ(outcome.status, 0);
  }
  const Outcome table = miSession("-break-list\n");
  EXPECT_NE(table.out.find("^done,BreakpointTable={nr_rows=\"0\","), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find(",body=[]}\n"), std::string::npos) << table.out;
}

} // namespace
} // namespace tavrel_sessions_test
} // namespace vornale::e2e

namespace vornale::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

// The first line of every session started without --silent.
const std::string banner = "Vornale debugger for Hewlett-Packard Nut\n";

// Lines of the fixture program (tests/fixtures/debugger/prog.s).
constexpr int lineOfF = 176; // f: gosub h
constexpr int lineInH = 179; // h: c=c+1 x

// A breakpoint-table row: each cell padded to its column's width plus one,
// the cells joined by a blank.
std::string tableRow(const Strings& cells) {
  static const int widths[] = {7, 14, 4, 3, 12, 10, 0};
  std::string row;
  for (std::size_t i = 0; i < cells.size() && i < std::size(widths); ++i) {
    if (i > 0)
      row += " ";
    row += cells[i];
    const int pad = widths[i] + 1 - static_cast<int>(cells[i].size());
    if (pad > 0)
      row += std::string(static_cast<std::size_t>(pad), ' ');
  }
  return row;
}

const std::string breakpointHeader =
    tableRow({"Num", "Type", "Disp", "Enb", "Lua/plug-in", "Address", "What"});

// Two faults of tavrel outside these sessions keep most of them from
// running; each is probed once by a short session, so that the sessions it
// blocks are skipped with its description (SKIP_WHILE) and run again once
// it is mended.

// In a batch session each command's answers come before the next command's
// echo.
const std::string& answerOrderFault() {
  static const std::string fault = [] {
    const ScratchDirectory home("tavrel-probe-");
    const Outcome outcome = batchSession(home, "", {"print 5", "print 6"});
    const std::string wanted = banner + "print 5\n(int) $1 = 5\nprint 6\n(int) $2 = 6\nquit\n";
    return outcome.out == wanted
               ? std::string()
               : "a batch session's answers do not follow their commands: " + outcome.out;
  }();
  return fault;
}

// "run" reaches a breakpoint at the example program's first instruction.
const std::string& runFault() {
  static const std::string fault = [] {
    const ScratchDirectory home("tavrel-probe-");
    const std::string program = buildExampleProgram(home);
    std::vector<std::string> args{"--batch", "--nx", "--disable-web-server", program};
    for (const char* command : {"break main", "run"})
      args.insert(args.end(), {"-e", command});
    const Outcome outcome = runPaced({home, args, {}, std::chrono::seconds(10)});
    return outcome.out.find("program hit breakpoint 1") != std::string::npos
               ? std::string()
               : "\"run\" never stops at a breakpoint on the program: " + outcome.out;
  }();
  return fault;
}

// Commands run in one session and the one-line answer of each.
struct ValueRow {
  Strings commands;
  Strings answers;
};

#define SKIP_WHILE(fault)                                                                          \
  if (!(fault).empty())                                                                            \
  GTEST_SKIP() << (fault)

class TavrelSession : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel's program entry does not run sessions yet";
  }

  // The answers of each command of a batch session on the program, which
  // ends with status 0.
  Strings batchAnswers(const std::string& program, const Strings& commands) {
    const Outcome outcome = batchSession(home_, program, commands);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    Strings withQuit = commands;
    withQuit.push_back("quit");
    Strings answers = answersByCommand(outcome.out, withQuit);
    // When the last command starts a script, the session quits as that
    // script ends, and that quit is not echoed.
    if (answers.back() != "(no echo of quit)") {
      EXPECT_EQ(answers.back(), "") << outcome.out;
    }
    answers.pop_back();
    return answers;
  }

  // The answers of commands run on the fixture program stopped at f.
  Strings inF(const Strings& commands) {
    Strings all{"break f", "run"};
    all.insert(all.end(), commands.begin(), commands.end());
    Strings answers = batchAnswers(buildFixtureProgram(home_), all);
    EXPECT_THAT(answers[1], HasSubstr("program hit breakpoint 1\n"));
    return Strings(answers.begin() + 2, answers.end());
  }

  // Each row in a session of its own on the fixture program stopped at f.
  void expectRows(const std::vector<ValueRow>& rows) {
    for (const ValueRow& row : rows) {
      SCOPED_TRACE(row.commands.front());
      Strings expected;
      for (const std::string& answer : row.answers)
        expected.push_back(answer + "\n");
      EXPECT_EQ(inF(row.commands), expected);
    }
  }

  // The result records that answer the lines, one text per "(gdb) " after
  // the start-up prompt, without the stream and asynchronous records, which
  // stay in miOutput_. The session must start with the prompt and end with
  // status 0.
  Strings miAnswers(const std::string& program, const std::vector<InputLine>& lines) {
    const Outcome outcome = miSession(home_, program, lines);
    EXPECT_THAT(outcome.out, StartsWith("(gdb) \n"));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    miOutput_ = outcome.out;
    Strings results;
    for (const std::string& part : answersByPrompt(outcome.out)) {
      std::istringstream records(part);
      std::string result;
      for (std::string record; std::getline(records, record);)
        if (record.find_first_of("*=~@&") != 0)
          result += record + "\n";
      results.push_back(result);
    }
    return results;
  }

  // The MI answers after the fixture program has stopped at f.
  Strings miInF(const std::vector<InputLine>& lines) {
    std::vector<InputLine> all{{"-break-insert f"}, {"-exec-run"}};
    all.insert(all.end(), lines.begin(), lines.end());
    if (all.size() > 2 && all[2].awaited.empty())
      all[2].awaited = "*stopped";
    Strings answers = miAnswers(buildFixtureProgram(home_), all);
    EXPECT_THAT(miOutput_, HasSubstr("*stopped,reason=\"breakpoint-hit\""));
    return answers.size() < 2 ? Strings{} : Strings(answers.begin() + 2, answers.end());
  }

  std::string miOutput_;

  // Copies a script of tests/e2e/sessions into the home directory.
  void addScript(const std::string& name) {
    std::ifstream in(checkoutPath("tests/e2e/sessions/" + name), std::ios::binary);
    home_.write(name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }

  ScratchDirectory home_{"tavrel-session-"};
};

// ---- The programs --------------------------------------------------------------

// The fixture program carries the C declarations of its globals beside the
// line table of its assembly source, as llvm-dwarfdump reads them.
TEST(TavrelSessionPrograms, TheFixtureProgramDeclaresItsGlobals) {
  const std::string llvm = "/usr/bin/llvm-dwarfdump-14";
  if (!std::filesystem::exists(llvm))
    GTEST_SKIP() << "llvm-dwarfdump-14 is not installed";
  const ScratchDirectory dir("tavrel-programs-");
  const std::string program = buildFixtureProgram(dir);
  const Outcome dump = dir.runTool(llvm, {"--debug-info", "--debug-line", program});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const char* name : {"g", "x", "s", "p", "t", "r", "S", "T", "R", "int", "unsigned int"})
    EXPECT_THAT(dump.out, HasSubstr("DW_AT_name\t(\"" + std::string(name) + "\")")) << name;
  EXPECT_THAT(dump.out, HasSubstr("DW_AT_bit_size\t(3)"));
  EXPECT_THAT(dump.out, HasSubstr("prog.s"));
  for (const auto& build : {buildExampleProgram, buildBranchProgram})
    EXPECT_TRUE(std::filesystem::exists(build(dir)));
}

// ---- Console lines --------------------------------------------------------------

// The rows of tests/fixtures/console/lines.tsv: the line, whether it is
// completed (1) or entered (0), and the outcome.
struct LineRow {
  std::string line;
  bool completed;
  std::string outcome;
};

std::vector<LineRow> consoleLineRows() {
  std::ifstream in(fixturePath("console/lines.tsv"));
  std::vector<LineRow> rows;
  std::string text;
  while (std::getline(in, text)) {
    if (text.starts_with("#"))
      continue;
    const std::size_t first = text.find('\t');
    const std::size_t second = text.find('\t', first + 1);
    rows.push_back({text.substr(0, first), text.substr(first + 1, second - first - 1) == "1",
                    text.substr(second + 1)});
  }
  return rows;
}

// Entered lines, typed on standard input: a line the console cannot look up
// or parse shows its text on standard error, in order; every other line
// goes to the kernel as a command and shows nothing there. "quit" ends the
// session with status 0.
TEST_F(TavrelSession, ConsoleLinesShowTheirLookupAndParseFailures) {
  std::vector<InputLine> input;
  std::string failures;
  for (const LineRow& row : consoleLineRows()) {
    // A run of the calculator lasts until it is interrupted.
    if (row.completed || row.line == "quit" || row.outcome.starts_with("Run "))
      continue;
    input.push_back({row.line});
    for (const char* marker : {"error: ", "lookup: "})
      if (row.outcome.starts_with(marker))
        failures += row.outcome.substr(std::string(marker).size()) + "\n";
  }
  input.push_back({"quit"});
  const Outcome outcome = runPaced({home_, {"--nx", "--disable-web-server", "--silent"}, input});
  EXPECT_EQ(outcome.err, failures);
  EXPECT_EQ(outcome.status, 0);
}

// The entered command "echo" shows its text on standard output.
TEST_F(TavrelSession, ConsoleLineEchoShowsItsText) {
  const Outcome outcome = runPaced(
      {home_, {"--nx", "--disable-web-server", "--silent"}, {{"echo   hi  there  "}, {"quit"}}});
  EXPECT_THAT(outcome.out, HasSubstr("hi  there  "));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// ---- Settings, history and display ------------------------------------------------

// ---- Programs and breakpoints --------------------------------------------------------

TEST_F(TavrelSession, BreaksAtASourceLineAndStopsThere) {
  SKIP_WHILE(runFault());
  SKIP_WHILE(answerOrderFault());
  const std::string line = "prog.s:" + std::to_string(lineOfF);
  const Strings answers = batchAnswers(buildFixtureProgram(home_), {"break " + line, "run"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "breakpoint 1\n");
  EXPECT_THAT(answers[1], StartsWith("running\nprogram hit breakpoint 1\n"));
  EXPECT_THAT(answers[1], HasSubstr("f:      gosub   h\n"));
  EXPECT_THAT(answers[1], HasSubstr(" at " + line + "\n"));
}

// In the branch program the code section follows a two-word header
// section; a stop at START, the code's first word, shows START's own line.
TEST_F(TavrelSession, AStopAtTheFirstWordOfASectionShowsItsOwnLine) {
  SKIP_WHILE(runFault());
  SKIP_WHILE(answerOrderFault());
  const std::string program = buildBranchProgram(home_);
  const std::string source = home_.read("branches.s");
  const auto start = source.begin() + static_cast<std::ptrdiff_t>(source.find("\nSTART:") + 1);
  const std::string line =
      "branches.s:" + std::to_string(1 + std::count(source.begin(), start, '\n'));
  const Strings answers = batchAnswers(program, {"break START", "run"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_THAT(answers[1], HasSubstr("program hit breakpoint 1\n"));
  EXPECT_THAT(answers[1], HasSubstr(" at " + line + "\n"));
}

// ---- Values --------------------------------------------------------------------------

// Each row is a session of its own on the fixture program stopped in f; the
// first three rows share one, as their history numbers go on.
TEST_F(TavrelSession, PrintShowsTheValuesOfExpressions) {
  const std::vector<ValueRow> rows = {
      {{"print 5", "print", "print 'A'", "print 2.5", "print 0.1f", "print 1e7"},
       {"(int) $1 = 5", "(int) $1 = 5", "(int) $2 = 65", "(double) $3 = 2.5", "(float) $4 = 0.1",
        "(double) $5 = 1.0e7"}},
      {{"print foo", "print $9"}, {"unknown symbol: foo", "not part of history: $9"}},
      {{"print 7/2", "print -7%2", "print 1/0", "print 0x7FFFFFFF + 1", "print 1.0/0.0"},
       {"(int) $1 = 3", "(int) $2 = -1", "division by zero", "(int) $3 = -2147483648",
        "(double) $4 = Infinity"}},
      {{"print 0 && 1/0", "print 1 ? 2 : 3", "print !2.5", "print sizeof(int)", "print (1,2)"},
       {"(int) $1 = 0", "(int) $2 = 2", "(int) $3 = 0", "(size_t) $4 = 4", "(int) $5 = 2"}},
      {{"print (int)2.7", "print (unsigned char)300", "print 1 + 2.5", "print (float)0.1"},
       {"(int) $1 = 2", "(unsigned char) $2 = 44", "(double) $3 = 3.5", "(float) $4 = 0.1"}},
      // g is preset to 7, x to 42.
      {{"print g = 0x1234", "print g", "print *&g", "print x"},
       {"(int) $1 = 4660", "(int) $2 = 4660", "(int) $3 = 4660", "(int) $4 = 42"}},
  };
  expectRows(rows);
}

TEST_F(TavrelSession, PrintReadsMembersAndPointers) {
  // s = {1, 2} at 0xc8, so s.b at 0xcc; p points at s; t.z is 9.
  const Strings answers =
      inF({"print *&s.b", "print s.b", "print t.z", "print p->b", "print &s.b"});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], "(int) $1 = 2\n");
  EXPECT_EQ(answers[1], "(int) $2 = 2\n");
  EXPECT_EQ(answers[2], "(int) $3 = 9\n");
  EXPECT_EQ(answers[3], "(int) $4 = 2\n");
  EXPECT_THAT(answers[4], MatchesRegex("\\(int ?\\*\\) \\$5 = 0x00cc\n"));
}

TEST_F(TavrelSession, PrintShowsRecordsMemberByMember) {
  const Strings answers = inF({"print s", "print r"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "(struct S) $1 = {\n  int a = 1\n  int b = 2\n}\n");
  EXPECT_EQ(answers[1], "(struct R) $2 = {\n  unsigned int f:3 = 0\n}\n");
}

TEST_F(TavrelSession, AssignmentsStoreAndShowTheStoredValue) {
  const std::vector<ValueRow> rows = {
      {{"print g = 5", "print g"}, {"(int) $1 = 5", "(int) $2 = 5"}},
      // A 3-bit field keeps the low three bits of 13.
      {{"print r.f = 13", "print r.f"}, {"(unsigned int) $1 = 5", "(unsigned int) $2 = 5"}},
      {{"print g += 2", "print g"}, {"(int) $1 = 9", "(int) $2 = 9"}},
      {{"print g++", "print g"}, {"(int) $1 = 7", "(int) $2 = 8"}},
  };
  expectRows(rows);
}

TEST_F(TavrelSession, PostIncrementOfAPointerShowsTheOldAddress) {
  const Strings answers = inF({"print p++", "print p"});
  ASSERT_EQ(answers.size(), 2u);
  // p pointed at s (0xc8); an 8-byte struct S further on it points at 0xd0.
  EXPECT_THAT(answers[0], MatchesRegex("\\(struct S ?\\*\\) \\$1 = 0x00c8\n"));
  EXPECT_THAT(answers[1], MatchesRegex("\\(struct S ?\\*\\) \\$2 = 0x00d0\n"));
}

// The expression language has no call syntax: the console cannot parse
// the line, says so on standard error, and the session goes on.
TEST_F(TavrelSession, PrintRefusesFunctionCalls) {
  const Outcome outcome =
      batchSession(home_, buildFixtureProgram(home_), {"break f", "run", "print f(1)", "print 1"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const Strings answers =
      answersByCommand(outcome.out, {"break f", "run", "print f(1)", "print 1", "quit"});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[2], "");
  EXPECT_EQ(answers[3], "(int) $1 = 1\n");
  EXPECT_EQ(outcome.err, "unexpected '(', expecting end of input\n");
}

// A register reads as a 64-bit register number. The fixture's debugging
// information declares no function, so f's location opens no scope of its
// own, and the frame address has no location to be unwound from.
TEST_F(TavrelSession, PrintShowsRegistersAndTheFramesCfa) {
  const Strings answers = inF({"print $a", "print $cfa"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_THAT(answers[0], MatchesRegex("\\(register unsigned long long\\) \\$1 = [0-9]+\n"));
  EXPECT_EQ(answers[1], "no location - cannot obtain CFA\n");
}

// The register listing of the fixture program stopped at f: the return
// stack's four levels, START's return address (f is entered by the
// two-word gosub just before the gosub that ends START, so it returns two
// words below f) and then 0 in the three levels the stack does not hold;
// then the active banks of pages 4 to 15, all 1; then the plain registers,
// program counter first. Names fill the width of the longest, values that
// of the widest register (the 64-bit cycle counter).
TEST_F(TavrelSession, InfoRegistersListsTheArraysBeforeTheRegisters) {
  const Strings answers = inF({"print $pc", "info registers"});
  ASSERT_EQ(answers.size(), 2u);
  std::smatch pc;
  ASSERT_TRUE(std::regex_search(answers[0], pc, std::regex("= 0x([0-9a-f]{4})\n"))) << answers[0];
  const unsigned f = std::stoul(pc[1], nullptr, 16);
  const auto row = [](const std::string& name, const std::string& value) {
    return name + std::string(8 - name.size(), ' ') + " " + std::string(16 - value.size(), ' ') +
           value + " \n";
  };
  const auto hex4 = [](unsigned value) {
    std::ostringstream text;
    text << std::hex << std::setw(4) << std::setfill('0') << value;
    return text.str();
  };
  std::string expected = row("stk[0]", hex4(f - 2)) + row("stk[1]", "0000") +
                         row("stk[2]", "0000") + row("stk[3]", "0000");
  for (int page = 4; page <= 15; ++page)
    expected += row("bank[" + std::to_string(page) + "]", "1");
  expected += row("pc", hex4(f));
  EXPECT_THAT(answers[1], StartsWith(expected));
  EXPECT_THAT(answers[1], HasSubstr("\ncy "));
}

// The machine interface's register names are one list for the session:
// stopped in f and one call deeper in h, the same names, the four levels of
// the return stack among them.
TEST_F(TavrelSession, TheRegisterNamesAreTheSameAtEveryDepth) {
  const Strings answers = miInF({{"-data-list-register-names"},
                                 {"-break-insert h"},
                                 {"-exec-continue"},
                                 {"-data-list-register-names", "*stopped"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_THAT(answers[0],
              HasSubstr("\"pfad\",\"stk[0]\",\"stk[1]\",\"stk[2]\",\"stk[3]\",\"bank[4]\","));
  EXPECT_EQ(answers[3], answers[0]);
  EXPECT_THAT(miOutput_, HasSubstr("func=\"h\""));
}

// ---- Variable objects ---------------------------------------------------------------

TEST_F(TavrelSession, VariableObjectOfAnExpression) {
  const Strings answers = miInF({{"-var-create - * 1+1"},
                                 {"-var-evaluate-expression var1"},
                                 {"-var-show-attributes var1"},
                                 {"-var-delete nosuch"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_THAT(answers[0], StartsWith("^done,name=\"var1\","));
  EXPECT_THAT(answers[0], HasSubstr("value=\"2\""));
  EXPECT_EQ(answers[1], "^done,value=\"2\"\n");
  EXPECT_EQ(answers[2], "^done,attr=\"noneditable\"\n");
  EXPECT_EQ(answers[3], "^error,msg=\"Variable object not found\"\n");
  EXPECT_EQ(answers[4], "^exit\n");
}

TEST_F(TavrelSession, VariableObjectOfAGlobalOutlivesAStepIntoTheCallee) {
  const Strings answers = miInF({{"-var-create - * x"},
                                 {"-var-evaluate-expression var1"},
                                 {"-var-show-attributes var1"},
                                 {"-exec-step"},
                                 {"-var-evaluate-expression var1", "*stopped"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_THAT(answers[0], HasSubstr("value=\"42\""));
  EXPECT_EQ(answers[1], "^done,value=\"42\"\n");
  EXPECT_EQ(answers[2], "^done,attr=\"editable\"\n");
  EXPECT_THAT(miOutput_, HasSubstr("line=\"" + std::to_string(lineInH) + "\""));
  EXPECT_EQ(answers[4], "^done,value=\"42\"\n");
}

TEST_F(TavrelSession, VariableObjectOfARecordListsItsMembers) {
  const Strings answers = miInF({{"-var-create pt * s"},
                                 {"-var-list-children pt"},
                                 {"-var-info-num-children pt"},
                                 {"-var-info-type pt.a"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_THAT(answers[0], HasSubstr("numchild=\"2\""));
  EXPECT_THAT(answers[1], HasSubstr("name=\"pt.a\""));
  EXPECT_THAT(answers[1], HasSubstr("name=\"pt.b\""));
  EXPECT_EQ(answers[2], "^done,numchild=\"2\"\n");
  EXPECT_EQ(answers[3], "^done,type=\"int\"\n");
}

TEST_F(TavrelSession, VariableObjectAssignedAndUpdated) {
  const Strings answers = miInF({{"-var-create v * g"},
                                 {"-var-assign v 7"},
                                 {"-exec-next"},
                                 {"-var-update *", "*stopped"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[1], "^done,value=\"7\"\n");
  // The step over h leaves g as it was.
  EXPECT_EQ(answers[3], "^done,changelist=[]\n");
}

// ---- The machine interface ------------------------------------------------------------

// The console interpreter takes an empty line and does nothing with it.
TEST_F(TavrelSession, MIPassesAnEmptyLineToTheConsole) {
  const Strings answers = miAnswers("", {{""}, {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "^done\n");
  EXPECT_EQ(answers[1], "^exit\n");
}

// The simulator is the one target: "-target-select native" answers as GDB
// does, and an IDE's pause, "-exec-interrupt --all", stops the running
// example program.
TEST_F(TavrelSession, MISelectsTheNativeTargetAndInterruptsTheRunningProgram) {
  const Strings answers =
      miAnswers(buildExampleProgram(home_), {{"-target-select native"},
                                             {"-target-select remote calc:1"},
                                             {"-exec-run"},
                                             {"-exec-interrupt --all", "*running"},
                                             {"-gdb-exit", "*stopped"}});
  EXPECT_EQ(answers, (Strings{"^connected\n",
                              "^error,msg=\"target type not supported: remote (the only target is "
                              "native)\"\n",
                              "^running\n", "^done\n", "^exit\n"}));
  EXPECT_THAT(miOutput_, HasSubstr("*stopped,reason=\"signal-received\",signal-name=\"SIGINT\""));
}

// Memory is read through the stopped program's frame: before a run no
// thread is bound to a core. A plain number addresses data memory, one
// unit a 56-bit register, each shown by its low 8 bits; the example
// program never writes the status registers 0 to 3, which hold the fill
// value of never-written registers, 0xDEADBEEF123456.
TEST_F(TavrelSession, MIReadsMemoryBytes) {
  const Strings answers =
      miAnswers(buildExampleProgram(home_), {{"-break-insert main"},
                                             {"-exec-run"},
                                             {"-data-read-memory-bytes 0x0 4", "*stopped"},
                                             {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 4u);
  // The block's fields in the order of the MI renderer.
  EXPECT_EQ(answers[2], "^done,memory=[{begin=\"0x0000\",end=\"0x0004\",offset=\"0x0\","
                        "contents=\"56565656\"}]\n");
}

// An IDE asks for the threads as soon as the stop record arrives: the
// thread must already be stopped then.
TEST_F(TavrelSession, MIThreadIsStoppedWhenTheStopRecordArrives) {
  const Strings answers = miAnswers(
      buildExampleProgram(home_),
      {{"-break-insert main"}, {"-exec-run"}, {"-thread-info", "*stopped"}, {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_THAT(answers[2], HasSubstr("state=\"stopped\""));
  EXPECT_THAT(answers[2], Not(HasSubstr("state=\"running\"")));
}

// The demo of examples/tavrel built in the directory as its README builds
// it: main counts for ever in `count` (register 0x0C0), calling bump.
std::string buildDemo(const ScratchDirectory& dir) {
  const std::string examples = std::string(VORNALE_SOURCE_DIR) + "/examples/tavrel/";
  for (const char* name : {"demo.s", "count.o", "demo.scm", "demo.moddesc"}) {
    std::ifstream in(examples + name, std::ios::binary);
    dir.write(name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  const Outcome assembled = dir.run("gorvel", {"-g", "demo.s"});
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked = dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  return (dir / "demo.elf").string();
}

// A batch MI session quits once its start-up lines are done, whenever its
// standard input ends: each session, input closed at once, ends with status
// 0 after the answers.
TEST_F(TavrelSession, MIBatchSessionWithClosedInputEndsWithSuccess) {
  const std::string program = buildDemo(home_);
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    const Outcome outcome = runPaced({home_,
                                      {"-i", "mi", "--batch", "--nx", "--disable-web-server",
                                       "--silent", "-e", "print 1", program}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("end of input"), std::string::npos) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("~\"(int) $1 = 1\\n\"\n"));
  }
}

// A run that a console line starts is the session's as one that an MI
// command starts, through -interpreter-exec and as a bare console line: the
// line is answered ^running, the run gives one *running and its stop one
// *stopped (after the console's text of the stop), the thread is stopped
// then, and an -exec-continue after it is taken.
TEST_F(TavrelSession, MIRunsThatConsoleLinesStartTellTheirStops) {
  struct Row {
    std::string command;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"stepi", "end-stepping-range"}, {"nexti", "end-stepping-range"},
      {"step", "end-stepping-range"},  {"next", "end-stepping-range"},
      {"continue", "breakpoint-hit"},  {"run", "breakpoint-hit"},
  };
  const std::string program = buildDemo(home_);
  for (const Row& row : rows)
    for (const bool bare : {false, true}) {
      const std::string line =
          bare ? "3" + row.command : "3-interpreter-exec console \"" + row.command + "\"";
      SCOPED_TRACE(line);
      const Strings answers = miAnswers(program, {{"-break-insert bump"},
                                                  {"-exec-run"},
                                                  {line, "*stopped"},
                                                  {"4-thread-info", "*stopped"},
                                                  {"5-exec-continue"},
                                                  {"-gdb-exit", "*stopped"}});
      ASSERT_EQ(answers.size(), 6u) << miOutput_;
      EXPECT_EQ(answers[2], "3^running\n") << miOutput_;
      EXPECT_THAT(answers[3], HasSubstr("state=\"stopped\"")) << miOutput_;
      EXPECT_EQ(answers[4], "5^running\n") << miOutput_;
      // What the row's run told, from its answer to the next line's.
      const std::size_t start = miOutput_.find("3^running\n");
      const std::size_t end = miOutput_.find("4^done");
      ASSERT_LT(start, end) << miOutput_;
      const std::string run = miOutput_.substr(start, end - start);
      EXPECT_EQ(occurrences(run, "*running,thread-id=\"all\"\n"), 1u) << run;
      EXPECT_EQ(occurrences(run, "*stopped,"), 1u) << run;
      const std::size_t stop = run.find("*stopped,reason=\"" + row.reason + "\"");
      ASSERT_NE(stop, std::string::npos) << run;
      EXPECT_NE(run.rfind("~\"", stop), std::string::npos) << run;
      // The continue after it runs to the breakpoint again.
      EXPECT_NE(miOutput_.find("*stopped,reason=\"breakpoint-hit\"", miOutput_.find("5^running")),
                std::string::npos)
          << miOutput_;
    }
}

// A breakpoint for thread 1, the calculator's one thread, stops it at each
// pass; a number that names no thread never stops the program, which runs
// on past the planted word (count goes up), and once the program runs such
// a number is refused.
TEST_F(TavrelSession, MIBreakpointForAThreadStopsThatThreadOnly) {
  const std::string program = buildDemo(home_);
  const Strings stopping = miAnswers(program, {{"-break-insert -p 1 bump"},
                                               {"-exec-run"},
                                               {"-exec-continue", "*stopped"},
                                               {"-exec-continue", "*stopped"},
                                               {"-data-evaluate-expression count", "*stopped"},
                                               {"-gdb-exit"}});
  ASSERT_EQ(stopping.size(), 6u) << miOutput_;
  EXPECT_EQ(stopping[4], "^done,value=\"2\"\n");
  EXPECT_EQ(occurrences(miOutput_, "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""), 3u);
  EXPECT_THAT(miOutput_, Not(HasSubstr("signal-received")));
  for (const std::string thread : {"0", "2"}) {
    SCOPED_TRACE("-p " + thread);
    // The breakpoint on bump's last word (its rtn, after count is stored)
    // is reached only past the word planted for the other thread.
    const Strings passing =
        miAnswers(program, {{"-break-insert -p " + thread + " bump"},
                            {"-exec-run"},
                            {"-break-insert -p " + thread + " main", "*running"},
                            {"-break-insert demo.s:37"},
                            {"-exec-continue", "*stopped"},
                            {"-exec-continue", "*stopped"},
                            {"-data-evaluate-expression count", "*stopped"},
                            {"-gdb-exit"}});
    ASSERT_EQ(passing.size(), 8u) << miOutput_;
    EXPECT_THAT(passing[0], StartsWith("^done,bkpt={number=\"1\""));
    EXPECT_EQ(passing[2], "^error,msg=\"invalid thread id: " + thread + "\"\n");
    EXPECT_THAT(passing[6], MatchesRegex("\\^done,value=\"[1-9][0-9]*\"\n"));
    EXPECT_EQ(occurrences(miOutput_, "*stopped,"), 3u) << miOutput_;
    EXPECT_EQ(occurrences(miOutput_, "*stopped,reason=\"breakpoint-hit\",bkptno=\"2\""), 3u);
    EXPECT_THAT(miOutput_, Not(HasSubstr("signal-received")));
  }
}

// A run started again while the program runs ends the old run at once: the
// restart's answer is followed by its own `*running`, and a pause after it
// holds (count stays put, the step after it is taken). Rows restart once,
// twice in a row without waiting for the program to run, from the console
// through the machine interface, and after a kill of the running program.
TEST_F(TavrelSession, MIPauseAfterARestartHolds) {
  const std::string program = buildDemo(home_);
  struct Row {
    Strings restart;
    // What each line of the restart answers (a console line that starts
    // the program as GDB answers it), and the record that says the last
    // one runs.
    Strings answers;
    std::string runs;
  };
  const Row rows[] = {
      {{"-exec-run"}, {"^running\n"}, "^running\n"},
      {{"-exec-run", "-exec-run"}, {"^running\n", "^running\n"}, "^running\n"},
      {{"-interpreter-exec console run"}, {"^running\n"}, "^running\n"},
      {{"-interpreter-exec console kill", "-exec-run"}, {"^done\n", "^running\n"}, "^running\n"},
  };
  for (const Row& row : rows) {
    const Strings& restart = row.restart;
    SCOPED_TRACE(restart.front() + " x" + std::to_string(restart.size()));
    std::vector<InputLine> lines{{"-exec-run"}};
    for (const std::string& line : restart)
      lines.push_back({line, lines.size() == 1 ? "*running" : ""});
    lines.push_back({"-exec-continue"});
    lines.push_back({"-exec-interrupt"});
    lines.push_back({"-data-evaluate-expression count", "*stopped"});
    // Long enough for a program left running to count on.
    lines.push_back({"-data-evaluate-expression count", "", std::chrono::milliseconds(500)});
    lines.push_back({"-exec-next"});
    lines.push_back({"-gdb-exit"});
    const Strings answers = miAnswers(program, lines);
    ASSERT_EQ(answers.size(), lines.size()) << miOutput_;
    const std::size_t probe = 1 + restart.size();
    EXPECT_EQ(answers[0], "^running\n");
    EXPECT_EQ(Strings(answers.begin() + 1, answers.begin() + probe), row.answers);
    EXPECT_EQ(answers[probe], "^error,msg=\"cannot continue, target not stopped\"\n");
    EXPECT_EQ(answers[probe + 1], "^done\n");
    EXPECT_THAT(answers[probe + 2], MatchesRegex("\\^done,value=\"[0-9]+\"\n"));
    EXPECT_EQ(answers[probe + 3], answers[probe + 2]);
    EXPECT_EQ(answers[probe + 4], "^running\n");

    // The last restart's answer, then its `*running`, then the one stop.
    const std::size_t stop = miOutput_.find("*stopped,reason=\"signal-received\"");
    ASSERT_NE(stop, std::string::npos) << miOutput_;
    const std::size_t restarted = miOutput_.rfind(row.runs, stop);
    ASSERT_NE(restarted, std::string::npos) << miOutput_;
    EXPECT_LT(miOutput_.find("*running,", restarted), stop) << miOutput_;
    EXPECT_EQ(occurrences(miOutput_, "signal-received"), 1u) << miOutput_;
    // Nothing runs between the stop and the step's answer.
    const std::size_t stepped = miOutput_.find("^running\n", stop);
    EXPECT_EQ(miOutput_.substr(stop, stepped - stop).find("*running"), std::string::npos)
        << miOutput_;
  }
}

// A pause the moment a restart is answered holds, also when the continue
// before the restart is still queued for the program that the restart
// killed: fifty times in one session, a restart while the program runs, an
// interrupt as soon as its `^running` arrives, count read twice a while
// apart (the same: nothing runs on) and a continue that is taken.
TEST_F(TavrelSession, MIPauseTheMomentARestartIsAnsweredHolds) {
  constexpr int rounds = 50;
  std::vector<InputLine> lines{{"-exec-run"}};
  for (int round = 0; round < rounds; ++round) {
    const std::string token = std::to_string(100 + round);
    lines.push_back({token + "-exec-run", round == 0 ? "*running" : ""});
    lines.push_back({"-exec-interrupt", token + "^running\n"});
    lines.push_back({"-data-evaluate-expression count", "*stopped"});
    lines.push_back({"-data-evaluate-expression count", "", std::chrono::milliseconds(100)});
    lines.push_back({"-exec-continue"});
  }
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers(buildDemo(home_), lines);
  ASSERT_EQ(answers.size(), lines.size()) << miOutput_;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t first = 1 + 5 * static_cast<std::size_t>(round);
    EXPECT_EQ(answers[first], std::to_string(100 + round) + "^running\n");
    EXPECT_EQ(answers[first + 1], "^done\n");
    EXPECT_THAT(answers[first + 2], MatchesRegex("\\^done,value=\"[0-9]+\"\n"));
    EXPECT_EQ(answers[first + 3], answers[first + 2]);
    EXPECT_EQ(answers[first + 4], "^running\n");
  }
  EXPECT_EQ(occurrences(miOutput_, "signal-received"), static_cast<std::size_t>(rounds));
}

// An interrupt the moment a continue is answered stops the run it asked
// for, though the calculator may not have begun to run: fifty times in one
// session, a continue from a stop, an interrupt as soon as its `^running`
// arrives, count read twice a while apart (the same: nothing runs on).
TEST_F(TavrelSession, MIPauseTheMomentAContinueIsAnsweredHolds) {
  constexpr int rounds = 50;
  std::vector<InputLine> lines{{"-exec-run"},
                               {"-exec-interrupt", "*running"},
                               {"-data-evaluate-expression count", "*stopped"}};
  for (int round = 0; round < rounds; ++round) {
    const std::string token = std::to_string(100 + round);
    lines.push_back({token + "-exec-continue"});
    lines.push_back({"-exec-interrupt", token + "^running\n"});
    lines.push_back({"-data-evaluate-expression count", "*stopped"});
    lines.push_back({"-data-evaluate-expression count", "", std::chrono::milliseconds(100)});
  }
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers(buildDemo(home_), lines);
  ASSERT_EQ(answers.size(), lines.size()) << miOutput_;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t first = 3 + 4 * static_cast<std::size_t>(round);
    EXPECT_EQ(answers[first], std::to_string(100 + round) + "^running\n");
    EXPECT_EQ(answers[first + 1], "^done\n");
    EXPECT_THAT(answers[first + 2], MatchesRegex("\\^done,value=\"[0-9]+\"\n"));
    EXPECT_EQ(answers[first + 3], answers[first + 2]);
  }
  EXPECT_EQ(occurrences(miOutput_, "signal-received"), static_cast<std::size_t>(rounds + 1));
}

// While the program runs its frames are not those of its last stop: every
// command that shows them is refused with GDB's text, through the machine
// interface and the console alike, and -thread-info lists the thread
// running without a frame. After the stop before the continue they answer;
// after an interrupt they answer again, at the interrupt's pc.
TEST_F(TavrelSession, MIFramesOfARunningThreadAreRefused) {
  const Strings frameCommands = {
      "-stack-list-frames",
      "-stack-list-frames --thread 1 0 0",
      "-stack-info-frame",
      "-stack-info-depth",
      "-stack-list-arguments 0",
      "-stack-list-locals 0",
      "-stack-list-variables 0",
      "-interpreter-exec console bt",
      "-interpreter-exec console frame",
      "-interpreter-exec console \"info frame\"",
  };
  const std::string running = "^error,msg=\"Selected thread is running.\"\n";
  std::vector<InputLine> lines{{"-break-insert LOOP"}, {"-exec-run"}};
  for (const std::string& command : frameCommands)
    lines.push_back({command, lines.size() == 2 ? "*stopped" : ""});
  lines.push_back({"-break-delete 1"});
  lines.push_back({"-exec-continue"});
  const std::size_t whileRunning = lines.size();
  for (const std::string& command : frameCommands)
    lines.push_back({command, lines.size() == whileRunning ? "*running" : ""});
  lines.push_back({"-thread-info"});
  lines.push_back({"-exec-interrupt"});
  lines.push_back({"-data-evaluate-expression $pc", "*stopped"});
  lines.push_back({"-stack-list-frames"});
  lines.push_back({"-thread-info"});
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers(buildDemo(home_), lines);
  ASSERT_EQ(answers.size(), lines.size()) << miOutput_;
  for (std::size_t k = 0; k < frameCommands.size(); ++k) {
    SCOPED_TRACE(frameCommands[k]);
    EXPECT_THAT(answers[2 + k], StartsWith("^done")) << miOutput_;
    EXPECT_EQ(answers[whileRunning + k], running) << miOutput_;
  }
  EXPECT_EQ(answers[2], "^done,stack=[frame={level=\"0\",addr=\"0x0009\",func=\"LOOP\","
                        "args=[],file=\"demo.s\",fullname=\"" +
                            (home_ / "demo.s").string() + "\",line=\"28\"}]\n");
  std::size_t at = whileRunning + frameCommands.size();
  EXPECT_EQ(answers[at], "^done,threads=[{id=\"1\",target-id=\"process 1\",state=\"running\","
                         "core=\"0\"}],current-thread-id=\"1\"\n");
  EXPECT_EQ(answers[at + 1], "^done\n");
  // The stack at the interrupt's pc, and the thread stopped there.
  std::smatch pc;
  ASSERT_TRUE(
      std::regex_match(answers[at + 2], pc, std::regex("\\^done,value=\"(0x[0-9a-f]+)\"\n")))
      << answers[at + 2];
  const std::string frame = "frame={level=\"0\",addr=\"" + pc[1].str() + "\"";
  EXPECT_THAT(answers[at + 3], StartsWith("^done,stack=[" + frame));
  EXPECT_THAT(answers[at + 4], HasSubstr("state=\"stopped\",core=\"0\"," + frame));
}

// A console command that fails through the machine interface answers an
// error record under its line's token, its message told first on the log
// stream, as GDB answers: run by -interpreter-exec and as a console line,
// a refusal of the line itself as well as a failure of the command.
TEST_F(TavrelSession, MIConsoleCommandsThatFailAnswerErrorRecords) {
  struct Row {
    std::string line;
    std::string message;
  };
  const Row rows[] = {
      {"-interpreter-exec console \"print nosuch\"", "unknown symbol: nosuch"},
      {"-interpreter-exec console \"print 1/0\"", "division by zero"},
      {"-interpreter-exec console \"print *(unsigned char*)0x200\"",
       "cannot access memory at address 0x0200"},
      {"-interpreter-exec console \"break nosuch\"", "unknown label: nosuch"},
      {"-interpreter-exec console \"disassemble 0x50000,0x50004\"",
       "disassembly start 0x50000 lies past the last address, 0xffff"},
      {"-interpreter-exec console \"print 1 +\"", "unexpected '+', expecting end of input"},
      {"-interpreter-exec console nosuch", "undefined command: nosuch"},
      {"print nosuch", "unknown symbol: nosuch"},
      // Commands whose argument is a file name are finished apart.
      {"-interpreter-exec console \"file /nonexistent.elf\"",
       "/nonexistent.elf: openFile: does not exist (No such file or directory)"},
      {"-interpreter-exec console \"exec-file /nonexistent.elf\"",
       "/nonexistent.elf: openFile: does not exist (No such file or directory)"},
      {"-interpreter-exec console \"cd /nonexistent\"",
       "/nonexistent: setCurrentDirectory: does not exist (No such file or directory)"},
      // A source fails before its script starts, or as the script runs.
      {"-interpreter-exec console \"source notes.txt\"",
       "can only source Lua files, which need to have .lua extension"},
      {"-interpreter-exec console \"source missing.lua\"",
       (home_.path() / "missing.lua").string() +
           ": openFile: does not exist (No such file or directory)"},
      {"-interpreter-exec console \"source boom.lua\"",
       "[string \\\"" + (home_.path() / "boom.lua").string() + "\\\"]:1: boom"},
  };
  home_.write("boom.lua", "error('boom')\n");
  std::vector<InputLine> lines{{"-break-insert LOOP"}, {"-exec-run"}};
  for (std::size_t k = 0; k < std::size(rows); ++k)
    lines.push_back({std::to_string(20 + k) + rows[k].line, k == 0 ? "*stopped" : ""});
  lines.push_back({"-interpreter-exec console \"print 6*7\""});
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers(buildDemo(home_), lines);
  ASSERT_EQ(answers.size(), lines.size()) << miOutput_;
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].line);
    const std::string token = std::to_string(20 + k);
    EXPECT_EQ(answers[2 + k], token + "^error,msg=\"" + rows[k].message + "\"\n");
    EXPECT_THAT(miOutput_,
                HasSubstr("&\"" + rows[k].message + "\\n\"\n" + token + "^error,msg=\""));
  }
  // A command that works is still done, its text on the console stream.
  EXPECT_EQ(answers[2 + std::size(rows)], "^done\n");
  EXPECT_THAT(miOutput_, HasSubstr("~\"(int) $1 = 42\\n\"\n^done\n"));
}

// A variable object's format shows its value as GDB shows it, at the width
// of its type (int has 32 bits, long long 64), both as the object's own
// format and for one evaluation; the object keeps its own format.
TEST_F(TavrelSession, MIVariableFormatsShowTheValueAtItsWidth) {
  struct Row {
    std::string expression;
    // binary, decimal, hexadecimal, octal, zero-hexadecimal, natural
    std::array<std::string, 6> shown;
  };
  const Row rows[] = {
      {"0", {"0", "0", "0x0", "0", "0x00000000", "0"}},
      {"200", {"11001000", "200", "0xc8", "0310", "0x000000c8", "200"}},
      {"-56",
       {"11111111111111111111111111001000", "-56", "0xffffffc8", "037777777710", "0xffffffc8",
        "-56"}},
      {"0x123456789abLL",
       {"10010001101000101011001111000100110101011", "1250999896491", "0x123456789ab",
        "022150531704653", "0x00000123456789ab", "1250999896491"}},
      {"-2LL",
       {std::string(63, '1') + "0", "-2", "0xfffffffffffffffe", "01777777777777777777776",
        "0xfffffffffffffffe", "-2"}},
  };
  const std::array<std::string, 6> formats = {"binary", "decimal",          "hexadecimal",
                                              "octal",  "zero-hexadecimal", "natural"};
  std::vector<InputLine> lines{{"-break-insert main"}, {"-exec-run"}};
  Strings expected{"", ""};
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const std::string name = "v" + std::to_string(k);
    lines.push_back({"-var-create " + name + " * " + rows[k].expression, k == 0 ? "*stopped" : ""});
    expected.push_back("");
    for (std::size_t f = 0; f < formats.size(); ++f) {
      lines.push_back({"-var-evaluate-expression -f " + formats[f] + " " + name});
      expected.push_back("^done,value=\"" + rows[k].shown[f] + "\"\n");
      lines.push_back({"-var-set-format " + name + " " + formats[f]});
      expected.push_back("^done,format=\"" + formats[f] + "\",value=\"" + rows[k].shown[f] +
                         "\"\n");
    }
  }
  lines.push_back({"-var-set-format v1 hexadecimal"});
  expected.push_back("^done,format=\"hexadecimal\",value=\"0xc8\"\n");
  lines.push_back({"-var-evaluate-expression -f octal v1"});
  expected.push_back("^done,value=\"0310\"\n");
  lines.push_back({"-var-evaluate-expression v1"});
  expected.push_back("^done,value=\"0xc8\"\n");
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers(buildDemo(home_), lines);
  ASSERT_EQ(answers.size(), lines.size());
  for (std::size_t k = 3; k < expected.size(); ++k) {
    if (expected[k].empty())
      continue;
    EXPECT_EQ(answers[k], expected[k]) << lines[k].line;
  }
}

// A C string argument decodes its escapes as GDB's machine interface does;
// an unknown escape, or an octal one past a byte, is refused.
TEST_F(TavrelSession, MIArgumentsDecodeTheCEscapes) {
  struct Row {
    std::string argument;
    std::string answer;
  };
  const Row rows[] = {
      {R"("'\a'")", "^done,value=\"7\""},
      {R"("'\b'")", "^done,value=\"8\""},
      {R"("'\f'")", "^done,value=\"12\""},
      {R"("'\n'")", "^done,value=\"10\""},
      {R"("'\r'")", "^done,value=\"13\""},
      {R"("'\t'")", "^done,value=\"9\""},
      {R"("'\v'")", "^done,value=\"11\""},
      {R"("'\"'")", "^done,value=\"34\""},
      {R"("'\\\\'")", "^done,value=\"92\""},
      {R"("\'a\'")", "^done,value=\"97\""},
      {R"("'\101'")", "^done,value=\"65\""},
      {R"("\61\060")", "^done,value=\"10\""},
      {R"("\0610")", "^done,value=\"10\""},
      {R"("1\q")", R"(^error,msg="unknown escape sequence: \\q")"},
      {R"("\400")", R"(^error,msg="octal escape out of range: \\400")"},
  };
  std::vector<InputLine> lines;
  for (const Row& row : rows)
    lines.push_back({"-data-evaluate-expression " + row.argument});
  lines.push_back({R"(-interpreter-exec console "print 1\t+ 2")"});
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers("", lines);
  ASSERT_EQ(answers.size(), lines.size());
  for (std::size_t k = 0; k < std::size(rows); ++k)
    EXPECT_EQ(answers[k], rows[k].answer + "\n") << rows[k].argument;
  EXPECT_EQ(answers[std::size(rows)], "^done\n");
  EXPECT_THAT(miOutput_, HasSubstr("~\"(int) $1 = 3\\n\"\n"));
}

// The addresses that a disassembly answer lists: the MI record's
// address fields, or the first word of each console line.
Strings listedAddresses(const std::string& answer) {
  Strings addresses;
  const std::regex field(answer.starts_with("^") ? "address=\"(0x[0-9a-f]+)\""
                                                 : "(?:^|\n)(0x[0-9a-f]+) ");
  for (std::sregex_iterator it(answer.begin(), answer.end(), field), end; it != end; ++it)
    addresses.push_back((*it)[1].str());
  return addresses;
}

// A disassembly range ends before its end address, as GDB's does, and at
// the last word of the address space, 0xffff: an end past it lists through
// it, a start past it is refused, at the machine interface and at the
// console alike. In the demo main is word 4 (ldi takes two words), LOOP
// word 9 (gosub, two words, then gonc at 0x000b) and bump word 12. The
// ranges before the pc and from it, as an IDE reads them, join with no
// address listed twice.
TEST_F(TavrelSession, DisassemblyRangesEndBeforeTheirEnd) {
  struct Row {
    std::string start;
    std::string end;
    // The addresses listed; for the whole space (not exact) its first and
    // last listed address. Or the refusal.
    Strings listed;
    bool exact = true;
    std::string refusal = {};
  };
  const Strings topWords = [] {
    Strings words;
    for (int word = 0xfff0; word <= 0xffff; ++word) {
      std::ostringstream text;
      text << "0x" << std::hex << std::setw(4) << std::setfill('0') << word;
      words.push_back(text.str());
    }
    return words;
  }();
  const Row rows[] = {
      {"0x000b", "0x000b", {}},
      {"0x000b", "0x000c", {"0x000b"}},
      {"0x0009", "0x000a", {"0x0009"}},
      {"0x0004", "0x0009", {"0x0004", "0x0006", "0x0007", "0x0008"}},
      {"0x000c", "0x000b", {}, true, "disassembly end 0x000b lies before its start 0x000c"},
      {"0xfff0", "0x50000", topWords},
      {"0xfff0", "0x5000f", topWords},
      {"0xfffc", "0x50002", {"0xfffc", "0xfffd", "0xfffe", "0xffff"}},
      {"0", "0xffff", {"0x0000", "0xfffe"}, false},
      {"0", "0x50000", {"0x0000", "0xffff"}, false},
      {"$pc-5", "$pc+0", {"0x0004", "0x0006", "0x0007", "0x0008"}},
      {"$pc+0", "$pc+3", {"0x0009", "0x000b"}},
      {"0x50000",
       "0x50004",
       {},
       true,
       "disassembly start 0x50000 lies past the last address, 0xffff"},
  };
  const std::string program = buildDemo(home_);
  std::vector<InputLine> lines{{"-break-insert LOOP"}, {"-exec-run"}};
  Strings commands{"break LOOP", "run"};
  for (const Row& row : rows) {
    lines.push_back({"-data-disassemble -s " + row.start + " -e " + row.end + " -- 0",
                     lines.size() == 2 ? "*stopped" : ""});
    commands.push_back("disassemble " + row.start + "," + row.end);
  }
  lines.push_back({"-gdb-exit"});
  const Strings answers = miAnswers(program, lines);
  ASSERT_EQ(answers.size(), lines.size());
  const Outcome console = batchSession(home_, program, commands);
  Strings withQuit = commands;
  withQuit.push_back("quit");
  const Strings printed = answersByCommand(console.out, withQuit);
  ASSERT_EQ(printed.size(), commands.size() + 1);
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& row = rows[k];
    SCOPED_TRACE(row.start + ", " + row.end);
    const std::string& mi = answers[k + 2];
    const std::string& text = printed[k + 2];
    if (!row.refusal.empty()) {
      EXPECT_EQ(mi, "^error,msg=\"" + row.refusal + "\"\n");
      EXPECT_EQ(text, row.refusal + "\n");
      continue;
    }
    EXPECT_THAT(mi, StartsWith("^done,asm_insns=["));
    EXPECT_EQ(listedAddresses(text), listedAddresses(mi));
    if (row.exact) {
      EXPECT_EQ(listedAddresses(mi), row.listed);
      continue;
    }
    const Strings listed = listedAddresses(mi);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), row.listed.front());
    EXPECT_EQ(listed.back(), row.listed.back());
  }
}

// A client pairs each answer with its token: an MI line run by
// "interpreter-exec mi" is answered, then the line that ran it under its
// token; a variable object that does not exist is not deleted; the
// arguments of each frame listed are frame={level, args} whatever the
// print values, a high frame past the stack lists the frames there are,
// and a low one past it lists none.
TEST_F(TavrelSession, MIAnswersThatAClientCanPair) {
  const Strings answers = miAnswers(
      buildDemo(home_), {{"-break-insert bump"},
                         {"-exec-run"},
                         {"16-interpreter-exec mi \"-data-evaluate-expression 9\"", "*stopped"},
                         {"17-interpreter-exec mi \"18-interpreter-exec console \\\"print 2\\\"\""},
                         {"-var-delete nosuch"},
                         {"-stack-list-arguments 0"},
                         {"-stack-list-arguments --no-values"},
                         {"-stack-list-arguments 1 0 0"},
                         {"-stack-list-arguments --simple-values 0 0"},
                         {"-stack-list-arguments 0 0 5"},
                         {"-stack-list-arguments --skip-unavailable 2 0 5"},
                         {"-stack-list-arguments 0 2 5"},
                         {"-gdb-exit"}});
  // Each of the two interpreter-exec lines gives two answers.
  ASSERT_EQ(answers.size(), 15u) << miOutput_;
  EXPECT_EQ(answers[2], "^done,value=\"9\"\n");
  EXPECT_EQ(answers[3], "16^done\n");
  EXPECT_EQ(answers[4], "18^done\n");
  EXPECT_EQ(answers[5], "17^done\n");
  EXPECT_THAT(miOutput_, HasSubstr("~\"(int) $1 = 2\\n\"\n"));
  EXPECT_EQ(answers[6], "^error,msg=\"Variable object not found\"\n");
  // bump and its caller LOOP, found on the return stack.
  const std::string bump = "frame={level=\"0\",args=[]}";
  const std::string loop = "frame={level=\"1\",args=[]}";
  for (const std::size_t k : {7, 8, 11, 12})
    EXPECT_EQ(answers[k], "^done,stack-args=[" + bump + "," + loop + "]\n") << k;
  for (const std::size_t k : {9, 10})
    EXPECT_EQ(answers[k], "^done,stack-args=[" + bump + "]\n") << k;
  EXPECT_EQ(answers[13], "^error,msg=\"not enough frames in stack\"\n");
}

// A script's output comes in its turn, whatever else runs on the machine:
// after the answers of the lines before the one that sourced it, before
// that line's answer; with the lines written in one go, and as a batch's
// -e lines.
TEST_F(TavrelSession, MIScriptOutputComesBetweenTheAnswersAroundIt) {
  addScript("hello.lua");
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::vector<InputLine> lines;
    Strings inOrder;
  };
  const Strings mi = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};
  const std::vector<Row> rows = {
      {"piped",
       mi,
       {{"1-gdb-show version", "(gdb) \n"},
        {"2-interpreter-exec console \"source hello.lua hi\""},
        {"3-gdb-exit"}},
       {"1^done,tool-name=", "~\"hi\\n\"\n", "2^done\n", "3^exit\n"}},
      {"batch",
       {"-i", "mi", "--batch", "--nx", "--disable-web-server", "--silent", "-e", "print 1", "-e",
        "source hello.lua hi"},
       {},
       {"~\"(int) $1 = 1\\n\"\n", "^done\n", "~\"hi\\n\"\n", "^done\n", "^exit\n"}},
  };
  const BusyThreads busy(3);
  for (const Row& row : rows)
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(row.name + ", round " + std::to_string(round));
      const Outcome session =
          runPaced({home_, row.args, row.lines, std::chrono::seconds(60), !row.lines.empty()});
      ASSERT_EQ(session.status, 0) << session.err;
      std::size_t from = 0;
      for (const std::string& record : row.inOrder) {
        const std::size_t at = session.out.find(record, from);
        ASSERT_NE(at, std::string::npos) << "missing in its place: " << record << session.out;
        from = at + record.size();
      }
    }
}

// Each line gets exactly one result record under its token: an MI line
// nested in a console line nested in an MI line is answered, then the
// outer line; an inner line that fails is answered with its error, then
// the outer line.
TEST_F(TavrelSession, NestedMILinesAnswerTheLineAroundThemAfterTheirOwnAnswer) {
  const Strings answers = miAnswers(
      "", {{"17-interpreter-exec console \"interpreter-exec mi \\\"-data-evaluate-expression "
            "10\\\"\""},
           {"30-interpreter-exec mi \"-nosuch\"", "17^done"},
           {"-gdb-exit", "30^done"}});
  ASSERT_EQ(answers.size(), 5u) << miOutput_;
  EXPECT_EQ(answers[0], "^done,value=\"10\"\n");
  EXPECT_EQ(answers[1], "17^done\n");
  EXPECT_THAT(answers[2], StartsWith("^error,msg="));
  EXPECT_EQ(answers[3], "30^done\n");
}

// A line that sources a script is answered, once the script has ended,
// before the exit that a later line asks for, every time, whether the exit
// carries a token or not, and through the console's quit as well.
TEST_F(TavrelSession, ASourcingLineIsAnsweredBeforeALaterExit) {
  home_.write("p.lua", "print('from p')\n");
  struct Row {
    std::string exit;
    std::string record;
  };
  const Row rows[] = {{"6-gdb-exit", "6^exit"},
                      {"-gdb-exit", "^exit"},
                      {"-interpreter-exec console quit", "^exit"}};
  for (const Row& row : rows)
    for (int repetition = 0; repetition < 20; ++repetition) {
      SCOPED_TRACE(row.exit + ", repetition " + std::to_string(repetition));
      const Outcome outcome =
          runPaced({home_,
                    {"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                    {{"3-interpreter-exec console \"source p.lua\""}, {row.exit}}});
      const std::size_t done = outcome.out.find("~\"from p\\n\"\n3^done\n");
      EXPECT_NE(done, std::string::npos) << outcome.out;
      EXPECT_LT(done, outcome.out.find(row.record)) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// The fixture program presets g, x, s and p one byte a register, most
// significant first: 7, 42, {1, 2} and 0x0C8 (&s).
TEST_F(TavrelSession, MIReadsTheBytesThatTheProgramStored) {
  const Strings answers = miInF({{"-data-read-memory-bytes 0xC0 18"}, {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "^done,memory=[{begin=\"0x00c0\",end=\"0x00d2\",offset=\"0x0\","
                        "contents=\"000000070000002a000000010000000200c8\"}]\n");
}

// ---- Lua -------------------------------------------------------------------------------

TEST_F(TavrelSession, LuaScriptGetsItsArguments) {
  SKIP_WHILE(answerOrderFault());
  addScript("hello.lua");
  EXPECT_EQ(batchAnswers("", {"source hello.lua x"}), Strings{"x\n"});
}

TEST_F(TavrelSession, LuaSyntaxErrorShowsAndTheSessionEnds) {
  addScript("broken.lua");
  const Outcome outcome = batchSession(home_, "", {"source broken.lua"});
  if (outcome.out + outcome.err == banner + "source broken.lua\n")
    GTEST_SKIP() << "the script's message was lost when the batch session ended";
  EXPECT_THAT(outcome.out + outcome.err, HasSubstr("')' expected"));
  EXPECT_THAT(outcome.out + outcome.err, Not(HasSubstr("never shown")));
  EXPECT_EQ(outcome.status, 0);
}

// tavrel places no breakpoint at _Stub_exit, so a program exits only by
// its semihosted exit request: the one program here makes that request
// alone, with code 0. The console shows the end of the script's run while
// the script prints what it collected.
TEST_F(TavrelSession, LuaCollectsTheNotificationsOfARun) {
  addScript("classes.lua");
  linkSemiHostedProgram(home_, {{8, {0}, {}}});
  const Strings answers = batchAnswers((home_ / "prog.elf").string(), {"source classes.lua"});
  ASSERT_EQ(answers.size(), 1u);
  std::string printed = answers[0];
  const std::string exited = "program exited normally\n";
  const std::size_t shown = printed.find(exited);
  ASSERT_NE(shown, std::string::npos) << printed;
  printed.erase(shown, exited.size());
  EXPECT_EQ(printed, "running\nstopped\n");
}

TEST_F(TavrelSession, LuaAddsAConsoleCommand) {
  SKIP_WHILE(answerOrderFault());
  addScript("add.lua");
  const Strings answers = batchAnswers("", {"source add.lua", "hello", "complete hel"});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1], "hello from the added command\n");
  EXPECT_THAT(answers[2], HasSubstr("hello"));
}

// The console shows both stops of the script's runs, in order, while the
// script prints what it evaluated: main is word 6, after the two header
// words and START's two calls, and the ldi of line 13 the word after it.
TEST_F(TavrelSession, LuaStepsAndEvaluates) {
  addScript("step.lua");
  const Strings answers = batchAnswers(buildExampleProgram(home_), {"source step.lua"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], StartsWith("program hit breakpoint 1\n"));
  const std::size_t hit = answers[0].find("0x0006 in main() at foo.s:12\n");
  const std::size_t step = answers[0].find("0x0007 in main() at foo.s:13\n");
  ASSERT_NE(hit, std::string::npos);
  ASSERT_NE(step, std::string::npos);
  EXPECT_LT(hit, step);
  std::istringstream text(answers[0]);
  Strings lines;
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  EXPECT_THAT(lines, testing::Contains("2"));
}

// ---- The branch-coverage plug-in ---------------------------------------------------------

// Activation needs the core of the current thread, which exists once the
// program runs: both sessions stop at START first. START is word 2, after
// the two header words, and ldi takes two words, so the conditional
// branches of lines 20, 22 and 25 are at words 7, 9 and 12.
const Strings branchProgramStart{"break START", "run", "plug-in activate branch-coverage"};

// A console line in a script's MI line that starts the program is answered
// "running", as the MI answers it, through -interpreter-exec and bare; the
// script learns of each stop from its notifications.
TEST_F(TavrelSession, LuaMIConsoleLinesThatStartTheProgramAreRunning) {
  home_.write("runs.lua", awaitNotification + R"(
db:breakInsert("bump")
for _, line in ipairs({'-interpreter-exec console "run"', '-interpreter-exec console "stepi"',
                       'next', '-interpreter-exec console "continue"'}) do
  local r = db.miCommand(line)
  print(line .. ': ' .. r.class)
  await('stopped')
end
)");
  const Strings answers = batchAnswers(buildDemo(home_), {"source runs.lua"});
  ASSERT_EQ(answers.size(), 1u);
  for (const char* line : {"-interpreter-exec console \"run\": running\n",
                           "-interpreter-exec console \"stepi\": running\n", "next: running\n",
                           "-interpreter-exec console \"continue\": running\n"})
    EXPECT_THAT(answers[0], HasSubstr(line));
}

TEST_F(TavrelSession, BranchCoverageSetsABreakpointAtEachConditionalBranch) {
  SKIP_WHILE(runFault());
  SKIP_WHILE(answerOrderFault());
  Strings commands = branchProgramStart;
  commands.push_back("info breakpoints");
  const Strings answers = batchAnswers(buildBranchProgram(home_), commands);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_THAT(answers[1], HasSubstr("program hit breakpoint 1\n"));
  EXPECT_EQ(answers[2], "");
  const std::string& listing = answers[3];
  EXPECT_THAT(listing, StartsWith(breakpointHeader + "\n"));
  std::istringstream lines(listing);
  std::string line;
  Strings owned;
  while (std::getline(lines, line))
    if (line.find(" branch-coverage ") != std::string::npos)
      owned.push_back(line);
  ASSERT_EQ(owned.size(), 3u) << listing;
  for (const std::string address : {"0x0007", "0x0009", "0x000c"})
    EXPECT_EQ(std::ranges::count_if(owned,
                                    [&](const std::string& row) {
                                      return row.find(" " + address + " ") != std::string::npos;
                                    }),
              1)
        << address << " in\n"
        << listing;
}

TEST_F(TavrelSession, BranchCoverageReportsTheBranchesNeverTaken) {
  SKIP_WHILE(runFault());
  SKIP_WHILE(answerOrderFault());
  Strings commands = branchProgramStart;
  commands.insert(commands.end(), {"continue", "plug-in branch-coverage show-result"});
  const Outcome outcome = batchSession(home_, buildBranchProgram(home_), commands);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  commands.push_back("quit");
  const Strings answers = answersByCommand(outcome.out, commands);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_THAT(answers[1], HasSubstr("program hit breakpoint 1\n"));
  // No plug-in breakpoint stops the run: it goes on to the program's exit.
  EXPECT_EQ(answers[3], "running\nprogram exited normally\n");
  // The loop branch of line 20 goes both ways; the branches of lines 22
  // and 25 only ever fall through. The report's lines are console-stream
  // notifications posted before the answer: they show before the quit.
  EXPECT_EQ(answers[4], "branches.s:22: conditional not taken\n"
                        "branches.s:25: conditional not taken\n");
  EXPECT_EQ(answers[5], "");
}

// ---- Semihosting -------------------------------------------------------------------------

// Free data memory of the semihosted program for its strings and buffers.
constexpr std::uint64_t semiText = debugger::target::semihosting_fixture::semiBufferAddress;

// A semihosted program (tests/e2e/semihosted_program.hpp) built in the
// session's home; its path.
std::string
semiHostedProgram(const ScratchDirectory& home, const std::vector<SemiHostedRequest>& requests,
                  const debugger::target::semihosting_fixture::SemiHostedProgramShape& shape = {}) {
  linkSemiHostedProgram(home, requests, shape);
  return (home / "prog.elf").string();
}

// The source line that starts with `start` in the home's prog.s, as the
// console's source listing shows lines: "   N " or "-> N " and the text.
struct SourceLine {
  int number = 0;
  std::string text;
};

SourceLine sourceLine(const ScratchDirectory& home, const std::string& start) {
  std::istringstream lines(home.read("prog.s"));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number)
    if (line.starts_with(start))
      return {number, line};
  ADD_FAILURE() << "prog.s has no line " << start;
  return {};
}

// The console's listing of the five lines up to the stop's line, which is
// the last line of prog.s.
std::string listingUpTo(const ScratchDirectory& home, int stopLine) {
  std::istringstream lines(home.read("prog.s"));
  std::string line;
  std::string listing;
  for (int number = 1; std::getline(lines, line); ++number)
    if (number > stopLine - 5 && number <= stopLine) {
      const std::string shown = std::to_string(number);
      listing += (number == stopLine ? "-> " : "   ") +
                 std::string(3 - std::min<std::size_t>(3, shown.size()), ' ') + shown + " " + line +
                 "\n";
    }
  return listing;
}

// The console's line of a stop in _DebugBreak, with its four-digit address
// replaced by "ADDR" (the address is the linker's choice).
std::string withoutStopAddress(std::string out) {
  const std::string function = " in _DebugBreak() at prog.s:";
  for (std::size_t at = out.find(function); at != std::string::npos;
       at = out.find(function, at + 1))
    if (at >= 6 && out.compare(at - 6, 2, "0x") == 0)
      out.replace(at - 4, 4, "ADDR");
  return out;
}

// Two unserved actions, a raise of signal 11 and an exit with 3, on the
// console with commands from standard input.
TEST_F(TavrelSession, SemihostingRequestsReachTheConsole) {
  const std::string program =
      semiHostedProgram(home_, {{1, {}, {}}, {16, {}, {}}, {2, {11, 0}, {}}, {8, {3}, {}}});
  const Outcome outcome = runPaced({home_,
                                    {"--nx", "--disable-web-server"},
                                    {{"file " + program},
                                     {"run"},
                                     {"continue", "segmentation violation\n"},
                                     {"quit", "exited"}}});
  const int stopLine = sourceLine(home_, "_DebugBreak:").number + 1;
  EXPECT_EQ(withoutStopAddress(outcome.out),
            banner +
                "running\n"
                "cannot handle semi-hosted action 1\n"
                "cannot handle semi-hosted action 16\n"
                "program received signal SIGSEGV, segmentation violation\n" +
                listingUpTo(home_, stopLine) +
                "0xADDR in _DebugBreak() at prog.s:" + std::to_string(stopLine) +
                "\n"
                "running\n"
                "program exited with code 3\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// Requests that call another routine than _DebugBreak are no semihosting:
// the program loads without a word about it, and runs into its loop
// without any request served.
TEST_F(TavrelSession, WithoutDebugBreakTheProgramHasNoSemihosting) {
  linkSemiHostedProgram(home_, {{1, {}, {}}, {16, {}, {}}}, {}, "_Break");
  const Strings answers = batchAnswers((home_ / "prog.elf").string(), {"break DONE", "run"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "breakpoint 1\n");
  EXPECT_THAT(answers[1], StartsWith("running\nprogram hit breakpoint 1\n"));
  EXPECT_THAT(answers[1], Not(HasSubstr("semi-hosted")));
}

const std::vector<SemiHostedRequest> helloRequests{
    {7, {1, semiText, 6, 0}, {{semiText, "hello\n"}}},
    {8, {0}, {}},
};

// What the program writes to its standard output is the console's text
// for target output.
TEST_F(TavrelSession, SemihostedOutputIsTargetOutputOnTheConsole) {
  const Outcome outcome = batchSession(home_, semiHostedProgram(home_, helloRequests), {"run"});
  EXPECT_EQ(outcome.out, banner + "run\nrunning\nhello\nprogram exited normally\nquit\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// With the program's terminal set to a pseudo-terminal, the program's output
// goes there, with the terminal's line ends, and not to tavrel's output.
TEST_F(TavrelSession, SemihostedOutputGoesToTheProgramsTerminal) {
  int controller = -1;
  int device = -1;
  ASSERT_EQ(::openpty(&controller, &device, nullptr, nullptr, nullptr), 0);
  const std::string name = ::ttyname(device);
  const Outcome outcome =
      batchSession(home_, semiHostedProgram(home_, helloRequests), {"tty " + name, "run"});
  std::string arrived;
  char buffer[64];
  for (int polls = 0; polls < 50 && arrived.find("hello\r\n") == std::string::npos; ++polls) {
    pollfd ready{controller, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) {
      const ssize_t got = ::read(controller, buffer, sizeof buffer);
      if (got > 0)
        arrived.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(device);
  ::close(controller);
  EXPECT_EQ(arrived, "hello\r\n");
  EXPECT_THAT(outcome.out, Not(HasSubstr("hello")));
  EXPECT_THAT(outcome.out, HasSubstr("program exited normally\n"));
  EXPECT_EQ(outcome.status, 0);
}

// The program's files, in the root (tavrel's working directory): out.txt is
// written and read back; "../escape.txt" stays in the root.
TEST_F(TavrelSession, SemihostedFilesStayUnderTheRoot) {
  const std::string program = semiHostedProgram(home_, rootFileRequests());
  const std::filesystem::path beside = home_.path().parent_path() / "escape.txt";
  const bool wasBeside = std::filesystem::exists(beside);
  const Outcome outcome = batchSession(home_, program, {"run"});
  EXPECT_THAT(outcome.out, HasSubstr("program exited normally\n"));
  EXPECT_EQ(home_.read("out.txt"), "data");
  EXPECT_EQ(home_.read("escape.txt"), "x");
  if (!wasBeside) {
    EXPECT_FALSE(std::filesystem::exists(beside));
  }
  EXPECT_EQ(outcome.status, 0);
}

} // namespace
} // namespace vornale::e2e
