// showExpr: a parsed expression written back as compact C text.

#include "debugger/expression/data.hpp"

#include "common/exception.hpp"
#include "common/floating_text.hpp"
#include "common/overloaded.hpp"
#include "common/utf8.hpp"
#include "object/char_escape.hpp"
#include "object/nut/instruction.hpp"

#include <string_view>
#include <utility>

namespace vornale::debugger::expression {

namespace {

using common::expression::Assoc;
using common::expression::Op;

// Where a subexpression stands: on which side of its parent operator, if
// any, and how tightly the parent binds.
struct Context {
  std::optional<Assoc> side;
  int prec = 0;
};

// The forms of operators without an entry in the precedence tables, which
// the parser never builds: prefix operators bind like the unary ones, any
// other form like the comma.
constexpr std::pair<int, Assoc> unlistedPrefix{14, Assoc::AssocRight};
constexpr std::pair<int, Assoc> unlistedBinary{1, Assoc::AssocLeft};

// A control character by its escape letter ('\t', '\e', '\\') or else by
// its octal escape ('\000'), the quote as '\'', any other character as
// itself between quotes: the text reads back as the same literal.
std::string characterText(char32_t c) {
  std::string out = "'";
  for (const auto& ctrl : translator::ctrlCharList)
    if (static_cast<char32_t>(ctrl.code) == c) {
      out += '\\';
      common::appendUtf8(out, ctrl.letter);
      out += '\'';
      return out;
    }
  if (c == U'\'')
    out += "\\'";
  else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
    // A control character with no letter of its own, as its octal escape.
    out += '\\';
    for (const int shift : {6, 3, 0})
      out += static_cast<char>('0' + ((c >> shift) & 7));
  } else
    common::appendUtf8(out, c);
  out += '\'';
  return out;
}

// Two pieces whose characters would read as one longer operator ("--",
// "++", "&&") are kept apart by a blank.
void appendPiece(std::string& out, std::string_view piece) {
  if (!out.empty() && !piece.empty() && out.back() == piece.front() &&
      (piece.front() == '+' || piece.front() == '-' || piece.front() == '&'))
    out += ' ';
  out += piece;
}

// The renderer keeps its own stack of what is still to be written, so that
// the depth of a tree costs no call stack.
template <typename R> class Renderer {
public:
  Renderer(const std::function<std::string(const R&)>& registerText,
           const std::function<std::string(const FullAddress&)>& addressText)
      : registerText_(registerText), addressText_(addressText) {}

  std::string render(const ParsedExpression<R>& expression) {
    std::string out;
    expand(expression, Context{});
    while (!tasks_.empty()) {
      Task task = std::move(tasks_.back());
      tasks_.pop_back();
      if (task.node)
        expand(*task.node, task.context);
      else
        appendPiece(out, task.text);
    }
    return out;
  }

private:
  // Either a subtree to render in its context or a text to write.
  struct Task {
    const ParsedExpression<R>* node = nullptr;
    Context context;
    std::string text;
  };

  // The pieces of one form, in writing order.
  class Pieces {
  public:
    void text(std::string t) { items_.push_back(Task{nullptr, {}, std::move(t)}); }
    void node(const ExpressionPtr<R>& subtree, std::optional<Assoc> side, int prec) {
      if (!subtree)
        common::internalError("showExpr: an operand is missing");
      items_.push_back(Task{subtree.get(), Context{side, prec}, {}});
    }
    std::vector<Task> items_;
  };

  void write(std::string text) { tasks_.push_back(Task{nullptr, {}, std::move(text)}); }

  // Queues the pieces, in parentheses when the form's own precedence and
  // associativity need them in this context.
  void queue(Pieces pieces, std::pair<int, Assoc> own, const Context& context) {
    const bool parenthesised =
        common::expression::needsParentheses(own.first, own.second, context.prec, context.side);
    if (parenthesised)
      write(")");
    for (auto it = pieces.items_.rbegin(); it != pieces.items_.rend(); ++it)
      tasks_.push_back(std::move(*it));
    if (parenthesised)
      write("(");
  }

  void expand(const ParsedExpression<R>& expression, const Context& context) {
    std::visit(common::overloaded{
                   [&](const TermRegister<R>& t) {
                     write("$" + registerText_(t.reg) + (t.name ? "." + *t.name : ""));
                   },
                   [&](const TermCFA&) { write("$cfa"); },
                   [&](const TermSymbol& t) { write(t.symbol.text()); },
                   [&](const TermLitInt& t) { write(std::to_string(t.value)); },
                   [&](const TermLitChar& t) { write(characterText(t.character)); },
                   [&](const TermLitFloat& t) { write(common::floatingText(t.value)); },
                   [&](const TermLitDouble& t) { write(common::floatingText(t.value)); },
                   [&](const TermLitAddress& t) { write(addressText_(t.address)); },
                   [&](const TermHistory& t) { write("$" + std::to_string(t.number)); },
                   [&](const TermTernary<R>& t) { ternary(t, context); },
                   [&](const TermBinary<R>& t) { binary(t, context); },
                   [&](const TermUnary<R>& t) { unary(t, context); },
                   [&](const TermCast<R>& t) {
                     Pieces p;
                     p.text("(" + typeText(t.specifiers, t.declarators) + ") ");
                     p.node(t.operand, Assoc::AssocRight, 14);
                     queue(std::move(p), common::expression::unaryPrecedence(Op::CastOp), context);
                   },
                   [&](const SizeOfType& t) { sizeOfType(t, context); },
               },
               static_cast<const ParsedExpressionNode<R>&>(expression));
  }

  // Parenthesised as the operand of a postfix operator, like any prefix form.
  void sizeOfType(const SizeOfType& t, const Context& context) {
    Pieces p;
    p.text("sizeof(" + typeText(t.specifiers, t.declarators) + ")");
    queue(std::move(p),
          common::expression::unaryPrecedenceEntry(Op::SizeOf).value_or(unlistedPrefix), context);
  }

  // The condition stands on the left, so that a conditional there keeps its
  // parentheses: «(c1?a:b)?x:y».
  void ternary(const TermTernary<R>& t, const Context& context) {
    const auto own = common::expression::binaryPrecedenceEntry(t.op).value_or(unlistedBinary);
    Pieces p;
    p.node(t.condition, Assoc::AssocLeft, own.first);
    p.text(std::string(common::expression::opText(t.op)));
    p.node(t.ifTrue, Assoc::AssocRight, own.first);
    p.text(":");
    p.node(t.ifFalse, Assoc::AssocRight, own.first);
    queue(std::move(p), own, context);
  }

  // A subscript's base binds as tightly as a postfix operator with no side,
  // so any operator form there is parenthesised: «(s.f)[i]», «(a[1])[2]».
  void binary(const TermBinary<R>& t, const Context& context) {
    const auto own = common::expression::binaryPrecedenceEntry(t.op).value_or(unlistedBinary);
    Pieces p;
    if (t.op == Op::Subscript) {
      p.node(t.left, std::nullopt, own.first);
      p.text("[");
      p.node(t.right, std::nullopt, 0);
      p.text("]");
    } else {
      if (!isAssignment(t.op))
        p.node(t.left, Assoc::AssocLeft, own.first);
      else if (isCast(*t.left))
        p.node(t.left, std::nullopt, castedOperand);
      else
        p.node(t.left, Assoc::AssocRight, unaryOperand);
      p.text(memberOperatorApart(t) ? " ." : std::string(common::expression::opText(t.op)));
      p.node(t.right, Assoc::AssocRight, own.first);
    }
    queue(std::move(p), own, context);
  }

  // An assignment's target and sizeof's operand are unary expressions: a
  // binary form there is parenthesised, and so is a cast, which binds as
  // tightly as a prefix operator but is no unary expression.
  static constexpr int unaryOperand = 14;
  static constexpr int castedOperand = 15;
  static bool isCast(const ParsedExpression<R>& e) {
    return std::holds_alternative<TermCast<R>>(e);
  }
  static bool isAssignment(Op op) {
    return common::expression::binaryPrecedenceEntry(op) ==
           common::expression::binaryPrecedenceEntry(Op::Store);
  }

  // "." after a number would read as a floating literal, and after a
  // register as the register's field name.
  static bool memberOperatorApart(const TermBinary<R>& t) {
    return t.op == Op::Dot && (std::holds_alternative<TermLitInt>(*t.left) ||
                               std::holds_alternative<TermRegister<R>>(*t.left));
  }

  void unary(const TermUnary<R>& t, const Context& context) {
    const auto own = common::expression::unaryPrecedenceEntry(t.op).value_or(unlistedPrefix);
    Pieces p;
    if (t.op == Op::PostInc || t.op == Op::PostDec) {
      p.node(t.operand, own.second, own.first);
      p.text(std::string(common::expression::opText(t.op)));
    } else {
      p.text(prefixText(t.op));
      if (t.op == Op::SizeOf && isCast(*t.operand)) {
        p.node(t.operand, std::nullopt, castedOperand);
      } else if (t.op == Op::Star && std::holds_alternative<TermLitInt>(*t.operand)) {
        // "*5" would read as an address literal.
        p.text("(");
        p.node(t.operand, own.second, own.first);
        p.text(")");
      } else {
        p.node(t.operand, own.second, own.first);
      }
    }
    queue(std::move(p), own, context);
  }

  // `Inc` and `Dec` are written as the prefix forms; `sizeof` keeps a blank
  // from its operand.
  static std::string prefixText(Op op) {
    if (op == Op::SizeOf)
      return "sizeof ";
    if (op == Op::Inc)
      return std::string(common::expression::opText(Op::PreInc));
    if (op == Op::Dec)
      return std::string(common::expression::opText(Op::PreDec));
    return std::string(common::expression::opText(op));
  }

  const std::function<std::string(const R&)>& registerText_;
  const std::function<std::string(const FullAddress&)>& addressText_;
  std::vector<Task> tasks_;
};

} // namespace

std::string typeText(const std::vector<SpecifierQualifier>& specifiers,
                     const std::vector<AbstractDeclarator>& declarators) {
  std::string out;
  for (const auto& s : specifiers) {
    if (&s != &specifiers.front())
      out += ' ';
    showsPrec(out, 0, s);
  }
  for (const auto& d : declarators)
    showsPrec(out, 0, d);
  return out;
}

template <typename R>
std::string showExpr(const std::function<std::string(const R&)>& registerText,
                     const std::function<std::string(const FullAddress&)>& addressText,
                     const ParsedExpression<R>& expression) {
  return Renderer<R>(registerText, addressText).render(expression);
}

template std::string
showExpr(const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
         const std::function<std::string(const FullAddress&)>& addressText,
         const ParsedExpression<translator::target::nut::Reg>& expression);

} // namespace vornale::debugger::expression
