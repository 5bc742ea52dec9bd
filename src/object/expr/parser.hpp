#pragma once
// The expression parser: the lexical primitives every grammar of the tools
// shares (one white-space convention), the token forms of operands, the
// C-style operator grammar, and the ExpressionParser record through which
// the assembler front end and the target code generators parse operands.
//
// Every parser follows the kernel's failure rule: a failure without
// consuming input lets the caller try its next alternative; once input has
// been consumed, the failure is final. Fixed texts match all-or-nothing.

#include "common/integer.hpp"
#include "common/parse/parse.hpp"
#include "common/parse_util.hpp"
#include "common/symbol.hpp"
#include "object/expr/expr.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::expr {

// A value, or the failure as one line of text.
template <typename T> using Outcome = std::expected<T, std::string>;

// --- Lexical primitives ------------------------------------------------------

// One white-space character: blank, tab to carriage return, no-break space
// and the space separators; labelled "white space".
const common::parse::Parser<common::parse::Unit>& whiteSpaceChar();
// Any number of white-space characters; hidden, and there are no comments.
const common::parse::Parser<common::parse::Unit>& whiteSpace();

// p, then white space.
template <common::parse::ParserArg P> auto lexeme(P&& p) {
  return std::forward<P>(p) << whiteSpace();
}

// Exactly the text (case-sensitive, or with letters of either case), as one
// token, then white space. A mismatch consumes nothing and expects the whole
// text. symbol yields the text, symbolAnyCase the input as written.
common::parse::Parser<std::string> symbol(std::string_view text);
common::parse::Parser<std::string> symbolAnyCase(std::string_view text);

// A number literal (decimal, 0x hexadecimal, 0b binary, 0 octal), then white
// space.
const common::parse::Parser<common::Integer>& natural();

// An identifier word: "_" or a letter, then "_", letters, marks and numbers.
const common::parse::Parser<std::string>& plainIdentifierToken();
// The same with one "$" after it when one follows.
const common::parse::Parser<std::string>& dollarIdentifierToken();
const common::parse::Parser<char32_t>& identifierTailChar();
// Digits and a "$" (required): yields the digits.
const common::parse::Parser<std::string>& localLabelDigits();
const common::parse::Parser<char32_t>& dotToken();
// One literal character, labelled "literal character": any character but a
// backslash, or a backslash escape of C and Haskell (letters, codes in
// decimal, \x hexadecimal and \o octal, \^ controls and the ASCII control
// names). A backslash that starts no escape fails without consuming.
const common::parse::Parser<char32_t>& literalChar();
// A literal character between single quotes.
const common::parse::Parser<char32_t>& quotedCharLiteral();
// A label between back quotes, its escapes resolved, interned.
const common::parse::Parser<common::Symbol>& quoteLabel();

// The whole text as a single number or name, without running a parser: a
// number (0x and hexadecimal, 0b and binary, 0 and octal, or decimal with no
// leading 0; folded with wrapping), a local label such as 12$, an identifier,
// or a run of "+" or of "-". Nothing for any other text, white space
// included.
std::optional<Expr> classifyOperandText(std::string_view text);

// The whole text read as the operator grammar without extra prefix
// operators would read it, without running a parser, where the text is
// made of nothing but ASCII white space, parentheses, identifiers, local
// labels, numbers and the operators ~ ! - + * / % << >> >= <= > < == != &
// ^ |; nothing where the text holds anything else or where the grammar
// would reject it or give a message (the grammar is then to be run).
std::optional<Expr> quickExpression(std::string_view text);

// Runs p over the whole text: leading white space, p, the end of the input.
// A failure becomes its one-line text.
template <common::parse::ParserArg P>
Outcome<common::parse::ValueOf<common::parse::ParserOf<P>>> runWholeText(P&& p,
                                                                         std::string_view text) {
  auto parsed = common::parse::parseText(whiteSpace() >> std::forward<P>(p) << common::parse::eof(),
                                         "", text);
  if (!parsed)
    return std::unexpected(common::parserErrorTextSingleLine(parsed.error()));
  return std::move(*parsed);
}

// --- Operators -------------------------------------------------------------------

// A prefix operator entry: it recognises the operator and yields the
// function that builds the operator's expression from its operand.
using PrefixBuilder = std::function<Expr(const Expr&)>;
struct PrefixEntry {
  std::string text; // the operator as written
  common::parse::Parser<PrefixBuilder> parser;
};

// A binary operator entry yields the operator, whose node applyBinary
// builds (folding two numbers).
using BinaryBuilder = const BinaryOperator*;

// Recognises the text with symbol and yields the result.
template <typename R> auto operatorToken(std::string_view text, R result) {
  return common::parse::withValue(symbol(text), std::move(result));
}

// The binary operators in eight left-associative levels, the tightest first:
// * / %, + -, << >>, >= <= > <, == !=, &, ^, |; each level in trial order.
const std::array<std::vector<common::parse::Parser<BinaryBuilder>>, 8>& binaryOperatorTable();

// ".sectionStart", ".sectionEnd" and ".sectionSize" in any letter case, each
// making a SectionOperator node of its operand.
const std::vector<PrefixEntry>& sectionOperatorEntries();

// The relocation operators a target adds to the grammar: the name as written
// in the source, the relocation kind it requests, and a number carried into
// the node unchanged.
struct TargetRelocationOperator {
  std::string name;
  std::shared_ptr<const RelocationDesc> descriptor;
  std::uint64_t number;
};

struct ExtensionOperators {
  std::vector<TargetRelocationOperator> relocationOperators;
};

// --- The record ----------------------------------------------------------------

// The conversion of a character literal's character before its code becomes
// the operand's value.
using CharConv = std::function<char32_t(char32_t)>;

// The parsing interface of the expression language. A tool builds one and
// parses operand texts with its entry points, which never raise: a failure,
// a folding without value included, is an error outcome.
class ExpressionParser {
public:
  explicit ExpressionParser(CharConv charConv);

  // A complete operand text: a plain number or name at once, otherwise the
  // grammar over the whole text.
  Outcome<Expr> parseExpr(std::string_view text) const;
  // The same with extra prefix operators.
  Outcome<Expr> parseExprExt(const std::vector<PrefixEntry>& entries, std::string_view text) const;
  // A given parser over a whole text.
  Outcome<Expr> parseExprParser(const common::parse::Parser<Expr>& p, std::string_view text) const;
  template <common::parse::ParserArg P> auto runGenericParser(P&& p, std::string_view text) const {
    return runWholeText(std::forward<P>(p), text);
  }
  // One operand inside a larger parser. When all the remaining input is a
  // plain number or name it takes all of it, without counting as consumed
  // input; otherwise the grammar from here, which may stop before the end.
  const common::parse::Parser<Expr>& exprOperand() const { return exprOperand_; }
  common::parse::Parser<std::string> symbolAnyCase(std::string_view text) const;
  const common::parse::Parser<std::string>& identifier() const;
  const common::parse::Parser<common::Integer>& natural() const;
  const common::parse::Parser<Expr>& expr() const { return expr_; }
  // The grammar with extra prefix operators; each call builds it anew.
  common::parse::Parser<Expr> exprExt(std::vector<PrefixEntry> entries) const;
  common::parse::Parser<std::string> symbol(std::string_view text) const;
  // Exactly the character, then white space.
  common::parse::Parser<char32_t> lexchar(char32_t c) const;
  template <common::parse::ParserArg P> auto lexeme(P&& p) const {
    return expr::lexeme(std::forward<P>(p));
  }
  char32_t charConv(char32_t c) const { return charConv_(c); }

private:
  CharConv charConv_;
  common::parse::Parser<Expr> expr_;
  common::parse::Parser<Expr> exprOperand_;
};

ExpressionParser expressionParserCC(CharConv charConv);
// With the identity as character conversion.
ExpressionParser expressionParser();

// One prefix entry per relocation operator, in order: the name matched with
// symbolAnyCase, making a RelocationOperator node of its operand.
std::vector<PrefixEntry> extensionOperators(const ExpressionParser& parser,
                                            const ExtensionOperators& operators);

} // namespace vornale::translator::expr
