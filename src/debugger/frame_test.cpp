#include "debugger/frame.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/target/core.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger {
namespace {

const FullAddress cfa{Address{0x40}, MemoryKind::Data, {}};
const Location here = basicLocation(FullAddress{Address{0x8000}, MemoryKind::Code, {}});

// A frame of the function with the node number at the frame address, told
// apart from its neighbours by its location's address.
Frame frameOf(std::optional<std::int64_t> node, std::optional<FullAddress> at,
              std::uint64_t where) {
  Frame frame{basicLocation(FullAddress{Address{where}, MemoryKind::Code, {}}), {}, at, {}, {}};
  if (node)
    frame.frameFunction = FrameFunction{*node, file::dwarf::DIE_NoDIE{}};
  return frame;
}

FrameContext contextOf(const std::vector<std::pair<std::int64_t, Frame>>& frames) {
  FrameContext context{FrameId{0}, {}};
  for (const auto& [number, frame] : frames)
    context._frames.emplace(FrameId{number}, frame);
  return context;
}

FrameInvocationDesc desc(std::int64_t node, FullAddress at) {
  return FrameInvocationDesc{at, FrameFunction{node, file::dwarf::DIE_NoDIE{}}, ThreadId{7}};
}

std::optional<std::uint64_t> foundAt(const std::optional<Frame>& frame) {
  if (!frame)
    return std::nullopt;
  return frame->frameLocation.locAdr._address._unAddress;
}

TEST(SimpleFrameContext, HoldsFrameZeroAloneAndMatchesNoInvocation) {
  const FrameContext context = simpleFrameContext({}, here);
  EXPECT_EQ(context._activeFrame, FrameId{0});
  ASSERT_EQ(context._frames.size(), 1u);
  const Frame& frame = context._frames.at(FrameId{0});
  EXPECT_EQ(frame.frameLocation.locAdr, here.locAdr);
  EXPECT_FALSE(frame.frameCFA || frame.frameTU || frame.frameFunction);
  EXPECT_FALSE(findFrame(desc(3, cfa), context));
}

TEST(FindFrame, FindsTheLowestNumberedFrameOfTheInvocation) {
  const FullAddress otherBank{Address{0x40}, MemoryKind::Data, Bank{1}};
  const FullAddress otherKind{Address{0x40}, MemoryKind::Code, {}};
  struct Row {
    std::string what;
    FrameContext context;
    std::optional<std::uint64_t> found;
  };
  const std::vector<Row> rows = {
      {"two matches",
       contextOf({{-1, frameOf(2, cfa, 1)}, {1, frameOf(3, cfa, 2)}, {2, frameOf(3, cfa, 3)}}), 2},
      {"a negative number first", contextOf({{0, frameOf(3, cfa, 1)}, {-2, frameOf(3, cfa, 2)}}),
       2},
      {"another bank", contextOf({{0, frameOf(3, otherBank, 1)}}), std::nullopt},
      {"another memory kind", contextOf({{0, frameOf(3, otherKind, 1)}}), std::nullopt},
      {"no function", contextOf({{0, frameOf(std::nullopt, cfa, 1)}}), std::nullopt},
      {"no frame address", contextOf({{0, frameOf(3, std::nullopt, 1)}}), std::nullopt},
      {"no frames", contextOf({}), std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(foundAt(findFrame(desc(3, cfa), row.context)), row.found) << row.what;
}

// The frames on a return stack of the demo's layout: LOOP from 8 to 11
// calls bump (12 to 15) with a two-word call at 9 and 10, which leaves 11
// on the stack; a call as a function's last words returns to the next
// function's first word but stays its caller's. Each row names the calls
// that the decoder finds, by the address they return to; any other held
// address (a pushed data word, an address in no code, 0) ends the places,
// and a place holds the return addresses beneath it, cut where the stack
// ends or holds 0 after them.
TEST(ReturnStackPlaces, TellsEachHeldFrameByItsFunctionAndTheAddressesBeneathIt) {
  const auto code = [](std::uint64_t at) { return FullAddress{Address{at}, MemoryKind::Code, {}}; };
  const auto functionAt = [](const FullAddress& address) -> std::optional<info::FunctionInfo> {
    const std::uint64_t at = address._address._unAddress;
    if (at >= 8 && at < 12)
      return info::FunctionInfo{"LOOP", std::nullopt};
    if (at >= 12 && at < 16)
      return info::FunctionInfo{"bump", std::nullopt};
    return std::nullopt;
  };
  const auto place = [&code](std::string function, std::vector<std::uint64_t> beneath, bool cut) {
    std::vector<FullAddress> held;
    for (const std::uint64_t at : beneath)
      held.push_back(code(at));
    return std::optional<FramePlace>{
        FramePlace{info::FunctionInfo{std::move(function), std::nullopt}, std::move(held), cut}};
  };
  struct Row {
    std::string what;
    std::uint64_t pc;
    std::vector<FullAddress> held;
    // (return address, call) for each call the decoder finds.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    std::vector<std::optional<FramePlace>> places;
  };
  const std::vector<Row> rows = {
      {"LOOP with nothing held", 9, {}, {}, {place("LOOP", {}, true)}},
      {"bump called from LOOP",
       12,
       {code(11)},
       {{11, 9}},
       {place("bump", {11}, true), place("LOOP", {}, true)}},
      {"bump calling itself",
       13,
       {code(14), code(11)},
       {{14, 12}, {11, 9}},
       {place("bump", {14, 11}, true), place("bump", {11}, true), place("LOOP", {}, true)}},
      {"a call as LOOP's last words",
       12,
       {code(12)},
       {{12, 10}},
       {place("bump", {12}, true), place("LOOP", {}, true)}},
      {"a call in no function",
       12,
       {code(42), code(11)},
       {{42, 40}, {11, 9}},
       {place("bump", {42, 11}, true), std::nullopt, place("LOOP", {}, true)}},
      {"a return address in no code",
       12,
       {code(40), code(11)},
       {{11, 9}},
       {place("bump", {}, false)}},
      {"a pushed word into code after no call",
       12,
       {code(10), code(11)},
       {{11, 9}},
       {place("bump", {}, false)}},
      {"a pushed word beneath a call",
       13,
       {code(14), code(10), code(11)},
       {{14, 12}, {11, 9}},
       {place("bump", {14}, false), place("bump", {}, false)}},
      {"the zeros of emptied levels beneath the callers",
       13,
       {code(14), code(11), code(0), code(0)},
       {{14, 12}, {11, 9}},
       {place("bump", {14, 11}, true), place("bump", {11}, true), place("LOOP", {}, true)}},
      {"a pc in no function", 40, {code(11)}, {{11, 9}}, {std::nullopt, place("LOOP", {}, true)}},
      {"a return address 0", 12, {code(0)}, {}, {place("bump", {}, true)}},
  };
  for (const Row& row : rows) {
    const auto callBefore = [&row](const FullAddress& address) -> std::optional<ReturnStackCall> {
      for (const auto& [returnsTo, call] : row.calls)
        if (address._address._unAddress == returnsTo)
          return ReturnStackCall{FullAddress{Address{call}, MemoryKind::Code, {}}, address};
      return std::nullopt;
    };
    EXPECT_EQ(returnStackPlaces(code(row.pc), row.held, callBefore, functionAt), row.places)
        << row.what;
  }
}

// A recorded place stands while the function is the same with as many
// frames beneath it, as GDB tells a frame by its function and its place on
// the stack: another caller's return address there (the function called
// again through a caller's other call, its own return address written) is
// the same frame. With fewer, where a full stack pushed the oldest off its
// bottom and the returns that followed left 0 there, the addresses it still
// holds must be the recorded ones: another there could be a shallower call.
// A word after no call in their stead or one more beneath is another
// invocation.
TEST(ReturnStackPlaces, APlaceStandsWhileItsFunctionHasAsManyFramesBeneathIt) {
  const auto code = [](std::uint64_t at) { return FullAddress{Address{at}, MemoryKind::Code, {}}; };
  const auto place = [&code](std::string function, std::vector<std::uint64_t> beneath, bool cut) {
    std::vector<FullAddress> held;
    for (const std::uint64_t at : beneath)
      held.push_back(code(at));
    return FramePlace{info::FunctionInfo{std::move(function), std::nullopt}, std::move(held), cut};
  };
  // C called from B from A from main: C's place holds B's, A's and main's
  // return addresses.
  const FramePlace c = place("C", {0x20, 0x10, 0x6}, true);
  const struct {
    const char* what;
    FramePlace now;
    bool stands;
  } rows[] = {
      {"the same addresses", place("C", {0x20, 0x10, 0x6}, true), true},
      {"main's pushed off by two more calls", place("C", {0x20, 0x10}, true), true},
      {"every caller's pushed off", place("C", {}, true), true},
      {"another function", place("D", {0x20, 0x10, 0x6}, true), false},
      {"another return address", place("C", {0x20, 0x12, 0x6}, true), true},
      {"another return address of every caller", place("C", {0x24, 0x14, 0x8}, false), true},
      {"its own return address written", place("C", {0x22, 0x10, 0x6}, true), true},
      {"its own return address written, main's pushed off", place("C", {0x22, 0x10}, true), false},
      {"another caller's address, main's pushed off", place("C", {0x20, 0x12}, true), false},
      {"fewer beneath, the stack not cut", place("C", {0x20, 0x10}, false), false},
      {"one more beneath", place("C", {0x20, 0x10, 0x6, 0x3}, true), false},
      {"a word after no call after B's", place("C", {0x20}, false), false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(placeStands(c, row.now), row.stands) << row.what;
}

TEST(FrameContextUpdate, ReplacesOneFieldAndKeepsTheOther) {
  const FrameContext context = contextOf({{0, frameOf(3, cfa, 1)}, {1, frameOf(4, cfa, 2)}});
  const FrameContext selected = activeFrame(context, FrameId{1});
  EXPECT_EQ(selected._activeFrame, FrameId{1});
  ASSERT_EQ(selected._frames.size(), 2u);
  EXPECT_EQ(foundAt(selected._frames.at(FrameId{1})), 2u);

  const FrameContext replaced = frames(selected, {{FrameId{0}, frameOf(5, cfa, 9)}});
  EXPECT_EQ(replaced._activeFrame, FrameId{1});
  ASSERT_EQ(replaced._frames.size(), 1u);
  EXPECT_EQ(foundAt(replaced._frames.at(FrameId{0})), 9u);
}

// A core's view that reads memory through the Nut's memory access, as the
// simulator's driver binds it.
frame::TargetView nutView(const target::Core& core) {
  frame::TargetView view;
  view.readMemory =
      [core](const FullAddress& at,
             std::int64_t count) -> std::expected<std::vector<std::uint64_t>, std::string> {
    return target::nut::readMemoryNut(core, at, count);
  };
  return view;
}

TEST(FrameView, ReadsTheLiveMemoryOfTheCore) {
  using target::nut::testing::newState;
  using target::nut::testing::withWords;
  const target::Core core{CoreId{0}, std::make_shared<LockedCell<target::CoreState>>(newState()),
                          std::make_shared<TChan<target::CoreCommand>>(),
                          std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
  const FrameContext context = simpleFrameContext(nutView, here);
  core.coreStateVar->modify([](const target::CoreState& s) {
    return withWords(s, {{0x8000, 0x2B5}, {0x8001, 0x3E0}});
  });
  const frame::TargetView view = context._frames.at(FrameId{0}).frameView(core);
  EXPECT_EQ(view.readMemory(here.locAdr, 2), (std::vector<std::uint64_t>{0x2B5, 0x3E0}));
  EXPECT_EQ(view.readMemory(here.locAdr, 0), std::vector<std::uint64_t>{});
}

} // namespace
} // namespace vornale::debugger
