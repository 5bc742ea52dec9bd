/*
 * Folds an entry's attribute specifications over the empty record of its tag, taking one value
 * from the reader per step.
 */
#include "file/dwarf/die_decode.hpp"

#include "file/dwarf/die_table.hpp"

namespace vornale::file::dwarf {

XDIE<std::uint64_t> decodeDIE(const FormContext& context, const DW_Tag& tag,
                              const AttrForms& specifications, common::ByteReader& in) {
  using R = std::uint64_t;
  if (!specifications.empty())
    attributeTable<R>(tag);
  XDIE<R> entry = startingRecord<R>(tag);
  for (const auto& [attribute, form] : specifications) {
    const auto row = rowFor<R>(tag, attribute, form);
    if (!row)
      common::ByteReader::fail(row.error());
    // The value is read in the form as specified, ref4 as four bytes, even though its row is
    // listed under ref1.
    entry = row->write(decodeForm(context, form)(in), entry);
  }
  return entry;
}

} // namespace vornale::file::dwarf
