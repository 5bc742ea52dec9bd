#pragma once
// Which qualifiers the C type model counts as memory qualifiers (where an
// object lives) and as function qualifiers (how a function is called).

#include "common/options/qualifier.hpp"

#include <set>

namespace vornale::translator::compiler {

// Plain, Near, Far, Far24, Huge, ZPage, Tiny, Chip, Data16, Data20, Data32,
// TinyFlash, Flash, FarFlash, HugeFlash and VRAM.
const std::set<common::options::Qualifier>& acceptedQualifiers();
// BankedFunction, NearFunction, FarFunction and NonBankedFunction.
const std::set<common::options::Qualifier>& acceptedFunQualifiers();

} // namespace vornale::translator::compiler
