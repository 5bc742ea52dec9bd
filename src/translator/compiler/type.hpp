#pragma once
// The C type model's types: qualified types over an annotation of the
// user's choice, their type parts and components, and the operations that
// build them and take them apart.

#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"
