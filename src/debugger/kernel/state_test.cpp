/*
 * Checks the kernel state as a value: how a fresh one starts, how one field is replaced while the
 * others stay shared, and how printed values are numbered. Further tests follow messages and
 * settings through the driver's rendezvous, such as Lua errors and step commands. The last part
 * puts real pipe and file handles into the semihosting cell and closes them, once at rest and once
 * while another thread is blocked reading the terminal. Most checks compare shared pointers, so
 * equality there means the same object and not merely equal contents.
 */
#include "debugger/kernel/state.hpp"

#include "common/show.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include "debugger/expression/type_system.hpp"
#include "platform/host_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using interaction::Stream;
using target::test_support::newDriver;
using target::test_support::takeNotifications;

// Keys each entry by its kind; when two entries have the same key, the later one wins.
Parameters settings(const std::vector<Parameter>& entries) {
  Parameters parameters;
  for (const Parameter& entry : entries)
    parameters.insert_or_assign(parameterKey(entry), entry);
  return parameters;
}

lua::DormantPlugin dormant(std::string name) { return {std::move(name), {}}; }

// The session interpreter goes into the driver, where a print that names no interpreter of its own
// finds it. Two dormant plugins are always present.
KernelState freshState(const Parameters& parameters,
                       interaction::Interpreter session = interaction::Interpreter::Console) {
  target::Driver driver = newDriver(session);
  // Copied before the move below, since the driver gives up its rendezvous there while the start
  // record still needs both channels.
  auto responses = driver.rendezvous->responseChannel;
  auto notifications = driver.rendezvous->notificationChannel;
  return newKernelState(KernelStart{
      std::make_shared<CommandChannel>(),
      std::move(driver),
      std::move(responses),
      std::move(notifications),
      parameters,
      nullptr,
      "/home/u",
      {dormant("branch-coverage"), dormant("other")},
      target::AddressConversion{},
      std::make_shared<LockedCell<target::SemiHostingState>>(target::SemiHostingState{})});
}

KernelState freshState() { return freshState(settings({LuaErrors{Stream::ConsoleStream}})); }

// A value of its own: each call makes another.
std::shared_ptr<const RecordedValue> recorded() {
  // The contents are the same each time, so tests tell values apart by pointer alone.
  return std::make_shared<const RecordedValue>(
      expression::IntegralValue<target::TargetRegister, expression::DQT>{
          std::nullopt, expression::voidType(), 0});
}

// Starting at one leaves zero free as the number of a print that is not recorded.
TEST(NewKernelState, StartsEverySupplyAtOne) {
  const KernelState state = freshState();
  EXPECT_EQ(state._valueCounter.first(), 1);
  EXPECT_EQ(state._breakpointCounter.first(), BPNo{1});
  EXPECT_EQ(state._nextLuaInstance.first(), lua::LuaId{1});
}

TEST(NewKernelState, HoldsNothingYet) {
  const KernelState state = freshState();
  // The containers are dereferenced here, so a fresh state must hold empty ones and not null
  // pointers, while the program, executable and addresses are truly absent.
  EXPECT_TRUE(state._valueHistory->empty());
  EXPECT_TRUE(state._luaInstances->empty());
  EXPECT_TRUE(state._luaVariables->empty());
  EXPECT_TRUE(state._latestRegisterValues->empty());
  EXPECT_TRUE(state._activePlugins->empty());
  EXPECT_TRUE(state._programArguments->empty());
  EXPECT_TRUE(state._runningScripts->empty());
  EXPECT_TRUE(state._extraConsoleCommands->read().empty());
  EXPECT_FALSE(state._debugInfo);
  EXPECT_FALSE(state._executable);
  EXPECT_FALSE(state._remoteAddress);
  EXPECT_FALSE(state._lastDefinedBreakpoints);
  EXPECT_FALSE(state._inferiorTTY);
  EXPECT_EQ(state._homeDir, "/home/u");
  // Covers an empty line, a single letter and a partial command with an argument; the initial
  // completer offers nothing for them.
  for (const std::string typed : {"", "b", "break ma"})
    EXPECT_TRUE(state._completerFunction(typed).empty()) << typed;
}

TEST(NewKernelState, KeysDormantPluginsByName) {
  const KernelState state = freshState();
  ASSERT_EQ(state._dormantPlugins->size(), 2u);
  EXPECT_EQ(state._dormantPlugins->at("branch-coverage").dpluginName, "branch-coverage");
  EXPECT_EQ(state._dormantPlugins->at("other").dpluginName, "other");
}

// The state holds the driver's own channels and not copies, so what is posted through one is seen
// through the other.
TEST(NewKernelState, SharesTheRendezvousChannels) {
  const KernelState state = freshState();
  EXPECT_EQ(state._responseChannel, state._driver->rendezvous->responseChannel);
  EXPECT_EQ(state._notificationChannel, state._driver->rendezvous->notificationChannel);
}

// A changed state is a new record beside the old one, which must keep its former value. Checking
// the fields one by one catches a copy that drops or rebuilds a field; a new field in the state
// needs a line here as well.
TEST(WithField, ReplacesOneFieldAndSharesEveryOther) {
  const KernelState old = freshState();
  const KernelState changed =
      withField<&KernelState::_latestRegisterValues>(old, RegisterValues{{3, 0x2a}});

  EXPECT_EQ(*changed._latestRegisterValues, (RegisterValues{{3, 0x2a}}));
  EXPECT_TRUE(old._latestRegisterValues->empty());

  EXPECT_EQ(changed._commandChannel, old._commandChannel);
  EXPECT_EQ(changed._remoteAddress.has_value(), old._remoteAddress.has_value());
  EXPECT_EQ(changed._driver, old._driver);
  EXPECT_EQ(changed._responseChannel, old._responseChannel);
  EXPECT_EQ(changed._notificationChannel, old._notificationChannel);
  EXPECT_EQ(changed._valueCounter, old._valueCounter);
  EXPECT_EQ(changed._valueHistory, old._valueHistory);
  EXPECT_EQ(changed._breakpointCounter, old._breakpointCounter);
  EXPECT_EQ(changed._lastDefinedBreakpoints, old._lastDefinedBreakpoints);
  EXPECT_EQ(changed._debugInfo, old._debugInfo);
  EXPECT_EQ(changed._executable, old._executable);
  EXPECT_EQ(changed._programArguments, old._programArguments);
  EXPECT_EQ(changed._parameters, old._parameters);
  EXPECT_EQ(changed._inferiorTTY, old._inferiorTTY);
  EXPECT_EQ(changed._variables, old._variables);
  EXPECT_EQ(changed._luaVariables, old._luaVariables);
  EXPECT_EQ(changed._homeDir, old._homeDir);
  EXPECT_EQ(changed._runningScripts, old._runningScripts);
  EXPECT_EQ(changed._luaLogError, old._luaLogError);
  EXPECT_EQ(changed._luaInstances, old._luaInstances);
  EXPECT_EQ(changed._nextLuaInstance, old._nextLuaInstance);
  EXPECT_EQ(changed._extraConsoleCommands, old._extraConsoleCommands);
  EXPECT_EQ(changed._dormantPlugins, old._dormantPlugins);
  EXPECT_EQ(changed._activePlugins, old._activePlugins);
  // Function objects cannot be compared with each other, so these two are checked for still being
  // empty, as they were in the fresh state.
  EXPECT_FALSE(changed._addressConversion.addressToNumber);
  EXPECT_FALSE(changed._addressConversion.numberToCodeAddress);
  // The stored function is compared through its target. The pointer to the target is null when the
  // function holds another type, so it is tested before it is dereferenced.
  ASSERT_NE(changed._completerFunction.target<decltype(&noCompletions)>(), nullptr);
  EXPECT_EQ(*changed._completerFunction.target<decltype(&noCompletions)>(), &noCompletions);
  EXPECT_EQ(changed._semiHostingState, old._semiHostingState);
}

// The function receives the vector and not the shared pointer around it, and returns a plain
// vector that the new state then wraps. It works on a copy, so the old state's arguments stay
// empty.
TEST(ModifyField, GivesTheFunctionTheElementOfASharedField) {
  const KernelState old = freshState();
  const KernelState changed = modifyField<&KernelState::_programArguments>(
      old, [](const std::vector<std::string>& arguments) {
        std::vector<std::string> more = arguments;
        more.push_back("-v");
        return more;
      });
  EXPECT_EQ(*changed._programArguments, std::vector<std::string>{"-v"});
  EXPECT_TRUE(old._programArguments->empty());
  EXPECT_EQ(changed._parameters, old._parameters);
}

// The largest number can still be handed out, and asking for the rest after it is no error. The
// error comes when the exhausted supply is used, which avoids overflowing the signed number.
TEST(NumberSupply, EndsAtTheLargestNumber) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  const NumberSupply<std::int64_t> last(largest);
  EXPECT_EQ(last.first(), largest);
  const NumberSupply<std::int64_t> exhausted = last.rest();
  EXPECT_TRUE(internalErrorOf([&] { return exhausted.first(); }));
  EXPECT_TRUE(internalErrorOf([&] { return exhausted.rest(); }));
}

// Each call must get the state returned by the one before it; reusing the first state would give
// the number 1 again. After two prints the supply stands at 3.
TEST(ValueHistory, ConsolePrintsAreNumberedFromOne) {
  const auto first = recorded();
  const auto second = recorded();
  auto [one, afterFirst] =
      addValueToHistory(freshState(), first, interaction::Interpreter::Console);
  auto [two, afterSecond] =
      addValueToHistory(afterFirst, second, interaction::Interpreter::Console);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(two, 2);
  EXPECT_EQ(*afterSecond._valueHistory, (ValueHistory{{1, first}, {2, second}}));
  EXPECT_EQ(afterSecond._valueCounter.first(), 3);
}

// The history and the counter are the same objects as before, so no number is lost: the next
// console print still gets 1.
TEST(ValueHistory, AMachineInterfacePrintGetsZeroAndConsumesNothing) {
  const KernelState fresh = freshState();
  auto [zero, afterMI] = addValueToHistory(fresh, recorded(), interaction::Interpreter::MI);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(afterMI._valueHistory, fresh._valueHistory);
  EXPECT_EQ(afterMI._valueCounter, fresh._valueCounter);
  EXPECT_EQ(addValueToHistory(afterMI, recorded(), interaction::Interpreter::Console).first, 1);
}

// Passing no interpreter falls back to the one in the driver, so the same call gives 0 in one
// session and 1 in the other.
TEST(ValueHistory, WithoutAnInterpreterTheSessionsDecides) {
  const Parameters parameters = settings({});
  EXPECT_EQ(addValueToHistory(freshState(parameters, interaction::Interpreter::MI), recorded(),
                              std::nullopt)
                .first,
            0);
  EXPECT_EQ(addValueToHistory(freshState(parameters, interaction::Interpreter::Console), recorded(),
                              std::nullopt)
                .first,
            1);
}

// An empty history gives no value instead of an error. With two entries the pointer check proves
// that the second value is returned, because both values have equal contents.
TEST(ValueHistory, LatestValueIsTheLastRecorded) {
  const KernelState fresh = freshState();
  EXPECT_FALSE(latestValueInHistory(fresh));
  const auto second = recorded();
  const KernelState once =
      addValueToHistory(fresh, recorded(), interaction::Interpreter::Console).second;
  const KernelState twice =
      addValueToHistory(once, second, interaction::Interpreter::Console).second;
  const auto latest = latestValueInHistory(twice);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->first, 2);
  EXPECT_EQ(latest->second, second);
}

TEST(LuaErrorPoster, PostsTheErrorWithNoTokenWhenAStreamIsSet) {
  const target::Driver driver = newDriver();
  postLuaLogError(*driver.rendezvous->notificationChannel, Stream::LogStream, lua::LuaId{4},
                  "boom");
  const auto posted = takeNotifications(driver);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, interaction::noToken);
  const auto* error = std::get_if<interaction::LuaLogError>(&posted[0].second.notification);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->stream, Stream::LogStream);
  EXPECT_EQ(error->instance, lua::LuaId{4});
  EXPECT_EQ(error->text, "boom");
}

TEST(LuaErrorPoster, PostsNothingWithoutAStream) {
  const target::Driver driver = newDriver();
  postLuaLogError(*driver.rendezvous->notificationChannel, std::nullopt, lua::LuaId{4}, "boom");
  EXPECT_TRUE(takeNotifications(driver).empty());
}

// A setting that is present but holds no stream and a setting that is missing altogether both
// silence the logger. Each case gets its own state, so notifications from one cannot be counted in
// the next.
TEST(NewKernelState, TheLuaErrorLoggerFollowsTheLuaErrorsSetting) {
  const struct Case {
    Parameters parameters;
    std::size_t posted;
  } cases[] = {
      {settings({LuaErrors{Stream::ConsoleStream}}), 1},
      {settings({LuaErrors{std::nullopt}}), 0},
      {settings({}), 0},
  };
  for (const Case& c : cases) {
    const KernelState state = freshState(c.parameters);
    // The logger sits in a cell: it is read out first and then called with the instance and the
    // text.
    state._luaLogError->read()(lua::LuaId{2}, "bad");
    const auto posted = takeNotifications(*state._driver);
    EXPECT_EQ(posted.size(), c.posted);
  }
}

// The second call leaves one command, not three, and the false flag shows that it is the new one
// and not a leftover.
TEST(SetStepCommands, ReplacesTheList) {
  const target::Driver driver = newDriver();
  setStepCommands(driver, {interaction::Continue{true}, interaction::Continue{true}});
  setStepCommands(driver, {interaction::Continue{false}});
  const auto commands =
      atomically([&](Transaction& tx) { return driver.rendezvous->stepCommands.read(tx); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_FALSE(std::get<interaction::Continue>(commands[0].command).all);
}

TEST(SetTargetDevice, RecordsTheAddress) {
  const KernelState state = setTargetDevice(freshState(), interaction::RemoteDevice{"/dev/ttyS0"});
  ASSERT_TRUE(state._remoteAddress);
  EXPECT_EQ(common::show(*state._remoteAddress), "/dev/ttyS0");
}

TEST(InterruptLua, SetsTheStopCell) {
  lua::KeptLuaState instance;
  // The stop flag is an atomic behind a shared pointer, so the running instance and the thread
  // that interrupts it can use the same one.
  instance.luaStop = std::make_shared<std::atomic<bool>>(false);
  interruptLua(instance);
  EXPECT_TRUE(instance.luaStop->load());
}

// Names are compared in interned form, so a changed spelling would no longer match the program's
// symbols.
TEST(SpecialSymbols, AreTheExitStubAndTheDebugBreak) {
  EXPECT_EQ(stubExitSymbol(), common::intern("_Stub_exit"));
  EXPECT_EQ(debugBreakSymbol(), common::intern("_DebugBreak"));
}

// ---------------------------------------------------------------------------
// Closing the semihosted files

// A session record whose semihosting state reads its terminal from a pipe
// (written at `typed`) and holds two host files, 2 and 3, on /dev/null.
struct SemihostedSession {
  SemihostedSession() {
    int ends[2];
    if (::pipe(ends) != 0)
      throw std::runtime_error("pipe");
    typed = ends[1];
    // The read end goes to the host file, and the write end stays with this record. A terminal
    // read therefore blocks until a test writes a character or interrupts it.
    auto terminal = std::make_shared<platform::HostFile>(ends[0], "tty");
    // The interrupt is the one in this state's own rendezvous. That link lets closing the files
    // reach a read that is blocked on this terminal.
    target::SemiHostingState semihosting = target::newSemiHostingState(
        terminal, [](const std::string&) {}, state._driver->rendezvous->semiHostingInterrupt);
    for (const std::int64_t number : {2, 3}) {
      // The handle is kept in files as well as in the descriptor, so a test can still ask whether
      // it is open after the descriptor has been removed from the cell.
      files.push_back(platform::HostFile::open("/dev/null", O_RDONLY));
      semihosting._fileDescriptors.emplace(number, std::make_shared<const target::FileDescriptor>(
                                                       target::hostFileDescriptor(files.back())));
    }
    // The cell already holds the state made with the kernel record. The comma operator takes that
    // one out and drops it before the new one is put in.
    state._semiHostingState->put((state._semiHostingState->take(), std::move(semihosting)));
  }
  // Closes the write end, which no host file owns. Copying is ruled out because two records would
  // close the same descriptor twice.
  ~SemihostedSession() { ::close(typed); }
  SemihostedSession(const SemihostedSession&) = delete;
  SemihostedSession& operator=(const SemihostedSession&) = delete;

  // Reads one character of the terminal through descriptor 0, with the
  // cell held as a read request holds it. Readers use no type.
  std::expected<std::vector<std::uint64_t>, std::string> readTerminal() const {
    const expression::DQT v = expression::voidType();
    // The reader's signature demands a type system, so void stands in each place.
    const expression::TypeSystem types{v, v, v, v, v, v, v, v, v};
    // The cell stays held for as long as the read blocks, so anyone else who needs the state has
    // to wait until the read ends.
    return state._semiHostingState->with([&](const target::SemiHostingState& s) {
      return s._fileDescriptors.at(target::stdinDescriptor)->readFunction(types, s.mTty, 1);
    });
  }

  KernelState state = freshState();
  // Set in the constructor body once the pipe exists; state is initialised before that body runs,
  // which the body relies on.
  int typed = -1;
  std::vector<target::HostHandle> files;
};

// Descriptors 2 and 3 leave the table and their handles are closed, while 0 and 1 and the terminal
// remain usable. The kept handles show that the files were really closed and not just forgotten.
TEST(CloseSemiHostedFiles, ClosesTheHostFilesInTheCellAndKeepsTheStandardStreams) {
  const SemihostedSession session;
  closeSemiHostedFiles(session.state);
  const auto [numbers, terminal] =
      session.state._semiHostingState->with([](const target::SemiHostingState& s) {
        // The numbers are copied out while the cell is held, and the comparison happens after it
        // has been released.
        std::vector<std::int64_t> kept;
        for (const auto& [number, descriptor] : s._fileDescriptors)
          kept.push_back(number);
        return std::pair(kept, s.mTty);
      });
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{0, 1}));
  EXPECT_TRUE(terminal && terminal->isOpen());
  for (const target::HostHandle& file : session.files)
    EXPECT_FALSE(file->isOpen());
}

TEST(CloseSemiHostedFiles, EndsATerminalReadThatHoldsTheCellAndLetsTheNextOneWait) {
  const SemihostedSession session;
  auto reading = std::async(std::launch::async, [&] { return session.readTerminal(); });
  // Gives the reader time to take the cell and block on the empty pipe, so that the close below
  // meets a read in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto closing = std::async(std::launch::async, [&] { closeSemiHostedFiles(session.state); });
  // The reader holds the cell and no input arrives, so a close that simply waited for the cell
  // would never finish. The limit turns such a hang into a failed check.
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The blocked read comes back as an error value and not as an exception, with the terminal's
  // name in the text.
  const auto interrupted = reading.get();
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error(), "tty: read: interrupted (Interrupted system call)");
  // The interrupt is cleared: the next read waits for input and gets it.
  ASSERT_EQ(::write(session.typed, "z", 1), 1);
  // An interrupt left set would end this read at once with an error, although the character is
  // already waiting in the pipe.
  EXPECT_EQ(session.readTerminal(), (std::vector<std::uint64_t>{'z'}));
}

} // namespace
} // namespace vornale::debugger::kernel
