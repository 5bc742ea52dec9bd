#include "linker/intake/object_option_settings.hpp"

#include "linker/core/initialize_sections.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace object_option_settings_test {
namespace {

using common::options::CodeModel;
using common::options::DataModel;
using file::dwarf::DIE_OptionSettings;
using file::dwarf::VendorEntries;
using file::dwarf::XDIE;

DIE_OptionSettings settings(std::optional<CodeModel> code, std::optional<DataModel> data) {
  DIE_OptionSettings s{};
  s._optsetting_codeModel = code;
  s._optsetting_dataModel = data;
  return s;
}

file::elf::ELFObject object(std::optional<VendorEntries> entries) {
  file::elf::ELFObject o{};
  if (entries)
    o.eo_vendorConfigInfo =
        file::dwarf::VendorInfo{{file::dwarf::DW_Tag::DW_TAG_option_settings, *entries}};
  return o;
}

TEST(ObjectModelSettings, OneElementPerObjectTakenOnlyFromASingleEntry) {
  using enum CodeModel;
  using enum DataModel;
  const XDIE<std::uint64_t> farData = settings(CodeModelNear, DataModelFar);
  const std::vector<file::elf::ELFObject> objects{
      object(std::nullopt),
      object(VendorEntries{}),
      object(VendorEntries{{4, farData}}),
      object(VendorEntries{{4, farData}, {9, settings(CodeModelFar, DataModelNear)}}),
      object(VendorEntries{{4, file::dwarf::DIE_NoDIE{}}}),
      object(VendorEntries{{1, settings(std::nullopt, DataModelHuge)}}),
  };
  const ObjectModelSettings models = objectModelSettings(objects);
  EXPECT_EQ(models.codeModels,
            (std::vector<std::optional<CodeModel>>{std::nullopt, std::nullopt, CodeModelNear,
                                                   std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(models.dataModels,
            (std::vector<std::optional<DataModel>>{std::nullopt, std::nullopt, DataModelFar,
                                                   std::nullopt, std::nullopt, DataModelHuge}));
  EXPECT_EQ(objectModelSettings({}), ObjectModelSettings{});
}

TEST(ObjectModelSettings, TwoEntriesCountForTheContextButNotForTheModelLists) {
  using enum DataModel;
  const std::vector<file::elf::ELFObject> objects{object(VendorEntries{
      {9, settings(std::nullopt, DataModelNear)}, {2, settings(std::nullopt, DataModelFar)}})};
  EXPECT_EQ(objectModelSettings(objects).dataModels,
            (std::vector<std::optional<DataModel>>{std::nullopt}));
  const auto context = linkInitializeSectionsContext(objects);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->ctxDataModel, DataModelFar);
}

TEST(OptionSettingsEntries, InAscendingKeyOrderAndEmptyWithoutConfiguration) {
  const VendorEntries entries{{7, file::dwarf::DIE_NoDIE{}}, {3, file::dwarf::DIE_NoDIE{}}};
  // The entries are a part of the object: it must outlive the reference.
  const file::elf::ELFObject withEntries = object(entries);
  const VendorEntries& found = optionSettingsEntries(withEntries);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found.begin()->first, 3);
  EXPECT_TRUE(optionSettingsEntries(object(std::nullopt)).empty());
  file::elf::ELFObject otherTag{};
  otherTag.eo_vendorConfigInfo =
      file::dwarf::VendorInfo{{file::dwarf::DW_Tag::DW_TAG_fragment, entries}};
  EXPECT_TRUE(optionSettingsEntries(otherTag).empty());
}

} // namespace
} // namespace object_option_settings_test
} // namespace vornale::translator::linker
