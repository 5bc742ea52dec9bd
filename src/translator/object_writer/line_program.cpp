// The copies, moves, destructor and equality of the writer's line
// instructions, for every user of line_program.hpp.
#include "translator/object_writer/line_program.hpp"

namespace vornale {
VORNALE_SHARED_VARIANT(, file::dwarf::LineInstruction);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::LineInstruction);
} // namespace vornale
