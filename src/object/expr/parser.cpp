// The operator grammar of expressions and the ExpressionParser record.

#include "object/expr/parser.hpp"

#include "common/parse_util.hpp"
#include "object/expr/operators.hpp"
#include "object/expr/utilities.hpp"
#include "object/section_operator.hpp"

#include <algorithm>
#include <cctype>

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

// A local label ("12$") or else a number literal, as an ordered choice of
// the two. A literal that does not fit in 64 bits is refused, shown as
// written: its low 64 bits would be another number. The refusal stands
// alone, without what the local label expected after the same digits.
Parser<Expr> localLabelOrNumber(Parser<Expr> localLabel) {
  const auto number = lexeme(match(common::naturalNumber()));
  return primitive([localLabel, number](const State& s) -> Reply<Expr> {
    Alternatives alternatives(s);
    Reply<Expr> label = localLabel(s);
    if (alternatives.decides(label))
      return label;
    auto read = number(s);
    if (!read.ok()) {
      Reply<Expr> failed = std::move(read).failed();
      return alternatives.decides(failed) ? std::move(failed) : alternatives.failure();
    }
    const auto& [text, n] = *read.value;
    const std::optional<std::uint64_t> value = common::toUint64(n);
    if (!value)
      return Failed{
          true, Error{read.state.pos, {}, {}, {"the number " + text + " does not fit in 64 bits"}}};
    Reply<Expr> valued(read.consumed, Value{static_cast<std::int64_t>(*value)}, read.state,
                       std::move(read.hints));
    alternatives.decides(valued);
    return valued;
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
// The binary operators, as binaryOperatorTexts orders them.
constexpr std::array<std::array<BinaryBuilder, 4>, 8> binaryOperators = {{
    {&multiplyOperator, &divideOperator, &moduloOperator},
    {&eaddOperator, &esubOperator},
    {&shiftLeftOperator, &shiftRightOperator},
    {&gteOperator, &lteOperator, &gtOperator, &ltOperator},
    {&eqOperator, &neqOperator},
    {&ebitandOperator},
    {&ebitxorOperator},
    {&ebitorOperator},
}};

// An operator of binaryOperatorTexts by its place in the table, with its
// length (0 for none).
struct OperatorAt {
  std::size_t level = 0, index = 0, length = 0;
};

// The operators of binaryOperatorTexts by their first (ASCII) character, in
// the table's order, so that a position is compared only with those that
// can stand there.
constexpr std::size_t mostSharingAFirstChar = 4;
constexpr auto operatorsByFirstChar = [] {
  std::array<std::array<OperatorAt, mostSharingAFirstChar>, 128> table{};
  for (std::size_t l = 0; l < binaryOperatorTexts.size(); ++l)
    for (std::size_t i = 0; i < binaryOperatorTexts[l].size(); ++i) {
      const std::string_view& op = binaryOperatorTexts[l][i];
      if (op.empty())
        continue;
      auto& slots = table[static_cast<unsigned char>(op.front())];
      std::size_t free = 0;
      while (slots[free].length != 0)
        ++free;
      slots[free] = {l, i, op.size()};
    }
  return table;
}();

// The operator grammar over plain ASCII operands, read without the parser
// kernel: parenthesised operands, identifiers (with one "$" after them),
// local labels, decimal, 0x, 0b and 0 octal numbers, the prefix operators
// ~ ! - + (at most one per operand) and the binary levels, with white
// space between tokens. It gives up on anything else (another character,
// a number too long to fold exactly, a folding without value, deep
// nesting, a text the grammar rejects), and the grammar then reads the
// text, with its messages. What it accepts, it reads as the grammar does,
// to the same tree.
class QuickExpression {
public:
  explicit QuickExpression(std::string_view text) : text_(text) {}

  std::optional<Expr> whole() {
    skipSpace();
    std::optional<Expr> e = operands(loosestLevel);
    if (!e || at_ != text_.size())
      return std::nullopt;
    return e;
  }

private:
  static constexpr std::size_t loosestLevel = binaryOperatorTexts.size() - 1;

  static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }
  void skipSpace() {
    while (!atEnd() && isSpace(peek()))
      ++at_;
  }

  // The operands joined by the operators of level k and tighter (0 the
  // tightest), each level from the left: the tree that the grammar's levels
  // build one inside the other, read in one loop per operand instead of one
  // call per level. The right operand of an operator holds only operators
  // that bind tighter than it.
  std::optional<Expr> operands(std::size_t k) {
    std::optional<Expr> left = unary();
    for (;;) {
      if (!left)
        return std::nullopt;
      const OperatorAt found = operatorAtCursor();
      if (found.length == 0 || found.level > k)
        return left;
      at_ += found.length;
      skipSpace();
      std::optional<Expr> right = found.level == 0 ? unary() : operands(found.level - 1);
      if (!right)
        return std::nullopt;
      // Two numbers fold into a number, held in the expression itself.
      Expr joined = applyBinary(*binaryOperators[found.level][found.index], *left, *right);
      if (joined.is<Bottom>())
        return std::nullopt;
      left = std::move(joined);
    }
  }

  // The operator that stands at the cursor: of two that start alike the
  // longer, as the grammar's levels and trial order read it; length 0 for
  // none. The loops of the enclosing levels ask again at the same position,
  // so the answer is kept for it.
  OperatorAt operatorAtCursor() {
    if (scannedAt_ == at_)
      return scanned_;
    OperatorAt best;
    if (!atEnd() && static_cast<unsigned char>(peek()) < operatorsByFirstChar.size()) {
      const std::string_view rest = text_.substr(at_);
      for (const OperatorAt& ref : operatorsByFirstChar[static_cast<unsigned char>(peek())]) {
        if (ref.length == 0)
          break;
        const std::string_view op = binaryOperatorTexts[ref.level][ref.index];
        if (op.size() > best.length && rest.starts_with(op))
          best = {ref.level, ref.index, op.size()};
      }
    }
    scannedAt_ = at_;
    scanned_ = best;
    return best;
  }

  // At most one prefix operator, then a term; the prefix applied as
  // applyUnary applies it.
  std::optional<Expr> unary() {
    if (atEnd())
      return std::nullopt;
    const char c = peek();
    if (c != '~' && c != '!' && c != '-' && c != '+')
      return term();
    ++at_;
    skipSpace();
    std::optional<Expr> operand = term();
    if (!operand || c == '+')
      return operand;
    const UnaryOperator& op =
        c == '~' ? ebitcomplementOperator : (c == '!' ? lognotOperator : chsOperator);
    return applyUnary(op, *operand);
  }

  std::optional<Expr> term() {
    if (atEnd())
      return std::nullopt;
    const char c = peek();
    std::optional<Expr> e;
    if (c == '(') {
      if (++depth_ > maxQuickDepth)
        return std::nullopt;
      ++at_;
      skipSpace();
      e = operands(loosestLevel);
      if (!e || atEnd() || peek() != ')')
        return std::nullopt;
      ++at_;
      --depth_;
    } else if (isLetter(c) || c == '_') {
      const std::size_t start = at_;
      while (!atEnd() && isWordChar(peek()))
        ++at_;
      if (!atEnd() && peek() == '$')
        ++at_;
      e = name(start);
    } else if (isDigit(c)) {
      e = numberOrLocalLabel();
    }
    // A term ends where white space, an operator, a closing parenthesis or
    // the end follows; anything else (a letter after a number, a
    // character outside ASCII) is for the grammar to judge.
    if (!e || (!atEnd() && (isWordChar(peek()) || peek() == '$' ||
                            static_cast<unsigned char>(peek()) >= 0x80)))
      return std::nullopt;
    skipSpace();
    return e;
  }

  // The name from `start` to the cursor.
  Expr name(std::size_t start) const {
    return Identifier{common::intern(text_.substr(start, at_ - start))};
  }

  std::optional<Expr> numberOrLocalLabel() {
    const std::size_t start = at_;
    while (!atEnd() && isDigit(peek()))
      ++at_;
    if (!atEnd() && peek() == '$') {
      ++at_;
      return name(start);
    }
    at_ = start;
    if (peek() != '0')
      return digits(10, 18);
    ++at_;
    if (!atEnd() && (peek() == 'x' || peek() == 'X')) {
      ++at_;
      return digits(16, 15);
    }
    if (!atEnd() && (peek() == 'b' || peek() == 'B')) {
      ++at_;
      return digits(2, 62);
    }
    if (atEnd() || !isDigit(peek()))
      return Value{0};
    return digits(8, 20);
  }

  // One or more digits of the base, at most `most` of them (so that the
  // value folds exactly).
  std::optional<Expr> digits(std::uint64_t base, std::size_t most) {
    std::uint64_t value = 0;
    std::size_t count = 0;
    for (; !atEnd(); ++at_, ++count) {
      const char c = peek();
      std::uint64_t d = base;
      if (isDigit(c))
        d = static_cast<std::uint64_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<std::uint64_t>(c - 'a') + 10;
      else if (c >= 'A' && c <= 'F')
        d = static_cast<std::uint64_t>(c - 'A') + 10;
      if (d >= base)
        break;
      value = value * base + d;
    }
    if (count == 0 || count > most)
      return std::nullopt;
    return Value{static_cast<std::int64_t>(value)};
  }

  // Well inside the grammar's own limit of nesting.
  static constexpr int maxQuickDepth = 100;

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
  std::size_t scannedAt_ = std::string_view::npos;
  OperatorAt scanned_;
};

// Whether the quick reading may stand for the grammar with these extra
// prefix operators: it may when none of them starts like anything the quick
// reading takes (the target's operators start with a dot).
bool quickReadingApplies(const std::vector<PrefixEntry>& entries) {
  return std::all_of(entries.begin(), entries.end(), [](const PrefixEntry& entry) {
    const char c = entry.text.empty() ? '\0' : entry.text.front();
    return !entry.text.empty() && !std::isalnum(static_cast<unsigned char>(c)) && c != '_' &&
           c != '(' && c != '~' && c != '!' && c != '-' && c != '+' &&
           static_cast<unsigned char>(c) < 0x80;
  });
}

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
      Expr joined = applyBinary(**build, *acc, *right);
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
    std::vector<Parser<PrefixBuilder>> prefixes = {
        operatorToken("~", PrefixBuilder(ebitcomplement)),
        operatorToken("!", PrefixBuilder(lognot)),
        operatorToken("-", PrefixBuilder(chs)),
        operatorToken("+", PrefixBuilder(sameOperand)),
    };
    for (const PrefixEntry& entry : extensions)
      prefixes.push_back(entry.parser);
    for (const PrefixEntry& entry : sectionOperatorEntries())
      prefixes.push_back(entry.parser);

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
        localLabelOrNumber(
            lexeme(map(attempt(localLabelDigits()),
                       [name](const std::string& digits) { return name(digits + "$"); }))),
        lexeme(map(dotToken(), [](char32_t) { return locationCounterSymbol(); })),
        lexeme(map(quotedCharLiteral(),
                   [charConv](char32_t c) -> Expr {
                     return Value{static_cast<std::int64_t>(charConv(c))};
                   })),
        lexeme(map(quoteLabel(), [](const common::Symbol& s) -> Expr { return Identifier{s}; })));
  }

  Rule<Expr> expression_;
};

PrefixEntry prefixEntry(std::string text, const Parser<std::string>& keyword,
                        PrefixBuilder build) {
  return {std::move(text), withValue(keyword, std::move(build))};
}

} // namespace

const std::array<std::vector<Parser<BinaryBuilder>>, 8>& binaryOperatorTable() {
  static const auto table = [] {
    std::array<std::vector<Parser<BinaryBuilder>>, 8> out;
    for (std::size_t k = 0; k < out.size(); ++k)
      for (std::size_t i = 0; i < binaryOperatorTexts[k].size(); ++i)
        if (!binaryOperatorTexts[k][i].empty())
          out[k].push_back(operatorToken(binaryOperatorTexts[k][i], binaryOperators[k][i]));
    return out;
  }();
  return table;
}

const std::vector<PrefixEntry>& sectionOperatorEntries() {
  static const auto entries = [] {
    std::vector<PrefixEntry> out;
    for (const SectionOperatorKind kind : common::allValues<SectionOperatorKind>()) {
      const std::string name(sectionOperatorName(kind));
      out.push_back(prefixEntry(name, symbolAnyCase(name), [name](const Expr& x) -> Expr {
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
    out.push_back(prefixEntry(op.name, parser.symbolAnyCase(op.name), [op](const Expr& x) -> Expr {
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

std::optional<Expr> quickExpression(std::string_view text) {
  return QuickExpression(text).whole();
}

Outcome<Expr> ExpressionParser::parseExpr(std::string_view text) const {
  if (std::optional<Expr> quick = classifyOperandText(text))
    return std::move(*quick);
  if (std::optional<Expr> quick = quickExpression(text))
    return std::move(*quick);
  return runWholeText(expr_, text);
}

Outcome<Expr> ExpressionParser::parseExprExt(const std::vector<PrefixEntry>& entries,
                                             std::string_view text) const {
  if (std::optional<Expr> quick = classifyOperandText(text))
    return std::move(*quick);
  if (quickReadingApplies(entries))
    if (std::optional<Expr> quick = quickExpression(text))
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
