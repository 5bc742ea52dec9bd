#pragma once
// The lists of a cross-reference entry ("Defines:", "References:",
// "Referenced from:"): the title on its own line, then the items one per
// line, indented. Unless the run is verbose, a list of more than 12 items
// shows its first 8 and a line that counts the rest; only the shown items
// are formatted, so a long list costs no more than 8 items. An empty list
// gives nothing, not even its title.

#include "common/options/internal.hpp"
#include "common/pretty.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

// A list longer than this is shortened to its first `shortenedListItems`.
inline constexpr std::size_t longestWholeList = 12;
inline constexpr std::size_t shortenedListItems = 8;

// How many of `count` items a list shows, and the line that counts the
// others when it leaves some out.
struct ShownItems {
  std::size_t shown;
  std::optional<common::pretty::Doc> moreLine;
};
ShownItems shortenedItems(common::options::Verbosity verbosity, std::size_t count);

// "... ", count - 8, " more".
common::pretty::Doc moreItemsText(std::size_t count);

// The item documents, then the more-line, one per line, indented by 4 from
// the column where the block starts, line breaks inside an item included.
common::pretty::Doc itemLines(const std::vector<common::pretty::Doc>& items,
                              const std::optional<common::pretty::Doc>& moreLine);

// The title, a line break and the indented items; nothing for no items.
template <typename Item, typename Formatter>
std::optional<common::pretty::Doc> titledList(common::options::Verbosity verbosity,
                                              std::string_view title, Formatter&& format,
                                              std::span<const Item> items) {
  if (items.empty())
    return std::nullopt;
  ShownItems shortened = shortenedItems(verbosity, items.size());
  std::vector<common::pretty::Doc> docs;
  docs.reserve(shortened.shown);
  for (const Item& item : items.first(shortened.shown))
    docs.push_back(format(item));
  return common::pretty::text(title) + common::pretty::line() + itemLines(docs, shortened.moreLine);
}

template <typename Item, typename Formatter>
std::optional<common::pretty::Doc> titledList(common::options::Verbosity verbosity,
                                              std::string_view title, Formatter&& format,
                                              const std::vector<Item>& items) {
  return titledList(verbosity, title, std::forward<Formatter>(format),
                    std::span<const Item>(items));
}

} // namespace vornale::translator::linker
