// The entry of the type checker and its dispatch on the form of an
// expression.
#include "debugger/expression/typing/tree_builder.hpp"

#include "common/expression/operator.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/typing/tree_builder_casts.hpp"
#include "debugger/expression/typing/tree_builder_members.hpp"
#include "debugger/expression/typing/tree_builder_operators.hpp"
#include "debugger/expression/typing/tree_builder_terms.hpp"

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {

namespace {

using translator::target::nut::Reg;

using common::expression::Op;

// "." and "->" with a member name on the right are member access; with any
// other right operand they are binary operators like the others.
TreeResult binaryOrMemberAccess(const TreeBuilderEnv& env, const TermBinary<Reg>& term) {
  const auto* member =
      std::get_if<TermSymbol>(&static_cast<const ParsedExpressionNode<Reg>&>(*term.right));
  if (!member || (term.op != Op::Dot && term.op != Op::Arrow))
    return buildBinaryTerm(env, term);
  const BuildExpression build = [&env](const ParsedExpression<Reg>& operand) {
    return env.buildExpression(operand);
  };
  if (term.op == Op::Dot)
    return buildDotMemberAccess(env, build, member->symbol, *term.left);
  return buildArrowMemberAccess(env, build, derefMember, member->symbol, *term.left,
                                objectRecordType, pointeeRecordType);
}

// Typing recurses once per nesting level of the expression, and the parser
// admits expressions nested as deep as they are long. An expression of more
// nodes than this is typed on a thread of its own, whose stack holds the
// deepest expression the parser admits with room to spare; smaller ones,
// nearly all, on the caller's.
constexpr std::size_t onCallersStackNodes = 256;
constexpr std::size_t typingStackBytes = std::size_t{128} << 20;

// Whether the expression has more nodes than `limit`; counted without
// recursion, and only up to the limit.
bool expressionNodesAbove(const ParsedExpression<Reg>& expression, std::size_t limit) {
  std::vector<const ParsedExpression<Reg>*> pending{&expression};
  std::size_t counted = 0;
  while (!pending.empty()) {
    if (++counted > limit)
      return true;
    const ParsedExpression<Reg>* node = pending.back();
    pending.pop_back();
    std::visit(common::overloaded{
                   [&](const TermTernary<Reg>& term) {
                     pending.insert(pending.end(),
                                    {term.condition.get(), term.ifTrue.get(), term.ifFalse.get()});
                   },
                   [&](const TermBinary<Reg>& term) {
                     pending.insert(pending.end(), {term.left.get(), term.right.get()});
                   },
                   [&](const TermUnary<Reg>& term) { pending.push_back(term.operand.get()); },
                   [&](const TermCast<Reg>& term) { pending.push_back(term.operand.get()); },
                   [](const auto&) {},
               },
               static_cast<const ParsedExpressionNode<Reg>&>(*node));
  }
  return false;
}

// Runs `work` to its end on a thread with the typing stack; what it throws
// is thrown here. False, with nothing run, when the system gives no thread.
bool runOnTypingStack(const std::function<void()>& work) {
  struct Run {
    const std::function<void()>* work;
    std::exception_ptr failure;
  } run{&work, nullptr};
  const auto entry = [](void* argument) -> void* {
    auto* r = static_cast<Run*>(argument);
    try {
      (*r->work)();
    } catch (...) {
      r->failure = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, typingStackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, entry, &run);
  pthread_attr_destroy(&attributes);
  if (created != 0)
    return false;
  pthread_join(thread, nullptr);
  if (run.failure)
    std::rethrow_exception(run.failure);
  return true;
}

} // namespace

TreeResult TreeBuilderEnv::buildExpression(const ParsedExpression<Reg>& expression) const {
  return std::visit(
      common::overloaded{
          [&](const TermRegister<Reg>& term) -> TreeResult { return registerTerm(*this, term); },
          [](const TermCFA&) -> TreeResult { return cfaTerm(); },
          [&](const TermSymbol& term) { return symbolTerm(*this, term); },
          [&](const TermLitInt& term) -> TreeResult { return integerLiteral(*this, term); },
          [&](const TermLitChar& term) -> TreeResult { return characterLiteral(*this, term); },
          [](const TermLitFloat& term) -> TreeResult { return floatLiteral(term); },
          [](const TermLitDouble& term) -> TreeResult { return doubleLiteral(term); },
          [](const TermLitAddress& term) -> TreeResult { return addressLiteral(term); },
          [&](const TermHistory& term) { return historyTerm(*this, term); },
          [&](const TermTernary<Reg>& term) { return buildConditionalTerm(*this, term); },
          [&](const TermBinary<Reg>& term) { return binaryOrMemberAccess(*this, term); },
          [&](const TermUnary<Reg>& term) { return buildUnaryTerm(*this, term); },
          [&](const TermCast<Reg>& term) { return buildCast(*this, term); },
          [&](const SizeOfType& term) { return buildSizeOfType(*this, term); },
      },
      static_cast<const ParsedExpressionNode<Reg>&>(expression));
}

std::expected<TypedTree, std::string> buildTree(const target::DebuggerConfig& config,
                                                const EvalContext<Reg>& context,
                                                const ParsedExpression<Reg>& expression) {
  const TreeBuilderEnv env(config, context);
  TreeResult tree = std::unexpected(std::string());
  const auto build = [&] { tree = env.buildExpression(expression); };
  if (!expressionNodesAbove(expression, onCallersStackNodes))
    build();
  else if (!runOnTypingStack(build))
    return std::unexpected("expression too large to type: no thread for it");
  if (!tree)
    return std::unexpected(std::move(tree.error()));
  return TypedTree{std::move(*tree)};
}

} // namespace vornale::debugger::expression
