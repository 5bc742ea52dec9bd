#pragma once
// The C type model's types: qualified types over an annotation of the
// user's choice, their type parts and components, the operations that
// build them, compare them, classify them, derive new ones and take them
// apart, their C text, and the member layouts of records.

#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_derive.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_layout.hpp"
#include "translator/compiler/type_qualified.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_show.hpp"
