// Loading executables and raw images through the kernel's commands, on the
// simulated HP-41 with programs that gorvel assembles and morkin links.

#include "command_executor_session.hpp"

#include "common/show.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/breakpoint_installation.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/semihosting_handler.hpp"
#include "debugger/target/without_breakpoints.hpp"
#include "debugger/transaction.hpp"
#include "simulator/rom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace target = debugger::target;
using debugger::expression::test::parsedText;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::FullAddress;
using debugger::InferiorId;
using debugger::Transaction;
using kernel::KernelState;
using Strings = std::vector<std::string>;
namespace interaction = debugger::kernel::interaction;

// `Echo` answers whether the record holds an executable and debug
// information.
void addLoadProbe(kernel::DispatchTable& table) {
  // The handler sends the bare words; the "Text " in front of each expected value, as in "Text
  // executable debug", comes with the answer kind. The two members are tested separately because
  // unloading can drop the executable and keep the debug information.
  kernel::setHandler<Echo>(table, [](const kernel::CommandRun& run, const Echo&,
                                     KernelState& state) {
    run.answers.sendAnswer(RespOnlyText{std::string(state._executable ? "executable" : "none") +
                                        (state._debugInfo ? " debug" : " no-debug")});
  });
}

// Fixture with two linked programs, one with the special symbols and one without. A test sets
// options_, services_ and adjustDriver_ before it calls startSession, and loads programs only
// after that.
class LoadCommands : public CommandExecutor {
protected:
  void SetUp() override {
    linkOnePageProgram(special_, specialSymbolsProgram, DebugInformation::With);
    linkOnePageProgram(plain_, plainProgram, DebugInformation::With);
    // Ignores its arguments, counts the call and returns a default SemiHosting, so a load can arm
    // the handler although gorvel's debug information lacks the variables that
    // target::newSemiHosting asks for. A test that wants another constructor overwrites this one
    // before startSession.
    services_.load.newSemiHosting =
        [this](const std::optional<std::string>&, const kernel::DebuggerConfig&,
               const target::Driver&, const kernel::ProgramDebugInfo&, const debugger::Location&,
               const std::shared_ptr<debugger::LockedCell<target::SemiHostingState>>&)
        -> std::expected<target::SemiHosting, std::string> {
      ++semiHostingHandlers_;
      return target::SemiHosting{};
    };
    extraHandlers_ = addLoadProbe;
  }

  // Runs a null command and throws away what was posted so far. Tests compare later notifications
  // exactly, even with an empty list, so leftovers from the start would make them fail.
  void startSession() {
    start(true, false);
    run(NullCommand{});
    takeNotifications();
  }

  std::string special() const { return (special_ / "prog.elf").string(); }
  std::string plain() const { return (plain_ / "prog.elf").string(); }

  std::string probe() {
    // Without an answer the result is an empty string, which matches no expected text, so the
    // caller's comparison fails instead of front() being called on an empty vector.
    const Strings answers = run(Echo{""});
    return answers.empty() ? std::string() : answers.front();
  }

  interaction::BreakpointTable breakpoints() const {
    return target::getCurrentBreakpoints(kernel_->driver);
  }

  // Reads the rendezvous variable in a transaction of its own; a non-null value means a handler is
  // installed. This is separate from the table entry, so tests check both.
  bool hasSemiHostingHandler() const {
    return atomically([&](Transaction& tx) {
      return kernel_->driver.rendezvous->mVisitSemiHostingBreakpoint.read(tx) != nullptr;
    });
  }

  // Every write of the core's view is recorded and accepted, code memory
  // included; reads go to the simulator.
  void recordWrites() {
    // The init capture copies the present targetView before the assignment replaces it. Capturing
    // the driver by reference and calling its targetView inside would make the new function call
    // itself without end.
    adjustDriver_ = [writes = writes_](target::Driver& driver) {
      driver.targetView = [writes, simulated = driver.targetView](const target::Core& core) {
        debugger::frame::TargetView view = simulated(core);
        // Each call appends one pair, so the size of the log is the number of write calls, not of
        // units. Nothing reaches the simulator: reading the address back still gives the old word,
        // and tests must look at writes_ instead.
        view.writeMemory = [writes](const FullAddress& at, const std::vector<std::uint64_t>& units)
            -> std::expected<void, std::string> {
          writes->emplace_back(at, units);
          return {};
        };
        return view;
      };
    };
  }

  // Code writes of the core's view store their words in the simulator's
  // ROM, where breakpoint words are planted and lifted too.
  void writeCodeIntoRom() {
    adjustDriver_ = [](target::Driver& driver) {
      driver.targetView = [simulated = driver.targetView](const target::Core& core) {
        debugger::frame::TargetView view = simulated(core);
        view.writeMemory =
            [core, simulatedWrite = view.writeMemory](
                const FullAddress& at,
                const std::vector<std::uint64_t>& units) -> std::expected<void, std::string> {
          // Other kinds of memory keep the simulator's own write; code alone is diverted, since
          // the simulator's write refuses it.
          if (at._memory != debugger::MemoryKind::Code)
            return simulatedWrite(at, units);
          // Unit i goes to the start address plus i in the same memory and bank: two units written
          // at 0x100 land at 0x100 and 0x101.
          simulator::AddressWords words;
          for (std::size_t i = 0; i < units.size(); ++i)
            words.emplace_back(
                FullAddress{debugger::Address{at._address._unAddress + i}, at._memory, at._bank},
                units[i]);
          // The state is copied, its memory replaced and the copy returned as the new value.
          // resetBreakpoints takes pairs of address and word, which lets it serve here as a plain
          // write into the ROM.
          core.coreStateVar->modify([&](const target::CoreState& state) {
            target::CoreState written = state;
            written._mem = simulator::resetBreakpoints(state._mem, words);
            return written;
          });
          return {};
        };
        return view;
      };
    };
  }

  // The word of code memory at the address.
  std::uint64_t codeWord(const FullAddress& at) const {
    // Reads through the driver's view, so a planted breakpoint shows as its breakpoint word and
    // not as the word beneath. A failed read is recorded as a test failure and yields 0.
    const auto units = kernel_->driver.targetView(core_).readMemory(at, 1);
    EXPECT_TRUE(units) << (units ? "" : units.error());
    return units ? units->front() : 0;
  }

  // Writes the table's breakpoints into the core as a run does.
  void plantBreakpoints() const {
    const target::Driver& driver = kernel_->driver;
    // The mutex is held from the computing of the locations until the words are in the core; the
    // test that lifts them takes the same one. The transaction only computes the locations, and
    // the core is written after it has ended.
    const std::lock_guard held(driver.rendezvous->installationMutex);
    const target::BankAtAddress bankAt = driver.defaultBankAtAddress(core_);
    const target::BreakpointLocations locations = atomically([&](Transaction& tx) {
      return target::breakpointLocations(tx, *driver.rendezvous, bankAt);
    });
    target::installBreakpoints(kernel_->config, driver, core_, kernel::interaction::noTokenPlus,
                               locations);
  }

  // Both programs are linked under the name prog.elf, so each needs a directory of its own.
  ScratchDirectory special_{"vornale-load-special-"};
  ScratchDirectory plain_{"vornale-load-plain-"};
  // Counts calls of the constructor that SetUp installs; it stays 0 in a test that replaces that
  // constructor.
  int semiHostingHandlers_ = 0;
  // Shared with the closures that recordWrites puts into the driver: they hold their own
  // reference, so the log exists for as long as a write can arrive.
  std::shared_ptr<std::vector<std::pair<FullAddress, std::vector<std::uint64_t>>>> writes_ =
      std::make_shared<std::vector<std::pair<FullAddress, std::vector<std::uint64_t>>>>();
};

// The breakpoint must have an original location given by symbol. For another kind of location
// std::get throws, which ends the test.
const debugger::SymbolLocation& symbolOf(const kernel::Breakpoint& breakpoint) {
  return std::get<debugger::SymbolLocation>(breakpoint.bpOriginalLocation->desc);
}

TEST_F(LoadCommands, AProgramWithTheSpecialSymbolsArmsBothBreakpointsAndTheHandler) {
  options_._optExitBreakpoint = true;
  startSession();
  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  EXPECT_EQ(probe(), "Text executable debug");
  const auto table = breakpoints();
  ASSERT_TRUE(table.contains(kernel::BPSemiHosting{}));
  EXPECT_EQ(symbolOf(table.at(kernel::BPSemiHosting{})).symbol, kernel::debugBreakSymbol());
  ASSERT_TRUE(table.contains(kernel::BPExit{}));
  const kernel::Breakpoint& exit = table.at(kernel::BPExit{});
  EXPECT_EQ(symbolOf(exit).symbol, kernel::stubExitSymbol());
  EXPECT_TRUE(exit.bpActive);
  EXPECT_EQ(exit.bpKeepStatus, kernel::BreakpointKeepStatus::BreakpointKeep);
  EXPECT_EQ(exit.bpHitCount, 0);
  EXPECT_EQ(exit.bpIgnoreCount, 0);
  EXPECT_TRUE(hasSemiHostingHandler());
  EXPECT_EQ(semiHostingHandlers_, 1);

  // A user breakpoint survives the next program, the special ones do not.
  kernel::Breakpoint user;
  // A BPNo key marks a numbered user breakpoint, apart from the BPSemiHosting and BPExit keys that
  // loading manages. It goes straight into the driver's table, without a break command.
  user.bpId = kernel::BPNo{1};
  user.bpActive = true;
  user.bpOriginalLocation = std::make_shared<const debugger::LocationDesc>(
      debugger::LocationDesc{debugger::SymbolLocation{common::intern("START")}});
  target::insertBreakpoint(kernel_->driver, user);
  EXPECT_EQ(run(ExecFile{false, plain()}), Strings{"Done"});
  const auto after = breakpoints();
  EXPECT_FALSE(after.contains(kernel::BPSemiHosting{}));
  EXPECT_FALSE(after.contains(kernel::BPExit{}));
  EXPECT_TRUE(after.contains(kernel::BPNo{1}));
  EXPECT_FALSE(hasSemiHostingHandler());
}

// The semihosting breakpoint follows from the program's symbols alone; the exit breakpoint also
// needs _optExitBreakpoint, although this program has the exit symbol.
TEST_F(LoadCommands, WithoutTheOptionNoExitBreakpoint) {
  startSession();
  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  EXPECT_TRUE(breakpoints().contains(kernel::BPSemiHosting{}));
  EXPECT_FALSE(breakpoints().contains(kernel::BPExit{}));
}

TEST_F(LoadCommands, WithoutASemihostingConstructorTheLoadWarns) {
  // An empty function means that no constructor is available. The load still answers Done, and the
  // problem appears only as a posted warning and a table without the semihosting breakpoint.
  services_.load.newSemiHosting = nullptr;
  startSession();
  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  EXPECT_EQ(probe(), "Text executable debug");
  const Strings posted = takeNotifications();
  EXPECT_NE(std::find(posted.begin(), posted.end(), "Console warning: semihosting is not available"),
            posted.end());
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));
}

TEST_F(LoadCommands, AProgramWithoutTheRequestVariablesGetsNoHandler) {
  // gorvel's debug information declares no `action`: the handler cannot be
  // built, the load succeeds and warns, and the exit breakpoint is armed.
  services_.load.newSemiHosting = target::newSemiHosting;
  options_._optExitBreakpoint = true;
  startSession();
  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  EXPECT_EQ(probe(), "Text executable debug");
  const Strings posted = takeNotifications();
  // Only the fixed start and end of the warning are compared; the text between the quotes is the
  // reason the constructor gave.
  const auto warning = std::find_if(posted.begin(), posted.end(), [](const std::string& text) {
    return text.starts_with("Console warning: semi-hosted problem: '");
  });
  // An assertion that stops the test, because the next check dereferences the iterator.
  ASSERT_NE(warning, posted.end());
  EXPECT_TRUE(warning->ends_with("' (ensure you link with --debug)")) << *warning;
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));
  EXPECT_TRUE(breakpoints().contains(kernel::BPExit{}));
  EXPECT_FALSE(hasSemiHostingHandler());
}

TEST_F(LoadCommands, AMissingFileChangesNothing) {
  startSession();
  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  // Taken while the special program is loaded. A load that cleared the old program before opening
  // the new file would show up below as a changed probe or a smaller table.
  const auto before = breakpoints();
  const Strings answers = run(ExecFile{true, (plain_ / "missing.elf").string()});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front().rfind("Error ", 0), 0u) << answers.front();
  EXPECT_NE(answers.front().find("missing.elf"), std::string::npos) << answers.front();
  EXPECT_EQ(probe(), "Text executable debug");
  EXPECT_EQ(breakpoints().size(), before.size());
  EXPECT_TRUE(breakpoints().contains(kernel::BPSemiHosting{}));
}

// The flag of ExecFile decides what unloading drops. With false the executable goes and the debug
// information stays, so nothing is posted; with true both go and "SetDebugInfo none" is posted
// once. The notifications of each load are discarded first to keep these comparisons exact.
TEST_F(LoadCommands, UnloadingKeepsTheDebugInformationOnlyForExecFile) {
  startSession();
  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  takeNotifications();
  EXPECT_EQ(run(ExecFile{false, std::nullopt}), Strings{"Done"});
  EXPECT_EQ(probe(), "Text none debug");
  EXPECT_EQ(takeNotifications(), Strings{});
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));

  EXPECT_EQ(run(ExecFile{true, special()}), Strings{"Done"});
  takeNotifications();
  EXPECT_EQ(run(ExecFile{true, std::nullopt}), Strings{"Done"});
  EXPECT_EQ(probe(), "Text none no-debug");
  EXPECT_EQ(takeNotifications(), Strings{"SetDebugInfo none"});
}

TEST_F(LoadCommands, AnInferiorThatDoesNotExistLoadsNothing) {
  startSession();
  Token token;
  // The token addresses inferior 2, which the session does not have. The probe runs without this
  // token and shows that the load did not fall back to another inferior.
  token.tokenThreadContext = {kernel::InferiorContext{InferiorId{2}}};
  EXPECT_EQ(run(ExecFile{true, special()}, token), Strings{"Error unknown inferior: i2"});
  EXPECT_EQ(probe(), "Text none no-debug");
  EXPECT_TRUE(breakpoints().empty());
}

TEST_F(LoadCommands, AnImageLandsInOneWriteFromTheCodeAddress) {
  recordWrites();
  startSession();
  // The image load needs a thread on a core; with a thread that has none it answers "no core".
  addProgram({onCore()});
  dir_.write("three.img", std::string("\x01\x02\xff", 3));
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, (dir_ / "three.img").string(), parsedText("0x100")}),
            Strings{"Done"});
  ASSERT_EQ(writes_->size(), 1u);
  EXPECT_EQ(writes_->front().first._memory, debugger::MemoryKind::Code);
  EXPECT_EQ(writes_->front().first._address._unAddress, 0x100u);
  // One byte becomes one unit, and the last byte shows that bytes are taken as unsigned: 0xff must
  // arrive as 255, not as a sign-extended 64-bit value.
  EXPECT_EQ(writes_->front().second, (std::vector<std::uint64_t>{1, 2, 255}));
}

// Neither recordWrites nor writeCodeIntoRom is called here, so the write meets the simulator's own
// refusal. That refusal is why the other image tests change the driver.
TEST_F(LoadCommands, TheSimulatorsCodeMemoryRefusesAnImage) {
  startSession();
  addProgram({onCore()});
  dir_.write("three.img", std::string("\x01\x02\xff", 3));
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, (dir_ / "three.img").string(), parsedText("0x100")}),
            Strings{"Error writing to code memory not supported"});
}

TEST_F(LoadCommands, AnImageOverAPlantedBreakpointOutlivesTheBreakpoint) {
  writeCodeIntoRom();
  startSession();
  addProgram({onCore()});
  const FullAddress at{debugger::Address{0x100}, debugger::MemoryKind::Code, std::nullopt};
  const std::uint64_t image = 0x2A;
  // If the ROM already held 0x2A at this address, the last check would pass even when the old word
  // was put back.
  ASSERT_NE(codeWord(at), image);
  kernel::Breakpoint user;
  user.bpId = kernel::BPNo{1};
  user.bpActive = true;
  user.bpAddress = at;
  target::insertBreakpoint(kernel_->driver, user);
  plantBreakpoints();
  const std::uint64_t planted = codeWord(at);
  ASSERT_NE(planted, image);

  dir_.write("one.img", std::string(1, static_cast<char>(image)));
  // The load has to leave two things behind: the breakpoint word at 0x100 and 0x2A as the word
  // saved beneath it. If it wrote over the planted word without renewing the saved one, lifting
  // would bring back the word from before the load.
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, (dir_ / "one.img").string(), parsedText("0x100")}),
            Strings{"Done"});
  // The breakpoint is planted again over the new word.
  EXPECT_EQ(codeWord(at), planted);
  run(BreakDelete{{kernel::BPNo{1}}});
  EXPECT_FALSE(breakpoints().contains(kernel::BPNo{1}));
  // The next run lifts the words first: the image's word comes back, not
  // the one it replaced.
  {
    const std::lock_guard held(kernel_->driver.rendezvous->installationMutex);
    target::liftBreakpoints(kernel_->driver, core_);
  }
  EXPECT_EQ(codeWord(at), image);
}

TEST_F(LoadCommands, ImagePathsAreTakenFromTheDebuggersDirectories) {
  recordWrites();
  const char* home = std::getenv("HOME");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  ScratchDirectory homeDir{"vornale-load-home-"};
  ::setenv("HOME", homeDir.path().c_str(), 1);
  startSession();
  // HOME is put back, or unset if it was not set, right after the start and before any image is
  // loaded. "~/two.img" is still found in homeDir below, so the session must have taken the home
  // directory when it started.
  if (savedHome)
    ::setenv("HOME", savedHome->c_str(), 1);
  else
    ::unsetenv("HOME");
  addProgram({onCore()});
  dir_.write("images/one.img", "\x07");
  homeDir.write("two.img", "\x08");
  // Relative names now start from the images directory: "one.img" is images/one.img, while
  // "../none.img" leads back to none.img in dir_ and is reported in that shortened form.
  EXPECT_EQ(run(Set{kernel::WorkingDirectory{(dir_ / "images").string()}}), Strings{"Done"});
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, "one.img", parsedText("1")}), Strings{"Done"});
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, "~/two.img", parsedText("2")}), Strings{"Done"});
  ASSERT_EQ(writes_->size(), 2u);
  EXPECT_EQ(writes_->at(0).second, std::vector<std::uint64_t>{7});
  EXPECT_EQ(writes_->at(1).second, std::vector<std::uint64_t>{8});
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, "../none.img", parsedText("1")}),
            Strings{"Error cannot read: " + (dir_ / "none.img").string()});
}

TEST_F(LoadCommands, TheExpressionIsReportedBeforeAMissingCore) {
  recordWrites();
  startSession();
  // A thread without a core. A valid address then fails with "no core", but an unknown name fails
  // with its own error, which shows that the expression is evaluated before the core is looked
  // for.
  addProgram({ThreadSpec{}});
  dir_.write("one.img", "\x07");
  const std::string image = (dir_ / "one.img").string();
  EXPECT_EQ(run(ImageLoad{FileFormat::FF_Raw, image, parsedText("0x10")}), Strings{"Error no core"});
  const Strings unknown = run(ImageLoad{FileFormat::FF_Raw, image, parsedText("nosuchname")});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown.front().rfind("Error ", 0), 0u);
  EXPECT_NE(unknown.front(), "Error no core");
  EXPECT_NE(unknown.front().find("nosuchname"), std::string::npos) << unknown.front();
  // Neither failure may have written part of the image.
  EXPECT_TRUE(writes_->empty());
}

} // namespace
} // namespace vornale::e2e
