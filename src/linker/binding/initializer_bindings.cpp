/*
 * Asks the hook once for the keys and spreads them over the table's name and the target of each
 * InitData entry; other kinds of entry bind nothing.
 */
#include "linker/binding/initializer_bindings.hpp"

#include "linker/core/placement_utilities.hpp"

#include <algorithm>
#include <variant>

namespace vornale::translator::linker {

std::optional<common::options::DataModel> objectConfigSetting(const ObjectModelSettings& settings) {
  return firstPresentSetting(settings.dataModels);
}

std::map<Bytes, std::vector<PlacementKey>>
initializerBindings(const InitializerPlacementKey& hook,
                    std::optional<common::options::DataModel> setting,
                    const std::vector<Init>& entries) {
  const std::optional<std::vector<PlacementKey>> keys = hook(setting);
  std::map<Bytes, std::vector<PlacementKey>> bindings;
  if (!keys)
    return bindings;
  const auto bind = [&](const Bytes& name) {
    for (const PlacementKey& key : *keys) {
      // Looked up inside the loop, so an empty key list adds no name at all.
      std::vector<PlacementKey>& bound = bindings[name];
      // Keys k1, k2 become {k2, k1}; binding the same name again gives {k2, k1, k2, k1}.
      bound.insert(bound.begin(), key);
    }
  };
  bind(dataInitTableName);
  for (const Init& entry : entries)
    if (const auto* data = std::get_if<InitData>(&entry))
      bind(data->target);
  return bindings;
}

} // namespace vornale::translator::linker
