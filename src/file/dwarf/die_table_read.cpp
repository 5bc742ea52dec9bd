// The attribute tables of the entry decoder, which reads references as
// section offsets: built here once for every source that decodes entries.

#include "file/dwarf/die_table.hpp"

#include <cstdint>

namespace vornale::file::dwarf {

template const std::map<DW_Tag, die_detail::Table<std::uint64_t>>&
die_detail::allTables<std::uint64_t>();
template const std::map<std::pair<DW_AT, DW_FORM>, AttributeAccessor<std::uint64_t>>&
die_detail::attributeMap<std::uint64_t>(const DW_Tag& tag);
template XDIE<std::uint64_t> startingRecord<std::uint64_t>(const DW_Tag& tag);
template std::expected<AttributeAccessor<std::uint64_t>, std::string>
rowFor<std::uint64_t>(const DW_Tag& tag, const DW_AT& attribute, const DW_FORM& form);

} // namespace vornale::file::dwarf
