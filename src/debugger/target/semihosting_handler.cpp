/*
 * Turns a stop in the program's break routine into one action for the debugger. newSemiHosting
 * prepares the requests once and binds them with the state's cell into a closure; each call of it
 * reads the action code from the core, checks it, matches the prepared fields and calls the
 * dispatch table's entry for that code. Failures travel back as texts in the expected. A code out
 * of range, a code without a service and an action with an unprepared field all get the same
 * refusal.
 */
#include "debugger/target/semihosting_handler.hpp"

#include "common/enum.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/semihosting_file_io.hpp"
#include "debugger/target/semihosting_open_close.hpp"
#include "translator/clang/debug_action.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace vornale::debugger::target {

using translator::clang::DebugAction;

namespace semihosting_handler {
namespace {

// The highest valid action code.
constexpr std::int64_t lastActionCode = 15;

// Fills the slots of codes without a service, so that a code can be the table's index. It gives
// the text that serveRequest gives when it turns such a code away.
std::expected<SemiAction, std::string> unserved(const SemiHostingService&, const Core&,
                                                std::int64_t code,
                                                const std::vector<PreparedExpression>&) {
  return std::unexpected(unsupportedActionText(code));
}

// A raise stops the program with the signal of its number; the block's
// `result` is prepared but never read or written.
std::expected<SemiAction, std::string> raiseService(const SemiHostingService&, const Core& core,
                                                    std::int64_t,
                                                    const std::vector<PreparedExpression>& fields) {
  auto signo = readIntegerField(fields[0], core);
  if (!signo)
    return std::unexpected(std::move(signo.error()));
  // A number without a known signal still raises: 3 becomes an UnknownSignal that carries the 3.
  return RaiseSignal{kernel::signalOfNumber(*signo)};
}

std::expected<SemiAction, std::string> exitService(const SemiHostingService&, const Core& core,
                                                   std::int64_t,
                                                   const std::vector<PreparedExpression>& fields) {
  auto code = readIntegerField(fields[0], core);
  if (!code)
    return std::unexpected(std::move(code.error()));
  return Exit{*code};
}

// A null file names no place; otherwise the line, then the file's name.
std::expected<SemiAction, std::string>
assertService(const SemiHostingService& service, const Core& core, std::int64_t,
              const std::vector<PreparedExpression>& fields) {
  auto file = readField(fields[0], core);
  if (!file)
    return std::unexpected(std::move(file.error()));
  // The field is read once and used twice, as a number to find a null file and then as a pointer
  // for the address. The null case returns before the line is read, so an unreadable line cannot
  // spoil it.
  auto fileNumber = SemiHostingRequests::integerOf(*file, fields[0]);
  if (!fileNumber)
    return std::unexpected(std::move(fileNumber.error()));
  if (*fileNumber == 0)
    return Assert{nullptr};
  auto line = readIntegerField(fields[1], core);
  if (!line)
    return std::unexpected(std::move(line.error()));
  auto address = service.requests->valueToDataAddress(*file, fields[0]);
  if (!address)
    return std::unexpected(std::move(address.error()));
  auto name = service.requests->readTargetString(core, *address);
  if (!name)
    return std::unexpected(std::move(name.error()));
  return Assert{std::make_shared<const AssertInfo>(AssertInfo{std::move(*name), *line})};
}

// The service of each valid code.
const std::array<ActionService, lastActionCode + 1>& dispatchTable() {
  // The position is the action code, with lseek at 5 and assert at 9. An entry added or moved in
  // the middle would send later codes to the wrong service.
  static const std::array<ActionService, lastActionCode + 1> table{
      unserved,      // putchar
      unserved,      // puts
      raiseService,  // raise
      openService,   // open
      closeService,  // close
      seekService,   // lseek
      readService,   // read
      writeService,  // write
      exitService,   // exit
      assertService, // assert
      unserved,      // rename
      unserved,      // remove
      unserved,      // fsetpos
      unserved,      // fcntl
      unserved,      // access
      unserved,      // fgetpos
  };
  return table;
}

// Compares with the two ends only, so it relies on raise to assert being one unbroken run in
// DebugAction.
bool served(DebugAction action) {
  return action >= DebugAction::Debug_raise && action <= DebugAction::Debug_assert;
}

// The action's fields when every one of them prepared.
std::optional<std::vector<PreparedExpression>> matchedFields(const SemiHostingRequests& requests,
                                                             std::int64_t code) {
  const ActionFields* expected = actionFieldsOf(code);
  if (!expected)
    return std::nullopt;
  std::vector<PreparedExpression> fields;
  for (PreparedOutcome& outcome : requests.actionArguments(code)) {
    // One unprepared field refuses the whole action, even a field that its service never reads,
    // such as the `result` of a raise.
    if (!outcome)
      return std::nullopt;
    fields.push_back(std::move(*outcome));
  }
  // The services index by fixed position, up to fields[3], without a check of their own; this
  // comparison is what keeps those indexes in range.
  if (fields.size() != expected->fields.size())
    return std::nullopt;
  return fields;
}

std::expected<SemiAction, std::string> serveRequest(const SemiHostingService& service,
                                                    const Core& core) {
  // Needs no test, since newSemiHosting builds no handler unless the action prepared.
  const PreparedExpression& action = *service.requests->action();
  auto code = readIntegerField(action, core);
  if (!code)
    return std::unexpected(std::move(code.error()));
  // Tested on the full 64-bit number, before it is turned into an enum value and an array index;
  // -1 and 16 end here.
  if (*code < 0 || *code > lastActionCode)
    return std::unexpected(unsupportedActionText(*code));
  if (!served(common::toEnum<DebugAction>(*code)))
    return std::unexpected(unsupportedActionText(*code));
  const auto fields = matchedFields(*service.requests, *code);
  if (!fields)
    return std::unexpected(unsupportedActionText(*code));
  return dispatchTable()[static_cast<std::size_t>(*code)](service, core, *code, *fields);
}

} // namespace
} // namespace semihosting_handler

using namespace semihosting_handler;

std::string unsupportedActionText(std::int64_t code) {
  return "cannot handle semi-hosted action " + std::to_string(code);
}

std::expected<SemiValue, std::string> readField(const PreparedExpression& field, const Core& core) {
  return field.evaluateOn(core);
}

std::expected<std::int64_t, std::string> readIntegerField(const PreparedExpression& field,
                                                          const Core& core) {
  auto value = readField(field, core);
  if (!value)
    return std::unexpected(std::move(value.error()));
  return SemiHostingRequests::integerOf(*value, field);
}

std::expected<SemiHosting, std::string>
newSemiHosting(const std::optional<std::string>& root, const DebuggerConfig& config,
               const Driver& driver, const kernel::ProgramDebugInfo& debugInfo,
               const Location& stop, const std::shared_ptr<LockedCell<SemiHostingState>>& cell) {
  // The debug information is copied into shared ownership, because the requests live as long as
  // the handler and may outlast the caller's reference.
  auto requests = std::make_shared<const SemiHostingRequests>(
      root, config, driver.targetView, std::make_shared<const kernel::ProgramDebugInfo>(debugInfo),
      stop);
  // Only a bad action prevents the handler. Fields of single actions that fail to prepare show up
  // later, in matchedFields, and refuse just their own action.
  if (const PreparedOutcome& action = requests->action(); !action)
    return std::unexpected("semi-hosted problem: '" + action.error() +
                           "' (ensure you link with --debug)");
  SemiHostingService service{std::move(requests), cell};
  // The closure holds its own shares of the requests and the cell, so the handler does not depend
  // on this function's locals.
  return SemiHosting{
      [service = std::move(service)](const Core& core) { return serveRequest(service, core); }};
}

} // namespace vornale::debugger::target
