#pragma once
// The code generator's trees and what instruction selection asks of them.
//
// A tree node carries a payload and has no, one or two children; in the code
// generator's trees the payload is an operator (NodeLabel) and an Attribute:
// what the operator needs beyond its operands (the node's C type, a
// constant, a variable, a frame reference, a label, a register, a call, a
// switch ...). Here are the trees, the attributes with the queries and
// updates applied to them, the mappings over payloads and variables, the
// keys by which rewrite rules match leaves and terminals, and the drawn and
// one-line printed forms of trees and attributes.
//
// The module fixes no target: the register-class key K, the register Reg,
// the target register R (an enumeration; the type of the stack frames) and
// the variable V are the target's. Trees and attributes are values: every
// operation returns a new value. They have no equality; the keys have
// equality, a total order and printed forms.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/options/qualifier.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/register_variable.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/comparison.hpp"
#include "translator/compiler/il/intrinsic_code.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/lowil/inline_assembler/data.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

// ---------------------------------------------------------------------------
// Trees

template <typename P> class TreeNode;

template <typename P> struct Binary {
  P payload;
  TreeNode<P> left;
  TreeNode<P> right;
};
template <typename P> struct Unary {
  P payload;
  TreeNode<P> child;
};
// A leaf.
template <typename P> struct Nullary { P payload; };

template <typename P> using TreeShape = std::variant<Binary<P>, Unary<P>, Nullary<P>>;

// A node: a handle to a shared, immutable shape. Copies are cheap. The last
// owner of a node releases it without recursion, so that a tree of any
// depth can be dropped on an ordinary thread stack.
template <typename P> class TreeNode {
public:
  template <typename Shape>
  requires std::is_constructible_v<TreeShape<P>, Shape &&> TreeNode(Shape&& shape)
      : shape_(std::make_shared<TreeShape<P>>(std::forward<Shape>(shape))) {}

  TreeNode(const TreeNode&) = default;
  TreeNode(TreeNode&&) noexcept = default;
  TreeNode& operator=(const TreeNode&) = default;
  TreeNode& operator=(TreeNode&&) noexcept = default;
  ~TreeNode() {
    if (shape_ && shape_.use_count() == 1)
      release(std::move(shape_));
  }

  const TreeShape<P>& shape() const { return *shape_; }

private:
  static void release(std::shared_ptr<TreeShape<P>> shape);

  std::shared_ptr<TreeShape<P>> shape_;
};

// The last owner takes the children with children of their own out of each
// shape it frees and frees them in turn from a work list; leaves go at once.
template <typename P> void TreeNode<P>::release(std::shared_ptr<TreeShape<P>> shape) {
  std::vector<std::shared_ptr<TreeShape<P>>> pending;
  const auto takeOut = [&](TreeNode& child) {
    if (child.shape_ && child.shape_.use_count() == 1 &&
        !std::holds_alternative<Nullary<P>>(*child.shape_))
      pending.push_back(std::move(child.shape_));
  };
  while (shape) {
    // A single owner has no other copy to race with: its children may go.
    if (shape.use_count() == 1)
      std::visit(common::overloaded{[&](Binary<P>& n) {
                                      takeOut(n.left);
                                      takeOut(n.right);
                                    },
                                    [&](Unary<P>& n) { takeOut(n.child); }, [](Nullary<P>&) {}},
                 *shape);
    shape.reset();
    if (!pending.empty()) {
      shape = std::move(pending.back());
      pending.pop_back();
    }
  }
}

// A tree: its root node and a context that travels with it, stored and
// handed back here and never looked into.
template <typename P, typename C> struct Tree {
  TreeNode<P> _rootNode;
  C _rootContext;
};

template <typename P, typename C> const TreeNode<P>& rootNode(const Tree<P, C>& tree) {
  return tree._rootNode;
}
// The tree with its root replaced by f of it.
template <typename P, typename C, typename F> Tree<P, C> rootNode(const Tree<P, C>& tree, F&& f) {
  return {f(tree._rootNode), tree._rootContext};
}
template <typename P, typename C> const C& rootContext(const Tree<P, C>& tree) {
  return tree._rootContext;
}
// The tree with its context replaced by f of it.
template <typename P, typename C, typename F>
Tree<P, C> rootContext(const Tree<P, C>& tree, F&& f) {
  return {tree._rootNode, f(tree._rootContext)};
}

// The node's payload, whatever its shape.
template <typename P> const P& nodeData(const TreeNode<P>& node) {
  return std::visit([](const auto& n) -> const P& { return n.payload; }, node.shape());
}

// The node of the same shape with every payload, the node's and all its
// descendants', replaced by f of it. f sees the payloads in pre-order (a
// node before its children, left before right); the tree is walked from a
// work list, so that trees of any depth are mapped.
template <typename F, typename P>
auto mapNode(F&& f, const TreeNode<P>& node) -> TreeNode<std::invoke_result_t<F&, const P&>> {
  using Q = std::invoke_result_t<F&, const P&>;
  struct Step {
    const TreeNode<P>* node;
    // Present once the node's payload is mapped and its children wait.
    std::optional<Q> mapped;
  };
  std::vector<Step> work{{&node, std::nullopt}};
  std::vector<TreeNode<Q>> built;
  while (!work.empty()) {
    Step step = std::move(work.back());
    work.pop_back();
    const TreeShape<P>& shape = step.node->shape();
    if (!step.mapped) {
      Q payload = f(nodeData(*step.node));
      if (std::holds_alternative<Nullary<P>>(shape)) {
        built.push_back(Nullary<Q>{std::move(payload)});
        continue;
      }
      work.push_back({step.node, std::move(payload)});
      if (const auto* binary = std::get_if<Binary<P>>(&shape)) {
        work.push_back({&binary->right, std::nullopt});
        work.push_back({&binary->left, std::nullopt});
      } else
        work.push_back({&std::get<Unary<P>>(shape).child, std::nullopt});
      continue;
    }
    if (std::holds_alternative<Binary<P>>(shape)) {
      TreeNode<Q> right = std::move(built.back());
      built.pop_back();
      TreeNode<Q> left = std::move(built.back());
      built.pop_back();
      built.push_back(Binary<Q>{std::move(*step.mapped), std::move(left), std::move(right)});
    } else {
      TreeNode<Q> child = std::move(built.back());
      built.pop_back();
      built.push_back(Unary<Q>{std::move(*step.mapped), std::move(child)});
    }
  }
  return std::move(built.back());
}

// The node with each child replaced by what the action makes of it, left
// before right, the payload kept; a leaf comes back as itself and the
// action is not run. A failure of the action on the left child leaves the
// right one untouched.
template <typename P, typename F>
TreeNode<P> traverseChildren(const TreeNode<P>& node, F&& action) {
  return std::visit(
      common::overloaded{[&](const Binary<P>& n) -> TreeNode<P> {
                           TreeNode<P> left = action(n.left);
                           TreeNode<P> right = action(n.right);
                           return Binary<P>{n.payload, std::move(left), std::move(right)};
                         },
                         [&](const Unary<P>& n) -> TreeNode<P> {
                           return Unary<P>{n.payload, action(n.child)};
                         },
                         [&](const Nullary<P>&) -> TreeNode<P> { return node; }},
      node.shape());
}

// ---------------------------------------------------------------------------
// Frame references

// What a frame-offset attribute refers to: a parameter pushed for a call,
// or a frame variable with its reference identity (stored, never read here)
// and its scale.
struct CallParam {};
template <typename V> struct FrameVar {
  V variable;
  il::RefIdent refIdent;
  std::int64_t scale;
};
template <typename V> using FrameElement = std::variant<CallParam, FrameVar<V>>;

// An offset into a stack frame.
struct FrameOffset {
  std::int64_t offset;
};

// The two expressions of a frame reference, from the function's frames.
template <typename R>
using FrameOffsetFunction = std::function<std::pair<expr::Expr, expr::Expr>(const StackFrames<R>&)>;

// ---------------------------------------------------------------------------
// Node attributes, in declaration order; qt is the node's C type.

// A node that needs only its type (the alternative that shares its name
// with the attribute type, which C++ cannot express).
struct AttrTypeOnly {
  QualType qt;
};
// A constant.
struct AttrValue {
  QualType qt;
  expr::Expr value;
};
// A static variable and the expression that refers to it.
template <typename V> struct AttrStaticVar {
  QualType qt;
  V variable;
  expr::Expr reference;
};
// A reference into the stack frame: its expressions are what the offset
// function gives for the function's frames.
template <typename R, typename V> struct AttrFrameOffset {
  QualType qt;
  FrameElement<V> element;
  FrameOffsetFunction<R> offset;
};
// A basic-block label.
struct AttrLabel {
  QualType qt;
  Label label;
};
// A branch target and the label where execution falls through.
struct AttrLabel2 {
  QualType qt;
  Label label;
  Label fallThrough;
};
// A register variable and, when known, the number of its register class.
template <typename V> struct AttrRegVar {
  QualType qt;
  V variable;
  std::int64_t scale;
  std::optional<std::int64_t> regClass;
};
// A function named by its declaration.
struct AttrFun {
  QualType qt;
  FunctionDecl decl;
};
// A call: the called type, the callee's declaration when known, and a size
// stored and never read here.
struct AttrFunCall {
  QualType qt;
  QualType calleeType;
  std::optional<FunctionDecl> callee;
  common::StorageSize size;
};
struct AttrSwitch {
  QualType qt;
  XSwitchData<Label> switchData;
};
// A fixed register.
template <typename Reg> struct AttrReg {
  QualType qt;
  Reg reg;
};
template <typename K> struct AttrRegClass {
  QualType qt;
  K key;
};
template <typename V> struct AttrParams {
  QualType qt;
  std::vector<std::pair<V, V>> params;
};
struct AttrStackBlock {
  QualType qt;
  common::StorageSize size;
  std::optional<FunctionDecl> decl;
};
struct AttrIntrinsic {
  QualType qt;
  il::IntrinsicCode intrinsic;
};
struct AttrPostInc {
  QualType qt;
  il::PostIncIdentity identity;
};
// A comparison fused with a post-increment.
struct AttrCmpPostInc {
  QualType qt;
  il::Comparison comparison;
  il::PostIncIdentity identity;
};
// A stack clean-up, the one attribute without a type: the size so far, the
// block's total size and the return registers.
template <typename R> struct AttrStackClean {
  common::StorageSize sofar;
  common::StorageSize blockTotal;
  std::set<R> returnRegisters;
};
// An inline assembly slice; the flag is stored and never read here.
template <typename K> struct AttrInlineAssembly {
  QualType qt;
  bool flag;
  std::string text;
  lowil::AssemblySliceResources<K> resources;
};

// Not the function attribute of the C type model (compiler::Attribute).
template <typename K, typename Reg, typename R, typename V>
using Attribute =
    std::variant<AttrTypeOnly, AttrValue, AttrStaticVar<V>, AttrFrameOffset<R, V>, AttrLabel,
                 AttrLabel2, AttrRegVar<V>, AttrFun, AttrFunCall, AttrSwitch, AttrReg<Reg>,
                 AttrRegClass<K>, AttrParams<V>, AttrStackBlock, AttrIntrinsic, AttrPostInc,
                 AttrCmpPostInc, AttrStackClean<R>, AttrInlineAssembly<K>>;

// The payload of a code-generator node.
template <typename K, typename Reg, typename R, typename V>
using Payload = std::pair<NodeLabel, Attribute<K, Reg, R, V>>;

namespace tree_language_detail {
// The internal error "OPERATION: unhandled attribute" of an operation
// defined for some attributes only.
[[noreturn]] void unhandledAttribute(std::string_view operation);
[[noreturn]] void noTypeOfStackClean();
expr::Expr functionIdentifier(const FunctionDecl& decl);
} // namespace tree_language_detail

// The three dereference operators.
bool isDeref(NodeLabel label);

// The attribute's type; a stack clean-up has none (an internal error).
template <typename K, typename Reg, typename R, typename V>
const QualType& attrQualType(const Attribute<K, Reg, R, V>& attribute) {
  return std::visit(common::overloaded{[](const AttrStackClean<R>&) -> const QualType& {
                                         tree_language_detail::noTypeOfStackClean();
                                       },
                                       [](const auto& a) -> const QualType& { return a.qt; }},
                    attribute);
}

template <typename K, typename Reg, typename R, typename V>
const QualType& nodeType(const TreeNode<Payload<K, Reg, R, V>>& node) {
  return attrQualType(nodeData(node).second);
}

// The constant of AttrValue, the reference of AttrStaticVar, and the
// function's name as an identifier for AttrFun.
template <typename K, typename Reg, typename R, typename V>
expr::Expr attrValue(const Attribute<K, Reg, R, V>& attribute) {
  return std::visit(
      common::overloaded{
          [](const AttrValue& a) { return a.value; },
          [](const AttrStaticVar<V>& a) { return a.reference; },
          [](const AttrFun& a) { return tree_language_detail::functionIdentifier(a.decl); },
          [](const auto&) -> expr::Expr { tree_language_detail::unhandledAttribute("attrValue"); }},
      attribute);
}

// The constant of AttrValue or the reference of AttrStaticVar replaced.
template <typename K, typename Reg, typename R, typename V>
Attribute<K, Reg, R, V> setAttrValue(Attribute<K, Reg, R, V> attribute, expr::Expr value) {
  if (auto* constant = std::get_if<AttrValue>(&attribute))
    constant->value = std::move(value);
  else if (auto* variable = std::get_if<AttrStaticVar<V>>(&attribute))
    variable->reference = std::move(value);
  else
    tree_language_detail::unhandledAttribute("setAttrValue");
  return attribute;
}

// What the offset function of a frame reference gives for the frames; for
// any other attribute its value and the constant 0.
template <typename K, typename Reg, typename R, typename V>
std::pair<expr::Expr, expr::Expr> attrValueRefStack(const Attribute<K, Reg, R, V>& attribute,
                                                    const StackFrames<R>& frames) {
  if (const auto* reference = std::get_if<AttrFrameOffset<R, V>>(&attribute))
    return reference->offset(frames);
  return {attrValue(attribute), expr::Value{0}};
}

template <typename K, typename Reg, typename R, typename V>
const XSwitchData<Label>& attrSwitch(const Payload<K, Reg, R, V>& payload) {
  const auto* attribute = std::get_if<AttrSwitch>(&payload.second);
  if (attribute == nullptr)
    tree_language_detail::unhandledAttribute("attrSwitch");
  return attribute->switchData;
}

// The register class of a register variable under RefRegVar, as a set of
// its one number.
template <typename K, typename Reg, typename R, typename V>
IntSet attrRegVarClass(const Payload<K, Reg, R, V>& payload) {
  const auto* attribute = std::get_if<AttrRegVar<V>>(&payload.second);
  if (payload.first != NodeLabel::RefRegVar || attribute == nullptr || !attribute->regClass)
    tree_language_detail::unhandledAttribute("attrRegVarClass");
  return {*attribute->regClass};
}

// The payload with the scale of its frame variable replaced, under any
// operator, and that of its register variable, under RefRegVar only; any
// other payload as it is.
template <typename K, typename Reg, typename R, typename V>
Payload<K, Reg, R, V> setAttrScale(std::int64_t scale, Payload<K, Reg, R, V> payload) {
  if (auto* reference = std::get_if<AttrFrameOffset<R, V>>(&payload.second)) {
    if (auto* variable = std::get_if<FrameVar<V>>(&reference->element))
      variable->scale = scale;
  } else if (auto* variable = std::get_if<AttrRegVar<V>>(&payload.second);
             variable && payload.first == NodeLabel::RefRegVar)
    variable->scale = scale;
  return payload;
}

// setAttrScale applied to every payload of a tree, of a list of payloads,
// and of a list of 5-tuples whose third member is a payload.
template <typename K, typename Reg, typename R, typename V>
TreeNode<Payload<K, Reg, R, V>> setUseScale(std::int64_t scale,
                                            const TreeNode<Payload<K, Reg, R, V>>& node) {
  return mapNode([scale](const Payload<K, Reg, R, V>& p) { return setAttrScale(scale, p); }, node);
}
template <typename K, typename Reg, typename R, typename V>
std::vector<Payload<K, Reg, R, V>> setUseScale(std::int64_t scale,
                                               std::vector<Payload<K, Reg, R, V>> payloads) {
  for (auto& payload : payloads)
    payload = setAttrScale(scale, std::move(payload));
  return payloads;
}
template <typename A, typename B, typename K, typename Reg, typename R, typename V, typename D,
          typename E>
std::vector<std::tuple<A, B, Payload<K, Reg, R, V>, D, E>>
setUseScale(std::int64_t scale, std::vector<std::tuple<A, B, Payload<K, Reg, R, V>, D, E>> tuples) {
  for (auto& tuple : tuples)
    std::get<2>(tuple) = setAttrScale(scale, std::move(std::get<2>(tuple)));
  return tuples;
}

// The frame element with f applied to its variable.
template <typename F, typename V>
auto mapFrameElement(F&& f, const FrameElement<V>& element)
    -> FrameElement<std::invoke_result_t<F&, const V&>> {
  using W = std::invoke_result_t<F&, const V&>;
  if (const auto* variable = std::get_if<FrameVar<V>>(&element))
    return FrameVar<W>{f(variable->variable), variable->refIdent, variable->scale};
  return CallParam{};
}

// The attribute with f applied to every variable it holds (those of
// AttrStaticVar, AttrRegVar, a frame variable, and both members of every
// parameter pair, in list order); everything else as it is.
template <typename F, typename K, typename Reg, typename R, typename V>
auto mapAttribute(F&& f, const Attribute<K, Reg, R, V>& attribute)
    -> Attribute<K, Reg, R, std::invoke_result_t<F&, const V&>> {
  using W = std::invoke_result_t<F&, const V&>;
  using Result = Attribute<K, Reg, R, W>;
  return std::visit(
      common::overloaded{
          [&](const AttrStaticVar<V>& a) -> Result {
            return AttrStaticVar<W>{a.qt, f(a.variable), a.reference};
          },
          [&](const AttrFrameOffset<R, V>& a) -> Result {
            return AttrFrameOffset<R, W>{a.qt, mapFrameElement(f, a.element), a.offset};
          },
          [&](const AttrRegVar<V>& a) -> Result {
            return AttrRegVar<W>{a.qt, f(a.variable), a.scale, a.regClass};
          },
          [&](const AttrParams<V>& a) -> Result {
            std::vector<std::pair<W, W>> params;
            params.reserve(a.params.size());
            for (const auto& [first, second] : a.params) {
              W mappedFirst = f(first);
              params.emplace_back(std::move(mappedFirst), f(second));
            }
            return AttrParams<W>{a.qt, std::move(params)};
          },
          [](const auto& a) -> Result { return a; }},
      attribute);
}

// ---------------------------------------------------------------------------
// Terminal keys: the terminals of the rule grammar, ordered by alternative,
// then by field. Each prints as its name in the rules, never parenthesised.

struct FloatTerminal {
  friend auto operator<=>(const FloatTerminal&, const FloatTerminal&) = default;
};
struct DoubleTerminal {
  friend auto operator<=>(const DoubleTerminal&, const DoubleTerminal&) = default;
};
// "Unsigned", or "Unsigned-" and the size.
struct UnsignedTerminal {
  std::optional<common::BitSize> size;
  friend auto operator<=>(const UnsignedTerminal&, const UnsignedTerminal&) = default;
};
struct SignedTerminal {
  std::optional<common::BitSize> size;
  friend auto operator<=>(const SignedTerminal&, const SignedTerminal&) = default;
};
// A data memory, by the qualifier's name.
struct MemoryTerminal {
  common::options::Qualifier qualifier;
  friend auto operator<=>(const MemoryTerminal&, const MemoryTerminal&) = default;
};
// A function kind, by the qualifier's name.
struct FunctionTerminal {
  common::options::Qualifier qualifier;
  friend auto operator<=>(const FunctionTerminal&, const FunctionTerminal&) = default;
};
// The size alone.
struct SizedTerminal {
  common::BitSize size;
  friend auto operator<=>(const SizedTerminal&, const SizedTerminal&) = default;
};
// "RegClass-" and the key.
template <typename K> struct RegisterTerminal {
  K key;
  friend auto operator<=>(const RegisterTerminal&, const RegisterTerminal&) = default;
};
// "Intrinsic-" and the intrinsic's name.
struct IntrinsicTerminal {
  il::IntrinsicCode intrinsic;
  friend auto operator<=>(const IntrinsicTerminal&, const IntrinsicTerminal&) = default;
};
struct ConstClassTerminal {
  friend auto operator<=>(const ConstClassTerminal&, const ConstClassTerminal&) = default;
};
// A leaf key's name, as wrappedLeafKey makes it.
struct WrappedLeafKey {
  std::string name;
  friend auto operator<=>(const WrappedLeafKey&, const WrappedLeafKey&) = default;
};
struct VolatileTerminal {
  friend auto operator<=>(const VolatileTerminal&, const VolatileTerminal&) = default;
};
struct NonVolatileTerminal {
  friend auto operator<=>(const NonVolatileTerminal&, const NonVolatileTerminal&) = default;
};

template <typename K>
using TerminalKey =
    std::variant<FloatTerminal, DoubleTerminal, UnsignedTerminal, SignedTerminal, MemoryTerminal,
                 FunctionTerminal, SizedTerminal, RegisterTerminal<K>, IntrinsicTerminal,
                 ConstClassTerminal, WrappedLeafKey, VolatileTerminal, NonVolatileTerminal>;

// ---------------------------------------------------------------------------
// Leaf keys: what a rule needs to know of a leaf, ordered by alternative,
// then by field.

// The width of an integer or floating leaf.
struct SizeKey {
  common::BitSize size;
  friend auto operator<=>(const SizeKey&, const SizeKey&) = default;
};
// The memory that a pointer leaf points into.
struct MemoryKey {
  common::options::Qualifier qualifier;
  friend auto operator<=>(const MemoryKey&, const MemoryKey&) = default;
};
// The function kind that a pointer leaf points to.
struct FunctionKey {
  common::options::Qualifier qualifier;
  friend auto operator<=>(const FunctionKey&, const FunctionKey&) = default;
};
// The leaf is matched by its operator alone.
struct Inherent {
  friend auto operator<=>(const Inherent&, const Inherent&) = default;
};
// The register class of a register variable; prints as "RegClassKey"
// (named apart from the concept RegClassKey of the register model).
template <typename K> struct RegClassLeafKey {
  K key;
  friend auto operator<=>(const RegClassLeafKey&, const RegClassLeafKey&) = default;
};
struct IntrinsicKey {
  il::IntrinsicCode intrinsic;
  friend auto operator<=>(const IntrinsicKey&, const IntrinsicKey&) = default;
};

template <typename K>
using LeafKey =
    std::variant<SizeKey, MemoryKey, FunctionKey, Inherent, RegClassLeafKey<K>, IntrinsicKey>;

// What leafNodeKey reads of the compiler configuration, which hands it out.
struct LeafKeyConfig {
  // The size of a type in bits, and the same with a pointer counted by its
  // memory's pointer size; the label names the caller in the failure of a
  // type they do not size.
  std::function<common::BitSize(std::string_view label, const QualType& type)> typeSize;
  std::function<common::BitSize(std::string_view label, const QualType& type)> typeSizeGrammar;
  // The type configuration's qualifier that keys data of the type, and the
  // one that keys a function of the type.
  std::function<common::options::Qualifier(const QualType& type)> qualifierKey;
  std::function<common::options::Qualifier(const QualType& type)> funQualifierKey;
};

namespace tree_language_detail {
// A qualifier of the memory-key table and whether it is a function kind;
// any other text is the internal error "unknown memkey: " and the text.
std::pair<common::options::Qualifier, bool> memoryKeyQualifier(std::string_view text);
std::string sizeName(common::BitSize size);
// The key of a leaf that its operator and attribute alone do not decide,
// by the node's type.
std::variant<SizeKey, MemoryKey, FunctionKey, Inherent>
typeLeafKey(const LeafKeyConfig& config, NodeLabel label, const QualType& type);
} // namespace tree_language_detail

// The key that a terminal's name gives: only the names of the floating,
// unsized integer and volatility terminals are read back.
template <typename K> std::optional<TerminalKey<K>> terminalKey(std::string_view text) {
  if (text == "Double")
    return DoubleTerminal{};
  if (text == "Float")
    return FloatTerminal{};
  if (text == "NonVolatile")
    return NonVolatileTerminal{};
  if (text == "Signed")
    return SignedTerminal{};
  if (text == "Unsigned")
    return UnsignedTerminal{};
  if (text == "Volatile")
    return VolatileTerminal{};
  return std::nullopt;
}

// The builder's result for the memory or function qualifier that the text
// names: `data` for a data memory, `function` for a function kind (both
// giving one type).
template <typename Data, typename Function>
auto memoryKey(Data&& data, Function&& function, std::string_view text) {
  const auto [qualifier, isFunction] = tree_language_detail::memoryKeyQualifier(text);
  return isFunction ? function(qualifier) : data(qualifier);
}

// "RegClass-" or "Intrinsic-" followed by the value's text form.
template <typename T> std::string showRegClassKey(const T& value) {
  return "RegClass-" + common::show(value);
}
template <typename T> std::string showIntrinsicKey(const T& value) {
  return "Intrinsic-" + common::show(value);
}

// The key as a terminal: WrappedLeafKey of its name, which is the name of
// the sized, memory, function, register or intrinsic terminal of the same
// field (or "Inherent").
template <typename K> TerminalKey<K> wrappedLeafKey(const LeafKey<K>& key) {
  return WrappedLeafKey{std::visit(
      common::overloaded{[](const SizeKey& k) { return tree_language_detail::sizeName(k.size); },
                         [](const MemoryKey& k) { return common::show(k.qualifier); },
                         [](const FunctionKey& k) { return common::show(k.qualifier); },
                         [](const Inherent&) { return std::string("Inherent"); },
                         [](const RegClassLeafKey<K>& k) { return showRegClassKey(k.key); },
                         [](const IntrinsicKey& k) { return showIntrinsicKey(k.intrinsic); }},
      key)};
}

// The operators whose leaves are inherent, in their order of listing.
const std::vector<NodeLabel>& inherentLeafNodes();
bool inherentLeafNode(NodeLabel label);

// The key of a leaf: its intrinsic, the register class chosen for its
// register variable (in the register-variable table, by the variable's
// integer key), Inherent for the inherent operators, else by its type.
template <typename K, typename Reg, typename R, typename V>
LeafKey<K> leafNodeKey(const LeafKeyConfig& config, const RegisterVariables<K>& registerVariables,
                       const Payload<K, Reg, R, V>& leaf) {
  const auto& [label, attribute] = leaf;
  if (const auto* intrinsic = std::get_if<AttrIntrinsic>(&attribute);
      intrinsic && label == NodeLabel::Intrinsic)
    return IntrinsicKey{intrinsic->intrinsic};
  if (const auto* variable = std::get_if<AttrRegVar<V>>(&attribute);
      variable && label == NodeLabel::RefRegVar)
    return RegClassLeafKey<K>{
        lookupRegisterVariable(common::fromEnum(variable->variable), registerVariables)};
  if (inherentLeafNode(label))
    return Inherent{};
  return std::visit([](const auto& key) -> LeafKey<K> { return key; },
                    tree_language_detail::typeLeafKey(config, label, attrQualType(attribute)));
}

// ---------------------------------------------------------------------------
// Printing

// Terminal keys by their names, at any precedence.
void showsPrec(std::string& out, int prec, const FloatTerminal&);
void showsPrec(std::string& out, int prec, const DoubleTerminal&);
void showsPrec(std::string& out, int prec, const UnsignedTerminal& key);
void showsPrec(std::string& out, int prec, const SignedTerminal& key);
void showsPrec(std::string& out, int prec, const MemoryTerminal& key);
void showsPrec(std::string& out, int prec, const FunctionTerminal& key);
void showsPrec(std::string& out, int prec, const SizedTerminal& key);
template <typename K> void showsPrec(std::string& out, int, const RegisterTerminal<K>& key) {
  out += showRegClassKey(key.key);
}
void showsPrec(std::string& out, int prec, const IntrinsicTerminal& key);
void showsPrec(std::string& out, int prec, const ConstClassTerminal&);
void showsPrec(std::string& out, int prec, const WrappedLeafKey& key);
void showsPrec(std::string& out, int prec, const VolatileTerminal&);
void showsPrec(std::string& out, int prec, const NonVolatileTerminal&);
template <typename K> void showsPrec(std::string& out, int prec, const TerminalKey<K>& key) {
  std::visit([&](const auto& k) { showsPrec(out, prec, k); }, key);
}

// Leaf keys as constructors: "SizeKey 8", "RegClassKey" and the key at
// argument precedence ...; in parentheses as an argument, except
// "Inherent". A negative size takes no parentheses of its own.
void showsPrec(std::string& out, int prec, const SizeKey& key);
void showsPrec(std::string& out, int prec, const MemoryKey& key);
void showsPrec(std::string& out, int prec, const FunctionKey& key);
void showsPrec(std::string& out, int prec, const Inherent&);
template <typename K> void showsPrec(std::string& out, int prec, const RegClassLeafKey<K>& key) {
  common::showConstructor(out, prec, "RegClassKey", key.key);
}
void showsPrec(std::string& out, int prec, const IntrinsicKey& key);
template <typename K> void showsPrec(std::string& out, int prec, const LeafKey<K>& key) {
  std::visit([&](const auto& k) { showsPrec(out, prec, k); }, key);
}

// "pushed parameter"; "frame var: " and the variable. Never parenthesised.
template <typename V> void showsPrec(std::string& out, int, const FrameElement<V>& element) {
  if (const auto* variable = std::get_if<FrameVar<V>>(&element)) {
    out += "frame var: ";
    common::shows(out, 0, variable->variable);
  } else
    out += "pushed parameter";
}

// "FrameOffset n", a constructor of one number.
void showsPrec(std::string& out, int prec, const FrameOffset& offset);

namespace tree_language_detail {
void showQualType(std::string& out, const QualType& type);
} // namespace tree_language_detail

// "Attribute " and the type alone; a stack clean-up has none (the internal
// error of attrQualType). Never parenthesised.
template <typename K, typename Reg, typename R, typename V>
void showsPrec(std::string& out, int, const Attribute<K, Reg, R, V>& attribute) {
  const QualType& type = attrQualType(attribute);
  out += "Attribute ";
  tree_language_detail::showQualType(out, type);
}

// The tree's lines: each node's payload text (by the printer, not split at line
// feeds) and below it its children's lines, the first of a child's lines
// after "+- ", the further ones after "|  " for a left child and three
// spaces for the last child. The context is not printed. Drawn from a work
// list, so that trees of any depth are drawn.
template <typename F, typename P, typename C>
std::vector<std::string> drawTree(F&& printer, const Tree<P, C>& tree) {
  struct Step {
    const TreeNode<P>* node;
    // What the node's first line and its further lines start with.
    std::string first;
    std::string rest;
  };
  std::vector<std::string> lines;
  std::vector<Step> work{{&tree._rootNode, "", ""}};
  while (!work.empty()) {
    Step step = std::move(work.back());
    work.pop_back();
    lines.push_back(step.first + printer(nodeData(*step.node)));
    const TreeShape<P>& shape = step.node->shape();
    if (const auto* binary = std::get_if<Binary<P>>(&shape)) {
      work.push_back({&binary->right, step.rest + "+- ", step.rest + "   "});
      work.push_back({&binary->left, step.rest + "+- ", step.rest + "|  "});
    } else if (const auto* unary = std::get_if<Unary<P>>(&shape))
      work.push_back({&unary->child, step.rest + "+- ", step.rest + "   "});
  }
  return lines;
}

// Every line of the drawing followed by a line feed.
template <typename F, typename P, typename C>
std::string showTree(F&& printer, const Tree<P, C>& tree) {
  std::string text;
  for (const std::string& line : drawTree(printer, tree)) {
    text += line;
    text += '\n';
  }
  return text;
}

// Each tree's text followed by one more line feed.
template <typename F, typename P, typename C>
std::string showTrees(F&& printer, const std::vector<Tree<P, C>>& trees) {
  std::string text;
  for (const Tree<P, C>& tree : trees) {
    text += showTree(printer, tree);
    text += '\n';
  }
  return text;
}

namespace tree_language_detail {
// The pieces of the attribute descriptions that know no target type.
void showPair(std::string& out, const std::string& a, const std::string& b);
void showDecl(std::string& out, const std::optional<FunctionDecl>& decl);
void showAssemblyText(std::string& out, std::string_view text);
void showPlainAttribute(std::string& out, const AttrTypeOnly& a);
void showPlainAttribute(std::string& out, const AttrValue& a);
void showPlainAttribute(std::string& out, const AttrLabel& a);
void showPlainAttribute(std::string& out, const AttrLabel2& a);
void showPlainAttribute(std::string& out, const AttrFun& a);
void showPlainAttribute(std::string& out, const AttrFunCall& a);
void showPlainAttribute(std::string& out, const AttrSwitch& a);
void showPlainAttribute(std::string& out, const AttrStackBlock& a);
void showPlainAttribute(std::string& out, const AttrIntrinsic& a);
void showPlainAttribute(std::string& out, const AttrPostInc& a);
void showPlainAttribute(std::string& out, const AttrCmpPostInc& a);
} // namespace tree_language_detail

// The one-line description of an attribute, field by field; the frames
// serve a frame reference's offset function. The target's values print by
// their own text forms. A parameter list shows its first pair and must have
// one.
template <typename K, typename Reg, typename R, typename V>
std::string showAttr(const Attribute<K, Reg, R, V>& attribute, const StackFrames<R>& frames) {
  using namespace tree_language_detail;
  std::string out;
  const auto qt = [&](const auto& a) { showQualType(out, a.qt); };
  std::visit(common::overloaded{[&](const AttrStaticVar<V>& a) {
                                  qt(a);
                                  out += " ref: ";
                                  showPair(out, common::show(a.variable),
                                           common::show(a.reference));
                                },
                                [&](const AttrFrameOffset<R, V>& a) {
                                  qt(a);
                                  out += " ref: ";
                                  common::shows(out, 0, a.element);
                                  out += ' ';
                                  const auto [first, second] = a.offset(frames);
                                  showPair(out, common::show(first), common::show(second));
                                },
                                [&](const AttrRegVar<V>& a) {
                                  qt(a);
                                  out += " regvar: ";
                                  common::shows(out, 0, a.variable);
                                },
                                [&](const AttrReg<Reg>& a) {
                                  out += "reg: ";
                                  common::shows(out, 0, a.reg);
                                },
                                [&](const AttrRegClass<K>& a) {
                                  out += "regclass: ";
                                  common::shows(out, 0, a.key);
                                },
                                [&](const AttrParams<V>& a) {
                                  if (a.params.empty())
                                    unhandledAttribute("showAttr");
                                  showPair(out, common::show(a.params.front().first),
                                           common::show(a.params.front().second));
                                },
                                [&](const AttrStackClean<R>& a) {
                                  out += "sofar: ";
                                  common::shows(out, 0, a.sofar);
                                  out += " block total: ";
                                  common::shows(out, 0, a.blockTotal);
                                  out += " returnRegisters: ";
                                  common::shows(out, 0, a.returnRegisters);
                                },
                                [&](const AttrInlineAssembly<K>& a) {
                                  qt(a);
                                  out += ' ';
                                  showAssemblyText(out, a.text);
                                  out += ' ';
                                  common::shows(out, 0, a.resources);
                                },
                                [&](const auto& a) { showPlainAttribute(out, a); }},
             attribute);
  return out;
}

} // namespace vornale::translator::compiler::cg
