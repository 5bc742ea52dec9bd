/*
 * Joins two flag records through joinValue, so a flag stays known only where both sides hold the
 * same value. The initialisers are positional and must keep the order of the flags in
 * common::Flags.
 */
#include "translator/compiler/ebk/instr_info.hpp"

namespace vornale::translator::compiler::ebk {

common::Flags<std::optional<bool>> joinFlags(const common::Flags<std::optional<bool>>& a,
                                             const common::Flags<std::optional<bool>>& b) {
  return {joinValue(a._sign, b._sign),         joinValue(a._zero, b._zero),
          joinValue(a._carry, b._carry),       joinValue(a._extend, b._extend),
          joinValue(a._overflow, b._overflow), joinValue(a._interrupt, b._interrupt),
          joinValue(a._decimal, b._decimal),   joinValue(a._mode, b._mode),
          joinValue(a._xmode, b._xmode)};
}

} // namespace vornale::translator::compiler::ebk
