/*
 * Builds the two lookup tables that turn a reserved word into its specifier: one holds finished
 * values, the other builders that still need a tag name. Each is filled on the first call and then
 * handed out by reference, so the grammar's terminals can look up word after word without a
 * rebuild.
 */
#include "debugger/expression/syntax/type_names.hpp"

namespace vornale::debugger::expression {

const std::map<std::string, SpecifierQualifier, std::less<>>& basicSpecifierTable() {
  static const auto table = [] {
    std::map<std::string, SpecifierQualifier, std::less<>> words;
    for (auto word : typeSpecifierNames)
      words.emplace(std::string(word), BasicSpecifier{std::string(word)});
    return words;
  }();
  return table;
}

const std::map<std::string, std::function<SpecifierQualifier(std::string)>, std::less<>>&
tagKeywordTable() {
  static const auto table = [] {
    std::map<std::string, std::function<SpecifierQualifier(std::string)>, std::less<>> keywords;
    for (auto [word, keyword] :
         {std::pair{"struct", TagKeyword::Struct}, std::pair{"union", TagKeyword::Union},
          std::pair{"enum", TagKeyword::Enum}})
      keywords.emplace(word, [keyword](std::string name) {
        // The keyword is captured by value because the loop variable is gone when the grammar
        // calls this.
        return SpecifierQualifier(TaggedSpecifier{TaggedName{keyword, std::move(name)}});
      });
    return keywords;
  }();
  return table;
}

} // namespace vornale::debugger::expression
