/*
 * Checks the settings lookup and the values derived from settings against kernel states built from
 * a chosen parameter map. A full map serves as the starting point, and the tests remove or replace
 * single entries, or start from a tiny or empty map. Most derived values are checked twice: once
 * for the stored value, and once for the internal error that a missing setting must raise.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using ByteOrder = translator::clang::Endian;

// The settings of the entries, each under its key.
// The logging and stop-line settings as kernel creation stores them.
Parameters creationSettings() {
  // The line counts 4, 5 and 0 differ, so a result with two of them swapped fails. LoggingCommands
  // is true against two false neighbours for the same reason.
  return parameterMap({Interpreter{interaction::Interpreter::Console}, WorkingDirectory{"/work/d"},
                  PageHeight{0}, Logging{false}, LoggingOverwrite{false}, LoggingCommands{true},
                  LogFile{"tavrel.log"}, StopLineCountBefore{4}, StopLineCountAfter{5},
                  StopLineMixedDisassembly{0}});
}

KernelState stateWith(const Parameters& parameters) {
  target::Driver driver = target::test_support::newDriver();
  // Both channels are taken out before the driver is moved. The braces below evaluate in order, so
  // reading them there would go through a driver already moved from.
  auto responses = driver.rendezvous->responseChannel;
  auto notifications = driver.rendezvous->notificationChannel;
  return newKernelState(KernelStart{std::make_shared<CommandChannel>(),
                                    std::move(driver),
                                    std::move(responses),
                                    std::move(notifications),
                                    parameters,
                                    nullptr,
                                    "/home/u",
                                    {},
                                    target::AddressConversion{},
                                    nullptr});
}

KernelState createdState() { return stateWith(creationSettings()); }

// The settings without the one of the alternative of `left`.
Parameters without(Parameters parameters, const Parameter& left) {
  parameters.erase(parameterKey(left));
  return parameters;
}

// Records a test failure when the parameter is absent or holds another alternative than P.
template <typename P> P as(const std::optional<Parameter>& parameter) {
  EXPECT_TRUE(parameter && std::holds_alternative<P>(*parameter));
  return std::get<P>(*parameter);
}

TEST(LookupParameter, LoggingShowsTheFourLoggingSettingsTogether) {
  // The query says true while the store says false, so a false result shows that the value comes
  // from the store.
  const ShowLogging shown = as<ShowLogging>(getParameter(Logging{true}, createdState()));
  EXPECT_FALSE(shown.logging);
  EXPECT_FALSE(shown.overwrite);
  EXPECT_TRUE(shown.commands);
  EXPECT_EQ(shown.logFile, "tavrel.log");
}

TEST(LookupParameter, LoggingWithoutAnotherLoggingSettingIsTheLoggingEntry) {
  // Each round removes one companion and leaves the other two, so a single gap must be enough to
  // fall back to the Logging entry.
  for (const Parameter& missing :
       {Parameter{LoggingOverwrite{}}, Parameter{LoggingCommands{}}, Parameter{LogFile{}}}) {
    // The key position in the trace tells which round failed.
    SCOPED_TRACE(parameterKey(missing).position);
    EXPECT_FALSE(
        as<Logging>(lookupParameter(Logging{true}, without(creationSettings(), missing))).value);
  }
}

TEST(LookupParameter, LoggingWithoutTheLoggingEntryIsAbsent) {
  // The other three logging settings are still present here, and they must not produce a combined
  // answer on their own.
  EXPECT_FALSE(lookupParameter(Logging{false}, without(creationSettings(), Logging{})));
}

TEST(LookupParameter, OnlyTheQuerysAlternativeCounts) {
  const Parameters parameters = creationSettings();
  // 77 is only the query's value; the stored 0 must come back.
  EXPECT_EQ(as<PageHeight>(lookupParameter(PageHeight{77}, parameters)).value, 0);
  EXPECT_EQ(as<LoggingCommands>(lookupParameter(LoggingCommands{false}, parameters)).value, true);
  // ShowLogging is put together by the lookup and has no entry of its own in this map, so asking
  // for it directly finds nothing. Prompt is simply not among the creation settings.
  EXPECT_FALSE(lookupParameter(ShowLogging{}, parameters));
  EXPECT_FALSE(lookupParameter(Prompt{"> "}, parameters));
}

TEST(Interpreter, IsTheStoredInterpreter) {
  EXPECT_EQ(interpreter(stateWith(parameterMap({Interpreter{interaction::Interpreter::MI}}))),
            interaction::Interpreter::MI);
  // An empty map leaves the interpreter unset, which must be an internal error and not a default.
  EXPECT_TRUE(internalErrorOf([] { return interpreter(stateWith({})); }));
}

TEST(CurrentEndian, IsTheByteOrderWhetherAutomaticOrExplicit) {
  // The same byte order is stored under both markings, so the results may not differ.
  const std::vector<Endian> stored = {Endian{Auto<ByteOrder>{ByteOrder::BigEndian}},
                                      Endian{Explicit<ByteOrder>{ByteOrder::BigEndian}}};
  for (const Endian& entry : stored)
    EXPECT_EQ(currentEndian(stateWith(parameterMap({entry}))), ByteOrder::BigEndian);
  EXPECT_TRUE(internalErrorOf([] { return currentEndian(stateWith({})); }));
}

TEST(CharacterEncodings, KeepTheirAutomaticOrExplicitMarking) {
  using expression::Encoding;
  // The markings alternate and the encodings differ, so a lost marking or two swapped settings
  // would show.
  const auto [host, target, wide] = characterEncodings(
      stateWith(parameterMap({HostCharset{Auto<Encoding>{expression::encodingUTF8}},
                         TargetCharset{Explicit<Encoding>{Encoding{"ISO-8859-1"}}},
                         TargetWideCharset{Auto<Encoding>{expression::encodingUTF32}}})));
  EXPECT_TRUE(std::holds_alternative<Auto<Encoding>>(host.value));
  EXPECT_EQ(wrapperValue(host.value), expression::encodingUTF8);
  EXPECT_TRUE(std::holds_alternative<Explicit<Encoding>>(target.value));
  EXPECT_EQ(wrapperValue(target.value), Encoding{"ISO-8859-1"});
  EXPECT_TRUE(std::holds_alternative<Auto<Encoding>>(wide.value));
  EXPECT_EQ(wrapperValue(wide.value), expression::encodingUTF32);
  // Only the host setting is stored here, so one setting out of three must not be enough.
  EXPECT_TRUE(internalErrorOf([] {
    return characterEncodings(
        stateWith(parameterMap({HostCharset{Auto<Encoding>{expression::encodingUTF8}}})));
  }));
}

TEST(EnvironmentDirectories, WithoutDebugInformationHaveNoCompileDirectories) {
  // The state has no debug information yet, while the working directory comes from the settings
  // and the home directory from the kernel start values.
  const EnvironmentDirectories directories = environmentDirectories(createdState());
  EXPECT_TRUE(directories.cdir.empty());
  EXPECT_EQ(directories.cwd, "/work/d");
  EXPECT_EQ(directories.homePath, "/home/u");
  EXPECT_TRUE(internalErrorOf([] { return environmentDirectories(stateWith({})); }));
}

TEST(EnvironmentDirectories, OfALoadedProgramAreItsCompileDirectories) {
  auto debugInfo = std::make_shared<ProgramDebugInfo>();
  // Only the compile directories are filled in, as environmentDirectories reads no other field of
  // the debug information.
  debugInfo->_compileDirectory =
      std::make_shared<const CompileDirectories>(CompileDirectories{{"/src", {"a.s", "b.s"}}});
  KernelState state = createdState();
  state._debugInfo = debugInfo;
  EXPECT_EQ(environmentDirectories(state).cdir, (CompileDirectories{{"/src", {"a.s", "b.s"}}}));
}

TEST(CanonicalPath, ExpandsOnlyATildeBeforeASeparator) {
  const KernelState state = createdState();
  // With home /home/u and working directory /work/d, "~/x" is the one case that expands. A lone
  // "~" and "~x" are ordinary names below the working directory, and the absolute "/abs/../y"
  // ignores that directory and only loses its dots.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"~/x", "/home/u/x"},    {"~", "/work/d/~"},         {"~x", "/work/d/~x"},
      {"d/../f", "/work/d/f"}, {"./a/./b", "/work/d/a/b"}, {"/abs/../y", "/y"},
  };
  for (const auto& [path, canonical] : cases)
    EXPECT_EQ(canonicalPath(state, path), canonical) << path;
  EXPECT_TRUE(internalErrorOf([] { return canonicalPath(stateWith({}), "f"); }));
}

TEST(SourceLineCounts, AreTheThreeStopLineSettings) {
  const KernelState created = createdState();
  EXPECT_EQ(sourceLineCounts(created), std::make_tuple(4, 5, 0));
  // The change is made on a copy, with a single setting different, so the outer two counts must
  // stay 4 and 0.
  const KernelState changed =
      modifyField<&KernelState::_parameters>(created, [](const Parameters& parameters) {
        Parameters replaced = parameters;
        // The key already holds 5, which a plain insert would leave in place.
        replaced.insert_or_assign(parameterKey(StopLineCountAfter{}), StopLineCountAfter{12});
        return replaced;
      });
  EXPECT_EQ(sourceLineCounts(changed), std::make_tuple(4, 12, 0));
  EXPECT_TRUE(internalErrorOf([] {
    // Two of the three counts are still stored, and the missing third must be an error rather than
    // a zero.
    return sourceLineCounts(stateWith(without(creationSettings(), StopLineMixedDisassembly{})));
  }));
}

} // namespace
} // namespace vornale::debugger::kernel
