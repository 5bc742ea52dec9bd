#pragma once
// The semihosting handler of a loaded program: built when the program is
// loaded with a `_DebugBreak` routine, it decodes each stop there into an
// action code, matches the action's prepared fields and dispatches to the
// action's service. Codes without a service answer the one refusal text,
// which run control shows on the console before the program runs on.

#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_request.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target {

// "cannot handle semi-hosted action N".
std::string unsupportedActionText(std::int64_t code);

// What every request of one handler shares.
struct SemiHostingService {
  std::shared_ptr<const SemiHostingRequests> requests;
  std::shared_ptr<LockedCell<SemiHostingState>> stateCell;
};

// One action's service: given the request's core, its code and the action's
// fields, all prepared, in field order.
using ActionService = std::function<std::expected<SemiAction, std::string>(
    const SemiHostingService&, const Core&, std::int64_t, const std::vector<PreparedExpression>&)>;

// The value of a field on the core, or the evaluator's text.
std::expected<SemiValue, std::string> readField(const PreparedExpression& field, const Core& core);
// The field's value as a signed number: the evaluator's text, or the text
// of a structure, which has no number.
std::expected<std::int64_t, std::string> readIntegerField(const PreparedExpression& field,
                                                          const Core& core);

// The handler over the semihosting root (absent: none given), the target,
// its driver, the program's debug information, the location of its break
// routine and the session's semihosting state; only "action" is prepared
// now. Without a usable "action": "semi-hosted problem: '" + the
// preparation's text + "' (ensure you link with --debug)".
std::expected<SemiHosting, std::string>
newSemiHosting(const std::optional<std::string>& root, const DebuggerConfig& config,
               const Driver& driver, const kernel::ProgramDebugInfo& debugInfo,
               const Location& stop, const std::shared_ptr<LockedCell<SemiHostingState>>& cell);

} // namespace vornale::debugger::target
