#pragma once
// The two shapes in which the assembler and the RPN compiler carry a program
// from reading to output: Node, one source item with its context, and
// OpCode, what one item contributes to the output (code words, relocations,
// data, storage, section and macro boundaries, markers), each keeping the
// node it came from. Both are generic over the target's instruction type.
// Values are built once and never changed; the builders check nothing.

#include "common/exception.hpp"
#include "common/loc.hpp"
#include "common/overloaded.hpp"
#include "object/address.hpp"
#include "object/assembler/word_list.hpp"
#include "object/expr/expr.hpp"
#include "object/expr/interim.hpp"
#include "object/i_attr.hpp"
#include "object/relocation.hpp"
#include "translator/assembler/context.hpp"
#include "translator/assembler/item_list.hpp"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// ---- Nodes ---------------------------------------------------------------------

template <typename Instr> struct Node;

// An instruction or directive line.
template <typename Instr> struct INode {
  Instr instr;
  Context context;
};

// A label definition.
struct LNode {
  std::string label;
  Context context;
};

// A line of text in the place of an instruction.
struct CNode {
  std::string text;
  Context context;
};

// An item that the tool inserts without a source line of its own.
struct ImplicitNode {
  Context context;
};

// A node, with the instruction attribute its line was given, if any (an
// attributed node; it is meant to hold an INode). The attribute lies in the
// variant's tail padding, so it costs a node no room, and attributed lines,
// many in code that branches, need no block of their own.
template <typename Instr>
struct Node : std::variant<INode<Instr>, LNode, CNode, ImplicitNode> {
  using std::variant<INode<Instr>, LNode, CNode, ImplicitNode>::variant;
  std::optional<IAttr> attr;
};

// The node with the attribute, in the place of any it had.
template <typename Instr> Node<Instr> aNode(IAttr attr, Node<Instr> inner) {
  inner.attr = attr;
  return inner;
}

// The label of an LNode.
template <typename Instr> std::optional<std::string> nodeLab(const Node<Instr>& node) {
  if (const auto* l = std::get_if<LNode>(&node))
    return l->label;
  return std::nullopt;
}

// The node without its attribute.
template <typename Instr> Node<Instr> unAttr(const Node<Instr>& node) {
  Node<Instr> plain = node;
  plain.attr.reset();
  return plain;
}

template <typename Instr> const Context& nodeContext(const Node<Instr>& node) {
  if (node.attr && !std::holds_alternative<INode<Instr>>(node))
    common::internalError("nodeContext: an attributed node holds no instruction node");
  return std::visit([](const auto& n) -> const Context& { return n.context; }, node);
}

template <typename Instr> common::Pos<> nodePosition(const Node<Instr>& node) {
  return contextPos(nodeContext(node));
}

template <typename Instr>
std::vector<common::SourcePos> nodeSourcePositions(const Node<Instr>& node) {
  return contextSourcePos(nodeContext(node));
}

// The instruction of an INode, attributed or not, where it stands in the
// node; null for other nodes.
template <typename Instr> const Instr* nodeInstrIn(const Node<Instr>& node) {
  if (const auto* i = std::get_if<INode<Instr>>(&node))
    return &i->instr;
  return nullptr;
}

// A copy of the instruction of an INode, attributed or not.
template <typename Instr> std::optional<Instr> nodeInstr(const Node<Instr>& node) {
  if (const Instr* instr = nodeInstrIn(node))
    return *instr;
  return std::nullopt;
}

template <typename Instr> IAttr nodeAttr(const Node<Instr>& node) {
  return node.attr.value_or(IAttr::IA_Empty);
}

// ---- Opcodes ----------------------------------------------------------------------

template <typename Instr> struct OpCode;

// The pass engine's expression reducer, handed to deferred producers.
using ExprReducer = std::function<expr::Expr(const expr::Expr&)>;

// Code words, one expression per word (the alternative "OpCode").
template <typename Instr> struct OpWords {
  WordList words;
  Node<Instr> node;
};

// The opcode whose words its relocations patch; wrappers may nest. expr is
// the place the pass made it at, which reduction lets go.
template <typename Instr> struct RelocationNode {
  std::optional<expr::Expr> expr;
  std::vector<RelocationExpr> relocations;
  std::shared_ptr<const OpCode<Instr>> inner;
};

// Data values, one opcode each, of an element size in bits.
template <typename Instr> struct Data {
  std::int64_t elementSize;
  ItemList<OpCode<Instr>> elements;
  Node<Instr> node;
};

// A value held once and shared by its copies, for the fields of the rare
// opcode kinds: every opcode is as large as its largest kind, so a large
// field of one kind would enlarge every item of every section. Reads as
// the value itself; compares by content.
template <typename T> class SharedValue {
public:
  template <typename U>
  requires(!std::same_as<std::remove_cvref_t<U>, SharedValue> && std::constructible_from<T, U &&>)
  SharedValue(U&& value) : value_(std::make_shared<const T>(std::forward<U>(value))) {}
  const T& get() const { return *value_; }
  operator const T&() const { return *value_; }
  const T* operator->() const { return value_.get(); }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    return a.value_ == b.value_ || *a.value_ == *b.value_;
  }

private:
  std::shared_ptr<const T> value_;
};

template <typename Instr> struct MacroStart { Node<Instr> node; };
template <typename Instr> struct MacroEnd { Node<Instr> node; };
template <typename Instr> struct SectionStart {
  SharedValue<Address> start;
  Node<Instr> node;
};
template <typename Instr> struct HLLDirective { Node<Instr> node; };
// Room of `size` units (those of sizeofOpCodes) without contents.
template <typename Instr> struct SpaceNode {
  std::uint64_t size;
  Node<Instr> node;
};
template <typename Instr> struct ErrorNode {
  SharedValue<std::string> message;
  Node<Instr> node;
};
// The shadow of a section fragment (at most one per fragment, so its node
// is held apart).
template <typename Instr> struct ShadowNode {
  expr::FragmentID fragment;
  expr::Expr expr;
  SharedValue<Node<Instr>> node;
};

// The context and the position of a node held apart, as of the node.
template <typename Instr> const Context& nodeContext(const SharedValue<Node<Instr>>& node) {
  return nodeContext(node.get());
}
template <typename Instr> common::Pos<> nodePosition(const SharedValue<Node<Instr>>& node) {
  return nodePosition(node.get());
}
// A choice among alternative encodings that the pass engine settles: the
// one in use, the expression that decides, the candidates and the index of
// the candidate in use.
template <typename Instr> struct AltChoice {
  std::shared_ptr<const OpCode<Instr>> inUse;
  expr::Expr expr;
  std::vector<OpCode<Instr>> alternatives;
  std::size_t chosen;
};
template <typename Instr> struct AltNode {
  SharedValue<AltChoice<Instr>> choice;
  Node<Instr> node;
};
// An opcode that the pass engine produces when it reaches it, from its
// expression reducer and the location counter.
template <typename Instr> struct AltNodeEarly {
  std::function<OpCode<Instr>(const ExprReducer&, const expr::Expr&)> produce;
};

template <typename Instr>
using OpCodeVariant =
    std::variant<OpWords<Instr>, RelocationNode<Instr>, Data<Instr>, MacroStart<Instr>,
                 MacroEnd<Instr>, SectionStart<Instr>, HLLDirective<Instr>, SpaceNode<Instr>,
                 ErrorNode<Instr>, ShadowNode<Instr>, AltNode<Instr>, AltNodeEarly<Instr>>;

template <typename Instr> struct OpCode : OpCodeVariant<Instr> {
  using OpCodeVariant<Instr>::variant;
};

namespace node_detail {

// The opcode inside any RelocationNode wrappers.
template <typename Instr> const OpCode<Instr>& unwrapped(const OpCode<Instr>& op) {
  const OpCode<Instr>* at = &op;
  while (const auto* r = std::get_if<RelocationNode<Instr>>(at))
    at = r->inner.get();
  return *at;
}

// The words of a data element: an OpWords inside zero or more wrappers.
template <typename Instr> std::uint64_t elementWordCount(const OpCode<Instr>& element) {
  const auto* words = std::get_if<OpWords<Instr>>(&unwrapped(element));
  if (!words)
    common::internalError("sizeofOpCodes: a data element that is not code");
  return words->words.size();
}

} // namespace node_detail

// The code words: those of an OpWords, of the opcode a RelocationNode
// wraps, or of a Data's elements in order; none for the other kinds.
template <typename Instr> std::vector<expr::Expr> opCodes(const OpCode<Instr>& op) {
  const OpCode<Instr>& inner = node_detail::unwrapped(op);
  if (const auto* w = std::get_if<OpWords<Instr>>(&inner))
    return w->words;
  std::vector<expr::Expr> words;
  if (const auto* d = std::get_if<Data<Instr>>(&inner))
    for (const OpCode<Instr>& element : d->elements)
      for (expr::Expr& word : opCodes(element))
        words.push_back(std::move(word));
  return words;
}

// The number of code words that opCodes gives, without copying them.
template <typename Instr> std::size_t opCodeCount(const OpCode<Instr>& op) {
  const OpCode<Instr>& inner = node_detail::unwrapped(op);
  if (const auto* w = std::get_if<OpWords<Instr>>(&inner))
    return w->words.size();
  std::size_t count = 0;
  if (const auto* d = std::get_if<Data<Instr>>(&inner))
    for (const OpCode<Instr>& element : d->elements)
      count += opCodeCount(element);
  return count;
}

// The code or data item itself, without its relocation wrappers.
template <typename Instr> const OpCode<Instr>& opCodeOrData(const OpCode<Instr>& op) {
  const OpCode<Instr>& inner = node_detail::unwrapped(op);
  if (!std::holds_alternative<OpWords<Instr>>(inner) && !std::holds_alternative<Data<Instr>>(inner))
    common::internalError("no code or data");
  return inner;
}

// Whether the opcode stands for code or data.
template <typename Instr> bool opcodeNode(const OpCode<Instr>& op) {
  return std::holds_alternative<OpWords<Instr>>(op) ||
         std::holds_alternative<RelocationNode<Instr>>(op) ||
         std::holds_alternative<Data<Instr>>(op) || std::holds_alternative<AltNode<Instr>>(op) ||
         std::holds_alternative<AltNodeEarly<Instr>>(op);
}

// Whether the opcode takes room in its section.
template <typename Instr> bool storageNode(const OpCode<Instr>& op) {
  return opcodeNode(op) || std::holds_alternative<SpaceNode<Instr>>(op);
}

// The source node.
template <typename Instr> const Node<Instr>& sNode(const OpCode<Instr>& op) {
  return std::visit(
      common::overloaded{
          [](const RelocationNode<Instr>& r) -> const Node<Instr>& { return sNode(*r.inner); },
          [](const AltNodeEarly<Instr>&) -> const Node<Instr>& {
            common::internalError("sNode: a deferred opcode has no source node");
          },
          [](const auto& o) -> const Node<Instr>& { return o.node; },
      },
      static_cast<const OpCodeVariant<Instr>&>(op));
}

// The room the opcode takes. The words of an OpWords count as
// resultConversion(uint64(countScaling(n))); a Data's size is in the unit
// of the configuration's dataSize; a SpaceNode gives its size as stored.
template <typename Config, typename ResultConversion, typename CountScaling, typename Instr>
std::uint64_t sizeofOpCodes(const Config& config, ResultConversion resultConversion,
                            CountScaling countScaling, const OpCode<Instr>& op) {
  const OpCode<Instr>& inner = node_detail::unwrapped(op);
  if (const auto* s = std::get_if<SpaceNode<Instr>>(&inner))
    return s->size;
  if (const auto* w = std::get_if<OpWords<Instr>>(&inner))
    return resultConversion(
        static_cast<std::uint64_t>(countScaling(static_cast<std::int64_t>(w->words.size()))));
  const auto* d = std::get_if<Data<Instr>>(&inner);
  if (!d)
    return 0;
  const std::uint64_t words =
      std::transform_reduce(d->elements.begin(), d->elements.end(), std::uint64_t{0}, std::plus<>{},
                            node_detail::elementWordCount<Instr>);
  const std::int64_t unit = config.dataSize;
  if (d->elementSize == unit)
    return words;
  if (unit <= 0 || d->elementSize <= 0 || d->elementSize % unit != 0)
    common::internalError("sizeofOpCodes: element size " + std::to_string(d->elementSize) +
                          " is not a multiple of the data size " + std::to_string(unit));
  return static_cast<std::uint64_t>(d->elementSize / unit) * words;
}

// Applies f, in place, to the expressions the opcode holds: the words, the
// optional expression and each relocation's relExpr of a RelocationNode
// (its shared inner opcode replaced by one reduced alike), the elements of
// a Data, the expression of a ShadowNode or an AltNode. Nothing else
// changes.
template <typename F, typename Instr> void updateOpCodeExprs(F f, OpCode<Instr>& op) {
  std::visit(common::overloaded{
                 [&](OpWords<Instr>& w) {
                   for (expr::Expr& word : w.words)
                     word = f(word);
                 },
                 [&](RelocationNode<Instr>& r) {
                   if (r.expr)
                     r.expr = f(*r.expr);
                   for (RelocationExpr& relocation : r.relocations)
                     relocation.relExpr = f(relocation.relExpr);
                   OpCode<Instr> inner = *r.inner;
                   updateOpCodeExprs(f, inner);
                   r.inner = std::make_shared<const OpCode<Instr>>(std::move(inner));
                 },
                 [&](Data<Instr>& d) {
                   for (OpCode<Instr>& element : d.elements)
                     updateOpCodeExprs(f, element);
                 },
                 [&](ShadowNode<Instr>& s) { s.expr = f(s.expr); },
                 [&](AltNode<Instr>& a) {
                   AltChoice<Instr> reduced = a.choice;
                   reduced.expr = f(a.choice->expr);
                   a.choice = std::move(reduced);
                 },
                 [](auto&) {},
             },
             static_cast<OpCodeVariant<Instr>&>(op));
}

// The opcode with f applied to the expressions it holds, as
// updateOpCodeExprs applies it.
template <typename F, typename Instr>
OpCode<Instr> reduceOpCodeExprs(F f, const OpCode<Instr>& op) {
  OpCode<Instr> reduced = op;
  updateOpCodeExprs(f, reduced);
  return reduced;
}

// Wraps the opcode in its relocations; without relocations it comes back
// as it is. A relocation whose relExpr is still to be made is replaced by
// what its function makes of the whole relocation.
template <typename Instr>
OpCode<Instr> relocationNode(std::optional<expr::Expr> e, std::vector<RelocationExpr> relocations,
                             OpCode<Instr> op) {
  if (relocations.empty())
    return op;
  for (RelocationExpr& relocation : relocations)
    if (const auto* pending = relocation.relExpr.template get<expr::ToBeExpression>())
      relocation = pending->function(relocation);
  return RelocationNode<Instr>{std::move(e), std::move(relocations),
                               std::make_shared<const OpCode<Instr>>(std::move(op))};
}

} // namespace vornale::translator::assembler
