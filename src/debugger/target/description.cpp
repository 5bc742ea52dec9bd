/*
 * Holds the target description's special members and works out the width of one memory unit from
 * its configuration.
 */
#include "debugger/target/description.hpp"

namespace vornale::debugger::target {

DebuggerConfig::DebuggerConfig() = default;
DebuggerConfig::DebuggerConfig(const DebuggerConfig& other) = default;
DebuggerConfig::DebuggerConfig(DebuggerConfig&& other) noexcept = default;
DebuggerConfig& DebuggerConfig::operator=(const DebuggerConfig& other) = default;
DebuggerConfig& DebuggerConfig::operator=(DebuggerConfig&& other) noexcept = default;
DebuggerConfig::~DebuggerConfig() = default;

std::int64_t memoryUnitBits(const DebuggerConfig& config, const FullAddress& address) {
  // With codeWordBytes at 2, a code address gives 16 bits; an address in other memory gives 8
  // whatever the configuration.
  return address._memory == MemoryKind::Code ? 8 * config.codeWordBytes : 8;
}

} // namespace vornale::debugger::target
