#pragma once
// The console's command names and what a lookup of a typed line yields. A
// name is one or more words ("print", "info breakpoints", "set print
// sevenbit-strings"); all names live in one word tree whose nodes carry the
// descriptor of the name that ends there. A tree is a value: inserting a
// name gives a new tree and leaves the old one as it was, so a front end can
// keep the tree it started with beside its working copy.

#include "common/exception.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// A node of the word tree, standing for the words on the path from the root
// to it (the root for none). `attribute` is the entry of the name that ends
// here, absent where the node only leads on to longer names; a node may have
// both an entry and children ("delete" and "delete display").
template <typename K, typename V> struct CommandTree {
  std::optional<V> attribute;
  std::map<K, CommandTree> children;

  bool operator==(const CommandTree&) const = default;
};

// The tree with no entry and no children.
template <typename K, typename V> inline const CommandTree<K, V> empty{};

// The subtree under exactly `word` among `children`, null when there is none.
template <typename K, typename V>
const CommandTree<K, V>* lookupChild(const K& word,
                                     const std::map<K, CommandTree<K, V>>& children) {
  const auto found = children.find(word);
  return found == children.end() ? nullptr : &found->second;
}

// The tree with `value` as the entry of the name `path`. Missing inner nodes
// are made without entries, and the entries passed stay; a node already
// there under the whole path takes `value` in place of its entry and keeps
// its children. An empty path is a programming fault (callers never insert
// a name without words). Pass the tree by move to build a table in place.
template <typename K, typename V>
CommandTree<K, V> insertCommand(const std::vector<std::type_identity_t<K>>& path,
                                std::type_identity_t<V> value, CommandTree<K, V> tree) {
  if (path.empty())
    common::internalError("insert1: a command name needs at least one word");
  CommandTree<K, V>* node = &tree;
  for (const K& word : path)
    node = &node->children[word];
  node->attribute = std::move(value);
  return tree;
}

// The words of a command name as typed: the runs of characters between
// blanks, tabs and line breaks; none for a name of white space only.
std::vector<std::string> commandWords(std::string_view name);

// The console's descriptors are shared: names that share a descriptor hold
// one pointer, and the same descriptor is the same pointer.
using CommandDescPtr = std::shared_ptr<const CommandDesc>;
using ConsoleCommandTree = CommandTree<std::string, CommandDescPtr>;

// What a lookup of one console line yields: the command it names, or why no
// command was found, or what the line editor's completion may offer.
struct MatchInfo {
  // With its arguments parsed; the NullCommand for a blank line.
  std::optional<Command> matchedCommand;
  // The entry whose own completer takes over the argument being typed; null
  // when there is none.
  CommandDescPtr matchWithCompleter;
  // The text that lengthens the word being typed.
  std::string matchExpand;
  // The candidate words, when more than one continuation exists.
  std::vector<std::string> matchAlternatives;
  // The line exactly as looked up.
  std::string matchInputLine;
  // The argument word before the cursor, handed to a completer.
  std::string lastMatchedWord;
  // The words name no command.
  bool undefinedCommand = false;
  // The words stop short of a command name but can be continued.
  bool shortMatch = false;
};

// The answer that says nothing yet about `line`.
MatchInfo mkEmptyInfo(std::string line);

inline const std::optional<Command>& matchedCommand(const MatchInfo& info) {
  return info.matchedCommand;
}
inline const CommandDescPtr& matchWithCompleter(const MatchInfo& info) {
  return info.matchWithCompleter;
}
inline const std::string& matchExpand(const MatchInfo& info) { return info.matchExpand; }
inline const std::vector<std::string>& matchAlternatives(const MatchInfo& info) {
  return info.matchAlternatives;
}
inline const std::string& matchInputLine(const MatchInfo& info) { return info.matchInputLine; }
inline const std::string& lastMatchedWord(const MatchInfo& info) { return info.lastMatchedWord; }
inline bool undefinedCommand(const MatchInfo& info) { return info.undefinedCommand; }
inline bool shortMatch(const MatchInfo& info) { return info.shortMatch; }

// Whether the looked-up line holds nothing but white space (or nothing).
bool emptyLine(const MatchInfo& info);

// The console text of a lookup that found no command: "ambiguous command: ",
// "undefined command: " or "short command: " with the line. No line break.
std::string showCommandLookupFailure(const MatchInfo& info);

// Reads one more word of the caller's input, or fails in the caller's way.
using NextWord = std::function<std::expected<std::string, std::string>()>;

// The entry of the console name that begins with `firstWord` and
// `secondWord`, reading further words with `nextWord` while the words lead to
// a node without an entry; all words match exactly. A path that leads nowhere
// fails with its words from `secondWord` to the first one not found, joined
// by blanks; a failure of `nextWord` ends the search with its own text.
std::expected<CommandDescPtr, std::string> parameterCommandDesc(const ConsoleCommandTree& tree,
                                                                const std::string& firstWord,
                                                                const std::string& secondWord,
                                                                const NextWord& nextWord);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
