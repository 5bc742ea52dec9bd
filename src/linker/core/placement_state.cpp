/*
 * Each function that adds a text works on its own copy of the state and returns it, so a caller
 * must keep the result or the text is lost. Repeats stay stored until placementStateLines filters
 * them, one list at a time.
 */
#include "linker/core/placement_state.hpp"

#include <set>
#include <string_view>
#include <utility>

namespace vornale::translator::linker {

PlacementState addPlacementWarning(PlacementState state, std::string text) {
  state.ps_warnings.push_back(std::move(text));
  return state;
}

PlacementState addPlacementError(PlacementState state, std::string text) {
  state.ps_errors.push_back(std::move(text));
  return state;
}

PlacementState addPlacementErrors(PlacementState state, const std::vector<std::string>& texts) {
  state.ps_errors.insert(state.ps_errors.end(), texts.begin(), texts.end());
  return state;
}

PlacementState pushPlacementError(PlacementState state, std::string text) {
  // A later push lands ahead of an earlier one: pushing "p" and then "q" leaves "q", "p".
  state.ps_errors.insert(state.ps_errors.begin(), std::move(text));
  return state;
}

namespace {

void appendDistinct(std::vector<std::string>& lines, std::string_view lead,
                    const std::vector<std::string>& texts) {
  // The views point into `texts`, not `lines`, so growth of `lines` cannot leave them dangling.
  std::set<std::string_view> seen;
  for (const std::string& text : texts)
    if (seen.insert(text).second)
      lines.push_back(std::string(lead) + text);
}

} // namespace

std::vector<std::string> placementStateLines(const PlacementState& state) {
  std::vector<std::string> lines;
  appendDistinct(lines, "warning: ", state.ps_warnings);
  appendDistinct(lines, "", state.ps_errors);
  return lines;
}

} // namespace vornale::translator::linker
