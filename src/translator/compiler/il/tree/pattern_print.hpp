#pragma once
// Drawing an intermediate tree as indented text, for the dumps of the
// compiler's statements: every node gives one line of its own, its node
// line, and the nodes below it are drawn underneath, joined to it by branch
// marks. The first line of each node's drawing begins with "+- "; the
// further lines of a child begin with "|  " while a sibling follows it and
// with "   " after the last one, and the root is drawn as a last child.
// Inline assembly draws, below its node line, its outputs and its inputs in
// sections of their own and then its clobbers.
//
// The printer is generic over the registers and the variables of the tree:
// the caller gives the position of a register (which orders a set of
// them), the text of a register, the text of a variable's display value and
// the display value of a variable. A node that no rule draws fails the
// whole drawing with an internal error; the lines are built in full first,
// so that none comes back then.

#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/il/tree/pattern_print_rules.hpp"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

namespace print_detail {

// The failure for a node that no rule draws.
[[noreturn]] void noDrawingRule();

// " register: " and the register of an inline assembly operand: the second
// text alone when the first is empty, else the first, ":" and the second.
std::string operandRegister(const std::string& first, const std::string& second);

// "clobbers: " and the clobbered names joined as "a, b and c".
std::string clobbersText(const std::vector<std::string>& clobbers);

template <typename F, typename R, typename T, typename V> class TreeDrawing {
public:
  using Attr = TreeAttribute<F, R, T, V>;

  explicit TreeDrawing(const DrawingParameters<R, V>& parameters) : parameters_(parameters) {}

  // The lines of the tree. Its nodes are drawn from a stack of their own, so
  // that a tree of any depth costs no call stack.
  std::vector<std::string> draw(const Tree<Attr>& root) {
    pending_.push_back(PendingNode{&root, "+- ", "   ", ""});
    while (!pending_.empty()) {
      Pending next = std::move(pending_.back());
      pending_.pop_back();
      if (auto* line = std::get_if<std::string>(&next))
        lines_.push_back(std::move(*line));
      else
        drawNode(std::get<PendingNode>(next));
    }
    return std::move(lines_);
  }

private:
  using Node = TreeNode<Attr>;

  // A node to draw with the prefix of its first line and that of its
  // further lines, and what its first line ends with.
  struct PendingNode {
    const Tree<Attr>* tree;
    std::string firstPrefix;
    std::string restPrefix;
    std::string suffix;
  };
  // A node still to draw, or a line drawn in full.
  using Pending = std::variant<PendingNode, std::string>;

  void drawNode(const PendingNode& pending) {
    const Node& node = pending.tree->node();
    lines_.push_back(pending.firstPrefix + nodeLine(node) + pending.suffix);
    std::vector<Pending> below;
    if (const auto* assembly = std::get_if<Assembly<Attr>>(&node))
      assemblySections(*assembly, pending.restPrefix, below);
    else {
      std::vector<const Tree<Attr>*> children;
      forEachChild(*pending.tree, [&](const Tree<Attr>& child) { children.push_back(&child); });
      for (std::size_t i = 0; i < children.size(); ++i)
        below.push_back(placed(children[i], pending.restPrefix, i + 1 == children.size(), ""));
    }
    pending_.insert(pending_.end(), std::make_move_iterator(below.rbegin()),
                    std::make_move_iterator(below.rend()));
  }

  // The node line of the rule whose key the node has.
  std::string nodeLine(const Node& node) const {
    const RuleKey key = std::visit(
        [&](const auto& shaped) {
          return RuleKey{shaped.label, node.index(), shaped.attr.index()};
        },
        node);
    const auto* line = DrawingRules<F, R, T, V>::find(key);
    if (!line)
      noDrawingRule();
    return (*line)(parameters_, node);
  }

  // A child below a node whose further lines have the prefix `prefix`.
  static PendingNode placed(const Tree<Attr>* child, const std::string& prefix, bool last,
                            std::string suffix) {
    return PendingNode{child, prefix + "+- ", prefix + (last ? "   " : "|  "), std::move(suffix)};
  }

  // The outputs, the inputs and the clobbers below inline assembly. The
  // operands of a section form a list of their own, so the last of a section
  // is placed as a last child, even when another section follows.
  static void assemblySections(const Assembly<Attr>& assembly, const std::string& prefix,
                               std::vector<Pending>& below) {
    const auto section = [&](std::string_view label,
                             const std::vector<AssemblyOperand<Attr>>& operands) {
      if (operands.empty())
        return;
      below.emplace_back(prefix + "+- " + std::string(label));
      for (std::size_t i = 0; i < operands.size(); ++i) {
        const auto& [first, second, operand] = operands[i];
        below.push_back(
            placed(&operand, prefix, i + 1 == operands.size(), operandRegister(first, second)));
      }
    };
    section("outputs", assembly.outputs);
    section("inputs", assembly.inputs);
    below.emplace_back(prefix + "+- " + clobbersText(assembly.clobbers));
  }

  const DrawingParameters<R, V>& parameters_;
  std::vector<Pending> pending_;
  std::vector<std::string> lines_;
};

} // namespace print_detail

// The lines of the tree's drawing, in order, none with a line break; at
// least the root's line. `position` gives a register's position (an
// integer), `showRegister` a register's text, `nameOf` a variable's display
// value and `showVariable` that value's text. A function reference shows
// the name that its declaration holds in its first field, _funName.
template <typename F, typename R, typename T, typename V, typename Position, typename ShowRegister,
          typename ShowVariable, typename NameOf>
std::vector<std::string> showILTree(Position position, ShowRegister showRegister,
                                    ShowVariable showVariable, NameOf nameOf,
                                    const Tree<TreeAttribute<F, R, T, V>>& tree) {
  const print_detail::DrawingParameters<R, V> parameters{
      std::move(position), std::move(showRegister),
      [showVariable = std::move(showVariable), nameOf = std::move(nameOf)](const V& var) {
        return std::string(showVariable(nameOf(var)));
      }};
  return print_detail::TreeDrawing<F, R, T, V>(parameters).draw(tree);
}

} // namespace vornale::translator::compiler::il
