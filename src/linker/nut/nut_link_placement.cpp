// The placement of a Nut link, compiled once for every caller of nut_link.hpp.

#include "linker/nut/nut_link.hpp"

#include "linker/placement/placement_engine_calls.hpp"

namespace vornale::translator::linker {

template NutLink::Outcome runPlacement<NutLink>(const PlacementInputs<NutLink>& in);
template PlacementEngine<NutLink::Kind> searchEngine<NutLink::Kind>();
template PlacementFailureReport<NutLink::Core, NutLink::Kind, AddressFormatter>
placementFailureReporter<NutLink::Core, NutLink::Kind>(std::ostream& diagnostics);

} // namespace vornale::translator::linker
