/*
 * Checks the table that pairs attributes of the front end with qualifiers, the two look-ups
 * between its sides, and the option and set functions for qualifiers. The table is first compared
 * with a list written out here; the later address space tests that loop over the table rely on
 * that comparison for its contents. The remaining tests cover whether huge is enabled and how a
 * list of qualifiers becomes a set and then text.
 */
#include "translator/compiler/qualifier.hpp"

#include "common/enum.hpp"
#include "common/options/record.hpp"
#include "common/show.hpp"
#include "translator/clang/definitions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vornale::translator::compiler {
namespace {

using clang::AttributeTag;
using common::options::Qualifier;

TEST(AddressSpaces, PairTheFrontEndAttributesWithQualifiersInTheirFixedOrder) {
  // Vectors compare element by element, so two rows in the wrong order fail as surely as a missing
  // one. A new pair has to be added here at its own position.
  const std::vector<AddressSpace> expected{
      {AttributeTag::AT_ZPage, Qualifier::ZPage},
      {AttributeTag::AT_Near, Qualifier::Near},
      {AttributeTag::AT_Data16, Qualifier::Data16},
      {AttributeTag::AT_Data20, Qualifier::Data20},
      {AttributeTag::AT_Data32, Qualifier::Data32},
      {AttributeTag::AT_Far, Qualifier::Far},
      {AttributeTag::AT_Far24, Qualifier::Far24},
      {AttributeTag::AT_VRAM, Qualifier::VRAM},
      {AttributeTag::AT_Huge, Qualifier::Huge},
      {AttributeTag::AT_Tiny, Qualifier::Tiny},
      {AttributeTag::AT_TinyFlash, Qualifier::TinyFlash},
      {AttributeTag::AT_Flash, Qualifier::Flash},
      {AttributeTag::AT_FarFlash, Qualifier::FarFlash},
      {AttributeTag::AT_HugeFlash, Qualifier::HugeFlash},
      {AttributeTag::AT_NearFunc, Qualifier::NearFunction},
      {AttributeTag::AT_FarFunc, Qualifier::FarFunction},
      {AttributeTag::AT_NonBanked, Qualifier::NonBankedFunction},
      {AttributeTag::AT_Banked, Qualifier::BankedFunction}};
  EXPECT_EQ(addressSpaces(), expected);
}

TEST(AddressSpaces, EveryPairTranslatesBothWays) {
  // Both directions can hold for the whole table only if no attribute and no qualifier stands in
  // two different pairs.
  for (const auto& [tag, qualifier] : addressSpaces()) {
    EXPECT_EQ(clangAddressSpaceToQualifier(tag), qualifier) << common::show(tag);
    EXPECT_EQ(qualifierToClangAddressSpace(qualifier), tag) << common::show(qualifier);
  }
}

TEST(AddressSpaces, LookUpAttributesByTheirFrontEndCode) {
  // The codes of the front end lie apart from the positions (AT_Far24 is
  // the 14th attribute but has the code 24), so a look-up by position would
  // find another qualifier or none.
  const struct {
    std::int64_t code;
    std::optional<Qualifier> qualifier;
  } cases[] = {{24, Qualifier::Far24},
               {25, Qualifier::VRAM},
               {108, Qualifier::NonBankedFunction},
               {12, Qualifier::ZPage},
               {107, Qualifier::BankedFunction},
               {0, std::nullopt},
               {100, std::nullopt},
               {114, std::nullopt},
               {121, std::nullopt},
               {124, std::nullopt}};
  // A code without a pair, such as 0 or 100, has to give nothing rather than a neighbouring
  // qualifier.
  for (const auto& c : cases)
    EXPECT_EQ(clangAddressSpaceToQualifier(common::toEnum<AttributeTag>(c.code)), c.qualifier)
        << c.code;
}

TEST(AddressSpaces, AttributesAndQualifiersOutsideThePairsHaveNoCounterpart) {
  const auto paired = [](auto matches) { return std::ranges::any_of(addressSpaces(), matches); };
  // Paired values are skipped by asking the table itself, so a value that gains a pair drops out
  // of this loop without a change here.
  for (const AttributeTag tag : common::allValues<AttributeTag>()) {
    if (!paired([tag](const AddressSpace& p) { return p.first == tag; })) {
      EXPECT_EQ(clangAddressSpaceToQualifier(tag), std::nullopt) << common::show(tag);
    }
  }
  for (const Qualifier q : common::allValues<Qualifier>()) {
    if (!paired([q](const AddressSpace& p) { return p.second == q; })) {
      EXPECT_EQ(qualifierToClangAddressSpace(q), std::nullopt) << common::show(q);
    }
  }
  // The loops check nothing for a value that is in the table, so these four are named to pin them
  // outside it.
  EXPECT_EQ(clangAddressSpaceToQualifier(AttributeTag::AT_Interrupt), std::nullopt);
  EXPECT_EQ(clangAddressSpaceToQualifier(AttributeTag::AT_EndAttrs), std::nullopt);
  EXPECT_EQ(qualifierToClangAddressSpace(Qualifier::Chip), std::nullopt);
  EXPECT_EQ(qualifierToClangAddressSpace(Qualifier::Plain), std::nullopt);
}

TEST(HugeActive, HoldsExactlyWhenHugeIsAmongTheEnabledAttributes) {
  enum class TestCore : std::uint8_t { Only };
  const struct {
    std::vector<Qualifier> enabled;
    bool huge;
  } cases[] = {{{}, false},
               {{Qualifier::Far, Qualifier::Near}, false},
               {{Qualifier::Huge}, true},
               {{Qualifier::Far, Qualifier::Huge}, true},
               {{Qualifier::Huge, Qualifier::Near, Qualifier::Far}, true}};
  for (const auto& c : cases) {
    auto options = common::options::defaultOptions(TestCore::Only);
    // The list is replaced whole, so nothing that the defaults enable can affect the result.
    options._optEnableAttribute = c.enabled;
    EXPECT_EQ(hugeActive(options), c.huge) << common::show(c.enabled);
  }
}

TEST(QualifierSet, ShowsKeywordsInEnumerationOrderEachAfterABlank) {
  EXPECT_EQ(showQualifiers({}), "");
  EXPECT_EQ(showQualifiers({Qualifier::Const}), " const");
  // The order of the list and the second Far are lost in the set: Far, Volatile, Const, Far shows
  // as const, volatile, __far.
  EXPECT_EQ(showQualifiers(qualifiersFromList(std::vector{Qualifier::Far, Qualifier::Volatile,
                                                          Qualifier::Const, Qualifier::Far})),
            " const volatile __far");
}

TEST(QualifierSet, FromListCollapsesDuplicates) {
  EXPECT_EQ(qualifiersFromList({}), QualifierSet{});
  EXPECT_EQ(qualifiersFromList(std::vector{Qualifier::Atomic, Qualifier::Atomic}),
            QualifierSet{Qualifier::Atomic});
}

} // namespace
} // namespace vornale::translator::compiler
