/*
 * Checks the option builders by parsing short argument lists and looking at the options record
 * that results. Most tests go through applied(), which parses, takes the update out of the result
 * and runs it on a starting record, the shared defaults unless another is passed. Updates that
 * leave a trace, such as a counter or a growing list, show how often and in which order they ran.
 */
#include "common/options/builders.hpp"

#include "common/cli/run.hpp"

#include <gtest/gtest.h>

namespace vornale::common::options {
namespace builders_test {
namespace {

enum class TestCore : std::uint8_t { Plain, Fancy };

using TestOptions = Options<TestCore>;

const TestOptions defaults = defaultOptions(TestCore::Plain);

// The options that `entry` makes of the defaults for the arguments `args`.
TestOptions applied(const cli::Entry<TestOptions>& entry, const std::vector<std::string>& args,
                    const TestOptions& start = defaults) {
  auto result = cli::parse(entry, args);
  if (auto* error = std::get_if<cli::UsageError>(&result))
    ADD_FAILURE() << error->message;
  // After a usage error the variant holds no update, so std::get throws and ends the test; the
  // message has been recorded by then.
  return std::get<cli::Update<TestOptions>>(result)(start);
}

// Appends rather than assigns, so an update that ran twice would leave two entries and be noticed.
TestOptions addError(std::string text, TestOptions o) {
  o._optFoundErrors.push_back(std::move(text));
  return o;
}

TEST(ProgramStartOption, SetsTheSymbolOnlyWhenGiven) {
  EXPECT_EQ(applied(programStartOption<TestCore>(), {})._optProgramStart, "__program_start");
  EXPECT_EQ(applied(programStartOption<TestCore>(), {"--program-start", "main"})._optProgramStart,
            "main");
}

TEST(ProgramStartOption, HelpQuotesTheDefault) {
  const std::string help = cli::helpText(programStartOption<TestCore>(), {}, "morkin");
  EXPECT_NE(help.find("--program-start SYMBOL"), std::string::npos) << help;
  EXPECT_NE(help.find("Program start symbol, defaults to '__program_start'"), std::string::npos)
      << help;
}

TEST(AppSwitch, AppliesItsUpdateOnceWhenGiven) {
  int calls = 0;
  const auto entry = appswitch<TestOptions>(
      [&](bool on, TestOptions o) {
        ++calls;
        o._optJDA = on;
        return o;
      },
      cli::switchFlag({.longName = "jda"}));
  EXPECT_EQ(applied(entry, {}), defaults);
  // The counter tells an update that never ran from one that ran and changed nothing, which
  // comparing records can't do.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(applied(entry, {"--jda"})._optJDA);
  EXPECT_EQ(calls, 1);
}

TEST(AppSwitches, AppliesItsUpdateOnceHoweverOftenGiven) {
  const auto entry = appswitches<TestOptions>(
      [](bool on, TestOptions o) { return addError(on ? "on" : "off", std::move(o)); },
      {.longName = "debug"});
  EXPECT_EQ(applied(entry, {}), defaults);
  const TestOptions once = applied(entry, {"--debug"});
  EXPECT_EQ(once._optFoundErrors, std::vector<std::string>{"on"});
  // Three occurrences lead to one update call, so the list holds a single "on", just as after one
  // --debug.
  EXPECT_EQ(applied(entry, {"--debug", "--debug", "--debug"}), once);
}

TEST(Multiple, AppliesTheUpdatesFromTheLastValueToTheFirst) {
  const auto prepend = multiple<TestOptions, std::string>(
      [](std::string dir, TestOptions o) {
        o._optInclude.insert(o._optInclude.begin(), std::move(dir));
        return o;
      },
      cli::strOption({.shortName = 'I', .metavar = "DIR"}));
  const auto append = multiple<TestOptions, std::string>(
      [](std::string dir, TestOptions o) {
        o._optInclude.push_back(std::move(dir));
        return o;
      },
      cli::strOption({.shortName = 'I', .metavar = "DIR"}));
  // The entry already present shows on which side of the old values the new ones land.
  TestOptions start = defaults;
  start._optInclude = {"x"};
  const std::vector<std::string> args = {"-I", "a", "-I", "b", "-I", "c"};
  // The updates run for c, then b, then a. Inserting at the front gives c x, then b c x, then a b
  // c x.
  EXPECT_EQ(applied(prepend, args, start)._optInclude, (std::vector<FilePath>{"a", "b", "c", "x"}));
  // The same order with push_back gives x c, then x c b, then x c b a.
  EXPECT_EQ(applied(append, args, start)._optInclude, (std::vector<FilePath>{"x", "c", "b", "a"}));
  EXPECT_EQ(applied(prepend, {}, start), start);
}

TEST(Multiple, PlainAssignmentKeepsTheFirstOccurrence) {
  const auto entry = multiple<TestOptions, std::string>(
      [](std::string symbol, TestOptions o) {
        return optProgramStart.replace(std::move(symbol), std::move(o));
      },
      cli::strOption({.longName = "start", .metavar = "SYMBOL"}));
  // b is assigned first and a last, so a overwrites it.
  EXPECT_EQ(applied(entry, {"--start", "a", "--start", "b"})._optProgramStart, "a");
}

TEST(Mandatory, RejectsACommandLineWithoutIt) {
  const auto entry = mandatory<TestOptions, std::string>(
      [](std::string symbol, TestOptions o) {
        return optProgramStart.replace(std::move(symbol), std::move(o));
      },
      cli::strOption({.longName = "start", .metavar = "SYMBOL"}));
  // Calls parse directly, because applied() would count the usage error wanted here as a failure.
  EXPECT_TRUE(std::holds_alternative<cli::UsageError>(cli::parse(entry, {})));
  EXPECT_EQ(applied(entry, {"--start", "go"})._optProgramStart, "go");
}

TEST(SwitchReverse, YieldsTrueUnlessGiven) {
  const auto entry = appopt<TestOptions, bool>(
      [](bool on, TestOptions o) { return optWebServer.replace(on, std::move(o)); },
      switchReverse({.longName = "disable-web-server"}));
  // Starting from false shows that an absent switch still writes: switchReverse yields true by
  // itself, so appopt has a value and its update replaces the false.
  TestOptions off = defaults;
  off._optWebServer = false;
  EXPECT_TRUE(applied(entry, {}, off)._optWebServer);
  EXPECT_FALSE(applied(entry, {"--disable-web-server"})._optWebServer);
}

TEST(HostedTarget, FollowsTheExplicitChoiceThenTheTarget) {
  // The defaults make no explicit choice; the first check in the loop relies on that to let the
  // target decide.
  EXPECT_FALSE(hostedTarget(defaults));
  const std::vector<std::pair<Target, bool>> byTarget = {
      {Target::TargetEmbedded, false}, {Target::TargetSNES, false}, {Target::TargetC64, true},
      {Target::TargetAmiga, true},     {Target::TargetOS9, true},
  };
  for (const auto& [target, hosted] : byTarget) {
    TestOptions o = defaults;
    o._optTarget = target;
    EXPECT_EQ(hostedTarget(o), hosted) << show(target);
    // An explicit choice wins both ways: true makes even the embedded target hosted, and false
    // makes the C64 not hosted.
    o._optHosted = true;
    EXPECT_TRUE(hostedTarget(o));
    o._optHosted = false;
    EXPECT_FALSE(hostedTarget(o));
  }
}

} // namespace
} // namespace builders_test
} // namespace vornale::common::options
