#pragma once
// The choice of one definition when every candidate for a name defines it
// as weak: shared weak data already in the link first, then the library
// variants that match the command line's runtime attributes, then those
// that match the format inspection and the defaults, then semi-hosted stubs
// when semi-hosting is on, then any candidate; every offer passes the stub
// acceptance, and the first accepted one wins.

#include "common/bytes.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/shake/definitions.hpp"
#include "linker/shake/runtime_attributes.hpp"
#include "linker/shake/work_set.hpp"

#include <optional>
#include <vector>

namespace vornale::translator::linker {

// The chosen object, with the attributes it was chosen for recorded in the
// state's selected attributes; nothing when every offer is refused, and
// then the distinct refusal messages are appended to the errors.
std::optional<const file::elf::ELFObject*> chooseDefinition(
    const common::Bytes& name, const std::vector<const file::elf::ELFObject*>& candidates,
    const DefinitionSettings& settings, const ActiveRuntimeAttributes& active, WorkSet& state);

} // namespace vornale::translator::linker
