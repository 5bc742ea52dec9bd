/*
 * Runs links through linkerMain with the real completion stage and faked earlier stages, then
 * checks the exit status, standard error and the files on disk. A test first sets the output plan
 * and the placement outcome in the fixture; the fakes hand these over when the run asks for them.
 * The writers made by the fixture log their calls, which shows which of them ran and in what
 * order. They only stage their bytes, so nothing they produce reaches its final path until the
 * stage commits.
 */
#include "linker/driver/link_completion.hpp"

#include "common/cli/run.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "linker/description/description.hpp"
#include "linker/driver/link_run_directory.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vornale::translator::linker {
namespace {

namespace fs = std::filesystem;
using common::options::OutputFormat;
using target::nut::CPU;
using target::nut::NutOptions;
using Lines = std::vector<std::string>;

// What the completion stage reads of placement's result.
struct LinkResultStandIn {
  // The Hunk test expects a writer to see these with the entry memory moved to the front.
  std::vector<Memory<DescribedKind>> finalMemories;
  file::elf::ExecutableSymbolMap outputSymbols;
};

using Inputs = WriterInputs<DescribedKind, LinkResultStandIn>;

// A link whose completion stage is the real one; everything before it is a
// fake that hands over the placement outcome the test sets.
struct CompletionLink {
  using Core = CPU;
  using TargetConfig = assembler::AsConfig<target::nut::Reg>;
  using Kind = DescribedKind;
  using DescriptionHook =
      std::function<std::optional<int>(std::optional<std::string>, int, int, int, int, int)>;
  using PlacementSetup = int;
  using VectorLookup = int;
  using VectorTable = int;
  using Writer = OutputWriter<Inputs>;
  // Never applied: the fake placement does not relocate.
  using PostStep = std::function<int()>;
  using PlacementStep = int;
  using Shaken = TreeShakeSelection;
  using Objects = std::vector<file::elf::ELFObject>;
  using FreeNumbers = file::elf::TUIndex;
  using Outcome = std::pair<LinkResultStandIn, PlacementState>;
  static const Objects& objects(const Shaken& shaken) { return shaken.objects; }
  static const FreeNumbers& freeNumbers(const Shaken& shaken) { return shaken.firstFreeNumber; }
};

// Expected at the end of standard error when a run fails.
const std::string terminating = "Terminating due to errors\n";

struct RunResult {
  int status;
  std::string errors;
};

// Holds what the faked stages return and what the writers record. The writers and service lambdas
// capture this, so they can be used only while the fixture object lives.
class LinkCompletion : public testing::LinkRunDirectory {
protected:
  void SetUp() override {
    LinkRunDirectory::SetUp();
    // Every run links this object, and the overwrite cases check that it keeps these bytes.
    std::ofstream("a.o") << "object";
  }

  // Stages `bytes` for `path`.
  CompletionLink::Writer writing(std::string path, std::string bytes = "new") {
    return [this, path, bytes](common::StagedFiles& outputs,
                               const Inputs&) -> std::expected<void, std::string> {
      // Logged before staging, so the writer counts as called even if stage throws.
      called_.push_back(path);
      outputs.stage(path, bytes);
      return {};
    };
  }
  CompletionLink::Writer failing(std::string text) {
    return [this, text](common::StagedFiles&, const Inputs&) -> std::expected<void, std::string> {
      // Logs the error text, not a path, so a failing writer shows up in called_ as, for example,
      // "disk full".
      called_.push_back(text);
      return std::unexpected(text);
    };
  }
  // Reads the memory list, as every image writer does.
  CompletionLink::Writer readingMemories(std::string path) {
    return [this, path](common::StagedFiles& outputs,
                        const Inputs& inputs) -> std::expected<void, std::string> {
      // The result is the memory names joined in the order seen, such as "CAB". Reading the
      // memories matters too: it brings out the entry-point error in the Hunk test, which a writer
      // that ignores them does not meet.
      std::string order;
      for (const auto& memory : inputs.linkResult.get().finalMemories)
        order += memoryName(memory);
      outputs.stage(path, order);
      return {};
    };
  }

  // The outputPlan hook copies plan_ when it is called, so a test may set the plan, or an error in
  // its place, at any time before the run.
  LinkerTarget<CompletionLink> target() {
    return LinkerTarget<CompletionLink>{
        .hostedDefault = false,
        .metaRules = [](const NutOptions&) { return noMetaRules<DescribedKind>(); },
        .descriptionHook = [](auto, auto, auto, auto, auto, auto) { return std::nullopt; },
        .placementSetup = [](const NutOptions&, const auto&) { return 0; },
        .outputPlan = [this](const auto&, const auto&, const auto&, const auto&,
                             const auto&) { return plan_; },
        .vectorLookup = 0,
        .vectorTable = 0,
        .optionsHook = [](NutOptions o) { return o; },
    };
  }

  // Reading a description and shaking succeed with empty results, and placement returns a copy of
  // outcome_. Only finishLink does real work, so the messages and files a test sees depend on the
  // plan, the outcome and the driver's own checks.
  LinkServices<CompletionLink> services() {
    return LinkServices<CompletionLink>{
        .readDescription = [](const NutOptions&, const std::string& path)
            -> std::expected<TopLevel<DescribedKind>, Lines> {
          return TopLevel<DescribedKind>{path, {}, {}, {}};
        },
        .treeShake = [](const auto&...) -> std::expected<TreeShakeSelection, Lines> {
          return TreeShakeSelection{};
        },
        .placementStep = [](const auto&, const auto&) { return 0; },
        .runPlacement = [this](const PlacementInputs<CompletionLink>&) { return outcome_; },
        .finishLink =
            [](const LinkRun<CompletionLink>& run, const TreeShakeSelection& shaken,
               CompletionLink::Outcome outcome) {
              // Does not return: it ends by throwing ExitRequest or by terminating, and the catch
              // block in run turns that into a status.
              finishLink<CompletionLink>(run, shaken, std::move(outcome));
            },
    };
  }

  // Performs one link and returns its status with all that it wrote to standard error. Capture
  // starts just before the link and ends when the text is fetched, so each call sees only its own
  // output.
  RunResult run(const Lines& files, NutOptions options = target::nut::defaultOptionsNut()) {
    const auto config = target::nut::configNut(options);
    ::testing::internal::CaptureStderr();
    const int status = common::runProgramEntry([&] {
      try {
        linkerMain(target(), options, configuration_, config, files, services());
      } catch (...) {
        // A successful link also arrives here, since completeLink reports success by throwing
        // ExitRequest{0}. The handler's value becomes the status that runProgramEntry works with.
        return common::top_level_detail::handleFailure(std::current_exception());
      }
    });
    return {status, ::testing::internal::GetCapturedStderr()};
  }

  // A file that cannot be opened reads as an empty string, so tests for absence use fs::exists
  // instead.
  static std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the link starts.
  static void stale(const std::string& path) { std::ofstream(path) << "old"; }

  // By default this holds an empty plan, not an error.
  std::expected<LinkOutputPlan<CompletionLink>, std::string> plan_;
  // By default there are no memories, symbols, warnings or errors, so a test that leaves this
  // alone gets a clean placement.
  CompletionLink::Outcome outcome_;
  // Nothing clears this between runs, so a test that links more than once would see the calls of
  // all its runs.
  Lines called_;
};

PlacementState withMessages(Lines warnings, Lines errors) {
  return PlacementState{std::move(warnings), std::move(errors)};
}

TEST_F(LinkCompletion, AGoodLinkWritesEveryOutputSilently) {
  // The older m.mod shows that a successful commit replaces a file already there.
  stale("m.mod");
  plan_ = LinkOutputPlan<CompletionLink>{
      {{"m.mod", writing("m.mod", "mod")}, {"m.elf", writing("m.elf", "elf")}}, {}};
  EXPECT_EQ(run({"a.o", "r.scm"}).status, 0);
  EXPECT_EQ(called_, (Lines{"m.mod", "m.elf"}));
  EXPECT_EQ(contents("m.mod"), "mod");
  EXPECT_EQ(contents("m.elf"), "elf");
}

TEST_F(LinkCompletion, PlacementErrorsEndTheRunAndKeepTheEarlierOutputs) {
  stale("m.mod");
  stale("m.elf");
  plan_ = LinkOutputPlan<CompletionLink>{{{"m.mod", writing("m.mod")}, {"m.elf", writing("m.elf")}},
                                         {}};
  // Repeated placement messages are printed once: three warnings give the lines w1 and w2, and two
  // equal errors give one line. Errors returned by writers are not merged in this way.
  outcome_.second = withMessages({"w1", "w2", "w1"},
                                 {"duplicate memory name: 'RAM'", "duplicate memory name: 'RAM'"});
  const RunResult result = run({"a.o", "r.scm"});
  EXPECT_EQ(result.errors,
            "warning: w1\nwarning: w2\nduplicate memory name: 'RAM'\n" + terminating);
  EXPECT_EQ(result.status, 1);
  // The stage terminates before it asks for the writer list, so no writer is called.
  EXPECT_TRUE(called_.empty());
  EXPECT_EQ(contents("m.mod"), "old");
  EXPECT_EQ(contents("m.elf"), "old");
  EXPECT_EQ(contents("a.o"), "object");
}

TEST_F(LinkCompletion, ForceOutputWritesDespitePlacementErrorsAndSucceeds) {
  plan_ = LinkOutputPlan<CompletionLink>{{{"m.mod", writing("m.mod")}}, {}};
  outcome_.second = withMessages({"w1"}, {"duplicate memory name: 'RAM'"});
  NutOptions options = target::nut::defaultOptionsNut();
  options._optForceOutput = true;
  const RunResult result = run({"a.o", "r.scm"}, options);
  // The placement error is still printed, but the terminating line is absent because the run goes
  // on to commit.
  EXPECT_EQ(result.errors, "warning: w1\nduplicate memory name: 'RAM'\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(contents("m.mod"), "new");
}

TEST_F(LinkCompletion, WriterErrorsArePrintedEachTimeAndWriteNoOutput) {
  stale("m.elf");
  plan_ = LinkOutputPlan<CompletionLink>{{{"m.mod", writing("m.mod")},
                                          {"m.mod2", failing("disk full")},
                                          {"m.elf", failing("disk full")},
                                          {"m.lst", writing("m.lst")}},
                                         {}};
  const RunResult result = run({"a.o", "r.scm"});
  // Both equal lines appear because completeLink collects each writer's error and prints the list
  // as it is.
  EXPECT_EQ(result.errors, "disk full\ndisk full\n" + terminating);
  EXPECT_EQ(result.status, 1);
  // Every writer runs, whatever the one before it gave.
  EXPECT_EQ(called_, (Lines{"m.mod", "disk full", "disk full", "m.lst"}));
  // The first and last writers staged their files successfully, yet the errors of the other two
  // keep the whole set from being committed.
  EXPECT_EQ(contents("m.elf"), "old");
  for (const char* path : {"m.mod", "m.mod2", "m.lst"})
    EXPECT_FALSE(fs::exists(path)) << path;
}

TEST_F(LinkCompletion, AFailingWriterIsTheOnlyLineWithoutPlacementMessages) {
  plan_ = LinkOutputPlan<CompletionLink>{{{"m.mod", failing("bad")}}, {}};
  EXPECT_EQ(run({"a.o", "r.scm"}).errors, "bad\n" + terminating);
}

TEST_F(LinkCompletion, AFailureInAWriterStopsTheLaterOnesAndWritesNoOutput) {
  stale("m.mod");
  CompletionLink::Writer raising = [](common::StagedFiles&,
                                      const Inputs&) -> std::expected<void, std::string> {
    // Raising differs from returning an error: it leaves the writer loop at once, so m.lst is not
    // called, and the bytes already staged for m.mod are never committed.
    common::internalError("writer broke");
  };
  plan_ = LinkOutputPlan<CompletionLink>{
      {{"m.mod", writing("m.mod")}, {"m.elf", raising}, {"m.lst", writing("m.lst")}}, {}};
  const RunResult result = run({"a.o", "r.scm"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.errors, ::testing::HasSubstr("writer broke"));
  EXPECT_EQ(called_, (Lines{"m.mod"}));
  EXPECT_EQ(contents("m.mod"), "old");
  EXPECT_FALSE(fs::exists("m.lst"));
}

TEST_F(LinkCompletion, AnOutputThatCannotBeCreatedEndsTheRunAsAnIOFailure) {
  stale("m.mod");
  // The directory nodir does not exist, so the second output cannot be created. The first one is
  // fine by itself and must still keep its old bytes.
  plan_ = LinkOutputPlan<CompletionLink>{
      {{"m.mod", writing("m.mod")}, {"nodir/out.elf", writing("nodir/out.elf")}}, {}};
  const RunResult result = run({"a.o", "r.scm"});
  EXPECT_EQ(result.status, 1);
  // The message starts with the output path as the plan gives it; the rest is left open, as only
  // the ending is checked besides.
  EXPECT_THAT(result.errors, ::testing::StartsWith("nodir/out.elf: "));
  EXPECT_THAT(result.errors, ::testing::EndsWith("\n" + terminating));
  EXPECT_EQ(contents("m.mod"), "old");
  EXPECT_FALSE(fs::exists("nodir"));
}

TEST_F(LinkCompletion, AFailingLinkLeavesAFifoAtAnOutputPathAlone) {
  // The writer for m.elf fails without staging anything, so this shows that the run itself neither
  // removes nor replaces what stands at a planned path.
  ASSERT_EQ(mkfifo("m.elf", 0600), 0);
  stale("m.mod");
  plan_ =
      LinkOutputPlan<CompletionLink>{{{"m.mod", writing("m.mod")}, {"m.elf", failing("no")}}, {}};
  EXPECT_EQ(run({"a.o", "r.scm"}).status, 1);
  EXPECT_TRUE(fs::is_fifo("m.elf"));
  EXPECT_EQ(contents("m.mod"), "old");
}

TEST_F(LinkCompletion, AFailingPlanIsRaisedAfterThePlacementLinesAndRemovesNothing) {
  stale("m.mod");
  // finishLink looks at the plan only inside the lambda it passes on, and completeLink calls that
  // after printing the placement lines. That is why w1 comes before the fatal error.
  plan_ = std::unexpected("no .moddesc file given");
  outcome_.second = withMessages({"w1"}, {});
  const RunResult result = run({"a.o", "r.scm"});
  EXPECT_EQ(result.errors, "warning: w1\nfatal error: no .moddesc file given\n" + terminating);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(contents("m.mod"), "old");
}

// One row of the table: the output paths to plan, in order, and the message that must refuse them.
struct OverwriteCase {
  std::string name;
  Lines outputs;
  // Holds the message alone; the test adds the "fatal error: " prefix and the newline.
  std::string line;
};

class OutputsNamingInputs : public LinkCompletion,
                            public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OutputsNamingInputs, AreRefusedBeforeAnythingIsWritten) {
  std::ofstream("m.moddesc") << "description";
  // The run is given plain r.scm, which resolves to this file, so an output that reaches it by a
  // relative path clashes with an input.
  std::ofstream(base_ / "root" / "linker-rules" / "r.scm") << "rules";
  // x.mod2 exists beforehand but x.mod is not created here, so a clash between two outputs is
  // tried both with and without a file on disk.
  std::ofstream("x.mod2") << "old";
  plan_ = LinkOutputPlan<CompletionLink>{{}, {}};
  for (const std::string& path : GetParam().outputs)
    plan_->writers.emplace_back(path, writing(path));
  const RunResult result = run({"a.o", "r.scm", "m.moddesc"});
  EXPECT_EQ(result.errors, "fatal error: " + GetParam().line + "\n" + terminating);
  EXPECT_EQ(result.status, 1);
  // The check comes before any writer, so even a harmless first output such as a.mod is not
  // staged.
  EXPECT_TRUE(called_.empty());
  EXPECT_EQ(contents("a.o"), "object");
  EXPECT_EQ(contents("m.moddesc"), "description");
  EXPECT_EQ(contents((base_ / "root" / "linker-rules" / "r.scm").string()), "rules");
  EXPECT_EQ(contents("x.mod2"), "old");
}

// The messages quote the clashing path as the plan spells it, for example ./a.o and not a.o. The
// case names become part of the test names, so they must be unique and use only characters that
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputsNamingInputs,
    ::testing::Values(
        OverwriteCase{
            "AnObject", {"a.mod", "a.o"}, "output file would overwrite an input file: a.o"},
        OverwriteCase{"TheModuleDescription",
                      {"m.mod", "m.moddesc"},
                      "output file would overwrite an input file: m.moddesc"},
        OverwriteCase{"AnInputWrittenAnotherWay",
                      {"./a.o"},
                      "output file would overwrite an input file: ./a.o"},
        OverwriteCase{"TheResolvedRulesFile",
                      {"../root/linker-rules/r.scm"},
                      "output file would overwrite an input file: ../root/linker-rules/r.scm"},
        OverwriteCase{"AnotherOutput",
                      {"x.mod", "x.mod2", "x.mod2"},
                      "two outputs would be written to the same file: x.mod2"},
        OverwriteCase{"AnotherOutputWrittenAnotherWay",
                      {"x.mod", "sub/../x.mod"},
                      "two outputs would be written to the same file: sub/../x.mod"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LinkCompletion, HunkOutputGivesWritersTheEntryMemoryFirst) {
  // Three adjoining memories of 0x100 addresses each: A from 0, B from 0x100 and C from 0x200.
  std::vector<Memory<DescribedKind>> memories;
  for (const auto& [name, first] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"A", 0}, {"B", 0x100}, {"C", 0x200}}) {
    Memory<DescribedKind> m{};
    m.m_key = MemoryId{name, std::nullopt};
    m.m_range = AddressRange{first, first + 0xff};
    memories.push_back(m);
  }
  // Makes a symbol map whose single symbol, __program_start, has the given address.
  const auto start = [](std::uint64_t address) {
    return file::elf::ExecutableSymbolMap{
        {"__program_start",
         file::elf::SymbolEntry<common::Bytes, file::elf::SectionIndex>{
             "__program_start", address, 0, translator::SymbolBinding{}, std::nullopt, {}, ""}}};
  };
  NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFormat = OutputFormat::Hunk;
  plan_ = LinkOutputPlan<CompletionLink>{{{"m.hunk", readingMemories("m.hunk")}}, {}};
  outcome_.first = LinkResultStandIn{memories, start(0x200)};
  EXPECT_EQ(run({"a.o", "r.scm"}, options).status, 0);
  // The start address 0x200 is the first address of C, so C moves to the front while A and B keep
  // their order.
  EXPECT_EQ(contents("m.hunk"), "CAB");

  // 0x204 still lies in C but four past its first address, so the link fails once the writer reads
  // the memories.
  outcome_.first = LinkResultStandIn{memories, start(0x204)};
  const RunResult inside = run({"a.o", "r.scm"}, options);
  EXPECT_EQ(inside.errors, "fatal error: program entry point needs to be at the first address in "
                           "its memory 'C'\n" +
                               terminating);
  EXPECT_EQ(inside.status, 1);
  EXPECT_FALSE(fs::exists("m.hunk"));

  // A writer that never looks at the memories is not stopped by the error.
  plan_ = LinkOutputPlan<CompletionLink>{{{"m.elf", writing("m.elf")}}, {}};
  // outcome_ still holds the start address 0x204 here, so success comes from the change of writer
  // alone.
  EXPECT_EQ(run({"a.o", "r.scm"}, options).status, 0);
}

} // namespace
} // namespace vornale::translator::linker
