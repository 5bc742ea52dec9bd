// The operator grammar of expressions and the ExpressionParser record.

#include "translator/expr/parser.hpp"

#include "translator/expr/operators.hpp"
#include "translator/expr/utilities.hpp"
#include "translator/section_operator.hpp"

namespace vornale::translator::expr {

using namespace common::parse;

namespace {

Expr sameOperand(const Expr& e) { return e; }

// Parenthesised operands are read by recursion, several stack frames per
// level. Past this depth an operand is refused, so that a pathological
// operand is an input error instead of exhausting the stack.
constexpr int maxParenthesesDepth = 200;

// The whole expression inside one more pair of parentheses.
Parser<Expr> nested(const Rule<Expr>& expression) {
  return primitive([rule = RuleRef<Expr>{&expression}](const State& s) -> Reply<Expr> {
    thread_local int depth = 0;
    if (depth >= maxParenthesesDepth)
      return Failed{true, Error{s.pos, {}, {}, {"expression nested too deeply"}}};
    ++depth;
    const struct Leave {
      ~Leave() { --depth; }
    } leave;
    return rule(s);
  });
}

// The binary operators of each level, in trial order.
constexpr std::array<std::array<std::string_view, 4>, 8> binaryOperatorTexts = {{
    {"*", "/", "%"},
    {"+", "-"},
    {"<<", ">>"},
    {">=", "<=", ">", "<"},
    {"==", "!="},
    {"&"},
    {"^"},
    {"|"},
}};

// The search for one of a level's operators after an operand. Most operands
// are followed by no operator of most levels: where the next character
// begins none of the level's operators, the search fails at once as its
// alternatives would, each on that first character (the label then names
// what was expected), without trying and merging them one by one.
const std::array<Parser<BinaryBuilder>, 8>& operatorSearches() {
  static const auto searches = [] {
    std::array<Parser<BinaryBuilder>, 8> out;
    for (std::size_t k = 0; k < out.size(); ++k) {
      std::u32string starts;
      for (const std::string_view text : binaryOperatorTexts[k])
        if (!text.empty())
          starts += static_cast<char32_t>(text.front());
      Parser<BinaryBuilder> alternatives = choice(binaryOperatorTable()[k]);
      out[k] = label("operator",
                     primitive([starts, alternatives](const State& s) -> Reply<BinaryBuilder> {
                       if (s.atEnd() || starts.find(s.peek().value) == std::u32string::npos)
                         return failureHere(s);
                       return alternatives(s);
                     }));
    }
    return out;
  }();
  return searches;
}

const Parser<std::string>& closeParen() {
  static const Parser<std::string> parser = symbol(")");
  return parser;
}

// Operands joined from the left by the level's operators. A matched
// operator is never given back: the operand after it is required. A
// folding without value (division by zero) fails the parse with its
// message.
Parser<Expr> leftAssociative(Parser<Expr> operand, Parser<BinaryBuilder> op) {
  return primitive([operand, op](const State& s) -> Reply<Expr> {
    Steps steps(s);
    std::optional<Expr> acc = steps(operand);
    if (!acc)
      return steps.failure();
    for (;;) {
      const State at = steps.state();
      Reply<BinaryBuilder> matched = op(at);
      if (!matched.ok() && !matched.consumed) {
        // The level ends here, with what its operators expected pending.
        ItemSet pending;
        if (matched.error.pos.offset == at.pos.offset)
          pending = std::move(matched.error.expected);
        steps.take(Reply<Unit>(false, Unit{}, at, std::move(pending)));
        return steps.success(std::move(*acc));
      }
      const std::optional<BinaryBuilder> build = steps.take(std::move(matched));
      if (!build)
        return steps.failure();
      const std::optional<Expr> right = steps(operand);
      if (!right)
        return steps.failure();
      Expr joined = (*build)(*acc, *right);
      if (const Bottom* b = joined.get<Bottom>())
        return Failed{true, Error{at.pos, {}, {}, {b->bottomText.message}}};
      acc = std::move(joined);
    }
  });
}

// The grammar for one set of prefix operators: at most one prefix operator
// per operand, then the eight binary levels, the whole labelled
// "expression". Its rule refers to itself for parenthesised operands, so a
// grammar stays where it was built.
class Grammar {
public:
  Grammar(std::vector<PrefixEntry> extensions, const CharConv& charConv) {
    std::vector<PrefixEntry> prefixes = {
        operatorToken("~", PrefixBuilder(ebitcomplement)),
        operatorToken("!", PrefixBuilder(lognot)),
        operatorToken("-", PrefixBuilder(chs)),
        operatorToken("+", PrefixBuilder(sameOperand)),
    };
    prefixes.insert(prefixes.end(), extensions.begin(), extensions.end());
    const std::vector<PrefixEntry>& sections = sectionOperatorEntries();
    prefixes.insert(prefixes.end(), sections.begin(), sections.end());

    Parser<Expr> level =
        lift([](std::optional<PrefixBuilder> prefix, Expr x) { return prefix ? (*prefix)(x) : x; },
             maybe(hidden(choice(std::move(prefixes)))), term(charConv));
    for (const Parser<BinaryBuilder>& search : operatorSearches())
      level = leftAssociative(std::move(level), search);
    expression_.define(label("expression", std::move(level)));
  }

  Reply<Expr> operator()(const State& s) const { return expression_(s); }

private:
  Parser<Expr> term(const CharConv& charConv) const {
    const auto name = [](const std::string& text) -> Expr {
      return Identifier{common::intern(text)};
    };
    return choice(
        symbol("(") >> nested(expression_) << closeParen(),
        lexeme(map(dollarIdentifierToken(), name)),
        lexeme(map(attempt(localLabelDigits()),
                   [name](const std::string& digits) { return name(digits + "$"); })),
        map(natural(), [](const common::Integer& n) -> Expr { return Value{common::lowInt64(n)}; }),
        lexeme(map(dotToken(), [](char32_t) { return locationCounterSymbol(); })),
        lexeme(map(quotedCharLiteral(),
                   [charConv](char32_t c) -> Expr {
                     return Value{static_cast<std::int64_t>(charConv(c))};
                   })),
        lexeme(map(quoteLabel(), [](const common::Symbol& s) -> Expr { return Identifier{s}; })));
  }

  Rule<Expr> expression_;
};

PrefixEntry prefixEntry(const Parser<std::string>& keyword, PrefixBuilder build) {
  return withValue(keyword, std::move(build));
}

} // namespace

const std::array<std::vector<Parser<BinaryBuilder>>, 8>& binaryOperatorTable() {
  static const auto table = [] {
    constexpr std::array<std::array<BinaryBuilder, 4>, 8> builders = {{
        {multiply, divide, modulo},
        {eadd, esub},
        {shiftLeft, shiftRight},
        {gte, lte, gt, lt},
        {eq, neq},
        {ebitand},
        {ebitxor},
        {ebitor},
    }};
    std::array<std::vector<Parser<BinaryBuilder>>, 8> out;
    for (std::size_t k = 0; k < out.size(); ++k)
      for (std::size_t i = 0; i < binaryOperatorTexts[k].size(); ++i)
        if (!binaryOperatorTexts[k][i].empty())
          out[k].push_back(operatorToken(binaryOperatorTexts[k][i], builders[k][i]));
    return out;
  }();
  return table;
}

const std::vector<PrefixEntry>& sectionOperatorEntries() {
  static const auto entries = [] {
    std::vector<PrefixEntry> out;
    for (const SectionOperatorKind kind : common::allValues<SectionOperatorKind>()) {
      const std::string name(sectionOperatorName(kind));
      out.push_back(prefixEntry(symbolAnyCase(name), [name](const Expr& x) -> Expr {
        return SectionOperator{name, x};
      }));
    }
    return out;
  }();
  return entries;
}

std::vector<PrefixEntry> extensionOperators(const ExpressionParser& parser,
                                            const ExtensionOperators& operators) {
  std::vector<PrefixEntry> out;
  for (const TargetRelocationOperator& op : operators.relocationOperators)
    out.push_back(prefixEntry(parser.symbolAnyCase(op.name), [op](const Expr& x) -> Expr {
      return RelocationOperator{op.name, op.descriptor, op.number, x};
    }));
  return out;
}

ExpressionParser::ExpressionParser(CharConv charConv)
    : charConv_(std::move(charConv)), expr_(exprExt({})),
      exprOperand_(primitive([expr = expr_](const State& s) -> Reply<Expr> {
        std::optional<Expr> quick = classifyOperandText(s.rest());
        if (!quick)
          return expr(s);
        // The whole rest is the operand: the position moves to the end,
        // and the success counts as one without consumption.
        State end = s;
        while (!end.atEnd())
          end = end.after(end.peek());
        return Reply<Expr>(false, std::move(*quick), end);
      })) {}

Outcome<Expr> ExpressionParser::parseExpr(std::string_view text) const {
  if (std::optional<Expr> quick = classifyOperandText(text))
    return std::move(*quick);
  return runWholeText(expr_, text);
}

Outcome<Expr> ExpressionParser::parseExprExt(const std::vector<PrefixEntry>& entries,
                                             std::string_view text) const {
  if (std::optional<Expr> quick = classifyOperandText(text))
    return std::move(*quick);
  return runWholeText(exprExt(entries), text);
}

Outcome<Expr> ExpressionParser::parseExprParser(const Parser<Expr>& p,
                                                std::string_view text) const {
  return runWholeText(p, text);
}

Parser<std::string> ExpressionParser::symbolAnyCase(std::string_view text) const {
  return expr::symbolAnyCase(text);
}

const Parser<std::string>& ExpressionParser::identifier() const {
  static const Parser<std::string> parser = expr::lexeme(plainIdentifierToken());
  return parser;
}

const Parser<common::Integer>& ExpressionParser::natural() const { return expr::natural(); }

Parser<Expr> ExpressionParser::exprExt(std::vector<PrefixEntry> entries) const {
  auto grammar = std::make_shared<const Grammar>(std::move(entries), charConv_);
  return primitive([grammar](const State& s) { return (*grammar)(s); });
}

Parser<std::string> ExpressionParser::symbol(std::string_view text) const {
  return expr::symbol(text);
}

Parser<char32_t> ExpressionParser::lexchar(char32_t c) const { return expr::lexeme(single(c)); }

ExpressionParser expressionParserCC(CharConv charConv) {
  return ExpressionParser(std::move(charConv));
}

ExpressionParser expressionParser() {
  return expressionParserCC([](char32_t c) { return c; });
}

} // namespace vornale::translator::expr
