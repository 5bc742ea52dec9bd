/*
 * Holds the fixed sets of memory and function qualifiers and translates between qualifiers and
 * front-end attributes in both directions. The list in addressSpaces is the one source of the
 * pairing: each lookup builds its own map from it on the first call and keeps that map for later
 * calls. A new pair added to the list therefore reaches both directions.
 */
#include "translator/compiler/qualifier.hpp"

#include "common/enum.hpp"
#include "translator/clang/definitions.hpp"

#include <cstdint>
#include <map>

namespace vornale::translator::compiler {

using clang::AttributeTag;
using common::options::Qualifier;

const std::set<Qualifier>& acceptedQualifiers() {
  static const std::set<Qualifier> qualifiers{
      Qualifier::Plain,  Qualifier::Near,     Qualifier::Far,       Qualifier::Far24,
      Qualifier::Huge,   Qualifier::ZPage,    Qualifier::Tiny,      Qualifier::Chip,
      Qualifier::Data16, Qualifier::Data20,   Qualifier::Data32,    Qualifier::TinyFlash,
      Qualifier::Flash,  Qualifier::FarFlash, Qualifier::HugeFlash, Qualifier::VRAM};
  return qualifiers;
}

const std::set<Qualifier>& acceptedFunQualifiers() {
  // PlainFunction is not a member, so a test against this set does not recognise the default
  // function memory.
  static const std::set<Qualifier> qualifiers{Qualifier::BankedFunction, Qualifier::NearFunction,
                                              Qualifier::FarFunction, Qualifier::NonBankedFunction};
  return qualifiers;
}

const std::vector<AddressSpace>& addressSpaces() {
  // Attributes and qualifiers must both stay unique. The maps are filled with emplace, which keeps
  // the first entry for a key, so a repeated one would be dropped silently in one direction.
  static const std::vector<AddressSpace> pairs{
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
  return pairs;
}

std::optional<Qualifier> clangAddressSpaceToQualifier(AttributeTag attribute) {
  // The lambda runs once, on the first call, and the initialisation of a local static is
  // thread-safe.
  static const auto byCode = [] {
    std::map<std::int64_t, Qualifier> table;
    for (const auto& [tag, qualifier] : addressSpaces())
      table.emplace(common::fromEnum(tag), qualifier);
    return table;
  }();
  const auto found = byCode.find(common::fromEnum(attribute));
  if (found == byCode.end())
    return std::nullopt;
  return found->second;
}

std::optional<AttributeTag> qualifierToClangAddressSpace(Qualifier qualifier) {
  static const auto byQualifier = [] {
    std::map<Qualifier, AttributeTag> table;
    for (const auto& [tag, q] : addressSpaces())
      table.emplace(q, tag);
    return table;
  }();
  // Chip is an accepted memory qualifier without a pair, so it ends in the empty result.
  const auto found = byQualifier.find(qualifier);
  if (found == byQualifier.end())
    return std::nullopt;
  return found->second;
}

} // namespace vornale::translator::compiler
