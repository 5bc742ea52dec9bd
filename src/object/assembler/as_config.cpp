#include "object/assembler/as_config.hpp"

#include "common/exception.hpp"
#include "object/nut/instruction.hpp"

namespace vornale::translator::assembler::as_config_detail {

void raise(const std::string& message) { common::internalError(message); }

} // namespace vornale::translator::assembler::as_config_detail

namespace vornale::translator::assembler {

// The Nut's configuration record: copies, moves and destructor.
template struct AsConfig<target::nut::Reg>;

} // namespace vornale::translator::assembler
