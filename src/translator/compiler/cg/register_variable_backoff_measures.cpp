/*
 * Works out how many competing register variables to give up at a candidate and picks them by
 * score, beside the list helpers and fatal lookups the header's templates call. backOffQuota
 * yields the count; chooseBackOffs takes it, sorts the competitors by score and cuts the list with
 * takeChosen. No state is kept here, so identities gathered earlier must be passed in.
 */
#include "translator/compiler/cg/register_variable_backoff_measures.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <algorithm>

namespace vornale::translator::compiler::cg {

namespace backoff_detail {

void nodeLookupFailure() {
  patternFailure("Translator/Compiler/CG/RegisterVariable:381:11-43", "Just node");
}

void entryNotEnter() {
  patternFailure("Translator/Compiler/CG/RegisterVariable:309:11-52", "Enter _ params");
}

void cannotFindRegVar(std::int64_t key, const std::string& mapText) {
  common::internalError("cannot find regvar " + std::to_string(key) + " in " + mapText);
}

std::string identityListText(const Identities& identities) {
  std::string text = "[";
  for (std::size_t i = 0; i < identities.size(); ++i) {
    if (i > 0)
      text += ',';
    text += std::to_string(identities[i]);
  }
  text += ']';
  return text;
}

} // namespace backoff_detail

// A zero or negative count gives an empty list.
Identities takeChosen(const std::vector<ScoredIdentity>& scored, std::int64_t count) {
  Identities out;
  for (std::size_t i = 0; i < scored.size() && static_cast<std::int64_t>(i) < count; ++i)
    out.push_back(scored[i].first);
  return out;
}

// A chosen identity missing from the list is skipped; one chosen twice strikes two occurrences.
Identities removeChosen(const Identities& chosen, Identities list) {
  for (const std::int64_t c : chosen)
    if (const auto at = std::ranges::find(list, c); at != list.end())
      list.erase(at);
  return list;
}

IntSet competitorSet(const Identities& competitors) {
  return IntSet(competitors.begin(), competitors.end());
}

std::int64_t backOffQuota(const Identities& competitors, std::int64_t classLength,
                          const IntSet& gathered) {
  // Repeated competitors count each time here, whereas the set difference below counts identities
  // once.
  const std::int64_t excess = static_cast<std::int64_t>(competitors.size()) - classLength;
  // Eight distinct competitors for two registers have an excess of 6; with {1, 9} gathered and
  // only 9 outside the list, the quota is 5.
  const std::int64_t outside =
      static_cast<std::int64_t>(difference(gathered, competitorSet(competitors)).size());
  return std::max<std::int64_t>(0, std::max<std::int64_t>(1, excess) - outside);
}

Identities chooseBackOffs(const Identities& competitors, std::int64_t quota,
                          const std::function<ScoredIdentity(std::int64_t)>& scoredRegVar) {
  if (quota <= 0)
    return {};
  // A sort of one element compares nothing, so it needs no score; a sort of
  // more compares every element.
  if (competitors.size() == 1)
    return competitors;
  std::vector<ScoredIdentity> scored;
  scored.reserve(competitors.size());
  for (const std::int64_t c : competitors)
    scored.push_back(scoredRegVar(c));
  // Stability keeps equal scores in competitor order, so the choice is deterministic.
  std::ranges::stable_sort(scored, [](const ScoredIdentity& a, const ScoredIdentity& b) {
    return compareScoreDescending(a, b) < 0;
  });
  return takeChosen(scored, quota);
}

} // namespace vornale::translator::compiler::cg
