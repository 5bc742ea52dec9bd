// The adapted MI commands as db functions, in the real kernel: the token
// each call submits under, the answers that come back as tables, and the
// kernel's error answers raised in the script. Probes stand in for
// `-var-show-attributes` and for `Quit`, which would end the test's
// process: they record the token they were given.

#include "lua_session.hpp"

#include "common/show.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace lua_adapted_commands_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace kernel = debugger::kernel;
using Strings = std::vector<std::string>;

class AdaptedCommands : public LuaSession {
protected:
  void SetUp() override {
    extraHandlers_ = [this](kernel::DispatchTable& table) {
      kernel::setHandler<interaction::VarShowAttributes>(
          table, [this](const kernel::CommandRun& run, const interaction::VarShowAttributes& c,
                        kernel::KernelState&) {
            record(run, "VarShowAttributes " + c.name);
            run.answers.sendAnswer(interaction::RespDone{});
          });
      kernel::setHandler<interaction::Quit>(
          table,
          [this](const kernel::CommandRun& run, const interaction::Quit& c, kernel::KernelState&) {
            record(run, "Quit " + std::to_string(c.status));
            run.answers.sendLastAnswer(interaction::RespExit{c.status});
          });
    };
    LuaSession::SetUp();
  }

  // The command with its token's number, thread context and frame.
  void record(const kernel::CommandRun& run, const std::string& command) {
    const interaction::Token& token = run.tokenPlus.token;
    std::string text = command + " #" + common::show(token.tokenNumber) + ' ' +
                       common::show(token.tokenThreadContext) + ' ';
    text += token.tokenFrame ? std::to_string(token.tokenFrame->value()) : std::string("-");
    const std::lock_guard lock(recordedLock_);
    recorded_.push_back(std::move(text));
  }

  Strings recorded() {
    const std::lock_guard lock(recordedLock_);
    return recorded_;
  }

private:
  std::mutex recordedLock_;
  Strings recorded_;
};

TEST_F(AdaptedCommands, OnlyCallsThatPassTheirChecksTakeTheInstancesNextNumber) {
  // Threads 1 and 2, so that the context's thread is one of the program's.
  addProgram({ThreadSpec{}, ThreadSpec{}});
  EXPECT_EQ(script("db.miCommand('77-var-show-attributes a')\n"
                   "put(shown(db.varShowAttributes, db, 1))\n"
                   "put(shown(db.varShowAttributes, 'b'))\n"
                   "put(shown(db.miCommand, '-no-such-command'))\n"
                   "db:varShowAttributes('c')\n"
                   "db.miCommand('-var-show-attributes d')\n"
                   "local context = setmetatable({thread = 2, frame = 1}, {__index = db})\n"
                   "context:varShowAttributes('e')\n"),
            "ERR Error during function call: argument count or type mismatch calling "
            "\"varShowAttributes\"\n"
            "ERR Error during function call: expecting a table (i.e. db or context) as first "
            "argument\n"
            "ERR Error during function call: unexpected \"no-such-command\", expecting \"MI "
            "command\"\n");
  // The number written in the MI line is replaced by the instance's own.
  EXPECT_EQ(
      recorded(),
      (Strings{"VarShowAttributes a #Just 0 [] -", "VarShowAttributes c #Just 1 [] -",
               "VarShowAttributes d #Just 2 [] -", "VarShowAttributes e #Just 3 [thread id 2] 1"}));
}

TEST_F(AdaptedCommands, AnswersComeBackAsTheirRecordsResults) {
  EXPECT_EQ(script("local r = db:exit(3)\n"
                   "put(type(r), tostring(next(r)))\n"
                   "put(type(db:breakDelete({})))\n"
                   "put(type(db:varShowAttributes('v')))\n"),
            "table nil\ntable\ntable\n");
  EXPECT_EQ(recorded(), (Strings{"Quit 3 #Just 0 [] -", "VarShowAttributes v #Just 2 [] -"}));
}

TEST_F(AdaptedCommands, AKernelErrorAnswerIsRaisedAndCanBeCaught) {
  EXPECT_EQ(script("put(shown(db.varInfoType, db, 'nosuch'))\n"
                   "put(shown(db.varDelete, db, 'nosuch'))\n"
                   "put(shown(db.breakDelete, db, 99))\n"
                   "put(shown(db.breakDelete, db, {99}))\n"
                   "put(tostring(db:varShowAttributes('after') ~= nil))\n"),
            "ERR Error during function call: thread not bound to a core\n"
            "ERR Error during function call: thread not bound to a core\n"
            "ERR Error during function call: no breakpoint number 99\n"
            "ERR Error during function call: no breakpoint number 99\n"
            "true\n");
}

} // namespace
} // namespace lua_adapted_commands_test
} // namespace vornale::e2e
