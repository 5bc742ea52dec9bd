#pragma once
// The C type configuration of the debugger's targets: the types it builds
// carry the debugger's type annotations.

#include "debugger/expression/data.hpp"
#include "translator/compiler/target_type_config.hpp"

namespace vornale::debugger::expression {

using TargetTypeConfig = translator::compiler::TargetTypeConfig<TypeAnnotation>;

} // namespace vornale::debugger::expression
