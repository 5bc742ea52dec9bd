#pragma once
// Breakpoints after an executable is loaded (again): each breakpoint's
// location is resolved afresh from the location the user gave and its
// condition type-checked again against the new program. What could not be
// resolved or checked, or would never be reached where it now resolves, is
// dropped from the breakpoint and reported on the console; a breakpoint
// that loses its place so is disabled.

#include "common/address.hpp"
#include "common/clang/endian.hpp"
#include "common/symbol.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/expression_services.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target {

// The code addresses of a line of a source file in the program just loaded
// (one for each file of the name), or why it has none.
using LineResolver = std::function<std::expected<std::vector<FullAddress>, std::string>(
    const std::string&, std::int64_t)>;

// Where a breakpoint on a symbol of the loaded program goes: one address, or
// each function's where several bear the name; none when it has none.
using SymbolAddressLookup = std::function<std::vector<FullAddress>(const common::Symbol&)>;

// Why a breakpoint at the addresses would never be reached; none when it
// may be.
using ReachabilityCheck =
    std::function<std::optional<std::string>(const std::vector<FullAddress>&)>;

// Resolves every breakpoint's location again (a line through the resolver,
// a symbol through the lookup, absent when the program has no debug
// information, an address expression with a fixed context through the
// type checker and the evaluator with the byte order; one that reads the
// machine, which the evaluator has no core of here, keeps the address it
// gave at its set) and type-checks its condition again; a condition kept
// from the breakpoint's creation is compiled where it now type-checks. A
// location that fails, or that resolves to addresses where the check finds
// the breakpoint unreachable, leaves the breakpoint unplanted and disabled
// (a pending one whose location fails stays pending, untold), a condition
// that fails is removed; each failure is posted as a console message, in
// identity order, in the transaction that writes the new addresses,
// conditions and disablings into the breakpoints still in the table;
// there, too, each user breakpoint whose addresses changed is posted as
// `NotifyBreakpointModified`, and the installation is told that the table
// changed. Runs on the kernel thread, its resolving outside any
// transaction (the evaluator may read target memory).
void revalidateBreakpointExpressions(const ExpressionServices& services,
                                     const DebuggerConfig& config, const Driver& driver,
                                     const std::optional<SymbolAddressLookup>& symbolLookup,
                                     translator::clang::Endian endian,
                                     const LineResolver& lineResolver,
                                     const ReachabilityCheck& unreachable);

} // namespace vornale::debugger::target
