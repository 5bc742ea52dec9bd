/*
 * Gathers the runtime attributes that the objects declare into one table of name, value and
 * declaring paths, then turns the disagreements in it into placement errors. The table is built
 * first and in full, since a conflict can only be judged once the values of all objects are known.
 * An object that cannot be read ends the collection, and its error is then the one reported.
 */
#include "linker/shake/runtime_attribute_check.hpp"

#include "linker/core/placement_texts.hpp"

#include <set>

namespace vornale::translator::linker {

using file::dwarf::DIE_RTAttributes;
using file::elf::ELFObject;

namespace {

// The attributes that the object declares, wildcards included; none when
// it has no runtime-attribute entry or its first entry holds no list.
std::expected<std::vector<RTAttr>, std::string> declaredAttributes(const ELFObject& object) {
  // A null result and an empty entry map are both treated as nothing declared; testing for them
  // first also keeps begin() below valid.
  const file::dwarf::VendorEntries* entries =
      file::elf::vendorEntries(object.eo_vendorInfo, file::dwarf::DW_Tag::DW_TAG_rt_attributes);
  if (entries == nullptr || entries->empty())
    return std::vector<RTAttr>{};
  const auto* first = std::get_if<DIE_RTAttributes>(&entries->begin()->second);
  if (first == nullptr)
    return std::unexpected(escapeObjectName(object.eo_filepath) + ": " +
                           std::string(corruptRuntimeAttributeText));
  return first->_rt_attr.value_or(std::vector<RTAttr>{});
}

} // namespace

std::expected<RuntimeAttributeTable, std::string>
collectRuntimeAttributes(const std::vector<ELFObject>& objects) {
  RuntimeAttributeTable table;
  for (const ELFObject& object : objects) {
    const auto declared = declaredAttributes(object);
    if (!declared)
      return std::unexpected(declared.error());
    // An object that declares the same value twice adds its path twice.
    for (const RTAttr& attribute : *declared)
      if (!isWildRTAttr(attribute))
        table[attribute.rtName][attribute.rtValue].push_back(object.eo_filepath);
  }
  return table;
}

bool attributeNeedsCheck(clang::Arch arch, const common::Symbol& name,
                         const AttributeValueOrigins& values) {
  // "semi_hosted" beside "minimal" leaves one value and no conflict; "full" as a third value
  // leaves two.
  if (name == stubsKey())
    return valuesWithoutSemiHosted({}, values).size() >= 2;
  if (name != coreKey() || arch != clang::Arch::ArchM68K)
    return true;
  // The set folds equal families: "68020" and "68030" give one entry, "68000" and "68020" give
  // two.
  const std::vector<std::string> families = coreModelFamilies({}, values);
  return std::set<std::string>(families.begin(), families.end()).size() != 1;
}

PlacementState attributeCheckState(const std::vector<ELFObject>& objects, clang::Arch arch) {
  const auto table = collectRuntimeAttributes(objects);
  if (!table)
    return addPlacementError(emptyPlacementState, table.error());
  AttributeConflicts conflicts;
  // The test for several values must stay, because attributeNeedsCheck answers true for a name
  // such as "printf" even with a single value.
  for (const auto& [name, values] : *table)
    if (hasSeveralValues(name, values) && attributeNeedsCheck(arch, name, values))
      conflicts.emplace(name, values);
  return runtimeModelConflictErrors(conflicts, emptyPlacementState);
}

} // namespace vornale::translator::linker
