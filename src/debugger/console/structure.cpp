/*
 * Splits typed names into words, words the failure text of a lookup, and walks the command tree
 * along a name that arrives word by word. The walk reads the tree in place and returns a shared
 * descriptor, which stays valid after the tree is gone.
 */
#include "debugger/console/structure.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"

#include <algorithm>

namespace vornale::debugger::kernel::interaction::interpreter::console {

std::vector<std::string> commandWords(std::string_view name) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = name.find_first_not_of(" \t\n\v\f\r", at)) != std::string_view::npos) {
    // The last word has no blank after it, so the search gives npos and min turns that into the
    // length: "set args" gives 0 to 3, then 4 to 8.
    const std::size_t end = std::min(name.find_first_of(" \t\n\v\f\r", at), name.size());
    words.emplace_back(name.substr(at, end - at));
    at = end;
  }
  return words;
}

MatchInfo mkEmptyInfo(std::string line) {
  MatchInfo info;
  info.matchInputLine = std::move(line);
  return info;
}

bool emptyLine(const MatchInfo& info) {
  // Tests code points, not bytes, so U+00A0 counts as white space; an empty line passes because
  // all_of holds for an empty range.
  return std::ranges::all_of(common::decodeUtf8(info.matchInputLine), common::isSpaceChar);
}

std::string showCommandLookupFailure(const MatchInfo& info) {
  // Two or more alternatives outrank undefinedCommand; a single one falls through.
  if (info.matchAlternatives.size() > 1)
    return "ambiguous command: " + info.matchInputLine + ": " +
           common::intercalateCommaOr(info.matchAlternatives);
  if (info.undefinedCommand)
    return "undefined command: " + info.matchInputLine;
  return "short command: " + info.matchInputLine;
}

std::expected<CommandDescPtr, std::string> parameterCommandDesc(const ConsoleCommandTree& tree,
                                                                const std::string& firstWord,
                                                                const std::string& secondWord,
                                                                const NextWord& nextWord) {
  const ConsoleCommandTree* node = lookupChild(firstWord, tree.children);
  // An entry on the first word fails too, even where longer names lie below it.
  if (node == nullptr || node->attribute)
    return std::unexpected(secondWord);
  // Each step descends one level, so the walk ends within the tree's depth.
  std::string word = secondWord;
  std::string path = secondWord;
  for (;;) {
    node = lookupChild(word, node->children);
    if (node == nullptr)
      return std::unexpected(path);
    // The shortest name with an entry wins; nextWord is not asked for more.
    if (node->attribute)
      return *node->attribute;
    auto next = nextWord();
    if (!next)
      return std::unexpected(std::move(next.error()));
    word = std::move(*next);
    path += ' ' + word;
  }
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
