/*
 * Holds the answer record's copies, moves and destruction, the words for variable listings, and
 * the routing of answers. Routing writes inside the caller's transaction, so an answer is
 * delivered only if that transaction commits.
 */
#include "debugger/kernel/interaction/response.hpp"

namespace vornale::debugger::kernel::interaction {

Response::Response() = default;
Response::Response(const Response& other) = default;
Response::Response(Response&& other) noexcept = default;
Response& Response::operator=(const Response& other) = default;
Response& Response::operator=(Response&& other) noexcept = default;
Response::~Response() = default;

std::string_view variablesKindText(VariablesKind kind) {
  // Indexed by the enumerator's value, so the order must follow VariablesKind: KindLocals is 1 and
  // yields "locals".
  static constexpr std::array<std::string_view, 3> texts = {"stack-args", "locals", "variables"};
  return texts[static_cast<std::size_t>(kind)];
}

void showsPrec(std::string& out, int, VariablesKind kind) { out += variablesKindText(kind); }

void routeAnswer(Transaction& tx, TChan<TokenResponse>& kernelResponses, const Token& token,
                 Response answer) {
  if (token.tokenResponseChannel) {
    token.tokenResponseChannel->first->write(tx, {token, std::move(answer)});
    return;
  }
  Token cleared = token;
  cleared.tokenResponseChannel.reset();
  kernelResponses.write(tx, {std::move(cleared), std::move(answer)});
}

} // namespace vornale::debugger::kernel::interaction
