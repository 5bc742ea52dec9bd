#pragma once
// The leaves of the expression grammar: the builders that turn matched
// tokens and sub-results into tree nodes, the operator classes of the binary,
// unary and member-access levels, the token classifiers (names, integer
// literals, any term, the memory words "code" and "data"), and the fixed
// tokens that the grammar both matches and names in its parse errors.
// Everything here is pure; generic over the target's register type like the
// tokens.

#include "common/address.hpp"
#include "common/earley/earley.hpp"
#include "common/expression/operator.hpp"
#include "common/unicode.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {

template <typename R, typename V> using TokenProd = common::earley::Prod<Token<R>, V>;

// A fixed set of operators; an Operator token belongs to it when its
// operator is a member.
class OperatorClass {
public:
  constexpr OperatorClass(std::initializer_list<common::expression::Op> members) {
    for (auto op : members)
      bits_ |= bit(op);
  }
  constexpr bool contains(common::expression::Op op) const { return (bits_ & bit(op)) != 0; }

private:
  std::uint64_t bits_ = 0;
  static constexpr std::uint64_t bit(common::expression::Op op) {
    return std::uint64_t{1} << static_cast<unsigned>(op);
  }
};

namespace operator_class_members {
using enum common::expression::Op;
inline constexpr OperatorClass assignmentOps{Store,  AddAsg, AndAsg, DivAsg, MulAsg, OrAsg,
                                             ModAsg, ShlAsg, ShrAsg, SubAsg, XorAsg};
inline constexpr OperatorClass equalityOps{EQ, NE};
inline constexpr OperatorClass relationalOps{LT, GT, GE, LE};
inline constexpr OperatorClass shiftOps{LeftShift, RightShift};
inline constexpr OperatorClass additiveOps{Add, Sub};
inline constexpr OperatorClass multiplicativeOps{Mul, Div, Mod};
inline constexpr OperatorClass prefixOps{Inc, Dec, Mul, And, Sub, Add, Bang, BitNot};
inline constexpr OperatorClass memberOps{Arrow, Dot};
inline constexpr OperatorClass postfixOps{Inc, Dec};
} // namespace operator_class_members
using operator_class_members::additiveOps;
using operator_class_members::assignmentOps;
using operator_class_members::equalityOps;
using operator_class_members::memberOps;
using operator_class_members::multiplicativeOps;
using operator_class_members::postfixOps;
using operator_class_members::prefixOps;
using operator_class_members::relationalOps;
using operator_class_members::shiftOps;

// ---------------------------------------------------------------------------
// Node builders

namespace detail {
template <typename R> common::expression::Op operatorOf(const Token<R>& token) {
  return std::get<Operator>(token).op;
}
} // namespace detail

template <typename R>
ExpressionPtr<R> ternary(ExpressionPtr<R> condition, const Token<R>& mark, ExpressionPtr<R> ifTrue,
                         ExpressionPtr<R> ifFalse) {
  return makeExpression<R>(TermTernary<R>{detail::operatorOf(mark), std::move(condition),
                                          std::move(ifTrue), std::move(ifFalse)});
}

template <typename R>
ExpressionPtr<R> infixBinary(ExpressionPtr<R> left, const Token<R>& op, ExpressionPtr<R> right) {
  return makeExpression<R>(
      TermBinary<R>{detail::operatorOf(op), std::move(left), std::move(right)});
}

// A TermBinary of the fixed operator `op`: And, Xor, Or, LogAnd, LogOr,
// Comma, or Subscript with the subscripted expression on the left.
template <typename R>
ExpressionPtr<R> fixedBinary(common::expression::Op op, ExpressionPtr<R> left,
                             ExpressionPtr<R> right) {
  return makeExpression<R>(TermBinary<R>{op, std::move(left), std::move(right)});
}

// A prefix operator token of prefixOps, or the reserved word "sizeof",
// applied to its operand: "++" and "--" become their prefix forms, "&" the
// address-of and "*" the dereference; the others keep their operator.
template <typename R>
ExpressionPtr<R> unaryPrefix(const Token<R>& prefix, ExpressionPtr<R> operand) {
  using enum common::expression::Op;
  auto op = SizeOf;
  if (const auto* o = std::get_if<Operator>(&prefix))
    switch (o->op) {
    case Inc: op = PreInc; break;
    case Dec: op = PreDec; break;
    case And: op = AddrOf; break;
    case Mul: op = Star; break;
    default: op = o->op; break;
    }
  return makeExpression<R>(TermUnary<R>{op, std::move(operand)});
}

template <typename R>
ExpressionPtr<R> unaryPostfix(ExpressionPtr<R> operand, const Token<R>& postfix) {
  using enum common::expression::Op;
  auto op = detail::operatorOf(postfix) == Inc ? PostInc : PostDec;
  return makeExpression<R>(TermUnary<R>{op, std::move(operand)});
}

// The address literal with its memory space replaced by `memory`; number and
// bank stay as they are.
TermLitAddress formAddress(MemoryKind memory, const TermLitAddress& address);

// The address literal in `memory` and in the bank that the literal `bank`
// holds, unchanged and unchecked; its suffix is ignored.
TermLitAddress formAddressBanked(MemoryKind memory, const TermLitInt& bank,
                                 const TermLitAddress& address);

// One "*" of a type name with the qualifiers written after it; a repeated
// qualifier counts once.
PointerSpecifier pointerDeclarator(const std::vector<common::options::Qualifier>& qualifiers);

// ---------------------------------------------------------------------------
// Token classifiers

template <typename R>
std::optional<Token<R>> operatorIn(const OperatorClass& members, const Token<R>& token) {
  if (const auto* o = std::get_if<Operator>(&token); o && members.contains(o->op))
    return token;
  return std::nullopt;
}

namespace detail {
template <typename R> const TermSymbol* symbolOf(const Token<R>& token) {
  const auto* terminal = std::get_if<Terminal<R>>(&token);
  return terminal ? std::get_if<TermSymbol>(&terminal->terminalValue) : nullptr;
}
} // namespace detail

template <typename R> std::optional<std::string> identifierName(const Token<R>& token) {
  if (const auto* symbol = detail::symbolOf(token))
    return symbol->symbol.text();
  return std::nullopt;
}

template <typename R> std::optional<ExpressionPtr<R>> symbolTerm(const Token<R>& token) {
  if (const auto* symbol = detail::symbolOf(token))
    return makeExpression<R>(*symbol);
  return std::nullopt;
}

// The integer literal of an address or a bank; none that needs more than 64
// bits, which stays an operand for the type checker to refuse.
template <typename R> std::optional<TermLitInt> integerLiteral(const Token<R>& token) {
  const auto* terminal = std::get_if<Terminal<R>>(&token);
  if (const auto* literal = terminal ? std::get_if<TermLitInt>(&terminal->terminalValue) : nullptr;
      literal && !literal->tooLarge)
    return *literal;
  return std::nullopt;
}

template <typename R> std::optional<ExpressionPtr<R>> anyTerminal(const Token<R>& token) {
  if (const auto* terminal = std::get_if<Terminal<R>>(&token))
    return std::make_shared<const ParsedExpression<R>>(terminal->terminalValue);
  return std::nullopt;
}

// "code" or "data" in any mix of case.
std::optional<MemoryKind> memoryWord(const std::string& text);

template <typename R> std::optional<MemoryKind> memoryKeyword(const Token<R>& token) {
  if (const auto* symbol = detail::symbolOf(token))
    return memoryWord(symbol->symbol.text());
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Fixed tokens and the productions kept with the builders

template <typename R> Token<R> expectToken(const char* description) {
  return TokenExpect{description};
}
template <typename R> Token<R> parenToken(char32_t bracket) { return Paren{bracket}; }
template <typename R> Token<R> charToken(char32_t character) { return TokenChar{character}; }
template <typename R> Token<R> operatorToken(common::expression::Op op) { return Operator{op}; }
template <typename R> Token<R> sizeofToken() { return Reserved{"sizeof"}; }

// A terminal that accepts exactly `fixed`, labelled with it.
template <typename R> TokenProd<R, Token<R>> fixedToken(Token<R> fixed) {
  auto accept =
      common::earley::terminal<Token<R>>([fixed](const Token<R>& token) -> std::optional<Token<R>> {
        if (token == fixed)
          return token;
        return std::nullopt;
      });
  return common::earley::label(std::move(fixed), accept);
}

template <typename R> TokenProd<R, Token<R>> operatorClass(const OperatorClass& members) {
  return common::earley::terminal<Token<R>>(
      [members](const Token<R>& token) { return operatorIn<R>(members, token); });
}

// A prefix operator of prefixOps, as the function that applies it.
template <typename R>
const TokenProd<R, std::function<ExpressionPtr<R>(ExpressionPtr<R>)>>& unaryPrefixOperator() {
  static const auto production =
      common::earley::map(operatorClass<R>(prefixOps), [](Token<R> prefix) {
        return std::function<ExpressionPtr<R>(ExpressionPtr<R>)>(
            [prefix](ExpressionPtr<R> operand) {
              return unaryPrefix<R>(prefix, std::move(operand));
            });
      });
  return production;
}

// Any name, and a name kept for its type, as a typedef specifier.
template <typename R> const TokenProd<R, SpecifierQualifier>& typedefSpecifier() {
  static const auto production = common::earley::map(
      common::earley::terminal<Token<R>>([](const Token<R>& t) -> std::optional<std::string> {
        if (const auto* kept = std::get_if<TypeNameWord>(&t))
          return kept->name;
        return identifierName<R>(t);
      }),
      [](std::string name) { return SpecifierQualifier(TypedefSpecifier{std::move(name)}); });
  return production;
}

// The ":" of the conditional and of the address forms, labelled.
template <typename R> const TokenProd<R, Token<R>>& colonToken() {
  static const auto production = fixedToken<R>(charToken<R>(U':'));
  return production;
}

// The "*" of address literals and pointer declarators, labelled.
template <typename R> const TokenProd<R, Token<R>>& starToken() {
  static const auto production = fixedToken<R>(operatorToken<R>(common::expression::Op::Mul));
  return production;
}

// An integer literal followed by ":": the bank prefix of an address form.
template <typename R> const TokenProd<R, TermLitInt>& bankPrefix() {
  static const auto production = common::earley::keepLeft(
      common::earley::terminal<Token<R>>([](const Token<R>& t) { return integerLiteral<R>(t); }),
      colonToken<R>());
  return production;
}

// "code:" or "data:" in any mix of case: the memory prefix of an address form.
template <typename R> const TokenProd<R, MemoryKind>& memoryPrefix() {
  static const auto production = common::earley::keepLeft(
      common::earley::terminal<Token<R>>([](const Token<R>& t) { return memoryKeyword<R>(t); }),
      colonToken<R>());
  return production;
}

} // namespace vornale::debugger::expression
