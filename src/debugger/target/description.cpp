#include "debugger/target/description.hpp"

namespace vornale::debugger::target {

DebuggerConfig::DebuggerConfig() = default;
DebuggerConfig::DebuggerConfig(const DebuggerConfig& other) = default;
DebuggerConfig::DebuggerConfig(DebuggerConfig&& other) noexcept = default;
DebuggerConfig& DebuggerConfig::operator=(const DebuggerConfig& other) = default;
DebuggerConfig& DebuggerConfig::operator=(DebuggerConfig&& other) noexcept = default;
DebuggerConfig::~DebuggerConfig() = default;

} // namespace vornale::debugger::target
