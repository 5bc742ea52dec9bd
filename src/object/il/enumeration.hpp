#pragma once
// The identities of the intermediate representation enumerate as the
// integers they wrap; their namespace takes the stepped operations in so
// that calls on identities find them.

#include "common/stepped_integer.hpp"

namespace vornale::translator::compiler::il {

using common::enumFrom;
using common::enumFromThen;
using common::enumFromThenTo;
using common::enumFromTo;
using common::fromEnum;
using common::pred;
using common::succ;

} // namespace vornale::translator::compiler::il
