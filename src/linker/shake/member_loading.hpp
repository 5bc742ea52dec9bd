#pragma once
// The objects in which tree shaking looks for the definition of a name in
// one defining input: the object itself, or the archive members that the
// archive's index lists for the name, each loaded (decoded, numbered and
// recorded in the walk state) at most once per link.

#include "common/bytes.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/work_set.hpp"

#include <vector>

namespace vornale::translator::linker {

// The defining objects of the name in the input, in the order of the
// archive index's list for the name. Members are loaded from the end of
// that list, so the member that the archive's symbol table lists first gets
// the smaller input number. A member that cannot be decoded or is
// malformed (`checkedObject`) puts the reader's message in front of the
// walk's errors once, keeps its number free and is left out (also for
// every later name it would define). The
// objects stay valid as long as the inputs and the state.
std::vector<const file::elf::ELFObject*> definingObjects(const file::elf::ObjectTarget& target,
                                                         const common::Bytes& name,
                                                         const ObjectFile& input, WorkSet& state);

} // namespace vornale::translator::linker
