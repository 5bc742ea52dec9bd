#pragma once
// The token a command travels with: the number by which its issuer knows
// the answers, the threads and frame it applies to, and, for a command that
// a Lua instance issues, the channel its answers go to. `TokenPlus` is the
// token as run control holds it while it works for the command: with the
// rewritings that the command's answers and events undergo on their way out.

#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction {

// The answers and events (response.hpp, which includes this header).
struct Response;
struct Notification;

struct Token;

using TokenResponse = std::pair<Token, Response>;
using TokenNotification = std::pair<Token, Notification>;

struct Token {
  // Absent for a command whose answers nobody matches.
  std::optional<std::int64_t> tokenNumber;
  // Empty when the issuer names none.
  std::vector<ThreadContext> tokenThreadContext;
  std::optional<FrameId> tokenFrame;
  // The answer channel of the Lua instance that issued the command, with
  // that instance; the answers go there instead of to the kernel's common
  // response channel.
  std::optional<
      std::pair<std::shared_ptr<TChan<TokenResponse>>, std::shared_ptr<const lua::KeptLuaState>>>
      tokenResponseChannel;
  // For a command that Lua code submitted: `kernel::luaCallInterrupts` then.
  std::optional<std::uint64_t> tokenLuaCallInterrupts;

  // Tokens are the same request when their numbers are: two absent numbers
  // are equal, whatever the other fields hold. Tokens have no order.
  friend bool operator==(const Token& a, const Token& b) { return a.tokenNumber == b.tokenNumber; }
};

struct TokenPlus {
  Token token;
  // The rewritings of the command's answers and events. Answers and events
  // are held as the kernel's records hold the types still to come.
  std::function<std::shared_ptr<const Response>(std::shared_ptr<const Response>)> wrapr;
  std::function<std::shared_ptr<const Notification>(std::shared_ptr<const Notification>)> wrapn;
  // The interpreter in whose form the answers are wanted.
  std::optional<Interpreter> minterp;
};

// The token of what no issuer waits for.
inline const Token noToken{};

// `noToken` where run control holds a token-plus: answers and events pass
// unchanged, and no interpreter is named.
extern const TokenPlus noTokenPlus;

Token numToken(std::int64_t number);

// The number increased by 1 (the largest number wraps to the smallest); an
// absent number stays absent.
Token incToken(Token token);

// "token Just 7", "token Just (-3)", "token Nothing", whatever the
// surrounding notation.
void showsPrec(std::string& out, int prec, const Token& token);

// "token-plus " and the token's text.
void showsPrec(std::string& out, int prec, const TokenPlus& token);

} // namespace vornale::debugger::kernel::interaction
