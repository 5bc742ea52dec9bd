/*
 * Runs the stages that place one value of a call, first alone and then joined into chains, and
 * after them the making of a convention and the choice of one for a callee. A stage gets a request
 * and a state it may change, and answers with an allocation or with Defer, which hands the request
 * to the next stage; a final stage has to decide. The state's register list and parameter block
 * carry what earlier values took over to later ones, so the stage tests look at both after a step.
 * A random test compares whole chains with a separately computed prediction.
 */
#include "translator/compiler/cg/calling_convention.hpp"

#include "common/base_types.hpp"
#include "common/exception.hpp"
#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/cg/calling_convention_test_support.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::cc::cc_stage_test {
namespace {

// The C type model's function attribute, not the code generator's node
// attribute of the same name.
using compiler::Attribute;
using cc_test::Alloc;
using cc_test::CcClass;
using cc_test::CcReg;
using cc_test::CcTarget;
using cc_test::requestOf;
using cc_test::State;
using cc_test::withList;
using common::options::Qualifier;
using type_test::charType;
using type_test::expectInternalError;
using type_test::intType;
using Chain = StageChain<CcReg, CcTarget>;
using Regs = std::vector<CcReg>;

// The smallest registers used for these in the cases below are A8 for the first, X16 or AB for the
// second and Q32 for the third.
const Request char8 = requestOf(charType);
const Request short16 = requestOf(cc_test::shortType);
const Request long32 = requestOf(cc_test::longType);

bool deferred(const StageResult<CcReg>& answer) { return std::holds_alternative<Defer>(answer); }

// Gives nothing for a deferral as well as for a value on the stack or nowhere, so comparing the
// answer with a register fails cleanly instead of throwing.
std::optional<CcReg> regOf(const StageResult<CcReg>& answer) {
  if (const auto* decided = std::get_if<Alloc>(&answer))
    if (const auto* in = std::get_if<AllocReg<CcReg>>(decided))
      return in->reg;
  return std::nullopt;
}

// --- The register list, void values, variadic arguments, overflow

TEST(HiLoRegisterList, PartsStandBeforeTheRegisterTheyMake) {
  using enum CcReg;
  struct Case {
    Regs registers;
    Regs listed;
  };
  // Q32 is made of AB and CD, and each pair again follows its own halves. A register given twice
  // is listed twice, as X16 in the last row: the function does not remove duplicates.
  const std::vector<Case> cases = {
      {{}, {}},
      // A low half alone does not count.
      {{Z16}, {Z16}},
      {{AB}, {A8, B8, AB}},
      {{Q32}, {A8, B8, AB, C8, D8, CD, Q32}},
      {{X16, AB, X16}, {X16, A8, B8, AB, X16}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hiLoRegisterList(c.registers), c.listed) << common::show(c.registers);
  // The low half first, whichever it is: W's low half is CD, C's pair.
  using test_targets::LetterReg;
  EXPECT_EQ(hiLoRegisterList(std::vector{LetterReg::W}),
            (std::vector{LetterReg::D, LetterReg::C, LetterReg::CD, LetterReg::B, LetterReg::A,
                         LetterReg::AB, LetterReg::W}));
}

TEST(RegList, InstallsTheListOnlyWhenThereIsNone) {
  using enum CcReg;
  const Stage<CcReg, CcTarget> stage = regList<CcReg, CcTarget>({A8, X16});
  struct Case {
    std::optional<Regs> before;
    Regs after;
  };
  // A chain runs once for each value, so regList meets a list that earlier values have already
  // used. An empty list must stay empty: refilling it would hand out registers again after they
  // were taken or after the list was closed.
  const std::vector<Case> cases = {
      {std::nullopt, {A8, X16}},
      {Regs{}, {}},
      {Regs{Y16}, {Y16}},
  };
  for (const Case& c : cases) {
    State state = cc_test::startState();
    state.registerList = c.before;
    EXPECT_TRUE(deferred(stage(char8, state)));
    ASSERT_TRUE(state.registerList.has_value());
    EXPECT_EQ(*state.registerList, c.after);
  }
}

TEST(DropOnVoid, AVoidValueGoesNowhereEvenWithRegistersFree) {
  const Stage<CcReg, CcTarget> stage = dropOnVoid<CcReg, CcTarget>();
  // The type is judged through any depth of typedefs, as with n2, which stands for nothing, which
  // stands for void. A pointer to void is an ordinary value and is left to the later stages.
  const std::vector<std::pair<QualType, bool>> cases = {
      {cc_test::voidType, true},
      {type_test::alias("nothing", cc_test::voidType), true},
      {type_test::alias("n2", type_test::alias("nothing", cc_test::voidType)), true},
      {intType, false},
      {type_test::pointerTo(cc_test::voidType), false},
      {cc_test::structOf(0), false},
  };
  for (const auto& [type, isVoid] : cases) {
    State state = withList({CcReg::A8});
    const StageResult<CcReg> answer = stage(requestOf(type), state);
    if (isVoid)
      EXPECT_TRUE(std::holds_alternative<AllocVoid>(std::get<Alloc>(answer))) << common::show(type);
    else
      EXPECT_TRUE(deferred(answer)) << common::show(type);
    EXPECT_EQ(state.registerList, Regs{CcReg::A8});
  }
}

TEST(VarargsDrop, TheFlaggedValueClosesTheList) {
  const Stage<CcReg, CcTarget> stage = varargsDrop<CcReg, CcTarget>();
  // Only one value of a call carries the flag, but its effect lasts, because the emptied list
  // stays in the state for the values that follow. The flagged value itself is not placed here.
  State state = withList({CcReg::A8, CcReg::X16});
  EXPECT_TRUE(deferred(stage(char8, state)));
  EXPECT_EQ(state.registerList, (Regs{CcReg::A8, CcReg::X16}));
  EXPECT_TRUE(deferred(stage(requestOf(charType, 1, false, true), state)));
  EXPECT_EQ(state.registerList, Regs{});
  // An absent list becomes a present, empty one.
  State fresh = cc_test::startState();
  EXPECT_TRUE(deferred(stage(requestOf(charType, 1, false, true), fresh)));
  EXPECT_EQ(fresh.registerList, Regs{});
}

TEST(ResultOnStack, DecidesNowhereAndChangesNothing) {
  State state = withList({CcReg::A8});
  // A final stage returns an allocation directly and has no way to defer.
  const Alloc a = resultOnStack<CcReg, CcTarget>()(long32, state);
  EXPECT_TRUE(std::holds_alternative<AllocVoid>(a));
  EXPECT_EQ(state.registerList, Regs{CcReg::A8});
  // No room is set aside in the parameter block for such a result, so the arguments' positions do
  // not shift.
  EXPECT_EQ(cc_test::slotPointerOf(state), 0u);
}

TEST(OverflowPush, EachValueLiesBeyondTheOneBefore) {
  for (const FinalStage<CcReg, CcTarget>& stage :
       {overflowPush<CcReg, CcTarget>(), overflow<CcReg, CcTarget>()}) {
    State state = withList({CcReg::A8});
    // Sized by the state's size of the type, not by the request's width.
    Request first = requestOf(charType, 2);
    // A misleading width: were it used, the slot would be 8 bytes. The char's size of 1 rounded up
    // to the alignment 2 gives the slot pointer 2 expected below.
    first.width = common::StorageSize{7};
    EXPECT_EQ(cc_test::stackPosition(stage(first, state)), 0);
    EXPECT_EQ(cc_test::slotPointerOf(state), 2u);
    // The alignment rounds up the size of a slot, not its start: the long of 4 bytes with
    // alignment 4 begins at 2, where the char's slot ended, and the pointer moves to 2 + 4 = 6.
    EXPECT_EQ(cc_test::stackPosition(stage(requestOf(cc_test::longType, 4), state)), 2);
    EXPECT_EQ(cc_test::slotPointerOf(state), 6u);
    EXPECT_EQ(state.registerList, Regs{CcReg::A8});
  }
  // With the state's byte order: a big-endian char lies at its slot's end.
  State bigEndian = cc_test::startState(clang::Endian::BigEndian);
  EXPECT_EQ(
      cc_test::stackPosition(overflowPush<CcReg, CcTarget>()(requestOf(charType, 2), bigEndian)),
      1);
}

TEST(OverflowFail, StopsWithTheRequestText) {
  const Request request{common::StorageSize{2}, std::nullopt, intType, Alignment{2}, false};
  State state = cc_test::startState();
  try {
    overflowFail<CcReg, CcTarget>()(request, state);
    // Reached only if the stage returns, which a final stage that cannot place the value must not
    // do.
    ADD_FAILURE() << "no failure";
  } catch (const common::MyException& e) {
    EXPECT_TRUE(std::holds_alternative<common::FatalError>(e.alternative()));
    EXPECT_EQ(std::string(e.what()), "fatal error: stage fail: int of width StorageSize "
                                     "{unStorageSize = 2} alignment Alignment {alignTo = 2}");
  }
}

TEST(StageChain, StagesRunInOrderUntilOneDecides) {
  using enum CcReg;
  std::vector<std::string> ran;
  // Makes a stage that logs its name and replaces the register list before it decides or defers,
  // so that the order of the run and the passing on of the state can both be seen.
  const auto note = [&ran](std::string name, std::optional<CcReg> decide) {
    return Stage<CcReg, CcTarget>(
        [&ran, name, decide](const Request&, State& state) -> StageResult<CcReg> {
          ran.push_back(name);
          state.registerList = Regs{Y16};
          if (decide)
            return Alloc{AllocReg<CcReg>{*decide}};
          return Defer{};
        });
  };
  // Ending in overflowFail makes the chain throw if no stage decides. Since b decides on X16, c
  // must not run and its A8 must not appear.
  const Chain decidesSecond = stageChain<CcReg, CcTarget>(
      {note("a", std::nullopt), note("b", X16), note("c", A8)}, overflowFail<CcReg, CcTarget>());
  const State start = withList({A8});
  const auto [allocation, after] = decidesSecond(char8, start);
  EXPECT_EQ(std::get<AllocReg<CcReg>>(allocation).reg, X16);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(after.registerList, Regs{Y16});
  // The state given stays as it was.
  EXPECT_EQ(start.registerList, Regs{A8});

  ran.clear();
  const Chain allDefer =
      stageChain<CcReg, CcTarget>({note("a", std::nullopt)}, overflowPush<CcReg, CcTarget>());
  // Uses the same start again: had the first run changed it, the checks on start below would show
  // it. The pushed char moves the slot pointer to 1 in the returned state alone.
  const auto [pushed, grown] = allDefer(char8, start);
  EXPECT_EQ(cc_test::stackPosition(pushed), 0);
  EXPECT_EQ(cc_test::slotPointerOf(grown), 1u);
  EXPECT_EQ(cc_test::slotPointerOf(start), 0u);
}

// --- Choosing registers

enum class Family { ByOrder, ByBackfill };

// The families part where a scalar finds no register: by order, the list is closed and the value
// deferred to the final stage; with back-filling, the stage pushes the value itself and keeps the
// list for later, smaller values.
Stage<CcReg, CcTarget> stageOf(Family family) {
  return family == Family::ByOrder ? regByOrder<CcReg, CcTarget>()
                                   : regByBackfill<CcReg, CcTarget>();
}

const std::vector<Family> bothFamilies = {Family::ByOrder, Family::ByBackfill};

TEST(RegisterStages, TakeTheFirstRegisterThatFitsInEitherFamily) {
  using enum CcReg;
  for (const Family family : bothFamilies) {
    const Stage<CcReg, CcTarget> stage = stageOf(family);
    State state = withList({A8, X16, Y16});
    // A register that is passed over stays in the list: the short skips A8 and takes X16, and the
    // char after it still gets A8.
    EXPECT_EQ(regOf(stage(short16, state)), X16);
    EXPECT_EQ(state.registerList, (Regs{A8, Y16}));
    EXPECT_EQ(regOf(stage(char8, state)), A8);
    EXPECT_EQ(state.registerList, Regs{Y16});
  }
}

TEST(RegisterStages, AValueNoRegisterFits) {
  using enum CcReg;
  // By order: the list is closed, and a later 8-bit value finds nothing.
  {
    const Stage<CcReg, CcTarget> stage = stageOf(Family::ByOrder);
    State state = withList({A8, B8, X16});
    EXPECT_TRUE(deferred(stage(long32, state)));
    EXPECT_EQ(state.registerList, Regs{});
    // A8 and B8 would have suited the char, but once a value has missed the registers, this family
    // lets no later scalar take one. The stage pushes neither value, so the slot pointer stays 0.
    EXPECT_TRUE(deferred(stage(char8, state)));
    EXPECT_EQ(cc_test::slotPointerOf(state), 0u);
  }
  // With back-filling: the value is pushed here, and the list kept for the
  // 8-bit value.
  {
    const Stage<CcReg, CcTarget> stage = stageOf(Family::ByBackfill);
    State state = withList({A8, B8, X16});
    const StageResult<CcReg> pushed = stage(requestOf(cc_test::longType, 2), state);
    EXPECT_EQ(cc_test::stackPosition(std::get<Alloc>(pushed)), 0);
    EXPECT_EQ(cc_test::slotPointerOf(state), 4u);
    EXPECT_EQ(state.registerList, (Regs{A8, B8, X16}));
    EXPECT_EQ(regOf(stage(char8, state)), A8);
  }
}

TEST(RegisterStages, AChoiceTakesEveryOverlappingRegisterOut) {
  using enum CcReg;
  struct Case {
    std::string what;
    Regs before;
    Request request;
    CcReg chosen;
    Regs after;
  };
  // Registers overlap when they share an elementary part, and the choice removes all that do, or a
  // later value would be put over an earlier one. In the fourth row Q32 covers A8 to D8, so A8, CD
  // and B8 leave with it and Y16 remains. Registers that share nothing keep their order, as X16
  // and C8 do in the second row, and both copies of a register listed twice go.
  const std::vector<Case> cases = {
      {"a pair takes both halves",
       {AB, X16, A8, B8},
       requestOf(cc_test::shortType, 1, true),
       AB,
       {X16}},
      {"a half takes the pair", {AB, X16, A8, C8}, char8, A8, {X16, C8}},
      {"a half takes the pair of pairs", {Q32, D8, Y16}, char8, D8, {Y16}},
      {"a pair of pairs takes them all", {A8, Q32, CD, Y16, B8}, long32, Q32, {Y16}},
      {"a register listed twice", {X16, A8, X16}, short16, X16, {A8}},
      {"a low half alone shares nothing", {Z16, A8}, char8, A8, {Z16}},
  };
  for (const Family family : bothFamilies)
    for (const Case& c : cases) {
      State state = withList(c.before);
      EXPECT_EQ(regOf(stageOf(family)(c.request, state)), c.chosen) << c.what;
      EXPECT_EQ(state.registerList, c.after) << c.what;
    }
}

TEST(RegisterStages, ValuesThatAreNoScalarsCloseTheList) {
  using enum CcReg;
  const QualType enumType =
      type_test::plain(Enum<NoAnnotation>{Tag{TagIdent{7}, "e"}, {}, std::nullopt});
  struct Case {
    QualType type;
    bool scalar;
  };
  // Typedefs are judged by the type they stand for: s is a struct and closes the list, p is a
  // pointer and gets a register. Void counts as no scalar here, as no dropOnVoid stage has taken
  // it out beforehand.
  const std::vector<Case> cases = {
      {cc_test::structOf(1), false},
      {cc_test::voidType, false},
      {type_test::plain(Union{Tag{TagIdent{1}, "u"}}), false},
      {type_test::arrayOf(ArraySizeConst{1}, charType), false},
      {type_test::alias("s", cc_test::structOf(2)), false},
      {enumType, true},
      {type_test::plain(Bool{}), true},
      {type_test::pointerTo(cc_test::structOf(2)), true},
      {type_test::alias("p", type_test::pointerTo(charType)), true},
  };
  for (const Family family : bothFamilies)
    for (const Case& c : cases) {
      State state = withList({A8, X16});
      const StageResult<CcReg> answer = stageOf(family)(requestOf(c.type), state);
      if (c.scalar) {
        EXPECT_TRUE(regOf(answer).has_value()) << common::show(c.type);
        continue;
      }
      EXPECT_TRUE(deferred(answer)) << common::show(c.type);
      // This holds for back-filling too, which keeps the list after a scalar that fits nowhere but
      // not after a value that is no scalar.
      EXPECT_EQ(state.registerList, Regs{}) << common::show(c.type);
      EXPECT_EQ(cc_test::slotPointerOf(state), 0u);
      // Also before any list is installed.
      State fresh = cc_test::startState();
      // Such a value needs no list, so its absence is no error here, unlike for a scalar; the
      // stage leaves a present, empty list behind.
      EXPECT_TRUE(deferred(stageOf(family)(requestOf(c.type), fresh)));
      EXPECT_EQ(fresh.registerList, Regs{});
    }
}

TEST(RegisterStages, ABitWidthIsMatchedOnTheRegisterWidthAlone) {
  using enum CcReg;
  Request request = requestOf(charType);
  // By its size of one byte the char would take A8; the bit width of 16 passes over it and takes
  // Y16.
  request.bitWidth = common::BitSize{16};
  for (const Family family : bothFamilies) {
    State state = withList({A8, Y16});
    EXPECT_EQ(regOf(stageOf(family)(request, state)), Y16);
  }
}

TEST(RegisterStages, AnEmptyListDefersOrPushesEveryScalar) {
  // An empty list is an ordinary state, not the error that an absent one is for a scalar.
  State byOrder = withList({});
  EXPECT_TRUE(deferred(stageOf(Family::ByOrder)(char8, byOrder)));
  State byBackfill = withList({});
  EXPECT_EQ(cc_test::stackPosition(std::get<Alloc>(stageOf(Family::ByBackfill)(char8, byBackfill))),
            0);
  EXPECT_EQ(byBackfill.registerList, Regs{});
}

// A register stage relies on regList having run before it in the chain; the message names the
// family whose stage was reached too early.
TEST(RegisterStages, AScalarBeforeAnyListIsAnInternalError) {
  State byOrder = cc_test::startState();
  expectInternalError([&] { stageOf(Family::ByOrder)(char8, byOrder); },
                      "internal error: regByOrder: no register list");
  State byBackfill = cc_test::startState();
  expectInternalError([&] { stageOf(Family::ByBackfill)(char8, byBackfill); },
                      "internal error: regByBackfill: no register list");
}

TEST(RegisterStages, TheXFormsTakeTheFitTestAndTheTransform) {
  using enum CcReg;
  // Only a register of twice the value's width fits.
  const FitTest<CcReg> doubleWidth = [](const Request& request, const ToSize& toSize,
                                        const CcReg& r) {
    return toSize(common::BitSize{regWidth(r)}).unStorageSize == 2 * request.width.unStorageSize;
  };
  State byOrder = withList({A8, X16, Y16});
  // The default test would give the one-byte char A8. Here a register of 2 * 1 bytes is wanted, so
  // X16 is the first to pass.
  EXPECT_EQ(regOf(xregByOrder<CcReg, CcTarget>(doubleWidth)(char8, byOrder)), X16);
  EXPECT_EQ(byOrder.registerList, (Regs{A8, Y16}));

  const ListTransform<CcReg> reversed = [](Regs registers) {
    std::reverse(registers.begin(), registers.end());
    return registers;
  };
  const Stage<CcReg, CcTarget> backfill = xregByBackfill<CcReg, CcTarget>(reversed, doubleWidth);
  State state = withList({A8, X16, Y16, B8});
  EXPECT_EQ(regOf(backfill(char8, state)), X16);
  // The transform is applied to what is left after the choice: without X16 the list is {A8, Y16,
  // B8}, and reversed it is {B8, Y16, A8}.
  EXPECT_EQ(state.registerList, (Regs{B8, Y16, A8}));
  // No fit: pushed, and the list is not transformed.
  EXPECT_EQ(cc_test::stackPosition(std::get<Alloc>(backfill(short16, state))), 0);
  EXPECT_EQ(state.registerList, (Regs{B8, Y16, A8}));
}

// --- Random runs of a convention against a direct reading of the stages

// A run of [regList, dropOnVoid, varargsDrop, a register stage] ending in
// overflowPush, over random register lists and values, checked against
// what the stages promise, computed without them: a void value goes
// nowhere; a value after the list was closed (by the variadic flag, by a
// value that is no scalar, or, by order, by a value that no register fit)
// goes on the stack; otherwise it takes the first register of the list
// that fits and overlaps none taken before, or goes on the stack when there
// is none. Then the whole run: no two values share an elementary register
// or a stack byte, each stack value lies in its slot of its alignment, and
// the slots follow one another.
TEST(RegisterStages, RandomRunsKeepValuesApart) {
  const std::vector<CcReg> registers = common::allValues<CcReg>();
  const std::vector<QualType> types = {
      charType,
      cc_test::shortType,
      cc_test::longType,
      type_test::pointerTo(charType),
      type_test::plain(Bool{}),
      type_test::alias("word", cc_test::shortType),
      cc_test::voidType,
      cc_test::structOf(3),
      cc_test::structOf(6),
      type_test::plain(
          Float{common::BitSize{64}, clang::FloatKind::FloatingPointDouble, std::nullopt}),
  };
  // Works on positions in types: 6 is void, 7 and 8 are structs, and the rest are scalars. The
  // test for position 6 in the loop depends on the same order, so a type added or moved in the
  // list must be followed in both places.
  const auto scalar = [](std::size_t t) { return t <= 5 || t == 9; };
  const auto elementary = [](CcReg r) { return regParts(r); };
  const auto overlap = [&](CcReg a, CcReg b) {
    for (const CcReg p : elementary(a))
      for (const CcReg q : elementary(b))
        if (p == q)
          return true;
    return false;
  };
  // The fixed seed makes a failing run repeat with the same standard library. Adding or moving a
  // draw changes all the runs after it.
  std::mt19937_64 random(2951);
  std::uniform_int_distribution<std::size_t> regAt(0, registers.size() - 1);
  std::uniform_int_distribution<std::size_t> typeAt(0, types.size() - 1);
  std::uniform_int_distribution<int> small(0, 7);
  const std::vector<std::uint64_t> alignments = {0, 1, 2, 4};
  // How many values of each outcome the runs saw, so that none goes
  // untested.
  int inRegisters = 0;
  int onTheStack = 0;
  int nowhere = 0;
  for (int run = 0; run < 2000; ++run) {
    const Family family = run % 2 ? Family::ByOrder : Family::ByBackfill;
    // Between 0 and 7 registers drawn independently, so a list may be empty, hold a register twice
    // or hold registers that overlap.
    Regs listed;
    for (int i = small(random); i > 0; --i)
      listed.push_back(registers[regAt(random)]);
    const bool sameAlignment = small(random) < 3;
    const std::uint64_t commonAlign = alignments[static_cast<std::size_t>(small(random)) % 4];
    struct Value {
      std::size_t type;
      Request request;
    };
    std::vector<Value> values;
    const int count = small(random) + 1;
    // In about a quarter of the runs one value, at a position below count, carries the variadic
    // flag; -1 matches no position and leaves the run without it.
    const int variadicAt = small(random) < 2 ? small(random) % count : -1;
    for (int i = 0; i < count; ++i) {
      const std::size_t t = typeAt(random);
      const std::uint64_t align =
          sameAlignment ? commonAlign : alignments[static_cast<std::size_t>(small(random)) % 4];
      values.push_back({t, requestOf(types[t], align, small(random) < 4, i == variadicAt)});
    }

    const Chain chain = stageChain<CcReg, CcTarget>(
        {regList<CcReg, CcTarget>(listed), dropOnVoid<CcReg, CcTarget>(),
         varargsDrop<CcReg, CcTarget>(), stageOf(family)},
        overflowPush<CcReg, CcTarget>());
    const clang::Endian endian =
        small(random) < 4 ? clang::Endian::LittleEndian : clang::Endian::BigEndian;
    State state = cc_test::startState(endian);

    // The prediction's own state, kept apart from the chain's: whether the list is closed, the
    // registers given out so far and the end of the last stack slot.
    bool closed = false;
    Regs taken;
    std::uint64_t slotStart = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const Value& v = values[i];
      auto [allocation, next] = chain(v.request, state);
      // Each value must start from the state the one before returned, else registers would be
      // handed out twice and stack slots would coincide.
      state = std::move(next);
      const std::string where = "run " + std::to_string(run) + " value " + std::to_string(i);

      std::optional<CcReg> expected;
      bool expectVoid = false;
      // The void test comes before the variadic flag, as dropOnVoid stands before varargsDrop in
      // the chain: a flagged void value goes nowhere and leaves the list open for the values after
      // it.
      if (v.type == 6) {
        expectVoid = true;
      } else {
        if (v.request.precedeDotDotDot || !scalar(v.type))
          closed = true;
        if (!closed) {
          // Searches the full original list and skips what overlaps a taken register, instead of
          // shrinking a list as the stages do. A second copy of a taken register overlaps it and
          // is skipped as well.
          for (const CcReg r : listed) {
            const bool free =
                std::none_of(taken.begin(), taken.end(), [&](CcReg t) { return overlap(r, t); });
            const bool fitting =
                v.request.bitWidth
                    ? regWidth(r) == v.request.bitWidth->unBitSize
                    : regWidth(r) / 8 == static_cast<std::int64_t>(v.request.width.unStorageSize);
            if (free && fitting) {
              expected = r;
              break;
            }
          }
          // With back-filling the list stays open, so a later value can still be predicted to land
          // in a register.
          if (!expected && family == Family::ByOrder)
            closed = true;
        }
      }

      if (expectVoid) {
        ASSERT_TRUE(std::holds_alternative<AllocVoid>(allocation)) << where;
        ++nowhere;
        continue;
      }
      if (expected) {
        ASSERT_TRUE(std::holds_alternative<AllocReg<CcReg>>(allocation)) << where;
        const CcReg r = std::get<AllocReg<CcReg>>(allocation).reg;
        ASSERT_EQ(r, *expected) << where;
        for (const CcReg t : taken)
          ASSERT_FALSE(overlap(r, t)) << where;
        taken.push_back(r);
        ++inRegisters;
        continue;
      }
      // On the stack: its slot starts where the one before ended and is its
      // size rounded up to its alignment; the value lies inside it.
      ASSERT_TRUE(std::holds_alternative<AllocStack>(allocation)) << where;
      const std::uint64_t size = cc_test::sizeOfType(v.request.reqType).unStorageSize;
      const std::uint64_t a = v.request.alignment.alignTo;
      // A size of 3 with alignment 2 gives (3 + 1) / 2 * 2 = 4 bytes. Alignments 0 and 1 leave the
      // size as it is, and the condition also keeps 0 out of the division.
      const std::uint64_t slotEnd = slotStart + (a > 1 ? (size + a - 1) / a * a : size);
      // slotStart moves only for stack values, so a void or register value that wrongly took stack
      // space would be noticed at the next value pushed.
      ASSERT_EQ(cc_test::slotPointerOf(state), slotEnd) << where;
      const auto position = static_cast<std::uint64_t>(cc_test::stackPosition(allocation));
      // The bounds leave the place within the slot open, since it depends on the byte order: a
      // value smaller than its slot may lie at the slot's start or at its end.
      ASSERT_GE(position, slotStart) << where;
      ASSERT_LE(position + size, slotEnd) << where;
      // Slot starts are multiples of the alignment only when all values share it, for then every
      // slot before is a multiple of it too. With mixed alignments a slot of 2 bytes can put a
      // value of alignment 4 at 2.
      if (sameAlignment && a > 1) {
        ASSERT_EQ(slotStart % a, 0u) << where;
      }
      slotStart = slotEnd;
      ++onTheStack;
    }
  }
  // Guards the test itself: a change to the random choices that left one outcome rare would
  // otherwise pass unnoticed.
  EXPECT_GT(inRegisters, 500);
  EXPECT_GT(onTheStack, 500);
  EXPECT_GT(nowhere, 500);
}

// --- Conventions

Chain pushing() { return stageChain<CcReg, CcTarget>({}, overflowPush<CcReg, CcTarget>()); }

using Convention = CallingConvention<CcClass, CcReg, CcTarget>;

// The fields get contents that differ, E64 for the list resources and Q32 for the results, and the
// two chains end in different final stages, so a mix-up between neighbouring arguments of the same
// type shows in the test of the fields.
Convention conventionWith(Regs paramRegisters, NodeLabel label = NodeLabel::Call) {
  return newCallingConvention<CcClass, CcReg, CcTarget>(
      pushing(), stageChain<CcReg, CcTarget>({}, resultOnStack<CcReg, CcTarget>()),
      {CcClass::Result}, noUsedByCall<CcClass>, std::move(paramRegisters), {CcReg::E64},
      {CcReg::Q32}, label);
}

TEST(NewCallingConvention, ParamRegIndexGivesTheLastPosition) {
  using enum CcReg;
  const Convention twice = conventionWith({A8, B8, A8});
  // A8 stands at positions 0 and 2, and the later one is given; B8 stands once, at 1.
  EXPECT_EQ(twice.paramRegIndex(A8), 2);
  EXPECT_EQ(twice.paramRegIndex(B8), 1);
  const Convention four = conventionWith({X16, A8, Y16, A8});
  EXPECT_EQ(four.paramRegIndex(X16), 0);
  EXPECT_EQ(four.paramRegIndex(A8), 3);
  expectInternalError([&] { four.paramRegIndex(B8); },
                      "internal error: paramRegIndex: register not in paramRegisters");
  // A convention without parameter registers can be made; only asking it for an index fails.
  expectInternalError([] { conventionWith({}).paramRegIndex(A8); },
                      "internal error: paramRegIndex: register not in paramRegisters");
}

TEST(NewCallingConvention, TakesTheOtherFieldsAsGiven) {
  using enum CcReg;
  const Convention c = conventionWith({X16, A8}, NodeLabel::CallAmigaLib);
  EXPECT_EQ(c.trashed, std::vector<CcClass>{CcClass::Result});
  EXPECT_TRUE(c.usedByCall.empty());
  EXPECT_EQ(c.paramRegisters, (Regs{X16, A8}));
  EXPECT_EQ(c.paramListResources, Regs{E64});
  EXPECT_EQ(c.resultRegisters, Regs{Q32});
  EXPECT_EQ(c.callNodeLabel, NodeLabel::CallAmigaLib);
  // The parameter chain pushes and the result chain answers nowhere, which tells the two apart.
  const auto [param, after] = c.params(char8, cc_test::startState());
  EXPECT_EQ(cc_test::stackPosition(param), 0);
  EXPECT_TRUE(std::holds_alternative<AllocVoid>(c.result(char8, cc_test::startState()).first));
}

// --- Choosing the convention of a call

struct TypeConfig {
  // The qualifier key by the function type's qualifiers, FarFunction when
  // it has none; each type asked about is noted.
  std::vector<std::string>* asked;
  // The log is reached through a pointer, so the method can be const and still record the
  // question.
  Qualifier funQualifierKey(const QualType& type) const {
    asked->push_back(common::show(type));
    return type.rawQualifiers.empty() ? Qualifier::FarFunction : *type.rawQualifiers.begin();
  }
};
// The selection takes its configuration and declaration by the names of their members, so these
// small structs are enough to drive it.
struct Configuration {
  TypeConfig targetTypeConfig;
};
struct Declaration {
  std::vector<Attribute> _funAttributes;
};

// The labels say nothing about the conventions; they only have to differ, so that the label of the
// chosen convention tells which key was looked up.
const std::vector<std::pair<Qualifier, NodeLabel>> tableKeys = {
    {Qualifier::IIgsFunction, NodeLabel::Call},
    {Qualifier::MacFunction, NodeLabel::CallAmigaLib},
    {Qualifier::FarFunction, NodeLabel::Intrinsic},
    {Qualifier::NearFunction, NodeLabel::Param},
};

ConventionTable<CcClass, CcReg, CcTarget> table() {
  ConventionTable<CcClass, CcReg, CcTarget> t;
  // emplace keeps the first entry for a key and drops later ones, so the keys in tableKeys must be
  // distinct.
  for (const auto& [key, label] : tableKeys)
    t.emplace(key, conventionWith({}, label));
  return t;
}

QualType functionOf(std::set<Attribute> attributes = {}, QualifierSet qualifiers = {}) {
  return type_test::plain(
      FunType<NoAnnotation>{intType, {}, IsPrototyped{true}, IsVariadic{}, std::move(attributes)},
      std::move(qualifiers));
}

TEST(SelectCallingConvention, ByDeclarationThenFunctionTypeThenQualifierKey) {
  const AttrIIgs iigs{1, 2};
  const AttrMac mac{{3}};
  const Attribute typeIIgs = AttrCallingConvention{Qualifier::IIgsFunction};
  const Attribute typeMac = AttrCallingConvention{Qualifier::MacFunction};
  const Attribute typeNear = AttrCallingConvention{Qualifier::NearFunction};
  struct Case {
    std::string what;
    std::optional<Declaration> declaration;
    QualType callee;
    NodeLabel chosen;
    // The type the qualifier key was asked of, if it was asked.
    std::vector<std::string> asked;
  };
  const QualType nearFunction = functionOf({}, {Qualifier::NearFunction});
  // An empty asked list means that the choice was made before the qualifier key was needed. A
  // declaration decides when it holds exactly one AttrIIgs or AttrMac; with both, or one of them
  // twice, the function type's attributes come next and the qualifier key last. Of several type
  // attributes the set's order picks the first, which puts typeNear before typeMac although it is
  // written second. The last row shows that a declaration's attribute decides even when the callee
  // is no pointer.
  const std::vector<Case> cases = {
      {"AttrIIgs", Declaration{{iigs}}, type_test::pointerTo(functionOf()), NodeLabel::Call, {}},
      {"AttrMac and another attribute",
       Declaration{{Root{}, mac}},
       type_test::pointerTo(functionOf()),
       NodeLabel::CallAmigaLib,
       {}},
      {"AttrIIgs and AttrMac: the qualifier key",
       Declaration{{iigs, mac}},
       type_test::pointerTo(functionOf()),
       NodeLabel::Intrinsic,
       {common::show(functionOf())}},
      {"AttrIIgs twice: the function type's attribute",
       Declaration{{iigs, AttrIIgs{3, 4}}},
       type_test::pointerTo(functionOf({typeMac})),
       NodeLabel::CallAmigaLib,
       {}},
      {"AttrMac over the type's attribute for another qualifier",
       Declaration{{mac}},
       type_test::pointerTo(functionOf({typeNear})),
       NodeLabel::CallAmigaLib,
       {}},
      {"no declaration: the type's attribute, whatever the key",
       std::nullopt,
       type_test::pointerTo(functionOf({typeIIgs}, {Qualifier::NearFunction})),
       NodeLabel::Call,
       {}},
      {"of several type attributes the first qualifier",
       std::nullopt,
       type_test::pointerTo(functionOf({typeMac, typeNear})),
       NodeLabel::Param,
       {}},
      {"a declaration without attributes: the key",
       Declaration{},
       type_test::pointerTo(nearFunction),
       NodeLabel::Param,
       {common::show(nearFunction)}},
      {"typedefs of the pointer and the function: the type's attribute",
       std::nullopt,
       type_test::alias("fp", type_test::pointerTo(type_test::alias("f", functionOf({typeIIgs})))),
       NodeLabel::Call,
       {}},
      {"typedefs of the pointer and the function: the key of the function as it stands",
       std::nullopt,
       type_test::alias("fp", type_test::pointerTo(type_test::alias("f", nearFunction))),
       NodeLabel::Intrinsic,
       {"f"}},
      {"a plain function type with a declaration attribute",
       Declaration{{mac}},
       functionOf(),
       NodeLabel::CallAmigaLib,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const Configuration configuration{{&asked}};
    // Held by value, since the table is a temporary that ends with this statement.
    const Convention chosen =
        selectCallingConvention(configuration, table(), c.callee, c.declaration);
    EXPECT_EQ(chosen.callNodeLabel, c.chosen) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST(SelectCallingConvention, CalleesOfOtherShapesAndMissingKeysFail) {
  std::vector<std::string> asked;
  const Configuration configuration{{&asked}};
  const std::optional<Declaration> none;
  const auto select = [&](const QualType& callee,
                          const ConventionTable<CcClass, CcReg, CcTarget>& conventions) {
    selectCallingConvention(configuration, conventions, callee, none);
  };
  // A type attribute does not count without the pointer.
  for (const QualType& callee :
       {functionOf(), functionOf({AttrCallingConvention{Qualifier::IIgsFunction}}),
        type_test::pointerTo(intType), intType})
    expectInternalError([&] { select(callee, table()); },
                        "internal error: callQualifierKey: not a pointer to a function type: " +
                            common::show(callee));
  // Nothing but the key is left to decide here, and a function type without qualifiers gives
  // FarFunction, which the empty table lacks.
  expectInternalError([&] { select(type_test::pointerTo(functionOf()), {}); },
                      "internal error: selectCallingConvention: no convention for FarFunction");
  ConventionTable<CcClass, CcReg, CcTarget> withoutMac = table();
  withoutMac.erase(Qualifier::MacFunction);
  expectInternalError(
      [&] {
        // The declaration picks MacFunction, and its missing entry is an error: the selection does
        // not fall back on FarFunction, which the table does hold.
        selectCallingConvention(configuration, withoutMac, type_test::pointerTo(functionOf()),
                                std::optional<Declaration>{Declaration{{AttrMac{{}}}}});
      },
      "internal error: selectCallingConvention: no convention for MacFunction");
}

TEST(CallQualifierKey, AsksTheFunctionTypeAsItStands) {
  std::vector<std::string> asked;
  const TypeConfig typeConfig{&asked};
  // The typedef f carries no qualifiers of its own, so the key is FarFunction although the
  // function under it is Near. Resolving the typedef first would give Near, as the direct pointer
  // does below.
  EXPECT_EQ(callQualifierKey(typeConfig,
                             type_test::alias("fp", type_test::pointerTo(type_test::alias(
                                                        "f", functionOf({}, {Qualifier::Near}))))),
            Qualifier::FarFunction);
  EXPECT_EQ(callQualifierKey(typeConfig, type_test::pointerTo(functionOf({}, {Qualifier::Near}))),
            Qualifier::Near);
  EXPECT_EQ(asked,
            (std::vector<std::string>{"f", common::show(functionOf({}, {Qualifier::Near}))}));
}

} // namespace
} // namespace vornale::translator::compiler::cg::cc::cc_stage_test
