#pragma once
// The machine interface's register lists: registers numbered from 0, first
// the plain registers in the order the target view lists them, then the
// elements of each register array in ascending index, each element with
// its suffix; their names, their values in a format, and the numbers whose
// values changed since the last listing.

#include "debugger/frame/view.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/interaction/response.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

// A numbered register: the register with the suffix of an array element,
// and its raw value.
using RegisterEntry =
    std::pair<std::pair<interaction::TargetRegisterDesc, std::optional<std::string>>,
              std::uint64_t>;
using RegisterTable = std::map<std::int64_t, RegisterEntry>;

// Every register of the view by number, read once each: the plain registers
// and then the arrays; or the view's failure.
std::expected<RegisterTable, std::string> registerTable(const frame::TargetView& view);

// `ListRegisterNames`, `ListRegisterValues` and `ListChangedRegisters`.
void setRegisterListHandlers(DispatchTable& table);

} // namespace vornale::debugger::kernel
