/*
 * Collects the qualifiers of each object's fragment entries and merges them into one table for the
 * link, stopping at the first malformed entry.
 */
#include "linker/intake/fragment_qualifiers.hpp"

namespace vornale::translator::linker {

using file::elf::ELFObject;

std::expected<SectionQualifiers, std::string> objectFragmentQualifiers(const ELFObject& object) {
  SectionQualifiers table;
  const file::dwarf::VendorEntries* entries =
      file::elf::vendorEntries(object.eo_vendorInfo, file::dwarf::DW_Tag::DW_TAG_fragment);
  // An object without fragment entries gives an empty table, not an error.
  if (entries == nullptr)
    return table;
  for (const auto& [offset, entry] : *entries) {
    const auto* fragment = std::get_if<file::dwarf::DIE_Fragment>(&entry);
    if (fragment == nullptr)
      return std::unexpected(malformedFragment(object, offset, "is of another kind"));
    // Entries arrive by ascending offset, so overwriting lets the last one win.
    if (fragment->_fs_section && fragment->_fs_qualifier)
      table.insert_or_assign(file::elf::SectionIndexPlus{object.eo_tuIndex, *fragment->_fs_section},
                             *fragment->_fs_qualifier);
  }
  return table;
}

std::expected<SectionQualifiers, std::string>
objectFragmentTable(const std::vector<ELFObject>& objects) {
  SectionQualifiers table;
  for (const ELFObject& object : objects) {
    auto own = objectFragmentQualifiers(object);
    if (!own)
      return own;
    // `merge` skips keys already present, which keeps the earlier object's row.
    table.merge(*own);
  }
  return table;
}

} // namespace vornale::translator::linker
