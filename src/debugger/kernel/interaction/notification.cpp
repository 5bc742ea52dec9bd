// The notification record's copies, moves and destruction, compiled here
// once: its variant of every notification is costly to instantiate, and
// the answer record's members are compiled beside it in response.cpp.

#include "debugger/kernel/interaction/response.hpp"

namespace vornale::debugger::kernel::interaction {

Notification::Notification() = default;
Notification::Notification(const Notification& other) = default;
Notification::Notification(Notification&& other) noexcept = default;
Notification& Notification::operator=(const Notification& other) = default;
Notification& Notification::operator=(Notification&& other) noexcept = default;
Notification::~Notification() = default;

} // namespace vornale::debugger::kernel::interaction
