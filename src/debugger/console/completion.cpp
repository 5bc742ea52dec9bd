/*
 * Turns the text left of the cursor into candidates for the line editor. The function made by
 * completion() restores the reversed text, matches it against its command tree and passes a
 * successful match to completionCandidates. There the first case that applies decides: several
 * alternatives, a short match, a complete command, then the entry's own completer. A failed match
 * gives no candidates, and the left text is returned as it came.
 */
#include "debugger/console/completion.hpp"

#include "common/utf8.hpp"
#include "debugger/console/candidates.hpp"
#include "debugger/console/match.hpp"

#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

// Inserts a single blank: the line editor adds it after a finished only
// candidate.
std::vector<Completion> blankCandidate() { return {Completion{{}, {}, true}}; }

// Inserts nothing and lists nothing.
std::vector<Completion> stillCandidate() { return {Completion{{}, {}, false}}; }

std::vector<Completion> expansionCandidate(const std::string& expansion) {
  return {Completion{expansion, {}, true}};
}

// The entry's completer proposes whole words; only their parts after the
// word already typed are inserted.
std::vector<Completion> argumentCandidates(const CompletionFunction& completer,
                                           const std::string& word, std::string_view right) {
  std::vector<Completion> candidates =
      completer(common::reverseCharacters(word), std::string(right)).second;
  // Only the inserted text is cut; the shown text stays whole.
  for (Completion& candidate : candidates)
    candidate.replacement = wordRemainder(word, candidate.replacement);
  return candidates;
}

} // namespace

std::vector<Completion> completionCandidates(const MatchInfo& info, std::string_view right) {
  const bool blankBeforeCursor = info.matchInputLine.ends_with(' ');
  if (info.matchAlternatives.size() > 1) {
    // A blank already right of the cursor makes a further one needless.
    const bool finished = !right.starts_with(' ');
    std::vector<Completion> candidates;
    // Every candidate inserts the same expansion; only the shown alternative differs.
    for (const std::string& alternative : info.matchAlternatives)
      candidates.push_back({info.matchExpand, alternative, finished});
    return candidates;
  }
  if (info.shortMatch) {
    if (!info.matchExpand.empty())
      return expansionCandidate(info.matchExpand);
    return blankBeforeCursor ? std::vector<Completion>{} : blankCandidate();
  }
  if (info.matchedCommand) {
    if (!info.matchExpand.empty())
      return expansionCandidate(info.matchExpand);
    // After a blank there is still one candidate, which changes nothing, whereas a short match
    // gives none.
    return blankBeforeCursor ? stillCandidate() : blankCandidate();
  }
  if (info.matchWithCompleter && info.matchWithCompleter->cdCompleter) {
    // Right after the command name TAB only adds the separating blank.
    if (info.lastMatchedWord.empty() && !blankBeforeCursor)
      return blankCandidate();
    return argumentCandidates(*info.matchWithCompleter->cdCompleter, info.lastMatchedWord, right);
  }
  return {};
}

CompletionFunction completion(ConsoleCommandTree tree, const ProgramDebugInfo* debugInfo,
                              common::Language language) {
  // The closure owns its tree but holds only a pointer to the debug information, which must
  // outlive it.
  return [tree = std::move(tree), debugInfo, language](const std::string& leftReversed,
                                                       const std::string& right) {
    std::pair<std::string, std::vector<Completion>> result{leftReversed, {}};
    const auto match =
        matchCommand(debugInfo, language, common::reverseCharacters(leftReversed), true, tree);
    if (match)
      result.second = completionCandidates(*match, right);
    return result;
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
