#pragma once
// The identity of one single-assignment version of a variable. Expression
// trees carry it, so it is declared beside them in the object model.

#include "object/il/variable/var_ident_ssa.hpp"
