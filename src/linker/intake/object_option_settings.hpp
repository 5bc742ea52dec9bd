#pragma once
// What the input objects record of how they were built (the option-settings
// entry of their vendor configuration), summed up per object for the
// runtime-model decisions of placement. The link's initializer context is
// joined from the same entries by `linkInitializeSectionsContext`.

#include "common/options/internal.hpp"
#include "file/dwarf/die.hpp"
#include "file/elf/linking_read.hpp"

#include <optional>
#include <vector>

namespace vornale::translator::linker {

// The entries of the object's vendor configuration under the option-settings
// tag, in ascending key order; empty when it records none.
const file::dwarf::VendorEntries& optionSettingsEntries(const file::elf::ELFObject& object);

// One element per object, in input order, in each list.
// The first present setting of the list, or none.
template <typename Setting>
std::optional<Setting> firstPresentSetting(const std::vector<std::optional<Setting>>& settings) {
  for (const std::optional<Setting>& setting : settings)
    if (setting)
      return setting;
  return std::nullopt;
}

struct ObjectModelSettings {
  std::vector<std::optional<common::options::CodeModel>> codeModels;
  std::vector<std::optional<common::options::DataModel>> dataModels;
  bool operator==(const ObjectModelSettings&) const = default;
};

// The code model and data model of each object's option settings; both
// absent unless the object has exactly one option-settings entry.
ObjectModelSettings objectModelSettings(const std::vector<file::elf::ELFObject>& objects);

} // namespace vornale::translator::linker
