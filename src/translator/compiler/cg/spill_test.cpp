#include "translator/compiler/cg/spill.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::spill_test {
namespace {

using namespace test_targets;
using common::show;
using common::showPrec;

// A register that counts how often its equality is asked.
struct CountingReg {
  int id;
  static inline int comparisons = 0;
  friend bool operator==(const CountingReg& a, const CountingReg& b) {
    ++comparisons;
    return a.id == b.id;
  }
};

// The text of a value at a precedence, and what it must be.
struct TextCase {
  std::string text;
  std::string expected;
};

void expectTexts(const std::vector<TextCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

const std::string emptyNodeOutputText =
    "NodeOutput {firstOutputs = fromList [], allOutputResources = fromList [], allInputResources = "
    "fromList [], registerOutputRule = NoTransfer}";

const std::string plainSpillInfoText = "SpillInfo {spillReg = Nothing, spillTo = SpillStack, "
                                       "spillParam = SpillParam {boolSpillParam = "
                                       "False}, earlySpilled = NoTransfer}";

const std::string emptyConflictsText =
    "SpillConflicts {fillPos = fromList [], spillPos = fromList [], spillfillPairs = [], "
    "otherTipResources = fromList [], otherResourceTree = fromList [], spillConflictParam = "
    "SpillParam {boolSpillParam = True}}";

const SpillConflicts emptyConflicts{{}, {}, {}, {}, {}, SpillParam{true}};

TEST(SpillTexts, TransfersAndParameters) {
  expectTexts({
      {show(RegisterTransfer{NoTransfer{}}), "NoTransfer"},
      {showPrec(11, RegisterTransfer{NoTransfer{}}), "NoTransfer"},
      {show(RegisterTransfer{Transfer{true}}), "RegisterTransfer True"},
      {showPrec(10, RegisterTransfer{Transfer{true}}), "RegisterTransfer True"},
      {showPrec(11, RegisterTransfer{Transfer{true}}), "(RegisterTransfer True)"},
      {show(std::vector<RegisterTransfer>{NoTransfer{}, Transfer{false}}),
       "[NoTransfer,RegisterTransfer False]"},
      {show(std::vector<RegisterTransfer>{}), "[]"},
      {show(SpillParam{false}), "SpillParam {boolSpillParam = False}"},
      {showPrec(11, SpillParam{true}), "(SpillParam {boolSpillParam = True})"},
      {show(std::vector{SpillParam{false}, SpillParam{true}}),
       "[SpillParam {boolSpillParam = False},SpillParam {boolSpillParam = True}]"},
  });
}

TEST(SpillTexts, NodeOutputs) {
  const NodeOutput full{{7, -2, 0}, {}, {-1}, Transfer{true}};
  expectTexts({
      {show(noNodeOutput), emptyNodeOutputText},
      {showPrec(11, noNodeOutput), "(" + emptyNodeOutputText + ")"},
      {showPrec(10, noNodeOutput), emptyNodeOutputText},
      {showPrec(11, full),
       "(NodeOutput {firstOutputs = fromList [-2,0,7], allOutputResources = fromList [], "
       "allInputResources = fromList [-1], registerOutputRule = RegisterTransfer True})"},
      {show(std::vector{noNodeOutput, noNodeOutput}),
       "[" + emptyNodeOutputText + "," + emptyNodeOutputText + "]"},
  });
}

TEST(SpillTexts, LocationsLeaveTheRegisterItsOwnParentheses) {
  using Location = SpillLocation<PairReg>;
  // A number's form is parenthesised at precedence 11 when it is negative.
  using NumberLocation = SpillLocation<std::int64_t>;
  expectTexts({
      {showPrec(11, Location{SpillStack{}}), "SpillStack"},
      {showPrec(11, Location{SpillMaterialize{}}), "SpillMaterialize"},
      {showPrec(11, Location{SpillByReorder{}}), "SpillByReorder"},
      {show(Location{SpillReg<PairReg>{PairReg::r1}}), "SpillReg r1"},
      {showPrec(10, Location{SpillReg<PairReg>{PairReg::r1}}), "SpillReg r1"},
      {showPrec(11, Location{SpillReg<PairReg>{PairReg::r1}}), "(SpillReg r1)"},
      {show(NumberLocation{SpillReg<std::int64_t>{-3}}), "SpillReg (-3)"},
      {showPrec(11, NumberLocation{SpillReg<std::int64_t>{-3}}), "(SpillReg (-3))"},
      {show(std::vector<Location>{SpillStack{}, SpillReg<PairReg>{PairReg::p23}, SpillMaterialize{},
                                  SpillByReorder{}}),
       "[SpillStack,SpillReg p23,SpillMaterialize,SpillByReorder]"},
  });
}

TEST(SpillTexts, SpillDecisions) {
  const SpillInfo<PairReg> plain{std::nullopt, SpillStack{}, SpillParam{false}, NoTransfer{}};
  const SpillInfo<PairReg> inPair{PairReg::p01, SpillReg<PairReg>{PairReg::r2}, SpillParam{true},
                                  Transfer{true}};
  const SpillInfo<std::int64_t> negative{-3, SpillReg<std::int64_t>{-4}, SpillParam{false},
                                         Transfer{false}};
  expectTexts({
      {show(plain), plainSpillInfoText},
      {showPrec(11, plain), "(" + plainSpillInfoText + ")"},
      {showPrec(10, plain), plainSpillInfoText},
      {show(inPair),
       "SpillInfo {spillReg = Just p01, spillTo = SpillReg r2, spillParam = SpillParam "
       "{boolSpillParam = True}, earlySpilled = RegisterTransfer True}"},
      {show(negative),
       "SpillInfo {spillReg = Just (-3), spillTo = SpillReg (-4), spillParam = "
       "SpillParam {boolSpillParam = False}, earlySpilled = RegisterTransfer False}"},
      {show(std::vector{plain, plain}), "[" + plainSpillInfoText + "," + plainSpillInfoText + "]"},
  });
}

TEST(SpillTexts, SpillConflicts) {
  const IntMap<std::int64_t> positions{{5, 7}, {-1, -5}};
  const std::vector<std::pair<std::int64_t, std::int64_t>> pairs{{3, 4}, {1, 2}};
  const SpillConflicts full{positions,  {{0, -3}}, {{3, 4}, {1, 2}, {3, 4}},
                            {7, -2, 0}, {-9},      SpillParam{false}};
  expectTexts({
      {show(IntSet{7, -2, 0}), "fromList [-2,0,7]"},
      {show(positions), "fromList [(-1,-5),(5,7)]"},
      {show(pairs), "[(3,4),(1,2)]"},
      {show(emptyConflicts), emptyConflictsText},
      {showPrec(11, emptyConflicts), "(" + emptyConflictsText + ")"},
      {show(full), "SpillConflicts {fillPos = fromList [(-1,-5),(5,7)], spillPos = fromList "
                   "[(0,-3)], spillfillPairs = [(3,4),(1,2),(3,4)], otherTipResources = fromList "
                   "[-2,0,7], otherResourceTree = fromList [-9], spillConflictParam = SpillParam "
                   "{boolSpillParam = False}}"},
      {show(std::vector{emptyConflicts, emptyConflicts}),
       "[" + emptyConflictsText + "," + emptyConflictsText + "]"},
  });
}

TEST(SpillEquality, TransfersAndParameters) {
  struct Case {
    RegisterTransfer a, b;
    bool equal;
  };
  const Case cases[] = {
      {NoTransfer{}, NoTransfer{}, true},       {Transfer{true}, Transfer{true}, true},
      {Transfer{false}, Transfer{false}, true}, {Transfer{true}, Transfer{false}, false},
      {Transfer{false}, NoTransfer{}, false},   {NoTransfer{}, Transfer{true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << show(c.a) << " / " << show(c.b);
    EXPECT_EQ(c.a != c.b, !c.equal) << show(c.a) << " / " << show(c.b);
  }
  EXPECT_EQ(SpillParam{true}, SpillParam{true});
  EXPECT_NE(SpillParam{true}, SpillParam{false});
}

TEST(SpillEquality, AsksTheRegistersOnlyWhereBothSidesHoldOne) {
  using Location = SpillLocation<CountingReg>;
  using Info = SpillInfo<CountingReg>;
  const Location stack{SpillStack{}};
  const Location reg1{SpillReg<CountingReg>{{1}}};
  const Location reg2{SpillReg<CountingReg>{{2}}};
  const Info noReg{std::nullopt, reg1, SpillParam{false}, NoTransfer{}};
  const Info withReg{CountingReg{1}, reg1, SpillParam{false}, NoTransfer{}};
  const Info otherReg{CountingReg{2}, reg2, SpillParam{false}, NoTransfer{}};
  struct Case {
    std::string what;
    std::function<bool()> compare;
    bool equal;
    int comparisons;
  };
  const Case cases[] = {
      {"SpillReg / SpillStack", [&] { return reg1 == stack; }, false, 0},
      {"SpillStack / SpillReg", [&] { return stack != reg1; }, true, 0},
      {"SpillMaterialize / SpillByReorder",
       [&] { return Location{SpillMaterialize{}} == Location{SpillByReorder{}}; }, false, 0},
      {"SpillStack / SpillStack", [&] { return stack == stack; }, true, 0},
      {"SpillReg c1 / SpillReg c1", [&] { return reg1 == reg1; }, true, 1},
      {"SpillReg c1 / SpillReg c2", [&] { return reg1 == reg2; }, false, 1},
      {"Nothing / Just", [&] { return noReg == withReg; }, false, 0},
      // The first unequal field decides: spillTo is not compared.
      {"Just c1 / Just c2", [&] { return withReg == otherReg; }, false, 1},
      {"equal decisions", [&] { return withReg == withReg; }, true, 2},
  };
  for (const auto& c : cases) {
    CountingReg::comparisons = 0;
    EXPECT_EQ(c.compare(), c.equal) << c.what;
    EXPECT_EQ(CountingReg::comparisons, c.comparisons) << c.what;
  }
}

TEST(SpillEquality, EveryFieldOfADecisionCounts) {
  using Info = SpillInfo<PairReg>;
  const Info base{PairReg::r0, SpillStack{}, SpillParam{false}, NoTransfer{}};
  const Info variants[] = {
      {std::nullopt, SpillStack{}, SpillParam{false}, NoTransfer{}},
      {PairReg::r1, SpillStack{}, SpillParam{false}, NoTransfer{}},
      {PairReg::r0, SpillReg<PairReg>{PairReg::r0}, SpillParam{false}, NoTransfer{}},
      {PairReg::r0, SpillStack{}, SpillParam{true}, NoTransfer{}},
      {PairReg::r0, SpillStack{}, SpillParam{false}, Transfer{false}},
  };
  EXPECT_EQ(base, base);
  for (const auto& v : variants) {
    EXPECT_NE(base, v) << show(v);
    EXPECT_FALSE(v == base) << show(v);
  }
}

// --- Spilling by register parts

// The accumulator of the fills in these tests: what they did, in order.
using Trace = std::vector<std::string>;
using Fill = std::function<Trace(PairReg, Trace)>;

// The steps that ran, in order.
struct StepLog {
  std::vector<std::string> steps;
};

// Step i (from 1) logs its context, part and location and yields a fill
// that notes "fill i with D" and the result "result i".
std::pair<Fill, std::string> loggingStep(StepLog& log, const std::string& context, PairReg part,
                                         const SpillLocation<PairReg>& to) {
  log.steps.push_back(context + " " + show(part) + " " + show(to));
  const std::string number = std::to_string(log.steps.size());
  Fill fill = [number](PairReg destination, Trace trace) {
    trace.push_back("fill " + number + " with " + show(destination));
    return trace;
  };
  return {fill, "result " + number};
}

SpillLocation<PairReg> inRegister(PairReg r) { return SpillReg<PairReg>{r}; }

TEST(SpillParts, SpillsEachPartAndFillsFromTheLastPart) {
  using enum PairReg;
  struct Case {
    std::string what;
    PairReg reg;
    SpillLocation<PairReg> to;
    std::vector<std::string> steps;
    PairReg destination;
    Trace fills;
  };
  const Case cases[] = {
      {"a pair to the stack",
       p01,
       SpillStack{},
       {"ctx r0 SpillStack", "ctx r1 SpillStack"},
       p23,
       {"fill 2 with r3", "fill 1 with r2"}},
      {"a pair into a pair",
       p01,
       inRegister(p23),
       {"ctx r0 SpillReg r2", "ctx r1 SpillReg r3"},
       p01,
       {"fill 2 with r1", "fill 1 with r0"}},
      {"a single register to the stack",
       r2,
       SpillStack{},
       {"ctx r2 SpillStack"},
       r3,
       {"fill 1 with r3"}},
      {"a single register into a pair",
       r0,
       inRegister(p23),
       {"ctx r0 SpillReg r2"},
       p01,
       {"fill 1 with r0"}},
      {"a pair into a single register",
       p01,
       inRegister(r3),
       {"ctx r0 SpillReg r3"},
       p23,
       {"fill 1 with r2"}},
      {"a pair filled into a single register",
       p23,
       SpillStack{},
       {"ctx r2 SpillStack", "ctx r3 SpillStack"},
       r1,
       {"fill 1 with r1"}},
  };
  for (const auto& c : cases) {
    StepLog log;
    const auto [fill, results] = spillParts(log, loggingStep, std::string("ctx"), c.reg, c.to);
    EXPECT_EQ(log.steps, c.steps) << c.what;
    std::vector<std::string> expectedResults;
    for (std::size_t i = 1; i <= c.steps.size(); ++i)
      expectedResults.push_back("result " + std::to_string(i));
    EXPECT_EQ(results, expectedResults) << c.what;
    Trace expectedFills{"start"};
    expectedFills.insert(expectedFills.end(), c.fills.begin(), c.fills.end());
    EXPECT_EQ(fill(c.destination, Trace{"start"}), expectedFills) << c.what;
    // Filling runs no spill step.
    EXPECT_EQ(log.steps, c.steps) << c.what;
  }
}

TEST(SpillParts, MaterialisingOrReorderingARegisterWithPartsFailsBeforeAnyStep) {
  using enum PairReg;
  const SpillLocation<PairReg> locations[] = {SpillMaterialize{}, SpillByReorder{}};
  for (const auto& to : locations)
    for (const PairReg reg : {p01, r0}) {
      StepLog log{{"before"}};
      type_test::expectInternalError(
          [&] { (void)spillParts(log, loggingStep, std::string("ctx"), reg, to); },
          "internal error: Translator/Compiler/CG/Spill:(128,14)-(130,54): Non-exhaustive "
          "patterns in case");
      EXPECT_EQ(log.steps, std::vector<std::string>{"before"}) << show(to) << " " << show(reg);
    }
}

TEST(SpillParts, ARegisterWithoutPartsRunsNothingWhateverTheLocation) {
  using LetterFill = std::function<int(LetterReg, int)>;
  const SpillLocation<LetterReg> locations[] = {SpillStack{}, SpillReg<LetterReg>{LetterReg::AB},
                                                SpillMaterialize{}, SpillByReorder{}};
  for (const auto& to : locations) {
    int steps = 0;
    const auto step = [](int& count, int, LetterReg, const SpillLocation<LetterReg>&) {
      ++count;
      return std::pair{LetterFill([](LetterReg, int acc) { return acc + 1; }), 0};
    };
    const auto [fill, results] = spillParts(steps, step, 0, LetterReg::N, to);
    EXPECT_EQ(steps, 0) << show(to);
    EXPECT_TRUE(results.empty()) << show(to);
    EXPECT_EQ(fill(LetterReg::W, 41), 41) << show(to);
  }
}

TEST(SpillParts, AFailingStepStopsTheSpill) {
  StepLog log;
  const auto step = [](StepLog& l, const std::string& context, PairReg part,
                       const SpillLocation<PairReg>& to) {
    if (part == PairReg::r1)
      throw std::runtime_error("no room for r1");
    return loggingStep(l, context, part, to);
  };
  const auto spill = [&] {
    (void)spillParts(log, step, std::string("ctx"), PairReg::p01, SpillStack{});
  };
  EXPECT_THROW(spill(), std::runtime_error);
  EXPECT_EQ(log.steps, std::vector<std::string>{"ctx r0 SpillStack"});
}

TEST(SpillParts, AFailingFillStopsTheFill) {
  StepLog log;
  int firstFills = 0;
  const auto step = [&firstFills](StepLog& l, const std::string& context, PairReg part,
                                  const SpillLocation<PairReg>& to) {
    auto [fill, result] = loggingStep(l, context, part, to);
    if (part == PairReg::r0)
      fill = [&firstFills](PairReg, Trace trace) {
        ++firstFills;
        return trace;
      };
    else
      fill = [](PairReg, Trace) -> Trace { throw std::runtime_error("cannot fill"); };
    return std::pair{fill, result};
  };
  const auto [fill, results] =
      spillParts(log, step, std::string("ctx"), PairReg::p01, SpillStack{});
  // Fill 2 runs first and fails, so fill 1 never runs.
  EXPECT_THROW((void)fill(PairReg::p23, Trace{}), std::runtime_error);
  EXPECT_EQ(firstFills, 0);
  EXPECT_EQ(fill(PairReg::r2, Trace{}), Trace{});
  EXPECT_EQ(firstFills, 1);
}

// --- Spilling generated registers

// A register of a generated description: an elementary register (no parts
// given) is its own only part; a composite one is made of the given parts,
// perhaps none. Registers are told apart by their names, which are unique
// for elementary ones.
struct GenReg {
  std::string name;
  std::shared_ptr<const std::vector<GenReg>> parts;
  friend bool operator==(const GenReg& a, const GenReg& b) { return a.name == b.name; }
  friend auto operator<=>(const GenReg& a, const GenReg& b) { return a.name <=> b.name; }
};
void showsPrec(std::string& out, int, const GenReg& r) { out += r.name; }
std::vector<GenReg> regParts1(const GenReg& r) {
  return r.parts ? *r.parts : std::vector<GenReg>{r};
}
std::optional<GenReg> lowRegPart(const GenReg&) { return std::nullopt; }
std::optional<GenReg> highRegPart(const GenReg&) { return std::nullopt; }
std::int64_t regWidth(const GenReg&) { return 8; }

static_assert(TargetRegister<GenReg>);

class Generator {
public:
  explicit Generator(unsigned seed) : random_(seed) {}

  GenReg reg(int depth) {
    if (depth == 0 || pick(0, 2) == 0)
      return {"e" + std::to_string(next_++), nullptr};
    std::vector<GenReg> parts;
    const int count = pick(0, 3);
    for (int i = 0; i < count; ++i)
      parts.push_back(reg(depth - 1));
    std::string name = "(";
    for (const auto& p : parts)
      name += p.name + " ";
    name += ")";
    return {name, std::make_shared<const std::vector<GenReg>>(std::move(parts))};
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
  std::mt19937 random_;
  int next_ = 0;
};

// The elementary registers of a generated register, left to right.
void leavesOf(const GenReg& r, std::vector<GenReg>& out) {
  if (!r.parts) {
    out.push_back(r);
    return;
  }
  for (const auto& p : *r.parts)
    leavesOf(p, out);
}
std::vector<GenReg> leaves(const GenReg& r) {
  std::vector<GenReg> out;
  leavesOf(r, out);
  return out;
}

using GenTrace = std::vector<std::string>;
using GenFill = std::function<GenTrace(GenReg, GenTrace)>;
using GenLocation = SpillLocation<GenReg>;

std::string stepText(const GenReg& part, const GenLocation& to) {
  return show(part) + " -> " + show(to);
}

TEST(SpillParts, MatchesTheLeavesOfGeneratedRegisters) {
  Generator generate(20261);
  // How many rounds failed, spilled several parts, and filled several.
  int failures = 0, severalSteps = 0, severalFills = 0;
  for (int round = 0; round < 500; ++round) {
    const GenReg reg = generate.reg(3);
    const GenReg other = generate.reg(3);
    const GenReg destination = generate.reg(3);
    GenLocation to;
    switch (generate.pick(0, 3)) {
    case 0: to = SpillStack{}; break;
    case 1: to = SpillReg<GenReg>{other}; break;
    case 2: to = SpillMaterialize{}; break;
    default: to = SpillByReorder{}; break;
    }
    const std::string what = show(reg) + " to " + show(to) + ", filled into " + show(destination);

    // What must happen, from the leaves.
    const std::vector<GenReg> parts = leaves(reg);
    const bool fails = !parts.empty() && (std::holds_alternative<SpillMaterialize>(to) ||
                                          std::holds_alternative<SpillByReorder>(to));
    std::vector<std::string> expectedSteps;
    if (!fails)
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (std::holds_alternative<SpillStack>(to)) {
          expectedSteps.push_back(stepText(parts[i], SpillStack{}));
        } else if (const auto* into = std::get_if<SpillReg<GenReg>>(&to)) {
          const std::vector<GenReg> targets = leaves(into->reg);
          if (i < targets.size())
            expectedSteps.push_back(stepText(parts[i], SpillReg<GenReg>{targets[i]}));
        }
      }
    const std::vector<GenReg> destinationParts = leaves(destination);
    GenTrace expectedFills;
    for (std::size_t i = std::min(expectedSteps.size(), destinationParts.size()); i > 0; --i)
      expectedFills.push_back(std::to_string(i) + " " + show(destinationParts[i - 1]));

    std::vector<std::string> steps;
    const auto step = [](std::vector<std::string>& log, int context, const GenReg& part,
                         const GenLocation& location) {
      EXPECT_EQ(context, 7);
      log.push_back(stepText(part, location));
      const std::string number = std::to_string(log.size());
      GenFill fill = [number](GenReg d, GenTrace trace) {
        trace.push_back(number + " " + show(d));
        return trace;
      };
      return std::pair{fill, number};
    };
    failures += fails;
    severalSteps += expectedSteps.size() > 1;
    severalFills += expectedFills.size() > 1;
    if (fails) {
      EXPECT_THROW((void)spillParts(steps, step, 7, reg, to), common::MyException) << what;
      EXPECT_TRUE(steps.empty()) << what;
      continue;
    }
    const auto [fill, results] = spillParts(steps, step, 7, reg, to);
    EXPECT_EQ(steps, expectedSteps) << what;
    ASSERT_EQ(results.size(), expectedSteps.size()) << what;
    for (std::size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(results[i], std::to_string(i + 1)) << what;
    EXPECT_EQ(fill(destination, GenTrace{}), expectedFills) << what;
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(severalSteps, 0);
  EXPECT_GT(severalFills, 0);
}

} // namespace
} // namespace vornale::translator::compiler::cg::spill_test
