#pragma once
// Where the target puts the data initializer table and the initial-value
// sections of copied data: the link's data model, and the placement keys
// that the target's hook binds these sections to by name.

#include "linker/core/data.hpp"
#include "linker/intake/object_option_settings.hpp"

#include <map>
#include <optional>
#include <vector>

namespace vornale::translator::linker {

// The data model of the first object that records one.
std::optional<common::options::DataModel> objectConfigSetting(const ObjectModelSettings& settings);

// "data_init_table" and the initial-value section of every InitData entry,
// each under every key that the hook gives for the data model. A name met
// again puts its new key in front of those it has, so each list holds the
// keys in the reverse order of their insertion. No keys, no bindings.
std::map<Bytes, std::vector<PlacementKey>>
initializerBindings(const InitializerPlacementKey& hook,
                    std::optional<common::options::DataModel> setting,
                    const std::vector<Init>& entries);

} // namespace vornale::translator::linker
