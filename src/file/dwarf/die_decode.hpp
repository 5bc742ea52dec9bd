#pragma once
// The entry decoder: the attribute values of one entry read in the order of
// its abbreviation's attribute specifications and stored through the
// attribute table of its tag, starting from the tag's empty record. The
// entry's references come out as the entry offsets stored.

#include "common/byte_reader.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_form.hpp"
#include "file/dwarf/tag.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

using AttrForms = std::vector<std::pair<DW_AT, DW_FORM>>;

// Reads the entry's values from the reader. An attribute the tag's table
// does not know in the form given (after widening data1/2/4 to udata and
// ref2/4/8 to ref1) fails the read with "unable to decode (attribute,form)
// for tag" before any byte of it is read; input that ends inside a value
// fails with "not enough bytes". A tag without a table is the internal error
// "no accessors for DWARF tag: " when the entry has attributes and "no DIE
// support for DWARF tag: " when it has none.
XDIE<std::uint64_t> decodeDIE(const FormContext& context, const DW_Tag& tag,
                              const AttrForms& specifications, common::ByteReader& in);

} // namespace vornale::file::dwarf
