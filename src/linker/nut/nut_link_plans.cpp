// The two output plans of a Nut link, with the writers they instantiate.

#include "linker/nut/nut_link.hpp"

#include "linker/driver/generic_writers.hpp"
#include "linker/nut/nut_output_plan.hpp"

namespace vornale::translator::linker {

NutOutputPlan nutModuleOutputPlan() { return nutOutputPlan<NutLink>; }

NutOutputPlan genericNutOutputPlan() { return genericOutputPlan<NutLink>; }

} // namespace vornale::translator::linker
