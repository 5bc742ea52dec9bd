#pragma once
// The steps of a console line lookup that deal with abbreviated words: the
// child words that a typed word begins, how far the word can be lengthened,
// how the answer for a word still being typed differs from the answer for a
// finished one, and how a word that begins several child words is settled by
// trying each of them with the words that follow.

#include "debugger/console/structure.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// One word of the looked-up line: its text and where it starts in the line.
struct Word {
  std::string_view text;
  std::size_t offset = 0;
};

// A child of a node that a typed word begins: its key and its subtree.
struct Candidate {
  const std::string* key;
  const ConsoleCommandTree* subtree;
};

// The children whose key begins with `word`, in ascending key order. The
// empty word makes every child a candidate; a key equal to the word is one.
std::vector<Candidate> prefixCandidates(std::string_view word,
                                        const std::map<std::string, ConsoleCommandTree>& children);

// `key` without as many leading characters as `word` has: the whole key for
// the empty word, the empty text when the word is as long as the key or
// longer.
std::string wordRemainder(std::string_view word, std::string_view key);

// The longest text that begins every key, compared character by character;
// empty for no keys.
std::string commonKeyPrefix(const std::vector<std::string>& keys);

// What can be appended to `word` so that it still begins every key of its
// candidates; empty when the line ends in blanks, since a word followed by a
// blank is finished.
std::string commonExpansion(std::string_view trailingBlanks, std::string_view word,
                            const std::vector<std::string>& keys);

// The answer for a last word that is still being typed (no trailing blanks):
// the answer found below the word, lengthened by `expansion`, without
// alternatives, and short when it names neither a command nor an entry with
// its own completer. With trailing blanks the answer below is the answer.
MatchInfo adjustForTypedWord(std::string_view trailingBlanks, MatchInfo sub,
                             const std::string& expansion);

// The same for a word that more words may follow: with words after it the
// answer below is the answer.
MatchInfo adjustForTypedLastWord(std::string_view trailingBlanks, MatchInfo sub,
                                 std::span<const Word> rest, const std::string& expansion);

// Matches the words below one node, with a display modifier pending or not.
using NodeMatcher = std::function<std::expected<MatchInfo, std::string>(
    std::optional<std::string_view> modifier, std::span<const Word> rest,
    const ConsoleCommandTree& node)>;

// Settles a word of `line` that begins several child words by matching the
// words after it below each candidate. Candidates that fail or name nothing
// drop out; a single survivor, or the single survivor that names a command or
// stops short, is the answer; otherwise the survivors' expansions and
// alternatives are merged into an answer without a command. All candidates
// dropping out is an undefined answer, never a failure.
MatchInfo resolveAmbiguous(std::string_view line, const NodeMatcher& matchNode,
                           std::optional<std::string_view> modifier, std::span<const Word> rest,
                           const std::vector<Candidate>& candidates);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
