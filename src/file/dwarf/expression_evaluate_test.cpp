/*
 * Drives the evaluator with hand-built expressions and checks the outcome as text. A set of
 * overloads renders values, pieces, results and stacks into strings, so that successes and errors
 * are compared in the same way. A recorder supplies the context, with callbacks that log their
 * calls and answer from a small address table. The cases then check results and final stacks, the
 * order in which a final state is turned into a result, which callbacks run and when, and the
 * classification of expressions and pieces. Initial stacks are written top first, but the stack
 * inside a state has its top at the back.
 */
#include "file/dwarf/expression_evaluate.hpp"

#include "common/integer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Test values are annotated with a type name.
template <> struct vornale::debugger::expression::VoidPointerOf<std::string> {
  // This text serves as the type of the addresses that DW_OP_addrx pushes, which is why those
  // cases expect results ending in " : void *".
  static std::string value() { return "void *"; }
};

namespace vornale::file::dwarf {
namespace {

using common::Integer;
using debugger::Address;
using debugger::Bank;
using debugger::FullAddress;
using debugger::MemoryKind;
using namespace debugger::expression;
using K = OpKind;
using Op = DW_OP<RefDIE>;
using V = EvalValue<int, std::string>;
using Int = IntegralValue<int, std::string>;
using State = ExprState<int, std::string>;

Op o(K kind) { return op<RefDIE>(kind); }
template <typename X> Op o(K kind, X operands) { return op<RefDIE>(kind, std::move(operands)); }
Op constu(const Integer& n) { return o(K::DW_OP_constu, OpInt{n}); }
// The signed number is widened to the big integer the operand holds; the evaluator's reduction to
// the low 64 bits then gives it back, so -1 stays -1.
Op consts(std::int64_t n) { return o(K::DW_OP_consts, OpInt{common::integerFromInt64(n)}); }
Op pick(std::uint64_t n) { return o(K::DW_OP_pick, OpU64{n}); }
Op addrx(std::int64_t a) { return o(K::DW_OP_addrx, OpAddress{MachineAddress{a}}); }

// The shift is done on the big integer because 2^64 is one more than the largest unsigned 64-bit
// number.
const Integer two64 = Integer(Integer(1) << 64);

// The default type matches the recorder's genericType, so these values print exactly like the ones
// the evaluator pushes for constants.
V integer(std::int64_t n, std::string type = "generic") { return Int{std::nullopt, type, n}; }

// Addresses print in decimal, followed by the memory kind and, if there is one, the bank: 0x40 in
// Data memory of bank 2 becomes "@64/Data/2 : void *". An integer taken from a register carries
// the register in front, as in "r7 10 : long".
std::string text(const V& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        // The choice has to be made at compile time: each branch names members that the other
        // alternatives need not have, and a discarded branch isn't instantiated.
        if constexpr (std::is_same_v<X, Int>)
          return (x.fromRegister ? "r" + std::to_string(*x.fromRegister) + " " : "") +
                 std::to_string(x.integer) + " : " + x.type;
        else if constexpr (std::is_same_v<X, FloatValue<std::string>>)
          return std::to_string(x.number) + " : " + x.type;
        else if constexpr (std::is_same_v<X, AddressValue<std::string>>)
          return "@" + std::to_string(x.address._address._unAddress) + "/" +
                 std::string(common::enumName(x.address._memory)) +
                 (x.address._bank ? "/" + std::to_string(x.address._bank->unBank) : "") + " : " +
                 x.type;
        else if constexpr (std::is_same_v<X, RecordValue<std::string>>)
          return "record : " + x.type;
        else
          return "double : " + x.type;
      },
      v);
}

std::string text(const DLoc<int, std::string>& piece) {
  if (const auto* r = std::get_if<LocReg<int>>(&piece))
    return "reg r" + std::to_string(r->reg) + " size " + std::to_string(r->size);
  const auto& m = std::get<LocMem<int, std::string>>(piece);
  return "mem " + text(m.address) + " size " + std::to_string(m.size);
}

// An error comes back as its bare message, while a success starts with "value" or "location", so
// one expected string settles both the kind of outcome and its content.
std::string text(const std::expected<Result<int, std::string>, std::string>& r) {
  if (!r)
    return r.error();
  if (const auto* v = std::get_if<ResultValue<int, std::string>>(&*r))
    return "value " + text(v->value);
  std::string out = "location";
  for (const auto& piece : std::get<ResultLocation<int, std::string>>(*r).pieces)
    out += " [" + text(piece) + "]";
  return out;
}

// The stack top first, or the error.
std::string text(const std::expected<State, std::string>& s) {
  if (!s)
    return s.error();
  std::string out = "[";
  // Walks backwards because the back of the vector is the top. A state holding 1, 2 with 2 at the
  // back prints as "[2 : generic, 1 : generic]".
  for (auto it = s->_stack.rbegin(); it != s->_stack.rend(); ++it)
    out += (it == s->_stack.rbegin() ? "" : ", ") + text(*it);
  return out + "]";
}

const FullAddress mappedAddress{Address{0x40}, MemoryKind::Data, Bank{2}};

// A context whose callbacks note every call in the log; the operations here
// need none of them.
struct Recording {
  // Entries are appended in call order, so comparing the whole vector checks the sequence and the
  // number of calls as well as their arguments. The callbacks below capture this object's address,
  // so a copied recorder would still log into the original.
  std::vector<std::string> log;
  // Only 7 is mapped at first; a lookup of 8 therefore yields the unmapped error. Tests may change
  // the table between evaluations.
  std::map<std::int64_t, FullAddress> machine = {{7, mappedAddress}};
  RegisterNumbering<int> registerOf = [this](std::int64_t n) -> std::optional<int> {
    log.push_back("registerOf " + std::to_string(n));
    return static_cast<int>(n);
  };
  MachineAddressLookup machineAddress = [this](MachineAddress a) -> std::optional<FullAddress> {
    // The call is logged before the table is consulted, so failed lookups leave an entry too.
    log.push_back("machineAddress " + std::to_string(a.unMachineAddress));
    const auto it = machine.find(a.unMachineAddress);
    if (it == machine.end())
      return std::nullopt;
    return it->second;
  };
  // The initialisers are positional and must follow the order of the context's fields: the three
  // callbacks that may read the program, the generic type, the function entry, then the two
  // without side effects.
  EvalContextDWARF<int, std::string> context{
      [this](const int& r) -> std::expected<V, std::string> {
        log.push_back("registerValue " + std::to_string(r));
        return integer(0);
      },
      [this](const FullAddress&, std::int64_t) -> std::expected<std::int64_t, std::string> {
        log.push_back("readMemory");
        return 0;
      },
      [this](const auto&) -> std::expected<std::optional<RowCFI<int, V>>, std::string> {
        log.push_back("lookupRowCFI");
        return std::nullopt;
      },
      "generic",
      std::nullopt,
      [this](const std::string&, std::int64_t n) {
        log.push_back("typeValue");
        return n;
      },
      [this](const RefDIE&) -> std::optional<std::string> {
        log.push_back("lookupType");
        return std::nullopt;
      }};

  auto evaluate(const std::vector<V>& stack, std::vector<Op> ops) {
    // The namespace has to be spelled out, since this member's own name hides the free function.
    return dwarf::evaluate(registerOf, machineAddress, context, stack, DwarfExpr(std::move(ops)));
  }
  auto run(const std::vector<V>& stack, std::vector<Op> ops) {
    // Stops short of forming a result, so that the whole final stack can be inspected. The initial
    // stack is reversed here just as the free function does it. The evaluation keeps references to
    // its three inputs, which are members of this object and so outlive the temporary.
    return Evaluation<int, std::string>(registerOf, machineAddress, context)
        .run(State{{stack.rbegin(), stack.rend()}, std::nullopt, {}}, DwarfExpr(std::move(ops)));
  }
};

const std::string emptyStack = "DWARF expression evaluator: empty stack";
const std::string unsupported = "DWARF expression evaluator: unsupported operation ";

// Constants keep their low 64 bits read as signed: 2^64-1 gives -1, 2^63 gives the smallest 64-bit
// number and 2^64+3 gives 3. For the rotation, pushing 1, 2, 3 leaves 3, 2, 1 top first, and
// moving the top below the next two gives 2, 1, 3. The cases with two faults show that the first
// one in program order decides the message.
TEST(DwarfEvaluate, RunsConstantsAndStackOperationsToAResult) {
  const V fromRegister = Int{7, "long", 10};
  const V record = RecordValue<std::string>{"struct s", {1}};
  const V half = FloatValue<std::string>{"float", 0.5F};
  const struct {
    const char* name;
    std::vector<V> initial; // top first
    std::vector<Op> ops;
    std::string result;
    // An empty string here means that the stack isn't compared; an empty stack would print as
    // "[]".
    std::string stack; // the final stack top first, where the case is about it
  } cases[] = {
      {"nothing at all", {}, {}, emptyStack, ""},
      {"the initial top", {fromRegister, integer(20)}, {}, "value r7 10 : long", ""},
      {"the last constant",
       {},
       {constu(1), constu(2)},
       "value 2 : generic",
       "[2 : generic, 1 : generic]"},
      {"constu 2^64-1", {}, {constu(two64 - 1)}, "value -1 : generic", ""},
      {"consts -1", {}, {consts(-1)}, "value -1 : generic", ""},
      {"constu 2^63", {}, {constu(Integer(two64 / 2))}, "value -9223372036854775808 : generic", ""},
      {"constu 2^64+3", {}, {constu(two64 + 3)}, "value 3 : generic", ""},
      {"swap, drop",
       {},
       {consts(5), consts(7), o(K::DW_OP_swap), o(K::DW_OP_drop)},
       "value 7 : generic",
       "[7 : generic]"},
      {"rot",
       {},
       {consts(1), consts(2), consts(3), o(K::DW_OP_rot)},
       "value 2 : generic",
       "[2 : generic, 1 : generic, 3 : generic]"},
      {"over",
       {},
       {consts(1), consts(2), o(K::DW_OP_over)},
       "value 1 : generic",
       "[1 : generic, 2 : generic, 1 : generic]"},
      {"pick 2",
       {},
       {consts(1), consts(2), consts(3), pick(2)},
       "value 1 : generic",
       "[1 : generic, 3 : generic, 2 : generic, 1 : generic]"},
      {"pick 0", {}, {consts(4), pick(0)}, "value 4 : generic", "[4 : generic, 4 : generic]"},
      {"pick 1 on one", {}, {consts(4), pick(1)}, emptyStack, ""},
      {"dup first", {}, {o(K::DW_OP_dup)}, emptyStack, ""},
      {"drop first", {}, {o(K::DW_OP_drop)}, emptyStack, ""},
      {"over on one", {integer(1)}, {o(K::DW_OP_over)}, emptyStack, ""},
      {"swap on one", {integer(1)}, {o(K::DW_OP_swap)}, emptyStack, ""},
      {"rot on two", {integer(1), integer(2)}, {o(K::DW_OP_rot)}, emptyStack, ""},
      {"any kind of value",
       {record, half},
       {o(K::DW_OP_over)},
       "value 0.500000 : float",
       "[0.500000 : float, record : struct s, 0.500000 : float]"},
      {"addrx mapped", {}, {addrx(7)}, "value @64/Data/2 : void *", ""},
      {"addrx unmapped",
       {},
       {addrx(8)},
       "DWARF expression evaluator: cannot look up machine address",
       ""},
      {"lit3", {}, {o(litKind(3))}, "value 3 : generic", ""},
      {"lit31", {}, {o(litKind(31))}, "value 31 : generic", ""},
      {"const2u", {}, {o(K::DW_OP_const2u, OpU64{0xFFFF})}, "value 65535 : generic", ""},
      {"const8u", {}, {o(K::DW_OP_const8u, OpU64{~std::uint64_t{0}})}, "value -1 : generic", ""},
      {"const1s", {}, {o(K::DW_OP_const1s, OpS64{-5})}, "value -5 : generic", ""},
      {"deref", {}, {o(K::DW_OP_deref)}, unsupported + "DW_OP_deref", ""},
      {"nop after constants",
       {},
       {consts(1), consts(2), o(K::DW_OP_nop)},
       unsupported + "DW_OP_nop",
       ""},
      {"skip", {}, {o(K::DW_OP_skip, OpS64{0}), consts(1)}, unsupported + "DW_OP_skip", ""},
      {"bra", {integer(1)}, {o(K::DW_OP_bra, OpS64{0})}, unsupported + "DW_OP_bra", ""},
      {"addr", {}, {o(K::DW_OP_addr, OpU64{0x40})}, unsupported + "DW_OP_addr", ""},
      {"constx",
       {},
       {o(K::DW_OP_constx, OpAddress{MachineAddress{7}})},
       unsupported + "DW_OP_constx",
       ""},
      {"eq", {integer(1), integer(1)}, {o(K::DW_OP_eq)}, unsupported + "DW_OP_eq", ""},
      {"stack_value",
       {integer(1)},
       {o(K::DW_OP_stack_value)},
       unsupported + "DW_OP_stack_value",
       ""},
      {"piece without a register",
       {},
       {o(K::DW_OP_piece, OpInt{2})},
       unsupported + "DW_OP_piece",
       ""},
      {"an error before a refusal", {}, {o(K::DW_OP_drop), o(K::DW_OP_deref)}, emptyStack, ""},
      {"a lookup error before a refusal",
       {},
       {addrx(8), o(K::DW_OP_nop)},
       "DWARF expression evaluator: cannot look up machine address",
       ""},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case keeps table and log from carrying over.
    Recording r;
    EXPECT_EQ(text(r.evaluate(c.initial, c.ops)), c.result) << c.name;
    if (!c.stack.empty()) {
      EXPECT_EQ(text(r.run(c.initial, c.ops)), c.stack) << c.name;
    }
  }
}

TEST(DwarfEvaluate, PickReachesTheBottomOfAFullStack) {
  std::vector<V> initial;
  // The list is top first, so each value equals its own depth: 0 is the top and 255 the bottom.
  for (int i = 0; i < 256; ++i)
    initial.push_back(integer(i));
  Recording r;
  EXPECT_EQ(text(r.evaluate(initial, {pick(255)})), "value 255 : generic");
  // The drop leaves 255 values, whose deepest index is 254, so index 255 is just out of range.
  EXPECT_EQ(text(r.evaluate(initial, {o(K::DW_OP_drop), pick(255)})), emptyStack);
}

TEST(DwarfEvaluate, TakesPlainCallablesAndABracedStack) {
  const Recording r;
  // The register and type parameters are deduced from the context alone, which lets the lambdas
  // and the braced stack convert. The address lambda ignores its argument, so 1 is mapped here
  // too; the swap then brings the initial 3 back above the pushed address.
  const auto result =
      evaluate([](std::int64_t n) { return std::optional<int>(n); },
               [](MachineAddress) { return std::optional<FullAddress>(mappedAddress); }, r.context,
               {integer(3)}, DwarfExpr(std::vector<Op>{addrx(1), o(K::DW_OP_swap)}));
  EXPECT_EQ(text(result), "value 3 : generic");
}

// The states are built by hand because the operations carried out by the evaluator change only the
// stack, never the pending register or the pieces. Each case removes the winner of the one before:
// the register 5, then the pieces, then the stack.
TEST(DwarfEvaluate, FormsTheResultFromPendingRegisterThenPiecesThenStack) {
  // The size comes first in both kinds of piece, so the first is register 3 with 4 bytes.
  const std::vector<DLoc<int, std::string>> pieces = {
      LocReg<int>{4, 3}, LocMem<int, std::string>{2, integer(0x20, "void *")}};
  const struct {
    State state;
    std::string result;
  } cases[] = {
      {State{{integer(1)}, 5, pieces},
       "DWARF expression evaluator: location register without size"},
      {State{{integer(1)}, std::nullopt, pieces},
       "location [reg r3 size 4] [mem 32 : void * size 2]"},
      {State{{integer(1), integer(2)}, std::nullopt, {}}, "value 2 : generic"},
      {State{}, emptyStack},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(formResult(c.state)), c.result);
}

TEST(DwarfEvaluate, CallsNothingAtOrAfterARefusedOperation) {
  Recording r;
  // Maps 9 as well, so that the second lookup succeeds and the evaluation gets as far as the
  // refused operation. The address itself doesn't matter.
  r.machine.emplace(9, FullAddress{});
  EXPECT_EQ(text(r.evaluate({}, {addrx(7), addrx(9), o(K::DW_OP_deref), addrx(7), constu(1)})),
            unsupported + "DW_OP_deref");
  // The lookup of 7 after the refusal would show up as a third entry.
  EXPECT_EQ(r.log, (std::vector<std::string>{"machineAddress 7", "machineAddress 9"}));
}

TEST(DwarfEvaluate, KeepsNothingBetweenEvaluations) {
  Recording r;
  EXPECT_EQ(text(r.evaluate({}, {addrx(7)})), "value @64/Data/2 : void *");
  // The same recorder is used again with a changed table, so a remembered answer would still print
  // 64. Without a bank the text ends after the memory kind.
  r.machine[7] = FullAddress{Address{0x41}, MemoryKind::Code, std::nullopt};
  EXPECT_EQ(text(r.evaluate({}, {addrx(7)})), "value @65/Code : void *");
  r.machine.clear();
  EXPECT_EQ(text(r.evaluate({}, {addrx(7)})),
            "DWARF expression evaluator: cannot look up machine address");
  // Three entries show that each evaluation did its own lookup, including the last one, which
  // failed.
  EXPECT_EQ(r.log, (std::vector<std::string>(3, "machineAddress 7")));
}

// One frame-dependent operation anywhere is enough, as with the call frame address after
// DW_OP_addrx. Only the kinds are read and nothing is evaluated, so operations that the evaluator
// refuses can appear here.
TEST(RefersToLocals, AnswersWhetherTheFrameMatters) {
  const struct {
    std::vector<Op> ops;
    bool locals;
  } cases[] = {
      {{}, false},
      {{constu(0), o(K::DW_OP_deref_size, OpU64{4})}, false},
      {{constu(4), o(K::DW_OP_stack_value)}, true},
      {{addrx(1), o(K::DW_OP_call_frame_cfa)}, true},
      {{o(bregKind(5), OpInt{0})}, true},
      {{o(regKind(31))}, true},
      {{o(K::DW_OP_fbreg, OpInt{-2})}, true},
      {{o(K::DW_OP_regx, OpInt{40})}, true},
      {{o(K::DW_OP_bregx, OpInt2{40, 0})}, true},
      {{o(K::DW_OP_regval_type, OpIntRef<RefDIE>{3, RefDIE{1}})}, true},
      {{constu(1), o(K::DW_OP_plus_uconst, OpInt{2}), o(K::DW_OP_piece, OpInt{2})}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refersToLocals(DwarfExpr(c.ops)), c.locals) << common::show(DwarfExpr(c.ops));
}

TEST(Locregp, TellsRegisterPiecesFromMemoryPieces) {
  // The template arguments are given because they can't be deduced from a bare piece, and the
  // extra parentheses keep the macro from splitting at the comma between them. The size of 0 shows
  // that only the kind of piece counts.
  EXPECT_TRUE((locregp<int, std::string>(LocReg<int>{0, 1})));
  EXPECT_TRUE((locregp<int, std::string>(LocReg<int>{8, 2})));
  EXPECT_FALSE((locregp<int, std::string>(LocMem<int, std::string>{4, integer(0)})));
}

} // namespace
} // namespace vornale::file::dwarf
