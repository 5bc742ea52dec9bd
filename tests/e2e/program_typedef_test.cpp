// A typedef of the loaded program names a type wherever C takes a type
// name, as the target's size_t does: alone in parentheses before a sign it
// is a cast, not a value minus one. And a line is read with the debug
// information of every load before it, whatever the way in: a session's
// first line, the line after a load, each sent as clients send them.

#include "debug_object_link.hpp"
#include "debugger/symbols/die_graph_test_support.hpp"
#include "file/dwarf/die.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace dwarf = file::dwarf;
using debugger::kernel::test::baseType;
using debugger::kernel::test::cCompileUnit;
using debugger::kernel::test::DIEGraphBuilder;

// One C unit that declares `typedef unsigned char uint8;`.
dwarf::DIEGraph typedefUnit() {
  DIEGraphBuilder b{cCompileUnit("types.c")};
  const common::Node byte =
      b.add(0, baseType("unsigned char", dwarf::TypeEncoding::Name::DW_ATE_unsigned_char, 1));
  dwarf::DIE_Typedef<dwarf::RefDIE> alias{};
  alias._typedef_name = "uint8";
  alias._typedef_ref_type = dwarf::RefDIE{byte};
  b.add(0, alias);
  return b.graph();
}

const char* const startOnly = R"(
        .public START
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
)";

TEST(ProgramTypedef, NamesATypeAfterACastsSignAndInSizeof) {
  const ScratchDirectory program{"vornale-typedef-"};
  const ScratchDirectory home{"vornale-typedef-home-"};
  linkWithDebugObject(program, startOnly, debugInformationObject(typedefUnit()));
  const struct {
    std::string expression;
    std::string answer;
  } rows[] = {
      {"(uint8)-1", "(uint8) $1 = 255"},
      {"(uint8)+300", "(uint8) $1 = 44"},
      {"sizeof(uint8)", "(size_t) $1 = 1"},
      {"(uint8)7 - 8", "(int) $1 = -1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expression);
    // The answer to the first line tells that the program's debug information
    // has reached the lines read after it.
    const Outcome outcome = batchSession(home, (program / "prog.elf").string(),
                                         {"info source", "print " + row.expression});
    EXPECT_NE(outcome.out.find(row.answer + "\n"), std::string::npos) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// The one function again, after a public label named as the typedef: read
// without the program's debug information, `(uint8)-1` would be the label's
// address minus one.
const char* const labelNamedAsTheType = R"(
        .public START, uint8
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  nop
uint8:  rtn
)";

using Strings = std::vector<std::string>;

// One way in for a line: the session's arguments before and after the
// program (none when the line's session starts without it), its standard
// input (written in one go and held open until it ends), a script that the
// arguments source, and what the output or the script's answer file must
// hold.
struct WayIn {
  std::string name;
  Strings before;
  Strings after;
  std::string input;
  std::string script;
  std::string expected;
  bool withProgram = true;
};

const Strings batch = {"--batch", "--nx", "--disable-web-server"};
const Strings mi = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};

class FirstLineOfTheProgram : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    linkWithDebugObject(typedefs_, startOnly, debugInformationObject(typedefUnit()));
    linkWithDebugObject(labelled_, labelNamedAsTheType, debugInformationObject(typedefUnit()));
  }

  // Each way, `rounds` times beside busy threads; the program is the one in
  // `dir`, and `PROG` in a line or a script stands for its path.
  void expectEachWay(const ScratchDirectory& dir, const std::vector<WayIn>& ways, int rounds) {
    const std::string program = (dir / "prog.elf").string();
    const std::string answers = (home_.home() / "answers.txt").string();
    const auto withProgram = [&](std::string text) {
      for (std::size_t at = text.find("PROG"); at != std::string::npos; at = text.find("PROG"))
        text.replace(at, 4, program);
      for (std::size_t at = text.find("ANSWERS"); at != std::string::npos;
           at = text.find("ANSWERS"))
        text.replace(at, 7, answers);
      return text;
    };
    const BusyThreads busy(3);
    for (const WayIn& way : ways)
      for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(way.name + ", round " + std::to_string(round));
        std::filesystem::remove(answers);
        if (!way.script.empty())
          home_.home().write("first.lua", "local db = require \"db\"\n" + withProgram(way.script));
        Strings args = way.before;
        if (way.withProgram)
          args.push_back(program);
        for (const std::string& arg : way.after)
          args.push_back(withProgram(arg));
        TavrelRun session = tavrelRun(args, withProgram(way.input));
        // A client's pipe stays open; the console's input ends.
        session.holdInput = way.before == mi;
        const Outcome outcome = home_.run(session);
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::string shown =
            way.script.empty() ? outcome.out : home_.home().read("answers.txt");
        EXPECT_NE(shown.find(way.expected), std::string::npos) << shown << outcome.err;
      }
  }

  const ScratchDirectory typedefs_{"vornale-typedef-"};
  const ScratchDirectory labelled_{"vornale-typedef-label-"};
  TavrelHome home_;
};

constexpr int rounds = 4;

const std::string luaAnswer = "local out = io.open('ANSWERS', 'w')\n";

TEST_F(FirstLineOfTheProgram, IsReadWithItsDebugInformationWhateverTheWayIn) {
  std::vector<WayIn> ways = {
      {"a batch line", batch, {"-e", "print (uint8)-1"}, "", "", "\n(uint8) $1 = 255\n"},
      {"sizeof in a batch line",
       batch,
       {"-e", "print sizeof(uint8)"},
       "",
       "",
       "\n(size_t) $1 = 1\n"},
      {"a display", batch, {"-e", "display (uint8)-1"}, "", "", "\n1: (uint8) -1 = 255\n"},
      {"a breakpoint condition",
       batch,
       {"-e", "break START if (uint8)-1 == 255", "-e", "info breakpoints"},
       "",
       "",
       "\n         stop only if (uint8)-1 == 255 "},
      {"the piped console",
       {"--nx", "--disable-web-server"},
       {},
       "print (uint8)-1\n",
       "",
       "\n(uint8) $1 = 255\n"},
      {"an MI line",
       mi,
       {},
       "1-data-evaluate-expression \"(uint8)-1\"\n-gdb-exit\n",
       "",
       "\n1^done,value=\"255\"\n"},
      {"-interpreter-exec",
       mi,
       {},
       "1-interpreter-exec console \"print (uint8)-1\"\n-gdb-exit\n",
       "",
       "\n~\"(uint8) $1 = 255\\n\"\n"},
      {"a script's first call",
       batch,
       {"-e", "source first.lua"},
       "",
       luaAnswer + "out:write(db:consoleCommand('print (uint8)-1'), '\\n')\nout:close()\n",
       "(uint8) $1 = 255\n"},
      {"after -file-exec-and-symbols",
       mi,
       {},
       "1-file-exec-and-symbols PROG\n2-data-evaluate-expression \"(uint8)-1\"\n-gdb-exit\n",
       "",
       "\n2^done,value=\"255\"\n",
       false},
      {"after -file-exec-and-symbols and a breakpoint",
       mi,
       {},
       "1-file-exec-and-symbols PROG\n2-break-insert START\n"
       "3-data-evaluate-expression \"(uint8)-1\"\n-gdb-exit\n",
       "",
       "\n3^done,value=\"255\"\n",
       false},
      {"-interpreter-exec after a load by -interpreter-exec",
       mi,
       {},
       "1-interpreter-exec console \"file PROG\"\n"
       "2-interpreter-exec console \"print (uint8)-1\"\n-gdb-exit\n",
       "",
       "\n~\"(uint8) $1 = 255\\n\"\n",
       false},
      {"after file",
       batch,
       {"-e", "file PROG", "-e", "print (uint8)-1"},
       "",
       "",
       "\n(uint8) $1 = 255\n",
       false},
      {"after exec-file",
       batch,
       {"-e", "exec-file PROG", "-e", "print (uint8)-1"},
       "",
       "",
       "\n(uint8) $1 = 255\n"},
      {"a script's call after its file",
       batch,
       {"-e", "source first.lua"},
       "",
       luaAnswer + "db:consoleCommand('file PROG')\n"
                   "out:write(db:consoleCommand('print (uint8)-1'), '\\n')\nout:close()\n",
       "(uint8) $1 = 255\n",
       false},
      {"a script's call after its -file-exec-and-symbols",
       batch,
       {"-e", "source first.lua"},
       "",
       luaAnswer +
           "db.miCommand('-file-exec-and-symbols PROG')\n"
           "out:write(db.miCommand('-data-evaluate-expression (uint8)-1').value.value, '\\n')\n"
           "out:close()\n",
       "255\n",
       false},
  };
  expectEachWay(typedefs_, ways, rounds);
}

// A label named as the typedef leaves the cast a cast.
TEST_F(FirstLineOfTheProgram, CastsToTheTypedefWhereALabelHasItsName) {
  expectEachWay(
      labelled_,
      {{"a batch line", batch, {"-e", "print (uint8)-1"}, "", "", "\n(uint8) $1 = 255\n"},
       {"after -file-exec-and-symbols",
        mi,
        {},
        "1-file-exec-and-symbols PROG\n2-data-evaluate-expression \"(uint8)-1\"\n-gdb-exit\n",
        "",
        "\n2^done,value=\"255\"\n",
        false}},
      rounds);
}

} // namespace
} // namespace vornale::e2e
