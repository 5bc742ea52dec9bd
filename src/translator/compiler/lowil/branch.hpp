#pragma once
// How a target emits the control transfers of the low-level instruction
// stream. A transfer has several forms, its spans, whose reach may be
// limited; the target's Branch record names the shortest span of an exit
// node and the span after a given one, each with its reach test, and builds
// the instructions of a span for each kind of transfer. Also the reach test
// of a signed displacement field and that of a form that reaches
// everywhere.
//
// One traits parameter T names the target's types:
//   T::DebugContext, T::RegClassKey, T::Condition, T::LibRoutine,
//   T::Register, T::FunctionDecl  as for the nodes
//   T::Instruction<O>             the instruction form over operand O
//   T::ILOperand                  the operand of the low-level stream
//   T::AsmOperand                 the operand of emitted instructions
//   T::InstrInfo                  the target's low-level optimiser hooks

#include "common/base_types.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/lowil/node.hpp"

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::lowil {

template <typename T>
concept BranchTypes = requires {
  typename T::DebugContext;
  typename T::RegClassKey;
  typename T::template Instruction<typename T::ILOperand>;
  typename T::template Instruction<typename T::AsmOperand>;
  typename T::Condition;
  typename T::ILOperand;
  typename T::AsmOperand;
  typename T::LibRoutine;
  typename T::Register;
  typename T::FunctionDecl;
  typename T::InstrInfo;
};

// The node types of the exit nodes a Branch record reads: instructions
// over the stream's operands, which are also the call operands.
template <BranchTypes T> struct ExitNodeTypes {
  using DebugContext = typename T::DebugContext;
  using RegClassKey = typename T::RegClassKey;
  using Instruction = typename T::template Instruction<typename T::ILOperand>;
  using CallOperand = typename T::ILOperand;
  using Condition = typename T::Condition;
  using LibRoutine = typename T::LibRoutine;
  using Register = typename T::Register;
  using FunctionDecl = typename T::FunctionDecl;
};

// A span names one form of a branch to the target.
using Span = std::int64_t;
// Whether a form reaches the target address (second) from the branch
// address (first).
using ReachTest = std::function<bool(std::int64_t, std::int64_t)>;

// The instructions of one emitted branch, over the instruction form I, the
// assembled operand A and the library routine Lib.
template <template <typename> class I, typename A> struct Single { I<A> instruction; };
// The branch goes through a library routine.
template <template <typename> class I, typename A, typename Lib> struct LibSequence {
  Lib routine;
  std::vector<I<A>> instructions;
};
// A branch, built for an address, over the jump that follows it.
template <template <typename> class I, typename A> struct BranchOverJump {
  std::function<I<A>(const expr::Expr&)> branch;
  I<A> jump;
};
template <template <typename> class I, typename A> struct UninvertedBranchOverJump {
  std::function<I<A>(const expr::Expr&)> first;
  std::function<I<A>(const expr::Expr&)> second;
  I<A> jump;
};
template <template <typename> class I, typename A, typename Lib>
using BranchStyle = std::variant<Single<I, A>, LibSequence<I, A, Lib>, BranchOverJump<I, A>,
                                 UninvertedBranchOverJump<I, A>>;

template <BranchTypes T> struct Branch {
  template <typename O> using I = typename T::template Instruction<O>;
  using ILInstr = I<typename T::ILOperand>;
  using AsmInstr = I<typename T::AsmOperand>;
  using ILOp = typename T::ILOperand;
  using Style =
      BranchStyle<T::template Instruction, typename T::AsmOperand, typename T::LibRoutine>;
  using Exit = LastNode<ExitNodeTypes<T>>;
  using Conversion = std::function<typename T::AsmOperand(const ILOp&)>;
  using InstrAt = std::function<ILInstr(const expr::Expr&)>;
  using InstrFor = std::function<ILInstr(const ILOp&)>;
  using SpanChoice = std::pair<Span, ReachTest>;

  std::function<SpanChoice(const typename T::InstrInfo&, const Exit&)> shortestSpan;
  std::function<SpanChoice(Span, const Exit&)> nextSpan;
  std::function<Style(Span, const expr::Expr&)> jump;
  std::function<Style(Span, const typename T::Condition&, const expr::Expr&)> condJump;
  std::function<Style(Span, const InstrAt&, const Conversion&, const expr::Expr&)> condJumpInstr;
  // The last argument gives the instructions that store the addresses at
  // the given size.
  std::function<Style(
      Span, const InstrFor&, const Conversion&, const ILOp&,
      const std::function<std::vector<AsmInstr>(common::BitSize, const std::vector<expr::Expr>&)>&)>
      call;
  std::function<Style(Span, const InstrFor&, const Conversion&, const ILOp&)> jumpFun;
  std::function<Style(Span, const expr::Expr&)> libCall;
  std::function<Style(Span, const Conversion&, const ILInstr&)> externalJump;
  std::function<Style(Span, const typename T::Condition&, const Conversion&, const ILInstr&)>
      externalCondJump;
  std::function<Style(Span, const Conversion&, const InstrAt&, const expr::Expr&)>
      externalCondJumpInstr;
  std::function<Style(Span, const Conversion&, const ILInstr&)> externalCall;
};

namespace branch_detail {
[[noreturn]] void negativeWidth(std::int64_t width);
} // namespace branch_detail

// Whether a signed displacement field of `width` bits holds the distance
// from `from` + `adjust` to `to`, the arithmetic wrapping as the machine's
// does. A width of the type's size or more holds no displacement; width 0
// is width 1.
template <std::signed_integral A> bool inRange(int width, A adjust, A from, A to) {
  using U = std::make_unsigned_t<A>;
  if (width < 0)
    branch_detail::negativeWidth(width);
  const int bits = std::numeric_limits<U>::digits;
  // (2^width - 1) >> 1, computed without shifting by the type's size.
  A m = -1;
  if (width < bits)
    m = static_cast<A>((U{1} << (width == 0 ? 0 : width - 1)) - 1);
  const auto d =
      static_cast<A>(static_cast<U>(to) - (static_cast<U>(from) + static_cast<U>(adjust)));
  return static_cast<A>(~m) <= d && d <= m;
}

// The reach test of a form that reaches every address.
inline bool alwaysInRange(std::int64_t, std::int64_t) { return true; }

} // namespace vornale::translator::compiler::lowil
