/*
 * Raises the internal errors of the table builders; neither function depends on the target's
 * types, so both stay out of the templates.
 */
#include "translator/compiler/lowil/switch_support.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <limits>
#include <string>

namespace vornale::translator::compiler::lowil::switch_support_detail {

void unmatched(std::string_view operation) {
  nonExhaustive("Translator/Compiler/LowIL/SwitchSupport", "function " + std::string(operation));
}

// The span is the highest case value minus the lowest: cases 0 and 4 give span 4, reported as 5
// entries.
void jumpTableTooLarge(std::uint64_t span) {
  // span + 1 entries; the widest span has 2^64 of them.
  const std::string entries = span == std::numeric_limits<std::uint64_t>::max()
                                  ? std::string("18446744073709551616")
                                  : std::to_string(span + 1);
  common::internalError("switch jump table too large: " + entries + " entries");
}

} // namespace vornale::translator::compiler::lowil::switch_support_detail
