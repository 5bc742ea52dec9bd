#include "debugger/console/candidates.hpp"

#include "common/utf8.hpp"

#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

// The longest beginning that `a` and `b` share, in whole characters: a
// character counts only when all its bytes agree.
std::string_view commonPrefix(std::string_view a, std::string_view b) {
  std::size_t offset = 0;
  while (offset < a.size()) {
    std::size_t next = offset;
    common::decodeUtf8At(a, next);
    if (a.substr(offset, next - offset) != b.substr(offset, next - offset))
      break;
    offset = next;
  }
  return a.substr(0, offset);
}

} // namespace

std::vector<Candidate> prefixCandidates(std::string_view word,
                                        const std::map<std::string, ConsoleCommandTree>& children) {
  // Keys that begin with the word sort together, from the first key not
  // below it.
  std::vector<Candidate> candidates;
  for (auto child = children.lower_bound(std::string(word));
       child != children.end() && child->first.starts_with(word); ++child)
    candidates.push_back({&child->first, &child->second});
  return candidates;
}

std::string wordRemainder(std::string_view word, std::string_view key) {
  std::size_t keyOffset = 0;
  for (std::size_t wordOffset = 0; wordOffset < word.size() && keyOffset < key.size();) {
    common::decodeUtf8At(word, wordOffset);
    common::decodeUtf8At(key, keyOffset);
  }
  return std::string(key.substr(keyOffset));
}

std::string commonKeyPrefix(const std::vector<std::string>& keys) {
  if (keys.empty())
    return {};
  std::string_view prefix = keys.front();
  for (const std::string& key : keys) {
    if (prefix.empty())
      break;
    prefix = commonPrefix(prefix, key);
  }
  return std::string(prefix);
}

std::string commonExpansion(std::string_view trailingBlanks, std::string_view word,
                            const std::vector<std::string>& keys) {
  if (!trailingBlanks.empty())
    return {};
  return wordRemainder(word, commonKeyPrefix(keys));
}

MatchInfo adjustForTypedWord(std::string_view trailingBlanks, MatchInfo sub,
                             const std::string& expansion) {
  if (!trailingBlanks.empty())
    return sub;
  sub.matchExpand = expansion;
  sub.matchAlternatives.clear();
  sub.shortMatch = !sub.matchedCommand && !sub.matchWithCompleter;
  return sub;
}

MatchInfo adjustForTypedLastWord(std::string_view trailingBlanks, MatchInfo sub,
                                 std::span<const Word> rest, const std::string& expansion) {
  if (!rest.empty())
    return sub;
  return adjustForTypedWord(trailingBlanks, std::move(sub), expansion);
}

MatchInfo resolveAmbiguous(std::string_view line, const NodeMatcher& matchNode,
                           std::optional<std::string_view> modifier, std::span<const Word> rest,
                           const std::vector<Candidate>& candidates) {
  std::vector<MatchInfo> kept;
  for (const Candidate& candidate : candidates) {
    auto answer = matchNode(modifier, rest, *candidate.subtree);
    if (answer && !answer->undefinedCommand)
      kept.push_back(std::move(*answer));
  }
  if (kept.empty()) {
    MatchInfo undefined = mkEmptyInfo(std::string(line));
    undefined.undefinedCommand = true;
    return undefined;
  }
  if (kept.size() == 1)
    return std::move(kept.front());

  const MatchInfo* hit = nullptr;
  std::size_t hits = 0;
  for (const MatchInfo& answer : kept)
    if (answer.shortMatch || answer.matchedCommand) {
      hit = &answer;
      ++hits;
    }
  if (hits == 1)
    return *hit;

  MatchInfo merged = mkEmptyInfo(std::string(line));
  std::string_view expansion = kept.front().matchExpand;
  for (const MatchInfo& answer : kept) {
    expansion = commonPrefix(expansion, answer.matchExpand);
    merged.matchAlternatives.insert(merged.matchAlternatives.end(),
                                    answer.matchAlternatives.begin(),
                                    answer.matchAlternatives.end());
  }
  merged.matchExpand = std::string(expansion);
  return merged;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
