/*
 * Finds the qualifier that a section name stands for by matching the name against the qualifiers'
 * keywords, keyed by their text after the two underscores.
 */
#include "translator/assembler/directive_table.hpp"

#include "common/exception.hpp"

namespace vornale::translator::assembler {

std::optional<common::options::Qualifier>
sectionQualifier(const std::set<common::options::Qualifier>& qualifiers, std::string_view name) {
  std::map<std::string, common::options::Qualifier, std::less<>> byText;
  for (common::options::Qualifier q : qualifiers) {
    const std::string_view text = common::options::showQualifier(q);
    if (!text.starts_with("__"))
      common::internalError("section qualifier without two leading underscores: " +
                            std::string(text));
    byText.emplace(std::string(text.substr(2)), q);
  }
  // At most one letter is cut, so "cfar" searches for "far" and "code" for "ode".
  if (!name.empty() && (name.front() == 'c' || name.front() == 'z'))
    name.remove_prefix(1);
  const auto found = byText.find(name);
  if (found == byText.end())
    return std::nullopt;
  return found->second;
}

} // namespace vornale::translator::assembler
