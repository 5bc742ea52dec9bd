/*
 * Types whole command lines into a real console tree and checks both the answer and the simulator
 * state behind it. A line is parsed first, then its callback runs with the parsed arguments, and
 * its simulator command works on the one CPU cell that the fixture shares with "module list". So a
 * test sees the effect of one command through the next.
 */
#include "debugger/nut/console_commands.hpp"

#include "common/file_io.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/command.hpp"
#include "debugger/nut/module_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace console = kernel::interaction::interpreter::console;
using kernel::interaction::CallBackResult;
using kernel::interaction::DoCallBack;
using kernel::interaction::NutRespModules;
using kernel::interaction::RespDone;

common::Bytes pageEightModule() {
  return testing::onePageModule("Eight", 8, file::nut::Hardware::HW_None);
}

// The module commands over a real simulator state, run from a temporary
// directory that is the process's directory, as the working-directory
// setting leaves it.
class ModuleCommands : public ::testing::Test {
protected:
  // The pattern is a writable array because mkdtemp replaces its X characters in place. The old
  // directory is saved before the change, since TearDown must return to it.
  void SetUp() override {
    char pattern[] = "/tmp/vornale-modules-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directory(dir_ / "rel");
    common::replaceFile((dir_ / "rel" / "x.mod").string(), pageEightModule());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaving the directory comes before deleting it, so that the process never stands in a
    // removed directory.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // The outcome of typing the line: the parser's error, or the callback's
  // answer.
  CallBackResult type(const std::string& line) {
    // The "parse: " prefix lets a test tell a line the parser refused from one whose callback
    // failed.
    console::MatchInfo info = console::mkEmptyInfo(line);
    const auto command = console::testing::enteredCommand(tree, line, info);
    if (!command)
      return std::unexpected("parse: " + command.error());
    const auto& call = std::get<DoCallBack>(command->value().command);
    return call.callBack(nullptr, {}, call.arguments, {});
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
  std::shared_ptr<CPUStateCell> cpu = std::make_shared<CPUStateCell>(testing::newState());
  std::vector<std::string> attached;
  // Members are initialised in declaration order, so `cpu` and `doCommand` must stay above `tree`,
  // which copies both. The path is recorded before the command runs, so a failed insert is
  // recorded too.
  CommandExecutor doCommand = [this](const Command& command) {
    if (const auto* attach = std::get_if<ModuleAttach>(&command))
      attached.push_back(attach->path);
    return nut::doCommand([](const simulator::Notification&) {}, *cpu, command);
  };
  console::ConsoleCommandTree tree =
      registerTargetCommands(console::empty<std::string, console::CommandDescPtr>,
                             console::testing::nutConfig(), doCommand, cpu, "/home/u");
};

// False for a failure and also for a successful answer of another kind, such as a module list.
bool done(const CallBackResult& result) {
  return result && std::holds_alternative<RespDone>((*result)->response);
}

TEST_F(ModuleCommands, InsertAttachesTheModuleAtItsAbsoluteNormalisedPath) {
  EXPECT_TRUE(done(type("module insert rel/../rel/./x.mod")));
  EXPECT_EQ(attached, (std::vector<std::string>{(dir_ / "rel" / "x.mod").string()}));
  const auto listed = type("module list");
  ASSERT_TRUE(listed);
  const auto& modules = std::get<NutRespModules>((*listed)->response).modules;
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_NE(modules[0].first.find("Eight"), std::string::npos) << modules[0].first;
  EXPECT_EQ(modules[0].second, (std::vector<std::int64_t>{8}));
}

TEST_F(ModuleCommands, InsertFollowsTheDirectoryOfTheMomentAndPassesTheIOFailure) {
  // The tree already exists when the directory changes, so a path resolved at registration would
  // miss x.mod here.
  std::filesystem::current_path(dir_ / "rel");
  EXPECT_TRUE(done(type("module insert x.mod")));
  const std::string missing = (dir_ / "rel" / "absent.mod").string();
  EXPECT_EQ(type("module insert absent.mod").error(),
            missing + ": openFile: does not exist (No such file or directory)");
}

TEST_F(ModuleCommands, ListAnswersEmptyAndRefusesExtraWords) {
  const auto listed = type("module list");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(std::get<NutRespModules>((*listed)->response).modules.empty());
  EXPECT_EQ(type("module list x").error(), "parse: unexpected extra characters after command: x");
}

TEST_F(ModuleCommands, RemoveRefusesAnEmptyPageAndANumberThatIsNoPage) {
  // Page 5 is in range, so the parser accepts it and the simulator refuses it, without the prefix.
  EXPECT_EQ(type("module remove 5").error(), "no module in page 5");
  // This number is 2 to the 64th: cut to 64 bits before the range check it would become 0, a valid
  // page.
  EXPECT_EQ(type("module remove 18446744073709551616").error(),
            "parse: page 18446744073709551616 is not a page (0 to 15)\n");
  ASSERT_TRUE(done(type("module insert rel/x.mod")));
  EXPECT_TRUE(done(type("module remove 8")));
  EXPECT_TRUE(std::get<NutRespModules>((*type("module list"))->response).modules.empty());
}

TEST(ModuleCallBacks, InsertWantsOneTextArgument) {
  // Fails the test if reached: the arguments must be checked before any command is issued.
  const CommandExecutor never = [](const Command&) -> std::expected<void, std::string> {
    ADD_FAILURE() << "no command for bad arguments";
    return {};
  };
  for (const ModuleArguments& arguments :
       {ModuleArguments{}, ModuleArguments{lua::ArgInt{1}},
        ModuleArguments{lua::ArgString{"a"}, lua::ArgString{"b"}}})
    EXPECT_EQ(moduleInsert(never, "/home/u", arguments).error(), "expecting single argument");
}

} // namespace
} // namespace vornale::debugger::target::nut
