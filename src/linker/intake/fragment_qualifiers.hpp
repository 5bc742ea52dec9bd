#pragma once
// The qualifiers (Near, Far, ZPage, ...) that the input objects' vendor
// information records for their section fragments, per object and for the
// whole link.

#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"

#include <expected>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The fragments of the object that a fragment entry gives both a section and
// a qualifier, keyed by the object's number and the section; of two entries
// for one section the one with the higher entry number wins. An entry of
// another kind under the fragment tag is an error naming the object.
std::expected<SectionQualifiers, std::string>
objectFragmentQualifiers(const file::elf::ELFObject& object);

// The tables of all objects united; on equal keys the earlier object's
// entry stays.
std::expected<SectionQualifiers, std::string>
objectFragmentTable(const std::vector<file::elf::ELFObject>& objects);

} // namespace vornale::translator::linker
