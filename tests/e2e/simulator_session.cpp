#include "simulator_session.hpp"

#include "debugger/kernel/interaction/token.hpp"
#include "debugger/target/nut/core_test_support.hpp"
#include "debugger/target/nut/cpu_test_support.hpp"
#include "simulator/lcd.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vornale::e2e {

namespace nut = debugger::target::nut;
namespace target = debugger::target;

namespace {

const char* const onePageRules = R"(
(define memories
  '((memory ONE (address (#x0 . #xFFF)) (position independent)
            (section (HEADER1 #x0) Code1) (fill 0))))
)";

const char* const onePageDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"MOD1\" Title=\"One\" "
    "Version=\"1A\" PartNumber=\"\" Author=\"T\" Copyright=\"\" License=\"\" Comments=\"\" "
    "Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"ONE\" Identity=\"ONE-1A\" Page=\"Any\" PageGroup=\"0\" Bank=\"1\" "
    "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n</ModFile>\n";

} // namespace

nut::SimulatorSetup simulatorSetup(const target::Cores& cores, const std::string& storageFile) {
  auto options = translator::target::nut::defaultOptionsNut();
  options._optStorageFile = storageFile;
  const auto asConfig = translator::target::nut::configNut(options);
  return nut::SimulatorSetup{
      asConfig,
      [options, asConfig](nut::CommandExecutor run, nut::KeyEventHandler keyEvent,
                          nut::KeyPressHandler keyPressed) {
        return nut::newDebuggerConfig(options, asConfig, std::move(run), std::move(keyEvent),
                                      std::move(keyPressed));
      },
      translator::target::nut::toolsNut().debuggerTool,
      options,
      cores.empty() ? std::make_shared<debugger::TChan<target::CoreCommand>>()
                    : cores.begin()->second.coreExecutorChan,
      cores,
      std::make_shared<nut::UICell>(nut::newUI(simulator::newLCD)),
      simulator::newNotifier([](const simulator::Notification&) {}),
      [](const nut::Command&) -> std::expected<void, std::string> { return {}; },
      std::make_shared<nut::ActivityCell>(nut::Activity{nut::WallTime{0, 0}, false}),
      std::make_shared<target::ResponseChannel>(),
      std::make_shared<target::NotificationChannel>(),
      [](const debugger::kernel::interaction::Notification&) {}};
}

target::Core newNutCore() { return nut::testing::coreOf(nut::testing::newState()); }

void linkOnePageProgram(const ScratchDirectory& dir, const std::string& source,
                        DebugInformation debug) {
  dir.write("prog.s", source);
  dir.write("prog.scm", onePageRules);
  dir.write("prog.moddesc", onePageDescription);
  std::vector<std::string> assemble{"prog.s"};
  std::vector<std::string> link{"prog.o", "prog.scm", "prog.moddesc"};
  if (debug == DebugInformation::With) {
    assemble.insert(assemble.begin(), "-g");
    link.insert(link.begin(), "-g");
  }
  const Outcome assembled = dir.run("gorvel", assemble);
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked = dir.run("morkin", link);
  ASSERT_EQ(linked.status, 0) << linked.err;
}

} // namespace vornale::e2e
