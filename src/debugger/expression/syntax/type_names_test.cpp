/*
 * Checks which texts the type-name rules accept, what lists they yield, and which tokens they
 * report as expected otherwise. The path runs through parseTypeName: it tokenizes with the Nut
 * configuration, joins the specifier list to the pointer declarators, runs the Earley parser and
 * keeps a value only for a single reading of the whole text. Both tests feed it rows of a table.
 */
#include "debugger/expression/syntax/type_names.hpp"

#include "debugger/expression/syntax/tokenizer_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace {

using namespace test;
using common::options::Qualifier;
using List = std::vector<SpecifierQualifier>;
using Declarators = std::vector<AbstractDeclarator>;
using TypeName = std::pair<List, Declarators>;

// Drops the remainders, since the parser works on the tokens alone.
std::vector<T> tokensOf(std::string_view text) {
  std::vector<T> tokens;
  for (auto& [token, rest] : tokenize(nutRegisterDescription(), nutParserConfig(), text))
    tokens.push_back(std::move(token));
  return tokens;
}

// The specifier-qualifier list and the pointer declarators of `text`, when
// it is one type name with exactly one reading.
struct TypeNameParse {
  std::optional<TypeName> typeName;
  std::vector<T> expected;
};

TypeNameParse parseTypeName(std::string_view text) {
  TypeNameRules<Reg> rules;
  // The target's qualifiers decide which extra words count as qualifiers, which is how "__plain"
  // gets into a specifier list below.
  const auto productions = typeNameProductions<Reg>(nutParserConfig().targetQualifiers);
  defineTypeNameRules(rules, productions);
  const auto start =
      common::earley::seq(TokenProd<Reg, List>(rules.specifierQualifierList),
                          productions.pointerDeclarators, [](List list, Declarators declarators) {
                            return TypeName(std::move(list), std::move(declarators));
                          });
  const auto tokens = tokensOf(text);
  auto parse = common::earley::run(start, std::span<const T>(tokens));
  TypeNameParse result{std::nullopt, parse.expected()};
  // The count is taken at the last token, so a reading of just the front, such as the "int" of
  // "int [4]", gives no value. An ambiguous text gives none either.
  if (parse.count(tokens.size()) == 1)
    result.typeName = parse.extract(tokens.size());
  return result;
}

SpecifierQualifier qualifier(Qualifier q) { return BasicQualifier{q}; }
SpecifierQualifier tagged(TagKeyword keyword, std::string name) {
  return TaggedSpecifier{TaggedName{keyword, std::move(name)}};
}
SpecifierQualifier typedefName(std::string name) { return TypedefSpecifier{std::move(name)}; }
AbstractDeclarator pointer(translator::compiler::QualifierSet qualifiers = {}) {
  return PointerSpecifier{std::move(qualifiers)};
}

TEST(TypeNames, CollectSpecifiersQualifiersAndPointersAsWritten) {
  // The specifier list is a vector and keeps repeats, so "const const int" has three entries,
  // while a pointer holds a set, so "* const const" carries one Const. Backquotes turn a word into
  // a plain name: "`int`" becomes a typedef name, not the basic type. Keywords are matched by
  // case, so "STRUCT s" is two typedef names.
  const struct {
    const char* text;
    TypeName expected;
  } cases[] = {
      {"unsigned long int", {{word("unsigned"), word("long"), word("int")}, {}}},
      {"long const unsigned long",
       {{word("long"), qualifier(Qualifier::Const), word("unsigned"), word("long")}, {}}},
      {"const const int",
       {{qualifier(Qualifier::Const), qualifier(Qualifier::Const), word("int")}, {}}},
      {"void float", {{word("void"), word("float")}, {}}},
      {"const", {{qualifier(Qualifier::Const)}, {}}},
      {"struct node *", {{tagged(TagKeyword::Struct, "node")}, {pointer()}}},
      {"char * const * volatile",
       {{word("char")}, {pointer({Qualifier::Const}), pointer({Qualifier::Volatile})}}},
      {"int * const const", {{word("int")}, {pointer({Qualifier::Const})}}},
      {"union u**", {{tagged(TagKeyword::Union, "u")}, {pointer(), pointer()}}},
      {"enum color", {{tagged(TagKeyword::Enum, "color")}, {}}},
      {"foo", {{typedefName("foo")}, {}}},
      {"foo bar", {{typedefName("foo"), typedefName("bar")}, {}}},
      {"`int`", {{typedefName("int")}, {}}},
      {"struct `a b`", {{tagged(TagKeyword::Struct, "a b")}, {}}},
      {"STRUCT s", {{typedefName("STRUCT"), typedefName("s")}, {}}},
      {"volatile __plain int",
       {{qualifier(Qualifier::Volatile), qualifier(Qualifier::Plain), word("int")}, {}}},
  };
  for (const auto& c : cases) {
    const auto parse = parseTypeName(c.text);
    // An assertion, because the next line dereferences the optional; a failure here ends the test
    // before the remaining rows.
    ASSERT_TRUE(parse.typeName) << c.text;
    EXPECT_EQ(*parse.typeName, c.expected) << c.text;
  }
}

TEST(TypeNames, RejectWhatIsNoTypeName) {
  // Must match the label given in defineTypeNameRules letter for letter, as tokens compare by
  // their text.
  const T typeLabel = TokenExpect{"type specifier or qualifier"};
  // After "struct" the list is empty because the terminal for the tag name carries no label. After
  // "int" both another specifier and a "*" could follow, so "int [4]" reports the label and the
  // operator. Empty text reports the label, since the list needs at least one entry.
  const struct {
    const char* text;
    std::vector<T> expected;
  } cases[] = {
      {"struct", {}},
      {"struct int", {}},
      {"static int", {typeLabel}},
      {"", {typeLabel}},
      {"int [4]", {typeLabel, op(Op::Mul)}},
  };
  for (const auto& c : cases) {
    const auto parse = parseTypeName(c.text);
    EXPECT_FALSE(parse.typeName) << c.text;
    EXPECT_EQ(parse.expected, c.expected) << c.text;
  }
}

} // namespace
} // namespace vornale::debugger::expression
