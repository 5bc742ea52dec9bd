/*
 * Checks the name-to-keys map against hooks built in the tests, and the choice of the data model
 * that such a hook receives. The first test varies keys and entries under one model, the second
 * varies the model and records what the hook was asked. The last covers the model lookup alone.
 */
#include "linker/binding/initializer_bindings.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace initializer_bindings_test {
namespace {

using common::options::DataModel;
using Keys = std::vector<PlacementKey>;
using Bindings = std::map<Bytes, Keys>;

const PlacementKey k1{Qualifier::Near, {SectionType::DATA}};
const PlacementKey k2{Qualifier::Far, {SectionType::RODATA}};

// The returned hook holds its own copy of the keys and ignores the model, so a row's outcome
// depends on its keys and entries only.
InitializerPlacementKey giving(std::optional<Keys> keys) {
  return [keys](std::optional<DataModel>) { return keys; };
}

TEST(InitializerBindings, EachNameHoldsItsKeysInReverseInsertionOrder) {
  struct Row {
    const char* what;
    std::optional<Keys> keys;
    std::vector<Init> entries;
    Bindings bindings;
  };
  // Both ways of having no keys, an absent list and an empty one, must give an empty map. A name
  // bound twice keeps duplicates: with k1 alone, an image named like the table ends with {k1, k1}.
  const std::vector<Row> rows{
      {"no keys", std::nullopt, {InitData{".data", "i.data"}}, {}},
      {"an empty key list", Keys{}, {InitData{".data", "i.data"}}, {}},
      {"the table alone", Keys{k1, k2}, {}, {{"data_init_table", {k2, k1}}}},
      {"clearing binds nothing",
       Keys{k1},
       {InitBSS{".bss"}, InitData{".data", "i.data"}},
       {{"data_init_table", {k1}}, {"i.data", {k1}}}},
      {"an image named twice",
       Keys{k1, k2},
       {InitData{"a", "i.a"}, InitData{"b", "i.a"}},
       {{"data_init_table", {k2, k1}}, {"i.a", {k2, k1, k2, k1}}}},
      {"an image named like the table",
       Keys{k1},
       {InitData{"x", "data_init_table"}},
       {{"data_init_table", {k1, k1}}}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(initializerBindings(giving(row.keys), DataModel::DataModelNear, row.entries),
              row.bindings)
        << row.what;
}

TEST(InitializerBindings, TheHookDecidesForTheLinksDataModel) {
  std::vector<std::optional<DataModel>> asked;
  const InitializerPlacementKey hook = [&](std::optional<DataModel> model) {
    asked.push_back(model);
    return model ? std::optional<Keys>{} : std::optional<Keys>{Keys{k1}};
  };
  // Without entries the table's own name is still bound.
  EXPECT_EQ(initializerBindings(hook, std::nullopt, {}), (Bindings{{"data_init_table", {k1}}}));
  EXPECT_TRUE(initializerBindings(hook, DataModel::DataModelFar, {}).empty());
  // One question per call, with the setting passed through unchanged, even when it is absent.
  EXPECT_EQ(asked, (std::vector<std::optional<DataModel>>{std::nullopt, DataModel::DataModelFar}));
  EXPECT_TRUE(initializerBindings(noMetaRules<int>().initializerPlacementKey, std::nullopt,
                                  {InitData{"a", "i.a"}})
                  .empty());
}

TEST(ObjectConfigSetting, TheFirstPresentDataModel) {
  using enum DataModel;
  // Absent settings are skipped, so the second object decides although the third differs.
  EXPECT_EQ(objectConfigSetting({{}, {std::nullopt, DataModelFar, DataModelNear}}), DataModelFar);
  EXPECT_EQ(objectConfigSetting({{}, {std::nullopt, std::nullopt}}), std::nullopt);
  EXPECT_EQ(objectConfigSetting({}), std::nullopt);
}

} // namespace
} // namespace initializer_bindings_test
} // namespace vornale::translator::linker
