/*
 * Turns expression text into a tree in fixed steps: tokenize, refuse oversized input, run the
 * grammar over the tokens, then extract a tree or describe where the run stopped. Where a type
 * name stands alone in parentheses, a second run over an altered token list competes with the
 * plain one. The two entries share these steps and differ in what they accept: one wants a single
 * reading of the whole text, the other takes the longest reading from its start.
 */
#include "debugger/expression/syntax/parser.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace {

// The lists run in parallel: entry i of `tokens` is the token of entry i of `withRemainders`,
// whose second half is the text left after that token. The parser needs the bare tokens; the
// remainders turn a token count back into a byte offset.
template <typename R> struct TokenizedText {
  TokenList<R> withRemainders;
  std::vector<Token<R>> tokens;
};

template <typename R>
TokenizedText<R> tokenizeText(const RegisterDescription<R>& registers,
                              const ParserConfig<R>& config, std::string_view text) {
  TokenizedText<R> tokenized{tokenize(registers, config, text), {}};
  tokenized.tokens.reserve(tokenized.withRemainders.size());
  for (const auto& entry : tokenized.withRemainders)
    tokenized.tokens.push_back(entry.first);
  return tokenized;
}

// Counts round and square brackets together without matching their kinds, so "(a[b])" gives 2. A
// closing bracket with nothing open is skipped, which keeps the unsigned depth from wrapping and
// leaves unbalanced text for the grammar to refuse.
template <typename R> std::size_t bracketNesting(const std::vector<Token<R>>& tokens) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (const auto& token : tokens)
    if (const auto* paren = std::get_if<Paren>(&token)) {
      if (paren->character == U'(' || paren->character == U'[')
        deepest = std::max(deepest, ++depth);
      else if (depth > 0)
        --depth;
    }
  return deepest;
}

// Every walk over a parse or a tree, here and after, goes as deep as the
// input nests: refuse what would go too deep.
template <typename R>
std::optional<ExprParseError> refuseOversized(const std::vector<Token<R>>& tokens) {
  // Both limits are inclusive. The token limit also bounds depth that brackets don't show, such as
  // the left-nested tree of "1+1+1" or a row of prefix operators.
  if (tokens.size() > maxExpressionTokens)
    return ExprParseFail{"expression too long"};
  if (bracketNesting(tokens) > maxExpressionNesting)
    return ExprParseFail{"expression nested too deeply"};
  return std::nullopt;
}

// The tokens with each of the configuration's type names that stands alone
// in parentheses kept for its type: C reads "(size_t)-1" as a cast and
// "sizeof (size_t)" as the size of the type. None when no name does.
template <typename R>
std::optional<std::vector<Token<R>>> typeNamesKept(const ParserConfig<R>& config,
                                                   const std::vector<Token<R>>& tokens) {
  const auto isParen = [&](std::size_t i, char32_t character) {
    const auto* paren = std::get_if<Paren>(&tokens[i]);
    return paren && paren->character == character;
  };
  std::optional<std::vector<Token<R>>> kept;
  // The bounds keep both neighbours of i in range; with fewer than three tokens the loop does not
  // run.
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
    if (!isParen(i - 1, U'(') || !isParen(i + 1, U')'))
      continue;
    const auto* terminal = std::get_if<Terminal<R>>(&tokens[i]);
    const auto* symbol =
        terminal ? std::get_if<TermSymbol>(
                       &static_cast<const ParsedExpressionNode<R>&>(terminal->terminalValue))
                 : nullptr;
    if (!symbol ||
        std::ranges::find(config.typeNames, symbol->symbol.text()) == config.typeNames.end())
      continue;
    // The list is copied at the first match only. Tokens are replaced in place, never added or
    // removed, so positions and token counts mean the same in both runs: in "(size_t)-1" only
    // token 1 of five changes.
    if (!kept)
      kept = tokens;
    (*kept)[i] = TypeNameWord{symbol->symbol.text()};
  }
  return kept;
}

// The parser's state of one call: the grammar, which must outlive the runs,
// the run over the tokens and, where a type name stands alone in
// parentheses, the run over the tokens that keep it for its type.
template <typename R> struct ExpressionParse {
  using Run = common::earley::Parse<Token<R>, ExpressionPtr<R>>;
  // Must stay declared before `run`: members are initialized in declaration order, and the
  // initializer of `run` already reads the grammar.
  ExpressionGrammar<R> grammar;
  Run run;
  std::optional<Run> typed;

  ExpressionParse(const ParserConfig<R>& config, const std::vector<Token<R>>& tokens)
      : grammar(expr<R>(config.addressParser, config.createAddress, config.targetQualifiers)),
        run(runOver(tokens)) {
    if (const auto kept = typeNamesKept(config, tokens))
      typed.emplace(runOver(*kept));
  }

private:
  Run runOver(const std::vector<Token<R>>& tokens) const {
    return common::earley::run(TokenProd<R, ExpressionPtr<R>>(grammar.expressionTop),
                               std::span<const Token<R>>(tokens));
  }
};

template <typename R>
ExprParseError stoppedAt(const RegisterDescription<R>& registers,
                         common::earley::Parse<Token<R>, ExpressionPtr<R>>& run) {
  const std::function<std::string(const R&)> registerText = registers.name;
  // Neither the tokens nor the labels carry an address literal.
  const std::function<std::string(const FullAddress&)> addressText = [](const FullAddress&) {
    common::internalError("parseExpression: an address literal among the tokens");
    return std::string();
  };
  ExprParseStopped stopped;
  // When the text ended first there is no token to name; `unexpected` stays empty and the message
  // falls back to the expected list.
  if (!run.unconsumed().empty())
    stopped.unexpected = showToken<R>(registerText, addressText, run.unconsumed().front());
  for (const auto& label : run.expected())
    stopped.expected.push_back(showToken<R>(registerText, addressText, label));
  return stopped;
}

// For a text that is covered to its end but has more than one reading, so that no single token is
// to blame.
const ExprParseFail parserFailure{"expression parser failure"};

} // namespace

std::string showExprParseError(const ExprParseError& error) {
  if (const auto* fail = std::get_if<ExprParseFail>(&error))
    return fail->message;
  const auto& stopped = std::get<ExprParseStopped>(error);
  if (stopped.unexpected)
    return "parse failed, unexpected: " + *stopped.unexpected;
  return "parse failed, expecting: " + common::intercalateCommaOr(stopped.expected);
}

template <typename R>
std::expected<ExpressionPtr<R>, ExprParseError>
parseExpression(const RegisterDescription<R>& registers, const ParserConfig<R>& config,
                std::string_view text) {
  const auto tokenized = tokenizeText(registers, config, text);
  // This has to come before the ExpressionParse is built, since its constructor already runs the
  // grammar.
  if (auto refused = refuseOversized(tokenized.tokens))
    return std::unexpected(std::move(*refused));
  ExpressionParse<R> parse(config, tokenized.tokens);
  const std::size_t all = tokenized.tokens.size();
  // The typed run counts only if it reads the whole text in exactly one way; otherwise the plain
  // run decides, and errors come from that one. For "(size_t)-1" the plain run finds both a cast
  // and a subtraction, while the typed run finds the cast alone.
  if (parse.typed && !parse.typed->ends().empty() && parse.typed->ends().back() == all &&
      parse.typed->count(all) == 1)
    return parse.typed->extract(all);
  const auto& ends = parse.run.ends();
  // A shorter expression at the start is not enough here: "1 2" ends after one of two tokens and
  // is refused.
  if (ends.empty() || ends.back() != all)
    return std::unexpected(stoppedAt(registers, parse.run));
  if (parse.run.count(all) != 1)
    return std::unexpected(parserFailure);
  return parse.run.extract(all);
}

template <typename R>
std::expected<LeadingExpression<R>, ExprParseError>
parseExpressionUnconsumed(const RegisterDescription<R>& registers, const ParserConfig<R>& config,
                          std::string_view text) {
  const auto tokenized = tokenizeText(registers, config, text);
  if (auto refused = refuseOversized(tokenized.tokens))
    return std::unexpected(std::move(*refused));
  ExpressionParse<R> parse(config, tokenized.tokens);
  // For "(size_t)" alone the typed run has a cast without operand and no end, so the plain run
  // gives the symbol in parentheses. On a tie the typed run is taken.
  const auto& ends = parse.run.ends();
  // The reading with the type names wins where it goes as far.
  auto& run = parse.typed && !parse.typed->ends().empty() &&
                      (ends.empty() || parse.typed->ends().back() >= ends.back())
                  ? *parse.typed
                  : parse.run;
  // The typed run is chosen only when it has an end, so an error here describes the plain run,
  // with the tokens as written.
  if (run.ends().empty())
    return std::unexpected(stoppedAt(registers, run));
  // Every parse covers at least one token.
  const std::size_t end = run.ends().back();
  // `end` counts tokens, so the last one used is at end - 1. In "a + b )" three tokens are used,
  // the remainder " )" has 2 bytes, and 7 - 2 gives 5 bytes used.
  const std::string_view remainder = tokenized.withRemainders[end - 1].second;
  return LeadingExpression<R>{config.language, run.extract(end), text.size() - remainder.size()};
}

// The template bodies are in this source file, so another register type needs its own
// instantiations here to link from elsewhere.
template std::expected<ExpressionPtr<translator::target::nut::Reg>, ExprParseError>
parseExpression(const RegisterDescription<translator::target::nut::Reg>& registers,
                const ParserConfig<translator::target::nut::Reg>& config, std::string_view text);
template std::expected<LeadingExpression<translator::target::nut::Reg>, ExprParseError>
parseExpressionUnconsumed(const RegisterDescription<translator::target::nut::Reg>& registers,
                          const ParserConfig<translator::target::nut::Reg>& config,
                          std::string_view text);

} // namespace vornale::debugger::expression
