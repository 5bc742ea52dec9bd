/*
 * Runs setParameter and autoEndianness against kernel states built in memory and checks both the
 * answer and the settings map that comes back. A table of cases changes each setting once or more
 * and compares the whole map before and after, so a stray change to another entry shows too.
 * Settings with effects outside the map get tests of their own, with temporary directories,
 * pseudo-terminals and log files. Those tests read the effect back through the process directory,
 * the semihosting state, the terminal's other end or the posted notifications. The working
 * directory tests move the whole process, so their fixture puts it back afterwards.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace state_set_parameter_test {
namespace {

namespace fs = std::filesystem;
using ByteOrder = translator::clang::Endian;
using interaction::Stream;

// The settings as kernel creation stores them, with a working directory
// that the tests name.
Parameters creationSettings(const std::string& workingDirectory = "/work/d") {
  // The automatic byte order starts as big endian while targetConfig says little endian, so a test
  // can tell a newly determined value from the one left over from creation. ShowLogging has no
  // entry here, so storing it adds a key instead of replacing one.
  return parameterMap({
      Interpreter{interaction::Interpreter::Console}, WorkingDirectory{workingDirectory},
      InferiorTTY{""}, PageHeight{0}, NonStop{false}, Pagination{true}, Prompt{"(tavrel) "},
      MIAsync{true}, AutoSOLibAdd{true}, Directories{basicSearchPath},
      SharedLibraryPaths{emptySearchPath}, StopOnSOLibEvents{0}, BreakpointPending{std::nullopt},
      PythonPrintStack{false}, DetachOnFork{true}, PrintObject{false}, SevenbitStrings{false},
      Endian{Auto<ByteOrder>{ByteOrder::BigEndian}},
      HostCharset{Auto<expression::Encoding>{expression::encodingUTF8}},
      TargetCharset{Auto<expression::Encoding>{expression::encodingUTF8}},
      TargetWideCharset{Auto<expression::Encoding>{expression::encodingUTF32}},
      ParamLanguage{Auto<common::Language>{common::Language::Assembly}}, LuaErrors{std::nullopt},
      Architecture{Auto<translator::clang::Arch>{translator::clang::Arch::ArchNone}},
      Logging{false}, LoggingOverwrite{false}, LoggingCommands{true}, LogFile{"/work/d/tavrel.log"},
      StopLineCountBefore{4}, StopLineCountAfter{5}, StopLineMixedDisassembly{0}});
}

KernelState stateWith(const Parameters& parameters, target::HostHandle terminal = nullptr) {
  target::Driver driver = target::test_support::newDriver();
  // Both channels are copied out first, because the driver is moved into KernelStart below.
  auto responses = driver.rendezvous->responseChannel;
  auto notifications = driver.rendezvous->notificationChannel;
  // The terminal is copied here and moved further down, so the semihosting state and the kernel
  // start out with the same handle.
  auto semihosting = std::make_shared<LockedCell<target::SemiHostingState>>(
      target::SemiHostingState{terminal, {}});
  return newKernelState(KernelStart{std::make_shared<CommandChannel>(),
                                    std::move(driver),
                                    std::move(responses),
                                    std::move(notifications),
                                    parameters,
                                    std::move(terminal),
                                    "/home/u",
                                    {},
                                    target::AddressConversion{},
                                    std::move(semihosting)});
}

DebuggerConfig targetConfig() {
  DebuggerConfig config;
  // The shared configuration is const, so a changed copy is made and wrapped again.
  auto asConfig = *config.asConfig;
  asConfig.endian = ByteOrder::LittleEndian;
  config.asConfig = std::make_shared<const decltype(asConfig)>(std::move(asConfig));
  return config;
}

// No setting of these tests reaches the target's code.
const StopDisassembly targetDisassembly{};

// Each change runs with the same little endian configuration and an empty disassembly, so
// differences between tests come from the setting and the state.
SetParameterResult change(const Parameter& parameter, KernelState state) {
  return setParameter(targetConfig(), targetDisassembly, parameter, std::move(state));
}

// The entry's value as text; automatic values show the value they carry.
std::string entryText(const Parameter& parameter) {
  const std::string value = std::visit(
      [](const auto& p) -> std::string {
        using P = std::decay_t<decltype(p)>;
        // The combined logging setting is spelled out by hand: its three flags become the digits 0
        // or 1, followed by the file path.
        if constexpr (std::is_same_v<P, ShowLogging>)
          return std::to_string(p.logging) + std::to_string(p.overwrite) +
                 std::to_string(p.commands) + p.logFile;
        else if constexpr (std::is_same_v<P, Logging> || std::is_same_v<P, LoggingOverwrite> ||
                           std::is_same_v<P, LoggingCommands> || std::is_same_v<P, LogFile>)
          return parameterValue(Parameter{p});
        else
          return prettyParameterValue(Parameter{p});
      },
      parameter);
  // The key's position goes in front so that equal values under different keys still give
  // different texts.
  return std::to_string(parameterKey(parameter).position) + ": " + value;
}

// The texts follow the map's own order, so two lists can be compared entry by entry.
std::vector<std::string> entryTexts(const KernelState& state) {
  std::vector<std::string> texts;
  for (const auto& [key, parameter] : *state._parameters)
    texts.push_back(entryText(parameter));
  return texts;
}

// The texts of the entries with `changed` stored.
std::vector<std::string> entryTextsWith(const KernelState& state, const Parameter& changed) {
  // Changes a copy, which makes the expected list independent of storeParameter. The state passed
  // in stays usable as the "before" side of a comparison.
  Parameters expected = *state._parameters;
  expected.insert_or_assign(parameterKey(changed), changed);
  std::vector<std::string> texts;
  for (const auto& [key, parameter] : expected)
    texts.push_back(entryText(parameter));
  return texts;
}

// Just the key of `left` counts; its value is not looked at.
KernelState withoutEntry(KernelState state, const Parameter& left) {
  return modifyField<&KernelState::_parameters>(std::move(state), [&](const Parameters& stored) {
    Parameters fewer = stored;
    fewer.erase(parameterKey(left));
    return fewer;
  });
}

// Writes the map directly, past the checks in setParameter. That is how a case can start from
// asynchronous mode off, a state that setParameter refuses to switch to.
KernelState withEntry(KernelState state, const Parameter& entry) {
  return modifyField<&KernelState::_parameters>(std::move(state), [&](const Parameters& stored) {
    Parameters more = stored;
    more.insert_or_assign(parameterKey(entry), entry);
    return more;
  });
}

// A loaded program whose debug information says its byte order.
KernelState withProgram(KernelState state, ByteOrder order) {
  auto info = std::make_shared<ProgramDebugInfo>();
  // determinedEndian dereferences this pointer whenever debug information is present, so it has to
  // be set. The line information below is likewise a real pointer, but to an empty optional.
  info->_debugInfoEndian = std::make_shared<const ByteOrder>(order);
  info->_sourceLineInfo = std::make_shared<const std::optional<info::SourceLineInfo>>();
  state._debugInfo = std::move(info);
  return state;
}

// With `refusal` and `stored` both absent, the change must succeed and still leave the map alone,
// as for the automatic language. `prepare` turns the freshly created state into the one the case
// starts from.
struct ChangeCase {
  std::string name;
  std::function<KernelState(KernelState)> prepare;
  Parameter given;
  // Absent: success.
  std::optional<std::string> refusal;
  // What the map holds under the key afterwards; absent: the map is
  // unchanged.
  std::optional<Parameter> stored;
};

KernelState asCreated(KernelState state) { return state; }

std::vector<ChangeCase> changeCases() {
  using Enc = expression::Encoding;
  // Several rows show a derived value. The search path $cwd, /src, /src loses its duplicate and
  // gains the missing $cdir at the end, while an empty one becomes $cdir, $cwd. Shared library
  // paths keep their duplicates. An automatic byte order asked for as PDP is stored as little
  // endian without a program, from the configuration; with a PDP program loaded, a request for
  // little endian is stored as PDP. The log path ~/logs/../y.log becomes /home/u/y.log, with the
  // home expanded and the ".." resolved.
  return {
      {"InterpreterToItsValue", asCreated, Interpreter{interaction::Interpreter::Console},
       "interpreter not allowed to change", std::nullopt},
      {"InterpreterToTheOther", asCreated, Interpreter{interaction::Interpreter::MI},
       "interpreter not allowed to change", std::nullopt},
      {"InferiorTTYEmpty", asCreated, InferiorTTY{""}, std::nullopt, InferiorTTY{""}},
      {"PageHeight", asCreated, PageHeight{24}, std::nullopt, PageHeight{24}},
      {"NonStop", asCreated, NonStop{true}, std::nullopt, NonStop{true}},
      {"Pagination", asCreated, Pagination{false}, std::nullopt, Pagination{false}},
      {"Prompt", asCreated, Prompt{"> "}, std::nullopt, Prompt{"> "}},
      {"MIAsyncToItsValue", asCreated, MIAsync{true}, std::nullopt, MIAsync{true}},
      {"MIAsyncOnToOff", asCreated, MIAsync{false},
       "turning off target asynchronous mode is not supported", std::nullopt},
      {"MIAsyncOffToOn", [](KernelState s) { return withEntry(std::move(s), MIAsync{false}); },
       MIAsync{true}, "changing target asynchronous mode is not supported", std::nullopt},
      {"MIAsyncWithoutEntry", [](KernelState s) { return withoutEntry(std::move(s), MIAsync{}); },
       MIAsync{true}, "changing target asynchronous mode is not supported", std::nullopt},
      {"AutoSOLibAdd", asCreated, AutoSOLibAdd{false}, std::nullopt, AutoSOLibAdd{false}},
      {"DirectoriesDuplicatesDropped", asCreated, Directories{{{"$cwd", "/src", "/src"}}},
       std::nullopt, Directories{{{"$cwd", "/src", "$cdir"}}}},
      {"DirectoriesEmpty", asCreated, Directories{emptySearchPath}, std::nullopt,
       Directories{{{"$cdir", "$cwd"}}}},
      {"SharedLibraryPaths", asCreated, SharedLibraryPaths{{{"/lib", "/lib"}}}, std::nullopt,
       SharedLibraryPaths{{{"/lib", "/lib"}}}},
      {"StopOnSOLibEvents", asCreated, StopOnSOLibEvents{1}, std::nullopt, StopOnSOLibEvents{1}},
      {"BreakpointPending", asCreated, BreakpointPending{true}, std::nullopt,
       BreakpointPending{true}},
      {"PythonPrintStack", asCreated, PythonPrintStack{true}, std::nullopt, PythonPrintStack{true}},
      {"DetachOnFork", asCreated, DetachOnFork{false}, std::nullopt, DetachOnFork{false}},
      {"PrintObject", asCreated, PrintObject{true}, std::nullopt, PrintObject{true}},
      {"SevenbitStrings", asCreated, SevenbitStrings{true}, std::nullopt, SevenbitStrings{true}},
      {"EndianAutoWithoutProgram", asCreated, Endian{Auto<ByteOrder>{ByteOrder::PDPEndian}},
       std::nullopt, Endian{Auto<ByteOrder>{ByteOrder::LittleEndian}}},
      {"EndianAutoWithProgram",
       [](KernelState s) { return withProgram(std::move(s), ByteOrder::PDPEndian); },
       Endian{Auto<ByteOrder>{ByteOrder::LittleEndian}}, std::nullopt,
       Endian{Auto<ByteOrder>{ByteOrder::PDPEndian}}},
      {"EndianExplicit", asCreated, Endian{Explicit<ByteOrder>{ByteOrder::BigEndian}}, std::nullopt,
       Endian{Explicit<ByteOrder>{ByteOrder::BigEndian}}},
      {"HostCharsetAuto", asCreated, HostCharset{Auto<Enc>{Enc{"ISO-8859-1"}}}, std::nullopt,
       HostCharset{Auto<Enc>{expression::encodingUTF8}}},
      {"HostCharsetExplicit", asCreated, HostCharset{Explicit<Enc>{Enc{"ISO-8859-1"}}},
       std::nullopt, HostCharset{Explicit<Enc>{Enc{"ISO-8859-1"}}}},
      {"TargetCharsetAuto", asCreated, TargetCharset{Auto<Enc>{Enc{"ASCII"}}}, std::nullopt,
       TargetCharset{Auto<Enc>{expression::encodingUTF8}}},
      {"TargetWideCharsetAuto", asCreated, TargetWideCharset{Auto<Enc>{Enc{"UTF-16"}}},
       std::nullopt, TargetWideCharset{Auto<Enc>{expression::encodingUTF32}}},
      {"TargetWideCharsetExplicit", asCreated, TargetWideCharset{Explicit<Enc>{Enc{"UTF-16"}}},
       std::nullopt, TargetWideCharset{Explicit<Enc>{Enc{"UTF-16"}}}},
      {"ParamLanguageAuto", asCreated, ParamLanguage{Auto<common::Language>{common::Language::C}},
       std::nullopt, std::nullopt},
      {"ParamLanguageExplicit", asCreated,
       ParamLanguage{Explicit<common::Language>{common::Language::C}},
       "setting language explicitly is not supported", std::nullopt},
      {"LuaErrors", asCreated, LuaErrors{Stream::LogStream}, std::nullopt,
       LuaErrors{Stream::LogStream}},
      {"Architecture", asCreated,
       Architecture{Explicit<translator::clang::Arch>{translator::clang::Arch::ArchARM}},
       std::nullopt,
       Architecture{Explicit<translator::clang::Arch>{translator::clang::Arch::ArchARM}}},
      // Switched on, the log opens at once: one that can.
      {"Logging", [](KernelState s) { return withEntry(std::move(s), LogFile{"/dev/null"}); },
       Logging{true}, std::nullopt, Logging{true}},
      {"LoggingOverwrite", asCreated, LoggingOverwrite{true}, std::nullopt, LoggingOverwrite{true}},
      {"LoggingCommands", asCreated, LoggingCommands{false}, std::nullopt, LoggingCommands{false}},
      {"LogFileRelative", asCreated, LogFile{"x.log"}, std::nullopt, LogFile{"/work/d/x.log"}},
      {"LogFileHome", asCreated, LogFile{"~/logs/../y.log"}, std::nullopt,
       LogFile{"/home/u/y.log"}},
      {"ShowLogging", asCreated, ShowLogging{true, true, false, "z.log"}, std::nullopt,
       ShowLogging{true, true, false, "z.log"}},
      {"StopLineCountBefore", asCreated, StopLineCountBefore{2}, std::nullopt,
       StopLineCountBefore{2}},
      {"StopLineCountAfter", asCreated, StopLineCountAfter{3}, std::nullopt, StopLineCountAfter{3}},
      {"StopLineMixedDisassembly", asCreated, StopLineMixedDisassembly{6}, std::nullopt,
       StopLineMixedDisassembly{6}},
  };
}

class SetParameterTable : public testing::TestWithParam<ChangeCase> {};

TEST_P(SetParameterTable, RefusesOrStoresAsTheSettingRequires) {
  const ChangeCase& c = GetParam();
  // `before` is kept and a copy is passed on, so the state from before the change is still there
  // to compare with.
  const KernelState before = c.prepare(stateWith(creationSettings()));
  const auto [result, after] = change(c.given, before);
  if (c.refusal) {
    // Must stop the test on failure, since the next line reads error(), which is undefined when
    // the result holds a value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), *c.refusal);
  } else {
    // The streamed error() is evaluated just when the expectation fails, which is when there is an
    // error to read.
    EXPECT_TRUE(result.has_value()) << result.error();
  }
  EXPECT_EQ(entryTexts(after), c.stored ? entryTextsWith(before, *c.stored) : entryTexts(before));
  if (!c.stored) {
    // Compares the field itself and not the texts made from it, so a change that rebuilt the map
    // with equal contents is not hidden by the text comparison.
    EXPECT_EQ(after._parameters, before._parameters);
  }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EveryKey, SetParameterTable, testing::ValuesIn(changeCases()),
                         [](const auto& info) { return info.param.name; });

// Rows for the same setting fall together in the set, so the count is of distinct keys. A new
// alternative in Parameter makes this fail until the table has a row for it.
TEST(SetParameterTable, CoversEveryKey) {
  std::set<int> keys;
  for (const ChangeCase& c : changeCases())
    keys.insert(parameterKey(c.given).position);
  keys.insert(parameterKey(WorkingDirectory{}).position); // with real directories below
  EXPECT_EQ(keys.size(), std::variant_size_v<Parameter>);
}

TEST(SetParameter, PromptReachesTheRendezvousAndTheEntry) {
  // The prompt is read from both places setPrompt writes, the rendezvous and the map, because the
  // table looks at the map alone.
  const auto [result, after] = change(Prompt{"(nut) "}, stateWith(creationSettings()));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(target::getCurrentPrompt(*after._driver), "(nut) ");
  EXPECT_EQ(std::get<Prompt>(after._parameters->at(parameterKey(Prompt{}))).value, "(nut) ");
}

TEST(AutoEndianness, FollowsTheProgramOnlyWhenAutomatic) {
  auto program = std::make_shared<ProgramDebugInfo>();
  // The program is little endian and the created entry is automatic big endian, so the first check
  // fails if the entry is not updated.
  program->_debugInfoEndian = std::make_shared<const ByteOrder>(ByteOrder::LittleEndian);
  const KernelState automatic = autoEndianness(program.get(), stateWith(creationSettings()));
  EXPECT_EQ(entryText(automatic._parameters->at(parameterKey(Endian{}))),
            entryText(Endian{Auto<ByteOrder>{ByteOrder::LittleEndian}}));

  // The same program against an explicit big endian entry: the values differ again, so an
  // overwritten explicit choice would show.
  const auto [result, fixed] =
      change(Endian{Explicit<ByteOrder>{ByteOrder::BigEndian}}, stateWith(creationSettings()));
  ASSERT_TRUE(result.has_value());
  const KernelState loaded = autoEndianness(program.get(), fixed);
  EXPECT_EQ(entryText(loaded._parameters->at(parameterKey(Endian{}))),
            entryText(Endian{Explicit<ByteOrder>{ByteOrder::BigEndian}}));
}

// ---------------------------------------------------------------------------
// The working directory, with real directories

class WorkingDirectoryChange : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vornale-set-parameter-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The system reports the current directory with symbolic links resolved. Without canonical,
    // the comparisons would fail on a machine where /tmp is itself a link.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "home/sub");
    fs::create_directories(root_ / "start");
    // Must be read before the process moves on the next line, as TearDown returns to it.
    previous_ = fs::current_path();
    fs::current_path(root_ / "start");
  }
  void TearDown() override {
    // Leave the tree before deleting it; otherwise the process would stand in a removed directory
    // and later tests could not read their current directory.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // The stored working directory and the process directory agree at the start, which is what lets
  // the failure tests check that both stayed put.
  KernelState startState() {
    KernelState state = stateWith(creationSettings((root_ / "start").string()));
    state._homeDir = (root_ / "home").string();
    return state;
  }

  std::string workingDirectoryEntry(const KernelState& state) {
    return std::get<WorkingDirectory>(state._parameters->at(parameterKey(WorkingDirectory{})))
        .value;
  }

  fs::path root_;
  fs::path previous_;
};

TEST_F(WorkingDirectoryChange, TildeSlashChangesBelowTheHomeAndStoresTheSystemsPath) {
  // With the home at root/home, the request expands to root/home/sub/. and the process enters it.
  // The entry ends in "sub" without the "/." because it is read back from the system.
  const auto [result, after] = change(WorkingDirectory{"~/sub/."}, startState());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(fs::current_path(), root_ / "home/sub");
  EXPECT_EQ(workingDirectoryEntry(after), (root_ / "home/sub").string());
}

TEST_F(WorkingDirectoryChange, RelativePathIsTakenFromTheProcessDirectory) {
  // The process stands in root/start, so ../home leads to root/home. The entry must hold that
  // absolute path and not the relative text.
  const auto [result, after] = change(WorkingDirectory{"../home"}, startState());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(workingDirectoryEntry(after), (root_ / "home").string());
}

TEST_F(WorkingDirectoryChange, MissingDirectoryChangesNeitherTheSettingNorTheProcess) {
  const std::string missing = (root_ / "missing").string();
  const KernelState before = startState();
  // chdir itself fails here, so nothing has to be undone: the process has not moved and no new map
  // has been stored.
  const auto [result, after] = change(WorkingDirectory{missing}, before);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            missing + ": setCurrentDirectory: does not exist (No such file or directory)");
  EXPECT_EQ(after._parameters, before._parameters);
  EXPECT_EQ(fs::current_path(), root_ / "start");
}

TEST_F(WorkingDirectoryChange, DirectoryThatCannotBeReadBackIsLeftAgain) {
  // A removed directory can still be entered through a descriptor held on
  // it, but the system cannot name it any more.
  fs::create_directories(root_ / "gone");
  // The descriptor must be opened while the directory still has a name; it keeps the directory
  // alive after the removal below.
  const int held = ::open((root_ / "gone").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  fs::remove(root_ / "gone");
  const KernelState before = startState();
  // The descriptor's entry under /proc lets chdir enter the removed directory. Reading the current
  // directory then fails, which forces changeDirectory through its way back.
  const auto [result, after] =
      change(WorkingDirectory{"/proc/self/fd/" + std::to_string(held)}, before);
  ::close(held);
  ASSERT_FALSE(result.has_value());
  // This operation name shows that the failure came from reading the directory back. Had the entry
  // itself failed, the text would name setCurrentDirectory and the return would go untested.
  EXPECT_NE(result.error().find("getCurrentDirectory"), std::string::npos) << result.error();
  EXPECT_EQ(after._parameters, before._parameters);
  // Holds just because goBack ran: chdir had already moved the process into the removed directory.
  EXPECT_EQ(fs::current_path(), root_ / "start");
}

// ---------------------------------------------------------------------------
// The program's terminal, with real pseudo-terminals

struct Pty {
  // When no pseudo-terminal can be had, the path stays empty and the constructor reports nothing.
  // Each test therefore checks the path before using it.
  Pty() {
    char name[256];
    if (::openpty(&controller, &device, name, nullptr, nullptr) == 0)
      path = name;
  }
  ~Pty() {
    ::close(controller);
    ::close(device);
  }
  // The destructor closes both descriptors, so a copy would close them twice.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // What the program wrote to its terminal.
  std::string written() const {
    // One read of at most 256 bytes, which also removes the text from the terminal. It waits while
    // nothing has been written, so call it after a write.
    char buffer[256];
    const ssize_t n = ::read(controller, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  int controller = -1;
  // Kept open for the life of the object. On Linux, reading the controller fails once the last
  // open device end is closed, so the test's own end keeps the pair usable whatever the kernel
  // closes.
  int device = -1;
  std::string path;
};

target::HostHandle semihostingTerminal(const KernelState& state) {
  // Returns the handle, not the path, so tests can check that semihosting and the session hold the
  // very same terminal.
  return state._semiHostingState->with(
      [](const target::SemiHostingState& semihosting) { return semihosting.mTty; });
}

TEST(InferiorTerminal, PathThatCannotBeOpenedKeepsTheOldTerminal) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  // A first, successful change gives the session a terminal to lose; the refused change below then
  // starts from this state.
  const auto [opened, state] = change(InferiorTTY{pty.path}, stateWith(creationSettings()));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const auto [result, after] = change(InferiorTTY{"/nonexistent/tty"}, state);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "/nonexistent/tty: openFile: does not exist (No such file or directory)");
  EXPECT_EQ(after._parameters, state._parameters);
  ASSERT_TRUE(after._inferiorTTY && after._inferiorTTY->isOpen());
  // Semihosting must still share the session's handle: a failed open may neither replace it nor
  // clear it.
  EXPECT_EQ(semihostingTerminal(after), after._inferiorTTY);
  // An open flag alone does not prove the old terminal works, so text is sent through semihosting
  // and read at the other end. It has no newline, which a terminal commonly turns into two
  // characters on output.
  semihostingTerminal(after)->write(U"ok");
  EXPECT_EQ(pty.written(), "ok");
}

TEST(InferiorTerminal, NewTerminalReachesSemihostingBeforeTheOldIsClosed) {
  Pty first;
  Pty second;
  ASSERT_FALSE(first.path.empty() || second.path.empty());
  const auto [opened, state] = change(InferiorTTY{first.path}, stateWith(creationSettings()));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  // The test keeps its own handle, so a later isOpen of false means the terminal was closed
  // explicitly, not that its last user let go of it.
  const target::HostHandle old = state._inferiorTTY;

  // With the semihosting state taken the change waits at the hand-over:
  // the old terminal must still be open then.
  target::SemiHostingState taken = state._semiHostingState->take();
  // Filled in by the other thread, so it must not be read before the join below.
  std::optional<SetParameterResult> changed;
  std::jthread changer([&] { changed.emplace(change(InferiorTTY{second.path}, state)); });
  // Gives the other thread time to reach the hand-over. If it is slower than this, the check below
  // still passes but proves less.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(old->isOpen());
  // Putting the semihosting state back lets the waiting change go on, install the new terminal and
  // close the old one. Without it the join would wait forever.
  state._semiHostingState->put(std::move(taken));
  changer.join();

  ASSERT_TRUE(changed->first.has_value()) << changed->first.error();
  const KernelState& after = changed->second;
  // Open during the hand-over and closed now: together the two checks fix the order, so
  // semihosting is not left with a closed terminal in between.
  EXPECT_FALSE(old->isOpen());
  EXPECT_EQ(semihostingTerminal(after), after._inferiorTTY);
  // Written through the session's handle and read from the second pair, which shows that the new
  // path was really opened and not just stored.
  after._inferiorTTY->write(U"two");
  EXPECT_EQ(second.written(), "two");
  EXPECT_EQ(std::get<InferiorTTY>(after._parameters->at(parameterKey(InferiorTTY{}))).value,
            second.path);
}

TEST(InferiorTerminal, EmptyPathWithoutTerminalClearsOnlySemihosting) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  // Semihosting was given a terminal that the session does not hold.
  KernelState state = stateWith(creationSettings());
  state._semiHostingState->modify([&](const target::SemiHostingState& s) {
    target::SemiHostingState changed = s;
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    changed.mTty = platform::HostFile::open(pty.path, O_RDWR | O_NOCTTY);
    return changed;
  });
  // Held past the change, because the semihosting state gives up its handle and the test still has
  // to ask whether the terminal is open.
  const target::HostHandle semihostingOnly = semihostingTerminal(state);
  const auto [result, after] = change(InferiorTTY{""}, state);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(semihostingTerminal(after), nullptr);
  EXPECT_EQ(after._inferiorTTY, nullptr);
  // The session had no terminal of its own, so there was none for it to close. Semihosting loses
  // its handle, but the terminal behind it stays open.
  EXPECT_TRUE(semihostingOnly->isOpen());
}

TEST(InferiorTerminal, EmptyPathClosesTheOpenTerminal) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  const auto [opened, state] = change(InferiorTTY{pty.path}, stateWith(creationSettings()));
  ASSERT_TRUE(opened.has_value());
  // Taken from the state before the change, since afterwards neither the session nor semihosting
  // refers to this terminal.
  const target::HostHandle old = state._inferiorTTY;
  const auto [result, after] = change(InferiorTTY{""}, state);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(old->isOpen());
  EXPECT_EQ(after._inferiorTTY, nullptr);
  EXPECT_EQ(semihostingTerminal(after), nullptr);
}

// ---------------------------------------------------------------------------
// Logging and the Lua error log, with real files

std::vector<interaction::Notification> posted(const KernelState& state) {
  std::vector<interaction::Notification> notifications;
  // Taking the notifications empties the queue, so a second call returns what was posted since the
  // first. Tests use this to separate the effects of two changes.
  for (auto& [token, notification] : target::test_support::takeNotifications(*state._driver)) {
    EXPECT_EQ(token, interaction::noToken);
    notifications.push_back(std::move(notification));
  }
  return notifications;
}

class Logfile : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornale-logging-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before a test starts. It is what shows later whether the file was appended to,
    // truncated or left alone.
    std::ofstream(root_ / "session.log") << "earlier\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Puts the path and the overwrite flag straight into the map and leaves logging off, so each
  // test makes the switch itself.
  KernelState loggingState(bool overwrite) {
    KernelState state = stateWith(creationSettings());
    state = withEntry(std::move(state), LogFile{(root_ / "session.log").string()});
    return withEntry(std::move(state), LoggingOverwrite{overwrite});
  }

  // Opens the file afresh on each call, so the text is what has reached the file by then.
  std::string logText() {
    std::ifstream in(root_ / "session.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Switches logging on and runs the opening action as the front end does.
  void logOnce(bool overwrite) {
    // A failed ASSERT leaves just this helper, not the test that called it; the caller's
    // comparison of the log text then fails as well.
    const auto [result, after] = change(Logging{true}, loggingState(overwrite));
    ASSERT_TRUE(result.has_value());
    const auto notifications = posted(after);
    ASSERT_EQ(notifications.size(), 1u);
    // Refers into `notifications`, which must stay alive while the opening action is used.
    // Changing the setting posts that action, and the new line is written when the test runs it.
    const auto& start =
        std::get<interaction::NotifyStartLogging>(notifications.front().notification);
    *start.openLogFile() << "now\n";
  }

  fs::path root_;
};

TEST_F(Logfile, SwitchingOnTwicePostsOneStart) {
  auto [first, on] = change(Logging{true}, loggingState(false));
  ASSERT_TRUE(first.has_value());
  // Starts from `on`, where logging is already stored as true. Both changes post to the same
  // driver, so the single notification found below covers the two together.
  auto [second, stillOn] = change(Logging{true}, on);
  ASSERT_TRUE(second.has_value());
  const auto notifications = posted(stillOn);
  ASSERT_EQ(notifications.size(), 1u);
  const auto& start = std::get<interaction::NotifyStartLogging>(notifications.front().notification);
  EXPECT_EQ(start.logFile, (root_ / "session.log").string());
  EXPECT_TRUE(start.loggingCommands);
  // The notification has to carry a callable opening action; logOnce runs that action in the tests
  // further down.
  ASSERT_TRUE(start.openLogFile);
  EXPECT_EQ(logText(), "earlier\n"); // opened for appending, nothing written yet
}

// A log that cannot start is the command's error, before anything is
// posted or written: logging stays off, and the refused file as it was.
TEST_F(Logfile, ALogThatCannotStartIsTheErrorAndLoggingStaysOff) {
  const std::string missing = (root_ / "no-dir" / "x.log").string();
  const std::string refused = (root_ / "session.log").string();
  // One row fails because the log's directory does not exist, the other because the refusal
  // function objects to an existing file. Both texts get the same "failed to start logging"
  // prefix.
  struct Row {
    std::string log;
    bool refuse;
    std::string error;
  };
  const Row rows[] = {
      {missing, false,
       "failed to start logging: " + missing +
           ": openFile: does not exist (No such file or directory)"},
      {refused, true,
       "failed to start logging: log file `" + refused + "' would overwrite the program `p.elf'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.log);
    // Overwriting is on, so a log opened by mistake would empty session.log. The check after the
    // loop would then miss "earlier".
    KernelState state = withEntry(loggingState(true), LogFile{row.log});
    // Records which driver the refusal function was given. It stays null in the row that installs
    // no function, and the comparison below expects exactly that.
    const target::Driver* seen = nullptr;
    if (row.refuse)
      state._logFileRefusal = [&](const target::Driver& driver,
                                  const std::string& log) -> std::optional<std::string> {
        seen = &driver;
        return "log file `" + log + "' would overwrite the program `p.elf'";
      };
    const auto [result, after] = change(Logging{true}, state);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), row.error);
    EXPECT_EQ(seen, row.refuse ? state._driver.get() : nullptr);
    // The entry must still say off. Were it on, a later request to switch logging on would count
    // as already done and post no start.
    EXPECT_FALSE(std::get<Logging>(after._parameters->at(parameterKey(Logging{}))).value);
    EXPECT_TRUE(posted(after).empty());
  }
  EXPECT_EQ(logText(), "earlier\n");
  // The failed start must not create the missing directory either.
  EXPECT_FALSE(fs::exists(root_ / "no-dir"));
}

TEST_F(Logfile, OpeningWithoutOverwriteAppends) {
  // The file begins as "earlier" and the opening action adds "now" after it, so both lines remain.
  logOnce(false);
  EXPECT_EQ(logText(), "earlier\nnow\n");
}

TEST_F(Logfile, OpeningWithOverwriteTruncates) {
  // Same steps with overwriting on: "earlier" is gone and just the new line is left.
  logOnce(true);
  EXPECT_EQ(logText(), "now\n");
}

TEST_F(Logfile, SwitchingOffPostsStopOnlyWhenOn) {
  // Logging is off from creation, so switching it off again succeeds but has nothing to stop and
  // posts nothing.
  const auto [offResult, stillOff] = change(Logging{false}, loggingState(false));
  ASSERT_TRUE(offResult.has_value());
  EXPECT_TRUE(posted(stillOff).empty());

  const auto [onResult, on] = change(Logging{true}, stillOff);
  // Throws away the start notification, so that the count after switching off is of the stop
  // alone.
  posted(on);
  const auto [stopResult, off] = change(Logging{false}, on);
  ASSERT_TRUE(stopResult.has_value());
  const auto notifications = posted(off);
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_TRUE(
      std::holds_alternative<interaction::NotifyStopLogging>(notifications.front().notification));
}

TEST(LuaErrorLog, AbsentStreamPostsNothingAndAStreamPostsTheError) {
  // The created entry has no stream, so this change must install a handler that posts, and the
  // next one must install a handler that stays silent.
  const auto [logged, withStream] =
      change(LuaErrors{Stream::LogStream}, stateWith(creationSettings()));
  ASSERT_TRUE(logged.has_value());
  // Reads the current handler out of its cell and calls it as a failing Lua instance would. The
  // number 3 and the text must come back unchanged in the notification.
  withStream._luaLogError->read()(lua::LuaId{3}, "boom");
  const auto notifications = posted(withStream);
  ASSERT_EQ(notifications.size(), 1u);
  const auto& error = std::get<interaction::LuaLogError>(notifications.front().notification);
  EXPECT_EQ(error.stream, Stream::LogStream);
  EXPECT_EQ(error.instance, lua::LuaId{3});
  EXPECT_EQ(error.text, "boom");

  const auto [silenced, without] = change(LuaErrors{std::nullopt}, withStream);
  ASSERT_TRUE(silenced.has_value());
  // Read again after the change, because the handler fetched earlier belongs to the old setting.
  // The queue was emptied by the call to posted above, so anything found now would come from this
  // error.
  without._luaLogError->read()(lua::LuaId{3}, "boom");
  EXPECT_TRUE(posted(without).empty());
}

} // namespace
} // namespace state_set_parameter_test
} // namespace vornale::debugger::kernel
