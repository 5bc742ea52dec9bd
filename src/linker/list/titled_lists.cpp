/*
 * Decides how much of a list is shown and lays the shown items out as one indented block, for
 * titledList to put under its title.
 */
#include "linker/list/titled_lists.hpp"

#include "linker/list/list_file_phrases.hpp"

#include <cstdint>
#include <string>

namespace vornale::translator::linker {

namespace pretty = common::pretty;

ShownItems shortenedItems(common::options::Verbosity verbosity, std::size_t count) {
  // 12 items are shown whole; 13 give 8 and "... 5 more", so a more-line made here counts at least
  // 5.
  if (verbosity == common::options::Verbosity::Verbose || count <= longestWholeList)
    return {count, std::nullopt};
  return {shortenedListItems, moreItemsText(count)};
}

pretty::Doc moreItemsText(std::size_t count) {
  // Signed arithmetic, so a count below 8 would print as negative instead of wrapping around.
  const auto left =
      static_cast<std::int64_t>(count) - static_cast<std::int64_t>(shortenedListItems);
  return pretty::text("... " + std::to_string(left) + std::string(moreText));
}

pretty::Doc itemLines(const std::vector<pretty::Doc>& items,
                      const std::optional<pretty::Doc>& moreLine) {
  // A more-line only follows shown items.
  if (items.empty())
    return pretty::empty();
  std::vector<pretty::Doc> rest(items.begin() + 1, items.end());
  if (moreLine)
    rest.push_back(*moreLine);
  const pretty::Doc joined = lineSeparatedDocs(items.front(), rest);
  // nest indents only what follows a line break, so the first line gets its spaces as text.
  const std::string indent(listIndentation, ' ');
  return pretty::align(pretty::nest(listIndentation, pretty::text(indent) + joined));
}

} // namespace vornale::translator::linker
