/*
 * Makes, counts up and shows tokens, and defines the token-plus that changes nothing.
 */
#include "debugger/kernel/interaction/token.hpp"

#include "common/show.hpp"

namespace vornale::debugger::kernel::interaction {

const TokenPlus noTokenPlus{
    noToken,
    [](std::shared_ptr<const Response> response) { return response; },
    [](std::shared_ptr<const Notification> notification) { return notification; },
    {}};

Token numToken(std::int64_t number) { return Token{number, {}, {}, {}, {}}; }

Token incToken(Token token) {
  // Adds in unsigned arithmetic, which wraps, where signed overflow would be undefined: 2^63 - 1
  // becomes 2^63, which converts back to -2^63.
  if (token.tokenNumber)
    token.tokenNumber =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(*token.tokenNumber) + 1);
  return token;
}

void showsPrec(std::string& out, int, const Token& token) {
  out += "token ";
  // Precedence 0 whatever the caller's, so that the number reads "Just 7" and not "(Just 7)".
  common::shows(out, 0, token.tokenNumber);
}

void showsPrec(std::string& out, int prec, const TokenPlus& token) {
  out += "token-plus ";
  showsPrec(out, prec, token.token);
}

} // namespace vornale::debugger::kernel::interaction
