/*
 * Raises the internal error for asking a Phi for the debug context it lacks.
 */
#include "translator/compiler/il/control_flow.hpp"

#include "translator/compiler/failure.hpp"

namespace vornale::translator::compiler::il::control_flow_detail {

void phiHasNoContext() { nonExhaustive("Translator/Compiler/IL/ControlFlow", "function dctxNode"); }

} // namespace vornale::translator::compiler::il::control_flow_detail
