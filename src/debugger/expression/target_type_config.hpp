#pragma once
// The C type configuration of the debugger's targets: the types it builds
// carry the debugger's type annotations.

#include "debugger/expression/data.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/target_type_config.hpp"

namespace vornale::debugger::expression {

using TargetTypeConfig = translator::compiler::TargetTypeConfig<TypeAnnotation>;

// The target's own qualifiers that type names in expressions may carry: the
// qualifiers of its memories that are not blocked.
inline const translator::compiler::QualifierSet&
acceptedTypeQualifiers(const TargetTypeConfig& config) {
  return config.usedAddressSpaceAttributes;
}

} // namespace vornale::debugger::expression
