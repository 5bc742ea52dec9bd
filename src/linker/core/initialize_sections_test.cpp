#include "linker/core/initialize_sections.hpp"

#include "common/exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace initialize_sections_test {
namespace {

using common::options::Qualifier;
using ::testing::HasSubstr;

// Writes each part as "<size>:<value>;" so that the order and sizes show.
struct TextConfig {
  std::function<void(common::ByteBuilder&, common::StorageSize, std::uint64_t)> partWriter =
      [](common::ByteBuilder& out, common::StorageSize size, std::uint64_t value) {
        out.append(std::to_string(size.unStorageSize) + ":" + std::to_string(value) + ";");
      };
};

InitializeSections nutLike() {
  return newInitializeSections(
      TextConfig{}, 1, [](DataModel) { return std::uint64_t{2}; },
      [](DataModel) { return std::uint64_t{2}; },
      [](DataModel) { return unusedRelocation(RelID{4}); });
}

TEST(InitializeSections, EntriesAreTwoAddressHoldersAndTheLength) {
  const InitializeSections rules = nutLike();
  EXPECT_EQ(rules.tableAlignment, 1u);
  EXPECT_EQ(rules.initializerEntry(DataModel::DataModelNear, 300), "2:0;2:0;2:300;");
  EXPECT_EQ(rules.initializerEntrySize(DataModel::DataModelFar), 6u);
  EXPECT_EQ(rules.initializerRelocation(DataModel::DataModelNear).relID, RelID{4});
  EXPECT_FALSE(rules.alwaysCopyInitializeSection(""));
  EXPECT_FALSE(rules.alwaysCopyInitializeSection("data"));
}

TEST(InitializeSections, PartSizesFollowTheDataModel) {
  const InitializeSections rules = newInitializeSections(
      TextConfig{}, 4,
      [](DataModel m) { return std::uint64_t{m == DataModel::DataModelFar ? 3u : 2u}; },
      [](DataModel) { return std::uint64_t{1}; },
      [](DataModel) { return unusedRelocation(RelID{1}); });
  EXPECT_EQ(rules.initializerEntry(DataModel::DataModelFar, 9), "3:0;3:0;1:9;");
  EXPECT_EQ(rules.initializerEntrySize(DataModel::DataModelFar), 7u);
  EXPECT_EQ(rules.initializerEntrySize(DataModel::DataModelNear), 5u);
}

TEST(InitializeSectionsContext, JoinDecisionTable) {
  using enum DataModel;
  using Q = Qualifier;
  struct Case {
    const char* what;
    InitializeSectionsContext first, second, joined;
  };
  const std::vector<Case> cases = {
      {"empty with empty", {}, {}, {std::nullopt, std::vector<Q>{}}},
      {"first model wins",
       {DataModelNear, {}},
       {DataModelFar, {}},
       {DataModelNear, std::vector<Q>{}}},
      {"second model when first absent", {}, {DataModelFar, {}}, {DataModelFar, std::vector<Q>{}}},
      {"repeats dropped from the first list only",
       {std::nullopt, std::vector{Q::Near, Q::Far, Q::Near}},
       {std::nullopt, std::vector{Q::Far}},
       {std::nullopt, std::vector{Q::Near, Q::Far, Q::Far}}},
      {"second list kept as it is",
       {},
       {DataModelHuge, std::vector{Q::Far, Q::Far}},
       {DataModelHuge, std::vector{Q::Far, Q::Far}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinInitializeSectionsContext(c.first, c.second), c.joined) << c.what;
}

file::elf::ELFObject objectWithSettings(std::string path,
                                        std::optional<file::dwarf::XDIE<std::uint64_t>> entry) {
  file::elf::ELFObject object{};
  object.eo_filepath = std::move(path);
  if (entry)
    object.eo_vendorConfigInfo =
        file::dwarf::VendorInfo{{file::dwarf::DW_Tag::DW_TAG_option_settings, {{10, *entry}}}};
  return object;
}

file::dwarf::DIE_OptionSettings settings(std::optional<DataModel> model,
                                         std::vector<Qualifier> qualifiers) {
  file::dwarf::DIE_OptionSettings s{};
  s._optsetting_dataModel = model;
  s._optsetting_enabled_qualifiers = std::move(qualifiers);
  return s;
}

TEST(InitializeSectionsContext, LinkContextTakesTheFirstModelAndEveryObjectsQualifiers) {
  using enum DataModel;
  const std::vector<file::elf::ELFObject> objects = {
      objectWithSettings("a.o", std::nullopt),
      objectWithSettings("b.o", settings(std::nullopt, {Qualifier::Near, Qualifier::Near})),
      objectWithSettings("c.o", settings(DataModelFar, {Qualifier::Far, Qualifier::Near})),
      objectWithSettings("d.o", settings(DataModelNear, {Qualifier::Far})),
  };
  const auto context = linkInitializeSectionsContext(objects);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->ctxDataModel, DataModelFar);
  EXPECT_EQ(context->ctxEnabledQualifiers,
            (std::vector{Qualifier::Near, Qualifier::Far, Qualifier::Near, Qualifier::Far}));
  EXPECT_EQ(linkInitializeSectionsContext({objectWithSettings("a.o", std::nullopt)}),
            emptyInitializeSectionsContext);
}

TEST(InitializeSectionsContext, OptionSettingsOfAnotherKindAreAnErrorNamingTheObject) {
  const auto context =
      linkInitializeSectionsContext({objectWithSettings("lib/m.o", file::dwarf::DIE_NoDIE{})});
  ASSERT_FALSE(context);
  EXPECT_THAT(context.error(), HasSubstr("lib/m.o: malformed vendor configuration information"));
}

TEST(InitializeSectionsContext, MissingDataModelIsAFatalError) {
  try {
    noCompilerConfigError();
    FAIL() << "no exception";
  } catch (const common::MyException& e) {
    EXPECT_STREQ(e.what(), "fatal error: cannot create data initializer table as vendor "
                           "information about used data model is missing");
  }
}

} // namespace
} // namespace initialize_sections_test
} // namespace vornale::translator::linker
