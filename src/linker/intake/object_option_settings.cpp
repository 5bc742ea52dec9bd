#include "linker/intake/object_option_settings.hpp"

#include <variant>

namespace vornale::translator::linker {

const file::dwarf::VendorEntries& optionSettingsEntries(const file::elf::ELFObject& object) {
  static const file::dwarf::VendorEntries none;
  if (!object.eo_vendorConfigInfo)
    return none;
  const auto entries =
      object.eo_vendorConfigInfo->find(file::dwarf::DW_Tag::DW_TAG_option_settings);
  return entries == object.eo_vendorConfigInfo->end() ? none : entries->second;
}

ObjectModelSettings objectModelSettings(const std::vector<file::elf::ELFObject>& objects) {
  ObjectModelSettings models;
  for (const file::elf::ELFObject& object : objects) {
    const file::dwarf::VendorEntries& entries = optionSettingsEntries(object);
    const auto* settings =
        entries.size() == 1 ? std::get_if<file::dwarf::DIE_OptionSettings>(&entries.begin()->second)
                            : nullptr;
    models.codeModels.push_back(settings ? settings->_optsetting_codeModel : std::nullopt);
    models.dataModels.push_back(settings ? settings->_optsetting_dataModel : std::nullopt);
  }
  return models;
}

} // namespace vornale::translator::linker
