#include "translator/compiler/cg/calling_convention_call.hpp"

#include "common/base_types.hpp"
#include "common/lazy.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/hex_format.hpp"
#include "translator/compiler/cg/calling_convention.hpp"
#include "translator/compiler/cg/calling_convention_test_support.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/compiler_config.hpp"
#include "translator/compiler/compiler_config_build.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/test_target_setup.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::cc::cc_call_test {
namespace {

using cc_test::Alloc;
using cc_test::CcClass;
using cc_test::CcReg;
using cc_test::CcTarget;
using cc_test::longType;
using cc_test::shortType;
using cc_test::voidType;
using common::BitSize;
using common::StorageSize;
using type_test::charType;
using type_test::expectInternalError;
using type_test::pointerTo;
using Chain = StageChain<CcReg, CcTarget>;
using Convention = CallingConvention<CcClass, CcReg, CcTarget>;
using Regs = std::vector<CcReg>;
using Block = StackBlock<CcTarget>;
using Tree = TreeQT<CcTarget, il::VarIdentSSA>;
using Attr = il::TreeAttribute<FunctionDecl, CcTarget, QualType, il::VarIdentSSA>;
using Layouts = RecordInfos<QualType>;

// The configuration's fields that calls read, in the configuration's own
// forms (the register model and the convention choice computed on first
// use).
struct TestRegModel {
  common::Lazy<std::function<std::vector<CcTarget>(CcReg)>> riTargetRegisters;
};
struct CallConfig {
  StackConfiguration stackConfig;
  clang::Endian cendian;
  std::function<Alignment(const Layouts&, const QualType&)> alignType;
  std::function<StorageSize(BitSize)> storageSizeOf;
  std::function<StorageSize(std::string_view, const Layouts&, const QualType&)> sizeOf;
  std::function<std::optional<BitSize>(std::string_view, const QualType&)> typeSizeGrammarSafe;
  std::function<IsVariadic(const Type&)> variadicWithHidden;
  common::Lazy<std::shared_ptr<const TestRegModel>> regInfo;
  common::Lazy<std::function<Convention(const QualType&, const std::optional<FunctionDecl>&)>>
      callingConvention;
  std::function<PassStyle(const QualType&, const std::optional<Tree>&)> byReference;
  std::function<bool(const QualType&)> hiddenReturn;
};

static_assert(CallSiteConfig<CallConfig>);
static_assert(CallSiteConfig<test_target::TestConfig>);
// The real configuration's register model answers the target registers of
// a part, which the call's register sets are built from.
[[maybe_unused]] constexpr auto* realCallReturnRegisters =
    &callReturnRegisters<test_target::TestConfig, FunctionDecl>;

// Every size asked of the configuration, with its tag.
using SizeCalls = std::shared_ptr<std::vector<std::pair<std::string, std::string>>>;

// Alignment by size (a char 1, a short 2, a long 4), sizes as the stage
// tests' target has them, no variadic position, no by-reference passing.
CallConfig callConfig(const Convention& convention, std::optional<Alignment> paramAlign = {},
                      SizeCalls sizes = std::make_shared<SizeCalls::element_type>()) {
  auto model = std::make_shared<const TestRegModel>(
      TestRegModel{common::Lazy<std::function<std::vector<CcTarget>(CcReg)>>(
          [] { return cc_test::targetRegisters; })});
  return CallConfig{
      .stackConfig = {{StackIdent::CStack,
                       Alignment{2},
                       paramAlign,
                       {StackRegionIdent::ParametersIn, StackRegionIdent::AutoArea},
                       StorageSize{0}}},
      .cendian = clang::Endian::LittleEndian,
      .alignType =
          [](const Layouts&, const QualType& type) {
            return Alignment{cc_test::sizeOfType(type).unStorageSize};
          },
      .storageSizeOf = cc_test::bitsToBytes,
      .sizeOf =
          [sizes](std::string_view tag, const Layouts&, const QualType& type) {
            sizes->emplace_back(std::string(tag), common::show(type));
            return cc_test::sizeOfType(type);
          },
      .typeSizeGrammarSafe = [](std::string_view, const QualType&) -> std::optional<BitSize> {
        return std::nullopt;
      },
      .variadicWithHidden = [](const Type&) { return IsVariadic{}; },
      .regInfo = common::Lazy<std::shared_ptr<const TestRegModel>>([model] { return model; }),
      .callingConvention = common::Lazy<
          std::function<Convention(const QualType&, const std::optional<FunctionDecl>&)>>(
          [convention] {
            return [convention](const QualType&, const std::optional<FunctionDecl>&) {
              return convention;
            };
          }),
      .byReference = [](const QualType&, const std::optional<Tree>&) { return PassStyle::ByValue; },
      .hiddenReturn = [](const QualType&) { return false; },
  };
}

QualType calleeOf(QualType result, std::vector<QualType> parameters,
                  std::optional<std::int64_t> variadic = std::nullopt) {
  return pointerTo(type_test::plain(FunType<NoAnnotation>{
      std::move(result), std::move(parameters), {}, IsVariadic{variadic}, {}}));
}

Chain byOrder(Regs registers) {
  return stageChain<CcReg, CcTarget>(
      {dropOnVoid<CcReg, CcTarget>(), regList<CcReg, CcTarget>(std::move(registers)),
       varargsDrop<CcReg, CcTarget>(), regByOrder<CcReg, CcTarget>()},
      overflowPush<CcReg, CcTarget>());
}
Chain byBackfill(Regs registers) {
  return stageChain<CcReg, CcTarget>(
      {regList<CcReg, CcTarget>(std::move(registers)), regByBackfill<CcReg, CcTarget>()},
      overflowPush<CcReg, CcTarget>());
}
Chain resultIn(Regs registers) {
  return stageChain<CcReg, CcTarget>({dropOnVoid<CcReg, CcTarget>(),
                                      regList<CcReg, CcTarget>(std::move(registers)),
                                      regByOrder<CcReg, CcTarget>()},
                                     resultOnStack<CcReg, CcTarget>());
}
// A chain that hands every request to `seen` and decides nowhere.
Chain recording(std::shared_ptr<std::vector<Request>> seen) {
  return [seen](const Request& request, const cc_test::State& state) {
    seen->push_back(request);
    return std::pair{Alloc{AllocVoid{}}, state};
  };
}

Convention conventionOf(Chain params, Chain result,
                        Regs paramRegisters = {CcReg::A8, CcReg::B8, CcReg::C8, CcReg::D8,
                                               CcReg::X16, CcReg::Y16, CcReg::AB}) {
  return newCallingConvention<CcClass, CcReg, CcTarget>(std::move(params), std::move(result), {},
                                                        {}, std::move(paramRegisters), {}, {},
                                                        NodeLabel::Call);
}

Block blockAt(std::uint64_t pointer) {
  return {StackRegionIdent::ParametersIn, Slots{{pointer}}, Alignment{2}, std::nullopt};
}

CallAllocation<CcReg, CcTarget> allocate(const CallConfig& config, const QualType& callee,
                                         Block block0 = blockAt(0)) {
  return stagedAllocationBlock(
      std::move(block0), config, Layouts{},
      [](const CallConfig&, const Type& type) { return type; }, callee,
      config.callingConvention.get()(callee, std::nullopt));
}

std::optional<CcReg> regOf(const Alloc& allocation) {
  if (const auto* in = std::get_if<AllocReg<CcReg>>(&allocation))
    return in->reg;
  return std::nullopt;
}

Tree argument(const QualType& type) { return il::pattern::LoadConst<Attr>(type, expr::Value{0}); }

std::vector<std::string> tagged(const SizeCalls& sizes, std::string_view tag) {
  std::vector<std::string> types;
  for (const auto& [t, type] : *sizes)
    if (t == tag)
      types.push_back(type);
  return types;
}

// --- Staged allocation ----------------------------------------------------------

TEST(StagedAllocation, AFunctionWithoutParametersReturnsTheStartingBlock) {
  const CallConfig config = callConfig(conventionOf(byOrder({CcReg::X16}), resultIn({})));
  // Told apart from a fresh block by its alignments.
  const Block block0{StackRegionIdent::ParametersIn, Slots{{0}}, Alignment{8}, Alignment{2}};
  const auto call = allocate(config, calleeOf(shortType, {}), block0);
  EXPECT_TRUE(call.parameterAllocations.empty());
  EXPECT_EQ(common::show(call.parameterBlock), common::show(block0));
}

TEST(StagedAllocation, TheVariadicFlagStandsOnTheNamedPositionOnly) {
  struct Case {
    std::optional<std::int64_t> position;
    std::vector<bool> flags;
  };
  const std::vector<Case> cases = {
      {2, {false, false, true, false}},
      {-1, {true, false, false, false}},
      {0, {true, false, false, false}},
      {std::nullopt, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    auto seen = std::make_shared<std::vector<Request>>();
    CallConfig config = callConfig(conventionOf(recording(seen), resultIn({})));
    config.variadicWithHidden = [&](const Type&) { return IsVariadic{c.position}; };
    allocate(config, calleeOf(voidType, {charType, charType, shortType, longType}));
    std::vector<bool> flags;
    for (const Request& r : *seen)
      flags.push_back(r.precedeDotDotDot);
    EXPECT_EQ(flags, c.flags) << "position " << c.position.value_or(99);
  }
}

TEST(StagedAllocation, TheResultMustNotLandOnTheStack) {
  const Chain pushing = stageChain<CcReg, CcTarget>({}, overflowPush<CcReg, CcTarget>());
  const CallConfig pushes = callConfig(conventionOf(byOrder({}), pushing));
  expectInternalError([&] { allocate(pushes, calleeOf(shortType, {})); },
                      "internal error: unexpected return value allocation in stack");
  // A block that had other slots than plain ones after the result.
  const CallConfig keeps = callConfig(conventionOf(byOrder({}), resultIn({})));
  expectInternalError(
      [&] {
        allocate(keeps, calleeOf(shortType, {}),
                 Block{StackRegionIdent::ParametersIn, SomeSpace{{0}}, Alignment{2}, {}});
      },
      "internal error: unexpected return value allocation in stack");

  // A result that no register takes gets no place.
  const auto call = allocate(keeps, calleeOf(shortType, {}));
  EXPECT_TRUE(std::holds_alternative<AllocVoid>(call.resultAllocation));
}

TEST(StagedAllocation, CalleeTypesOfOtherShapesFail) {
  const CallConfig config = callConfig(conventionOf(byOrder({}), resultIn({})));
  const QualType function = type_test::plain(FunType<NoAnnotation>{shortType, {}, {}, {}, {}});
  expectInternalError([&] { allocate(config, type_test::alias("fn", function)); },
                      "internal error: not a function type: fn");
  expectInternalError([&] { allocate(config, shortType); },
                      "internal error: not a function type: short");
  expectInternalError([&] { allocate(config, pointerTo(shortType)); },
                      "internal error: Translator/Compiler/CG/CallingConvention: Non-exhaustive "
                      "patterns in function stagedAllocationBlock");
  // A typedef of a pointer to a typedef of a function type is accepted.
  const auto call =
      allocate(config, type_test::alias("fp", pointerTo(type_test::alias("fn", function))));
  EXPECT_TRUE(std::holds_alternative<AllocVoid>(call.resultAllocation));
}

TEST(StagedAllocation, OneStackMustHoldTheIncomingParameters) {
  const Convention convention = conventionOf(byOrder({}), resultIn({}));
  CallConfig none = callConfig(convention);
  none.stackConfig.front().regionOrder = {StackRegionIdent::AutoArea};
  CallConfig two = callConfig(convention);
  two.stackConfig.push_back(two.stackConfig.front());
  two.stackConfig.back().stack = StackIdent::CPUStack;
  for (const CallConfig* config : {&none, &two})
    expectInternalError(
        [&] {
          stagedAllocation(
              *config, Layouts{}, [](const CallConfig&, const Type& type) { return type; },
              calleeOf(voidType, {}), convention);
        },
        "internal error: bad newStackBlock request");
}

TEST(StagedAllocation, ResultAndParametersStartFromTheSameState) {
  const CallConfig config =
      callConfig(conventionOf(byOrder({CcReg::X16, CcReg::Y16}), resultIn({CcReg::X16})));
  const auto call = allocate(config, calleeOf(shortType, {shortType, shortType}));
  EXPECT_EQ(regOf(call.resultAllocation), CcReg::X16);
  ASSERT_EQ(call.parameterAllocations.size(), 2U);
  EXPECT_EQ(regOf(call.parameterAllocations[0]), CcReg::X16);
  EXPECT_EQ(regOf(call.parameterAllocations[1]), CcReg::Y16);
}

TEST(StagedAllocation, RequestsCarryTheBlocksParameterAlignment) {
  struct Case {
    std::optional<Alignment> paramAlign;
    QualType type;
    std::uint64_t alignment;
  };
  const QualType eightBytes = cc_test::signedType(64, clang::IntegerKind::IntegerLongLong);
  const std::vector<Case> cases = {
      {Alignment{4}, charType, 4},
      {Alignment{4}, eightBytes, 8},
      {Alignment{4}, shortType, 4},
      {std::nullopt, charType, 1},
  };
  for (const Case& c : cases) {
    auto seen = std::make_shared<std::vector<Request>>();
    const CallConfig config = callConfig(conventionOf(recording(seen), resultIn({})), c.paramAlign);
    Block block0 = blockAt(0);
    block0.blockParamAlign = c.paramAlign;
    allocate(config, calleeOf(voidType, {c.type}), block0);
    ASSERT_EQ(seen->size(), 1U);
    EXPECT_EQ(seen->front().alignment.alignTo, c.alignment) << common::show(c.type);
    EXPECT_EQ(seen->front().width, cc_test::sizeOfType(c.type));
  }
}

TEST(StagedAllocation, SizesAreAskedUnderTheirTags) {
  auto sizes = std::make_shared<SizeCalls::element_type>();
  const CallConfig config =
      callConfig(conventionOf(byOrder({}), resultIn({})), std::nullopt, sizes);
  allocate(config, calleeOf(shortType, {longType}));
  // The request of the result, that of the parameter, and the push of the
  // parameter that no register took.
  EXPECT_EQ(tagged(sizes, "cc2"), (std::vector<std::string>{"short", "long"}));
  EXPECT_EQ(tagged(sizes, "cc1"), (std::vector<std::string>{"long"}));
}

// On random calls: parameters never share a register part, each register
// fits its value, stack slots lie apart inside the final block, and the
// result does not depend on the parameters. Whether registers are taken in
// order or back-filled, the call frame holds exactly what the allocation
// pushed.
TEST(StagedAllocation, RandomCallsKeepTheirValuesApart) {
  const Regs pool = {CcReg::A8,  CcReg::B8, CcReg::C8, CcReg::D8, CcReg::X16,
                     CcReg::Y16, CcReg::AB, CcReg::CD, CcReg::Q32};
  const std::vector<QualType> types = {charType, shortType, longType, cc_test::structOf(3),
                                       pointerTo(charType)};
  std::mt19937 random(3012);
  for (int round = 0; round < 300; ++round) {
    Regs registers;
    for (CcReg r : pool)
      if (random() % 2 == 0)
        registers.push_back(r);
    const bool inOrder = random() % 2 == 0;
    const Convention convention =
        conventionOf(inOrder ? byOrder(registers) : byBackfill(registers), resultIn(registers));
    const CallConfig config = callConfig(convention);
    std::vector<QualType> parameters;
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i)
      parameters.push_back(types[random() % types.size()]);
    const QualType result = types[random() % 3];

    const auto call = allocate(config, calleeOf(result, parameters));
    ASSERT_EQ(call.parameterAllocations.size(), parameters.size());
    std::vector<CcReg> partsTaken;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> slots;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const Alloc& allocation = call.parameterAllocations[i];
      const std::uint64_t width = cc_test::sizeOfType(parameters[i]).unStorageSize;
      if (const std::optional<CcReg> reg = regOf(allocation)) {
        EXPECT_EQ(std::count(registers.begin(), registers.end(), *reg), 1);
        EXPECT_EQ(cc_test::regWidth(*reg), static_cast<std::int64_t>(width * 8));
        for (CcReg part : regParts(*reg)) {
          EXPECT_EQ(std::count(partsTaken.begin(), partsTaken.end(), part), 0);
          partsTaken.push_back(part);
        }
      } else {
        const auto at = static_cast<std::uint64_t>(cc_test::stackPosition(allocation));
        slots.emplace_back(at, at + width);
      }
    }
    std::sort(slots.begin(), slots.end());
    for (std::size_t i = 1; i < slots.size(); ++i)
      EXPECT_LE(slots[i - 1].second, slots[i].first);
    const std::uint64_t end = slotPointer(call.parameterBlock.blockSlots).unStorageSize;
    if (!slots.empty()) {
      EXPECT_LE(slots.back().second, end);
    }

    const auto alone = allocate(config, calleeOf(result, {}));
    EXPECT_EQ(regOf(call.resultAllocation), regOf(alone.resultAllocation));

    std::vector<Tree> arguments;
    for (const QualType& type : parameters)
      arguments.push_back(argument(type));
    const Block frame = callFrameBlock(config, Layouts{}, calleeOf(result, parameters),
                                       std::optional<FunctionDecl>{}, arguments);
    EXPECT_EQ(common::show(frame), common::show(call.parameterBlock)) << "round " << round;
  }
}

// The passed form of a function type is the one the configuration's cast
// view gives, for the built configuration with and without by-reference
// passing of 64-bit scalars.
TEST(HiddenCallType, AgreesWithTheConfigurationsCastView) {
  const QualType longLong = cc_test::signedType(64, clang::IntegerKind::IntegerLongLong);
  const std::vector<QualType> functions = {
      type_test::plain(
          FunType<NoAnnotation>{cc_test::structOf(3), {longLong, shortType}, {}, {}, {}}),
      type_test::plain(FunType<NoAnnotation>{longLong, {longLong}, {}, IsVariadic{1}, {}}),
      type_test::plain(FunType<NoAnnotation>{shortType, {}, {}, {}, {}}),
  };
  assembler::AsConfig<test_targets::PairReg> asConfig{};
  asConfig.hexAddressFormat = assembler::makeHexFormat(16);
  for (const ByReference style :
       {ByReference::NoByReference, ByReference::StandardByReferenceScalar64}) {
    test_target::TestSetup setup = test_target::testTargetSetup();
    setup.setupByReferenceStyle.first = style;
    const auto config = newCompilerConfig<test_target::Target>(
        setup, cg_state_test::TestOptions{"calls"}, asConfig,
        [](const assembler::Directive&) {
          return cg_state_test::Instr<std::string>{"w", {}};
        },
        [](const cg_state_test::Instr<std::string>&) {
          return std::optional<assembler::Directive>{};
        },
        {}, Alignment{1}, 7);
    for (const QualType& function : functions)
      EXPECT_EQ(common::show(hiddenCallType(*config, typePart(function))),
                common::show(il::hiddenType(castConfig(*config), typePart(function))))
          << common::show(function) << " by-reference style " << static_cast<int>(style);
  }
}

// --- The order of allocations -----------------------------------------------------

TEST(ParamRegisterOrder, RegistersByPositionThenTheRestInTheirOrder) {
  const Convention convention =
      conventionOf(byOrder({}), resultIn({}), {CcReg::A8, CcReg::B8, CcReg::C8, CcReg::X16});
  const ParamRegisterOrder<CcReg> order(convention.paramRegIndex);
  const Alloc onStack = AllocStack{{expr::Value{0}, StackRegionIdent::ParametersIn}};
  const std::vector<Alloc> items = {onStack, AllocReg<CcReg>{CcReg::X16},
                                    AllocReg<CcReg>{CcReg::B8}, AllocVoid{}};
  const auto ordered = order([](const Alloc& a) { return a; }, items);
  ASSERT_EQ(ordered.size(), 4U);
  EXPECT_EQ(regOf(ordered[0]), CcReg::B8);
  EXPECT_EQ(regOf(ordered[1]), CcReg::X16);
  EXPECT_TRUE(std::holds_alternative<AllocStack>(ordered[2]));
  EXPECT_TRUE(std::holds_alternative<AllocVoid>(ordered[3]));
}

// On random lists of numbered items: the registers come first, in
// ascending position, items of one position in their input order; the
// others follow in input order; nothing is lost or added; no other
// allocation is asked for a position.
TEST(ParamRegisterOrder, RandomListsAreOrderedStably) {
  const Regs registers = {CcReg::A8, CcReg::B8, CcReg::X16, CcReg::Y16};
  // Two registers share position 1.
  const auto position = [](const CcReg& r) -> std::int64_t {
    switch (r) {
    case CcReg::A8: return 2;
    case CcReg::B8:
    case CcReg::X16: return 1;
    case CcReg::Y16: return 0;
    default: ADD_FAILURE() << "asked for " << common::show(r); return -1;
    }
  };
  const ParamRegisterOrder<CcReg> order(position);
  std::mt19937 random(301);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<int, Alloc>> items;
    const int length = static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) {
      switch (random() % 3) {
      case 0: items.emplace_back(i, AllocReg<CcReg>{registers[random() % registers.size()]}); break;
      case 1:
        items.emplace_back(i, AllocStack{{expr::Value{i}, StackRegionIdent::ParametersIn}});
        break;
      default: items.emplace_back(i, AllocVoid{});
      }
    }
    const auto ordered = order([](const auto& item) { return item.second; }, items);
    ASSERT_EQ(ordered.size(), items.size());
    std::vector<bool> seen(items.size(), false);
    bool othersBegun = false;
    std::int64_t lastPosition = -1;
    int lastIndex = -1;
    for (const auto& [index, allocation] : ordered) {
      ASSERT_FALSE(seen[static_cast<std::size_t>(index)]);
      seen[static_cast<std::size_t>(index)] = true;
      if (const std::optional<CcReg> reg = regOf(allocation)) {
        ASSERT_FALSE(othersBegun);
        const std::int64_t at = position(*reg);
        ASSERT_TRUE(at > lastPosition || (at == lastPosition && index > lastIndex));
        lastPosition = at;
      } else {
        if (othersBegun) {
          ASSERT_GT(index, lastIndex);
        }
        othersBegun = true;
      }
      lastIndex = index;
    }
  }
}

// --- Call registers and the call frame --------------------------------------------

IntSet targetsOf(std::vector<CcTarget> targets) {
  IntSet set;
  for (CcTarget t : targets)
    set = set.insert(common::fromEnum(t));
  return set;
}

TEST(CallReturnRegisters, TheResultsAndTheParametersTargetRegisters) {
  const CallConfig config =
      callConfig(conventionOf(byOrder({CcReg::C8, CcReg::X16, CcReg::Y16}), resultIn({CcReg::AB})));
  const std::optional<FunctionDecl> none;
  {
    const auto [result, parameters] =
        callReturnRegisters(config, Layouts{}, calleeOf(voidType, {charType, shortType}), none);
    EXPECT_EQ(result, IntSet{});
    EXPECT_EQ(parameters, targetsOf({CcTarget::tC, CcTarget::tX}));
  }
  {
    // The pair's halves; every parameter on the stack.
    const auto [result, parameters] =
        callReturnRegisters(config, Layouts{}, calleeOf(shortType, {longType, longType}), none);
    EXPECT_EQ(result, targetsOf({CcTarget::tA, CcTarget::tB}));
    EXPECT_EQ(parameters, IntSet{});
  }
}

TEST(CallReturnRegisters, AHiddenResultPointerTravelsAsTheFirstParameter) {
  CallConfig config =
      callConfig(conventionOf(byOrder({CcReg::X16, CcReg::Y16}), resultIn({CcReg::Y16})));
  config.hiddenReturn = [](const QualType& type) {
    return std::holds_alternative<Struct>(typePart(type));
  };
  const auto [result, parameters] = callReturnRegisters(
      config, Layouts{}, calleeOf(cc_test::structOf(6), {}), std::optional<FunctionDecl>{});
  // The result is the pointer now, in Y16; the hidden parameter takes X16.
  EXPECT_EQ(result, targetsOf({CcTarget::tY}));
  EXPECT_EQ(parameters, targetsOf({CcTarget::tX}));
}

TEST(CallFrameBlock, PushesTheArgumentsAfterThoseInRegisters) {
  struct Case {
    std::string name;
    Chain params;
    QualType callee;
    std::vector<QualType> arguments;
    // The arguments pushed, in order, and the block's slot pointer after.
    std::vector<std::string> pushed;
    std::uint64_t slotPointer;
  };
  const std::vector<Case> cases = {
      {"all in registers",
       byOrder({CcReg::X16, CcReg::Y16}),
       calleeOf(voidType, {shortType, shortType}),
       {shortType, shortType},
       {},
       0},
      {"variadic, three more",
       byOrder({CcReg::X16, CcReg::Y16}),
       calleeOf(voidType, {shortType, shortType}, 2),
       {shortType, shortType, longType, charType, shortType},
       {"long", "char", "short"},
       7},
      // [X16, stack, Y16]: one register among the two arguments present.
      {"fewer arguments",
       byBackfill({CcReg::X16, CcReg::Y16}),
       calleeOf(voidType, {shortType, longType, shortType}),
       {shortType, longType},
       {"long"},
       4},
      // [X16, stack, Y16]: a register parameter after the one on the stack.
      {"back-filled, a register after the stack",
       byBackfill({CcReg::X16, CcReg::Y16}),
       calleeOf(voidType, {shortType, longType, shortType}),
       {shortType, longType, shortType},
       {"long"},
       4},
      {"no parameter in a register",
       byOrder({}),
       calleeOf(voidType, {shortType, charType}),
       {shortType, charType},
       {"short", "char"},
       3},
  };
  for (const Case& c : cases) {
    auto sizes = std::make_shared<SizeCalls::element_type>();
    const CallConfig config = callConfig(conventionOf(c.params, resultIn({})), std::nullopt, sizes);
    std::vector<Tree> arguments;
    for (const QualType& type : c.arguments)
      arguments.push_back(argument(type));
    const Block block =
        callFrameBlock(config, Layouts{}, c.callee, std::optional<FunctionDecl>{}, arguments);
    EXPECT_EQ(tagged(sizes, "cfb"), c.pushed) << c.name;
    EXPECT_EQ(common::show(block), common::show(blockAt(c.slotPointer))) << c.name;
    // A call that passes exactly the declared parameters builds the block
    // its callee expects.
    const auto callee = allocate(config, c.callee);
    if (c.arguments.size() == callee.parameterAllocations.size()) {
      EXPECT_EQ(common::show(block), common::show(callee.parameterBlock)) << c.name;
    }
  }
}

TEST(CallFrameBlock, PushesWithTheParameterAlignment) {
  const CallConfig config = callConfig(conventionOf(byOrder({}), resultIn({})), Alignment{4});
  const Block block = callFrameBlock(config, Layouts{}, calleeOf(voidType, {charType, shortType}),
                                     std::optional<FunctionDecl>{},
                                     std::vector<Tree>{argument(charType), argument(shortType)});
  EXPECT_EQ(slotPointer(block.blockSlots).unStorageSize, 8U);
  EXPECT_EQ(block.blockParamAlign, Alignment{4});
}

} // namespace
} // namespace vornale::translator::compiler::cg::cc::cc_call_test
