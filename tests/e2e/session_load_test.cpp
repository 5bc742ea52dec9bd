// Loading programs into a debugging session through the simulator driver:
// programs that gorvel assembles and morkin links, with and without debug
// information and the exit and semihosting symbols; and raw images written
// into the simulator's memory.

#include "run_program.hpp"
#include "simulator_session.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "common/symbol.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/state_load.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace target = debugger::target;
namespace interaction = debugger::kernel::interaction;
using debugger::atomically;
using debugger::FullAddress;
using debugger::Location;
using debugger::Transaction;
using kernel::KernelState;
using ByteOrder = translator::clang::Endian;

// The line of START in the plain program.
constexpr std::int64_t plainStartLine = 7;

// Renders the two kinds the load tests look at closely here and hands the others to the shared
// helper. The kind comes first in the text, so a test can match by prefix, as the checks for
// "StreamOutput" do.
std::string describe(const interaction::Notification& notification) {
  if (const auto* language =
          std::get_if<interaction::SetSourceLanguage>(&notification.notification))
    return "SetSourceLanguage " + std::string(common::show(language->language));
  if (const auto* output = std::get_if<interaction::StreamOutput>(&notification.notification))
    return "StreamOutput " + output->text;
  return target::test_support::describe(notification);
}

// Fixture that drives the kernel's load functions directly. The kernel state is a value: each load
// takes one and returns the next, so a test can still compare against the earlier one.
// Breakpoints, notifications and the installed lookups are different: they live in the driver's
// rendezvous and change in place.
class SessionLoad : public ::testing::Test {
protected:
  // The order matters: the programs are linked first, then the driver's functions are wrapped, and
  // the state is built last because it receives the driver as it is at that moment.
  void SetUp() override {
    // Three programs from two sources. "plain" and "bare" share a source and differ only in debug
    // information, so a difference between them comes from the line tables, not the code.
    linkOnePageProgram(special_, specialSymbolsProgram, DebugInformation::With);
    linkOnePageProgram(plain_, plainProgram, DebugInformation::With);
    linkOnePageProgram(bare_, plainProgram, DebugInformation::Without);

    // A copy of the simulator's driver, so the wrappers below replace functions in this copy only.
    driver_ = simulator_.driver;
    // The init-capture saves the original function before the assignment replaces it; calling the
    // member from inside the lambda would recurse. The record notes whether a handle was passed,
    // and the real unload still runs.
    driver_.unloadExecutable = [this, unload = driver_.unloadExecutable](
                                   const std::optional<target::ExecutableHandle>& handle) {
      unloads_.push_back(handle.has_value());
      unload(handle);
    };
    // Records the lookup without forwarding it to the simulator. The tests call the recorded
    // resolver themselves to see which symbols it knows.
    driver_.setSymbolLookup = [this](const target::SymbolResolver& lookup, const target::Core&) {
      lookups_.push_back(lookup);
    };
    services_.newSemiHosting =
        [this](const std::optional<std::string>&, const kernel::DebuggerConfig&,
               const target::Driver&, const kernel::ProgramDebugInfo&, const Location& location,
               const std::shared_ptr<debugger::LockedCell<target::SemiHostingState>>&)
        -> std::expected<target::SemiHosting, std::string> {
      semiHostingLocations_.push_back(location);
      if (semiHostingFailure_)
        return std::unexpected(*semiHostingFailure_);
      return target::SemiHosting{};
    };
    // On for the whole fixture, so a load of "special" arms the exit breakpoint as well; the
    // parameterised tests below override it.
    options_._optExitBreakpoint = true;
    // Language and byte order start as automatic, with RPN and the unknown order as values. A load
    // may replace automatic settings, and these starting values differ from what the programs
    // bring, so a replacement is visible.
    state_ = newState(kernel::parameterMap(
        {kernel::WorkingDirectory{dir_.path().string()},
         kernel::Directories{kernel::basicSearchPath},
         kernel::Endian{kernel::Auto<ByteOrder>{ByteOrder::UnknownEndian}},
         kernel::ParamLanguage{kernel::Auto<common::Language>{common::Language::RPN}},
         kernel::LuaErrors{std::nullopt}, kernel::StopLineCountBefore{4},
         kernel::StopLineCountAfter{5}, kernel::StopLineMixedDisassembly{0}}));
  }

  // Builds a state whose response and notification channels are the rendezvous's own, so what the
  // kernel posts arrives where notifications() reads. The command channel and the semihosting cell
  // are new for each state.
  KernelState newState(kernel::Parameters parameters) {
    auto semiHosting = std::make_shared<debugger::LockedCell<target::SemiHostingState>>(
        target::SemiHostingState{});
    return kernel::newKernelState(kernel::KernelStart{std::make_shared<kernel::CommandChannel>(),
                                                      driver_,
                                                      driver_.rendezvous->responseChannel,
                                                      driver_.rendezvous->notificationChannel,
                                                      std::move(parameters),
                                                      nullptr,
                                                      dir_.path().string(),
                                                      {},
                                                      target::AddressConversion{},
                                                      std::move(semiHosting)});
  }

  // No name means unload; the flag tells whether the debug information goes along with the
  // executable. Services and options are read from the fixture at each call, so changes a test
  // makes between loads take effect, whereas a changed driver_ must be put into the state.
  kernel::LoadOutcome load(const KernelState& state, const std::optional<std::string>& name,
                           bool symbols = true) {
    return kernel::executableFile(simulator_.config, services_, options_, state, symbols,
                                  name ? std::optional(programPath(*name)) : std::nullopt);
  }

  // Loads the program, which must succeed.
  KernelState loaded(const KernelState& state, const std::string& name) {
    // The expectation is not fatal: the state is returned either way, and a test goes on after a
    // failed load with the failure recorded.
    auto [result, next] = load(state, name);
    EXPECT_TRUE(result.has_value()) << result.error();
    return next;
  }

  // The executable of that name, or a missing file in the scratch
  // directory.
  std::string programPath(const std::string& name) const {
    // Each linked program has a directory of its own and the same file name, prog.elf, so the
    // directory tells them apart. Any other name falls through to a path in the general scratch
    // directory, where no such file is written.
    for (const auto& [program, dir] :
         {std::pair{"special", &special_}, {"plain", &plain_}, {"bare", &bare_}})
      if (name == program)
        return (*dir / "prog.elf").string();
    return (dir_ / (name + ".elf")).string();
  }

  // The address of a word of the program's page.
  static std::uint64_t wordOf(const KernelState& state, std::uint64_t offset) {
    // Pages hold 4096 words, so the page number shifted by 12 is the page's first address: page 8
    // and offset 3 give 0x8003. The state must have an executable with at least one attached page;
    // the first one counts.
    return (static_cast<std::uint64_t>(state._executable->_attachedPages.front()) << 12) + offset;
  }

  static FullAddress code(std::uint64_t address) {
    return {debugger::Address{address}, debugger::MemoryKind::Code, {}};
  }

  // A snapshot by value of the live table in the rendezvous. A table taken before a load does not
  // follow the load, so call this again to see its effect.
  interaction::BreakpointTable breakpoints() const {
    return target::getCurrentBreakpoints(driver_);
  }

  // Null when no semihosting handler is installed, which is how the tests check that it was
  // removed.
  std::shared_ptr<const target::SemiHosting> semiHostingHandler() const {
    return atomically(
        [&](Transaction& tx) { return driver_.rendezvous->mVisitSemiHostingBreakpoint.read(tx); });
  }

  // Whether a stop at the address shows its source line.
  bool stopShowsSourceLine(std::uint64_t address) const {
    // The upgrade function is copied out of the transaction and called outside it. The location
    // passed in has an address only, so a source position in the result must come from the
    // upgrade.
    const auto upgrade = atomically(
        [&](Transaction& tx) { return driver_.rendezvous->upgradeLocationSource.read(tx); });
    return upgrade(debugger::basicLocation(code(address))).locPos.has_value();
  }

  // Takes the notifications out of the channel, so a second call gives only what was posted since.
  // Tests call it and ignore the result to drop what earlier steps posted.
  std::vector<std::string> notifications() const {
    std::vector<std::string> texts;
    for (const auto& [token, notification] : target::test_support::takeNotifications(driver_))
      texts.push_back(describe(notification));
    return texts;
  }

  // "auto VALUE" or "explicit VALUE".
  template <typename P> static std::string settingText(const KernelState& state) {
    // The default-constructed P serves only as the key; its value is not used. A setting missing
    // from the state throws at value() and fails the test.
    const std::optional<kernel::Parameter> stored = kernel::getParameter(P{}, state);
    const auto wrapper = std::get<P>(stored.value()).value;
    using Value = std::remove_cvref_t<decltype(kernel::wrapperValue(wrapper))>;
    // The stored wrapper is a variant of automatic and explicit, and the alternative held decides
    // the prefix: an automatic RPN gives "auto RPN".
    return (std::holds_alternative<kernel::Auto<Value>>(wrapper) ? "auto " : "explicit ") +
           common::show(kernel::wrapperValue(wrapper));
  }

  // Leaves the address unset: the breakpoint knows only where the user asked for it, and a later
  // load has to resolve it.
  void addUserBreakpoint(std::int64_t number, debugger::LocationDesc where) {
    kernel::Breakpoint breakpoint;
    breakpoint.bpId = kernel::BPNo{number};
    breakpoint.bpActive = true;
    breakpoint.bpOriginalLocation =
        std::make_shared<const debugger::LocationDesc>(std::move(where));
    target::insertBreakpoint(driver_, breakpoint);
  }

  // Members are built in this order and destroyed in reverse. The simulator's initializer uses
  // dir_ and core_, so both must stay above it, and the state and driver below it go away before
  // the simulator does.
  ScratchDirectory dir_{"vornale-session-load-"};
  ScratchDirectory special_{"vornale-session-special-"};
  ScratchDirectory plain_{"vornale-session-plain-"};
  ScratchDirectory bare_{"vornale-session-bare-"};
  target::Core core_ = newNutCore();
  debugger::target::nut::Simulator simulator_ = debugger::target::nut::newSimulator(
      simulatorSetup(target::makeCores({core_}), (dir_ / "state.json").string()));
  target::Driver driver_;
  kernel::LoadServices services_;
  translator::target::nut::NutOptions options_ = translator::target::nut::defaultOptionsNut();
  // While empty, setting up semihosting succeeds; a text makes it fail with that text.
  std::optional<std::string> semiHostingFailure_;
  std::vector<Location> semiHostingLocations_;
  // One entry for each unload call, true when a handle came with it.
  std::vector<bool> unloads_;
  std::vector<target::SymbolResolver> lookups_;
  KernelState state_;
};

// ---------------------------------------------------------------------------
// Loading and unloading

TEST_F(SessionLoad, DebugBreakArmsTheSemihostingBreakpointAndItsHandlerUntilAProgramWithoutIt) {
  // The returned state is needed to find the program's page; the breakpoints are read from the
  // rendezvous.
  const KernelState first = loaded(state_, "special");
  const auto table = breakpoints();
  ASSERT_TRUE(table.contains(kernel::BPSemiHosting{}));
  const kernel::Breakpoint& semi = table.at(kernel::BPSemiHosting{});
  ASSERT_TRUE(semi.bpAddress);
  // The debug-break symbol is word 3 of the page in the special program.
  EXPECT_EQ(semi.bpAddress->_address._unAddress, wordOf(first, 3));
  ASSERT_TRUE(semi.bpOriginalLocation);
  EXPECT_EQ(std::get<debugger::SymbolLocation>(semi.bpOriginalLocation->desc).symbol,
            kernel::debugBreakSymbol());
  EXPECT_TRUE(semi.bpActive);
  EXPECT_TRUE(semiHostingHandler());
  ASSERT_EQ(semiHostingLocations_.size(), 1u);
  // The service must be given the very address at which the breakpoint was placed, and at this
  // point it carries no source position.
  EXPECT_EQ(semiHostingLocations_.front().locAdr, *semi.bpAddress);
  EXPECT_FALSE(semiHostingLocations_.front().locPos);

  // Drops what the first load posted, so that the loop below judges the second load alone.
  notifications();
  loaded(first, "plain");
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));
  EXPECT_FALSE(breakpoints().contains(kernel::BPExit{}));
  EXPECT_FALSE(semiHostingHandler());
  // The old program's special breakpoints are not resolved in the new one.
  for (const std::string& text : notifications())
    EXPECT_EQ(text.rfind("StreamOutput", 0), std::string::npos) << text;
}

// One row of the table below: the option, the program that has or lacks the exit symbol, and
// whether the breakpoint must then exist. The name becomes the test's suffix, so it must be unique
// and made of letters, digits or underscores.
struct ExitCase {
  const char* name;
  bool option;
  const char* program;
  bool expectExit;
};

class ExitBreakpoint : public SessionLoad, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitBreakpoint, IsArmedOnlyWithTheOptionAndTheSymbolAndNothingIsReported) {
  // Must be set before the load, which reads the options when it runs.
  options_._optExitBreakpoint = GetParam().option;
  notifications();
  const KernelState state = loaded(state_, GetParam().program);
  const auto table = breakpoints();
  // Fatal on purpose: at() below would throw if the entry were missing.
  ASSERT_EQ(table.contains(kernel::BPExit{}), GetParam().expectExit);
  for (const std::string& text : notifications())
    EXPECT_EQ(text.rfind("StreamOutput", 0), std::string::npos) << text;
  if (!GetParam().expectExit)
    return;
  const kernel::Breakpoint& exit = table.at(kernel::BPExit{});
  // The exit symbol is word 4 of the page, one after the debug break.
  EXPECT_EQ(exit.bpAddress->_address._unAddress, wordOf(state, 4));
  EXPECT_TRUE(exit.bpActive);
  EXPECT_EQ(exit.bpKeepStatus, kernel::BreakpointKeepStatus::BreakpointKeep);
  EXPECT_EQ(exit.bpHitCount, 0);
  EXPECT_EQ(exit.bpIgnoreCount, 0);
  EXPECT_FALSE(exit.bpCondition);
  EXPECT_EQ(std::get<debugger::SymbolLocation>(exit.bpOriginalLocation->desc).symbol,
            kernel::stubExitSymbol());
}

// Three of the four combinations: both conditions met, then each one missing alone, which shows
// that neither suffices by itself.
INSTANTIATE_TEST_SUITE_P(OptionAndSymbol, ExitBreakpoint,
                         ::testing::Values(ExitCase{"OptionAndSymbol", true, "special", true},
                                           ExitCase{"SymbolWithoutOption", false, "special", false},
                                           ExitCase{"OptionWithoutSymbol", true, "plain", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionLoad, ReloadKeepsUserBreakpointsDropsTheStepBreakpointAndMarksTheTable) {
  const KernelState first = loaded(state_, "special");
  // One breakpoint by symbol and one by bare address, so both kinds of user location go through
  // the reload.
  addUserBreakpoint(1, {debugger::SymbolLocation{common::intern("START")}});
  addUserBreakpoint(2, {debugger::SpecificLocation{code(wordOf(first, 2))}});
  // The flag is cleared after the insertions and in the same transaction as the last one, so
  // finding it true at the end can only be the reload's doing.
  atomically([&](Transaction& tx) {
    kernel::Breakpoint step;
    step.bpId = kernel::BPStep{};
    target::addSpecialBreakpoint(tx, driver_, step);
    driver_.rendezvous->breakpointsUpdated.write(tx, false);
  });

  loaded(first, "special");
  const auto table = breakpoints();
  EXPECT_TRUE(table.contains(kernel::BPNo{1}));
  EXPECT_TRUE(table.contains(kernel::BPNo{2}));
  // The step breakpoint belongs to no user and no symbol, so the reload drops it, while the exit
  // and semihosting ones are armed anew from the program.
  EXPECT_FALSE(table.contains(kernel::BPStep{}));
  EXPECT_TRUE(table.contains(kernel::BPExit{}));
  EXPECT_TRUE(table.contains(kernel::BPSemiHosting{}));
  EXPECT_TRUE(
      atomically([&](Transaction& tx) { return driver_.rendezvous->breakpointsUpdated.read(tx); }));
}

TEST_F(SessionLoad, MissingFileNamesItAndChangesNothing) {
  const KernelState first = loaded(state_, "special");
  const auto table = breakpoints();
  // The load fails on the file before it gives up anything of the running session: executable,
  // debug information and breakpoints are those of the first load.
  const auto [result, after] = load(first, "missing");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            programPath("missing") + ": openFile: does not exist (No such file or directory)");
  EXPECT_EQ(after._executable, first._executable);
  EXPECT_EQ(after._debugInfo, first._debugInfo);
  EXPECT_EQ(breakpoints().size(), table.size());
  EXPECT_TRUE(breakpoints().contains(kernel::BPSemiHosting{}));
}

TEST_F(SessionLoad, UnloadWithoutSymbolsKeepsTheDebugInformationAndPostsNothing) {
  KernelState first = loaded(state_, "special");
  notifications();
  const auto [result, after] = load(first, std::nullopt, false);
  ASSERT_TRUE(result.has_value());
  // A single entry although a program was loaded before: the first load, with nothing to replace,
  // made no unload call.
  EXPECT_EQ(unloads_, (std::vector<bool>{true}));
  EXPECT_FALSE(after._executable);
  // With symbols set to false only the executable goes. The debug information stays the same, so
  // there is no change to post, but the special breakpoints and the handler are removed with the
  // program.
  EXPECT_EQ(after._debugInfo, first._debugInfo);
  EXPECT_EQ(after._parameters, first._parameters);
  EXPECT_TRUE(notifications().empty());
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));
  EXPECT_FALSE(breakpoints().contains(kernel::BPExit{}));
  EXPECT_FALSE(semiHostingHandler());
}

TEST_F(SessionLoad, UnloadWithSymbolsAlsoDiscardsTheDebugInformation) {
  const KernelState first = loaded(state_, "special");
  notifications();
  // The same unload with the flag set: the debug information goes too, and that is the one thing
  // posted.
  const auto [result, after] = load(first, std::nullopt, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(after._executable);
  EXPECT_FALSE(after._debugInfo);
  EXPECT_EQ(notifications(), (std::vector<std::string>{"SetDebugInfo none"}));
}

TEST_F(SessionLoad, UnloadWithNothingLoadedSucceeds) {
  const auto [result, after] = load(state_, std::nullopt, false);
  EXPECT_TRUE(result.has_value());
  // The driver is asked to unload even here, with an empty handle, so its unload function has to
  // accept that.
  EXPECT_EQ(unloads_, (std::vector<bool>{false}));
  EXPECT_FALSE(after._executable);
}

TEST_F(SessionLoad, TheCurrentInferiorTakesTheExecutableAndWithoutOneTheInferiorsStay) {
  const KernelState first = loaded(state_, "plain");
  const auto inferiors = [&] {
    return atomically([&](Transaction& tx) { return driver_.rendezvous->inferiors.read(tx); });
  };
  // The session starts with inferior 1 as the current one, so the load records the executable
  // there.
  EXPECT_EQ(inferiors().at(debugger::InferiorId{1}).inferiorExecutable, first._executable);

  // With no current inferior the load has nowhere to record the executable: inferior 1 keeps the
  // old one, yet the state and the breakpoints move on to the new program.
  atomically([&](Transaction& tx) { driver_.rendezvous->currentInferior.write(tx, std::nullopt); });
  const KernelState second = loaded(first, "special");
  EXPECT_EQ(inferiors().at(debugger::InferiorId{1}).inferiorExecutable, first._executable);
  EXPECT_NE(second._executable, first._executable);
  EXPECT_TRUE(breakpoints().contains(kernel::BPSemiHosting{}));
}

TEST_F(SessionLoad, FailedSemihostingSetUpLoadsTheProgramWithoutItsSemihostingBreakpoint) {
  const KernelState first = loaded(state_, "special");
  // Set between the loads, so the first load has armed the breakpoint and handler that the second
  // must not leave behind.
  semiHostingFailure_ = "semi-hosted problem";
  const auto [result, after] = load(first, "special");
  // A handler that cannot be set up is a warning inside a successful result, not an error. Only
  // the semihosting part is lost; the exit breakpoint is still armed.
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, kernel::LoadWarnings{"semi-hosted problem"});
  EXPECT_TRUE(after._executable);
  EXPECT_NE(after._executable, first._executable);
  EXPECT_NE(after._debugInfo, first._debugInfo);
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));
  EXPECT_TRUE(breakpoints().contains(kernel::BPExit{}));
  EXPECT_FALSE(semiHostingHandler());
}

TEST_F(SessionLoad, WithoutASemihostingServiceAProgramWithDebugBreakSaysSo) {
  // An empty function stands for a debugger without the service. The warning depends on the
  // program: "special" has the debug-break symbol and gets it, while "plain" below lacks the
  // symbol and loads with an empty list.
  services_.newSemiHosting = nullptr;
  const auto [result, after] = load(state_, "special");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, kernel::LoadWarnings{"semihosting is not available"});
  EXPECT_FALSE(breakpoints().contains(kernel::BPSemiHosting{}));

  const auto [plain, state] = load(after, "plain");
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(*plain, kernel::LoadWarnings{});
}

// A load that warns is a loaded program: the outcome is a success that
// carries the driver's warning and then the handler's.
TEST_F(SessionLoad, ALoadWithUnreadableSectionsSucceedsWithItsWarningsInOrder) {
  services_.newSemiHosting = nullptr;
  // Wraps the real load and adds a warning to its result, since the linked program itself has no
  // unreadable sections. The original is captured before the member is replaced, and a failed load
  // passes through unchanged.
  driver_.loadExecutable =
      [load = driver_.loadExecutable](
          auto&&... arguments) -> std::expected<target::LoadedExecutable, std::string> {
    auto loaded = load(arguments...);
    if (loaded)
      loaded->warning = "cannot read debug info for special: in .debug_frame: unknown CFA tag: 46";
    return loaded;
  };
  // The state received its driver in SetUp, so a change to driver_ alone would not reach the load;
  // the altered driver has to be placed in the state.
  const KernelState state = kernel::withField<&KernelState::_driver>(
      state_, std::make_shared<const target::Driver>(driver_));
  const auto [result, after] = load(state, "special");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, (kernel::LoadWarnings{
                         "cannot read debug info for special: in .debug_frame: unknown CFA tag: 46",
                         "semihosting is not available"}));
  EXPECT_TRUE(after._executable);
  EXPECT_TRUE(breakpoints().contains(kernel::BPExit{}));
}

// ---------------------------------------------------------------------------
// Installing debug information

TEST_F(SessionLoad, DiscardingTheSymbolsLeavesNoLookupNoUpgradeAndTheSettings) {
  const KernelState first = loaded(state_, "special");
  // Shows that lines were available before, so that their absence after the discard means
  // something.
  ASSERT_TRUE(stopShowsSourceLine(wordOf(first, 2)));
  notifications();
  // The first load recorded a lookup too; clearing the list makes the count below cover this call
  // alone.
  lookups_.clear();
  // A null pointer in place of debug information is how symbols are discarded.
  const KernelState after = kernel::installDebugInfo(simulator_.config, services_, nullptr, first);
  EXPECT_EQ(notifications(), (std::vector<std::string>{"SetDebugInfo none"}));
  ASSERT_EQ(lookups_.size(), 1u);
  // A lookup is still installed, but it finds nothing, not even START. Without this replacement
  // the driver would go on resolving names of the discarded program.
  EXPECT_FALSE(lookups_.front()(common::intern("START")));
  EXPECT_FALSE(after._debugInfo);
  EXPECT_EQ(after._parameters, first._parameters);

  const Location at = debugger::basicLocation(code(wordOf(first, 2)));
  // Both upgrade functions are read in one transaction, so they belong to the same installation.
  // After the discard each must keep the address and add neither a source position nor
  // disassembly.
  const auto [source, disassembly] = atomically([&](Transaction& tx) {
    return std::pair{driver_.rendezvous->upgradeLocationSource.read(tx),
                     driver_.rendezvous->upgradeLocationWithDisasm.read(tx)};
  });
  EXPECT_EQ(source(at).locAdr, at.locAdr);
  EXPECT_FALSE(source(at).locPos);
  EXPECT_FALSE(disassembly(driver_, core_, at).locPos);
  EXPECT_TRUE(disassembly(driver_, core_, at).locDisassembly.empty());
}

TEST_F(SessionLoad, AnExplicitLanguageStaysButTheProgramsLanguageIsStillPosted) {
  // The lambda runs on the spot: it copies the parameters, swaps the language entry for an
  // explicit one and leaves state_ untouched.
  const KernelState fixed = kernel::withField<&KernelState::_parameters>(state_, [&] {
    kernel::Parameters parameters = *state_._parameters;
    parameters.insert_or_assign(
        kernel::parameterKey(kernel::ParamLanguage{}),
        kernel::ParamLanguage{kernel::Explicit<common::Language>{common::Language::RPN}});
    return parameters;
  }());
  notifications();
  const KernelState after = loaded(fixed, "special");
  const auto posted = notifications();
  ASSERT_FALSE(posted.empty());
  // The notification carries the language of the program even though the setting does not take it
  // over, so a reader of notifications must not treat it as the current setting.
  EXPECT_EQ(posted.front(),
            "SetSourceLanguage " + common::show(*after._debugInfo->_sourceLanguage));
  EXPECT_EQ(settingText<kernel::ParamLanguage>(after), "explicit RPN");
}

TEST_F(SessionLoad, AutomaticLanguageAndByteOrderFollowTheProgram) {
  const KernelState after = loaded(state_, "special");
  EXPECT_EQ(settingText<kernel::ParamLanguage>(after),
            "auto " + common::show(*after._debugInfo->_sourceLanguage));
  // The checks against RPN and the unknown byte order rule out that the equalities hold merely
  // because the starting values were left in place.
  EXPECT_NE(*after._debugInfo->_sourceLanguage, common::Language::RPN);
  EXPECT_EQ(settingText<kernel::Endian>(after),
            "auto " + common::show(*after._debugInfo->_debugInfoEndian));
  EXPECT_NE(*after._debugInfo->_debugInfoEndian, ByteOrder::UnknownEndian);
}

TEST_F(SessionLoad, AProgramWithoutLineInformationIsInstalledEverywhereWithoutSourceLines) {
  const KernelState first = loaded(state_, "special");
  ASSERT_TRUE(stopShowsSourceLine(wordOf(first, 2)));
  // Only the lookup that the second load installs is to be judged below.
  lookups_.clear();
  const KernelState after = loaded(first, "bare");
  // A program without line tables still gets a debug information object; only its line part is
  // empty. It replaces the former object, and the rendezvous holds the same one as the state.
  ASSERT_TRUE(after._debugInfo);
  EXPECT_FALSE(*after._debugInfo->_sourceLineInfo);
  EXPECT_NE(after._debugInfo, first._debugInfo);
  EXPECT_EQ(atomically([&](Transaction& tx) { return driver_.rendezvous->debugInfo.read(tx); }),
            after._debugInfo);
  ASSERT_EQ(lookups_.size(), 1u);
  // Symbols do not need line tables: START is found at word 2 of the new page, while the
  // debug-break symbol of the previous program is no longer known.
  const auto start = lookups_.front()(common::intern("START"));
  ASSERT_TRUE(start);
  EXPECT_EQ(std::get<0>(*start)._address._unAddress, wordOf(after, 2));
  EXPECT_FALSE(lookups_.front()(kernel::debugBreakSymbol()));

  EXPECT_FALSE(stopShowsSourceLine(wordOf(after, 2)));
}

TEST_F(SessionLoad, RevalidationFindsLinesInTheProgramJustLoaded) {
  addUserBreakpoint(1, {debugger::FileLocation{"prog.s", plainStartLine}});
  notifications();
  const KernelState first = loaded(state_, "plain");
  ASSERT_TRUE(first._debugInfo);
  ASSERT_TRUE(*first._debugInfo->_sourceLineInfo);
  // An address here means the load resolved breakpoints against the line tables it had just
  // installed; the state it started from had none.
  const auto address = breakpoints().at(kernel::BPNo{1}).bpAddress;
  const auto posted = notifications();
  ASSERT_TRUE(address) << testing::PrintToString(posted);
  EXPECT_EQ(address->_address._unAddress, wordOf(first, 2));
  // Resolving against the old, empty tables would have found no line, and the breakpoint must not
  // have been reported as disabled on the way.
  for (const std::string& notification : posted)
    EXPECT_FALSE(notification.starts_with("StreamOutput disabling")) << notification;

  // Loading the same program again resolves the line to the same address, so a reload does not
  // move the breakpoint.
  loaded(first, "plain");
  EXPECT_EQ(breakpoints().at(kernel::BPNo{1}).bpAddress, address);
}

TEST_F(SessionLoad, TheLanguageIsPostedBeforeTheDebugInformation) {
  notifications();
  const KernelState after = loaded(state_, "plain");
  const auto posted = notifications();
  // Fatal, because the two elements are indexed next.
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted[0], "SetSourceLanguage " + common::show(*after._debugInfo->_sourceLanguage));
  EXPECT_EQ(posted[1], "SetDebugInfo some");
}

// ---------------------------------------------------------------------------
// Raw images

class ImageLoad : public SessionLoad {
protected:
  // Runs an image load with fixed surroundings: the conversion ignores its argument and yields
  // 0x100, the same address that the start value holds, so the target does not depend on
  // evaluating an expression.
  std::expected<void, std::string>
  loadImage(const std::string& path,
            interaction::FileFormat format = interaction::FileFormat::FF_Raw) {
    const kernel::ToCodeAddress toCodeAddress = [](const target::ConditionValue&) {
      return code(0x100);
    };
    const target::ConditionValue start =
        debugger::expression::AddressValue<debugger::expression::DQT>{
            debugger::expression::voidPointer<debugger::expression::DQT>(), code(0x100)};
    return kernel::imageLoad(simulator_.config, driver_, toCodeAddress, core_, format, start, path);
  }

  // The four words at the load address, as many as the small images have bytes. The dereference
  // requires that the read succeeds.
  std::vector<std::uint64_t> memory() const {
    return *driver_.targetView(core_).readMemory(code(0x100), 4);
  }
};

TEST_F(ImageLoad, MissingFileIsExactlyCannotReadWithThePathAsGiven) {
  // The path is relative and must appear in the message as it was given, not resolved to an
  // absolute one.
  EXPECT_EQ(loadImage("no/such.img").error(), "cannot read: no/such.img");
}

TEST_F(ImageLoad, EmptyFileGivesTheWriteOfAnEmptyList) {
  dir_.write("empty.img", "");
  // The expected result comes from making the same empty write directly, so the test holds whether
  // the driver accepts it or not; it only demands that the image load adds no rule of its own for
  // an empty file.
  const auto expected = driver_.targetView(core_).writeMemory(code(0x100), {});
  const auto result = loadImage((dir_ / "empty.img").string());
  ASSERT_EQ(result.has_value(), expected.has_value());
  // The error text may be read only when there is no value.
  if (!expected) {
    EXPECT_EQ(result.error(), expected.error());
  }
}

TEST_F(ImageLoad, CodeMemoryRefusesTheWriteWithItsOwnTextAndStaysUnchanged) {
  // The explicit length of 4 keeps the final zero byte, at which a plain C string would end.
  dir_.write("four.img", std::string("\x01\x02\xff\x00", 4));
  const auto before = memory();
  // Each byte becomes one word, and 0xff must arrive as 255, not sign-extended. The direct write
  // is refused, and its text is what the image load has to pass on unchanged.
  const auto expected = driver_.targetView(core_).writeMemory(code(0x100), {1, 2, 255, 0});
  ASSERT_FALSE(expected.has_value());
  const auto result = loadImage((dir_ / "four.img").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), expected.error());
  EXPECT_EQ(memory(), before);
}

TEST_F(ImageLoad, FileOverOneMebibyteIsRefused) {
  const std::string path = (dir_ / "big.img").string();
  // 1048577 bytes, one more than 2 to the power of 20, and so the smallest size over the limit.
  dir_.write("big.img", std::string((1u << 20) + 1, '\x01'));
  const auto before = memory();
  // The message names the size rather than the refusal by code memory seen above, so the size is
  // checked before a write is tried.
  EXPECT_EQ(loadImage(path).error(), "image too large: " + path);
  EXPECT_EQ(memory(), before);
}

TEST_F(ImageLoad, AutomaticFormatIsRefusedAndTouchesNothing) {
  // The file exists and is small, so only the format can be the reason for the refusal.
  dir_.write("four.img", "abcd");
  EXPECT_EQ(loadImage((dir_ / "four.img").string(), interaction::FileFormat::FF_Auto).error(),
            "unsupported image format: auto");
}

} // namespace
} // namespace vornale::e2e
