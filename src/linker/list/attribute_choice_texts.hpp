#pragma once
// Why the linker took a library variant: the text of each runtime-attribute
// choice that decided it, as the object table shows it under the object's
// row, and the phrase of each reason.

#include "common/pretty.hpp"
#include "linker/core/data.hpp"
#include "linker/shake/runtime_attributes.hpp"

namespace vornale::translator::linker {

// The phrase of the reason.
common::pretty::Doc reasonText(const RTReason& reason);

// name=value (reason): the name as source text writes it (back-quoted
// unless plain), no blank around "=".
common::pretty::Doc attributeChoiceText(const ActiveAttr& choice);

// The line under an object's row: the ten-blank prefix, then the choices
// separated by single blanks; an empty list gives the prefix alone. The
// line break that ends it is the caller's.
common::pretty::Doc attributeChoicesLine(const ActiveList& choices);

} // namespace vornale::translator::linker
