#pragma once
// The machine interface's view of the kernel's notifications: each one is
// an async record, a notify record, a stream line or nothing an MI client
// sees; and the prompt that follows every command answer.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/target/description.hpp"

#include <optional>
#include <string_view>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// The MI line of the notification, or none. A `WrapNotify` is the front
// end's to unwrap: given one, an internal error.
std::optional<MiOutput> notificationMI(const DebuggerConfig& config,
                                       const Notification& notification);

// Written as a line of its own after each command answer.
inline constexpr std::string_view responseTerminator = "(gdb) ";

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
