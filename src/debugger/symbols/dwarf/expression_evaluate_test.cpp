/*
 * Checks a DWARF expression evaluator by running short operation lists over an in-memory frame and
 * comparing the outcome, rendered as text, with an expected string. Small builders make the
 * operations and values, and the text() overloads turn values, results, stacks and errors alike
 * into strings, so one table can mix successes and failures. Recording supplies the callbacks the
 * evaluator asks for registers, memory and rows, and logs the calls, so a test can also pin which
 * lookups happened and in what order. A test adjusts a Recording first, evaluates, and then reads
 * the log; table tests build a new Recording per case so that no log or setting carries over.
 */
#include "debugger/symbols/dwarf/expression_evaluate.hpp"

#include "common/integer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

// Test values are annotated with a type name.
template <> struct vornale::debugger::expression::VoidPointerOf<std::string> {
  // Names the annotation the evaluator puts on an address it makes itself: addrx of a mapped
  // address comes out as "@64/Data/2 : void *", although the operation carries no type.
  static std::string value() { return "void *"; }
};

namespace vornale::file::dwarf {
namespace expression_evaluate_test {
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
Op consts(std::int64_t n) { return o(K::DW_OP_consts, OpInt{common::integerFromInt64(n)}); }
Op pick(std::uint64_t n) { return o(K::DW_OP_pick, OpU64{n}); }
Op addrx(std::int64_t a) { return o(K::DW_OP_addrx, OpAddress{MachineAddress{a}}); }

// 2^64, one more than the largest unsigned 64-bit number. Adding it to an operand must leave the
// outcome unchanged, because the evaluator takes operands by their low 64 bits: constu of 2^64+3
// pushes 3.
const Integer two64 = Integer(Integer(1) << 64);

// An integer that came from no register. The default annotation matches the generic type given to
// Recording's context, so it prints like a constant the evaluator pushed.
V integer(std::int64_t n, std::string type = "generic") { return Int{std::nullopt, type, n}; }

// Address in decimal, then the memory kind, then the bank where there is one: 0x40 in Data, bank
// 2, gives "@64/Data/2", and without a bank "@64/Data". Leaving the bank out makes a lost or
// invented bank show up as a different string.
std::string text(const FullAddress& a) {
  return "@" + std::to_string(a._address._unAddress) + "/" +
         std::string(common::enumName(a._memory)) +
         (a._bank ? "/" + std::to_string(a._bank->unBank) : "");
}

// Renders the number, the annotation and, for integers, the register of origin: Int{7, "long", 10}
// gives "r7 10 : long". Doubles get the prefix "double " because a float of the same number would
// otherwise read the same. A record shows its annotation but not its words, so a test about the
// words has to look into the value itself.
std::string text(const V& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        // The branch has to be chosen at compile time: the lambda is instantiated for each
        // alternative of the variant, and members such as integer or address do not exist in all
        // of them.
        if constexpr (std::is_same_v<X, Int>)
          return (x.fromRegister ? "r" + std::to_string(*x.fromRegister) + " " : "") +
                 std::to_string(x.integer) + " : " + x.type;
        else if constexpr (std::is_same_v<X, FloatValue<std::string>>)
          return std::to_string(x.number) + " : " + x.type;
        else if constexpr (std::is_same_v<X, AddressValue<std::string>>)
          return text(x.address) + " : " + x.type;
        else if constexpr (std::is_same_v<X, RecordValue<std::string>>)
          return "record : " + x.type;
        else
          return "double " + std::to_string(x.number) + " : " + x.type;
      },
      v);
}

// An error is returned bare and a value without a "value" prefix, which tells a nested evaluator's
// answer from a full result in the expected strings.
std::string text(const std::expected<V, std::string>& v) { return v ? text(*v) : v.error(); }

// A piece is either a register or a memory piece. The memory address is itself a value with its
// own annotation, hence "mem 32 : void * size 2".
std::string text(const DLoc<int, std::string>& piece) {
  if (const auto* r = std::get_if<LocReg<int>>(&piece))
    return "reg r" + std::to_string(r->reg) + " size " + std::to_string(r->size);
  const auto& m = std::get<LocMem<int, std::string>>(piece);
  return "mem " + text(m.address) + " size " + std::to_string(m.size);
}

// Distinguishes the three outcomes of an evaluation: the bare error, "value ..." for a single
// value, and "location" followed by the pieces in their stored order, each in brackets.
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
  // The stack vector keeps its top at the back, so it is walked backwards to print the top first,
  // in the same order the test tables list their initial stacks.
  for (auto it = s->_stack.rbegin(); it != s->_stack.rend(); ++it)
    out += (it == s->_stack.rbegin() ? "" : ", ") + text(*it);
  return out + "]";
}

// What machine address 7 maps to by default. Memory kind and bank are both set so that a result
// which drops either one no longer matches; in text it is "@64/Data/2".
const FullAddress mappedAddress{Address{0x40}, MemoryKind::Data, Bank{2}};

using Row = RowCFI<int, V>;
using Nested = EvalContextDWARF<int, std::string>::NestedEvaluator;
using RowAnswer = std::expected<std::optional<Row>, std::string>;

// An in-memory frame whose callbacks note every call in the log: registers
// 0 to 63, the contents of some of them, one answer for every memory read and
// a row lookup (none by default).
struct Recording {
  std::vector<std::string> log;
  // Machine addresses with a mapping; one that is absent makes the lookup answer nothing, which
  // the evaluator reports as an error. Tests add, replace or clear entries between evaluations.
  std::map<std::int64_t, FullAddress> machine = {{7, mappedAddress}};
  // Contents by register number. A register absent here still has a number that registerOf
  // accepts, but reading it fails with "is not saved", so naming and reading a register can fail
  // separately.
  std::map<int, V> registers;
  std::expected<std::int64_t, std::string> memoryWord = 0;
  std::function<RowAnswer(const Nested&)> rows = [](const Nested&) -> RowAnswer {
    return std::nullopt;
  };
  // The callbacks stored in this struct capture this, so a Recording has to stay where it was
  // built: a copy's callbacks would go on logging into, and reading from, the object it was copied
  // from.
  RegisterNumbering<int> registerOf = [this](std::int64_t n) -> std::optional<int> {
    // The call is logged before the answer is decided, here and in the other callbacks, so lookups
    // that fail appear in the log too.
    log.push_back("registerOf " + std::to_string(n));
    // Both ends matter to the tests: 63 is the last number with a register, 64 is just past it,
    // and -1 is what a register operand of 2^64-1 becomes.
    if (n < 0 || n > 63)
      return std::nullopt;
    return static_cast<int>(n);
  };
  MachineAddressLookup machineAddress = [this](MachineAddress a) -> std::optional<FullAddress> {
    log.push_back("machineAddress " + std::to_string(a.unMachineAddress));
    const auto it = machine.find(a.unMachineAddress);
    if (it == machine.end())
      return std::nullopt;
    return it->second;
  };
  // The initializers go by position, so they must follow the order in which the context declares
  // its members. By default typeValue returns the number unchanged, meaning integers are not
  // narrowed to their type, and lookupType resolves no reference; tests that care about either
  // replace them.
  EvalContextDWARF<int, std::string> context{
      [this](const int& r) -> std::expected<V, std::string> {
        log.push_back("registerValue " + std::to_string(r));
        const auto it = registers.find(r);
        if (it == registers.end())
          return std::unexpected("r" + std::to_string(r) + " is not saved");
        return it->second;
      },
      [this](const FullAddress& a, std::int64_t count) -> std::expected<std::int64_t, std::string> {
        // Address and count go into the log exactly as the evaluator passed them. The answer is
        // the same word for every address, so the log is what shows where a read went.
        log.push_back("readMemory " + text(a) + " " + std::to_string(count));
        return memoryWord;
      },
      [this](const Nested& nested) {
        log.push_back("lookupRowCFI");
        return rows(nested);
      },
      "generic",
      nullptr,
      [this](const std::string&, std::int64_t n) {
        log.push_back("typeValue");
        return n;
      },
      [this](const RefDIE&) -> std::optional<std::string> {
        log.push_back("lookupType");
        return std::nullopt;
      }};

  // Gives the formed result, as a user of the evaluator sees it: one value, a location or an
  // error. The initial stack is listed top first.
  auto evaluate(const std::vector<V>& stack, std::vector<Op> ops) {
    return dwarf::evaluate(registerOf, machineAddress, context, stack, DwarfExpr(std::move(ops)));
  }
  // Gives the final state instead of a result, for tests about the entries below the top or about
  // a register still waiting for its piece. ExprState keeps the top last, so the top-first list is
  // copied in reverse; the evaluation starts with no pending register and no pieces.
  auto run(const std::vector<V>& stack, std::vector<Op> ops) {
    return Evaluation<int, std::string>(registerOf, machineAddress, context)
        .run(State{{stack.rbegin(), stack.rend()}, std::nullopt, {}}, DwarfExpr(std::move(ops)));
  }
};

const std::string emptyStack = "DWARF expression evaluator: empty stack";
// A prefix, to be completed with the operation's enumerator name, as in unsupported +
// "DW_OP_deref".
const std::string unsupported = "DWARF expression evaluator: unsupported operation ";

// Covers constants, stack shuffling and refused operations. Constants wrap to signed 64 bits, so
// constu 2^64-1 and const8u with all bits set both give -1. With 3, 2, 1 from the top, rot moves
// the top to third place, giving 2, 1, 3, and pick 2 copies the 1. Operations run one by one: an
// error in an earlier one is reported before a later unsupported one is reached, and a stack with
// too few entries gives the empty stack error.
TEST(DwarfEvaluate, RunsConstantsAndStackOperationsToAResult) {
  // Has a register and a type other than generic, so the case with no operations shows that a
  // value on the initial stack reaches the result with both intact.
  const V fromRegister = Int{7, "long", 10};
  // A record and a float serve the case that stack operations move a value of any kind unchanged:
  // over with the record on top of the float copies the float.
  const V record = RecordValue<std::string>{"struct s", {1}};
  const V half = FloatValue<std::string>{"float", 0.5F};
  const struct {
    const char* name;
    std::vector<V> initial; // top first
    std::vector<Op> ops;
    std::string result;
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
    // Built per case, so the callbacks start from the same mappings and an empty log.
    Recording r;
    EXPECT_EQ(text(r.evaluate(c.initial, c.ops)), c.result) << c.name;
    // The expression runs a second time through run(), since the result shows no more than the top
    // of the stack. An empty string means the case makes no claim about the rest.
    if (!c.stack.empty()) {
      EXPECT_EQ(text(r.run(c.initial, c.ops)), c.stack) << c.name;
    }
  }
}

// The pick index is a single byte in DWARF, so 255 is the deepest entry it can name. The initial
// stack is top first: 0 is the top and 255 the bottom of 256 entries. After a drop 255 entries
// remain, the deepest index is 254, and the same pick must fail rather than read past the bottom.
TEST(DwarfEvaluate, PickReachesTheBottomOfAFullStack) {
  std::vector<V> initial;
  for (int i = 0; i < 256; ++i)
    initial.push_back(integer(i));
  Recording r;
  EXPECT_EQ(text(r.evaluate(initial, {pick(255)})), "value 255 : generic");
  EXPECT_EQ(text(r.evaluate(initial, {o(K::DW_OP_drop), pick(255)})), emptyStack);
}

// As much about compiling as about the result: the lambdas have to convert to the evaluator's
// callback types, the braced list to its stack, and a const context has to be enough. The address
// from addrx lands above the 3, and swap brings the 3 back to the top.
TEST(DwarfEvaluate, TakesPlainCallablesAndABracedStack) {
  const Recording r;
  const auto result =
      evaluate([](std::int64_t n) { return std::optional<int>(n); },
               [](MachineAddress) { return std::optional<FullAddress>(mappedAddress); }, r.context,
               {integer(3)}, DwarfExpr(std::vector<Op>{addrx(1), o(K::DW_OP_swap)}));
  EXPECT_EQ(text(result), "value 3 : generic");
}

// Calls formResult directly on hand-made states, since the order of precedence is easiest to see
// when register, pieces and stack are all present. A pending register is an error even if pieces
// and values exist; without one, pieces win over the stack; with neither, the top value is the
// result.
TEST(DwarfEvaluate, FormsTheResultFromPendingRegisterThenPiecesThenStack) {
  // The size comes first in both piece types: LocReg{4, 3} is register 3 with size 4. The result
  // must list the pieces in this same order.
  const std::vector<DLoc<int, std::string>> pieces = {
      LocReg<int>{4, 3}, LocMem<int, std::string>{2, integer(0x20, "void *")}};
  const struct {
    // States are written as they are stored, top last, unlike the initial stacks elsewhere: {1, 2}
    // has 2 on top, and 2 is the value expected.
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

// Pins that operations run in order and stop at the refusal: the two lookups before deref are in
// the log, the addrx after it is not. A check of the whole list in advance would leave the log
// empty, and carrying on would add a third entry.
TEST(DwarfEvaluate, CallsNothingAtOrAfterARefusedOperation) {
  Recording r;
  // Address 9 needs a mapping, or its failed lookup would end the evaluation before deref is
  // reached.
  r.machine.emplace(9, FullAddress{});
  EXPECT_EQ(text(r.evaluate({}, {addrx(7), addrx(9), o(K::DW_OP_deref), addrx(7), constu(1)})),
            unsupported + "DW_OP_deref");
  EXPECT_EQ(r.log, (std::vector<std::string>{"machineAddress 7", "machineAddress 9"}));
}

// The same address is looked up three times while its mapping changes from data to code to none. A
// remembered answer would show up as a stale result or as fewer than three log entries.
TEST(DwarfEvaluate, KeepsNothingBetweenEvaluations) {
  Recording r;
  EXPECT_EQ(text(r.evaluate({}, {addrx(7)})), "value @64/Data/2 : void *");
  r.machine[7] = FullAddress{Address{0x41}, MemoryKind::Code, std::nullopt};
  EXPECT_EQ(text(r.evaluate({}, {addrx(7)})), "value @65/Code : void *");
  r.machine.clear();
  EXPECT_EQ(text(r.evaluate({}, {addrx(7)})),
            "DWARF expression evaluator: cannot look up machine address");
  EXPECT_EQ(r.log, (std::vector<std::string>(3, "machineAddress 7")));
}

// One operation that depends on the frame is enough to make the whole expression local, wherever
// it stands: addrx followed by call_frame_cfa counts. Register, frame-base and CFA operations
// count, and so does stack_value, even over a plain constant. Constants, deref_size, plus_uconst
// and piece do not, so 1 plus 2 closed by a piece stays independent of the frame.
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
  // These cases have no name, so a failure prints the expression itself.
  for (const auto& c : cases)
    EXPECT_EQ(refersToLocals(DwarfExpr(c.ops)), c.locals) << common::show(DwarfExpr(c.ops));
}

// The extra parentheses keep the comma between the template arguments from being read by the macro
// as a separator of its own arguments.
TEST(Locregp, TellsRegisterPiecesFromMemoryPieces) {
  EXPECT_TRUE((locregp<int, std::string>(LocReg<int>{0, 1})));
  EXPECT_TRUE((locregp<int, std::string>(LocReg<int>{8, 2})));
  EXPECT_FALSE((locregp<int, std::string>(LocMem<int, std::string>{4, integer(0)})));
}

// This and the next builders take Integer rather than a 64-bit number, so that tests can pass
// operands beyond 64 bits, such as 2^64+3, and leave the reduction to the evaluator.
Op regx(const Integer& n) { return o(K::DW_OP_regx, OpInt{n}); }
Op bregx(const Integer& n, const Integer& offset) { return o(K::DW_OP_bregx, OpInt2{n, offset}); }
Op fbreg(const Integer& offset) { return o(K::DW_OP_fbreg, OpInt{offset}); }
Op piece(const Integer& size) { return o(K::DW_OP_piece, OpInt{size}); }
Op derefSize(std::uint64_t count) { return o(K::DW_OP_deref_size, OpU64{count}); }
Op cfa() { return o(K::DW_OP_call_frame_cfa); }

// A subprogram entry with nothing set but its frame base, the expression fbreg evaluates before it
// adds its offset.
XDIE<RefDIE> function(std::vector<Op> frameBase) {
  DIE_SubProgram<RefDIE> f;
  f._sub_program_framebase = DwarfExpr(std::move(frameBase));
  return f;
}

RowAnswer rowWith(std::optional<CFAValue<int, V>> rule) { return Row{}.cfa(std::move(rule)); }

// A lookup that gives the same answer on every call and ignores the nested evaluator. The answer
// is captured by copy, so the function can outlive the argument it was made from.
std::function<RowAnswer(const Nested&)> answering(RowAnswer answer) {
  return [answer](const Nested&) { return answer; };
}

const std::string withoutSize = "DWARF expression evaluator: location register without size";
const std::string notDefined = "DWARF expression evaluator: function frame base not defined";
const std::string tooDeep = "DWARF expression evaluator: nested expressions too deep";
const std::string noCFA = "DWARF expression evaluator: unable to determine CFA";
// The name is the one the message uses, which is not always that of the operation run: plus
// reports "add", not reports "neg" and shr can report "shra". Expected strings have to follow the
// message.
std::string illegal(const std::string& operation) {
  return "DWARF expression evaluator: illegal operand types to " + operation + " operation";
}

// The register number inside the value is what makes results print as "r3 ..."; the number under
// which the value is saved in Recording's map is separate.
const V r3Content = Int{3, "int", 100};
// Address 256 in banked code memory. Sums with it must keep memory, bank and annotation: adding 2
// gives "@258/Code/1 : char *".
const V stackPointer =
    AddressValue<std::string>{"char *", FullAddress{Address{0x100}, MemoryKind::Code, Bank{1}}};
const V record = RecordValue<std::string>{"struct s", {1, 2}};

// One evaluation over the in-memory frame; the log, where given, is every
// callback call in order.
struct FrameCase {
  // The order of the fields is part of how cases are written: designated initializers must follow
  // it, and the arithmetic and convert tables fill name, ops, result, log and initial by position.
  const char* name;
  std::vector<Op> ops;
  std::string result;
  // Absent and empty differ: without a log the calls are not checked, while Log{} demands that no
  // logging callback was called at all.
  std::optional<std::vector<std::string>> log = std::nullopt;
  std::vector<V> initial = {};
  std::map<int, V> registers = {};
  // Left absent, the function callback still exists but finds no function, which makes fbreg fail
  // with "function frame base not defined".
  std::optional<XDIE<RefDIE>> func = std::nullopt;
  // The answer to every memory read of the case, or the error the read fails with.
  std::expected<std::int64_t, std::string> memory = 0;
  // A null function leaves Recording's own lookup in place, which finds no row.
  std::function<RowAnswer(const Nested&)> rows = nullptr;
};

void check(const FrameCase& c) {
  Recording r;
  r.registers = c.registers;
  // The entry is copied into the callback, so the callback does not depend on the case object. It
  // is set for every case, also where there is no function to find.
  r.context.func = [func = c.func] { return func; };
  r.memoryWord = c.memory;
  if (c.rows)
    r.rows = c.rows;
  EXPECT_EQ(text(r.evaluate(c.initial, c.ops)), c.result) << c.name;
  // Checked after the evaluation, since the evaluation is what fills the log.
  if (c.log) {
    EXPECT_EQ(r.log, *c.log) << c.name;
  }
}

using Log = std::vector<std::string>;

// Separates naming a register from reading it. regx calls registerOf and leaves the register
// pending until a piece gives it a size, while bregx also calls registerValue and pushes content
// plus offset, keeping the content's register and type. A pending register is untouched by a later
// bregx, so the piece that follows still refers to it.
TEST(DwarfEvaluateFrame, NamesAndReadsRegisters) {
  // Operands count by their low 64 bits, read as signed: bregx(2^64+3, 2^64-1) is register 3 with
  // offset -1, and 100 - 1 gives 99. An error from registerValue arrives with the evaluator's
  // prefix in front. A number without a register stops before any read, so the log holds
  // registerOf alone.
  const FrameCase cases[] = {
      {.name = "regx alone names the register and reads nothing",
       .ops = {regx(5)},
       .result = withoutSize,
       .log = Log{"registerOf 5"}},
      {.name = "bregx keeps the register and the type of the content",
       .ops = {bregx(3, -8)},
       .result = "value r3 92 : int",
       .log = Log{"registerOf 3", "registerValue 3"},
       .registers = {{3, r3Content}}},
      {.name = "bregx on an address keeps memory and bank",
       .ops = {bregx(4, 2)},
       .result = "value @258/Code/1 : char *",
       .registers = {{4, stackPointer}}},
      {.name = "bregx over values already on the stack",
       .ops = {bregx(3, 0), o(K::DW_OP_swap)},
       .result = "value 1 : generic",
       .initial = {integer(1)},
       .registers = {{3, r3Content}}},
      {.name = "register number and offset by their low 64 bits",
       .ops = {bregx(two64 + 3, two64 - 1)},
       .result = "value r3 99 : int",
       .log = Log{"registerOf 3", "registerValue 3"},
       .registers = {{3, r3Content}}},
      {.name = "registerValue fails",
       .ops = {bregx(9, 0)},
       .result = "DWARF expression evaluator: r9 is not saved"},
      {.name = "regx of a number without a register",
       .ops = {regx(two64 - 1)},
       .result = "DWARF expression evaluator: unknown register number -1"},
      {.name = "bregx of a number without a register reads nothing",
       .ops = {bregx(64, 0)},
       .result = "DWARF expression evaluator: unknown register number 64",
       .log = Log{"registerOf 64"}},
      {.name = "bregx on a record",
       .ops = {bregx(6, 0)},
       .result = illegal("bregx"),
       .registers = {{6, record}}},
      {.name = "reg5 runs as regx 5",
       .ops = {o(regKind(5))},
       .result = withoutSize,
       .log = Log{"registerOf 5"}},
      {.name = "reg5 closed by a piece",
       .ops = {o(regKind(5)), piece(4)},
       .result = "location [reg r5 size 4]"},
      {.name = "breg5 runs as bregx 5",
       .ops = {o(bregKind(5), OpInt{-8})},
       .result = "value r5 92 : int",
       .log = Log{"registerOf 5", "registerValue 5"},
       .registers = {{5, Int{5, "int", 100}}}},
      {.name = "a pending register stays across bregx",
       .ops = {regx(1), bregx(3, 0), piece(2)},
       .result = "location [reg r1 size 2]",
       .registers = {{3, r3Content}}},
      {.name = "deref is refused before it reads",
       .ops = {constu(64), o(K::DW_OP_deref)},
       .result = unsupported + "DW_OP_deref",
       .log = Log{}},
      {.name = "xderef is refused after a read that has run",
       .ops = {bregx(3, 0), o(K::DW_OP_xderef)},
       .result = unsupported + "DW_OP_xderef",
       .log = Log{"registerOf 3", "registerValue 3"},
       .registers = {{3, r3Content}}},
      {.name = "xderef_size",
       .ops = {constu(64), constu(1), o(K::DW_OP_xderef_size, OpU64{2})},
       .result = unsupported + "DW_OP_xderef_size",
       .log = Log{}},
      {.name = "push_object_address",
       .ops = {o(K::DW_OP_push_object_address)},
       .result = unsupported + "DW_OP_push_object_address"},
      {.name = "form_tls_address",
       .ops = {constu(0), o(K::DW_OP_form_tls_address)},
       .result = unsupported + "DW_OP_form_tls_address"},
  };
  for (const auto& c : cases)
    check(c);
}

// fbreg evaluates the function's frame base as a nested expression and adds its offset to the
// value: a frame base of r2 holding 40 and offset -4 give 36. The nested expression has its own
// pending register and pieces, so an outer regx 1 is still the one closed by the outer piece.
TEST(DwarfEvaluateFrame, AddressesRelativeToTheFrameBase) {
  // One reading of register 2. The case with two fbreg expects this pair twice, because the frame
  // base is evaluated anew for each operation.
  const Log r2Read = {"registerOf 2", "registerValue 2"};
  const std::map<int, V> r2 = {{2, Int{2, "int", 40}}};
  // A frame base that ends on a pending register is rejected as a location. One that has closed
  // its pieces and then pushed 8 yields 8, although the same list evaluated at the top would be a
  // location. A frame base of fbreg itself would recurse without end and has to stop with the
  // depth error. The record reaches fbreg through a computed CFA rule.
  const FrameCase cases[] = {
      {.name = "no function", .ops = {fbreg(0)}, .result = notDefined, .log = Log{}},
      {.name = "not a subprogram",
       .ops = {fbreg(0)},
       .result = notDefined,
       .func = emptyVariable<RefDIE>()},
      {.name = "no frame base",
       .ops = {fbreg(0)},
       .result = notDefined,
       .func = emptySubProgram<RefDIE>()},
      {.name = "register-based frame base",
       .ops = {fbreg(-4)},
       .result = "value r2 36 : int",
       .log = r2Read,
       .registers = r2,
       .func = function({bregx(2, 0)})},
      {.name = "a register location is no frame base",
       .ops = {fbreg(0)},
       .result = "nested DWARF expression returns location, not value",
       .func = function({regx(1)})},
      {.name = "pieces of the frame base are dropped",
       .ops = {fbreg(0)},
       .result = "value 8 : generic",
       .func = function({regx(1), piece(4), constu(8)})},
      {.name = "the top of two values",
       .ops = {fbreg(0)},
       .result = "value 2 : generic",
       .func = function({constu(1), constu(2)})},
      {.name = "empty frame base", .ops = {fbreg(0)}, .result = emptyStack, .func = function({})},
      {.name = "the frame base's error unchanged",
       .ops = {fbreg(0)},
       .result = "DWARF expression evaluator: r9 is not saved",
       .func = function({bregx(9, 0)})},
      {.name = "the frame base's refusal",
       .ops = {fbreg(0)},
       .result = unsupported + "DW_OP_deref",
       .func = function({constu(0), o(K::DW_OP_deref)})},
      {.name = "offset by its low 64 bits",
       .ops = {fbreg(two64 + 2)},
       .result = "value 12 : generic",
       .func = function({constu(10)})},
      {.name = "two fbreg evaluate the frame base twice",
       .ops = {fbreg(0), fbreg(4)},
       .result = "value r2 44 : int",
       .log = Log{"registerOf 2", "registerValue 2", "registerOf 2", "registerValue 2"},
       .registers = r2,
       .func = function({bregx(2, 0)})},
      {.name = "the frame base's location state stays its own",
       .ops = {regx(1), fbreg(0), piece(2)},
       .result = "location [reg r1 size 2]",
       .func = function({regx(2), piece(4), constu(8)})},
      {.name = "a record frame base",
       .ops = {fbreg(0)},
       .result = illegal("fbreg"),
       .func = function({cfa()}),
       .rows = answering(rowWith(CFA_Value<V>{record}))},
      {.name = "a frame base that uses itself",
       .ops = {fbreg(0)},
       .result = tooDeep,
       .func = function({fbreg(0)})},
  };
  for (const auto& c : cases)
    check(c);
}

// deref_size pops the value it reads at and pushes the word read as a generic integer without a
// register, even if the address came from one. A plain integer is taken as a data address; an
// address value keeps its own memory and bank.
TEST(DwarfEvaluateFrame, ReadsMemoryAtTheAddressAValueStandsFor) {
  // Two addresses with the same number but different memory and bank, so the logged address shows
  // that both are passed on to the read.
  const FullAddress code{Address{0x20}, MemoryKind::Code, std::nullopt};
  const FullAddress banked{Address{0x20}, MemoryKind::Data, Bank{3}};
  // Numbers that are not integers serve as addresses by their bit pattern: float 1.0 is
  // 0x3F800000, or 1065353216, and an integer -1 is 2^64-1. The count is handed on unchecked, 0
  // and 200 included, and all 64 bits set become -1. A record fails before any read. An error from
  // readMemory is passed on without the evaluator's prefix, unlike one from registerValue.
  const FrameCase cases[] = {
      {.name = "an integer is a data address",
       .ops = {constu(64), derefSize(2)},
       .result = "value 4660 : generic",
       .log = Log{"readMemory @64/Data 2"},
       .memory = 0x1234},
      {.name = "an address in code memory",
       .ops = {derefSize(4)},
       .result = "value 0 : generic",
       .log = Log{"readMemory @32/Code 4"},
       .initial = {AddressValue<std::string>{"int *", code}}},
      {.name = "an address keeps its bank",
       .ops = {derefSize(1)},
       .result = "value -3 : generic",
       .log = Log{"readMemory @32/Data/3 1"},
       .initial = {AddressValue<std::string>{"int *", banked}},
       .memory = -3},
      {.name = "a float by its single pattern",
       .ops = {derefSize(4)},
       .result = "value 0 : generic",
       .log = Log{"readMemory @1065353216/Data 4"},
       .initial = {FloatValue<std::string>{"float", 1.0F}}},
      {.name = "a double by its pattern",
       .ops = {derefSize(8)},
       .result = "value 0 : generic",
       .log = Log{"readMemory @4607182418800017408/Data 8"},
       .initial = {DoubleValue<std::string>{"double", 1.0}}},
      {.name = "a register's integer by its pattern, read into a generic integer",
       .ops = {derefSize(2)},
       .result = "value 7 : generic",
       .log = Log{"readMemory @18446744073709551615/Data 2"},
       .initial = {Int{5, "int", -1}},
       .memory = 7},
      {.name = "empty stack", .ops = {derefSize(2)}, .result = emptyStack, .log = Log{}},
      {.name = "readMemory's error as it is",
       .ops = {constu(64), derefSize(2)},
       .result = "cannot read data memory at 64",
       .memory = std::unexpected("cannot read data memory at 64")},
      {.name = "count 0",
       .ops = {constu(64), derefSize(0)},
       .result = "value 0 : generic",
       .log = Log{"readMemory @64/Data 0"}},
      {.name = "count 200",
       .ops = {constu(64), derefSize(200)},
       .result = "value 0 : generic",
       .log = Log{"readMemory @64/Data 200"}},
      {.name = "the count's pattern as a signed number",
       .ops = {constu(64), derefSize(~std::uint64_t{0})},
       .result = "value 0 : generic",
       .log = Log{"readMemory @64/Data -1"}},
      {.name = "a record is no address",
       .ops = {derefSize(2)},
       .result = illegal("deref_size"),
       .log = Log{},
       .initial = {record}},
      {.name = "the address is popped",
       .ops = {constu(1), constu(64), derefSize(1), o(K::DW_OP_drop)},
       .result = "value 1 : generic"},
      {.name = "a pending register stays across the read",
       .ops = {regx(1), constu(64), derefSize(1), piece(1)},
       .result = "location [reg r1 size 1]"},
  };
  for (const auto& c : cases)
    check(c);
}

// call_frame_cfa asks for the row each time it runs and turns the row's CFA rule into a value. A
// missing row and a row without a rule give the same error, while an error from the lookup itself
// is passed on behind the evaluator's prefix.
TEST(DwarfEvaluateFrame, PushesTheCanonicalFrameAddress) {
  // For a register rule the content is read and the displacement added: r7 holding 100 with 16
  // gives 116, and address 256 with -4 gives 252. The log has no registerOf there, because the
  // rule already holds a register rather than a DWARF number. A computed rule value is pushed as
  // it is, with no further callback, even if it is a double or a record.
  const FrameCase cases[] = {
      {.name = "no row", .ops = {cfa()}, .result = noCFA, .log = Log{"lookupRowCFI"}},
      {.name = "a row without CFA rule", .ops = {cfa()}, .result = noCFA, .rows = answering(Row{})},
      {.name = "the lookup's error",
       .ops = {cfa()},
       .result = "DWARF expression evaluator: no frame information at 64",
       .rows = answering(std::unexpected("no frame information at 64"))},
      {.name = "register and displacement",
       .ops = {cfa()},
       .result = "value r7 116 : int",
       .log = Log{"lookupRowCFI", "registerValue 7"},
       .registers = {{7, Int{7, "int", 100}}},
       .rows = answering(rowWith(CFA_RegDisp<int>{7, 16}))},
      {.name = "register holding an address",
       .ops = {cfa()},
       .result = "value @252/Code/1 : char *",
       .registers = {{4, stackPointer}},
       .rows = answering(rowWith(CFA_RegDisp<int>{4, -4}))},
      {.name = "the rule's register fails",
       .ops = {cfa()},
       .result = "DWARF expression evaluator: r7 is not saved",
       .rows = answering(rowWith(CFA_RegDisp<int>{7, 16}))},
      {.name = "the rule's register holds a record",
       .ops = {cfa()},
       .result = illegal("call_frame_cfa"),
       .registers = {{7, record}},
       .rows = answering(rowWith(CFA_RegDisp<int>{7, 16}))},
      {.name = "a computed double unchanged",
       .ops = {cfa()},
       .result = "value double 1.500000 : double",
       .rows = answering(rowWith(CFA_Value<V>{DoubleValue<std::string>{"double", 1.5}}))},
      {.name = "a computed record unchanged",
       .ops = {cfa()},
       .result = "value record : struct s",
       .rows = answering(rowWith(CFA_Value<V>{record}))},
      {.name = "a computed register integer unchanged",
       .ops = {cfa()},
       .result = "value r3 100 : int",
       .log = Log{"lookupRowCFI"},
       .rows = answering(rowWith(CFA_Value<V>{r3Content}))},
      {.name = "the row is looked up at every call_frame_cfa",
       .ops = {cfa(), cfa(), o(K::DW_OP_drop)},
       .result = "value r3 100 : int",
       .log = Log{"lookupRowCFI", "lookupRowCFI"},
       .rows = answering(rowWith(CFA_Value<V>{r3Content}))},
      {.name = "a pending register stays across call_frame_cfa",
       .ops = {regx(1), cfa(), piece(4)},
       .result = "location [reg r1 size 4]",
       .rows = answering(rowWith(CFA_Value<V>{r3Content}))},
  };
  for (const auto& c : cases)
    check(c);
}

// The row lookup receives an evaluator that works on the same registers and function as the outer
// evaluation, but on the initial stack it is handed. It answers with a plain value, so a pending
// register or finished pieces are errors there.
TEST(DwarfEvaluateFrame, HandsTheRowLookupAnEvaluatorOverTheSameFrame) {
  const V x = Int{4, "long", 5};
  const struct {
    const char* name;
    std::vector<V> initial; // top first
    std::vector<Op> ops;
    std::string answer;
  } cases[] = {
      {"the initial top", {x}, {}, "r4 5 : long"},
      {"a register location", {}, {regx(2)}, withoutSize},
      {"pieces",
       {},
       {regx(2), piece(4)},
       "DWARF expression evaluator: CFA expecting a value result"},
      {"nothing", {}, {}, emptyStack},
      {"the initial stack top first", {integer(1), integer(2)}, {o(K::DW_OP_over)}, "2 : generic"},
      {"the top of two", {}, {constu(1), constu(2)}, "2 : generic"},
      {"an error unchanged", {}, {constu(0), o(K::DW_OP_deref)}, unsupported + "DW_OP_deref"},
      {"the same registers", {x}, {bregx(3, 8)}, "r3 108 : int"},
      {"the same function", {}, {fbreg(4)}, "14 : generic"},
  };
  for (const auto& c : cases) {
    Recording r;
    r.registers = {{3, r3Content}};
    r.context.func = [] { return std::optional(function({constu(10)})); };
    // Filled from inside the lookup, so it can be compared after the evaluation has run and not
    // before.
    std::string answer;
    r.rows = [&](const Nested& nested) -> RowAnswer {
      answer = text(nested(c.initial, DwarfExpr(c.ops)));
      // Answering no row makes the outer evaluation end in the same CFA error for every case,
      // whatever the nested evaluator returned; the nested answer is compared on its own below.
      return std::nullopt;
    };
    EXPECT_EQ(text(r.evaluate({}, {cfa()})), noCFA) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

// The outer evaluation has 1 on its stack and register 1 pending when the lookup runs two nested
// expressions. Neither the nested register 2 with its piece nor the failure of that expression may
// leak out: the outer piece still closes register 1, and the outer stack gains just the CFA value
// 9 above the 1.
TEST(DwarfEvaluateFrame, KeepsTheOuterStateApartFromTheNestedEvaluator) {
  Recording r;
  r.rows = [](const Nested& nested) -> RowAnswer {
    // Ends in an error with a register and a piece of its own, which would disturb the outer
    // location if the state were shared.
    EXPECT_EQ(text(nested({}, DwarfExpr(std::vector<Op>{regx(2), piece(4)}))),
              "DWARF expression evaluator: CFA expecting a value result");
    const auto top = nested({integer(9)}, DwarfExpr(std::vector<Op>{}));
    return rowWith(CFA_Value<V>{*top});
  };
  EXPECT_EQ(text(r.evaluate({integer(1)}, {regx(1), cfa(), piece(4)})), "location [reg r1 size 4]");
  EXPECT_EQ(text(r.run({integer(1)}, {regx(1), cfa(), piece(4)})), "[9 : generic, 1 : generic]");
}

// A row lookup whose rule needs the CFA again, `remaining` times, before it
// answers 5; it hands on the nested evaluator's errors, or drops them.
std::function<RowAnswer(const Nested&)> selfReferentialRows(int& remaining, bool dropErrors) {
  // The counter is captured by reference, so it has to outlive the returned function. Each nested
  // evaluation comes back into this same function and must see the count already lowered.
  return [&remaining, dropErrors](const Nested& nested) -> RowAnswer {
    if (remaining == 0)
      return rowWith(CFA_Value<V>{integer(5)});
    // Lowered before the nested call, because that call re-enters this function; lowering it
    // afterwards would leave every level seeing the same number and the recursion would not end by
    // itself.
    --remaining;
    const auto cfaValue = nested({}, DwarfExpr(std::vector<Op>{cfa()}));
    // With dropErrors the failure is disguised as a missing row, which on its own would read as
    // "unable to determine CFA". That lets the test see whether the evaluator remembers that it
    // went too deep.
    if (!cfaValue) {
      if (dropErrors)
        return std::nullopt;
      return std::unexpected(cfaValue.error());
    }
    return rowWith(CFA_Value<V>{*cfaValue});
  };
}

// Sixteen nested evaluations are allowed and the seventeenth is refused. With 16 rounds the outer
// call_frame_cfa makes one lookup and the nested ones sixteen more, 17 in all, the last of which
// answers 5. With 17 rounds the seventeenth lookup asks for one more evaluation, is refused, and
// no eighteenth lookup follows. Exceeding the depth stays the final error even when the callback
// drops it.
TEST(DwarfEvaluateFrame, BoundsNestedEvaluations) {
  const struct {
    const char* name;
    // How many times the rule asks for the CFA again; 1000 stands for a rule that does not end
    // within the bound.
    int rounds;
    bool dropErrors;
    std::string result;
    std::size_t lookups;
  } cases[] = {
      {"16 nested evaluations", 16, false, "value 5 : generic", 17},
      {"17 nested evaluations", 17, false, tooDeep, 17},
      {"without end", 1000, false, tooDeep, 17},
      {"without end, errors dropped", 1000, true, tooDeep, 17},
  };
  for (const auto& c : cases) {
    Recording r;
    int remaining = c.rounds;
    r.rows = selfReferentialRows(remaining, c.dropErrors);
    EXPECT_EQ(text(r.evaluate({}, {cfa()})), c.result) << c.name;
    // Nothing but the row lookup writes to the log in these cases, so its length is the number of
    // lookups.
    EXPECT_EQ(r.log.size(), c.lookups) << c.name;
  }
}

// Finding the function's entry may mean a walk over the entry graph: it is
// done only for an operation that needs the frame base.
TEST(DwarfEvaluateFrame, LooksForTheFunctionOnlyWhenTheFrameBaseIsNeeded) {
  Recording r;
  // Counted here because the function callback, unlike those built into Recording, writes no log
  // entry.
  int looked = 0;
  r.context.func = [&looked] {
    ++looked;
    return std::optional(function({constu(10)}));
  };
  // Arithmetic on constants has to succeed without the callback being asked; fbreg afterwards asks
  // exactly once.
  EXPECT_TRUE(r.evaluate({}, {constu(1), constu(2), o(K::DW_OP_plus)}));
  EXPECT_EQ(looked, 0);
  EXPECT_TRUE(r.evaluate({}, {fbreg(4)}));
  EXPECT_EQ(looked, 1);
}

// The recursion alternates between two routes: fbreg evaluates a frame base that needs the CFA,
// and the row lookup for the CFA evaluates fbreg again. The depth limit must therefore count
// nesting by either route, and it is reached whichever of the two operations starts the cycle.
TEST(DwarfEvaluateFrame, FrameBaseAndRowLookupShareTheBound) {
  Recording r;
  r.context.func = [] { return std::optional(function({cfa()})); };
  r.rows = [](const Nested& nested) -> RowAnswer {
    const auto base = nested({}, DwarfExpr(std::vector<Op>{fbreg(0)}));
    if (!base)
      return std::unexpected(base.error());
    return rowWith(CFA_Value<V>{*base});
  };
  EXPECT_EQ(text(r.evaluate({}, {fbreg(0)})), tooDeep);
  EXPECT_EQ(text(r.evaluate({}, {cfa()})), tooDeep);
}

// A piece takes the pending register, adds it to the location with its size and leaves none
// pending. That is why a second piece in a row is refused, just like a piece with no register
// before it. A later regx replaces an earlier one that was not closed, and a register still
// pending at the end is an error even after finished pieces.
TEST(DwarfEvaluateLocation, ComposesRegisterPieces) {
  // Constants around the pieces stay on the stack but do not reach the result once a piece exists.
  // Sizes count by their low 64 bits as signed numbers: 2^64+3 is size 3 and 2^63 comes out as
  // -9223372036854775808. Pieces in memory and stack_value are refused. An fbreg alone is a value:
  // 256 - 8 gives address 248, not a location.
  const FrameCase cases[] = {
      {.name = "one piece", .ops = {regx(3), piece(8)}, .result = "location [reg r3 size 8]"},
      {.name = "two pieces",
       .ops = {regx(0), piece(4), regx(1), piece(4)},
       .result = "location [reg r0 size 4] [reg r1 size 4]"},
      {.name = "the later register wins",
       .ops = {regx(1), regx(2), piece(4)},
       .result = "location [reg r2 size 4]"},
      {.name = "a constant in between is dropped",
       .ops = {regx(1), constu(7), piece(4)},
       .result = "location [reg r1 size 4]"},
      {.name = "a constant before is dropped",
       .ops = {constu(5), regx(1), piece(2)},
       .result = "location [reg r1 size 2]"},
      {.name = "a constant after is dropped",
       .ops = {regx(1), piece(4), constu(9)},
       .result = "location [reg r1 size 4]"},
      {.name = "a register pending at the end",
       .ops = {regx(1), piece(4), regx(2)},
       .result = withoutSize},
      {.name = "piece 0", .ops = {regx(1), piece(0)}, .result = "location [reg r1 size 0]"},
      {.name = "one register twice",
       .ops = {regx(1), piece(4), regx(1), piece(4)},
       .result = "location [reg r1 size 4] [reg r1 size 4]"},
      {.name = "a size by its low 64 bits",
       .ops = {regx(1), piece(two64 + 3)},
       .result = "location [reg r1 size 3]"},
      {.name = "a size of 2^63",
       .ops = {regx(1), piece(Integer(two64 / 2))},
       .result = "location [reg r1 size -9223372036854775808]"},
      {.name = "piece first", .ops = {piece(4)}, .result = unsupported + "DW_OP_piece"},
      {.name = "a memory piece",
       .ops = {constu(4096), piece(4)},
       .result = unsupported + "DW_OP_piece"},
      {.name = "a piece after a piece",
       .ops = {regx(1), piece(4), piece(4)},
       .result = unsupported + "DW_OP_piece"},
      {.name = "stack_value after a register",
       .ops = {regx(1), o(K::DW_OP_stack_value)},
       .result = unsupported + "DW_OP_stack_value"},
      {.name = "stack_value after a value",
       .ops = {constu(1), o(K::DW_OP_stack_value)},
       .result = unsupported + "DW_OP_stack_value"},
      {.name = "a value needs no stack_value", .ops = {constu(1)}, .result = "value 1 : generic"},
      {.name = "implicit_value",
       .ops = {regx(1), piece(4), o(K::DW_OP_implicit_value, OpBytes{"\x01\x02"})},
       .result = unsupported + "DW_OP_implicit_value"},
      {.name = "bit_piece",
       .ops = {regx(1), o(K::DW_OP_bit_piece, OpInt2{8, 0})},
       .result = unsupported + "DW_OP_bit_piece"},
      {.name = "implicit_pointer",
       .ops = {o(K::DW_OP_implicit_pointer, OpRefInt<RefDIE>{RefDIE{1}, 0})},
       .result = unsupported + "DW_OP_implicit_pointer"},
      {.name = "an address relative to the frame base is a value",
       .ops = {fbreg(-8)},
       .result = "value @248/Code/1 : char *",
       .registers = {{4, stackPointer}},
       .func = function({bregx(4, 0)})},
  };
  for (const auto& c : cases)
    check(c);
}

// The one 64-bit number whose negation does not fit, used to pin that division by -1, abs and neg
// wrap back to it.
const std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
const std::string divisionByZero = "DWARF expression evaluator: division by zero";
// 0.5 and 0.25 are exact in binary, so the printed sums and negations are exact as well.
const V half = FloatValue<std::string>{"float", 0.5F};
const V quarter = DoubleValue<std::string>{"double", 0.25};

// Covers which kinds of operands go together. An address takes an integer on either side of plus,
// but minus needs the address below the integer. Two addresses subtract to a plain integer, 256 -
// 64 = 192, even across memories and banks, but do not add. Floats mix with integers, not with
// doubles. Integer division by zero is an error, while a double divided by zero gives infinity.
TEST(DwarfEvaluateArithmetic, ComputesOverIntegersAddressesAndFloats) {
  // Pushes s and then t, so t is on top and the operation computes s op t: minus with 10 and 3
  // gives 7. Where a case lists an initial stack instead, the right-hand operand is the first
  // entry.
  const auto two = [](K kind, std::int64_t s, std::int64_t t) {
    return std::vector<Op>{consts(s), consts(t), o(kind)};
  };
  // Integer results wrap to 64 bits. Division drops the fraction, so -7 / 2 is -3, and mod takes
  // the sign of the dividend: -7 mod 2 is -1, 7 mod -2 is 1. Shift counts are unsigned, so -1 is a
  // huge count: shl and shr then give 0, and shra leaves -1 or 0 by the sign. shr fills with
  // zeros, which turns -1 shifted by 1 into 2^63-1.
  const FrameCase cases[] = {
      {"10 - 3", two(K::DW_OP_minus, 10, 3), "value 7 : generic"},
      {"3 - 10", two(K::DW_OP_minus, 3, 10), "value -7 : generic"},
      {"7 / 2", two(K::DW_OP_div, 7, 2), "value 3 : generic"},
      {"-7 / 2", two(K::DW_OP_div, -7, 2), "value -3 : generic"},
      {"0 / 7", two(K::DW_OP_div, 0, 7), "value 0 : generic"},
      {"7 / 0", two(K::DW_OP_div, 7, 0), divisionByZero},
      {"min / -1", two(K::DW_OP_div, int64Min, -1), "value -9223372036854775808 : generic"},
      {"-7 mod 2", two(K::DW_OP_mod, -7, 2), "value -1 : generic"},
      {"7 mod -2", two(K::DW_OP_mod, 7, -2), "value 1 : generic"},
      {"5 mod -1", two(K::DW_OP_mod, 5, -1), "value 0 : generic"},
      {"min mod -1", two(K::DW_OP_mod, int64Min, -1), "value 0 : generic"},
      {"5 mod 0", two(K::DW_OP_mod, 5, 0), divisionByZero},
      {"mod of two floats", {o(K::DW_OP_mod)}, illegal("mod"), {}, {half, half}},
      {"mul", two(K::DW_OP_mul, 1 << 20, -(1 << 22)), "value -4398046511104 : generic"},
      {"mul wraps", two(K::DW_OP_mul, int64Min, 2), "value 0 : generic"},
      {"and", two(K::DW_OP_and, 12, 10), "value 8 : generic"},
      {"or", two(K::DW_OP_or, 12, 10), "value 14 : generic"},
      {"xor", two(K::DW_OP_xor, 12, 10), "value 6 : generic"},
      {"1 shl 63", two(K::DW_OP_shl, 1, 63), "value -9223372036854775808 : generic"},
      {"1 shl 64", two(K::DW_OP_shl, 1, 64), "value 0 : generic"},
      {"1 shl -1", two(K::DW_OP_shl, 1, -1), "value 0 : generic"},
      {"-1 shr 1", two(K::DW_OP_shr, -1, 1), "value 9223372036854775807 : generic"},
      {"-1 shr -1", two(K::DW_OP_shr, -1, -1), "value 0 : generic"},
      {"-8 shra 1", two(K::DW_OP_shra, -8, 1), "value -4 : generic"},
      {"-8 shra 200", two(K::DW_OP_shra, -8, 200), "value -1 : generic"},
      {"8 shra 200", two(K::DW_OP_shra, 8, 200), "value 0 : generic"},
      {"-8 shra -1", two(K::DW_OP_shra, -8, -1), "value -1 : generic"},
      {"8 shra -1", two(K::DW_OP_shra, 8, -1), "value 0 : generic"},
      {"address plus 4",
       {consts(4), o(K::DW_OP_plus)},
       "value @260/Code/1 : char *",
       {},
       {stackPointer}},
      {"4 plus address",
       {o(K::DW_OP_plus)},
       "value @260/Code/1 : char *",
       {},
       {stackPointer, integer(4)}},
      {"address minus 4",
       {consts(4), o(K::DW_OP_minus)},
       "value @252/Code/1 : char *",
       {},
       {stackPointer}},
      {"4 minus address", {o(K::DW_OP_minus)}, illegal("minus"), {}, {stackPointer, integer(4)}},
      {"address minus address",
       {addrx(7), o(K::DW_OP_minus)},
       "value 192 : generic",
       {},
       {stackPointer}},
      {"address plus address", {addrx(7), o(K::DW_OP_plus)}, illegal("add"), {}, {stackPointer}},
      {"record plus 1", {consts(1), o(K::DW_OP_plus)}, illegal("add"), {}, {record}},
      {"float plus 2", {consts(2), o(K::DW_OP_plus)}, "value 2.500000 : float", {}, {half}},
      {"float plus float", {o(K::DW_OP_plus)}, "value 1.000000 : float", {}, {half, half}},
      {"double minus double",
       {o(K::DW_OP_minus)},
       "value double 0.000000 : double",
       {},
       {quarter, quarter}},
      {"double / 0",
       {o(K::DW_OP_div)},
       "value double inf : double",
       {},
       {DoubleValue<std::string>{"double", 0}, quarter}},
      {"float plus double", {o(K::DW_OP_plus)}, illegal("add"), {}, {half, quarter}},
      {"float mul double", {o(K::DW_OP_mul)}, illegal("mul"), {}, {quarter, half}},
      {"plus on one entry", {consts(5), o(K::DW_OP_plus)}, emptyStack},
      {"mul on one entry", {consts(5), o(K::DW_OP_mul)}, emptyStack},
      {"and on one entry", {consts(5), o(K::DW_OP_and)}, emptyStack},
      {"minus on an address alone", {o(K::DW_OP_minus)}, emptyStack, {}, {stackPointer}},
      {"abs on nothing", {o(K::DW_OP_abs)}, emptyStack},
      {"neg of an address", {o(K::DW_OP_neg)}, illegal("neg"), {}, {stackPointer}},
      {"not of a float", {o(K::DW_OP_not)}, illegal("neg"), {}, {half}},
      {"shr of an integer by a float", {o(K::DW_OP_shr)}, illegal("shra"), {}, {half, integer(1)}},
      {"shl of a float", {consts(1), o(K::DW_OP_shl)}, illegal("shl"), {}, {half}},
      {"abs of min", {consts(int64Min), o(K::DW_OP_abs)}, "value -9223372036854775808 : generic"},
      {"neg of min", {consts(int64Min), o(K::DW_OP_neg)}, "value -9223372036854775808 : generic"},
      {"abs of -3", {consts(-3), o(K::DW_OP_abs)}, "value 3 : generic"},
      {"abs of a double",
       {o(K::DW_OP_abs)},
       "value double 0.250000 : double",
       {},
       {DoubleValue<std::string>{"double", -0.25}}},
      {"abs of an address", {o(K::DW_OP_abs)}, "value @256/Code/1 : char *", {}, {stackPointer}},
      {"abs of a record", {o(K::DW_OP_abs)}, illegal("abs"), {}, {record}},
      {"neg of a float", {o(K::DW_OP_neg)}, "value -0.500000 : float", {}, {half}},
      {"not of 0", {consts(0), o(K::DW_OP_not)}, "value -1 : generic"},
      {"plus_uconst 2^64+1",
       {consts(5), o(K::DW_OP_plus_uconst, OpInt{two64 + 1})},
       "value 6 : generic"},
      {"plus_uconst on an address",
       {o(K::DW_OP_plus_uconst, OpInt{3})},
       "value @259/Code/1 : char *",
       {},
       {stackPointer}},
      {"plus_uconst on a record",
       {o(K::DW_OP_plus_uconst, OpInt{3})},
       illegal("plus_uconst"),
       {},
       {record}},
      {"plus_uconst on nothing", {o(K::DW_OP_plus_uconst, OpInt{3})}, emptyStack},
      {"eq after valid operations", two(K::DW_OP_eq, 1, 1), unsupported + "DW_OP_eq"},
      {"ne", two(K::DW_OP_ne, 1, 2), unsupported + "DW_OP_ne"},
  };
  for (const auto& c : cases)
    check(c);
}

// Uses run() because forming a result would fail here: register 5 has no piece yet. The final
// state shows that plus works on the stack and leaves the pending register alone.
TEST(DwarfEvaluateArithmetic, KeepsAPendingRegister) {
  Recording r;
  const auto end = r.run({}, {regx(5), consts(1), consts(2), o(K::DW_OP_plus)});
  EXPECT_EQ(text(end), "[3 : generic]");
  // Stops the test on an error, so that the next line does not reach into a state that is not
  // there.
  ASSERT_TRUE(end);
  EXPECT_EQ(end->_locReg, 5);
}

// Which results lose the register, whose annotation they take and which are
// fitted to it: typeValue here adds 1000 and notes the annotation it got.
TEST(DwarfEvaluateArithmetic, TakesRegisterAndAnnotationPerOperation) {
  // Top and second differ in register, annotation and number, so each result reveals which operand
  // it took them from.
  const V top = Int{5, "long", 6};
  const V second = Int{4, "short", 3};
  const struct {
    K kind;
    std::vector<V> initial;
    std::string result;
    Log log;
  } cases[] = {
      {K::DW_OP_mul, {top, second}, "value 1018 : long", {"typeValue long 18"}},
      {K::DW_OP_div, {top, second}, "value 1000 : long", {"typeValue long 0"}},
      {K::DW_OP_and, {top, second}, "value 1002 : long", {"typeValue long 2"}},
      {K::DW_OP_or, {top, second}, "value 1007 : long", {"typeValue long 7"}},
      {K::DW_OP_xor, {top, second}, "value 1005 : long", {"typeValue long 5"}},
      {K::DW_OP_shl, {top, second}, "value 1192 : long", {"typeValue long 192"}},
      {K::DW_OP_shr, {top, second}, "value 1000 : long", {"typeValue long 0"}},
      {K::DW_OP_shra, {top, second}, "value 1000 : long", {"typeValue long 0"}},
      {K::DW_OP_mod, {top, second}, "value 3 : short", {}},
      {K::DW_OP_plus, {top, second}, "value r4 9 : short", {}},
      {K::DW_OP_minus, {top, second}, "value r4 -3 : short", {}},
      {K::DW_OP_abs, {Int{5, "long", -6}}, "value r5 6 : long", {}},
      {K::DW_OP_neg, {top}, "value r5 994 : long", {"typeValue long -6"}},
      {K::DW_OP_not, {top}, "value r5 993 : long", {"typeValue long -7"}},
  };
  for (const auto& c : cases) {
    Recording r;
    // Adding 1000 makes the fitting visible in the result itself, and the log shows the number as
    // it was before. An empty expected log means typeValue was not called.
    r.context.typeValue = [&r](const std::string& type, std::int64_t n) {
      r.log.push_back("typeValue " + type + " " + std::to_string(n));
      return n + 1000;
    };
    EXPECT_EQ(text(r.evaluate(c.initial, {o(c.kind)})), c.result) << common::enumName(c.kind);
    EXPECT_EQ(r.log, c.log) << common::enumName(c.kind);
  }
}

// An absent reference builds a convert without a target type, which labels the value with the
// generic type and needs no lookup.
Op convert(std::optional<std::int64_t> ref) {
  return o(K::DW_OP_convert,
           OpOptRef<RefDIE>{ref ? std::optional<RefDIE>(RefDIE{*ref}) : std::nullopt});
}

// lookupType knows the entries 1 (float) and 2 (long) and notes every call.
void checkConvert(const FrameCase& c) {
  Recording r;
  // Replaces Recording's lookup, which resolves nothing. Of a FrameCase, this checker uses
  // initial, ops, result, log and name; registers, function, memory and rows set in a case would
  // have no effect here.
  r.context.lookupType = [&r](const RefDIE& ref) -> std::optional<std::string> {
    r.log.push_back("lookupType " + std::to_string(ref.refNode));
    if (ref.refNode == 1)
      return "float";
    if (ref.refNode == 2)
      return "long";
    // Any other entry is unresolved, and the value then gets the generic annotation instead of an
    // error.
    return std::nullopt;
  };
  EXPECT_EQ(text(r.evaluate(c.initial, c.ops)), c.result) << c.name;
  if (c.log) {
    EXPECT_EQ(r.log, *c.log) << c.name;
  }
}

// convert changes the annotation of the top and nothing else: 5 converted to a floating type
// prints as "5 : float", still an integer, and a float stays 0.5 under "long". Register, memory
// and bank survive as well.
TEST(DwarfEvaluateConvert, RelabelsTheTopWithoutConverting) {
  // The new annotation counts in later operations: mul takes the annotation of the top, so 3 as
  // "long" times 2 as "float" gives "6 : float". regx pushes nothing, so a convert after it finds
  // an empty stack. The logs show one lookup per reference, and none where the stack is empty.
  const FrameCase cases[] = {
      {"no reference", {constu(5), convert(std::nullopt)}, "value 5 : generic", Log{}},
      {"a floating type", {constu(5), convert(1)}, "value 5 : float", Log{"lookupType 1"}},
      {"an unresolved reference",
       {constu(5), convert(9)},
       "value 5 : generic",
       Log{"lookupType 9"}},
      {"first", {convert(1)}, emptyStack, Log{}},
      {"the second wins",
       {constu(5), convert(1), convert(2)},
       "value 5 : long",
       Log{"lookupType 1", "lookupType 2"}},
      {"a register's integer", {convert(2)}, "value r7 10 : long", {}, {Int{7, "int", 10}}},
      {"an address", {convert(1)}, "value @256/Code/1 : float", {}, {stackPointer}},
      {"a float", {convert(2)}, "value 0.500000 : long", {}, {half}},
      {"the annotation reaches mul",
       {constu(3), convert(2), constu(2), convert(1), o(K::DW_OP_mul)},
       "value 6 : float"},
      {"regx on an empty stack", {regx(1), convert(1)}, emptyStack},
  };
  for (const auto& c : cases)
    checkConvert(c);
}

// Looks into the value itself, because the text form of a record leaves out its words and could
// not show that they were lost.
TEST(DwarfEvaluateConvert, KeepsTheWordsOfARecord) {
  Recording r;
  const auto end = r.run({record}, {convert(std::nullopt)});
  ASSERT_TRUE(end);
  // The back of the vector is the top of the stack. get_if gives null for another kind of value,
  // which the assertion below turns into a failure before the pointer is used.
  const auto* out = std::get_if<RecordValue<std::string>>(&end->_stack.back());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->type, "generic");
  EXPECT_EQ(out->words, (std::vector<std::uint64_t>{1, 2}));
}

// The typed-stack operations, the calls and the entry value are refused when
// reached: nothing of them runs, and an earlier error wins.
TEST(DwarfEvaluateConvert, RefusesTheOtherTypedOperationsCallsAndEntryValues) {
  const RefDIE ref{1};
  // The entry value carries a nested regx; the empty logs expected below show that this inner
  // expression is not run either. The other operations carry a reference that lookupType could
  // resolve, so an attempt to resolve it would be logged.
  const Op refused[] = {
      o(K::DW_OP_const_type, OpRefBytes<RefDIE>{ref, "ab"}),
      o(K::DW_OP_regval_type, OpIntRef<RefDIE>{Integer(1), ref}),
      o(K::DW_OP_deref_type, OpU64Ref<RefDIE>{4, ref}),
      o(K::DW_OP_xderef_type, OpU64Ref<RefDIE>{4, ref}),
      o(K::DW_OP_reinterpret, OpOptRef<RefDIE>{ref}),
      o(K::DW_OP_call2, OpRef<RefDIE>{ref}),
      o(K::DW_OP_call4, OpRef<RefDIE>{ref}),
      o(K::DW_OP_call_ref, OpRef<RefDIE>{ref}),
      o(K::DW_OP_entry_value, OpNested<RefDIE>{DwarfExpr(std::vector<Op>{regx(1)})}),
  };
  for (const auto& x : refused) {
    // The message is expected to spell the operation exactly as its enumerator, so the name is
    // derived from the kind rather than repeated in the table.
    const std::string name(common::enumName(x.kind));
    // The constants before it succeed, so the error comes from the refused operation itself and
    // not from an empty stack.
    checkConvert({"after valid operations",
                  {constu(5), constu(6), x, constu(7)},
                  unsupported + name,
                  Log{}});
    // The drop on an empty stack fails first, and its error has to stand even though an
    // unsupported operation follows.
    checkConvert({"after an error", {o(K::DW_OP_drop), x}, emptyStack, Log{}});
  }
}

} // namespace
} // namespace expression_evaluate_test
} // namespace vornale::file::dwarf
