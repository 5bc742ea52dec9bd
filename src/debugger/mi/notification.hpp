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

// The record that an MI session prints for the notification: its MI line,
// where a text shown as a line (all but `StreamOutputOnlyText`) on the
// console stream ends with its newline, as GDB writes it, so that a
// client's console does not run the texts together. A text that brings its
// newline keeps it. Scripts read `notificationMI`'s texts as they are.
std::optional<MiOutput> printedNotificationMI(const DebuggerConfig& config,
                                              const Notification& notification);

// Written as a line of its own after each command answer.
inline constexpr std::string_view responseTerminator = "(gdb) ";

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
