#pragma once
// The warnings and errors that the steps of section placement collect as
// they go on past the problems they can survive, and the lines in which the
// linker driver reports them.

#include <string>
#include <vector>

namespace vornale::translator::linker {

// Both lists only grow. Texts go to the end, except the errors of symbols
// defined more than once, which go to the front of the errors.
struct PlacementState {
  std::vector<std::string> ps_warnings;
  std::vector<std::string> ps_errors;
  bool operator==(const PlacementState&) const = default;
};

inline const PlacementState emptyPlacementState{};

PlacementState addPlacementWarning(PlacementState state, std::string text);
PlacementState addPlacementError(PlacementState state, std::string text);
PlacementState addPlacementErrors(PlacementState state, const std::vector<std::string>& texts);
PlacementState pushPlacementError(PlacementState state, std::string text);

// The lines the driver writes to the standard error stream: each distinct
// warning once, in the order of its first occurrence, after "warning: ",
// then each distinct error once in the same way, as it stands.
std::vector<std::string> placementStateLines(const PlacementState& state);

} // namespace vornale::translator::linker
