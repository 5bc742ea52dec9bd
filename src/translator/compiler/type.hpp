#pragma once
// The C type model's types: qualified types over an annotation of the
// user's choice, their type parts and components, the operations that
// build them, classify them and take them apart, and their C text.

#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_show.hpp"
