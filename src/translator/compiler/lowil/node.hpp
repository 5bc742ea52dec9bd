#pragma once
// The nodes of the low-level instruction stream: target instructions and
// explicit control transfers in the blocks of a control-flow graph, with
// the queries later passes ask of them (successors, explicit jump targets,
// the fall-through exit and its replacement, the debug context, the
// instruction of an instruction node).
//
// The nodes know no target. One traits parameter T names the target's
// types:
//   T::DebugContext  the context every node carries (built with no
//                    arguments it is the unknown context)
//   T::RegClassKey   the key of an inline assembly slice's resources
//   T::Instruction   a target instruction
//   T::CallOperand   what names the target of a call or function jump
//   T::Condition     a branch condition
//   T::LibRoutine    a run-time library routine
//   T::Register      a target register
//   T::FunctionDecl  the back end's function declaration
//
// Nodes are values: a constructor stores its fields as given and checks
// nothing. The alternative holding a block's label is also called Label, so
// code here writes compiler::Label for the label type.

#include "common/base_types.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/lowil/inline_assembler/data.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::lowil {

template <typename T>
concept NodeTypes = requires {
  typename T::DebugContext;
  typename T::RegClassKey;
  typename T::Instruction;
  typename T::CallOperand;
  typename T::Condition;
  typename T::LibRoutine;
  typename T::Register;
  typename T::FunctionDecl;
};

template <typename F> struct CallInfo {
  // The type of the called function.
  QualType callInfoQT;
  std::optional<F> callFunDecl;
  // The size of the call's parameters in bytes.
  common::StorageSize callParamSize;
};

template <NodeTypes T> using DctxOf = typename T::DebugContext;
template <NodeTypes T> using InstrOf = typename T::Instruction;
template <NodeTypes T> using CallInfoOf = CallInfo<typename T::FunctionDecl>;
template <NodeTypes T> using ResourcesOf = AssemblySliceResources<typename T::RegClassKey>;
// The instruction built for a given target address.
template <NodeTypes T> using InstrAt = std::function<InstrOf<T>(const expr::Expr&)>;
// The instruction built for a given call operand.
template <NodeTypes T> using InstrFor = std::function<InstrOf<T>(const typename T::CallOperand&)>;

// Middle nodes.
template <NodeTypes T> struct Ins {
  DctxOf<T> dctx;
  InstrOf<T> instruction;
};
template <NodeTypes T> struct DeadIns {
  DctxOf<T> dctx;
  std::set<typename T::Register> registers;
};

// First nodes.
template <NodeTypes T> struct Label {
  DctxOf<T> dctx;
  compiler::Label label;
};
template <NodeTypes T> struct Label0 {
  DctxOf<T> dctx;
  compiler::Label label;
};

// Last nodes.
template <NodeTypes T> struct Jump {
  DctxOf<T> dctx;
  compiler::Label target;
};
template <NodeTypes T> struct Jump0 {
  DctxOf<T> dctx;
  compiler::Label target;
};
// A jump to a label outside this graph.
template <NodeTypes T> struct JumpOut {
  DctxOf<T> dctx;
  compiler::Label target;
};
template <NodeTypes T> struct CondJump {
  DctxOf<T> dctx;
  typename T::Condition condition;
  compiler::Label taken;
  compiler::Label notTaken;
};
template <NodeTypes T> struct CondJumpInstr {
  DctxOf<T> dctx;
  InstrAt<T> instruction;
  compiler::Label taken;
  compiler::Label notTaken;
};
template <NodeTypes T> struct Call {
  DctxOf<T> dctx;
  InstrFor<T> instruction;
  typename T::CallOperand operand;
  std::optional<CallInfoOf<T>> callInfo;
  // Where execution continues after the call.
  std::optional<compiler::Label> returnLabel;
};
// A jump to a function that does not come back here.
template <NodeTypes T> struct JumpFun {
  DctxOf<T> dctx;
  InstrFor<T> instruction;
  typename T::CallOperand operand;
  std::optional<CallInfoOf<T>> callInfo;
};
template <NodeTypes T> struct LibCall {
  DctxOf<T> dctx;
  typename T::LibRoutine routine;
  std::optional<CallInfoOf<T>> callInfo;
  std::optional<compiler::Label> returnLabel;
};
template <NodeTypes T> struct LibJump {
  DctxOf<T> dctx;
  typename T::LibRoutine routine;
};
template <NodeTypes T> struct FunctionExit {
  DctxOf<T> dctx;
  InstrOf<T> instruction;
};
template <NodeTypes T> struct Switch {
  DctxOf<T> dctx;
  std::optional<typename T::LibRoutine> routine;
  XSwitchData<compiler::Label> switchData;
};
// The External transfers come from inline assembly: their targets lie
// outside the graph, and only their continuations are graph labels.
template <NodeTypes T> struct ExternalJump {
  DctxOf<T> dctx;
  InstrOf<T> instruction;
  ResourcesOf<T> resources;
};
template <NodeTypes T> struct ExternalCondJump {
  DctxOf<T> dctx;
  typename T::Condition condition;
  InstrOf<T> instruction;
  ResourcesOf<T> resources;
  compiler::Label continuation;
};
template <NodeTypes T> struct ExternalCondJumpInstr {
  DctxOf<T> dctx;
  InstrAt<T> instruction;
  expr::Expr address;
  ResourcesOf<T> resources;
  compiler::Label continuation;
};
template <NodeTypes T> struct ExternalCall {
  DctxOf<T> dctx;
  InstrOf<T> instruction;
  ResourcesOf<T> resources;
  compiler::Label continuation;
};

template <NodeTypes T> using MiddleNode = std::variant<Ins<T>, DeadIns<T>>;
template <NodeTypes T> using FirstNode = std::variant<Label<T>, Label0<T>>;
template <NodeTypes T>
using LastNode =
    std::variant<Jump<T>, Jump0<T>, JumpOut<T>, CondJump<T>, CondJumpInstr<T>, Call<T>, JumpFun<T>,
                 LibCall<T>, LibJump<T>, FunctionExit<T>, Switch<T>, ExternalJump<T>,
                 ExternalCondJump<T>, ExternalCondJumpInstr<T>, ExternalCall<T>>;
// Every alternative, in the order of their indices.
template <NodeTypes T>
using Node = std::variant<Ins<T>, DeadIns<T>, Label<T>, Label0<T>, Jump<T>, Jump0<T>, JumpOut<T>,
                          CondJump<T>, CondJumpInstr<T>, Call<T>, JumpFun<T>, LibCall<T>,
                          LibJump<T>, FunctionExit<T>, Switch<T>, ExternalJump<T>,
                          ExternalCondJump<T>, ExternalCondJumpInstr<T>, ExternalCall<T>>;

namespace node_detail {

// The unmatched-case failure of an operation of this module.
[[noreturn]] void unmatched(std::string_view operation);
// The internal error "setFallThrough NAME" of a node without a fall-through.
[[noreturn]] void noFallThrough(std::string_view node);

template <typename S, template <typename> class A> inline constexpr bool is = false;
template <NodeTypes T, template <typename> class A> inline constexpr bool is<A<T>, A> = true;

} // namespace node_detail

// Every graph label to which control can pass from an exit node.
template <NodeTypes T> std::vector<compiler::Label> successors(const LastNode<T>& node) {
  using namespace node_detail;
  return std::visit(
      [](const auto& n) -> std::vector<compiler::Label> {
        using S = std::remove_cvref_t<decltype(n)>;
        if constexpr (is<S, Jump> || is<S, Jump0>)
          return {n.target};
        else if constexpr (is<S, CondJump> || is<S, CondJumpInstr>)
          return {n.taken, n.notTaken};
        else if constexpr (is<S, Call> || is<S, LibCall>) {
          if (n.returnLabel)
            return {*n.returnLabel};
          return {};
        } else if constexpr (is<S, Switch>)
          return switchLabels(n.switchData);
        else if constexpr (is<S, ExternalCondJump> || is<S, ExternalCondJumpInstr> ||
                           is<S, ExternalCall>)
          return {n.continuation};
        else
          return {};
      },
      node);
}

// The targets an explicit jump reaches, the fall-through left out.
template <NodeTypes T> std::vector<compiler::Label> jumpSuccessors(const LastNode<T>& node) {
  using namespace node_detail;
  return std::visit(
      [](const auto& n) -> std::vector<compiler::Label> {
        using S = std::remove_cvref_t<decltype(n)>;
        if constexpr (is<S, Jump> || is<S, Jump0>)
          return {n.target};
        else if constexpr (is<S, CondJump> || is<S, CondJumpInstr>)
          return {n.taken};
        else if constexpr (is<S, Switch>)
          return switchLabels(n.switchData);
        else
          return {};
      },
      node);
}

// Where execution continues when the node does not jump.
template <NodeTypes T> std::optional<compiler::Label> fallThroughExit(const LastNode<T>& node) {
  using namespace node_detail;
  return std::visit(
      [](const auto& n) -> std::optional<compiler::Label> {
        using S = std::remove_cvref_t<decltype(n)>;
        if constexpr (is<S, CondJump> || is<S, CondJumpInstr>)
          return n.notTaken;
        else if constexpr (is<S, Call> || is<S, LibCall>)
          return n.returnLabel;
        else if constexpr (is<S, ExternalCondJump> || is<S, ExternalCondJumpInstr> ||
                           is<S, ExternalCall>)
          return n.continuation;
        else
          return std::nullopt;
      },
      node);
}

// The node with its fall-through replaced. A call's return label may go;
// the other continuations are required, and nodes that never fall through
// refuse.
template <NodeTypes T>
LastNode<T> setFallThrough(LastNode<T> node, std::optional<compiler::Label> label) {
  using namespace node_detail;
  std::visit(
      [&label](auto& n) {
        using S = std::remove_cvref_t<decltype(n)>;
        if constexpr (is<S, Call> || is<S, LibCall>)
          n.returnLabel = label;
        else if constexpr (is<S, CondJump> || is<S, CondJumpInstr>) {
          if (!label)
            unmatched("setFallThrough");
          n.notTaken = *label;
        } else if constexpr (is<S, ExternalCondJump> || is<S, ExternalCondJumpInstr> ||
                             is<S, ExternalCall>) {
          if (!label)
            unmatched("setFallThrough");
          n.continuation = *label;
        } else if constexpr (is<S, FunctionExit>)
          unmatched("setFallThrough");
        else if constexpr (is<S, Jump>)
          noFallThrough("Jump");
        else if constexpr (is<S, Jump0>)
          noFallThrough("Jump0");
        else if constexpr (is<S, JumpOut>)
          noFallThrough("JumpOut");
        else if constexpr (is<S, JumpFun>)
          noFallThrough("JumpFun");
        else if constexpr (is<S, LibJump>)
          noFallThrough("LibJump");
        else if constexpr (is<S, Switch>)
          noFallThrough("Switch");
        else {
          static_assert(is<S, ExternalJump>);
          noFallThrough("ExternalJump");
        }
      },
      node);
  return node;
}

// The debug context of a node of any shape, and the node with it replaced.
template <typename S>
concept HasContext = requires(const S& n) {
  n.dctx;
};

template <HasContext... Ns> const auto& dctxNode(const std::variant<Ns...>& node) {
  return std::visit(
      [](const auto& n) -> const auto& { return n.dctx; }, node);
}
template <HasContext... Ns, typename D>
std::variant<Ns...> dctxNodeSet(std::variant<Ns...> node, D dctx) {
  std::visit([&dctx](auto& n) { n.dctx = std::move(dctx); }, node);
  return node;
}

// A field read and written as one pair.
template <typename S, typename A> struct Lens {
  std::function<A(const S&)> get;
  std::function<S(S, A)> set;
};

template <NodeTypes T> Lens<Node<T>, DctxOf<T>> dctxLens() {
  return {[](const Node<T>& n) { return dctxNode(n); },
          [](Node<T> n, DctxOf<T> d) { return dctxNodeSet(std::move(n), std::move(d)); }};
}

// The instruction of an Ins node.
template <NodeTypes T> const InstrOf<T>& unIns(const MiddleNode<T>& node) {
  if (const auto* ins = std::get_if<Ins<T>>(&node))
    return ins->instruction;
  node_detail::unmatched("unIns");
}

} // namespace vornale::translator::compiler::lowil

namespace vornale::translator::compiler {

template <lowil::NodeTypes T> struct NodeTraits<lowil::Node<T>> {
  using First = lowil::FirstNode<T>;
  using Middle = lowil::MiddleNode<T>;
  using Last = lowil::LastNode<T>;

  static Label entryLabel(const First& node) {
    return std::visit([](const auto& n) { return n.label; }, node);
  }
  static std::vector<Label> successors(const Last& node) { return lowil::successors<T>(node); }
  static First labelNode(Label label) { return lowil::Label<T>{lowil::DctxOf<T>{}, label}; }
  static Last branchNode(Label label) { return lowil::Jump<T>{lowil::DctxOf<T>{}, label}; }
};

} // namespace vornale::translator::compiler
