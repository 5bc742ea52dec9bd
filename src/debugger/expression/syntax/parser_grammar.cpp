// The rule group of the expression language, built anew for each parse from
// the configuration's address forms and qualifier words; the productions
// that depend on neither are built once and shared.

#include "debugger/expression/syntax/address_literals.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/term_builders.hpp"

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace {

namespace earley = common::earley;
using common::expression::Op;

template <typename R> using Expression = TokenProd<R, ExpressionPtr<R>>;
template <typename R> using TokenTerminal = TokenProd<R, Token<R>>;
using TypeName = std::pair<std::vector<SpecifierQualifier>, std::vector<AbstractDeclarator>>;

// The terminals every grammar shares.
template <typename R> struct SharedTerminals {
  TokenTerminal<R> quote = fixedToken<R>(charToken<R>(U'"'));
  TokenTerminal<R> open = fixedToken<R>(parenToken<R>(U'('));
  TokenTerminal<R> close = fixedToken<R>(parenToken<R>(U')'));
  TokenTerminal<R> openBracket = fixedToken<R>(parenToken<R>(U'['));
  TokenTerminal<R> closeBracket = fixedToken<R>(parenToken<R>(U']'));
  TokenTerminal<R> sizeofWord = fixedToken<R>(sizeofToken<R>());
  TokenTerminal<R> condMark = fixedToken<R>(operatorToken<R>(Op::CondMark));
  TokenTerminal<R> assignmentOperator = operatorClass<R>(assignmentOps);
  TokenTerminal<R> equalityOperator = operatorClass<R>(equalityOps);
  TokenTerminal<R> relationalOperator = operatorClass<R>(relationalOps);
  TokenTerminal<R> shiftOperator = operatorClass<R>(shiftOps);
  TokenTerminal<R> additiveOperator = operatorClass<R>(additiveOps);
  TokenTerminal<R> multiplicativeOperator = operatorClass<R>(multiplicativeOps);
  TokenTerminal<R> memberOperator = operatorClass<R>(memberOps);
  TokenTerminal<R> postfixOperator = operatorClass<R>(postfixOps);
  // Only a token that symbolTerm accepts may follow a member operator, so s.1 stops at the 1
  // instead of taking a number as a member.
  Expression<R> memberName =
      earley::terminal<Token<R>>([](const Token<R>& t) { return symbolTerm<R>(t); });
  Expression<R> anyTerm =
      earley::terminal<Token<R>>([](const Token<R>& t) { return anyTerminal<R>(t); });
};

// Built on first use; static initialisation is safe when two parses start
// at once.
template <typename R> const SharedTerminals<R>& sharedTerminals() {
  static const SharedTerminals<R> terminals;
  return terminals;
}

// left op right, the operator one fixed token: TermBinary op left right.
template <typename R>
Expression<R> fixedOperatorLevel(const Expression<R>& left, Op op, const Expression<R>& right) {
  // keepLeft matches the operator but drops its token, as op already says which it is. The lambda
  // holds op by value because it runs during a parse, after this call has returned.
  return earley::seq(earley::keepLeft(left, fixedToken<R>(operatorToken<R>(op))), right,
                     [op](ExpressionPtr<R> l, ExpressionPtr<R> r) {
                       return fixedBinary<R>(op, std::move(l), std::move(r));
                     });
}

// left op right, the operator any of a class: TermBinary with its operator.
template <typename R>
Expression<R> classOperatorLevel(const Expression<R>& left, const TokenTerminal<R>& op,
                                 const Expression<R>& right) {
  auto leftAndOperator = earley::seq(left, op, [](ExpressionPtr<R> l, Token<R> o) {
    return std::pair(std::move(l), std::move(o));
  });
  return earley::seq(leftAndOperator, right,
                     [](std::pair<ExpressionPtr<R>, Token<R>> lo, ExpressionPtr<R> r) {
                       return infixBinary<R>(std::move(lo.first), lo.second, std::move(r));
                     });
}

// A binary level: the operator form first, so that where a text reads both
// as this operator and as a cast of a prefixed operand, the operator wins.
template <typename R>
earley::Prod<Token<R>, ExpressionPtr<R>> level(const Expression<R>& operatorForm,
                                               const Expression<R>& tighter) {
  return earley::alt<Token<R>, ExpressionPtr<R>>({operatorForm, tighter});
}

// Reads a type name in round brackets, for casts and for sizeof. The specifier list rule of g is
// named here before it has a definition; expr supplies that through defineTypeNameRules, and must
// do so before the grammar is used.
template <typename R>
TokenProd<R, TypeName> parenthesisedTypeName(const ExpressionGrammar<R>& g,
                                             const TypeNameProductions<R>& typeNames) {
  const auto& t = sharedTerminals<R>();
  auto typeName =
      earley::seq(TokenProd<R, std::vector<SpecifierQualifier>>(g.typeNames.specifierQualifierList),
                  typeNames.pointerDeclarators,
                  [](std::vector<SpecifierQualifier> s, std::vector<AbstractDeclarator> d) {
                    return TypeName(std::move(s), std::move(d));
                  });
  return earley::keepLeft(earley::keepRight(t.open, typeName), t.close);
}

// Defines the rules from the whole expression down to casts, loosest binding first. From logical
// or to multiplication, a level's left operand is its own rule and its right operand the next
// tighter one, which groups to the left: a - b - w becomes (a - b) - w. Swapping the two would
// group it as a - (b - w).
template <typename R>
void defineOperatorRules(ExpressionGrammar<R>& g, const TokenProd<R, TypeName>& typeName) {
  const auto& t = sharedTerminals<R>();
  // These stand for the rules themselves, not for their definitions, so the productions below can
  // refer to rules that are defined later or that contain themselves.
  const Expression<R> top = g.expressionTop;
  const Expression<R> comma = g.commaExpression;
  const Expression<R> assignment = g.assignmentExpression;
  const Expression<R> conditional = g.conditionalExpression;
  const Expression<R> logicalOr = g.logicalOrExpression;
  const Expression<R> logicalAnd = g.logicalAndExpression;
  const Expression<R> bitwiseOr = g.bitwiseOrExpression;
  const Expression<R> bitwiseXor = g.bitwiseXorExpression;
  const Expression<R> bitwiseAnd = g.bitwiseAndExpression;
  const Expression<R> equality = g.equalityExpression;
  const Expression<R> relational = g.relationalExpression;
  const Expression<R> shift = g.shiftExpression;
  const Expression<R> additive = g.additiveExpression;
  const Expression<R> multiplicative = g.multiplicativeExpression;
  const Expression<R> cast = g.castExpression;
  const Expression<R> unary = g.unaryExpression;

  // Quotes may surround a comma expression wherever this rule is used, which includes brackets,
  // subscripts and the middle of a conditional. Inside them stands commaExpression, not this rule,
  // so a second pair of quotes directly inside the first has no parse.
  g.expressionTop.define(earley::alt<Token<R>, ExpressionPtr<R>>(
      {earley::keepLeft(earley::keepRight(t.quote, comma), t.quote), comma}));
  // The left operand is top rather than comma, so "a", b is accepted, while the right operand is
  // an assignment, so a, "b" is not. The label makes a failure at this point name an expression
  // instead of the tokens that could start one.
  g.commaExpression.define(
      earley::label(expectToken<R>("expression"),
                    earley::alt<Token<R>, ExpressionPtr<R>>(
                        {assignment, fixedOperatorLevel<R>(top, Op::Comma, assignment)})));
  // Only a unary expression may be assigned to, so a + b = w stops at the =. The right operand is
  // this same rule, which makes a = b = w store the result of b = w in a.
  g.assignmentExpression.define(earley::alt<Token<R>, ExpressionPtr<R>>(
      {conditional, classOperatorLevel<R>(unary, t.assignmentOperator, assignment)}));

  using Condition = std::pair<ExpressionPtr<R>, Token<R>>;
  using Branches = std::tuple<ExpressionPtr<R>, Token<R>, ExpressionPtr<R>>;
  // The conditional has three operands and is put together two parts at a time. The ? token is
  // carried along because ternary takes it as an argument.
  auto conditionAndMark = earley::seq(logicalOr, t.condMark, [](ExpressionPtr<R> c, Token<R> m) {
    return Condition(std::move(c), std::move(m));
  });
  // The middle operand is a whole expression and may hold a comma: a ? b, w : d needs no brackets.
  auto ifTrue =
      earley::seq(conditionAndMark, earley::keepLeft(top, colonToken<R>()),
                  [](Condition c, ExpressionPtr<R> x) {
                    return Branches(std::move(c.first), std::move(c.second), std::move(x));
                  });
  // The last operand is a conditional, so a ? b : w ? d : e nests to the right, and a ? b : w = d
  // has no parse beyond the w.
  auto ternaryForm = earley::seq(ifTrue, conditional, [](Branches b, ExpressionPtr<R> ifFalse) {
    auto& [condition, mark, ifTrueValue] = b;
    return ternary<R>(std::move(condition), mark, std::move(ifTrueValue), std::move(ifFalse));
  });
  g.conditionalExpression.define(earley::alt<Token<R>, ExpressionPtr<R>>({logicalOr, ternaryForm}));

  g.logicalOrExpression.define(
      level<R>(fixedOperatorLevel<R>(logicalOr, Op::LogOr, logicalAnd), logicalAnd));
  g.logicalAndExpression.define(
      level<R>(fixedOperatorLevel<R>(logicalAnd, Op::LogAnd, bitwiseOr), bitwiseOr));
  g.bitwiseOrExpression.define(
      level<R>(fixedOperatorLevel<R>(bitwiseOr, Op::Or, bitwiseXor), bitwiseXor));
  g.bitwiseXorExpression.define(
      level<R>(fixedOperatorLevel<R>(bitwiseXor, Op::Xor, bitwiseAnd), bitwiseAnd));
  g.bitwiseAndExpression.define(
      level<R>(fixedOperatorLevel<R>(bitwiseAnd, Op::And, equality), equality));
  g.equalityExpression.define(
      level<R>(classOperatorLevel<R>(equality, t.equalityOperator, relational), relational));
  g.relationalExpression.define(
      level<R>(classOperatorLevel<R>(relational, t.relationalOperator, shift), shift));
  g.shiftExpression.define(
      level<R>(classOperatorLevel<R>(shift, t.shiftOperator, additive), additive));
  g.additiveExpression.define(level<R>(
      classOperatorLevel<R>(additive, t.additiveOperator, multiplicative), multiplicative));
  g.multiplicativeExpression.define(
      level<R>(classOperatorLevel<R>(multiplicative, t.multiplicativeOperator, cast), cast));

  // The operand is again a cast expression, so casts can follow one another and (int)-1 casts the
  // negated number. A binary operator stays outside: (int)x + 1 adds 1 to the cast.
  auto castForm = earley::seq(typeName, cast, [](TypeName type, ExpressionPtr<R> operand) {
    return makeExpression<R>(
        TermCast<R>{std::move(type.first), std::move(type.second), std::move(operand)});
  });
  g.castExpression.define(earley::alt<Token<R>, ExpressionPtr<R>>({castForm, unary}));
}

// Defines unary, postfix and primary expressions, where address literals enter the grammar. The
// unary rule lists them ahead of the prefix operators, so *5 reads as the address 5 and not as a
// dereference of the number.
template <typename R>
void defineOperandRules(ExpressionGrammar<R>& g, const TokenProd<R, TypeName>& typeName,
                        const AddressLiteralProductions<R>& addresses) {
  const auto& t = sharedTerminals<R>();
  const Expression<R> top = g.expressionTop;
  const Expression<R> cast = g.castExpression;
  const Expression<R> unary = g.unaryExpression;
  const Expression<R> postfix = g.postfixExpression;

  using Apply = std::function<ExpressionPtr<R>(ExpressionPtr<R>)>;
  auto prefixForm =
      earley::seq(unaryPrefixOperator<R>(), cast,
                  [](Apply apply, ExpressionPtr<R> operand) { return apply(operand); });
  // Both sizeof forms match sizeof (n), and the ranks given to them below choose the expression
  // although the type is listed first.
  auto sizeofType = earley::map(earley::keepRight(t.sizeofWord, typeName), [](TypeName type) {
    return makeExpression<R>(SizeOfType{std::move(type.first), std::move(type.second)});
  });
  auto sizeofExpression =
      earley::seq(t.sizeofWord, unary, [](Token<R> word, ExpressionPtr<R> operand) {
        return unaryPrefix<R>(word, std::move(operand));
      });
  // "sizeof (n)" reads as the size of the expression n: a debugger user
  // names variables far more often than typedef names.
  g.unaryExpression.define(earley::alt<Token<R>, ExpressionPtr<R>>(
      {addresses.addressLiteral, prefixForm, earley::ranked(3, sizeofType),
       earley::ranked(2, sizeofExpression), postfix}));

  auto subscript =
      earley::seq(earley::keepLeft(postfix, t.openBracket), earley::keepLeft(top, t.closeBracket),
                  [](ExpressionPtr<R> base, ExpressionPtr<R> index) {
                    return fixedBinary<R>(Op::Subscript, std::move(base), std::move(index));
                  });
  auto postfixForm =
      earley::seq(postfix, t.postfixOperator, [](ExpressionPtr<R> operand, Token<R> op) {
        return unaryPostfix<R>(std::move(operand), op);
      });
  // The forms after the primary one start with a postfix expression, so chains grow from the left:
  // p->f[2] subscripts the result of p->f.
  g.postfixExpression.define(earley::alt<Token<R>, ExpressionPtr<R>>(
      {g.primaryExpression, subscript,
       classOperatorLevel<R>(postfix, t.memberOperator, t.memberName), postfixForm}));

  // Round brackets lead back to the top rule and leave no node of their own, so (x) gives the tree
  // of x. The label reports a failure here as a missing value.
  g.primaryExpression.define(
      earley::label(expectToken<R>("value"),
                    earley::alt<Token<R>, ExpressionPtr<R>>(
                        {t.anyTerm, earley::keepLeft(earley::keepRight(t.open, top), t.close),
                         addresses.memoryKindBankedAddress, addresses.memoryKindAddress})));
}

} // namespace

// The rules of grammar can be named as soon as it is constructed and get their productions from
// the three define functions, so it is ready for a parse only after all three calls. typeName is
// built once and given to both casts and sizeof.
template <typename R>
ExpressionGrammar<R> expr(AddressParser addressParser, const CreateAddress& createAddress,
                          const translator::compiler::QualifierSet& targetQualifiers) {
  const auto addresses = addressLiteralProductions<R>(addressParser, createAddress);
  const auto typeNames = typeNameProductions<R>(targetQualifiers);
  ExpressionGrammar<R> grammar;
  const auto typeName = parenthesisedTypeName(grammar, typeNames);
  defineOperatorRules(grammar, typeName);
  defineOperandRules(grammar, typeName, addresses);
  defineTypeNameRules(grammar.typeNames, typeNames);
  return grammar;
}

// The template's body is visible only in this source file, so a register type can be used with
// expr elsewhere only if it is instantiated here.
template ExpressionGrammar<translator::target::nut::Reg>
expr(AddressParser addressParser, const CreateAddress& createAddress,
     const translator::compiler::QualifierSet& targetQualifiers);

} // namespace vornale::debugger::expression
