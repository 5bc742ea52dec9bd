/*
 * Tests how stack frames are recovered on the Nut, first one caller at a time and then as whole
 * walks. The caller-view tests hand a small rule table and a CFA to callerView and compare each
 * register read, as text, with an expected value or error. The walk tests build a synthetic
 * program whose functions, call-frame rules and saved return addresses are plain numbers, run
 * unwindStack from a stop address and compare the chain of frames. Where the stop lies in no
 * described function, the chain comes from the processor's return stack instead. Every test starts
 * from a core it builds itself.
 */
#include "debugger/frame/unwind.hpp"

#include "common/integer.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/expression.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::frame {
namespace unwind_test {
namespace {

namespace dwarf = file::dwarf;
using common::Integer;
using target::nut::testing::codeAt;
using target::nut::testing::coreOf;
using target::nut::testing::dataAt;
using translator::target::nut::Reg;

using target::nut::testing::plainDebuggerConfig;

// The view of the core itself, with no unwinding. It serves as the innermost frame's view in the
// walks and as the yardstick for what a write through a caller's view has changed.
const ViewFunction liveView = target::nut::targetViewNut;

// A core whose register B holds the value and whose data registers hold
// the words given from the address on.
target::Core coreWith(std::uint64_t b, std::uint64_t at, const std::vector<std::uint64_t>& words) {
  target::nut::NutState state = target::nut::testing::newState();
  state._b = b;
  // A fixed, recognisable content for C: tests that pass a same-value rule through to the live
  // register expect it back as "integer 92", which is 0x5C.
  state._c = 0x5C;
  const target::Core core = coreOf(std::move(state));
  if (!words.empty()) {
    // EXPECT and not ASSERT, because an ASSERT returns from the function without a value and so
    // compiles only where the return type is void. After a failed write the core is still returned
    // and the test goes on.
    EXPECT_TRUE(target::nut::writeMemoryNut(core, dataAt(at), words));
  }
  return core;
}

// Turns a result into one line of text, so that a test can state an expected value and an expected
// error in the same string type. Addresses print as type, memory and decimal address: data address
// 0x110 becomes "void* Data 272". Expected strings therefore hold decimal numbers while the set-up
// uses hexadecimal.
std::string describe(const std::expected<ViewValue, std::string>& value) {
  if (!value)
    return value.error();
  if (const auto* a = std::get_if<expression::AddressValue<expression::DQT>>(&*value))
    return common::show(a->type) + " " + std::string(common::enumName(a->address._memory)) + " " +
           std::to_string(a->address._address._unAddress);
  if (const auto* i = std::get_if<expression::IntegralValue<Reg, expression::DQT>>(&*value))
    return "integer " + std::to_string(i->integer);
  // Reached by the kinds of value no test expects as a result, such as a record. The text matches
  // no expectation, so a value of the wrong kind fails the comparison.
  return "another value";
}

// --- Caller views ------------------------------------------------------------------------

using Rule = dwarf::RegisterRule<Reg, ViewValue>;

// The CFA is itself a typed value, not a bare number, since callerView also has to cope with a CFA
// that is no address. Rules that only compute, such as a value offset, never read memory at 0x10.
const ViewValue cfaAt10 = expression::AddressValue<expression::DQT>{
    expression::voidPointer<expression::DQT>(), dataAt(0x10)};
// A CFA where the rules read registers the calculator has.
const ViewValue cfaAt110 = expression::AddressValue<expression::DQT>{
    expression::voidPointer<expression::DQT>(), dataAt(0x110)};

using SplitRule = std::function<std::optional<std::vector<Reg>>(Reg)>;

// The caller view over the live view, which is also the callee's; by
// default with the CFA data address 0x10 and the Nut's parameters.
ViewFunction callerOf(UnwindRules rules, ViewValue cfa = cfaAt10, SplitRule split = {}) {
  // The inputs come from the plain debugger configuration, so the rules are applied with the Nut's
  // own address constructor and register sizes. An empty `split` falls back to the configuration's
  // rule; a test passes its own only to choose the parts itself.
  const target::DebuggerConfig config = plainDebuggerConfig();
  const auto& dwarfConfig = config.asConfig->dwarfConfig;
  return callerView(CallerViewInputs{
      std::move(rules), std::move(cfa), liveView, liveView, dwarfConfig.regPushSize,
      split ? split : dwarfConfig.splitRegisterRule, config.createAddress,
      expression::valueAssembler(config.createAddress, config.targetTypeConfig, nullptr,
                                 translator::clang::Endian::BigEndian)
          .combineValueBytes,
      target::nut::testing::registerText});
}

TEST(CallerView, RegistersReadByTheRulesOfTheCalledFrame) {
  // With the CFA at 0x110: data register 0x112 holds 0x34; reading 0x110
  // would give 0x99.
  const target::Core core = coreWith(0, 0x110, {0x99, 0, 0x34});
  // One read through a caller view: the rules of the called frame, the register asked for and the
  // text that describe must give, be it a value or an error.
  struct Case {
    const char* what;
    UnwindRules rules;
    Reg read;
    std::string expected;
  };
  // With the CFA at 0x110, a value offset of 0 gives the address itself, 272, while an offset of 2
  // reads the word at 0x112, 0x34 or 52, and the incrementing form adds one to what it read. The
  // same split separates the two expression rules: the value form gives 0x110 as it is, the other
  // reads the word there, 0x99 or 153. An offset of 2^64 + 2 lands on 0x112 too, as the sum wraps
  // at 64 bits. Registers that refer to each other must end in an error and not in endless
  // recursion.
  const Case cases[] = {
      {"value offset 0",
       {{Reg::Reg_A, dwarf::RR_ValOffset{Integer(0)}}},
       Reg::Reg_A,
       "void* Data 272"},
      {"offset 2", {{Reg::Reg_A, dwarf::RR_Offset{Integer(2)}}}, Reg::Reg_A, "void* Data 52"},
      {"offset 2, plus one",
       {{Reg::Reg_A, dwarf::RR_OffsetInc{Integer(2)}}},
       Reg::Reg_A,
       "void* Data 53"},
      {"offset beyond 64 bits",
       {{Reg::Reg_A, dwarf::RR_Offset{(Integer(1) << 64) + 2}}},
       Reg::Reg_A,
       "void* Data 52"},
      {"register to itself",
       {{Reg::Reg_A, dwarf::RR_Register<Reg>{Reg::Reg_A}}},
       Reg::Reg_A,
       "unhandled register rule for: a"},
      {"two registers to each other, the first",
       {{Reg::Reg_A, dwarf::RR_Register<Reg>{Reg::Reg_B}},
        {Reg::Reg_B, dwarf::RR_Register<Reg>{Reg::Reg_A}}},
       Reg::Reg_A,
       "unhandled register rule for: a"},
      {"two registers to each other, the second",
       {{Reg::Reg_A, dwarf::RR_Register<Reg>{Reg::Reg_B}},
        {Reg::Reg_B, dwarf::RR_Register<Reg>{Reg::Reg_A}}},
       Reg::Reg_B,
       "unhandled register rule for: b"},
      {"register to a same-value register",
       {{Reg::Reg_A, dwarf::RR_Register<Reg>{Reg::Reg_C}}, {Reg::Reg_C, dwarf::RR_SameValue{}}},
       Reg::Reg_A,
       "integer 92"},
      {"value expression",
       {{Reg::Reg_A, dwarf::RR_ValExpr<ViewValue>{cfaAt110}}},
       Reg::Reg_A,
       "void* Data 272"},
      {"expression",
       {{Reg::Reg_A, dwarf::RR_Expr<ViewValue>{cfaAt110}}},
       Reg::Reg_A,
       "void* Data 153"},
      {"undefined",
       {{Reg::Reg_B, dwarf::RR_Undefined{}}},
       Reg::Reg_B,
       "in register clobbered by call"},
      {"no rule", {{Reg::Reg_A, dwarf::RR_SameValue{}}}, Reg::Reg_B, "no register rule for: b"},
      {"saved registers",
       {{Reg::Reg_B, dwarf::RR_SavedRegisters{}}},
       Reg::Reg_B,
       "unhandled register rule for: b"},
      {"saved return",
       {{Reg::Reg_B, dwarf::RR_SavedReturn{1}}},
       Reg::Reg_B,
       "unhandled register rule for: b"},
  };
  // Each case gets a fresh view over the one shared core. That is sound because these reads write
  // nothing, so the order of the cases does not matter.
  for (const Case& c : cases)
    EXPECT_EQ(describe(callerOf(c.rules, cfaAt110)(core).registerValue({c.read, std::nullopt})),
              c.expected)
        << c.what;
}

// A register saved in parts is joined from the parts' raw bits in the
// target's byte order (big-endian on the Nut): parts 0x11, 0x12 and 0x13
// give 0x111213, a data address taken whole.
TEST(CallerView, ASplitRegisterJoinsItsPartsOrFailsWithTheFirstFailingPart) {
  // No words are needed in memory: the rules below are value offsets, which compute from the CFA
  // at 0x10 and read nothing.
  const target::Core core = coreWith(0, 0, {});
  // Only A is split, into B, C and M in that order, most significant part first. For every other
  // register nullopt means that it is read whole; without that the parts themselves would be split
  // again.
  const SplitRule split = [](Reg reg) -> std::optional<std::vector<Reg>> {
    if (reg == Reg::Reg_A)
      return std::vector<Reg>{Reg::Reg_B, Reg::Reg_C, Reg::Reg_M};
    return std::nullopt;
  };
  // The value offsets make the parts 0x10 + 1, 0x10 + 2 and 0x10 + 3. Joined with the first part
  // highest they are 0x11 * 65536 + 0x12 * 256 + 0x13 = 1118739. A little-endian join would give
  // 0x131211 instead, so the number pins the order. A has no rule of its own and is still readable
  // through its parts.
  const UnwindRules joined{{Reg::Reg_B, dwarf::RR_ValOffset{Integer(1)}},
                           {Reg::Reg_C, dwarf::RR_ValOffset{Integer(2)}},
                           {Reg::Reg_M, dwarf::RR_ValOffset{Integer(3)}}};
  EXPECT_EQ(
      describe(callerOf(joined, cfaAt10, split)(core).registerValue({Reg::Reg_A, std::nullopt})),
      "void* Data 1118739");
  // B succeeds, C and M both fail, each with a different message. The expected text is C's, which
  // shows that the parts are taken in order and that the first error is passed on unchanged.
  const UnwindRules failing{{Reg::Reg_B, dwarf::RR_ValOffset{Integer(1)}},
                            {Reg::Reg_C, dwarf::RR_Undefined{}},
                            {Reg::Reg_M, dwarf::RR_SavedRegisters{}}};
  EXPECT_EQ(
      describe(callerOf(failing, cfaAt10, split)(core).registerValue({Reg::Reg_A, std::nullopt})),
      "in register clobbered by call");
}

// A record has no bits to make an address of, nor a number to move.
TEST(CallerView, ARecordValueGivesNoSavedRegister) {
  const target::Core core = coreWith(0, 0, {});
  // Serves both as the result of an expression and as the CFA, so that the two rules below meet
  // the record by different ways.
  const ViewValue record =
      expression::RecordValue<expression::DQT>{expression::voidPointer<expression::DQT>(), {1}};
  // The first rule would have to read memory at the address its expression gives, and that is the
  // record. The second would have to add an offset to the CFA, which is the record as well. Both
  // must end in the same error.
  for (const Rule& rule :
       {Rule{dwarf::RR_Expr<ViewValue>{record}}, Rule{dwarf::RR_OffsetInc{Integer(0)}}}) {
    const ViewFunction caller = callerOf({{Reg::Reg_A, rule}}, record);
    EXPECT_EQ(describe(caller(core).registerValue({Reg::Reg_A, std::nullopt})),
              "cannot unwind a register from a record value");
  }
}

TEST(CallerView, ASuffixReachesOnlySameValueReads) {
  target::nut::NutState state = target::nut::testing::newState();
  // Chosen so that every hexadecimal digit differs: the field x of A then reads as the lowest
  // three digits, 0xBCD or 3021, and any other field would give another number.
  state._a = 0x0123456789ABCD;
  const target::Core core = coreOf(std::move(state));
  ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x110), {0x77}));
  // A is passed on from the called frame unchanged, so its suffix can be applied by the view that
  // is asked. B is rebuilt from the saved word at 0x110 and comes back whole, 0x77 or 119,
  // although the same suffix is given.
  const ViewFunction caller = callerOf(
      {{Reg::Reg_A, dwarf::RR_SameValue{}}, {Reg::Reg_B, dwarf::RR_Offset{Integer(0)}}}, cfaAt110);
  const common::RegisterSuffix x = common::RegisterField{"x"};
  EXPECT_EQ(describe(caller(core).registerValue({Reg::Reg_A, x})), "integer 3021");
  EXPECT_EQ(describe(caller(core).registerValue({Reg::Reg_B, x})), "void* Data 119");
}

TEST(CallerView, RegisterListKeepsTheLiveOrderAndLeavesOutFailures) {
  const target::Core core = coreWith(7, 0, {});
  // The rules are written with C first, yet the list must come out as A, then C. B is listed by
  // the live view but fails here as clobbered by the call, and the registers without a rule fail
  // too, so neither appears. One unreadable register must not make the whole list fail.
  const ViewFunction caller = callerOf({{Reg::Reg_C, dwarf::RR_SameValue{}},
                                        {Reg::Reg_A, dwarf::RR_ValOffset{Integer(1)}},
                                        {Reg::Reg_B, dwarf::RR_Undefined{}}});
  const auto listed = caller(core).registerValues();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  std::vector<std::string> names;
  for (const auto& [description, value] : *listed)
    names.push_back(target::nut::testing::registerText(description.treg) + " " + describe(value));
  // A is the CFA 0x10 plus one, 17; C is the live 0x5C, 92.
  EXPECT_EQ(names, (std::vector<std::string>{"a void* Data 17", "c integer 92"}));
}

TEST(CallerView, MemoryAndRegisterWritesReachTheLiveTarget) {
  const target::Core core = coreWith(7, 0, {});
  // Reading B through this view would give an error, because its rule is undefined. The write
  // below must succeed nevertheless: it goes to the live register and does not consult the rule.
  const ViewFunction caller = callerOf({{Reg::Reg_B, dwarf::RR_Undefined{}}});
  ASSERT_TRUE(caller(core).writeMemory(dataAt(0x130), {0x42}));
  // Read back through the live view and not through `caller`, so that the test shows where the
  // word went and not merely that the caller's view agrees with itself.
  EXPECT_EQ(liveView(core).readMemory(dataAt(0x130), 1), (std::vector<std::uint64_t>{0x42}));
  ASSERT_TRUE(caller(core).setRegisterValue(
      {Reg::Reg_B, std::nullopt}, expression::IntegralValue<Reg, expression::DQT>{
                                      std::nullopt, target::nut::registerTypeNut(Reg::Reg_B), 9}));
  EXPECT_EQ(describe(liveView(core).registerValue({Reg::Reg_B, std::nullopt})), "integer 9");
}

// --- Walks -----------------------------------------------------------------------------------

using Instruction = dwarf::DW_CFA<dwarf::CfiEntryRef, Reg, FullAddress>;
using Table = dwarf::CfiLookup<Reg>::Table;

// The functions of the program, each 16 words long: node, start address.
struct Function {
  common::Node node;
  std::uint64_t start;
};
// The starts leave gaps between the functions, so addresses such as 0x500 and 0x705 lie in none of
// them. All five are known as functions in every program; whether one can be unwound depends only
// on its entry in `fdes`.
const Function f{1, 0x100}, g{2, 0x200}, h{3, 0x300}, noFde{4, 0x400}, r{5, 0x600};

// The caller's B is the CFA plus one; the return address is saved at the
// CFA, the CFA being B.
const std::vector<Instruction> savesReturnAtCfa = {
    dwarf::DW_CFA_val_offset<Reg>{Reg::Reg_B, Integer(1)},
    dwarf::DW_CFA_offset<Reg>{Reg::PC, Integer(0)}};

// A synthetic program, described by its call-frame instructions alone: the key is a function's
// start address. Tests copy one and erase or replace an entry to break exactly one level of the
// walk.
struct Program {
  std::map<std::uint64_t, std::vector<Instruction>> fdes;

  // Builds the debug information afresh on each call, so a test may alter the result without
  // touching another's. The fields that only some walks need, the line table and the symbol
  // lookup, are not set here; the return-stack tests fill them in.
  std::shared_ptr<const kernel::ProgramDebugInfo> load() const {
    auto dies = std::make_shared<dwarf::DIEGraph>();
    dies->insertNode(0, dwarf::emptyCompileUnit<dwarf::RefDIE>());
    // Runs over all functions and not over `fdes`, so that a function without call-frame
    // information is still found by its address. That is what tells a stop at 0x405 from one at
    // 0x500.
    for (const Function& function : {f, g, h, noFde, r}) {
      dies->insertNode(function.node, dwarf::emptySubProgram<dwarf::RefDIE>());
      dies->insertEdge(0, function.node, dwarf::EdgeKind::Child);
    }
    Table::FDEs entries;
    // Each FDE refers to CIE 0 below and spans the same 16 words as the function. It has a single
    // row of instructions, so the rules are the same at every address of the function.
    for (const auto& [start, instructions] : fdes)
      entries.emplace(codeAt(start), dwarf::FDE<dwarf::CfiEntryRef, Reg, FullAddress>{
                                         0, codeAt(start), codeAt(start + 16), {instructions}});
    // The one CIE sets the CFA to B plus 0 and names PC as the return address register. As every
    // function inherits this, a frame's CFA is simply the value B has in that frame, and a rule
    // that changes B moves the caller's CFA.
    const Table table{
        {{0, {1, 1, Reg::PC, {{dwarf::DW_CFA_def_cfa<Reg>{Reg::Reg_B, Integer(0)}}}}}},
        std::move(entries)};
    auto info = std::make_shared<kernel::ProgramDebugInfo>();
    info->_dies = dies;
    info->_typeMap = std::make_shared<const kernel::TypeMap>();
    // The lookup shares ownership of its own copy of the table, so nothing refers to the local one
    // after the return.
    info->_cfiLookup =
        std::make_shared<const dwarf::CfiLookup<Reg>>(std::make_shared<const Table>(table));
    info->_scopeContext = [](const kernel::EntryPredicate&, const Location&) {
      return expression::globalContext();
    };
    // The lambda captures the shared pointer by value, which keeps the graph alive for as long as
    // the lookup can be called. The hit carries the offset from the function's start: 0x305 gives
    // node 3 and offset 5. Code addresses outside all five ranges, and data addresses, give
    // nullopt.
    info->_functionAt = [dies](const FullAddress& at) -> std::optional<kernel::FunctionHit> {
      for (const Function& function : {f, g, h, noFde, r})
        if (at._memory == MemoryKind::Code && at._address._unAddress >= function.start &&
            at._address._unAddress < function.start + 16)
          return kernel::FunctionHit{function.node, *dies->label(function.node),
                                     at._address._unAddress - function.start};
      return std::nullopt;
    };
    return info;
  }
};

// f calls g, g calls h; f is the outermost function.
Program threeLevels() {
  return {{{f.start,
            {dwarf::DW_CFA_val_offset<Reg>{Reg::Reg_B, Integer(1)},
             dwarf::DW_CFA_undefined<Reg>{Reg::PC}}},
           {g.start, savesReturnAtCfa},
           {h.start, savesReturnAtCfa}}};
}

// Sets nothing but the address. Function, line and the rest stay at their defaults, which is why
// an innermost frame can show neither name nor line even where symbols exist.
Location stopAt(std::uint64_t address) {
  Location location;
  location.locAdr = codeAt(address);
  return location;
}

std::expected<FrameContext, std::string> unwind(const Program& program, const target::Core& core,
                                                std::uint64_t stop) {
  const auto info = program.load();
  // The identity lambda stands where bare locations are completed, so frames keep just the address
  // the walk found. The debug information is held by a local pointer and let go on return, while
  // the frames' views are used by the tests after that.
  return unwindStack(
      dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText, plainDebuggerConfig(),
      translator::clang::Endian::BigEndian, *info, [](const Location& bare) { return bare; },
      liveView, core, stopAt(stop));
}

// Each frame as "location/CFA/function node"; frames numbered without gaps.
std::vector<std::string> framesOf(const FrameContext& context) {
  std::vector<std::string> out;
  std::int64_t expected = 0;
  for (const auto& [id, frame] : context._frames) {
    EXPECT_EQ(id, FrameId{expected++});
    EXPECT_TRUE(frame.frameTU.has_value());
    out.push_back(std::string(common::enumName(frame.frameLocation.locAdr._memory)) + " " +
                  std::to_string(frame.frameLocation.locAdr._address._unAddress) + "/" +
                  (frame.frameCFA ? std::to_string(frame.frameCFA->_address._unAddress) : "-") +
                  "/" + (frame.frameFunction ? std::to_string(frame.frameFunction->first) : "-"));
  }
  EXPECT_EQ(context._activeFrame, FrameId{0});
  return out;
}

TEST(UnwindStack, WalksToTheOutermostFunctionThroughUnwoundRegisters) {
  // h's CFA is the live B (0x110), g's the B that h's row gives (0x111),
  // f's the B of g's row (0x112); the return addresses are saved as data.
  const target::Core core = coreWith(0x110, 0x110, {0x205, 0x105});
  // 0x305 is 773, in h with CFA 272. The word at 0x110 is 0x205, or 517, in g, whose CFA is 273;
  // the word at 0x111 is 0x105, or 261, in f with CFA 274. Frame addresses are the return
  // addresses themselves, not those of the calls.
  const auto context = unwind(threeLevels(), core, 0x305);
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(framesOf(*context),
            (std::vector<std::string>{"Code 773/272/3", "Code 517/273/2", "Code 261/274/1"}));
  // Each frame must be found again by its CFA, its function and the thread. The three CFAs and
  // functions all differ here, so a lookup that returned a neighbouring frame would show in the
  // address.
  for (const auto& [id, frame] : context->_frames)
    EXPECT_EQ(findFrame({*frame.frameCFA, *frame.frameFunction, ThreadId{1}}, *context)
                  ->frameLocation.locAdr,
              frame.frameLocation.locAdr);

  // Memory written through the outermost frame is the live target's.
  ASSERT_TRUE(context->_frames.at(FrameId{2}).frameView(core).writeMemory(dataAt(0x130), {0x42}));
  EXPECT_EQ(context->_frames.at(FrameId{0}).frameView(core).readMemory(dataAt(0x130), 1),
            (std::vector<std::uint64_t>{0x42}));
  // g's B as f sees it.
  EXPECT_EQ(describe(context->_frames.at(FrameId{2})
                         .frameView(core)
                         .registerValue({Reg::Reg_B, std::nullopt})),
            "integer 274");
  // A caller's pc, rebuilt by the rules, is not written, and the live pc
  // stays.
  const std::string pc = describe(liveView(core).registerValue({Reg::PC, std::nullopt}));
  const ViewValue elsewhere = expression::AddressValue<expression::DQT>{
      expression::voidPointer<expression::DQT>(), codeAt(0x210)};
  // Frame 1's pc stands for a word that h's rules read from data memory, not for the live
  // register. Accepting the write by passing it on, as happens for B, would move the innermost
  // frame instead; so it has to be refused.
  EXPECT_FALSE(context->_frames.at(FrameId{1})
                   .frameView(core)
                   .setRegisterValue({Reg::PC, std::nullopt}, elsewhere));
  EXPECT_EQ(describe(liveView(core).registerValue({Reg::PC, std::nullopt})), pc);
}

TEST(UnwindStack, WhereTheWalkEnds) {
  Program withoutG = threeLevels();
  // Removes only the call-frame information. The function g is still found by address, so the walk
  // breaks at the missing FDE and not at an unknown function.
  withoutG.fdes.erase(g.start);
  Program failingG = threeLevels();
  // A restore_state without an earlier remember_state has no row to return to. The CFI interpreter
  // reports this as an error, in contrast to an FDE that is absent.
  failingG.fdes[g.start] = {dwarf::DW_CFA_restore_state{}};
  Program locationRule = threeLevels();
  // The expression describes where a value is, one piece in a register, and not a value that could
  // serve as an address. It takes the place of the whole of h's FDE, so the very first step fails.
  locationRule.fdes[h.start] = {dwarf::DW_CFA_expression<dwarf::CfiEntryRef, Reg>{
      Reg::PC,
      {{dwarf::op<dwarf::CfiEntryRef>(dwarf::OpKind::DW_OP_regx, dwarf::OpInt{Integer(1)}),
        dwarf::op<dwarf::CfiEntryRef>(dwarf::OpKind::DW_OP_piece, dwarf::OpInt{Integer(1)})}}}};
  // `returns` holds the words stored from data address 0x110 on, where h's return address is
  // looked up. `expected` is either the list of frames or the error that the walk as a whole must
  // give.
  struct Case {
    const char* what;
    Program program;
    std::uint64_t stop;
    std::vector<std::uint64_t> returns;
    std::expected<std::vector<std::string>, std::string> expected;
  };
  // The cases draw the line between an end and an error. A caller with no FDE, or in no known
  // function, ends the walk and keeps the frames found so far. Information that is present but
  // cannot be evaluated fails the walk, and no frames are returned. At the stop itself a missing
  // FDE is an error, whereas an address in no function gives a single bare frame.
  const Case cases[] = {
      {"a stop outside functions",
       threeLevels(),
       0x500,
       {0x205},
       std::vector<std::string>{"Code 1280/-/-"}},
      {"a stop in a function without an FDE",
       threeLevels(),
       0x405,
       {0x205},
       std::unexpected(std::string("cannot determine frame context"))},
      {"a caller without an FDE",
       withoutG,
       0x305,
       {0x205},
       std::vector<std::string>{"Code 773/272/3"}},
      {"a caller whose FDE fails",
       failingG,
       0x305,
       {0x205},
       std::unexpected(std::string("CFI empty stack on restore_state"))},
      {"a caller without debug information",
       threeLevels(),
       0x305,
       {0x705},
       std::vector<std::string>{"Code 773/272/3"}},
      {"an expression rule that gives a location",
       locationRule,
       0x305,
       {0x205},
       std::unexpected(std::string("DWARF expression gives a location where a value is needed"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto context = unwind(c.program, coreWith(0x110, 0x110, c.returns), c.stop);
    if (!c.expected) {
      ASSERT_FALSE(context.has_value());
      EXPECT_EQ(context.error(), c.expected.error());
      continue;
    }
    ASSERT_TRUE(context.has_value()) << context.error();
    // This frame has no compile unit, which framesOf expects of every frame, so its fields are
    // checked here directly. The size is checked as well, since the walk could otherwise have gone
    // on to some caller.
    if (c.stop == 0x500) {
      const Frame& only = context->_frames.at(FrameId{0});
      EXPECT_FALSE(only.frameCFA || only.frameTU || only.frameFunction);
      EXPECT_EQ(context->_frames.size(), 1u);
      continue;
    }
    EXPECT_EQ(framesOf(*context), *c.expected);
  }
}

// The line table of a program whose code is three stretches of 16 words,
// from 0x700, 0x800 and 0x900: a row at each instruction, on the line of
// its address's low byte; the instructions are one word long but for the
// long transfers, whose second words are `seconds`.
std::shared_ptr<const std::optional<info::SourceLineInfo>>
sixteenWordStretches(const std::vector<std::uint64_t>& seconds) {
  info::SourceLineInfo lines;
  const info::SourceFileInfo file{"p.s", std::nullopt, false, ""};
  for (const std::uint64_t start : {0x700, 0x800, 0x900}) {
    info::SubRange stretch;
    // The end is the last word of the stretch, start + 15, so neighbouring addresses such as 0x710
    // belong to no stretch.
    stretch._addressRange = FullAddressRange{codeAt(start), Address{start + 15}};
    for (std::uint64_t at = start; at < start + 16; ++at)
      if (std::ranges::find(seconds, at) == seconds.end())
        stretch._matrix.push_back(info::MatrixRun{
            Address{at}, info::SourceLineCol{{file, static_cast<std::int64_t>(at & 0xFF), 0}}});
    lines._subRanges.push_back(std::move(stretch));
  }
  return std::make_shared<const std::optional<info::SourceLineInfo>>(std::move(lines));
}

// The two words of a long call (GOSUB, `jump` false) or jump (GOLONG) to
// the target, taken on a clear carry.
std::vector<std::pair<std::uint16_t, std::uint16_t>>
longTransferAt(std::uint16_t at, std::uint16_t target, bool jump = false) {
  // The first word carries the target's low eight bits above the tag 01, the second its high eight
  // bits above two bits that tell a call (00) from a jump (10). For target 0x900 the low byte is
  // 0, so the words are 0x001 and 0x024; a jump there would have 0x026 as its second word.
  return {{at, static_cast<std::uint16_t>(((target & 0xFF) << 2) | 1)},
          {static_cast<std::uint16_t>(at + 1),
           static_cast<std::uint16_t>(((target >> 8) << 2) | (jump ? 2 : 0))}};
}

// A stop in no function of the entries (code without call-frame
// information): the callers are the return addresses on the processor's
// return stack, for as long as the words before each decode as a call that
// lies in the program's code (the line table's three stretches; the symbols
// name main from 0x700 and sub from 0x800, nothing from 0x900). Calls stand
// at 0x701 (main to sub), 0x807 (sub to 0x900), 0x905 (unnamed, to sub) and
// 0xA01 (past the program's code); a long jump at 0x709. Each frame as
// "address function line"; a caller is on the line of its call, and reads
// its pc as the return address, the rest live.
TEST(UnwindStack, AStopWithoutCallFrameInformationListsTheProgramsCallersOnTheReturnStack) {
  // Casting away const is well defined here, because load creates the object as non-const and
  // merely returns it through a pointer to const. The functions of threeLevels all end below
  // 0x610, so none contains the stop at 0x805 and the walk has to turn to the return stack.
  std::shared_ptr<kernel::ProgramDebugInfo> info =
      std::const_pointer_cast<kernel::ProgramDebugInfo>(threeLevels().load());
  // Plays the part of the symbols: it returns the location it was given, with a name added inside
  // main or sub. Addresses from 0x900 on stay unnamed, so a caller there is accepted by the line
  // table alone.
  info->_sourceLocationFunction = [](const Location& at) {
    Location located = at;
    const std::uint64_t address = at.locAdr._address._unAddress;
    for (const auto& [start, name] : {std::pair<std::uint64_t, const char*>{0x700, "main"},
                                      std::pair<std::uint64_t, const char*>{0x800, "sub"}})
      if (address >= start && address < start + 16)
        located.locFunction = info::FunctionInfo{name, std::nullopt};
    return located;
  };
  std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
  std::vector<std::uint64_t> seconds;
  for (const auto& [at, target, jump] :
       {std::tuple{0x701, 0x800, false}, std::tuple{0x807, 0x900, false},
        std::tuple{0x905, 0x800, false}, std::tuple{0xA01, 0x800, false},
        std::tuple{0x709, 0x800, true}}) {
    for (const auto& word :
         longTransferAt(static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(target), jump))
      words.push_back(word);
    // Every transfer is two words long, so the word after `at` is the one without a row. The
    // return address a call leaves is therefore at + 2: 0x703 for the call at 0x701.
    seconds.push_back(static_cast<std::uint64_t>(at + 1));
  }
  info->_sourceLineInfo = sixteenWordStretches(seconds);
  // The first entry of `stack` is the most recent return address. In the failing cases a good
  // 0x703 often lies right beneath the bad word and must still not be listed: the walk stops at
  // the first word that is no caller and does not skip it. 0x805 prints as 2053, 0x703 as 1795,
  // 0x809 as 2057 and 0x907 as 2311. The innermost frame shows dashes because the stop is given
  // bare.
  const struct {
    const char* what;
    std::vector<std::uint16_t> stack;
    std::vector<std::string> frames;
  } cases[] = {
      {"called from main", {0x703, 0, 0, 0}, {"2053 - -", "1795 main 1"}},
      {"sub called through an unnamed call",
       {0x907, 0x809, 0x703, 0},
       {"2053 - -", "2311 - 5", "2057 sub 7", "1795 main 1"}},
      {"a word after no call in main", {0x705, 0x703, 0, 0}, {"2053 - -"}},
      {"a word after the call's first word", {0x702, 0x703, 0, 0}, {"2053 - -"}},
      {"a word after a long jump", {0x70B, 0x703, 0, 0}, {"2053 - -"}},
      {"a call past the program's code", {0xA03, 0x703, 0, 0}, {"2053 - -"}},
      {"an address in no code", {0x1000, 0x703, 0, 0}, {"2053 - -"}},
      {"a return address 0", {0, 0x703, 0, 0}, {"2053 - -"}},
      {"a data word beneath the callers", {0x703, 0x705, 0, 0}, {"2053 - -", "1795 main 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    target::nut::NutState state =
        target::nut::testing::withWords(target::nut::testing::newState(), words);
    state._stack = c.stack;
    state._pc = 0x805;
    // A recognisable value for B, 66 in decimal, which each frame must read back: the return stack
    // says nothing about registers other than the pc.
    state._b = 0x42;
    const target::Core core = coreOf(std::move(state));
    const auto context = unwindStack(
        dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText, plainDebuggerConfig(),
        translator::clang::Endian::BigEndian, *info, [](const Location& bare) { return bare; },
        liveView, core, stopAt(0x805));
    ASSERT_TRUE(context.has_value()) << context.error();
    std::vector<std::string> frames;
    for (const auto& [id, frame] : context->_frames) {
      // The number of texts collected so far is the id the next frame must have, so ids have to
      // run from 0 without gaps.
      EXPECT_EQ(id, FrameId{static_cast<std::int64_t>(frames.size())});
      // A frame taken from the return stack has no CFA, compile unit or function node; its name
      // and line come from the location alone.
      EXPECT_FALSE(frame.frameCFA || frame.frameTU || frame.frameFunction);
      const Location& where = frame.frameLocation;
      frames.push_back(std::to_string(where.locAdr._address._unAddress) + " " +
                       (where.locFunction ? where.locFunction->fiName : "-") + " " +
                       (where.locPos ? std::to_string(where.locPos->posLine) : "-"));
      const TargetView view = frame.frameView(core);
      const auto pc = view.registerValue({Reg::PC, std::nullopt});
      ASSERT_TRUE(pc.has_value()) << pc.error();
      const auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&*pc);
      ASSERT_NE(address, nullptr);
      // The view's pc must agree with the frame's location. For a caller that is the return
      // address, 0x703, and not the address of the call whose line is shown.
      EXPECT_EQ(address->address._address, where.locAdr._address);
      EXPECT_EQ(describe(view.registerValue({Reg::Reg_B, std::nullopt})), "integer 66");
    }
    EXPECT_EQ(frames, c.frames);
  }
}

// A caller's pc on the return stack is its level there: a write through
// frame 2's view stores level 1, frame 0's pc and the other levels stay,
// and frame 2 reads what the level then holds.
TEST(UnwindStack, ACallersPcOnTheReturnStackIsWrittenToItsLevel) {
  std::shared_ptr<kernel::ProgramDebugInfo> info =
      std::const_pointer_cast<kernel::ProgramDebugInfo>(threeLevels().load());
  info->_sourceLocationFunction = [](const Location& at) {
    Location located = at;
    if (at.locAdr._address._unAddress >= 0x700 && at.locAdr._address._unAddress < 0x710)
      located.locFunction = info::FunctionInfo{"main", std::nullopt};
    return located;
  };
  auto words = longTransferAt(0x701, 0x800);
  for (const auto& word : longTransferAt(0x709, 0x800))
    words.push_back(word);
  // Both calls need their second word left out of the table, 0x702 and 0x70A, just as any other
  // long transfer.
  info->_sourceLineInfo = sixteenWordStretches({0x702, 0x70A});
  target::nut::NutState state =
      target::nut::testing::withWords(target::nut::testing::newState(), words);
  // Two levels with the same content: a write that picked its level by value could hit the wrong
  // one. Both count as callers although the calls go to 0x800 and not into main, so a call's
  // target need not lie in the function of the frame it leads to.
  state._stack = {0x703, 0x703, 0, 0};
  state._pc = 0x805;
  const target::Core core = coreOf(std::move(state));
  const auto context = unwindStack(
      dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText, plainDebuggerConfig(),
      translator::clang::Endian::BigEndian, *info, [](const Location& bare) { return bare; },
      liveView, core, stopAt(0x805));
  ASSERT_TRUE(context.has_value()) << context.error();
  ASSERT_EQ(context->_frames.size(), 3u);
  // The view is taken before the write and used again after it, so it must look the level up on
  // each read and not remember the 0x703 it was found with.
  const TargetView caller = context->_frames.at(FrameId{2}).frameView(core);
  ASSERT_TRUE(caller.setRegisterValue(
      {Reg::PC, std::nullopt}, expression::AddressValue<expression::DQT>{
                                   expression::voidPointer<expression::DQT>(), codeAt(0x70B)}));
  // The state is read directly, since the test has to see every level at once. Frame 2 corresponds
  // to index 1, as frame 0 is the live pc and frame 1 the top of the stack.
  EXPECT_EQ(core.coreStateVar->with([](const target::nut::NutState& now) {
    return std::pair{now._pc, now._stack};
  }),
            (std::pair{std::uint16_t{0x805}, std::vector<std::uint16_t>{0x703, 0x70B, 0, 0}}));
  const auto pc = caller.registerValue({Reg::PC, std::nullopt});
  ASSERT_TRUE(pc.has_value()) << pc.error();
  const auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&*pc);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->address, codeAt(0x70B));
}

// Without a line table the program's code is where its symbols name a
// function: a call there is a caller, one elsewhere is not.
TEST(UnwindStack, WithoutALineTableTheCallersAreCallsInNamedFunctions) {
  std::shared_ptr<kernel::ProgramDebugInfo> info =
      std::const_pointer_cast<kernel::ProgramDebugInfo>(threeLevels().load());
  info->_sourceLocationFunction = [](const Location& at) {
    Location located = at;
    if (const std::uint64_t address = at.locAdr._address._unAddress;
        address >= 0x700 && address < 0x710)
      located.locFunction = info::FunctionInfo{"main", std::nullopt};
    return located;
  };
  // Both addresses hold a genuine call, so only the missing name at 0x905 can make the difference
  // between the two runs.
  auto words = longTransferAt(0x701, 0x800);
  for (const auto& word : longTransferAt(0x905, 0x800))
    words.push_back(word);
  // `depth` counts the stopped frame too: 2 means one caller, 1 means none. In the second run the
  // good 0x703 lies beneath the unnamed caller and is not reached.
  for (const auto& [stack, depth] :
       {std::pair{std::vector<std::uint16_t>{0x703}, std::size_t{2}},
        std::pair{std::vector<std::uint16_t>{0x907, 0x703}, std::size_t{1}}}) {
    target::nut::NutState state =
        target::nut::testing::withWords(target::nut::testing::newState(), words);
    state._stack = stack;
    state._pc = 0x805;
    const target::Core core = coreOf(std::move(state));
    const auto context = unwindStack(
        dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText, plainDebuggerConfig(),
        translator::clang::Endian::BigEndian, *info, [](const Location& bare) { return bare; },
        liveView, core, stopAt(0x805));
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->_frames.size(), depth) << stack.front();
  }
}

TEST(UnwindStack, AReturnIntoTheSameFrameStopsTheWalk) {
  // h's caller keeps B, so its CFA is h's, and it returns into h at the
  // stop address.
  const Program program{{{h.start,
                          {dwarf::DW_CFA_val_offset<Reg>{Reg::Reg_B, Integer(0)},
                           dwarf::DW_CFA_offset<Reg>{Reg::PC, Integer(0)}}}}};
  // The word at 0x110 is 0x305 again, and B stays 0x110, so the next frame would equal the first
  // in address and CFA and so would each one after it. The walk has to notice this after one frame
  // instead of repeating it up to the bound.
  const auto context = unwind(program, coreWith(0x110, 0x110, {0x305}), 0x305);
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(framesOf(*context), (std::vector<std::string>{"Code 773/272/3"}));
}

TEST(UnwindStack, DeepRecursionEndsAtTheFrameBound) {
  // r calls itself: each caller's B is one more, and every return address
  // is the one saved at data register 0x120, which an expression names.
  const dwarf::XDwarfExpr<dwarf::CfiEntryRef> savedAt120{
      {dwarf::op<dwarf::CfiEntryRef>(dwarf::OpKind::DW_OP_constu, dwarf::OpInt{Integer(0x120)})}};
  // The CFA grows by one with each level, so no frame equals the one before and the check for a
  // repeated frame never applies. The return address comes from the fixed register 0x120, because
  // a slot relative to the CFA would need a word for each level.
  const Program program{
      {{r.start,
        {dwarf::DW_CFA_val_offset<Reg>{Reg::Reg_B, Integer(1)},
         dwarf::DW_CFA_expression<dwarf::CfiEntryRef, Reg>{Reg::PC, savedAt120}}}}};
  const auto context = unwind(program, coreWith(0x100, 0x120, {0x605}), 0x605);
  ASSERT_TRUE(context.has_value()) << context.error();
  ASSERT_EQ(context->_frames.size(), maxUnwoundFrames);
  const Frame& last = context->_frames.rbegin()->second;
  // The first frame has CFA 0x100 and counts towards the bound, so the last of maxUnwoundFrames
  // frames is that number less one further on.
  EXPECT_EQ(last.frameCFA->_address._unAddress, 0x100 + maxUnwoundFrames - 1);
}

TEST(NutStackUnwinder, GivesTheFramesOfASuccessAndNoneForAFailure) {
  const auto info = threeLevels().load();
  const target::Core core = coreWith(0x110, 0x110, {0x205, 0x105});
  const target::StackUnwinder unwinder = nutStackUnwinder();
  EXPECT_EQ(unwinder(plainDebuggerConfig(), *info, liveView, core, stopAt(0x305)).size(), 3u);
  // The same stop at 0x405 gives an error from unwindStack. This interface returns only frames, so
  // the failure shows as an empty list and its text is not passed on.
  EXPECT_TRUE(unwinder(plainDebuggerConfig(), *info, liveView, core, stopAt(0x405)).empty());
}

} // namespace
} // namespace unwind_test
} // namespace vornale::debugger::frame
