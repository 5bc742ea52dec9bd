// The two output plans of a Nut link, with the writers they instantiate.

#include "translator/linker/nut_link.hpp"

#include "translator/linker/generic_writers.hpp"
#include "translator/linker/nut_output_plan.hpp"

namespace vornale::translator::linker {

NutOutputPlan nutModuleOutputPlan() { return nutOutputPlan<NutLink>; }

NutOutputPlan genericNutOutputPlan() { return genericOutputPlan<NutLink>; }

} // namespace vornale::translator::linker
