// The entry of the type checker and its dispatch on the form of an
// expression.
#include "debugger/expression/tree_builder.hpp"

#include "common/expression/operator.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/tree_builder_operators.hpp"
#include "debugger/expression/tree_builder_terms.hpp"

#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {

namespace {

using translator::target::nut::Reg;

// The forms whose typing rules are not built yet: member access, casts and
// sizeof of a type name. Each rule, once built, takes its form out of here.
TreeResult formNotSupportedYet() { return std::unexpected("expression form not supported yet"); }

// "." and "->" with a member name on the right are member access; any
// other right operand makes them binary operators like the others.
bool isMemberAccess(const TermBinary<Reg>& term) {
  return (term.op == common::expression::Op::Dot || term.op == common::expression::Op::Arrow) &&
         std::holds_alternative<TermSymbol>(
             static_cast<const ParsedExpressionNode<Reg>&>(*term.right));
}

} // namespace

TreeResult TreeBuilderEnv::buildExpression(const ParsedExpression<Reg>& expression) const {
  return std::visit(
      common::overloaded{
          [&](const TermRegister<Reg>& term) -> TreeResult { return registerTerm(*this, term); },
          [](const TermCFA&) -> TreeResult { return cfaTerm(); },
          [&](const TermSymbol& term) { return symbolTerm(*this, term); },
          [&](const TermLitInt& term) -> TreeResult { return integerLiteral(*this, term); },
          [](const TermLitChar& term) -> TreeResult { return characterLiteral(term); },
          [](const TermLitFloat& term) -> TreeResult { return floatLiteral(term); },
          [](const TermLitDouble& term) -> TreeResult { return doubleLiteral(term); },
          [](const TermLitAddress& term) -> TreeResult { return addressLiteral(term); },
          [&](const TermHistory& term) { return historyTerm(*this, term); },
          [&](const TermTernary<Reg>& term) { return buildConditionalTerm(*this, term); },
          [&](const TermBinary<Reg>& term) {
            return isMemberAccess(term) ? formNotSupportedYet() : buildBinaryTerm(*this, term);
          },
          [&](const TermUnary<Reg>& term) { return buildUnaryTerm(*this, term); },
          [](const TermCast<Reg>&) { return formNotSupportedYet(); },
          [](const SizeOfType&) { return formNotSupportedYet(); },
      },
      static_cast<const ParsedExpressionNode<Reg>&>(expression));
}

std::expected<TypedTree, std::string> buildTree(const target::DebuggerConfig& config,
                                                const EvalContext<Reg>& context,
                                                const ParsedExpression<Reg>& expression) {
  TreeResult tree = TreeBuilderEnv(config, context).buildExpression(expression);
  if (!tree)
    return std::unexpected(std::move(tree.error()));
  return TypedTree{std::move(*tree)};
}

} // namespace vornale::debugger::expression
