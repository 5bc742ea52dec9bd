#pragma once
// The program's instructions grouped by the instruction attribute that the
// line table records for them: every range of the line information is
// disassembled and each step filed under the attribute of its first word.
// The branch-coverage plug-in asks for the conditional branches this way.

#include "common/address.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "object/i_attr.hpp"

#include <map>
#include <vector>

namespace vornale::debugger::info {

using InstructionsByIAttr = std::map<translator::IAttr, std::vector<FullAddress>>;

// `initial` with the steps of every sub-range put in front of the list of
// their attribute, newest first: a later sub-range's steps before an earlier
// one's, each sub-range's in descending order. Only the keys of `initial`
// collect; other attributes are passed over.
InstructionsByIAttr instructionsWithIAttr(const target::DebuggerConfig& config,
                                          const target::Driver& driver, const target::Core& core,
                                          const kernel::ProgramDebugInfo* debugInfo,
                                          const SourceLineInfo& lineInfo,
                                          const InstructionsByIAttr& initial);

} // namespace vornale::debugger::info
