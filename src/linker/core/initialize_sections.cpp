#include "linker/core/initialize_sections.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <variant>

namespace vornale::translator::linker {

namespace {

using common::options::Qualifier;

std::uint64_t entrySize(std::uint64_t addressSize, std::uint64_t lengthSize) {
  const std::uint64_t limit = UINT64_MAX;
  if (addressSize > (limit - lengthSize) / 2)
    common::internalError("initializer entry size exceeds 64 bits");
  return 2 * addressSize + lengthSize;
}

// The qualifiers with repeats dropped, each at its first occurrence.
std::vector<Qualifier> withoutRepeats(const std::vector<Qualifier>& qualifiers) {
  std::vector<Qualifier> result;
  for (Qualifier q : qualifiers)
    if (std::ranges::find(result, q) == result.end())
      result.push_back(q);
  return result;
}

} // namespace

InitializeSections newInitializeSectionsWith(PartWriter partWriter, std::uint64_t alignment,
                                             std::function<std::uint64_t(DataModel)> addressSize,
                                             std::function<std::uint64_t(DataModel)> lengthSize,
                                             std::function<RelocationDesc(DataModel)> relocation) {
  return InitializeSections{
      .tableAlignment = alignment,
      .initializerEntry =
          [partWriter, addressSize, lengthSize](DataModel model, std::uint64_t length) {
            const common::StorageSize address{addressSize(model)};
            return partWriter(address, newInitializeSections_addressHolder) +
                   partWriter(address, newInitializeSections_addressHolder) +
                   partWriter(common::StorageSize{lengthSize(model)}, length);
          },
      .initializerEntrySize =
          [addressSize, lengthSize](DataModel model) {
            return entrySize(addressSize(model), lengthSize(model));
          },
      .initializerRelocation = std::move(relocation),
      .alwaysCopyInitializeSection = [](const std::string&) { return false; },
  };
}

InitializeSectionsContext joinInitializeSectionsContext(const InitializeSectionsContext& first,
                                                        const InitializeSectionsContext& second) {
  std::vector<Qualifier> qualifiers =
      withoutRepeats(first.ctxEnabledQualifiers.value_or(std::vector<Qualifier>{}));
  if (second.ctxEnabledQualifiers)
    qualifiers.insert(qualifiers.end(), second.ctxEnabledQualifiers->begin(),
                      second.ctxEnabledQualifiers->end());
  return InitializeSectionsContext{
      .ctxDataModel = first.ctxDataModel ? first.ctxDataModel : second.ctxDataModel,
      .ctxEnabledQualifiers = std::move(qualifiers),
  };
}

std::expected<InitializeSectionsContext, std::string>
linkInitializeSectionsContext(const std::vector<file::elf::ELFObject>& objects) {
  // Joined from the last object to the first, so that each object's context
  // is the first argument of the join with those after it.
  InitializeSectionsContext joined = emptyInitializeSectionsContext;
  for (auto object = objects.rbegin(); object != objects.rend(); ++object) {
    if (!object->eo_vendorConfigInfo)
      continue;
    const auto group =
        object->eo_vendorConfigInfo->find(file::dwarf::DW_Tag::DW_TAG_option_settings);
    if (group == object->eo_vendorConfigInfo->end() || group->second.empty())
      continue;
    const auto* settings =
        std::get_if<file::dwarf::DIE_OptionSettings>(&group->second.begin()->second);
    if (!settings)
      return std::unexpected(object->eo_filepath +
                             ": malformed vendor configuration information: the option "
                             "settings entry is of another kind");
    joined = joinInitializeSectionsContext(
        InitializeSectionsContext{settings->_optsetting_dataModel,
                                  settings->_optsetting_enabled_qualifiers},
        joined);
  }
  return joined;
}

void noCompilerConfigError() {
  common::fatalError(std::nullopt, "cannot create data initializer table as vendor information "
                                   "about used data model is missing");
}

} // namespace vornale::translator::linker
