#include "debugger/expression/syntax/tokenizer.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/parse_util.hpp"
#include "common/read_integer.hpp"
#include "common/symbol.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "object/char_escape.hpp"
#include "object/nut/instruction.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <tuple>

namespace vornale::debugger::expression {

using common::expression::Op;
using common::options::Qualifier;

template <typename R> const ParsedExpression<R>& terminalValue(const Token<R>& token) {
  const auto* terminal = std::get_if<Terminal<R>>(&token);
  if (!terminal)
    common::internalError("terminalValue: the token is no terminal");
  return terminal->terminalValue;
}

template <typename R>
std::string showToken(const std::function<std::string(const R&)>& registerText,
                      const std::function<std::string(const FullAddress&)>& addressText,
                      const Token<R>& token) {
  const auto character = [](char32_t c) {
    std::string out;
    common::appendUtf8(out, c);
    return out;
  };
  return std::visit(
      common::overloaded{
          [&](const Terminal<R>& t) {
            return showExpr(registerText, addressText, t.terminalValue);
          },
          [](const Operator& o) { return std::string(common::expression::opText(o.op)); },
          [&](const Paren& p) { return character(p.character); },
          [&](const TokenChar& c) { return character(c.character); },
          [](const TokenExpect& e) { return e.description; },
          [](const Reserved& r) { return r.word; },
          [](const TypeNameWord& w) { return w.name; },
          [](const TokenRest& r) { return r.message; },
      },
      token);
}

std::map<std::string, Qualifier>
typeQualifiers(const translator::compiler::QualifierSet& targetQualifiers) {
  translator::compiler::QualifierSet accepted{Qualifier::Const, Qualifier::Restrict,
                                              Qualifier::Volatile, Qualifier::Atomic};
  accepted.insert(targetQualifiers.begin(), targetQualifiers.end());
  std::map<std::string, Qualifier> keywords;
  for (const auto q : common::allValues<Qualifier>()) {
    const auto keyword = common::options::showQualifier(q);
    if (!keyword.empty() && accepted.contains(q))
      keywords.insert_or_assign(std::string(keyword), q);
  }
  return keywords;
}

namespace {

// Every language brackets with these; RPN, which has no brackets of its
// own, takes those of C.
constexpr std::u32string_view bracketCharacters = U"()[]";

constexpr std::string_view historyMessage =
    "expected register symbol or decimal number after '$', but got: ";
constexpr std::string_view registerMessage = "expected register symbol after '$', but got: ";

using OperatorTable = std::map<std::string_view, Op>;

// Each operator under its printed spelling.
OperatorTable spelledOperators(std::initializer_list<Op> operators) {
  OperatorTable table;
  for (const Op op : operators)
    table.emplace(common::expression::opText(op), op);
  return table;
}

const OperatorTable& twoCharacterOperators() {
  static const OperatorTable table =
      spelledOperators({Op::LeftShift, Op::RightShift, Op::GE, Op::LE, Op::EQ, Op::NE, Op::AddAsg,
                        Op::SubAsg, Op::MulAsg, Op::DivAsg, Op::ModAsg, Op::AndAsg, Op::OrAsg,
                        Op::XorAsg, Op::Arrow, Op::Inc, Op::Dec, Op::LogAnd, Op::LogOr});
  return table;
}

const OperatorTable& oneCharacterOperators() {
  static const OperatorTable table = spelledOperators(
      {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Mod, Op::And, Op::Or, Op::Xor, Op::Bang, Op::BitNot,
       Op::LT, Op::GT, Op::Comma, Op::Store, Op::Dot, Op::CondMark});
  return table;
}

bool isIdentifierStart(char32_t c) { return c == U'_' || common::isLetter(c); }

bool isIdentifierPart(char32_t c) { return isIdentifierStart(c) || common::isAsciiDigit(c); }

// The length in bytes of the identifier at the start of the text; 0 when
// there is none.
std::size_t identifierLength(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size()) {
    std::size_t next = length;
    const char32_t c = common::decodeUtf8At(text, next);
    if (!(length == 0 ? isIdentifierStart(c) : isIdentifierPart(c)))
      break;
    length = next;
  }
  return length;
}

// The character of the escape that follows a backslash at the start of
// `text`, and the text after it, as C reads it: a letter of the escape
// table; a quote, a double quote or a question mark as itself; one to three
// octal digits; "x" and hexadecimal digits. A numeric escape gives a byte,
// so one whose value is above 255 is no escape.
std::optional<std::pair<char32_t, std::string_view>> escapedCharacter(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const char first = text.front();
  if (first == '\'' || first == '"' || first == '?')
    return std::pair{static_cast<char32_t>(first), text.substr(1)};
  // From one to `most` digits of the radix, starting at `from`.
  const auto digits = [&](std::size_t from, std::size_t most,
                          int radix) -> std::optional<std::pair<char32_t, std::string_view>> {
    std::size_t end = from;
    char32_t value = 0;
    while (end < text.size() && end - from < most && common::digitValue(text[end]) < radix) {
      value = value * static_cast<char32_t>(radix) +
              static_cast<char32_t>(common::digitValue(text[end]));
      if (value > 0xff)
        return std::nullopt;
      ++end;
    }
    if (end == from)
      return std::nullopt;
    return std::pair{value, text.substr(end)};
  };
  if (first >= '0' && first <= '7')
    return digits(0, 3, 8);
  if (first == 'x')
    return digits(1, text.size(), 16);
  std::size_t next = 0;
  const auto escape = translator::escapeMap().find(common::decodeUtf8At(text, next));
  if (escape == translator::escapeMap().end())
    return std::nullopt;
  return std::pair{escape->second, text.substr(next)};
}

// The character of a well-formed literal at the start of `text` (which
// starts with a quote) and the text after it: a quote, one character other
// than a backslash, or a backslash and an escape, and a quote.
std::optional<std::pair<char32_t, std::string_view>> characterLiteral(std::string_view text) {
  std::size_t next = 1;
  if (next >= text.size())
    return std::nullopt;
  char32_t character = common::decodeUtf8At(text, next);
  std::string_view rest = text.substr(next);
  if (character == U'\\') {
    const auto escaped = escapedCharacter(rest);
    if (!escaped)
      return std::nullopt;
    std::tie(character, rest) = *escaped;
  }
  if (!rest.starts_with('\''))
    return std::nullopt;
  return std::pair{character, rest.substr(1)};
}

// One call of tokenize: the configuration and the tables derived from it on
// first need, and the tokens so far.
template <typename R> class Tokenizer {
public:
  Tokenizer(const RegisterDescription<R>& registers, const ParserConfig<R>& config)
      : registers_(registers), config_(config) {}

  TokenList<R> run(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && !atTerminator(s) && step(s)) {
    }
    return std::move(tokens_);
  }

private:
  bool atTerminator(std::string_view s) const {
    return config_.tokenTerminator && s.starts_with(*config_.tokenTerminator);
  }

  void emit(Token<R> token, std::string_view rest, std::string_view& s) {
    tokens_.emplace_back(std::move(token), rest);
    s = rest;
  }

  template <typename Node> void emitTerm(Node node, std::string_view rest, std::string_view& s) {
    emit(Terminal<R>{ParsedExpression<R>(std::move(node))}, rest, s);
  }

  // Reads what starts `s` and moves `s` past it; false once the list ends
  // with an error.
  bool step(std::string_view& s) {
    std::size_t next = 0;
    const char32_t ch = common::decodeUtf8At(s, next);
    if (common::isAsciiDigit(ch)) {
      number(s);
      return true;
    }
    if (bracketCharacters.find(ch) != std::u32string_view::npos) {
      emit(Paren{ch}, s.substr(next), s);
      return true;
    }
    if (ch == U'`') {
      const auto close = s.find('`', 1);
      if (close != std::string_view::npos && close > 1) {
        const auto name = common::wellFormedUtf8(s.substr(1, close - 1));
        emitTerm(TermSymbol{common::intern(name)}, s.substr(close + 1), s);
        return true;
      }
    }
    if (const auto length = identifierLength(s)) {
      identifier(s.substr(0, length), s.substr(length), s);
      return true;
    }
    if (const auto op = operatorAt(s)) {
      emit(Operator{op->first}, s.substr(op->second), s);
      return true;
    }
    if (ch == U'$')
      return dollar(s.substr(1), s);
    if (ch == U'\'') {
      if (const auto literal = characterLiteral(s)) {
        emitTerm(TermLitChar{literal->first}, literal->second, s);
        return true;
      }
    }
    if (common::isSpaceChar(ch)) {
      skipWhitespace(s);
      return true;
    }
    emit(TokenChar{ch}, s.substr(next), s);
    return true;
  }

  static void skipWhitespace(std::string_view& s) {
    while (!s.empty()) {
      std::size_t next = 0;
      if (!common::isSpaceChar(common::decodeUtf8At(s, next)))
        break;
      s.remove_prefix(next);
    }
  }

  // A literal: hexadecimal after "0x", binary after "0b", octal after any
  // other "0", decimal otherwise. "0x" or "0b" without a digit of its radix
  // is the octal 0, and the letter starts the next token.
  void number(std::string_view& s) {
    std::optional<std::pair<LiteralTerm, std::string_view>> literal;
    if (s[0] != '0')
      literal = scanNumber(true, common::isAsciiDigit, decimalValue, s);
    else if (s.size() > 1 && (s[1] == 'x' || s[1] == 'X'))
      literal = scanNumber(false, common::isHexDigit, hexValue, s.substr(2));
    else if (s.size() > 1 && (s[1] == 'b' || s[1] == 'B'))
      literal = scanNumber(false, common::isBinDigit, binaryValue, s.substr(2));
    if (!literal)
      literal = scanNumber(true, common::isOctDigit, octalValue, s);
    auto [term, rest] = *literal;
    if (auto* integer = std::get_if<TermLitInt>(&term)) {
      const auto [suffix, afterSuffix] = scanIntegerSuffix(rest);
      integer->suffix = suffix;
      integer->decimal = s[0] != '0';
      rest = afterSuffix;
    }
    std::visit([&](auto node) { emitTerm(node, rest, s); }, term);
  }

  void identifier(std::string_view name, std::string_view rest, std::string_view& s) {
    if (reservedWords().contains(name))
      emit(Reserved{std::string(name)}, rest, s);
    else
      emitTerm(TermSymbol{common::intern(name)}, rest, s);
  }

  bool enabled(Op op) const {
    return std::ranges::find(config_.disabledOperators, op) == config_.disabledOperators.end();
  }

  // The longest enabled operator spelling at the start of `s`, with its
  // length.
  std::optional<std::pair<Op, std::size_t>> operatorAt(std::string_view s) const {
    if (s.starts_with("<<=") && enabled(Op::ShlAsg))
      return std::pair{Op::ShlAsg, std::size_t{3}};
    if (s.starts_with(">>=") && enabled(Op::ShrAsg))
      return std::pair{Op::ShrAsg, std::size_t{3}};
    for (const auto& [table, length] : {std::pair{&twoCharacterOperators(), std::size_t{2}},
                                        std::pair{&oneCharacterOperators(), std::size_t{1}}}) {
      if (s.size() < length)
        continue;
      const auto found = table->find(s.substr(0, length));
      if (found != table->end() && enabled(found->second))
        return std::pair{found->second, length};
    }
    return std::nullopt;
  }

  // A register with an optional field, "$cfa", a value-history reference,
  // or the error that ends the list. `t` is the text after the "$".
  bool dollar(std::string_view t, std::string_view& s) {
    if (const auto length = identifierLength(t)) {
      const auto name = t.substr(0, length);
      const auto& table = registerTable();
      if (const auto found = table.find(common::toLowerText(name)); found != table.end()) {
        const auto rest = t.substr(length);
        const auto field = rest.starts_with('.') ? identifierLength(rest.substr(1)) : 0;
        if (field)
          emitTerm(TermRegister<R>{found->second, common::toLowerText(rest.substr(1, field))},
                   rest.substr(1 + field), s);
        else
          emitTerm(TermRegister<R>{found->second, std::nullopt}, rest, s);
        return true;
      }
      if (name == "cfa") {
        emitTerm(TermCFA{}, t.substr(length), s);
        return true;
      }
    }
    if (config_.allowHistory) {
      // A number beyond 64 bits names no value of the history.
      if (const auto literal = scanNumber(false, common::isAsciiDigit, decimalValue, t);
          literal && !std::get<TermLitInt>(literal->first).tooLarge) {
        emitTerm(TermHistory{std::get<TermLitInt>(literal->first).value}, literal->second, s);
        return true;
      }
    }
    const auto message = config_.allowHistory ? historyMessage : registerMessage;
    emit(TokenRest{std::string(message) + common::wellFormedUtf8(t)}, t, s);
    return false;
  }

  // Display names of the registers that are not blocked, in index order,
  // then the synonyms; a later name replaces an equal earlier one.
  const std::map<std::string, R, std::less<>>& registerTable() {
    if (!registerTable_) {
      auto& table = registerTable_.emplace();
      const auto& asConfig = *config_.asConfig;
      for (const R& r : registers_.values)
        if (!asConfig.blockedRegisters.contains(r))
          table.insert_or_assign(registers_.name(r), r);
      for (const auto& [name, r] : asConfig.registerSynonyms)
        table.insert_or_assign(name, r);
    }
    return *registerTable_;
  }

  // The C reserved words, the basic type words and the qualifier keywords
  // the target accepts.
  const std::set<std::string, std::less<>>& reservedWords() {
    if (!reservedWords_) {
      auto& words = reservedWords_.emplace(cReservedWords.begin(), cReservedWords.end());
      words.insert(typeSpecifierNames.begin(), typeSpecifierNames.end());
      for (const auto& keyword : typeQualifiers(config_.targetQualifiers))
        words.insert(keyword.first);
    }
    return *reservedWords_;
  }

  const RegisterDescription<R>& registers_;
  const ParserConfig<R>& config_;
  TokenList<R> tokens_;
  std::optional<std::map<std::string, R, std::less<>>> registerTable_;
  std::optional<std::set<std::string, std::less<>>> reservedWords_;
};

} // namespace

template <typename R>
TokenList<R> tokenize(const RegisterDescription<R>& registers, const ParserConfig<R>& config,
                      std::string_view text) {
  return Tokenizer<R>(registers, config).run(text);
}

const RegisterDescription<translator::target::nut::Reg>& nutRegisterDescription() {
  using translator::target::nut::Reg;
  static const RegisterDescription<Reg> description{
      common::allValues<Reg>(), [](const Reg& r) { return common::ordinal(r); },
      [](const Reg& r) { return std::string(translator::target::nut::regText(r)); }};
  return description;
}

template const ParsedExpression<translator::target::nut::Reg>&
terminalValue(const Token<translator::target::nut::Reg>& token);
template std::string
showToken(const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
          const std::function<std::string(const FullAddress&)>& addressText,
          const Token<translator::target::nut::Reg>& token);
template TokenList<translator::target::nut::Reg>
tokenize(const RegisterDescription<translator::target::nut::Reg>& registers,
         const ParserConfig<translator::target::nut::Reg>& config, std::string_view text);

} // namespace vornale::debugger::expression
