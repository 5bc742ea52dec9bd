#include "object/assembler/as_config.hpp"

#include "common/exception.hpp"

namespace vornale::translator::assembler::as_config_detail {

void raise(const std::string& message) { common::internalError(message); }

} // namespace vornale::translator::assembler::as_config_detail
