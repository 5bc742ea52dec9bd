// The cost of the branch-coverage plug-in to a running program: the
// executor's slice loop, with a clock that never sleeps, over the loop of
// tests/fixtures/branch_coverage/loop.s, run three times for three seconds each:
//
// - without the plug-in;
// - with the plug-in's breakpoints on the three branches, the one in the
//   loop never covered, so that every pass of the loop is a breakpoint hit
//   whose callback records it without stopping;
// - with the plug-in active and every branch covered beforehand, so that no
//   plug-in breakpoint is left.
//
// Each prints simulated cycles per second of real time and the ratio to the
// real calculator's 6786. With uncovered branches the ratio has to stay at
// 10 or more, so that pacing holds; once everything is covered the run
// should be as fast as without the plug-in.

#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_services.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/plugins/branch_coverage/internal.hpp"
#include "debugger/target/slice_run_test_support.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace vornale::debugger;
using namespace vornale::debugger::target;
using namespace vornale::debugger::target::nut;
namespace coverage = vornale::debugger::plugin::branch_coverage;

// The code section of the fixture, placed at the start of page 8 without
// its header: a goc that only falls through, a gonc that loops for ever,
// an rtnc never reached, at words 1, 3 and 5.
std::string fixtureLoop() {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" /
                    "fixtures" / "branch_coverage" / "loop.s";
  std::ifstream file(path);
  const std::string source{std::istreambuf_iterator<char>(file), {}};
  const std::size_t code = source.find(".section Code1");
  if (code == std::string::npos)
    throw std::runtime_error("no code section in " + path.string());
  // From the start of its line: a word in the first column is a label.
  return source.substr(source.rfind('\n', code) + 1);
}

constexpr std::uint64_t branchOffsets[] = {1, 3, 5};

// The system's time; sleeps return at once.
class NeverSleeps : public SystemClock {
public:
  void sleep(std::stop_token, std::int64_t) override {}
};

enum class Plugin { Absent, Uncovered, Covered };

struct Run {
  explicit Run(Plugin plugin) {
    auto program = testing::programState(fixtureLoop());
    if (!program)
      throw std::runtime_error(program.error());
    program->_pers._lcd._lcdOn = true;
    target = std::make_unique<test_support::NutTarget>(std::move(*program));
    LockedCell<NutState>& cpu = *target->core.coreStateVar;
    if (plugin != Plugin::Absent)
      instrument(plugin == Plugin::Covered);
    c0 = cpu.with([](const NutState& s) { return s._cycles; });
    start = cpu.modifyYielding([](const NutState& before) {
      NutState state = before;
      Location location = cpuStartUp(state);
      return std::pair{std::move(state), std::move(location)};
    });
    const auto clock = std::make_shared<NeverSleeps>();
    const vornale::simulator::LCD lcd0 = cpu.with([](const NutState& s) { return s._pers._lcd; });
    pacing =
        std::make_shared<SlicePacing>(SlicePacing::Setup{"", [](const vornale::simulator::LCD&) {},
                                                         target->core.coreStateVar, clock},
                                      c0, clock->now(), lcd0);
  }

  // The branches as activation leaves them: one breakpoint each, all with
  // the callback that records into one coverage cell; covered when asked,
  // through the callback as the run control would call it.
  void instrument(bool covered) {
    const coverage::BranchWillTake willTake = branchWillTakeNut;
    const auto callBack = std::make_shared<const vornale::debugger::lua::BreakpointCallBack>(
        vornale::debugger::lua::BreakpointCallBack{
            vornale::debugger::lua::PluginOwner{std::string(coverage::myName)},
            [this, willTake](const Core& core, const Location& location, const kernel::BPId& hit,
                             const std::function<bool()>&) {
              return coverage::recordBranchHit(cell, target->driver, willTake, core, location, hit);
            }});
    std::vector<coverage::InstrumentedBranch> branches;
    std::vector<kernel::Breakpoint> breakpoints;
    std::int64_t number = 0;
    for (const std::uint64_t offset : branchOffsets) {
      const FullAddress address = testing::codeAt(testing::programStart + offset);
      kernel::Breakpoint breakpoint;
      breakpoint.bpId = kernel::BPNo{++number};
      breakpoint.bpAddress = address;
      breakpoint.bpActive = true;
      breakpoint.bpCallBack = callBack;
      const auto fetched = fetchInstructionNut(target->core, address);
      if (!fetched || !fetched->second)
        throw std::runtime_error("a branch of the fixture does not decode");
      branches.push_back(
          {{breakpoint.bpId, breakpoint},
           {address, coverage::BranchLocation{address,
                                              *fetched->second,
                                              {coverage::Style::Taken, coverage::Style::NotTaken},
                                              breakpoint.bpId,
                                              {}}}});
      breakpoints.push_back(breakpoint);
    }
    cell.update([&](std::optional<coverage::BranchCoverage>& held) {
      held = coverage::buildBranchCoverage(branches);
    });
    target->setTable(breakpoints);
    target->raiseUpdated();
    if (!covered)
      return;
    for (const bool carry : {true, false}) {
      target->core.coreStateVar->update([&](NutState& state) { state._carry = carry; });
      for (const kernel::Breakpoint& breakpoint : breakpoints)
        callBack->shouldStop(target->core, basicLocation(*breakpoint.bpAddress), breakpoint.bpId,
                             [] { return false; });
    }
    if (!getCurrentBreakpoints(target->driver).empty())
      throw std::runtime_error("covered branches kept their breakpoints");
  }

  // Runs the slice loop for the time; simulated cycles per second.
  double cyclesPerSecond(std::chrono::seconds time) {
    std::stop_source stop;
    std::jthread timer([&](std::stop_token ended) {
      const auto deadline = std::chrono::steady_clock::now() + time;
      while (!ended.stop_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stop.request_stop();
    });
    const auto begin = std::chrono::steady_clock::now();
    const SliceRunner runner = pacedSliceRunner({{}, target->config, target->driver, target->core},
                                                pacing, stop.get_token());
    try {
      runner(kernel::interaction::noTokenPlus, start);
    } catch (const ExecutorStopped&) {
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    const std::uint64_t cycles =
        target->core.coreStateVar->with([](const NutState& s) { return s._cycles; }) - c0;
    return static_cast<double>(cycles) / elapsed.count();
  }

  coverage::CoverageCell cell{std::nullopt};
  std::unique_ptr<test_support::NutTarget> target;
  std::uint64_t c0 = 0;
  Location start;
  std::shared_ptr<SlicePacing> pacing;
};

void runLoop(benchmark::State& state, Plugin plugin) {
  for (auto _ : state) {
    Run run(plugin);
    const double perSecond = run.cyclesPerSecond(std::chrono::seconds(3));
    state.counters["cycles_per_s"] = perSecond;
    state.counters["ratio_to_6786"] =
        perSecond / static_cast<double>(vornale::simulator::cyclesPerSecond);
  }
}

void BM_LoopWithoutPlugin(benchmark::State& state) { runLoop(state, Plugin::Absent); }
void BM_LoopWithUncoveredBranches(benchmark::State& state) { runLoop(state, Plugin::Uncovered); }
void BM_LoopWithEveryBranchCovered(benchmark::State& state) { runLoop(state, Plugin::Covered); }

BENCHMARK(BM_LoopWithoutPlugin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithUncoveredBranches)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithEveryBranchCovered)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
