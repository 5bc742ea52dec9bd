/*
 * Tests the settings commands at three levels: what command a typed line becomes, what the
 * completers offer, and what a kernel session answers. The line tables and completion tests share
 * one tree that holds both groups of settings, built on first use. The session tests send lines
 * through that same tree, apply each "set" to a kernel state and collect the sentences that "show"
 * gives. Each session starts from a new state, so the tests do not depend on their order.
 */
#include "debugger/console/settings_commands.hpp"

#include "common/tool.hpp"
#include "common/utf8.hpp"
#include "debugger/console/completion.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::interpreter::console::settings_commands_test {
namespace {

using Offer = interaction::Completion;

using testing::entryOf;
using testing::nutConfig;
using testing::outcomeOf;

// Both groups of settings, as the console's table holds them.
const ConsoleCommandTree& settingsTree() {
  // The inner call starts from an empty tree and the outer one adds to its result. The descriptors
  // keep the address of what nutConfig() returns, so that object has to last as long as this
  // static tree.
  static const ConsoleCommandTree tree =
      insertTargetSettingsCommands(nutConfig(), insertSettingsCommands(nutConfig(), {}));
  return tree;
}

// The expected text is the printed command, or a message that starts with "error: " when the
// argument or extra text is refused, or with "lookup: " when the name itself does not lead to one
// command.
struct LineRow {
  std::string line;
  std::string expected;
};

// The wording with which the truth-value parser lists what it accepts. It is a plain pointer, so
// the rows wrap it in std::string before joining it to a literal.
const char* const onOrOff = "\"on\" or \"off\"";

TEST(SettingsCommands, ReadTheLinesAsTheTableSays) {
  // Three rows expect this same text: "tty", "set inferior-tty" and the quoted form of the path
  // must all give the same command.
  const std::string ttyDevice = "Set (InferiorTTY \"/dev/pts/3\")";
  // The rows pin down where the name ends and the value begins. In "set logging of" the last word
  // is a shortened name, since just "off" begins with it, whereas "set logging o" fits three names
  // and fails in the lookup. In "set pagination on off" the value "on" is read first and the
  // second word is refused. An empty element of a path list becomes the current directory, so
  // "a::b" gives "a", "." and "b". The "show" rows print placeholders, not values of a session.
  const std::vector<LineRow> rows = {
      {"set pagination ON", "Set (Pagination True)"},
      {"set pagination Off", "Set (Pagination False)"},
      {"set pagination 1", "Set (Pagination True)"},
      {"set pagination yes", "error: unexpected 'y', expecting " + std::string(onOrOff)},
      {"set pagination on off", "error: unexpected 'o', expecting end of input"},
      {"set pagination", "error: unexpected end of input, expecting " + std::string(onOrOff)},
      {"set logging on", "Set (Logging True)"},
      {"set logging on   ", "Set (Logging True)"},
      {"set logging off", "Set (Logging False)"},
      {"set logging of", "Set (Logging False)"},
      {"set logging on x", "error: unexpected extra characters after command: x"},
      {"set logging o", "lookup: ambiguous command: set logging o: off, on or overwrite"},
      {"set logging ov on", "Set (LoggingOverwrite True)"},
      {"set logging commands off", "Set (LoggingCommands False)"},
      {"set logging file log.txt", "Set (LogFile \"log.txt\")"},
      {"set logging file \"my log\"", "Set (LogFile \"my log\")"},
      {"show logging", "Show (Logging False)"},
      {"show logging on", "error: unexpected extra characters after command: on"},
      {"set height 24", "Set (PageHeight 24)"},
      {"set height 0", "Set (PageHeight 0)"},
      {"set height -1", "error: unexpected '-', expecting '0' or integer"},
      {"set height unlimited", "error: unexpected 'u', expecting '0' or integer"},
      {"show height", "Show (PageHeight 0)"},
      {"set prompt   (x) ", "Set (Prompt \"(x) \")"},
      {"set prompt \"q\"", "Set (Prompt \"\\\"q\\\"\")"},
      {"set prompt", "error: unexpected end of input, expecting character"},
      {"show prompt", "Show (Prompt \"\")"},
      {"set inferior-tty \"/dev/pts/3\"", ttyDevice},
      {"tty /dev/pts/3", ttyDevice},
      {"set inferior-tty /dev/pts/3", ttyDevice},
      {"set logging file /tmp/log.txt", "Set (LogFile \"/tmp/log.txt\")"},
      {"set inferior-tty a b", "error: unexpected 'b', expecting end of input"},
      {"show inferior-tty", "Show (InferiorTTY \"\")"},
      {"set directories a::b", "Set (Directories [\"a\",\".\",\"b\"])"},
      {"set directories", "error: unexpected end of input"},
      {"set directories a b", "error: unexpected 'b', expecting end of input"},
      {"show directories", "Show (Directories [])"},
      {"set solib-search-path a:b", "Set (SharedLibraryPaths [\"a\",\"b\"])"},
      {"show solib-search-path", "Show (SharedLibraryPaths [])"},
      {"set stop-on-solib-events 2", "Set (StopOnSOLibEvents 2)"},
      {"show stop-on-solib-events", "Show (StopOnSOLibEvents 0)"},
      {"set non-stop on", "Set (NonStop True)"},
      {"show non-stop", "Show (NonStop False)"},
      {"set auto-solib-add 0", "Set (AutoSOLibAdd False)"},
      {"show auto-solib-add", "Show (AutoSOLibAdd False)"},
      {"set mi-async on", "Set (MIAsync True)"},
      {"set target-async off", "Set (MIAsync False)"},
      {"show mi-async", "Show (MIAsync False)"},
      {"show target-async", "Show (MIAsync False)"},
      {"show pagination", "Show (Pagination False)"},
  };
  // The line is added to each failure message, because the compared texts alone do not tell which
  // row failed.
  for (const LineRow& row : rows)
    EXPECT_EQ(outcomeOf(settingsTree(), row.line), row.expected) << row.line;
}

// "show target-async" shares the descriptor of "show mi-async"; the second
// names that set a value have descriptors of their own that act alike.
TEST(SettingsCommands, SecondNamesShareOrRepeatTheirDescriptor) {
  const auto& tree = settingsTree();
  // The comparison is of the descriptors' addresses, so it holds when one descriptor was inserted
  // under both names; two that merely act alike would differ.
  EXPECT_EQ(entryOf(tree, {"show", "mi-async"}), entryOf(tree, {"show", "target-async"}));
  EXPECT_NE(entryOf(tree, {"set", "mi-async"}), entryOf(tree, {"set", "target-async"}));
  EXPECT_NE(entryOf(tree, {"tty"}), entryOf(tree, {"set", "inferior-tty"}));
  // An EXPECT_NE above also passes when one of its two names is missing and yields null. These two
  // checks rule that out for "tty" and "set target-async".
  EXPECT_NE(entryOf(tree, {"tty"}), nullptr);
  EXPECT_NE(entryOf(tree, {"set", "target-async"}), nullptr);
  // Separate descriptors could drift apart, so the same argument is given to both names and the
  // outcomes are compared.
  EXPECT_EQ(outcomeOf(tree, "set target-async on"), outcomeOf(tree, "set mi-async on"));
  EXPECT_EQ(outcomeOf(tree, "tty /dev/x"), outcomeOf(tree, "set inferior-tty /dev/x"));
}

TEST(SettingsCommands, CompleteOnOffValuesAndTheLogFileName) {
  const auto& tree = settingsTree();
  // These names must exist in the tree, since the result of entryOf is dereferenced at once. The
  // first six take a truth value; the last one completes file names.
  for (const auto& words : std::vector<std::vector<std::string>>{{"set", "pagination"},
                                                                 {"set", "non-stop"},
                                                                 {"set", "logging", "overwrite"},
                                                                 {"set", "logging", "commands"},
                                                                 {"set", "mi-async"},
                                                                 {"set", "auto-solib-add"},
                                                                 {"set", "logging", "file"}})
    EXPECT_TRUE(entryOf(tree, words)->cdCompleter) << words.back();
  // None of these has a completer: "set logging on" and "show logging" take no argument, and the
  // others read a value through settingCommandDesc, which sets none. That includes "tty", although
  // its value is a path.
  for (const auto& words : std::vector<std::vector<std::string>>{{"set", "logging", "on"},
                                                                 {"set", "height"},
                                                                 {"set", "prompt"},
                                                                 {"show", "logging"},
                                                                 {"set", "directories"},
                                                                 {"tty"}})
    EXPECT_FALSE(entryOf(tree, words)->cdCompleter) << words.back();
}

TEST(TargetSettingsCommands, ReadTheLinesAsTheTableSays) {
  // This message is for a truth value that is left out altogether, so the input ends where "on" or
  // "off" should begin.
  const std::string expectingOnOff =
      "error: unexpected end of input, expecting " + std::string(onOrOff);
  // Used when a value was read in full and more text follows. In "onward" the parser takes "on"
  // and stops at the 'w'; in "automatic" it takes "auto" and stops at the 'm'.
  const std::string endExpected = "expecting end of input";
  // Where the value is part of the name, leaving it out is a lookup failure ("short command"),
  // while a parsed value left out is a parse error. The counts are checked before they are
  // narrowed: 0x10000000000000001 is 18446744073709551617, which would wrap to 1 in 64 bits, and
  // the message has to show the full number. Encoding names ignore letter case but not the hyphen,
  // so "utf-8" is known and "UTF8" is not.
  const std::vector<LineRow> rows = {
      // Truth values
      {"set print object ON", "Set (PrintObject True)"},
      {"set print object   off  ", "Set (PrintObject False)"},
      {"set print object", expectingOnOff},
      {"show print object", "Show (PrintObject False)"},
      {"set print sevenbit-strings on", "Set (SevenbitStrings True)"},
      {"show print sevenbit-strings", "Show (SevenbitStrings False)"},
      {"set detach-on-fork off", "Set (DetachOnFork False)"},
      {"set detach-on-fork onward", "error: unexpected 'w', " + endExpected},
      {"show detach-on-fork", "Show (DetachOnFork False)"},
      // Values that are the last word of the name
      {"set breakpoint pending on", "Set (BreakpointPending (Just True))"},
      {"set breakpoint pending off", "Set (BreakpointPending (Just False))"},
      {"set breakpoint pending auto", "Set (BreakpointPending Nothing)"},
      {"set breakpoint pending", "lookup: short command: set breakpoint pending"},
      {"show breakpoint pending", "Show (BreakpointPending Nothing)"},
      {"set endian auto", "Set (Endian (Auto LittleEndian))"},
      {"set endian little", "Set (Endian (Explicit LittleEndian))"},
      {"set endian big", "Set (Endian (Explicit BigEndian))"},
      {"set endian little now", "error: unexpected extra characters after command: now"},
      {"set endian", "lookup: short command: set endian"},
      {"show endian  ", "Show (Endian (Auto LittleEndian))"},
      // Character sets
      {"set host-charset utf-8", "Set (HostCharset (Explicit \"UTF-8\"))"},
      {"set host-charset UTF8", "error: unknown character encoding: UTF8\n"},
      {"set host-charset AUTO", "Set (HostCharset (Auto \"UTF-8\"))"},
      {"set host-charset automatic", "error: unexpected 'm', " + endExpected},
      {"set host-charset", "error: unexpected end of input, expecting \"auto\""},
      {"show host-charset", "Show (HostCharset (Auto \"UTF-8\"))"},
      {"set target-charset UTF-32", "Set (TargetCharset (Explicit \"UTF-32\"))"},
      {"show target-charset", "Show (TargetCharset (Auto \"UTF-8\"))"},
      {"set target-wide-charset auto", "Set (TargetWideCharset (Auto \"UTF-8\"))"},
      {"show target-wide-charset", "Show (TargetWideCharset (Auto \"UTF-8\"))"},
      {"set charset utf-32", "SetCharset (Explicit \"UTF-32\")"},
      {"set charset latin1", "error: unknown character encoding: latin1\n"},
      {"show charset", "ShowCharset"},
      // Language and architecture
      {"set language auto", "Set (ParamLanguage (Auto C))"},
      {"set language C", "Set (ParamLanguage (Explicit C))"},
      {"set language c++", "Set (ParamLanguage (Explicit CPP))"},
      {"set language rpn", "error: unexpected 'r', expecting \"asm\", \"auto\", \"c++\" or 'c'"},
      {"show language", "Show (ParamLanguage (Auto C))"},
      {"set architecture nut", "Set (Architecture (Explicit ArchNut))"},
      {"set architecture auto", "Set (Architecture (Auto ArchNut))"},
      {"set architecture arm", "error: unexpected \"ar\" or 'a', expecting \"Nut\" or \"auto\""},
      {"show architecture", "Show (Architecture (Auto ArchNut))"},
      // Source lines at a stop
      {"set stop-line-count-after 0", "Set (StopLineCountAfter 0)"},
      {"set stop-line-count-after 0x10", "Set (StopLineCountAfter 16)"},
      {"set stop-line-count-before", "error: unexpected end of input, expecting '0' or integer"},
      {"set stop-line-count-before 1 2", "error: unexpected '2', " + endExpected},
      {"set stop-line-count-before -1", "error: unexpected '-', expecting '0' or integer"},
      // Beyond the largest 64-bit count: refused with the range, as the page
      // height is
      {"set stop-line-count-after 9223372036854775807",
       "Set (StopLineCountAfter 9223372036854775807)"},
      {"set stop-line-count-after 9223372036854775808",
       "error: number 9223372036854775808 is out of range (0 to 9223372036854775807)\n"},
      {"set stop-mixed-disassembly-line-count 0x10000000000000001",
       "error: number 18446744073709551617 is out of range (0 to 9223372036854775807)\n"},
      {"show stop-line-count-after", "Show (StopLineCountAfter 0)"},
      {"show stop-line-count-before", "Show (StopLineCountBefore 0)"},
      {"set stop-mixed-disassembly-line-count 3", "Set (StopLineMixedDisassembly 3)"},
      {"show stop-mixed-disassembly-line-count", "Show (StopLineMixedDisassembly 0)"},
      // Lua errors: the stream is part of the name; "stream" alone follows
      {"set lua errors off", "Set (LuaErrors Nothing)"},
      {"set lua errors console stream", "Set (LuaErrors (Just ConsoleStream))"},
      {"set lua errors log stream", "Set (LuaErrors (Just LogStream))"},
      {"set lua errors console", "Set (LuaErrors (Just ConsoleStream))"},
      {"set lua errors log", "Set (LuaErrors (Just LogStream))"},
      {"set lua errors", "lookup: short command: set lua errors"},
      {"set lua errors off now", "error: unexpected extra characters after command: now"},
      {"show lua errors", "Show (LuaErrors Nothing)"},
  };
  // Uses the same tree as the first table, so these rows also show that the second group works
  // beside the first.
  for (const LineRow& row : rows)
    EXPECT_EQ(outcomeOf(settingsTree(), row.line), row.expected) << row.line;
}

TEST(TargetSettingsCommands, OnlyTheTruthValuesComplete) {
  const auto& tree = settingsTree();
  // The three commands of this group that are built with onOffSetting, which is where the
  // completer is put in.
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"set", "detach-on-fork"},
                                             {"set", "print", "object"},
                                             {"set", "print", "sevenbit-strings"}})
    EXPECT_TRUE(entryOf(tree, words)->cdCompleter) << words.back();
  // "set endian big" takes no argument, and encodings, languages, architectures and counts are
  // read without a completer, even where the possible words are few.
  for (const auto& words : std::vector<std::vector<std::string>>{{"set", "host-charset"},
                                                                 {"set", "charset"},
                                                                 {"set", "language"},
                                                                 {"set", "architecture"},
                                                                 {"set", "stop-line-count-after"},
                                                                 {"set", "endian", "big"},
                                                                 {"show", "architecture"}})
    EXPECT_FALSE(entryOf(tree, words)->cdCompleter) << words.back();
}

std::vector<Offer> onOffOffers(const std::string& left) {
  // The completer expects the left text reversed, so it is turned round here and the rows below
  // can be written as typed. The text right of the cursor does not matter to it, and the kept part
  // is tested on its own further down.
  const auto [kept, offers] = onOffCompleter()(common::reverseCharacters(left), "");
  return offers;
}

TEST(OnOffCompleter, OffersTheWholeWordsThatBeginWithTheLastWord) {
  const Offer on{"on", "on", true};
  const Offer off{"off", "off", true};
  // The order counts in this comparison: "on" comes before "off". The parentheses keep the comma
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ(onOffOffers("o"), (std::vector<Offer>{on, off}));
  EXPECT_EQ(onOffOffers("of"), std::vector<Offer>{off});
  // An empty word begins both values, so completion straight after a blank lists them both.
  EXPECT_EQ(onOffOffers(""), (std::vector<Offer>{on, off}));
  // A tab separates words as a blank does. The last word is "on", which is already whole and is
  // still offered.
  EXPECT_EQ(onOffOffers("set x\ton"), std::vector<Offer>{on});
  // Completion minds letter case although the parser does not: "set pagination ON" is read, but
  // "O" is offered nothing.
  EXPECT_EQ(onOffOffers("O"), std::vector<Offer>{});
  EXPECT_EQ(onOffOffers("x"), std::vector<Offer>{});
  // The typed word has to be a prefix of the value, not the other way round, so a word longer than
  // "on" that starts with it gets no offer.
  EXPECT_EQ(onOffOffers("onx"), std::vector<Offer>{});
}

TEST(OnOffCompleter, KeepsTheTextBeforeTheLastWord) {
  const auto [kept, offers] = onOffCompleter()(common::reverseCharacters("set pagination of"), "");
  // The word "of" is cut off but the blank before it stays, and the kept text is still reversed,
  // as the completer received it.
  EXPECT_EQ(kept, common::reverseCharacters("set pagination "));
}

TEST(OnOffCompleter, TabAfterTheValuesBeginningInsertsTheRest) {
  // This goes through the whole tree, where the command's name is looked up first and the rest of
  // the line is left to that command's completer.
  const auto complete = completion(settingsTree(), nullptr, common::Language::C);
  // The completer alone would offer the whole words "on" and "off". Here the replacement is just
  // what is still to be typed, "n" or "ff" after "o", while the display text remains the whole
  // word.
  EXPECT_EQ(complete(common::reverseCharacters("set pagination o"), "").second,
            (std::vector<Offer>{{"n", "on", true}, {"ff", "off", true}}));
  // The same with a name of three words: "of" is already typed, so a single "f" is left to insert.
  EXPECT_EQ(complete(common::reverseCharacters("set logging overwrite of"), "").second,
            (std::vector<Offer>{{"f", "off", true}}));
}

// ---- The commands through the kernel's settings -------------------------------

const StopDisassembly noDisassembly{};

// A kernel state as a new session has it.
KernelState newSession() {
  const common::ToolArch tool =
      common::newToolArch({translator::clang::Arch::ArchNut, "nut", "Hewlett-Packard Nut"},
                          common::Tool::Debugger, "tavrel");
  target::Driver driver = target::test_support::newDriver();
  // Both channels are copied out before the driver is moved into KernelStart below. The braces
  // there are evaluated from left to right, so reading them from `driver` after the move would use
  // a moved-from object.
  auto responses = driver.rendezvous->responseChannel;
  auto notifications = driver.rendezvous->notificationChannel;
  auto semihosting =
      std::make_shared<LockedCell<target::SemiHostingState>>(target::SemiHostingState{nullptr, {}});
  // The prompt and the other starting values come from initialParameters, so what a bare "show"
  // reports in the tests below depends on the arguments given here.
  return newKernelState(KernelStart{
      std::make_shared<CommandChannel>(),
      std::move(driver),
      std::move(responses),
      std::move(notifications),
      initialParameters(tool, Interpreter::Console, "/work/d", nutConfig(), "(tavrel) "),
      nullptr,
      "/home/u",
      {},
      target::AddressConversion{},
      std::move(semihosting)});
}

// Runs the lines of settings commands in one session: a "set" is applied,
// a "show" gives its sentence. Yields the sentences and refusals in order.
std::vector<std::string> session(const std::vector<std::string>& lines) {
  // A new state for each call: settings made by one session cannot show up in the next.
  KernelState state = newSession();
  std::vector<std::string> said;
  for (const std::string& line : lines) {
    MatchInfo info = mkEmptyInfo(line);
    const auto entered = testing::enteredCommand(settingsTree(), line, info);
    // EXPECT_TRUE records the failure but does not leave the function, so the test below it is
    // needed to skip the line before `**entered` looks inside an empty result.
    EXPECT_TRUE(entered && *entered) << line;
    if (!entered || !*entered)
      continue;
    const Command& command = **entered;
    // Just Set and Show are acted on. A line that gives another command, such as "show charset"
    // with its ShowCharset, would pass through without adding a sentence.
    if (const auto* set = std::get_if<Set>(&command.command)) {
      // setParameter returns its outcome together with a state, and that state replaces the old
      // one even when the value was refused. The asynchronous-mode test relies on the setting
      // being unchanged after a refusal.
      auto [outcome, next] = setParameter(nutConfig(), noDisassembly, set->parameter, state);
      state = std::move(next);
      // A "set" that succeeds says nothing, so the result can hold fewer sentences than there were
      // lines.
      if (!outcome)
        said.push_back(outcome.error());
    } else if (const auto* show = std::get_if<Show>(&command.command)) {
      // The parameter inside Show is just a key: its kind selects the setting, and the value that
      // is printed is read from the state.
      const auto value = getParameter(show->parameter, state);
      said.push_back(value ? prettyParameterValue(*value) : "no such setting");
    }
  }
  return said;
}

TEST(SettingsCommands, ShowTheKernelsSettings) {
  using Said = std::vector<std::string>;
  // The height 0 stands for no limit and is worded so instead of being printed as a number.
  EXPECT_EQ(session({"set height 0", "show height"}),
            Said{"number of lines in a page is unlimited"});
  // The placeholder of "show height" is 0, so an answer of 24 proves that the value comes from the
  // session.
  EXPECT_EQ(session({"set height 24", "show height"}), Said{"number of lines in a page is 24"});
  // The placeholder here is an empty path, but a new session already searches two entries.
  EXPECT_EQ(session({"show directories"}), Said{"source directories searched: $cdir:$cwd"});
  EXPECT_EQ(session({"show solib-search-path"}),
            Said{"search path for loading non-absolute shared library symbol files is: ."});
  // One "show" gives one sentence of four lines. The adjacent literals are joined into a single
  // string, so the expected list has one element.
  EXPECT_EQ(session({"show logging"}), Said{"logging is currently off\n"
                                            "logs are written to \"tavrel.log\"\n"
                                            "logging both commands and output\n"
                                            "logs are appended to the log file"});
  // The blanks before the prompt are dropped and the one after it is kept, which the quotes in the
  // answer make visible.
  EXPECT_EQ(session({"set prompt  (x) ", "show prompt"}), Said{"the prompt is \"(x) \""});
  EXPECT_EQ(session({"set pagination 1", "show pagination"}), Said{"state of pagination is on"});
  EXPECT_EQ(session({"show inferior-tty"}),
            Said{"terminal for future runs of program being debugged is \"\""});
  EXPECT_EQ(session({"set non-stop on", "show non-stop"}),
            Said{"controlling the inferior in non-stop mode is on"});
}

TEST(TargetSettingsCommands, ShowTheKernelsSettings) {
  using Said = std::vector<std::string>;
  // The order reported is the session's big endian, not the little endian that the command's
  // placeholder carries.
  EXPECT_EQ(session({"show endian"}),
            Said{"target endianness is set automatically (currently big endian)"});
  // An explicit order changes the wording as well: the answer no longer says that the order is set
  // automatically.
  EXPECT_EQ(session({"set endian little", "show endian"}),
            Said{"target is assumed to be little endian"});
  EXPECT_EQ(session({"set language auto", "show language"}),
            Said{"current source is automatically (currently C)"});
  // Both lines parse into valid Set commands and are refused later by setParameter. Each adds its
  // refusal, and the language is still automatic afterwards.
  EXPECT_EQ(session({"set language C", "set language c++", "show language"}),
            (Said{"setting language explicitly is not supported",
                  "setting language explicitly is not supported",
                  "current source is automatically (currently C)"}));
  // Unlike the placeholder, which is empty, a new session sends Lua errors to the console stream.
  EXPECT_EQ(session({"show lua errors"}),
            Said{"error logging of Lua interaction goes to console stream"});
  EXPECT_EQ(session({"set lua errors off", "show lua errors"}),
            Said{"error logging of Lua interaction is currently disabled"});
  // The shortened name, without its last word "stream", works through a whole session too.
  EXPECT_EQ(session({"set lua errors log", "show lua errors"}),
            Said{"error logging of Lua interaction goes to log stream"});
  // The count in a new session is 4, where the placeholder holds 0.
  EXPECT_EQ(session({"show stop-line-count-before"}),
            Said{"number of source lines to show before current location to show is 4"});
  EXPECT_EQ(session({"show stop-line-count-after", "show stop-mixed-disassembly-line-count"}),
            (Said{"number of source lines to show after (and including) current location to show "
                  "is 5",
                  "number of mixed disassembly lines to show after source location 0"}));
  // The hexadecimal argument is stored as a number and shown in decimal, 0x10 as 16.
  EXPECT_EQ(session({"set stop-line-count-before 0x10", "show stop-line-count-before"}),
            Said{"number of source lines to show before current location to show is 16"});
  // Three lines give two sentences: the first "show" reports the starting mode, the "set" is
  // silent and the second "show" sees its effect.
  EXPECT_EQ(
      session({"show breakpoint pending", "set breakpoint pending on", "show breakpoint pending"}),
      (Said{"behavior regarding pending breakpoints is auto",
            "behavior regarding pending breakpoints is on"}));
  // The name typed in lower case is shown in the encoding's own spelling, and without "auto",
  // since it was set explicitly.
  EXPECT_EQ(session({"set host-charset utf-32", "show host-charset"}),
            Said{R"(The host character set is "UTF-32".)"});
  // An automatic character set is shown with the encoding now in use beside the word "auto".
  EXPECT_EQ(session({"show target-charset"}),
            Said{R"(The target character set is "auto; currently UTF-8".)"});
}

TEST(SettingsCommands, AsynchronousModeStaysOn) {
  using Said = std::vector<std::string>;
  const std::string on = "controlling the inferior in asynchronous mode is on";
  // Turning the mode on is accepted in silence, and both "show" names report the same setting.
  EXPECT_EQ(session({"set mi-async on", "show mi-async", "show target-async"}), (Said{on, on}));
  // Off is refused under either name. The two refusals come first, in the order of the lines, and
  // the final "show" finds the mode still on.
  EXPECT_EQ(session({"set mi-async off", "set target-async off", "show mi-async"}),
            (Said{"turning off target asynchronous mode is not supported",
                  "turning off target asynchronous mode is not supported", on}));
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console::settings_commands_test
