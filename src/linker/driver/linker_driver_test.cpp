/*
 * Runs whole links through `linkerMain` with fake hooks and services, and compares the exit
 * status, the text on standard error and the order of the service calls. The fakes append one line
 * per call to `events_` and describe what placement received in `placementSeen_`; members such as
 * `plan_` and `shakeErrors_`, set before a run, choose where it fails. Because the plan is
 * obtained lazily, the position of its event shows which step first needed it. The last link test
 * swaps in the real rules-file reader and tree shaking.
 */
#include "linker/driver/linker_driver.hpp"

#include "common/cli/run.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "linker/description/description.hpp"
#include "linker/driver/link_run_directory.hpp"
#include "linker/shake/tree_shake.hpp"
#include "linker/shake/walk_test_units.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <variant>

namespace vornale::translator::linker {
namespace {

namespace fs = std::filesystem;
using common::options::OutputFormat;
using target::nut::CPU;
using target::nut::NutOptions;
using Lines = std::vector<std::string>;

// What the fake tree shaking keeps.
struct FakeShaken {
  std::vector<std::string> objects;
  int freeNumber = 0;
};

// A link whose hooks and services are fakes that write down what they see.
struct FakeLink {
  using Core = CPU;
  using TargetConfig = assembler::AsConfig<target::nut::Reg>;
  using Kind = DescribedKind;
  using DescriptionHook = std::function<std::optional<std::string>(std::optional<std::string>, int,
                                                                   int, int, int, int)>;
  using PlacementSetup = std::string;
  using VectorLookup = std::string;
  using VectorTable = std::map<int, std::string>;
  using Writer = std::string;
  using PostStep = std::function<std::string()>;
  using PlacementStep = std::string;
  using Shaken = FakeShaken;
  using Objects = std::vector<std::string>;
  using FreeNumbers = int;
  using Outcome = std::string;
  // Both accessors return references into the argument, which `runLink` keeps alive as a local
  // until the completion stage has been called.
  static const Objects& objects(const Shaken& shaken) { return shaken.objects; }
  static const FreeNumbers& freeNumbers(const Shaken& shaken) { return shaken.freeNumber; }
};

using Plan = LinkOutputPlan<FakeLink>;
using PlanResult = std::expected<Plan, std::string>;

// Two names give "[a.o,b.o]" and an empty list gives "[]", so an event shows an empty argument as
// plainly as a filled one.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : ",") + name;
  return "[" + out + "]";
}

// The post step's fixed text "post" reappears in the event "finish outcome post", which proves
// that placement reached the plan's own post step through the driver's wrapper.
Plan planWriting(const std::vector<std::string>& paths) {
  Plan plan{{}, [] { return std::string("post"); }};
  for (const std::string& path : paths)
    plan.writers.emplace_back(path, "writer");
  return plan;
}

// The events are a copy, so a result stays valid when the same test runs a second link.
struct RunResult {
  int status;
  std::string errors;
  Lines events;
};

// Runs links in a fresh current directory with an install root beside it.
class LinkerDriver : public testing::LinkRunDirectory {
protected:
  // The hooks capture `this` and read `metaRules_` and `plan_` when the driver calls them, so a
  // test can set these members up to the moment it calls `run`.
  LinkerTarget<FakeLink> target() {
    return LinkerTarget<FakeLink>{
        .hostedDefault = false,
        .metaRules = [this](const NutOptions&) { return metaRules_; },
        .descriptionHook = [](std::optional<std::string> path, int, int, int, int,
                              int) { return path; },
        .placementSetup = [](const NutOptions&,
                             const FakeLink::TargetConfig&) { return std::string("setup"); },
        .outputPlan =
            [this](const common::pretty::PContext& context, const auto&,
                   const std::vector<std::string>& unexpected, const NutOptions& options,
                   const FakeLink::TargetConfig&) {
              // The formatted 0x1f shows the address width of the context ("001f" for four
              // digits), and the suffix shows that the plan receives the options with the flag
              // that `optionsHook` sets.
              events_.push_back("plan " + joined(unexpected) + " " + context.ppadr(0x1f) +
                                (options._optNoTreeShake ? " no-tree-shaking" : ""));
              return plan_;
            },
        .vectorLookup = "vectors",
        .vectorTable = {{9, "table"}},
        .optionsHook =
            [](NutOptions o) {
              // Setting one flag is enough to make the adjustment visible in the plan's event.
              o._optNoTreeShake = true;
              return o;
            },
    };
  }

  LinkServices<FakeLink> services() {
    return LinkServices<FakeLink>{
        .readDescription = [this](const NutOptions& options, const std::string& path)
            -> std::expected<TopLevel<DescribedKind>, Lines> {
          // The event is written before any error is returned, so a failed read leaves its trace
          // too. The same holds for tree shaking.
          events_.push_back("read " + path);
          if (realRulesReader_)
            return readDescription<DescribedKind>(options, path);
          if (!readErrors_.empty())
            return std::unexpected(readErrors_);
          // The path becomes the description's file name, which placement writes down later; this
          // ties the description it sees to the file that was read.
          return TopLevel<DescribedKind>{path, {}, {}, {}};
        },
        .treeShake = [this](const NutOptions&, const auto&, const FakeLink::TargetConfig&,
                            const BoundDescriptionHook<FakeLink>& hook, bool hosted,
                            const Lines& objects,
                            const Lines& archives) -> std::expected<FakeShaken, Lines> {
          // The hook arrives with its path already bound, so five dummy numbers suffice to call
          // it, and it answers with the bound path or "none".
          events_.push_back("treeShake " + joined(objects) + " " + joined(archives) + " hook " +
                            hook(0, 0, 0, 0, 0).value_or("none") + (hosted ? " hosted" : ""));
          if (!shakeErrors_.empty())
            return std::unexpected(shakeErrors_);
          // Neither "kept.o" nor 7 occurs in the inputs, so finding them in placement shows that
          // they came from tree shaking and not from the command line.
          return FakeShaken{{"kept.o"}, 7};
        },
        .placementStep =
            [](const NutOptions&, const common::pretty::AddressPrinter& formatter) {
              return "step " + formatter(0xab);
            },
        .runPlacement =
            [this](const PlacementInputs<FakeLink>& in) {
              events_.push_back("placement");
              // The text follows a fixed order that the tests match whole, by prefix or by suffix,
              // so a new part in the middle changes the expected strings. `at(9)` throws if the
              // target's vector table did not arrive.
              placementSeen_ = in.vectorEntry + " " + in.loadTimeRelocationTables.at(9) + " " +
                               (in.hosted ? "hosted" : "rom") + " " +
                               (in.moduleFileOutput ? "module" : "image") + " " +
                               std::to_string(in.freeNumbers) + " " + in.addressFormatter(1) + " " +
                               in.initializeSections + " " + in.placementStep + " " +
                               in.description.descfilename + " " + joined(in.objects);
              // A failure set here strikes before the post step is called, so at that point
              // placement has not yet asked for the plan.
              if (placementFailure_)
                placementFailure_();
              // This call is the post step. It forces the lazy plan, which is why the plan's event
              // follows "placement", and a plan that failed raises its error from here.
              return "outcome " + in.relocationRequestBuilder();
            },
        .finishLink =
            [this](const LinkRun<FakeLink>&, const FakeShaken&, std::string outcome) {
              events_.push_back("finish " + outcome);
              // The completion stage has to end the program. If this returned, `linkerMain` would
              // go on to its internal error instead of the status 0 that the tests expect.
              throw common::cli::ExitRequest{0};
            },
    };
  }

  // Performs one link and collects what it left behind. The files named need not exist: the fakes
  // never open them, and the driver lets an absent `a.o` through to tree shaking.
  RunResult run(const std::vector<std::string>& files,
                NutOptions options = target::nut::defaultOptionsNut()) {
    // Some tests link twice, and the second result must not begin with the events of the first.
    events_.clear();
    // The run keeps a reference to this configuration, so it has to be a local that outlives the
    // call of `linkerMain`.
    const auto config = target::nut::configNut(options);
    ::testing::internal::CaptureStderr();
    const int status = common::runProgramEntry([&] {
      try {
        // `linkerMain` does not return, so the lambda gets its status from the handler below, for
        // the requested exit as well as for failures.
        linkerMain(target(), options, configuration_, config, files, services());
      } catch (...) {
        return common::top_level_detail::handleFailure(std::current_exception());
      }
    });
    // Fetching the text also ends the capture begun above, so each run must come through here once
    // before another capture starts.
    return {status, ::testing::internal::GetCapturedStderr(), events_};
  }

  static void touch(const fs::path& path) { std::ofstream(path) << "x"; }
  std::string rulesDirectory() const { return (base_ / "root" / "linker-rules").string(); }

  Lines events_;
  // Tests that do not set a plan of their own have the outputs `m.mod` and `m.elf`, the names they
  // create beforehand to see whether a failing run leaves them.
  PlanResult plan_ = planWriting({"m.mod", "m.elf"});
  // Ignored while `realRulesReader_` is set, because the real reader is asked first.
  Lines readErrors_;
  bool realRulesReader_ = false;
  Lines shakeErrors_;
  // Empty means that placement succeeds.
  std::function<void()> placementFailure_;
  std::string placementSeen_;
  // These rules offer no default description, so a link without a rules file ends with "missing
  // .scm description file" unless a test replaces the hook.
  MetaRules<DescribedKind> metaRules_ = noMetaRules<DescribedKind>();
};

// Expected once for each termination. A run whose plan also fails while its messages are being
// finished shows the line twice, as in the case `NothingGiven`.
const std::string terminating = "Terminating due to errors\n";
const std::string noObjects =
    "the linker requires some object files to work with (use --help for help)\n";

// The command lines whose run stops before placement or at the plan.
struct StopCase {
  // Becomes the last part of the generated test name, so it has to be unique and made of letters,
  // digits or underscores.
  std::string name;
  std::vector<std::string> files;
  // Either the plan or the error text the target's hook returns; with an error text, the fatal
  // error appears only once something asks for the plan.
  PlanResult plan;
  Lines shakeErrors;
  std::string errors;
  Lines events;
  // Lets a failed test show the case by its name instead of a dump of the struct's bytes.
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class LinkerDriverStops : public LinkerDriver, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LinkerDriverStops, WritesItsLinesInOrderAndFails) {
  const StopCase& c = GetParam();
  plan_ = c.plan;
  shakeErrors_ = c.shakeErrors;
  // Only `r.scm` is created. The case with `r1.scm` and `r2.scm` needs neither file, since the
  // driver counts the rules files before it looks for them.
  touch("r.scm");
  const RunResult result = run(c.files);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.events, c.events);
}

// The plan's event for command lines whose only unexpected input is `m.moddesc`.
const std::string planOf = "plan [m.moddesc] 001f no-tree-shaking";

// The plan's event comes last in each case. After "placement" the post step asked for it; without
// "placement" the terminating step did, to learn the output paths. In `StrayInput` the guard asks
// again after the fatal error, yet the event appears once, because the plan's failure is kept and
// not computed anew.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkerDriverStops,
    ::testing::Values(
        // Terminating needs the output paths: the plan's failure follows the
        // object check's lines.
        StopCase{"NothingGiven",
                 {},
                 std::unexpected("no .moddesc file given"),
                 {},
                 noObjects + terminating + "fatal error: no .moddesc file given\n" + terminating,
                 {"plan [] 001f no-tree-shaking"}},
        StopCase{"RulesAndDescriptionOnly",
                 {"r.scm", "m.moddesc"},
                 planWriting({"m.mod"}),
                 {},
                 noObjects + terminating,
                 {planOf}},
        StopCase{"TwoRulesFiles",
                 {"a.o", "r1.scm", "r2.scm", "m.moddesc"},
                 planWriting({"m.mod"}),
                 {},
                 "multiple .scm description files\n" + terminating,
                 {planOf}},
        StopCase{"NoRulesFile",
                 {"a.o", "m.moddesc"},
                 planWriting({"m.mod"}),
                 {},
                 "missing .scm description file\n" + terminating,
                 {"treeShake [a.o] [] hook none", planOf}},
        // Placement asks for its post step and so obtains the plan.
        StopCase{"NoModuleDescription",
                 {"a.o", "r.scm"},
                 std::unexpected("no .moddesc file given"),
                 {},
                 "fatal error: no .moddesc file given\n" + terminating,
                 {"read r.scm", "treeShake [a.o] [] hook r.scm", "placement",
                  "plan [] 001f no-tree-shaking"}},
        StopCase{"StrayInput",
                 {"a.o", "r.scm", "m.moddesc", "notes.txt"},
                 std::unexpected(unexpectedInputFiles({"notes.txt"})),
                 {},
                 "fatal error: unexpected input files: notes.txt\n" + terminating,
                 {"read r.scm", "treeShake [a.o] [] hook r.scm", "placement",
                  "plan [m.moddesc,notes.txt] 001f no-tree-shaking"}},
        StopCase{"StrayInputs",
                 {"a.o", "r.scm", "m.moddesc", "a.c", "b.c", "c.c"},
                 std::unexpected(unexpectedInputFiles({"a.c", "b.c", "c.c"})),
                 {},
                 "fatal error: unexpected input files: a.c, b.c and c.c\n" + terminating,
                 {"read r.scm", "treeShake [a.o] [] hook r.scm", "placement",
                  "plan [m.moddesc,a.c,b.c,c.c] 001f no-tree-shaking"}},
        StopCase{"TwoModuleDescriptions",
                 {"a.o", "r.scm", "m1.moddesc", "m2.moddesc"},
                 std::unexpected("give at most one .moddesc file on the command line "
                                 "[\"m1.moddesc\",\"m2.moddesc\"]"),
                 {},
                 "fatal error: give at most one .moddesc file on the command line "
                 "[\"m1.moddesc\",\"m2.moddesc\"]\n" +
                     terminating,
                 {"read r.scm", "treeShake [a.o] [] hook r.scm", "placement",
                  "plan [m1.moddesc,m2.moddesc] 001f no-tree-shaking"}},
        StopCase{"UnknownRootSymbol",
                 {"a.o", "r.scm", "m.moddesc"},
                 planWriting({"m.mod"}),
                 {"unknown root symbol \"foo\""},
                 "unknown root symbol \"foo\"\n" + terminating,
                 {"read r.scm", "treeShake [a.o] [] hook r.scm", planOf}},
        StopCase{"LocalRootSymbol",
                 {"a.o", "r.scm", "m.moddesc"},
                 planWriting({"m.mod"}),
                 {"root symbol \"foo\" is not public"},
                 "root symbol \"foo\" is not public\n" + terminating,
                 {"read r.scm", "treeShake [a.o] [] hook r.scm", planOf}},
        // Tree shaking's messages are written as they come, repeats too.
        StopCase{"RepeatedTreeShakingErrors",
                 {"lib.A", "r.scm", "m.moddesc"},
                 planWriting({"m.mod"}),
                 {"x", "y", "x"},
                 "x\ny\nx\n" + terminating,
                 {"read r.scm", "treeShake [] [lib.A] hook r.scm", planOf}}),
    [](const auto& info) { return info.param.name; });

// The run stops at the object check, so its outputs are names it never wrote. An existing file, a
// directory of an output's name and the file argument must all survive the clean-up.
TEST_F(LinkerDriver, TerminatingKeepsTheFilesOfTheOutputNamesThatWereThere) {
  touch("m.mod");
  fs::create_directory("m.elf");
  touch("m.moddesc");
  const RunResult result = run({"r.scm", "m.moddesc"});
  EXPECT_EQ(result.errors, noObjects + terminating);
  EXPECT_EQ(common::readFileBytes("m.mod"), "x");
  EXPECT_TRUE(fs::is_directory("m.elf"));
  EXPECT_TRUE(fs::exists("m.moddesc"));
}

TEST_F(LinkerDriver, APlanThatWouldOverwriteAFileArgumentRemovesNothing) {
  // `a.o` is both an output of the plan and a file argument, which the output check refuses.
  plan_ = planWriting({"m.elf", "a.o"});
  touch("a.o");
  touch("m.elf");
  const RunResult result = run({"a.o", "r1.scm", "r2.scm"});
  EXPECT_EQ(result.status, 1);
  // The driver's own message comes first. Terminating then asks for the output paths, the check
  // raises the fatal error, and a second terminating line follows.
  EXPECT_EQ(result.errors, "multiple .scm description files\n" + terminating +
                               "fatal error: output file would overwrite an input file: a.o\n" +
                               terminating);
  EXPECT_TRUE(fs::exists("a.o"));
  // `m.elf` is a proper output of the plan, but with the check failed no output paths are known
  // and nothing is removed.
  EXPECT_TRUE(fs::exists("m.elf"));
}

TEST_F(LinkerDriver, RulesFileErrorsAreWrittenAllBeforeTreeShaking) {
  // Two equal messages show that repeats are not merged.
  readErrors_ = {"r.scm: bad", "r.scm: bad"};
  touch("r.scm");
  const RunResult result = run({"a.o", "r.scm", "m.moddesc"});
  EXPECT_EQ(result.errors, "r.scm: bad\nr.scm: bad\n" + terminating);
  // No tree-shaking event: the reader's errors end the run first, and terminating then obtains the
  // plan.
  EXPECT_EQ(result.events, (Lines{"read r.scm", planOf}));
}

TEST_F(LinkerDriver, ReadsARulesFileFromTheInstallRootAndHandsThatPathToTheHook) {
  touch(rulesDirectory() + "/r.scm");
  // A directory of that name in the current directory must not hide the rules file in the install
  // root.
  fs::create_directory("nut.scm");
  touch(rulesDirectory() + "/nut.scm");
  const std::string inRoot = rulesDirectory() + "/r.scm";
  // The full path appears in both the read and the hook event, so the lookup's result, not the
  // name as typed, is what travels on.
  EXPECT_EQ(run({"a.o", "r.scm", "m.moddesc"}).events,
            (Lines{"read " + inRoot, "treeShake [a.o] [] hook " + inRoot, "placement", planOf,
                   "finish outcome post"}));
  const std::string directoryPassedOver = rulesDirectory() + "/nut.scm";
  EXPECT_EQ(run({"a.o", "nut.scm", "m.moddesc"}).events.front(), "read " + directoryPassedOver);
  // Found nowhere: read under the name as written, and its errors told.
  readErrors_ = {"gone.scm: cannot be read"};
  // The fake reader accepts whatever path it gets, so the failure comes from `readErrors_`; the
  // part under test is the bare name in the event.
  const RunResult missing = run({"a.o", "gone.scm", "m.moddesc"});
  EXPECT_EQ(missing.events.front(), "read gone.scm");
  EXPECT_EQ(missing.errors, "gone.scm: cannot be read\n" + terminating);
}

TEST_F(LinkerDriver, ReadsTheRulesFileWithTheRulesFileReader) {
  realRulesReader_ = true;
  const std::string rules = rulesDirectory() + "/nut.scm";
  // `VORNALE_EXAMPLES_DIR` is a macro that the build must define as a string literal.
  fs::copy_file(std::string(VORNALE_EXAMPLES_DIR) + "/nut-page8.scm", rules);
  EXPECT_EQ(run({"a.o", "nut.scm", "m.moddesc"}).status, 0);
  // The real reader also records the path it read as the description's file name.
  EXPECT_THAT(placementSeen_, ::testing::EndsWith(" " + rules + " [kept.o]"));
  // A rules file that cannot be read fails the run through the guard,
  // which leaves the earlier output.
  touch("m.mod");
  // `readErrors_` is empty here, so this message is the real reader's own.
  const RunResult missing = run({"a.o", "gone.scm", "m.moddesc"});
  EXPECT_EQ(missing.errors,
            "gone.scm: openFile: does not exist (No such file or directory)\n" + terminating);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(common::readFileBytes("m.mod"), "x");
}

TEST_F(LinkerDriver, HandsPlacementItsInputsAndTheCompletionItsOutcome) {
  touch("r.scm");
  NutOptions options = target::nut::defaultOptionsNut();
  // A module format, so placement reports "module" where other formats give "image".
  options._optOutputFormat = OutputFormat::Mod2File;
  // The archive stands before the object on purpose: the inputs reach tree shaking sorted by kind,
  // "[a.o]" first and "[lib.a]" second.
  const RunResult result = run({"lib.a", "a.o", "r.scm", "m.moddesc"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  // The plan is obtained once, when placement first asks for the post step.
  EXPECT_EQ(result.events, (Lines{"read r.scm", "treeShake [a.o] [lib.a] hook r.scm", "placement",
                                  planOf, "finish outcome post"}));
  // In order: vector lookup and table, "rom" for not hosted, "module" for the format, the free
  // number 7, address 1 in four digits, the placement setup, the step with 0xab as "00ab", the
  // description's file and the kept objects.
  EXPECT_EQ(placementSeen_, "vectors table rom module 7 0001 setup step 00ab r.scm [kept.o]");
}

TEST_F(LinkerDriver, TosOutputLinksHosted) {
  touch("r.scm");
  NutOptions options = target::nut::defaultOptionsNut();
  // The target's default is not hosted, so "hosted" in the results can come only from this output
  // format.
  options._optOutputFormat = OutputFormat::TOS;
  const RunResult result = run({"a.o", "r.scm", "m.moddesc"}, options);
  // Index 0 is the read event, so index 1 is tree shaking.
  EXPECT_EQ(result.events.at(1), "treeShake [a.o] [] hook r.scm hosted");
  EXPECT_THAT(placementSeen_, ::testing::StartsWith("vectors table hosted image"));
}

TEST_F(LinkerDriver, TakesTheTargetsDefaultDescriptionWithoutARulesFile) {
  metaRules_.getDefaultDescription = [](const HookInput& objects) {
    // The cast must name exactly the type `FakeLink::Objects`, since `std::any_cast` throws on any
    // other, even a convertible one.
    const auto& kept = std::any_cast<const std::vector<std::string>&>(objects);
    // The name is built from the kept objects, so "default for kept.o" proves that the description
    // was asked for after tree shaking.
    return std::optional<TopLevel<DescribedKind>>(
        TopLevel<DescribedKind>{"default for " + kept.front(), {}, {}, {}});
  };
  const RunResult result = run({"a.o", "m.moddesc"});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(placementSeen_, ::testing::HasSubstr(" default for kept.o [kept.o]"));
}

// The guard removes an output that the run itself created before it failed
// and keeps the one that was there.
TEST_F(LinkerDriver, AFailureInPlacementRemovesOnlyTheOutputsTheRunCreated) {
  touch("r.scm");
  touch("m.mod");
  placementFailure_ = [] {
    // The output appears in the middle of the run, before the plan has been obtained; the guard
    // learns only afterwards that `m.elf` is one of its paths.
    common::replaceFile("m.elf", "made by this run");
    common::fatalError(std::nullopt, "placement broke");
  };
  const RunResult result = run({"a.o", "r.scm", "m.moddesc"});
  EXPECT_EQ(result.errors, "fatal error: placement broke\n" + terminating);
  EXPECT_EQ(result.status, 1);
  // `m.mod` is an output of the same plan but was there before the run, so it keeps its content.
  EXPECT_EQ(common::readFileBytes("m.mod"), "x");
  EXPECT_FALSE(fs::exists("m.elf"));
}

TEST_F(LinkerDriver, AFailureWithAFailedPlanRemovesNothingAndIsReportedItself) {
  touch("r.scm");
  touch("m.mod");
  plan_ = std::unexpected("no .moddesc file given");
  // Two things go wrong: placement fails first, and the guard then finds that the plan has failed
  // as well.
  placementFailure_ = [] { common::internalError("placement broke"); };
  const RunResult result = run({"a.o", "r.scm"});
  // The plan's own error text is absent, so the guard's failure to learn the paths does not
  // replace the failure that set it off.
  EXPECT_EQ(result.errors, "internal error: placement broke\n" + terminating);
  EXPECT_EQ(result.status, 1);
  // This event shows that the guard did ask for the plan; placement failed before it could.
  EXPECT_EQ(result.events.back(), "plan [] 001f no-tree-shaking");
  EXPECT_TRUE(fs::exists("m.mod"));
}

// The link with the real rules-file reader and tree shaking; placement and
// completion stay fakes.
struct ShakingLink : FakeLink {
  using DescriptionHook = std::function<std::optional<AutomaticLibraries>(
      std::optional<std::string>, std::optional<common::options::CodeModel>,
      std::optional<std::string>, std::optional<std::string>,
      std::optional<common::options::DataModel>, common::options::Target)>;
  using Shaken = TreeShakeSelection;
  using Objects = std::vector<file::elf::ELFObject>;
  using FreeNumbers = file::elf::TUIndex;
  // These two hide the accessors inherited from `FakeLink`, which take the fake result type.
  static const Objects& objects(const Shaken& shaken) { return shaken.objects; }
  static const FreeNumbers& freeNumbers(const Shaken& shaken) { return shaken.firstFreeNumber; }
};

// Binding the path must leave a function of the five remaining arguments whose type is exactly
// `BoardSupportLookup`; a change to either signature stops the build here.
static_assert(std::is_same_v<BoundDescriptionHook<ShakingLink>, BoardSupportLookup>);

TEST_F(LinkerDriver, RunsTheRulesFileReaderAndTreeShakingOfTheLink) {
  fs::copy_file(std::string(VORNALE_EXAMPLES_DIR) + "/nut-page8.scm", "nut.scm");
  // A unit with one section and one public symbol is enough for the real tree shaking to have
  // something to keep.
  std::ofstream("a.o") << testing::unitBytes("a.o",
                                             testing::Unit{{{"code"}}, {{"a_main", Public{}, 0}}});
  // A regular file, so it passes the driver's check of the named files and fails only when tree
  // shaking reads it as an object.
  std::ofstream("bad.o") << "not an object";
  std::string seen;
  const LinkerTarget<ShakingLink> target{
      .hostedDefault = false,
      .metaRules = [](const NutOptions&) { return noMetaRules<DescribedKind>(); },
      .descriptionHook = [](auto, auto, auto, auto, auto,
                            auto) { return std::optional<AutomaticLibraries>(); },
      .placementSetup = [](const NutOptions&, const auto&) { return std::string(); },
      .outputPlan = [](const auto&, const auto&, const auto&, const auto&,
                       const auto&) -> std::expected<LinkOutputPlan<ShakingLink>, std::string> {
        return planWriting({"m.mod"});
      },
      .vectorLookup = {},
      .vectorTable = {},
      .optionsHook = [](NutOptions o) { return o; },
  };
  const LinkServices<ShakingLink> services{
      .readDescription =
          [](const NutOptions& options, const std::string& path) {
            // The wrapper fixes the template argument, which a plain function name would leave
            // open.
            return readDescription<DescribedKind>(options, path);
          },
      .treeShake = [](const auto&... arguments) { return treeShake(arguments...); },
      .placementStep = [](const auto&, const auto&) { return std::string(); },
      .runPlacement =
          [&](const PlacementInputs<ShakingLink>& in) {
            for (const auto& object : in.objects)
              seen += object.eo_filepath + " ";
            seen += std::to_string(in.freeNumbers.unTUIndex) + " " +
                    std::to_string(in.description.memories.size()) + " memories";
            return std::string();
          },
      .finishLink = [](const auto&, const auto&,
                       const auto&) { throw common::cli::ExitRequest{0}; },
  };
  // Repeats the steps of `run` for this link's types, since `run` is tied to the fake target and
  // services.
  const auto link = [&](const std::vector<std::string>& files) {
    const NutOptions options = target::nut::defaultOptionsNut();
    const auto config = target::nut::configNut(options);
    ::testing::internal::CaptureStderr();
    const int status = common::runProgramEntry([&] {
      try {
        linkerMain(target, options, configuration_, config, files, services);
      } catch (...) {
        return common::top_level_detail::handleFailure(std::current_exception());
      }
    });
    return std::pair{status, ::testing::internal::GetCapturedStderr()};
  };
  EXPECT_EQ(link({"a.o", "nut.scm", "m.moddesc"}), std::pair(0, std::string()));
  // One kept object, the first free number 1, and the two memories of the copied rules file.
  EXPECT_EQ(seen, "a.o 1 2 memories");
  const auto [status, errors] = link({"bad.o", "nut.scm", "m.moddesc"});
  EXPECT_EQ(status, 1);
  // Only the file name in front and the terminating line at the end are fixed, so the wording of
  // the object reader's message may change.
  EXPECT_THAT(errors, ::testing::StartsWith("bad.o: "));
  EXPECT_THAT(errors, ::testing::EndsWith("\n" + terminating));
}

TEST(LinkerListContext, WritesAddressesWithTheTargetsDigits) {
  const common::pretty::PContext context = linkerListContext(4);
  EXPECT_EQ(context.ppadr(0x1f), "001f");
  // The digit count is a minimum: five digits are written in full when four are asked for.
  EXPECT_EQ(context.ppadr(0x12345), "12345");
  EXPECT_EQ(context.ppIndent, 4);
  EXPECT_EQ(context.ppSectionWidth, 8);
  // Two addresses of four digits and the "-" between them: 4 + 1 + 4 = 9.
  EXPECT_EQ(context.ppAddressRangeWidth, 9);
}

} // namespace
} // namespace vornale::translator::linker
