#include "common/options/arg_parsers.hpp"

namespace vornale::common::options {

namespace {

// Orders `alternatives` (indices into `texts`): the first, F, goes after the
// ordering of the later ones that begin with its text and before the
// ordering of the others.
std::vector<std::size_t> ordered(const std::vector<std::string>& texts,
                                 std::vector<std::size_t> alternatives) {
  if (alternatives.size() <= 1)
    return alternatives;
  const std::string& first = texts[alternatives.front()];
  std::vector<std::size_t> longer;
  std::vector<std::size_t> others;
  for (std::size_t i = 1; i < alternatives.size(); ++i)
    (texts[alternatives[i]].starts_with(first) ? longer : others).push_back(alternatives[i]);
  std::vector<std::size_t> result;
  if (longer.empty()) {
    result.push_back(alternatives.front());
    others = ordered(texts, std::move(others));
    result.insert(result.end(), others.begin(), others.end());
    return result;
  }
  result = ordered(texts, std::move(longer));
  others.insert(others.begin(), alternatives.front());
  const std::vector<std::size_t> rest = ordered(texts, std::move(others));
  result.insert(result.end(), rest.begin(), rest.end());
  return result;
}

} // namespace

std::vector<std::size_t> orderAlternatives(const std::vector<std::string>& texts) {
  std::vector<std::size_t> all(texts.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = i;
  return ordered(texts, std::move(all));
}

} // namespace vornale::common::options
