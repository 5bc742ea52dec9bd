#pragma once
// The type names of casts and `sizeof`: a specifier-qualifier list followed
// by zero or more pointer declarators, collected word by word as written.
// The grammar checks no combination and looks up no name; the type checker
// makes a C type of the two lists later.

#include "common/earley/earley.hpp"
#include "common/options/qualifier.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/syntax/term_builders.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "translator/compiler/qualifier.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {

// Each of typeSpecifierNames to the BasicSpecifier of that word.
const std::map<std::string, SpecifierQualifier, std::less<>>& basicSpecifierTable();

// "struct", "union" and "enum" to the builder of the tagged specifier of a
// tag name.
const std::map<std::string, std::function<SpecifierQualifier(std::string)>, std::less<>>&
tagKeywordTable();

namespace detail {
template <typename R> const Reserved* reservedOf(const Token<R>& token) {
  return std::get_if<Reserved>(&token);
}
} // namespace detail

// A reserved basic type word, as its BasicSpecifier.
template <typename R> const TokenProd<R, SpecifierQualifier>& basicSpecifierTerminal() {
  static const auto production = common::earley::terminal<Token<R>>(
      [](const Token<R>& token) -> std::optional<SpecifierQualifier> {
        const auto* reserved = detail::reservedOf(token);
        if (!reserved)
          return std::nullopt;
        auto found = basicSpecifierTable().find(reserved->word);
        if (found == basicSpecifierTable().end())
          return std::nullopt;
        return found->second;
      });
  return production;
}

// "struct", "union" or "enum" and then a name: the tagged specifier.
template <typename R> const TokenProd<R, SpecifierQualifier>& taggedSpecifierProduction() {
  using Builder = std::function<SpecifierQualifier(std::string)>;
  static const auto keyword =
      common::earley::terminal<Token<R>>([](const Token<R>& token) -> std::optional<Builder> {
        const auto* reserved = detail::reservedOf(token);
        if (!reserved)
          return std::nullopt;
        auto found = tagKeywordTable().find(reserved->word);
        if (found == tagKeywordTable().end())
          return std::nullopt;
        return found->second;
      });
  static const auto production = common::earley::seq(
      keyword,
      common::earley::terminal<Token<R>>([](const Token<R>& t) { return identifierName<R>(t); }),
      [](Builder build, std::string name) { return build(std::move(name)); });
  return production;
}

// The productions of type names that depend on the target's qualifiers.
template <typename R> struct TypeNameProductions {
  // A qualifier word of the target, as its BasicQualifier.
  TokenProd<R, SpecifierQualifier> typeQualifier;
  // Zero or more "*", each with the qualifier words after it.
  TokenProd<R, std::vector<AbstractDeclarator>> pointerDeclarators;
};

template <typename R>
TypeNameProductions<R>
typeNameProductions(const translator::compiler::QualifierSet& targetQualifiers) {
  using common::options::Qualifier;
  auto table =
      std::make_shared<const std::map<std::string, Qualifier>>(typeQualifiers(targetQualifiers));
  auto qualifierTerminal = common::earley::terminal<Token<R>>(
      [table](const Token<R>& token) -> std::optional<Qualifier> {
        const auto* reserved = detail::reservedOf(token);
        if (!reserved)
          return std::nullopt;
        auto found = table->find(reserved->word);
        if (found == table->end())
          return std::nullopt;
        return found->second;
      });
  auto pointer = common::earley::seq(
      starToken<R>(), common::earley::many(qualifierTerminal),
      [](Token<R>, std::vector<Qualifier> qualifiers) { return pointerDeclarator(qualifiers); });
  return TypeNameProductions<R>{
      common::earley::map(qualifierTerminal,
                          [](Qualifier q) { return SpecifierQualifier(BasicQualifier{q}); }),
      common::earley::many(pointer)};
}

// The three rules of type names in a grammar's rule group.
template <typename R> struct TypeNameRules {
  common::earley::Rule<Token<R>, std::vector<SpecifierQualifier>> specifierQualifierList;
  common::earley::Rule<Token<R>, SpecifierQualifier> typeSpecifier;
  common::earley::Rule<Token<R>, SpecifierQualifier> taggedSpecifier;
};

// Defines the three rules: the list is any non-empty sequence of specifiers
// and qualifiers in source order, labelled "type specifier or qualifier".
template <typename R>
void defineTypeNameRules(TypeNameRules<R>& rules, const TypeNameProductions<R>& productions) {
  using List = std::vector<SpecifierQualifier>;
  using Sq = TokenProd<R, SpecifierQualifier>;
  const TokenProd<R, List> list = rules.specifierQualifierList;
  const Sq specifier = rules.typeSpecifier;
  auto inFront = [](SpecifierQualifier first, List rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
  };
  auto alone = [](SpecifierQualifier only) { return List{std::move(only)}; };
  rules.specifierQualifierList.define(
      common::earley::label(expectToken<R>("type specifier or qualifier"),
                            common::earley::alt<Token<R>, List>(
                                {common::earley::seq(specifier, list, inFront),
                                 common::earley::seq(productions.typeQualifier, list, inFront),
                                 common::earley::map(specifier, alone),
                                 common::earley::map(productions.typeQualifier, alone)})));
  rules.typeSpecifier.define(common::earley::alt<Token<R>, SpecifierQualifier>(
      {basicSpecifierTerminal<R>(), Sq(rules.taggedSpecifier), typedefSpecifier<R>()}));
  rules.taggedSpecifier.define(taggedSpecifierProduction<R>());
}

} // namespace vornale::debugger::expression
