// tests/fuzz/run on a build tree of stand-in fuzz targets: each target of
// the list runs for the time given with the libFuzzer options passed on,
// and the summary names every target with its executions and findings.
// The stand-ins print libFuzzer's final statistics line; `make` is a
// stand-in too, so that nothing is built.

#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

// A stand-in that records its arguments beside itself and reports
// `executions`; with `finding`, it writes a crash file where libFuzzer
// would and fails.
std::string standIn(int executions, bool finding = false, int status = 0) {
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  // The loop takes the value of -artifact_prefix= from the arguments. It is a prefix and not a
  // directory: "crash-1" is appended as it is, so the runner has to pass the final slash.
  if (finding)
    script += "for a in \"$@\"; do case $a in -artifact_prefix=*) p=${a#-artifact_prefix=};; "
              "esac; done\necho crash > \"${p}crash-1\"\n";
  script += "echo 'stat::number_of_executed_units: " + std::to_string(executions) + "'\n";
  // A finding always exits with 1, whatever the status given. A status without a finding plays a
  // target that fails and leaves no crash file.
  script += "exit " + std::to_string(finding ? 1 : status) + "\n";
  return script;
}

class FuzzRun : public ::testing::Test {
protected:
  void SetUp() override {
    dir_.write("bin/make", "#!/bin/sh\nexit 0\n");
    // Without the execute permission the search along PATH would pass over this file and find the
    // real make.
    fs::permissions(dir_ / "bin/make", fs::perms::owner_all);
  }

  void target(const std::string& reader, const std::string& script) const {
    const std::string name = "build/tests/fuzz/" + reader + "_fuzz";
    dir_.write(name, script);
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  Outcome run(const std::vector<std::string>& args) const {
    const std::string script = checkoutPath("tests/fuzz/run");
    // The scratch bin directory comes first so that its make hides the real one; the rest of PATH
    // stays for the tools the script needs. With no value given for FUZZ_SUMMARY, the tests find
    // the summary at build/summary.txt.
    return runAt(script, script, args,
                 {{"PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH")},
                  {"FUZZ_BUILD", build()},
                  {"FUZZ_SUMMARY", std::nullopt}});
  }

  std::string build() const { return (dir_ / "build").string(); }

  ScratchDirectory dir_{"fuzz-run-"};
};

TEST_F(FuzzRun, OneTargetRunsForTheTimeWithTheOptionsGiven) {
  target("mod_file", standIn(1500));
  const Outcome outcome = run({"mod_file", "5", "-dict=words"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The caller's options follow the runner's own, and the corpus directories come last. libFuzzer
  // writes new inputs to the first directory, so the build tree's corpus precedes the checkout's,
  // which is only read.
  EXPECT_EQ(dir_.read("build/tests/fuzz/mod_file_fuzz.args"),
            "-max_total_time=5\n-timeout=10\n-rss_limit_mb=2048\n-print_final_stats=1\n"
            "-artifact_prefix=" +
                build() + "/findings/mod_file/\n-dict=words\n" + build() + "/corpus/mod_file\n" +
                checkoutPath("tests/fuzz/corpus/mod_file") + "\n");
  const std::string summary = "fuzz run: 1 target, 5 s each\n"
                              "target                   executions  findings\n"
                              "mod_file                       1500         0\n"
                              "total                          1500         0\n";
  EXPECT_EQ(dir_.read("build/summary.txt"), summary);
  // Only the end of the output is compared, as the script may print other text before the summary.
  EXPECT_TRUE(outcome.out.ends_with(summary)) << outcome.out;
  EXPECT_EQ(dir_.read("build/logs/mod_file.log"), "stat::number_of_executed_units: 1500\n");
}

TEST_F(FuzzRun, AListRunsEveryTargetAndTheSummaryNamesEachFinding) {
  // One target for each outcome: a clean run, a finding, and a failure with status 3 that leaves
  // no crash file.
  target("mod_file", standIn(1500));
  target("raw_program", standIn(20, true));
  target("archive", standIn(7, false, 3));
  const Outcome outcome = run({"mod_file,raw_program,archive", "60"});
  EXPECT_EQ(outcome.status, 1);
  // All three must have run: the failing raw_program does not keep archive from its turn.
  for (const char* reader : {"mod_file", "raw_program", "archive"})
    EXPECT_NE(dir_.read("build/tests/fuzz/" + std::string(reader) + "_fuzz.args")
                  .find("-max_total_time=60\n"),
              std::string::npos)
        << reader;
  // The total is 1500 + 20 + 7 = 1527 executions. The archive's failure is not counted as a
  // finding, but its row names the status and the log.
  EXPECT_EQ(dir_.read("build/summary.txt"),
            "fuzz run: 3 targets, 60 s each\n"
            "target                   executions  findings\n"
            "mod_file                       1500         0\n"
            "raw_program                      20         1  " +
                build() + "/findings/raw_program/crash-1\n" +
                "archive                           7         0  ended with status 3, see " +
                build() + "/logs/archive.log\n" +
                "total                          1527         1\n");
}

TEST_F(FuzzRun, AllRunsEveryTargetOfTheCheckout) {
  std::vector<std::string> readers;
  // The expected targets are read from the sources, so a new one joins this test without an edit:
  // mod_file_fuzz.cpp gives mod_file.
  for (const auto& entry : fs::directory_iterator(checkoutPath("tests/fuzz"))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("_fuzz.cpp"))
      readers.push_back(name.substr(0, name.size() - std::string("_fuzz.cpp").size()));
  }
  // With no readers the loops below would check nothing.
  ASSERT_FALSE(readers.empty());
  for (const std::string& reader : readers)
    target(reader, standIn(1));
  const Outcome outcome = run({"all", "1"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string summary = dir_.read("build/summary.txt");
  EXPECT_EQ(summary.substr(0, summary.find('\n')),
            "fuzz run: " + std::to_string(readers.size()) + " targets, 1 s each");
  for (const std::string& reader : readers)
    EXPECT_TRUE(dir_.exists("build/tests/fuzz/" + reader + "_fuzz.args")) << reader;
  EXPECT_TRUE(summary.ends_with(" " + std::to_string(readers.size()) + "         0\n")) << summary;
}

TEST_F(FuzzRun, AnUnknownTargetRunsNothing) {
  target("mod_file", standIn(1));
  // The known target stands first, so a script that checked each name only when its turn came
  // would already have run it.
  const Outcome outcome = run({"mod_file,no_such", "5"});
  // Status 2 sets a refused call apart from the 1 of a run with findings.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "run: no fuzz target no_such (tests/fuzz/no_such_fuzz.cpp and corpus/no_such/)\n");
  EXPECT_FALSE(dir_.exists("build/tests/fuzz/mod_file_fuzz.args"));
}

} // namespace
} // namespace vornale::e2e
