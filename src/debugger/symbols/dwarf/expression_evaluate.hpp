#pragma once
// The DWARF expression evaluator: runs one decoded expression (the location
// of a variable, a frame base, the rule of a call-frame row) against a stack
// of the debugger's computed values and a location state, and turns the
// final state into a value, a location made of pieces, or an error text.
//
// The evaluation is generic over the caller's register identifiers R and the
// debugger's qualified C type T, which it stores and passes on but never
// looks inside. It reaches the stopped program only through the callbacks of
// its context, calls them in the order of the operations that need them and
// keeps nothing between evaluations. Operations outside the supported set
// end the evaluation with the error "DWARF expression evaluator: unsupported
// operation " and the operation's name, before anything of it is done.
//
// Stacks are handed in and out top first; inside a state the stack is a
// vector whose back is the top, so that pushing and popping are cheap.
//
// DW_OP_fbreg evaluates the function's frame base and DW_OP_call_frame_cfa
// hands the row lookup an evaluator for call-frame rules: both nest an
// evaluation of another expression in the same context. Either can lead back
// to itself (a frame base that uses DW_OP_fbreg, a rule that needs the CFA),
// so nesting is bounded: past maxNestedEvaluations deep, the whole evaluation
// ends with "DWARF expression evaluator: nested expressions too deep".

#include "common/address.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/data.hpp"
#include "file/dwarf/cfi_data.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/expression.hpp"

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

template <typename R, typename T> using EvalValue = debugger::expression::Value<R, T>;

// What the evaluator reaches of the frame in which it evaluates. The first
// three callbacks may read the stopped program; the last two have no side
// effects.
template <typename R, typename T> struct EvalContextDWARF {
  using V = EvalValue<R, T>;
  // Runs an expression from an initial stack (top first) to its value, with
  // the same context as the evaluation that hands it out.
  using NestedEvaluator = std::function<std::expected<V, std::string>(const std::vector<V>&,
                                                                      const XDwarfExpr<RefDIE>&)>;

  // The register's content in the frame.
  std::function<std::expected<V, std::string>(const R&)> registerValue;
  // The content of target memory at an address, of a byte count, as a number.
  std::function<std::expected<std::int64_t, std::string>(const debugger::FullAddress&,
                                                         std::int64_t)>
      readMemory;
  // The unwind row in force at the frame's code address, absent when none is
  // known; the evaluator given runs the expressions of the row's rules.
  std::function<std::expected<std::optional<RowCFI<R, V>>, std::string>(const NestedEvaluator&)>
      lookupRowCFI;
  // The type of values whose type the expression does not give.
  T genericType;
  // The entry of the function in whose frame the expression is evaluated,
  // found only when an operation needs the frame base.
  std::function<std::optional<XDIE<RefDIE>>()> func;
  // An integer fitted to the width and signedness of a type.
  std::function<std::int64_t(const T&, std::int64_t)> typeValue;
  // The type that a reference to an entry denotes.
  std::function<std::optional<T>(const RefDIE&)> lookupType;
};

// A piece of a location that lives in a register.
template <typename R> struct LocReg {
  std::int64_t size = 0; // bytes
  R reg;
};
// A piece of a location that lives in target memory at the address.
template <typename R, typename T> struct LocMem {
  std::int64_t size = 0; // bytes
  EvalValue<R, T> address;
};

template <typename R, typename T> using DLoc = std::variant<LocReg<R>, LocMem<R, T>>;

template <typename R, typename T> bool locregp(const DLoc<R, T>& piece) {
  return std::holds_alternative<LocReg<R>>(piece);
}

// The state of one evaluation.
template <typename R, typename T> struct ExprState {
  // The value stack; its back is the top.
  std::vector<EvalValue<R, T>> _stack;
  // The register that DW_OP_regx named and no DW_OP_piece has sized yet.
  std::optional<R> _locReg;
  // The pieces composed so far, in composition order.
  std::vector<DLoc<R, T>> _locDesc;
};

template <typename R, typename T> struct ResultValue { EvalValue<R, T> value; };
template <typename R, typename T> struct ResultLocation { std::vector<DLoc<R, T>> pieces; };
template <typename R, typename T>
using Result = std::variant<ResultValue<R, T>, ResultLocation<R, T>>;

// Turns a DWARF register number into the caller's register identifier.
template <typename R> using RegisterNumbering = std::function<std::optional<R>(std::int64_t)>;
// Maps the operand of DW_OP_addrx to a target address; no side effects.
using MachineAddressLookup = std::function<std::optional<debugger::FullAddress>(MachineAddress)>;

// "DWARF expression evaluator: " followed by the message.
std::string evaluatorError(std::string_view message);
// The error of an operation the evaluator does not carry out.
std::string unsupportedOperation(OpKind kind);
// Whether an operation of this kind makes an expression depend on its frame.
bool refersToLocals(OpKind kind);
// The error of an operation whose operand is a value it cannot use as an
// address or add to: "illegal operand types to <operation> operation".
std::string illegalOperands(std::string_view operation);

// How many evaluations may nest inside the outermost one.
inline constexpr int maxNestedEvaluations = 16;

// Whether the expression's meaning depends on the frame it is evaluated in.
template <typename Ref> bool refersToLocals(const XDwarfExpr<Ref>& expression) {
  for (const auto& o : expression.ops)
    if (refersToLocals(o.kind))
      return true;
  return false;
}

// The outcome of a final state: a pending register is an error, then the
// pieces win over the stack, then the stack's top; nothing at all is an error.
template <typename R, typename T>
std::expected<Result<R, T>, std::string> formResult(const ExprState<R, T>& state) {
  if (state._locReg)
    return std::unexpected(evaluatorError("location register without size"));
  if (!state._locDesc.empty())
    return ResultLocation<R, T>{state._locDesc};
  if (!state._stack.empty())
    return ResultValue<R, T>{state._stack.back()};
  return std::unexpected(evaluatorError("empty stack"));
}

namespace evaluate_detail {

using Step = std::expected<void, std::string>;

inline bool kindIn(OpKind kind, OpKind first, OpKind last) { return kind >= first && kind <= last; }

inline std::unexpected<std::string> emptyStack() {
  return std::unexpected(evaluatorError("empty stack"));
}

// The stack rearrangements; the back of the vector is the top.
template <typename V> Step pick(std::vector<V>& stack, std::uint64_t index) {
  if (index >= stack.size())
    return emptyStack();
  stack.push_back(stack[stack.size() - 1 - index]);
  return {};
}

template <typename V> Step drop(std::vector<V>& stack) {
  if (stack.empty())
    return emptyStack();
  stack.pop_back();
  return {};
}

template <typename V> Step swap(std::vector<V>& stack) {
  if (stack.size() < 2)
    return emptyStack();
  std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
  return {};
}

// x, y, z (top first) become y, z, x.
template <typename V> Step rot(std::vector<V>& stack) {
  if (stack.size() < 3)
    return emptyStack();
  const auto n = stack.size();
  V x = std::move(stack[n - 1]);
  stack[n - 1] = std::move(stack[n - 2]);
  stack[n - 2] = std::move(stack[n - 3]);
  stack[n - 3] = std::move(x);
  return {};
}

// The target address that a value stands for: an address as it is, any other
// number as a data address of its bit pattern; a record stands for none.
template <typename R, typename T>
std::optional<debugger::FullAddress> targetAddress(const EvalValue<R, T>& v) {
  if (const auto* a = std::get_if<debugger::expression::AddressValue<T>>(&v))
    return a->address;
  const auto bits = debugger::expression::rawValueBits(v);
  if (!bits)
    return std::nullopt;
  return debugger::FullAddress{debugger::Address{*bits}, debugger::MemoryKind::Data, std::nullopt};
}

// Integer arithmetic runs on the unsigned 64-bit patterns and is read back as
// signed: it wraps around and no operand makes it trap. A shift count is read
// as unsigned, so a negative one behaves as a count of 64 or more.
using IntegerOperation = std::int64_t (*)(std::int64_t, std::int64_t);

inline std::uint64_t bitsOf(std::int64_t n) { return static_cast<std::uint64_t>(n); }
inline std::int64_t signedOf(std::uint64_t n) { return static_cast<std::int64_t>(n); }
inline std::int64_t negated(std::int64_t n) { return signedOf(0 - bitsOf(n)); }

inline std::int64_t sum(std::int64_t s, std::int64_t t) { return signedOf(bitsOf(s) + bitsOf(t)); }
inline std::int64_t difference(std::int64_t s, std::int64_t t) {
  return signedOf(bitsOf(s) - bitsOf(t));
}
inline std::int64_t product(std::int64_t s, std::int64_t t) {
  return signedOf(bitsOf(s) * bitsOf(t));
}
// Truncates toward zero; the most negative integer by -1 wraps to itself.
inline std::int64_t quotient(std::int64_t s, std::int64_t t) {
  return t == -1 ? negated(s) : s / t;
}
// Has the sign of the dividend; by -1 it is 0.
inline std::int64_t remainder(std::int64_t s, std::int64_t t) { return t == -1 ? 0 : s % t; }
inline std::int64_t bitAnd(std::int64_t s, std::int64_t t) { return s & t; }
inline std::int64_t bitOr(std::int64_t s, std::int64_t t) { return s | t; }
inline std::int64_t bitXor(std::int64_t s, std::int64_t t) { return s ^ t; }
inline std::int64_t shiftLeft(std::int64_t x, std::int64_t k) {
  return bitsOf(k) >= 64 ? 0 : signedOf(bitsOf(x) << bitsOf(k));
}
inline std::int64_t shiftRight(std::int64_t x, std::int64_t k) {
  return bitsOf(k) >= 64 ? 0 : signedOf(bitsOf(x) >> bitsOf(k));
}
inline std::int64_t shiftRightArithmetic(std::int64_t x, std::int64_t k) {
  if (bitsOf(k) >= 64)
    return x < 0 ? -1 : 0;
  return x >> k;
}

} // namespace evaluate_detail

// One evaluation's fixed inputs: the register numbering, the machine-address
// lookup and the context, shared by the evaluations nested in it.
template <typename R, typename T> class Evaluation {
public:
  using V = EvalValue<R, T>;
  using State = ExprState<R, T>;

  Evaluation(const RegisterNumbering<R>& registerOf, const MachineAddressLookup& machineAddress,
             const EvalContextDWARF<R, T>& context)
      : registerOf_(registerOf), machineAddress_(machineAddress), context_(context) {}
  // Not copied: nested evaluations point at the outermost one's bound flag.
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  // Runs the operations in order from the state: the final state, or the
  // first error, after which no operation is looked at.
  std::expected<State, std::string> run(State state, const XDwarfExpr<RefDIE>& expression) const {
    for (const auto& o : expression.ops)
      if (auto step = run(state, o); !step)
        return std::unexpected(std::move(step.error()));
    return state;
  }

private:
  evaluate_detail::Step run(State& state, const DW_OP<RefDIE>& o) const {
    using K = OpKind;
    namespace d = evaluate_detail;
    auto& stack = state._stack;
    // The literal and sized-constant forms run as DW_OP_consts and DW_OP_constu.
    if (d::kindIn(o.kind, K::DW_OP_lit0, K::DW_OP_lit31))
      return pushInteger(stack, static_cast<std::int64_t>(o.kind) -
                                    static_cast<std::int64_t>(K::DW_OP_lit0));
    if (d::kindIn(o.kind, K::DW_OP_const1u, K::DW_OP_const8u))
      return pushInteger(stack, static_cast<std::int64_t>(std::get<OpU64>(o.operands).value));
    if (d::kindIn(o.kind, K::DW_OP_const1s, K::DW_OP_const8s))
      return pushInteger(stack, std::get<OpS64>(o.operands).value);
    // The short register forms run as DW_OP_regx and DW_OP_bregx.
    if (d::kindIn(o.kind, K::DW_OP_reg0, K::DW_OP_reg31))
      return nameRegister(state, shortFormRegister(o.kind, K::DW_OP_reg0));
    if (d::kindIn(o.kind, K::DW_OP_breg0, K::DW_OP_breg31))
      return pushRegisterPlus(stack, shortFormRegister(o.kind, K::DW_OP_breg0),
                              std::get<OpInt>(o.operands).value);
    switch (o.kind) {
    case K::DW_OP_constu:
    case K::DW_OP_consts:
      return pushInteger(stack, common::lowInt64(std::get<OpInt>(o.operands).value));
    case K::DW_OP_addrx: return pushAddress(stack, std::get<OpAddress>(o.operands).value);
    case K::DW_OP_dup: return d::pick(stack, 0);
    case K::DW_OP_drop: return d::drop(stack);
    case K::DW_OP_pick: return d::pick(stack, std::get<OpU64>(o.operands).value);
    case K::DW_OP_over: return d::pick(stack, 1);
    case K::DW_OP_swap: return d::swap(stack);
    case K::DW_OP_rot: return d::rot(stack);
    case K::DW_OP_regx: return nameRegister(state, std::get<OpInt>(o.operands).value);
    case K::DW_OP_bregx: {
      const auto& operands = std::get<OpInt2>(o.operands);
      return pushRegisterPlus(stack, operands.first, operands.second);
    }
    case K::DW_OP_fbreg: return pushFrameBasePlus(stack, std::get<OpInt>(o.operands).value);
    case K::DW_OP_deref_size: return pushMemory(stack, std::get<OpU64>(o.operands).value);
    case K::DW_OP_call_frame_cfa: return pushCFA(stack);
    case K::DW_OP_piece: return closePiece(state, std::get<OpInt>(o.operands).value);
    case K::DW_OP_plus: return plus(stack);
    case K::DW_OP_minus: return minus(stack);
    case K::DW_OP_mul: return numericPair(stack, "mul", d::product, std::multiplies{});
    case K::DW_OP_div: return divide(stack);
    case K::DW_OP_mod: return modulo(stack);
    case K::DW_OP_and: return integerPair(stack, "and", d::bitAnd);
    case K::DW_OP_or: return integerPair(stack, "or", d::bitOr);
    case K::DW_OP_xor: return integerPair(stack, "xor", d::bitXor);
    case K::DW_OP_shl: return integerPair(stack, "shl", d::shiftLeft);
    case K::DW_OP_shr: return integerPair(stack, "shra", d::shiftRight);
    case K::DW_OP_shra: return integerPair(stack, "shra", d::shiftRightArithmetic);
    case K::DW_OP_abs: return absolute(stack);
    case K::DW_OP_neg: return negate(stack);
    case K::DW_OP_not: return complement(stack);
    case K::DW_OP_plus_uconst: return plusConstant(stack, std::get<OpInt>(o.operands).value);
    case K::DW_OP_convert: return convert(stack, std::get<OpOptRef<RefDIE>>(o.operands).ref);
    default: return std::unexpected(unsupportedOperation(o.kind));
    }
  }

  using Integral = debugger::expression::IntegralValue<R, T>;
  using Float = debugger::expression::FloatValue<T>;
  using Double = debugger::expression::DoubleValue<T>;
  using Address = debugger::expression::AddressValue<T>;

  // The two operands of a binary operation replaced by its result.
  static evaluate_detail::Step replaceTwo(std::vector<V>& stack,
                                          std::expected<V, std::string> result) {
    if (!result)
      return std::unexpected(std::move(result.error()));
    stack.pop_back();
    stack.back() = std::move(*result);
    return {};
  }

  // s op t of two integers (fitted to t's type), two floats or two doubles,
  // in t's type; any other pair is the operand-type error.
  template <typename FloatOperation>
  std::expected<V, std::string> numericResult(const V& s, const V& t, std::string_view operation,
                                              evaluate_detail::IntegerOperation integerOp,
                                              FloatOperation floatOp) const {
    if (const auto* ti = std::get_if<Integral>(&t))
      if (const auto* si = std::get_if<Integral>(&s))
        return Integral{std::nullopt, ti->type,
                        context_.typeValue(ti->type, integerOp(si->integer, ti->integer))};
    if (const auto* tf = std::get_if<Float>(&t))
      if (const auto* sf = std::get_if<Float>(&s))
        return Float{tf->type, floatOp(sf->number, tf->number)};
    if (const auto* td = std::get_if<Double>(&t))
      if (const auto* sd = std::get_if<Double>(&s))
        return Double{td->type, floatOp(sd->number, td->number)};
    return std::unexpected(illegalOperands(operation));
  }

  template <typename FloatOperation>
  evaluate_detail::Step numericPair(std::vector<V>& stack, std::string_view operation,
                                    evaluate_detail::IntegerOperation integerOp,
                                    FloatOperation floatOp) const {
    if (stack.size() < 2)
      return evaluate_detail::emptyStack();
    const auto n = stack.size();
    return replaceTwo(stack,
                      numericResult(stack[n - 2], stack[n - 1], operation, integerOp, floatOp));
  }

  // Bitwise operations and shifts: two integers only.
  evaluate_detail::Step integerPair(std::vector<V>& stack, std::string_view operation,
                                    evaluate_detail::IntegerOperation integerOp) const {
    if (stack.size() < 2)
      return evaluate_detail::emptyStack();
    const auto* t = std::get_if<Integral>(&stack.back());
    const auto* s = std::get_if<Integral>(&stack[stack.size() - 2]);
    if (t == nullptr || s == nullptr)
      return std::unexpected(illegalOperands(operation));
    return replaceTwo(stack,
                      V(Integral{std::nullopt, t->type,
                                 context_.typeValue(t->type, integerOp(s->integer, t->integer))}));
  }

  // An integer operand is an offset to the other, which keeps its kind,
  // type and register; otherwise two floats or two doubles.
  evaluate_detail::Step plus(std::vector<V>& stack) const {
    if (stack.size() < 2)
      return evaluate_detail::emptyStack();
    const V& t = stack.back();
    const V& s = stack[stack.size() - 2];
    if (const auto* ti = std::get_if<Integral>(&t))
      return replaceTwo(stack, offsetBy(s, ti->integer, "add"));
    if (const auto* si = std::get_if<Integral>(&s))
      return replaceTwo(stack, offsetBy(t, si->integer, "add"));
    return replaceTwo(stack, numericResult(s, t, "add", evaluate_detail::sum, std::plus{}));
  }

  // Two addresses give their distance as a plain integer; an integer on top
  // moves the entry below it; otherwise two floats or two doubles.
  evaluate_detail::Step minus(std::vector<V>& stack) const {
    if (stack.size() < 2)
      return evaluate_detail::emptyStack();
    const V& t = stack.back();
    const V& s = stack[stack.size() - 2];
    const auto* ta = std::get_if<Address>(&t);
    const auto* sa = std::get_if<Address>(&s);
    if (ta != nullptr && sa != nullptr)
      return replaceTwo(stack,
                        V(Integral{std::nullopt, context_.genericType,
                                   evaluate_detail::signedOf(sa->address._address._unAddress -
                                                             ta->address._address._unAddress)}));
    if (const auto* ti = std::get_if<Integral>(&t))
      return replaceTwo(stack, offsetBy(s, evaluate_detail::negated(ti->integer), "minus"));
    return replaceTwo(stack,
                      numericResult(s, t, "minus", evaluate_detail::difference, std::minus{}));
  }

  static std::expected<V, std::string> offsetBy(const V& base, std::int64_t offset,
                                                std::string_view operation) {
    auto moved = debugger::expression::addToValue(base, offset);
    if (!moved)
      return std::unexpected(illegalOperands(operation));
    return std::move(*moved);
  }

  // Two integers with a zero divisor fail; floating-point division does not.
  evaluate_detail::Step divide(std::vector<V>& stack) const {
    if (stack.size() >= 2)
      if (const auto* t = std::get_if<Integral>(&stack.back()))
        if (std::holds_alternative<Integral>(stack[stack.size() - 2]) && t->integer == 0)
          return std::unexpected(evaluatorError("division by zero"));
    return numericPair(stack, "div", evaluate_detail::quotient, std::divides{});
  }

  // Integers only, in the dividend's type and not fitted.
  evaluate_detail::Step modulo(std::vector<V>& stack) const {
    if (stack.size() < 2)
      return evaluate_detail::emptyStack();
    const auto* t = std::get_if<Integral>(&stack.back());
    const auto* s = std::get_if<Integral>(&stack[stack.size() - 2]);
    if (t == nullptr || s == nullptr)
      return std::unexpected(illegalOperands("mod"));
    if (t->integer == 0)
      return std::unexpected(evaluatorError("division by zero"));
    return replaceTwo(stack, V(Integral{std::nullopt, s->type,
                                        evaluate_detail::remainder(s->integer, t->integer)}));
  }

  // The unary operations replace the top in place, keeping its register.
  evaluate_detail::Step absolute(std::vector<V>& stack) const {
    if (stack.empty())
      return evaluate_detail::emptyStack();
    auto& t = stack.back();
    if (auto* i = std::get_if<Integral>(&t)) {
      if (i->integer < 0)
        i->integer = evaluate_detail::negated(i->integer);
    } else if (auto* f = std::get_if<Float>(&t)) {
      f->number = std::fabs(f->number);
    } else if (auto* d = std::get_if<Double>(&t)) {
      d->number = std::fabs(d->number);
    } else if (!std::holds_alternative<Address>(t)) {
      return std::unexpected(illegalOperands("abs"));
    }
    return {};
  }

  evaluate_detail::Step negate(std::vector<V>& stack) const {
    if (stack.empty())
      return evaluate_detail::emptyStack();
    auto& t = stack.back();
    if (auto* i = std::get_if<Integral>(&t))
      i->integer = context_.typeValue(i->type, evaluate_detail::negated(i->integer));
    else if (auto* f = std::get_if<Float>(&t))
      f->number = -f->number;
    else if (auto* d = std::get_if<Double>(&t))
      d->number = -d->number;
    else
      return std::unexpected(illegalOperands("neg"));
    return {};
  }

  // DW_OP_not reports its operand kinds under DW_OP_neg's name.
  evaluate_detail::Step complement(std::vector<V>& stack) const {
    if (stack.empty())
      return evaluate_detail::emptyStack();
    auto* i = std::get_if<Integral>(&stack.back());
    if (i == nullptr)
      return std::unexpected(illegalOperands("neg"));
    i->integer = context_.typeValue(i->type, ~i->integer);
    return {};
  }

  // The operand is taken modulo 2^64 as a signed offset.
  static evaluate_detail::Step plusConstant(std::vector<V>& stack, const common::Integer& n) {
    if (stack.empty())
      return evaluate_detail::emptyStack();
    auto moved = offsetBy(stack.back(), common::lowInt64(n), "plus_uconst");
    if (!moved)
      return std::unexpected(std::move(moved.error()));
    stack.back() = std::move(*moved);
    return {};
  }

  // Relabels the top with the referenced base type, or the generic type when
  // there is no reference or it names no type; nothing is converted.
  evaluate_detail::Step convert(std::vector<V>& stack, const std::optional<RefDIE>& ref) const {
    if (stack.empty())
      return evaluate_detail::emptyStack();
    std::optional<T> type = ref ? context_.lookupType(*ref) : std::nullopt;
    T relabelled = type ? std::move(*type) : context_.genericType;
    std::visit([&](auto& x) { x.type = std::move(relabelled); }, stack.back());
    return {};
  }

  static common::Integer shortFormRegister(OpKind kind, OpKind form0) {
    return common::integerFromInt64(static_cast<std::int64_t>(kind) -
                                    static_cast<std::int64_t>(form0));
  }

  // The register that a DWARF register number names, by its low 64 bits.
  std::expected<R, std::string> registerOfNumber(const common::Integer& number) const {
    const auto n = common::lowInt64(number);
    if (auto r = registerOf_(n))
      return std::move(*r);
    return std::unexpected(evaluatorError("unknown register number " + std::to_string(n)));
  }

  std::expected<V, std::string> readRegister(const R& r) const {
    auto v = context_.registerValue(r);
    if (!v)
      return std::unexpected(evaluatorError(v.error()));
    return v;
  }

  // Pushes base + offset; a base that cannot be added to fails the operation.
  static evaluate_detail::Step pushSum(std::vector<V>& stack, const V& base, std::int64_t offset,
                                       std::string_view operation) {
    auto sum = debugger::expression::addToValue(base, offset);
    if (!sum)
      return std::unexpected(illegalOperands(operation));
    stack.push_back(std::move(*sum));
    return {};
  }

  // DW_OP_regx: the register is named, not read; a pending one is replaced.
  evaluate_detail::Step nameRegister(State& state, const common::Integer& number) const {
    auto r = registerOfNumber(number);
    if (!r)
      return std::unexpected(std::move(r.error()));
    state._locReg = std::move(*r);
    return {};
  }

  // DW_OP_piece closes the pending register into a piece of that many bytes;
  // without one it is a piece of memory, which the evaluator does not compose.
  static evaluate_detail::Step closePiece(State& state, const common::Integer& size) {
    if (!state._locReg)
      return std::unexpected(unsupportedOperation(OpKind::DW_OP_piece));
    state._locDesc.push_back(LocReg<R>{common::lowInt64(size), std::move(*state._locReg)});
    state._locReg.reset();
    return {};
  }

  evaluate_detail::Step pushRegisterPlus(std::vector<V>& stack, const common::Integer& number,
                                         const common::Integer& offset) const {
    auto r = registerOfNumber(number);
    if (!r)
      return std::unexpected(std::move(r.error()));
    const auto content = readRegister(*r);
    if (!content)
      return std::unexpected(content.error());
    return pushSum(stack, *content, common::lowInt64(offset), "bregx");
  }

  evaluate_detail::Step pushFrameBasePlus(std::vector<V>& stack,
                                          const common::Integer& offset) const {
    const auto base = frameBase();
    if (!base)
      return std::unexpected(base.error());
    return pushSum(stack, *base, common::lowInt64(offset), "fbreg");
  }

  // The function's frame base, evaluated anew: the top of what its expression
  // leaves; pieces it composes are dropped. A register location is no base.
  std::expected<V, std::string> frameBase() const {
    const std::optional<XDIE<RefDIE>> entry = context_.func ? context_.func() : std::nullopt;
    const auto* function = entry ? std::get_if<DIE_SubProgram<RefDIE>>(&*entry) : nullptr;
    if (function == nullptr || !function->_sub_program_framebase)
      return std::unexpected(evaluatorError("function frame base not defined"));
    const auto end = runNested(State{}, *function->_sub_program_framebase);
    if (!end)
      return std::unexpected(end.error());
    if (end->_locReg)
      return std::unexpected("nested DWARF expression returns location, not value");
    return topOf(*end);
  }

  evaluate_detail::Step pushMemory(std::vector<V>& stack, std::uint64_t count) const {
    if (stack.empty())
      return evaluate_detail::emptyStack();
    const V x = std::move(stack.back());
    stack.pop_back();
    const auto address = evaluate_detail::targetAddress(x);
    if (!address)
      return std::unexpected(illegalOperands("deref_size"));
    // The count is the callback's to bound; its error text is final as given.
    const auto word = context_.readMemory(*address, static_cast<std::int64_t>(count));
    if (!word)
      return std::unexpected(word.error());
    return pushInteger(stack, *word);
  }

  evaluate_detail::Step pushCFA(std::vector<V>& stack) const {
    const typename EvalContextDWARF<R, T>::NestedEvaluator nested =
        [this](const std::vector<V>& initial, const XDwarfExpr<RefDIE>& expression) {
          return evaluateNested(initial, expression);
        };
    const auto row = context_.lookupRowCFI(nested);
    // The bound met below ends every evaluation around it with its own text,
    // whatever the row lookup made of the nested error.
    if (*boundReached_)
      return std::unexpected(tooDeep());
    if (!row)
      return std::unexpected(evaluatorError(row.error()));
    if (!*row || !(*row)->_cfa)
      return std::unexpected(evaluatorError("unable to determine CFA"));
    return std::visit(common::overloaded{
                          [&](const CFA_Value<V>& rule) -> evaluate_detail::Step {
                            stack.push_back(rule.value);
                            return {};
                          },
                          [&](const CFA_RegDisp<R>& rule) -> evaluate_detail::Step {
                            const auto content = readRegister(rule.reg);
                            if (!content)
                              return std::unexpected(content.error());
                            return pushSum(stack, *content, rule.displacement, "call_frame_cfa");
                          },
                      },
                      *(*row)->_cfa);
  }

  // The evaluator handed to the row lookup: the top of what the expression
  // leaves from the initial stack (top first); a location is no value.
  std::expected<V, std::string> evaluateNested(const std::vector<V>& initial,
                                               const XDwarfExpr<RefDIE>& expression) const {
    const auto end =
        runNested(State{{initial.rbegin(), initial.rend()}, std::nullopt, {}}, expression);
    if (!end)
      return std::unexpected(end.error());
    if (end->_locReg)
      return std::unexpected(evaluatorError("location register without size"));
    if (!end->_locDesc.empty())
      return std::unexpected(evaluatorError("CFA expecting a value result"));
    return topOf(*end);
  }

  // What a nested evaluation answers: the top of its final stack.
  static std::expected<V, std::string> topOf(const State& end) {
    if (end._stack.empty())
      return evaluate_detail::emptyStack();
    return end._stack.back();
  }

  static std::string tooDeep() { return evaluatorError("nested expressions too deep"); }

  // Runs an expression one level deeper, in a state of its own.
  std::expected<State, std::string> runNested(State start,
                                              const XDwarfExpr<RefDIE>& expression) const {
    if (depth_ == maxNestedEvaluations) {
      *boundReached_ = true;
      return std::unexpected(tooDeep());
    }
    return Evaluation(*this, Nested{}).run(std::move(start), expression);
  }

  evaluate_detail::Step pushInteger(std::vector<V>& stack, std::int64_t n) const {
    stack.push_back(
        debugger::expression::IntegralValue<R, T>{std::nullopt, context_.genericType, n});
    return {};
  }

  evaluate_detail::Step pushAddress(std::vector<V>& stack, MachineAddress a) const {
    const auto address = machineAddress_(a);
    if (!address)
      return std::unexpected(evaluatorError("cannot look up machine address"));
    stack.push_back(
        debugger::expression::AddressValue<T>{debugger::expression::voidPointer<T>(), *address});
    return {};
  }

  struct Nested {};
  Evaluation(const Evaluation& outer, Nested)
      : registerOf_(outer.registerOf_), machineAddress_(outer.machineAddress_),
        context_(outer.context_), depth_(outer.depth_ + 1), boundReached_(outer.boundReached_) {}

  const RegisterNumbering<R>& registerOf_;
  const MachineAddressLookup& machineAddress_;
  const EvalContextDWARF<R, T>& context_;
  // How many evaluations this one is nested in.
  int depth_ = 0;
  // Set when an evaluation nested in the outermost one met the bound.
  mutable bool ownBoundReached_ = false;
  bool* boundReached_ = &ownBoundReached_;
};

// Runs the expression from the initial stack (top first) and forms its result.
// The context fixes R and T, so the callables and the stack may be of any
// form that converts.
template <typename R, typename T>
std::expected<Result<R, T>, std::string>
evaluate(const std::type_identity_t<RegisterNumbering<R>>& registerOf,
         const MachineAddressLookup& machineAddress, const EvalContextDWARF<R, T>& context,
         const std::type_identity_t<std::vector<EvalValue<R, T>>>& initialStack,
         const XDwarfExpr<RefDIE>& expression) {
  ExprState<R, T> start{{initialStack.rbegin(), initialStack.rend()}, std::nullopt, {}};
  const auto end =
      Evaluation<R, T>(registerOf, machineAddress, context).run(std::move(start), expression);
  if (!end)
    return std::unexpected(end.error());
  return formResult(*end);
}

} // namespace vornale::file::dwarf
