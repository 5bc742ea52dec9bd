#pragma once
// The runtime-model consistency check of a link: which values the objects
// declare for each runtime attribute, which disagreements count as
// conflicts, and the placement state that starts with their errors.

#include "common/clang/arch.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/shake/runtime_conflicts.hpp"

#include <expected>
#include <map>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// Per attribute name (in interning order), per declared value, the paths of
// the declaring objects in link order, one per declaration: the path is all
// that the conflict report reads of an object. No inner map and no list is
// empty, and the wildcard value "*" is never a key.
using RuntimeAttributeTable = std::map<common::Symbol, AttributeValueOrigins>;

// The declarations of every object: the attribute list of the first
// runtime-attribute entry of its vendor information (entries after it do
// not count), without wildcard values. An object whose first entry is of
// another kind is an error naming that object.
std::expected<RuntimeAttributeTable, std::string>
collectRuntimeAttributes(const std::vector<file::elf::ELFObject>& objects);

// Whether an attribute with these (at least two) declared values is a
// conflict: "stubs" only with two values besides "semi_hosted", "core" on
// the 680x0 only across core families, any other attribute always.
bool attributeNeedsCheck(clang::Arch arch, const common::Symbol& name,
                         const AttributeValueOrigins& values);

// The empty state with one error per conflicting attribute, or with the
// error of an object whose runtime attributes cannot be read.
PlacementState attributeCheckState(const std::vector<file::elf::ELFObject>& objects,
                                   clang::Arch arch);

} // namespace vornale::translator::linker
