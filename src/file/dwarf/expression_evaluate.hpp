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

#include "debugger/address.hpp"
#include "debugger/expression/data.hpp"
#include "file/dwarf/cfi_data.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/expression.hpp"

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
  // The entry of the function in whose frame the expression is evaluated.
  std::optional<XDIE<RefDIE>> func;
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
    default: return std::unexpected(unsupportedOperation(o.kind));
    }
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

  const RegisterNumbering<R>& registerOf_;
  const MachineAddressLookup& machineAddress_;
  const EvalContextDWARF<R, T>& context_;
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
