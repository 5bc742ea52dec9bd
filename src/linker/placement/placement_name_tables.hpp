#pragma once
// Two small name-keyed tables of placement: the base-address symbols by
// their names, and the sizes of sections by section name.

#include "common/symbol.hpp"
#include "linker/core/data.hpp"
#include "object/base_address.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// "_DirectPageStart" and "_NearBaseAddress" to their kind and interned
// symbol; built once.
const std::map<std::string, std::pair<translator::BaseAddress, common::Symbol>>&
baseAddressSymbolTable();

// Per section name (as text, in character order) the sizes of the sections
// of that name, in the order of the list.
std::map<std::string, std::vector<std::uint64_t>> groupByName(const std::vector<Section>& sections);

} // namespace vornale::translator::linker
